// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <QByteArray>

namespace typlark::app::updates::testing {

// One archive entry as a test wants it.
struct Entry {
    // The defaults make a regular file with mode 0644 and no content. AE_IFLNK with a target makes
    // a symbolic link, and any other type with a non-empty target makes a hard link.
    Entry(std::string n, mode_t t = AE_IFREG, std::string c = {}, std::string link = {}, mode_t p = 0644)
        : name(std::move(n))
        , type(t)
        , content(std::move(c))
        , linkTarget(std::move(link))
        , permissions(p)
    {
    }
    std::string name;
    mode_t type;
    std::string content; // a file's bytes
    std::string linkTarget; // a symbolic or hard link's target
    mode_t permissions;
};

// A tar.xz (or zip) made in memory.
inline QByteArray makeArchive(const std::vector<Entry>& entries, bool zip = false)
{
    // The whole archive is written into this 16 MiB buffer, so the written archive must fit in it.
    // used ends as the number of bytes written, which is what the returned QByteArray copies.
    std::vector<char> buffer(16 * 1024 * 1024);
    std::size_t used = 0;
    archive* a = archive_write_new();
    if (zip) {
        archive_write_set_format_zip(a);
    } else {
        // This gives a restricted pax tar passed through xz. The zip branch gets no filter.
        archive_write_set_format_pax_restricted(a);
        archive_write_add_filter_xz(a);
    }
    archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, e.permissions);
        if (e.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, e.linkTarget.c_str());
        } else if (!e.linkTarget.empty()) {
            archive_entry_set_hardlink(entry, e.linkTarget.c_str());
        }
        // Only a plain regular file declares a size. A hard link's header carries none, so no data
        // follows it.
        if (e.type == AE_IFREG && e.linkTarget.empty()) {
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
        }
        archive_write_header(a, entry);
        // Data is written only for regular entries with content, so empty files, directories and
        // links carry no body.
        if (e.type == AE_IFREG && !e.content.empty()) {
            archive_write_data(a, e.content.data(), e.content.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return QByteArray(buffer.data(), static_cast<qsizetype>(used));
}

struct KeyPair {
    std::string publicKey; // Base64
    std::vector<unsigned char> secret;
};

inline std::string base64(const unsigned char* data, std::size_t size)
{
    // encoded_len counts the terminating NUL: 32 bytes give 45, so after the resize below the
    // string holds 44 characters.
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

inline KeyPair makeKeys()
{
    // If libsodium cannot start, an empty pair comes back, with no public key and no secret.
    if (sodium_init() < 0) {
        return {};
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    KeyPair keys;
    keys.secret.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(pk, keys.secret.data());
    keys.publicKey = base64(pk, sizeof pk);
    return keys;
}

inline std::string sign(const QByteArray& bytes, const KeyPair& keys)
{
    unsigned char signature[crypto_sign_BYTES];
    // This is a detached signature of the archive bytes made with the secret key:
    // crypto_sign_BYTES (64) bytes, or 88 Base64 characters.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.constData()),
                         static_cast<unsigned long long>(bytes.size()), keys.secret.data());
    return base64(signature, sizeof signature);
}

} // namespace typlark::app::updates::testing
