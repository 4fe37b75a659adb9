#include "properties/helmholtz/fast_math.h"

namespace kav::fastmath {

// The C library's 80-bit exp2 is within an ulp; the table is made once from it.
Tables MakeTables()
{
    Tables t{};
    for (int j = 0; j < 64; ++j)
        t.exp2[j] = std::exp2(static_cast<long double>(j) / 64);
    for (int j = 0; j < 32; ++j)
        t.pow2Low[j] = std::ldexp(1.0L, j);
    for (int j = 0; j < 64; ++j)
        t.pow2High[j] = std::ldexp(1.0L, 32 * (j - 32));
    return t;
}

} // namespace kav::fastmath
