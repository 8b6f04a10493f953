// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace typlark::test {

// A zip archive of uncompressed members, made in memory, with the system
// the archiver says it ran on: 0 for MS-DOS, which is what many archivers
// write whatever they run on (and makes libarchive read each backslash of a
// name as a folder separator), 3 for Unix.
class StoredZip {
public:
    // system goes into the high byte of each version field and picks the kind of external
    // attributes.
    explicit StoredZip(std::uint8_t system)
        : m_system(system)
    {
    }

    // Members are kept in the order added and written in that order; the builder is returned so
    // calls chain.
    StoredZip& add(std::string name, std::string data)
    {
        m_members.emplace_back(std::move(name), std::move(data));
        return *this;
    }

    // Writes each member as a local header followed by its data, while the matching central
    // directory record, which points back at offset, builds up in directory; the directory and its
    // end record then close the archive. Sizes, offsets and counts are cut to 32 or 16 bits, so an
    // archive must stay under 4 GiB and 65535 members.
    std::string bytes() const
    {
        std::string out;
        std::string directory;
        for (const auto& [name, data] : m_members) {
            const auto offset = static_cast<std::uint32_t>(out.size());
            const std::uint32_t crc = crc32(data);
            const auto size = static_cast<std::uint32_t>(data.size());
            const auto nameSize = static_cast<std::uint16_t>(name.size());
            // High byte the system, low byte 20 for version 2.0: system 3 gives 0x0314.
            const auto version = static_cast<std::uint16_t>(m_system << 8 | 20);
            put32(out, 0x04034b50);
            put16(out, version);
            put16(out, 0); // flags
            put16(out, 0); // stored
            put16(out, 0); // time
            put16(out, 0x5821); // 2024-01-01
            put32(out, crc);
            // Compressed and uncompressed sizes are equal for stored data.
            put32(out, size);
            put32(out, size);
            put16(out, nameSize);
            put16(out, 0);
            out += name;
            out += data;

            put32(directory, 0x02014b50);
            put16(directory, version); // made by
            put16(directory, 20); // needed
            // Flags, method and time mirror the local header.
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0);
            put16(directory, 0x5821);
            put32(directory, crc);
            put32(directory, size);
            put32(directory, size);
            put16(directory, nameSize);
            put16(directory, 0); // extra
            put16(directory, 0); // comment
            put16(directory, 0); // disk
            put16(directory, 0); // internal attributes
            // For Unix, a regular file with mode 644 in the high 16 bits; otherwise the MS-DOS
            // archive attribute.
            put32(directory, m_system == 3 ? 0100644u << 16 : 0x20); // a regular file
            put32(directory, offset);
            directory += name;
        }
        const auto directoryOffset = static_cast<std::uint32_t>(out.size());
        out += directory;
        put32(out, 0x06054b50);
        // Disk numbers are 0, then the entry counts on this disk and in all.
        put16(out, 0);
        put16(out, 0);
        put16(out, static_cast<std::uint16_t>(m_members.size()));
        put16(out, static_cast<std::uint16_t>(m_members.size()));
        put32(out, static_cast<std::uint32_t>(directory.size()));
        put32(out, directoryOffset);
        put16(out, 0);
        return out;
    }

private:
    // Little-endian: 0x0314 becomes the bytes 0x14, 0x03.
    static void put16(std::string& out, std::uint16_t value)
    {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8);
    }
    static void put32(std::string& out, std::uint32_t value)
    {
        put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
        put16(out, static_cast<std::uint16_t>(value >> 16));
    }
    // The zip format's CRC-32, computed bit by bit with the reflected polynomial; the empty string
    // gives 0, since ~0xFFFFFFFF is 0.
    static std::uint32_t crc32(const std::string& data)
    {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc ^= static_cast<unsigned char>(c);
            for (int bit = 0; bit < 8; ++bit) {
                // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
                // polynomial is applied without a branch.
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
        return ~crc;
    }

    std::uint8_t m_system;
    std::vector<std::pair<std::string, std::string>> m_members;
};

} // namespace typlark::test
