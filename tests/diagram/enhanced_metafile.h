// A small enhanced metafile put together record by record, for the tests of
// pictures kept as enhanced metafiles: a header with its description, a
// black rectangle and the end record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav::testing {

inline void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void SetLE32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Offsets of the fields the tests change.
constexpr std::size_t kEmfHeaderSize = 4, kEmfTotalBytes = 48, kEmfDescriptionChars = 60,
                      kEmfDescriptionOffset = 64, kEmfPixelFormatBytes = 88, kEmfPixelFormatOffset = 92;
// Where the records after the header start, and the end record.
constexpr std::size_t kEmfFirstRecord = 128, kEmfEndRecord = 164;

inline std::vector<std::uint8_t> SmallEnhancedMetafile()
{
    std::vector<std::uint8_t> b;
    // The header: bounds in device pixels, frame in hundredths of a
    // millimetre, the signature " EMF", its size, counts and the device.
    PutLE32(b, 1);
    PutLE32(b, kEmfFirstRecord);
    for (const std::uint32_t v : {10u, 10u, 90u, 40u, 0u, 0u, 2540u, 1270u})
        PutLE32(b, v);
    PutLE32(b, 0x464D4520u);
    PutLE32(b, 0x10000u);
    PutLE32(b, 0);  // bytes, set below
    PutLE32(b, 4);  // records
    PutLE32(b, 1);  // handles (16 bits) and the reserved 16 bits
    PutLE32(b, 10); // description characters
    PutLE32(b, 108);
    PutLE32(b, 0);  // palette entries
    for (const std::uint32_t v : {1024u, 768u, 320u, 240u})
        PutLE32(b, v);
    PutLE32(b, 0);  // pixel format: none
    PutLE32(b, 0);
    PutLE32(b, 0);
    PutLE32(b, 320000);
    PutLE32(b, 240000);
    // "KAV", "test", each ended by a zero, and the closing zero: 10 characters.
    for (const char c : std::string("KAV\0test\0\0", 10)) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(0);
    }
    // The black stock brush, a rectangle, the end.
    for (const std::uint32_t v : {37u, 12u, 0x80000004u})
        PutLE32(b, v);
    for (const std::uint32_t v : {43u, 24u, 10u, 10u, 90u, 40u})
        PutLE32(b, v);
    for (const std::uint32_t v : {14u, 20u, 0u, 16u, 20u})
        PutLE32(b, v);
    SetLE32(b, kEmfTotalBytes, static_cast<std::uint32_t>(b.size()));
    return b;
}

} // namespace kav::testing
