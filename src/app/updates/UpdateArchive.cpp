// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "SodiumLibrary.h"
#include "importers/ArchiveLibrary.h"

namespace typlark::app::updates::UpdateArchive {

namespace fs = std::filesystem;

namespace {

// Decodes standard-alphabet Base64, skipping spaces, newlines, carriage returns and tabs; the
// buffer is sized to the text length, which is always enough because decoding shrinks the data. A
// decode failure returns an empty vector, which the length checks in signatureValid then refuse.
std::vector<unsigned char> fromBase64(const SodiumLibrary& sodium, const std::string& text)
{
    // An empty vector has no buffer to hand libsodium, which wants one.
    if (text.empty()) {
        return {};
    }
    std::vector<unsigned char> bytes(text.size());
    std::size_t length = 0;
    if (sodium.base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \n\r\t", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL)
        != 0) {
        return {};
    }
    // Trims the buffer to the decoded length, e.g. the 44 Base64 characters of a 32-byte key leave
    // 32 bytes.
    bytes.resize(length);
    return bytes;
}

// The entry's path inside the folder, or none when it would leave it.
std::optional<fs::path> confined(const char* name)
{
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    // lexically_normal folds "a/./b" to "a/b" and "a/b/../c" to "a/c" before the checks, so any
    // ".." still left after normalising climbs above the folder, e.g. "a/../../x" becomes "../x"
    // and is refused.
    const fs::path path = fs::path(name).lexically_normal();
    if (path.is_absolute() || path.empty()) {
        return std::nullopt;
    }
    for (const auto& part : path) {
        if (part == "..") {
            return std::nullopt;
        }
    }
    return path;
}

// Loops because write may take fewer bytes than asked; EINTR retries the same chunk, and any other
// error ends with false.
bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// Every failure (no library, a failing sodium_init, bad Base64, wrong lengths) reads as an invalid
// signature; the Ed25519 detached check covers the archive's whole byte array.
bool signatureValid(const QByteArray& archive, const std::string& signatureBase64, const std::string& publicKeyBase64)
{
    // Without the library no signature can be checked: none is taken.
    const SodiumLibrary* sodium = SodiumLibrary::get();
    // sodium_init returns 1 when already initialised, so only a negative result counts as failure.
    if (!sodium || sodium->init() < 0) {
        return false;
    }
    const auto signature = fromBase64(*sodium, signatureBase64);
    const auto key = fromBase64(*sodium, publicKeyBase64);
    // An Ed25519 signature is 64 bytes and a public key 32; an empty vector from a failed decode
    // fails here as well.
    if (signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES) {
        return false;
    }
    return sodium->signVerifyDetached(signature.data(), reinterpret_cast<const unsigned char*>(archive.constData()),
                                      static_cast<unsigned long long>(archive.size()), key.data())
        == 0;
}

// Walks the entries in archive order and stops at the first one it refuses, so whatever was
// unpacked before that entry stays in the folder.
core::Result<void, std::string> extract(const QByteArray& bytes, const std::string& folder,
                                        const std::function<void(double)>& progress, const std::atomic<bool>* cancelled)
{
    const auto* library = importers::ArchiveLibrary::get();
    if (!library) {
        return std::string("the archive library could not be loaded");
    }
    // Every compression filter plus the tar and zip formats are enabled, so a .tar.gz, a .tar.xz
    // or a .zip all go through the same loop.
    std::unique_ptr<archive, importers::ArchiveFree> reader(library->readNew());
    library->readSupportFilterAll(reader.get());
    library->readSupportFormatTar(reader.get());
    library->readSupportFormatZip(reader.get());
    if (library->readOpenMemory(reader.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()))
        != ARCHIVE_OK) {
        return std::string("the archive could not be opened: ") + library->errorString(reader.get());
    }
    const fs::path root(folder);
    archive_entry* entry = nullptr;
    std::vector<char> buffer(1 << 16);
    while (true) {
        // Cancellation is looked at only between entries, so a file already being copied is
        // written out in full first.
        if (cancelled != nullptr && cancelled->load()) {
            return std::string("cancelled");
        }
        const int status = library->readNextHeader(reader.get(), &entry);
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status != ARCHIVE_OK) {
            return std::string("the archive is damaged: ") + library->errorString(reader.get());
        }
        const char* name = library->entryPathname(entry);
        const auto relative = confined(name);
        if (!relative) {
            return std::string("the archive holds an entry outside its folder: ") + (name ? name : "");
        }
        // Hard links are refused outright, whatever they point at.
        if (library->entryHardlink(entry) != nullptr) {
            return std::string("the archive holds a hard link: ") + name;
        }
        const fs::path target = root / *relative;
        std::error_code error;
        // The error is not checked here; a missing parent shows up as a failure of the mkdir,
        // symlink or open below.
        fs::create_directories(target.parent_path(), error);
        // Never write through a link an earlier entry made.
        for (fs::path p = target.parent_path(); p != root && p.has_relative_path(); p = p.parent_path()) {
            if (fs::is_symlink(fs::symlink_status(p, error))) {
                return std::string("the archive writes through a link: ") + name;
            }
        }
        const mode_t type = library->entryFiletype(entry);
        // The 0755 mask drops setuid, setgid, the sticky bit and group/other write, e.g. 04777
        // becomes 0755.
        const mode_t mode = library->entryPerm(entry) & 0755;
        if (type == AE_IFDIR) {
            // EEXIST is accepted because an earlier entry such as "a/b/file" already had
            // create_directories make "a/b".
            if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) {
                return std::string("could not make ") + name + ": " + std::strerror(errno);
            }
        } else if (type == AE_IFLNK) {
            const char* linkTarget = library->entrySymlink(entry);
            // The target is taken relative to the link's own folder and must stay inside the root:
            // link "bin/tool" to "../lib/tool" becomes "lib/tool" and is taken, while "../../x"
            // becomes "../x" and is refused, as is any absolute target.
            const auto resolved = linkTarget ? confined((relative->parent_path() / linkTarget).string().c_str())
                                             : std::nullopt;
            if (!resolved || fs::path(linkTarget).is_absolute()) {
                return std::string("the archive holds a link pointing outside its folder: ") + name;
            }
            if (::symlink(linkTarget, target.c_str()) != 0) {
                return std::string("could not make ") + name + ": " + std::strerror(errno);
            }
        } else if (type == AE_IFREG) {
            // O_EXCL fails when the name already exists, as with a duplicate entry, and O_NOFOLLOW
            // refuses a link in the last component; the added 0600 lets the owner write the file
            // being filled.
            const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode | 0600);
            if (fd < 0) {
                return std::string("could not write ") + name + ": " + std::strerror(errno);
            }
            bool ok = true;
            la_ssize_t n = 0;
            while ((n = library->readData(reader.get(), buffer.data(), buffer.size())) > 0) {
                if (!writeAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
                    ok = false;
                    break;
                }
            }
            // n == 0 means readData reached the entry's end, while a negative n is a read error;
            // fsync runs before close so the bytes are on disk before extract reports success.
            ok = ok && n == 0 && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok) {
                return std::string("could not unpack ") + name;
            }
        } else {
            return std::string("the archive holds a device or special file: ") + name;
        }
        if (progress) {
            // filterBytes with -1 counts the raw archive bytes consumed so far, so progress
            // follows the compressed input: 3 MB read of a 12 MB archive gives 0.25. It is
            // reported once per entry and capped at 1, and an empty archive reports 1.0.
            const la_int64_t read = library->filterBytes(reader.get(), -1);
            progress(bytes.isEmpty() ? 1.0
                                     : std::min(1.0, static_cast<double>(read) / static_cast<double>(bytes.size())));
        }
    }
    return {};
}

} // namespace typlark::app::updates::UpdateArchive
