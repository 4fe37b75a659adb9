// Reading the entries of a ZIP archive held in memory, as packed office
// documents are: stored and deflated entries, found through the archive's
// central directory. Every offset and size is checked against the bytes and
// every entry against its checksum, so a damaged or hostile archive is
// refused, never read past. What an entry claims to unpack to is held to
// what its packed bytes can hold, memory grows with what really comes out,
// each entry is unpacked once however often it is asked for, and a long
// unpacking can be stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kav {

class ZipReader {
public:
    // Asked now and then while an entry is unpacked; true stops the read.
    using StopPoll = std::function<bool()>;

    // Deflate's greatest ratio of unpacked to packed bytes.
    static constexpr std::uint64_t kMaxDeflateRatio = 1032;

    // False when the bytes hold no archive whose directory can be read.
    bool Open(std::vector<std::uint8_t> bytes);
    // The entries' names, in the directory's order.
    std::vector<std::string> Names() const;
    bool Has(const std::string& name) const;
    // The content of an entry; false when it is missing, packed another way,
    // larger than limit, larger than its packed bytes (or what is left of
    // the archive's share) can unpack to, damaged, or stopped by stop.
    bool Read(const std::string& name, std::vector<std::uint8_t>& content,
              std::size_t limit = 64u * 1024u * 1024u, const StopPoll& stop = {});
    // Whether the last Read was stopped.
    bool Stopped() const { return stopped_; }
    // Why the last Read gave false, as a clause that follows the archive's
    // name ("it is too large: its content.xml unpacks to 70000000 bytes,
    // more than the 64 MB that such a part may take", "its content.xml is
    // damaged"); empty after a read that succeeded or was stopped. Every
    // reader of an archive says the same.
    const std::string& Refusal() const { return refusal_; }
    // Whether the last Read gave false for a part larger than its limit.
    bool PartTooLarge() const { return tooLarge_; }
    // As Read, but nothing of the entry is kept for a later Read (which
    // unpacks it again, counted again against the archive's share): for
    // entries read once, so that only the caller's copy takes memory.
    bool ReadOnce(const std::string& name, std::vector<std::uint8_t>& content,
                  std::size_t limit = 64u * 1024u * 1024u, const StopPoll& stop = {});
    // The size the directory gives an entry; -1 when there is none, or when
    // its packed bytes cannot hold that much (Read would refuse it).
    std::int64_t SizeOf(const std::string& name) const;

private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t packedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t localHeader = 0;
    };
    struct Unpacked {
        bool whole = false;
        std::vector<std::uint8_t> content;
    };
    bool ReadEntry(const std::string& name, std::vector<std::uint8_t>& content, std::size_t limit,
                   const StopPoll& stop, bool keep);
    bool Unpack(const Entry& e, std::vector<std::uint8_t>& content, const StopPoll& stop);

    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
    // By entry index: what a finished read found, whole or damaged.
    std::map<std::size_t, Unpacked> unpacked_;
    // Bytes unpacked so far: no archive unpacks to more than its own size
    // at deflate's greatest ratio, however its entries overlap.
    std::uint64_t unpackedTotal_ = 0;
    bool stopped_ = false;
    std::string refusal_;
    bool tooLarge_ = false;
};

} // namespace kav
