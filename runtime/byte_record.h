// Little-endian codecs of stored values and fixed-size byte records.
//
// Stored records are kept as their bytes with typed accessors, never as a C++
// struct copied with memcpy, so that bytes nobody interprets survive a round trip.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kav {

static_assert(std::numeric_limits<long double>::digits == 64, "long double must be the x87 80-bit extended type");

inline std::uint16_t GetU16LE(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::int16_t GetI16LE(const std::uint8_t* p) { return static_cast<std::int16_t>(GetU16LE(p)); }
inline std::uint32_t GetU32LE(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetI32LE(const std::uint8_t* p) { return static_cast<std::int32_t>(GetU32LE(p)); }

inline void PutU16LE(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutI16LE(std::uint8_t* p, std::int16_t v) { PutU16LE(p, static_cast<std::uint16_t>(v)); }
inline void PutU32LE(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutI32LE(std::uint8_t* p, std::int32_t v) { PutU32LE(p, static_cast<std::uint32_t>(v)); }

// The 80-bit extended value as its 10 stored bytes (little-endian: mantissa, then sign and exponent).
inline long double GetReal80(const std::uint8_t* p)
{
    long double v = 0;
    std::memcpy(&v, p, 10);  // x86-64 keeps the 80 bits in the first 10 bytes, little-endian
    return v;
}
inline void PutReal80(std::uint8_t* p, long double v) { std::memcpy(p, &v, 10); }

// A record of N stored bytes with typed accessors at byte offsets.
template <std::size_t N>
struct ByteRecord {
    static constexpr std::size_t kSize = N;
    std::array<std::uint8_t, N> bytes{};

    std::uint8_t U8(std::size_t off) const { return bytes.at(off); }
    void SetU8(std::size_t off, std::uint8_t v) { bytes.at(off) = v; }
    std::int16_t I16(std::size_t off) const { return GetI16LE(At(off, 2)); }
    void SetI16(std::size_t off, std::int16_t v) { PutI16LE(At(off, 2), v); }
    std::int32_t I32(std::size_t off) const { return GetI32LE(At(off, 4)); }
    void SetI32(std::size_t off, std::int32_t v) { PutI32LE(At(off, 4), v); }
    long double Real80(std::size_t off) const { return GetReal80(At(off, 10)); }
    void SetReal80(std::size_t off, long double v) { PutReal80(At(off, 10), v); }
    // A length-prefixed string of at most maxLen characters stored in maxLen + 1 bytes.
    std::string ShortString(std::size_t off, std::size_t maxLen) const
    {
        const std::uint8_t* p = At(off, maxLen + 1);
        std::size_t len = p[0] > maxLen ? maxLen : p[0];
        return std::string(reinterpret_cast<const char*>(p + 1), len);
    }
    void SetShortString(std::size_t off, std::size_t maxLen, std::string_view s)
    {
        std::uint8_t* p = At(off, maxLen + 1);
        std::size_t len = s.size() > maxLen ? maxLen : s.size();
        p[0] = static_cast<std::uint8_t>(len);
        std::memcpy(p + 1, s.data(), len);
    }

    bool operator==(const ByteRecord&) const = default;

private:
    const std::uint8_t* At(std::size_t off, std::size_t len) const
    {
        if (off + len > N)
            throw std::out_of_range("byte record field beyond its record");
        return bytes.data() + off;
    }
    std::uint8_t* At(std::size_t off, std::size_t len)
    {
        if (off + len > N)
            throw std::out_of_range("byte record field beyond its record");
        return bytes.data() + off;
    }
};

} // namespace kav
