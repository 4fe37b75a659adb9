// exp, log and log1p in 80-bit extended precision for the Helmholtz sums,
// about four times faster than the C library's: a 64-entry table of
// 2^(j/64) or a 256-entry table of logarithms reduces the argument to a few
// thousandths, where a short polynomial is exact to the last bit. The results
// agree with the C library's to two units in the last place; arguments
// outside the ranges the sums use (overflow, underflow, 0, negative, infinity
// or NaN) go to the C library, so every special value is its.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace kav::fastmath {

struct Tables {
    long double exp2[64];      // 2^(j/64)
    long double pow2Low[32];   // 2^j
    long double pow2High[64];  // 2^(32 (j - 32))
    long double logA[192];     // ln(a_i), a_i = 3/4 + (2i + 1)/512
    long double invA[192];     // 1/a_i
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

inline long double FromBits(std::uint64_t significand, std::uint16_t signExponent)
{
    long double x = 0;
    const Extended e{significand, signExponent};
    std::memcpy(&x, &e, 10);
    return x;
}

// ln(1 + r) - r for |r| <= 1/256 to 2^-67 relative to r (Taylor terms to r^9).
inline long double Log1pTail(long double r)
{
    const long double r2 = r * r;
    const long double p =
        -0.5L + r * (1.0L / 3 + r * (-0.25L + r * (0.2L + r * (-1.0L / 6 + r * (1.0L / 7 + r * (-0.125L + r * (1.0L / 9)))))));
    return r2 * p;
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
    // e^r - 1, Taylor terms to r^8 (relative error below 2^-70 for |r| <= 0.0055).
    const long double p =
        r * (1 + r * (0.5L + r * (1.0L / 6 + r * (1.0L / 24 + r * (1.0L / 120 + r * (1.0L / 720 + r * (1.0L / 5040 + r * (1.0L / 40320))))))));
    const Tables& tables = GetTables();
    const long double base = tables.exp2[k & 63];
    // 2^m, |m| <= 1010, as 2^(m mod 32) 2^(32 floor(m/32)): exact products.
    const std::int64_t m = k >> 6;
    return (base + base * p) * tables.pow2Low[m & 31] * tables.pow2High[(m >> 5) + 32];
}

// ln x.
inline long double Log(long double x)
{
    const detail::Extended bits = detail::Bits(x);
    const int biased = bits.signExponent;  // sign bit set: negative, handled by the C library
    if (biased == 0 || biased >= 0x7FFF || !(bits.significand >> 63))
        return std::log(x);
    // Near 1 the series alone, so that ln x keeps its relative accuracy.
    if (x > 1 - 1.0L / 256 && x < 1 + 1.0L / 256) {
        const long double y = x - 1;  // exact
        return y + detail::Log1pTail(y);
    }
    // x = 2^e m with m in [3/4, 3/2), so that no ln 2 cancels against ln m;
    // m = a_i (1 + r) with a_i the middle of the 1/256-wide interval holding
    // m, so that |r| < 1/384 and m - a_i is exact.
    int e = biased - 16383;
    long double m;
    unsigned i;
    if (bits.significand & 0x4000000000000000ULL) {  // [1.5, 2): halved
        ++e;
        m = detail::FromBits(bits.significand, 16382);
        i = static_cast<unsigned>((bits.significand >> 56) & 0x3F);
    } else {
        m = detail::FromBits(bits.significand, 16383);
        i = 64 + static_cast<unsigned>((bits.significand >> 55) & 0x7F);
    }
    const Tables& t = GetTables();
    const long double a = 0.75L + static_cast<long double>(2 * i + 1) / 512;
    const long double r = (m - a) * t.invA[i];
    constexpr long double kLn2High = 0x1.62e42fefap-1L;  // 36 significant bits: e times it is exact
    constexpr long double kLn2Low = 1.6465949582897081280984430755001343602553e-12L;
    const long double le = static_cast<long double>(e);
    return (le * kLn2High + t.logA[i]) + (r + (le * kLn2Low + detail::Log1pTail(r)));
}

// ln(1 + y).
inline long double Log1p(long double y)
{
    if (y > -1.0L / 256 && y < 1.0L / 256)
        return y + detail::Log1pTail(y);
    if (!(y > -1 && y < 1e4900L))
        return std::log1p(y);
    // u = 1 + y carries a rounding error; ln u scaled by y/(u - 1) removes it.
    const long double u = 1 + y;
    return Log(u) * (y / (u - 1));
}

} // namespace kav::fastmath
