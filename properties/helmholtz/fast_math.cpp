#include "properties/helmholtz/fast_math.h"

namespace kav::fastmath {

// The C library's 80-bit exp2 and log are within an ulp; the tables are made
// once from them.
Tables MakeTables()
{
    Tables t{};
    for (int j = 0; j < 64; ++j)
        t.exp2[j] = std::exp2(static_cast<long double>(j) / 64);
    for (int j = 0; j < 32; ++j)
        t.pow2Low[j] = std::ldexp(1.0L, j);
    for (int j = 0; j < 64; ++j)
        t.pow2High[j] = std::ldexp(1.0L, 32 * (j - 32));
    for (int i = 0; i < 192; ++i) {
        const long double a = 0.75L + static_cast<long double>(2 * i + 1) / 512;
        t.logA[i] = std::log(a);
        t.invA[i] = 1 / a;
    }
    return t;
}

} // namespace kav::fastmath
