/*
 * Finds the entries of an in-memory ZIP archive through its central directory and unpacks them on
 * request. Open must succeed first: it takes over the bytes, resets the bookkeeping and lists the
 * entries. Read and ReadOnce both go through ReadEntry, which looks up the name, applies the
 * limit, tries the results kept earlier and only then calls Unpack. Unpack locates the packed
 * bytes behind the local header, copies or inflates them and compares the checksum. A stop travels
 * back from Inflate through stopped_, which tells it apart from damage.
 */
#include "runtime/zip_reader.h"

#include "runtime/byte_record.h"

#include <zlib.h>

#include <algorithm>

namespace kav {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr std::uint32_t kLocalHeader = 0x04034b50;
// The three sizes cover only the fixed part of each record; the variable-length fields such as
// names and comments come after it.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

// Output is made in slices of this size, with a stop poll after each.
constexpr std::size_t kSlice = 256u * 1024u;

enum class InflateResult { Whole, Damaged, Stopped };

// Unpacks raw deflate data that should give exactly size bytes. The buffer
// grows with the output, so that a size the entry merely claims costs no
// memory; one byte more than it claims is damage.
InflateResult Inflate(const std::uint8_t* packed, std::size_t packedSize, std::size_t size,
                      std::vector<std::uint8_t>& out, const ZipReader::StopPoll& stop)
{
    out.clear();
    z_stream z{};
    // Raw deflate data: no zlib header in a ZIP entry.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return InflateResult::Damaged;
    z.next_in = const_cast<Bytef*>(packed);
    z.avail_in = static_cast<uInt>(packedSize);
    std::size_t produced = 0;
    InflateResult result = InflateResult::Damaged;
    for (;;) {
        // The extra byte of room lets a stream that runs over its claimed size show itself. With
        // size 300000 the first slice is 262144 bytes and the second at most 37857. Room is never
        // 0, because the loop ends once produced exceeds size, and an empty entry still gets one
        // byte to inflate into.
        const std::size_t room = std::min(kSlice, size + 1 - produced);
        out.resize(produced + room);
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(room);
        const int status = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        out.resize(produced);
        // Tested before the status, so a stream that ends properly but one byte too long still
        // counts as damaged.
        if (produced > size)
            break;
        if (status == Z_STREAM_END) {
            if (produced == size)
                result = InflateResult::Whole;
            break;
        }
        // Z_BUF_ERROR with room left: the packed data ends before the stream does.
        if (status != Z_OK)
            break;
        // Reached only while the stream is unfinished: an entry that inflates within the first
        // call never asks the poll.
        if (stop && stop()) {
            result = InflateResult::Stopped;
            break;
        }
    }
    inflateEnd(&z);
    if (result != InflateResult::Whole)
        out.clear();
    return result;
}

} // namespace

bool ZipReader::Open(std::vector<std::uint8_t> bytes)
{
    bytes_ = std::move(bytes);
    // Kept results are keyed by position in entries_, so the two must be emptied together.
    entries_.clear();
    unpacked_.clear();
    unpackedTotal_ = 0;
    stopped_ = false;
    const std::size_t n = bytes_.size();
    if (n < kEndSize)
        return false;
    // The end record lies within the last 64 KiB (its comment) of the archive.
    std::size_t end = std::string::npos;
    const std::size_t lowest = n > kEndSize + 0xFFFF ? n - kEndSize - 0xFFFF : 0;
    // Searches backwards, so the signature nearest the end of the archive wins. The comparison
    // uses the value before the decrement: the first position tried is n - 22, the last is lowest
    // itself, and the unsigned index is not used after it passes 0.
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
    // The first test keeps end - directory from wrapping; comparing by subtraction avoids a sum of
    // two values read from the archive.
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
        // The name, extra field and comment follow the fixed part, so their lengths lead to the
        // next entry: 46 + 8 + 0 + 0 puts it 54 bytes on.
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

std::int64_t ZipReader::SizeOf(const std::string& name) const
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    // Widened to 64 bits so that the product cannot overflow. Ten packed bytes allow at most 10320
    // unpacked ones.
    if (found == entries_.end() || std::uint64_t{found->size} > kMaxDeflateRatio * found->packedSize)
        return -1;
    return static_cast<std::int64_t>(found->size);
}

bool ZipReader::Read(const std::string& name, std::vector<std::uint8_t>& content, std::size_t limit,
                     const StopPoll& stop)
{
    return ReadEntry(name, content, limit, stop, true);
}

bool ZipReader::ReadOnce(const std::string& name, std::vector<std::uint8_t>& content, std::size_t limit,
                         const StopPoll& stop)
{
    return ReadEntry(name, content, limit, stop, false);
}

bool ZipReader::ReadEntry(const std::string& name, std::vector<std::uint8_t>& content, std::size_t limit,
                          const StopPoll& stop, bool keep)
{
    content.clear();
    stopped_ = false;
    refusal_.clear();
    tooLarge_ = false;
    // When names repeat, the first entry in directory order is taken, as in SizeOf.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.name == name; });
    if (found == entries_.end()) {
        refusal_ = "it has no part " + name;
        return false;
    }
    // Comes before the lookup of kept results, so an entry read earlier is still refused under a
    // smaller limit. A limit of whole mebibytes is worded in MB (67108864 gives "64 MB"), any
    // other in bytes.
    if (found->size > limit) {
        tooLarge_ = true;
        refusal_ = "it is too large: its " + name + " unpacks to " + std::to_string(found->size) + " bytes, more than the " +
                   (limit % (std::size_t{1} << 20) == 0 ? std::to_string(limit >> 20) + " MB"
                                                          : std::to_string(limit) + " bytes") +
                   " that such a part may take";
        return false;
    }
    const std::size_t index = static_cast<std::size_t>(found - entries_.begin());
    const std::string damaged = "its " + name + " is damaged";
    // A damaged entry is remembered too: asking again gives the same refusal without unpacking.
    if (const auto known = unpacked_.find(index); known != unpacked_.end()) {
        content = known->second.content;
        if (!known->second.whole)
            refusal_ = damaged;
        return known->second.whole;
    }
    std::vector<std::uint8_t> unpacked;
    const bool whole = Unpack(*found, unpacked, stop);
    // Leaves before anything is kept, so a later Read starts the entry afresh instead of finding
    // it marked damaged.
    if (stopped_)
        return false;
    if (!whole)
        refusal_ = damaged;
    if (!keep) {
        content = std::move(unpacked);
        return whole;
    }
    // The copy must come before the move, which empties unpacked.
    content = unpacked;
    unpacked_[index] = Unpacked{whole, std::move(unpacked)};
    return whole;
}

bool ZipReader::Unpack(const Entry& e, std::vector<std::uint8_t>& content, const StopPoll& stop)
{
    const std::size_t header = e.localHeader;
    if (header > bytes_.size() || bytes_.size() - header < kLocalHeaderSize ||
        GetU32LE(bytes_.data() + header) != kLocalHeader)
        return false;
    // The name and extra lengths come from the local header, since its extra field may differ in
    // length from the directory's.
    const std::size_t data = header + kLocalHeaderSize + GetU16LE(bytes_.data() + header + 26) +
                             GetU16LE(bytes_.data() + header + 28);
    if (data > bytes_.size() || bytes_.size() - data < e.packedSize)
        return false;
    // No more than the packed bytes can hold, nor than the archive's share.
    const std::uint64_t budget = kMaxDeflateRatio * bytes_.size();
    // An archive of 1000 bytes may unpack to 1032000 bytes in total. The subtraction cannot wrap,
    // because the total grows only by sizes that passed this test.
    if (std::uint64_t{e.size} > kMaxDeflateRatio * e.packedSize || e.size > budget - unpackedTotal_)
        return false;
    const std::uint8_t* packed = bytes_.data() + data;
    if (e.method == 0) {
        // Equal sizes also keep the copy within the packed range checked above.
        if (e.packedSize != e.size)
            return false;
        content.assign(packed, packed + e.size);
    } else if (e.method == 8) {
        const InflateResult result = Inflate(packed, e.packedSize, e.size, content, stop);
        if (result == InflateResult::Stopped)
            stopped_ = true;
        if (result != InflateResult::Whole)
            return false;
    } else {
        return false;
    }
    // Counted before the checksum is compared, so content that fails it still uses up the share.
    unpackedTotal_ += content.size();
    const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), content.data(), content.size());
    if (crc != e.crc) {
        content.clear();
        return false;
    }
    return true;
}

} // namespace kav
