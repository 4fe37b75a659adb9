// Reading the entries of a ZIP archive held in memory, as packed office
// documents are: stored and deflated entries, found through the archive's
// central directory. Every offset and size is checked against the bytes and
// every entry against its checksum, so a damaged or hostile archive is
// refused, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

class ZipReader {
public:
    // False when the bytes hold no archive whose directory can be read.
    bool Open(std::vector<std::uint8_t> bytes);
    // The entries' names, in the directory's order.
    std::vector<std::string> Names() const;
    bool Has(const std::string& name) const;
    // The content of an entry; false when it is missing, packed another way,
    // larger than limit, or damaged.
    bool Read(const std::string& name, std::vector<std::uint8_t>& content,
              std::size_t limit = 64u * 1024u * 1024u) const;

private:
    struct Entry {
        std::string name;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;
        std::uint32_t packedSize = 0;
        std::uint32_t size = 0;
        std::uint32_t localHeader = 0;
    };
    std::vector<std::uint8_t> bytes_;
    std::vector<Entry> entries_;
};

} // namespace kav
