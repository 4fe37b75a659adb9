// exp in 80-bit extended precision for the Helmholtz sums: a 64-entry table
// of 2^(j/64) reduces the argument to a few thousandths, where a short
// polynomial is exact to the last bit. It agrees with the C library's to two
// units in the last place and, without the library's microcoded x87
// instructions, several of them overlap: independent calls, as the sums make
// them, cost about two thirds. Arguments beyond +-700 (overflow, underflow,
// infinity, NaN) go to the C library, so every special value is its. (A
// logarithm of the same kind was no faster than the library's.)
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kav::fastmath {

struct Tables {
    long double exp2[64];      // 2^(j/64)
    long double pow2Low[32];   // 2^j
    long double pow2High[64];  // 2^(32 (j - 32))
};
Tables MakeTables();
inline const Tables& GetTables()
{
    static const Tables tables = MakeTables();
    return tables;
}

namespace detail {

// The 64-bit significand and the sign-and-exponent word of an x87 extended value.
struct Extended {
    std::uint64_t significand;
    std::uint16_t signExponent;
};

inline Extended Bits(long double x)
{
    Extended e{};
    std::memcpy(&e, &x, 10);
    return e;
}

} // namespace detail

// e^x.
inline long double Exp(long double x)
{
    if (!(x > -700.0L && x < 700.0L))
        return std::exp(x);
    // x = (64 m + j) ln2/64 + r with |r| <= ln2/128: adding 1.5 * 2^63 rounds
    // x 64/ln2 to a whole number k held in the low bits of the significand.
    constexpr long double kShifter = 0x1.8p63L;
    constexpr long double kInvStep = 92.332482616893658071035179584121L;  // 64/ln2
    const long double t = x * kInvStep + kShifter;
    const long double n = t - kShifter;
    const std::int64_t k = static_cast<std::int64_t>(detail::Bits(t).significand - 0xC000000000000000ULL);
    // ln2/64 in two parts; the first has 36 significant bits, so n times it is exact.
    constexpr long double kStepHigh = 0x1.62e42fefap-7L;
    constexpr long double kStepLow = 2.5728046223276689501538173054689599e-14L;
    const long double r = (x - n * kStepHigh) - n * kStepLow;
    // The rounding above needs the x87's 64-bit significand: under a lower
    // precision (or an emulator that keeps 53 bits) r leaves its range, and
    // the library's exp answers.
    if (!(r > -0.0055L && r < 0.0055L))
        return std::exp(x);
    // e^r - 1, Taylor terms to r^8 (relative error below 2^-70 for |r| <= 0.0055).
    const long double p =
        r * (1 + r * (0.5L + r * (1.0L / 6 + r * (1.0L / 24 + r * (1.0L / 120 + r * (1.0L / 720 + r * (1.0L / 5040 + r * (1.0L / 40320))))))));
    const Tables& tables = GetTables();
    const long double base = tables.exp2[k & 63];
    // 2^m, |m| <= 1010, as 2^(m mod 32) 2^(32 floor(m/32)): exact products.
    const std::int64_t m = k >> 6;
    return (base + base * p) * tables.pow2Low[m & 31] * tables.pow2High[(m >> 5) + 32];
}

} // namespace kav::fastmath
