#include "runtime/zip_reader.h"

#include "runtime/byte_record.h"

#include <zlib.h>

#include <algorithm>

namespace kav {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

bool Inflate(const std::uint8_t* packed, std::size_t packedSize, std::vector<std::uint8_t>& out, std::size_t size)
{
    z_stream z{};
    // Raw deflate data: no zlib header in a ZIP entry.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    out.assign(size, 0);
    z.next_in = const_cast<Bytef*>(packed);
    z.avail_in = static_cast<uInt>(packedSize);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(size);
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && z.total_out == size;
    inflateEnd(&z);
    return whole;
}

} // namespace

bool ZipReader::Open(std::vector<std::uint8_t> bytes)
{
    bytes_ = std::move(bytes);
    entries_.clear();
    const std::size_t n = bytes_.size();
    if (n < kEndSize)
        return false;
    // The end record lies within the last 64 KiB (its comment) of the archive.
    std::size_t end = std::string::npos;
    const std::size_t lowest = n > kEndSize + 0xFFFF ? n - kEndSize - 0xFFFF : 0;
    for (std::size_t at = n - kEndSize + 1; at-- > lowest;)
        if (GetU32LE(bytes_.data() + at) == kEndOfDirectory) {
            end = at;
            break;
        }
    if (end == std::string::npos)
        return false;
    const std::uint8_t* e = bytes_.data() + end;
    const std::size_t count = GetU16LE(e + 10);
    const std::size_t directorySize = GetU32LE(e + 12);
    const std::size_t directory = GetU32LE(e + 16);
    if (directory > end || directorySize > end - directory)
        return false;
    std::size_t at = directory;
    for (std::size_t k = 0; k < count; ++k) {
        if (at + kDirectoryEntrySize > directory + directorySize)
            return false;
        const std::uint8_t* d = bytes_.data() + at;
        if (GetU32LE(d) != kDirectoryEntry)
            return false;
        Entry entry;
        entry.method = GetU16LE(d + 10);
        entry.crc = GetU32LE(d + 16);
        entry.packedSize = GetU32LE(d + 20);
        entry.size = GetU32LE(d + 24);
        const std::size_t nameLength = GetU16LE(d + 28);
        const std::size_t extraLength = GetU16LE(d + 30);
        const std::size_t commentLength = GetU16LE(d + 32);
        entry.localHeader = GetU32LE(d + 42);
        const std::size_t next = at + kDirectoryEntrySize + nameLength + extraLength + commentLength;
        if (next > directory + directorySize)
            return false;
        entry.name.assign(reinterpret_cast<const char*>(d + kDirectoryEntrySize), nameLength);
        entries_.push_back(std::move(entry));
        at = next;
    }
    return true;
}

std::vector<std::string> ZipReader::Names() const
{
    std::vector<std::string> names;
    for (const Entry& e : entries_)
        names.push_back(e.name);
    return names;
}

bool ZipReader::Has(const std::string& name) const
{
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
}

bool ZipReader::Read(const std::string& name, std::vector<std::uint8_t>& content, std::size_t limit) const
{
    content.clear();
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (found == entries_.end() || found->size > limit)
        return false;
    const Entry& e = *found;
    const std::size_t header = e.localHeader;
    if (header > bytes_.size() || bytes_.size() - header < kLocalHeaderSize ||
        GetU32LE(bytes_.data() + header) != kLocalHeader)
        return false;
    const std::size_t data = header + kLocalHeaderSize + GetU16LE(bytes_.data() + header + 26) +
                             GetU16LE(bytes_.data() + header + 28);
    if (data > bytes_.size() || bytes_.size() - data < e.packedSize)
        return false;
    const std::uint8_t* packed = bytes_.data() + data;
    if (e.method == 0) {
        if (e.packedSize != e.size)
            return false;
        content.assign(packed, packed + e.size);
    } else if (e.method == 8) {
        if (!Inflate(packed, e.packedSize, content, e.size)) {
            content.clear();
            return false;
        }
    } else {
        return false;
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), content.data(), static_cast<uInt>(content.size()));
    if (crc != e.crc) {
        content.clear();
        return false;
    }
    return true;
}

} // namespace kav
