// ZIP archives made in memory for the tests of what reads them: stored and
// deflated members as a packer writes them, and hostile ones whose headers
// claim more than their packed bytes hold or whose directory names the same
// packed bytes many times.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kav::testing {

struct Member {
    std::string name;
    std::string content;
    bool deflate = false;
    // A hostile entry: the packed bytes as they stand (deflated), and the
    // size its headers claim instead of the content's.
    std::optional<std::string> packed = std::nullopt;
    std::optional<std::uint32_t> claimedSize = std::nullopt;
    // Further directory entries that point at this member's packed bytes.
    std::vector<std::string> aliases = {};
};

inline void Put16(std::vector<std::uint8_t>& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline std::string Deflated(const std::string& text)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// An archive as a packer writes one: local headers with the data, the
// directory, its end record.
inline std::vector<std::uint8_t> Archive(const std::vector<Member>& members)
{
    std::vector<std::uint8_t> out, directory;
    std::size_t count = 0;
    for (const Member& m : members) {
        const bool deflate = m.deflate || m.packed;
        const std::string data = m.packed ? *m.packed : m.deflate ? Deflated(m.content) : m.content;
        const std::uint32_t size = m.claimedSize ? *m.claimedSize : static_cast<std::uint32_t>(m.content.size());
        const std::uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(m.content.data()),
                                        static_cast<uInt>(m.content.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, deflate ? 8 : 0);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(data.size()));
        Put32(out, size);
        Put16(out, static_cast<unsigned>(m.name.size()));
        Put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), data.begin(), data.end());

        std::vector<std::string> names = {m.name};
        names.insert(names.end(), m.aliases.begin(), m.aliases.end());
        for (const std::string& name : names) {
            Put32(directory, 0x02014b50);
            Put16(directory, 20);
            Put16(directory, 20);
            Put16(directory, 0);
            Put16(directory, deflate ? 8 : 0);
            Put32(directory, 0);
            Put32(directory, crc);
            Put32(directory, static_cast<std::uint32_t>(data.size()));
            Put32(directory, size);
            Put16(directory, static_cast<unsigned>(name.size()));
            Put16(directory, 0);
            Put16(directory, 0);
            Put16(directory, 0);
            Put16(directory, 0);
            Put32(directory, 0);
            Put32(directory, offset);
            directory.insert(directory.end(), name.begin(), name.end());
            ++count;
        }
    }
    const auto start = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<unsigned>(count));
    Put16(out, static_cast<unsigned>(count));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, start);
    Put16(out, 0);
    return out;
}

} // namespace kav::testing
