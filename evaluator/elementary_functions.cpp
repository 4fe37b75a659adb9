#include "evaluator/elementary_functions.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "variables/unit_system.h"

#include <cmath>
#include <string>

namespace kav {

real GuardedExp(real x)
{
    if (!(x >= -10000))
        return 0;
    if (x > 10000) {
        ErrorNumber = 323;
        return 1;
    }
    return std::exp(x);
}

real ErrorFunction(real x)
{
    if (std::isnan(x))
        return x;
    const real ax = std::fabs(x);
    if (x > 4)
        return 1 - ComplementaryErrorFunction(x);
    if (x < -4)
        return ComplementaryErrorFunction(-x) - 1;
    const int terms = ax < 1 ? 15 : static_cast<int>(RoundHalfEven((ax - 1) * 45 / 3 + 15));
    real sum = x;
    real sign = 1;
    real factorial = 1;
    real power = x;
    for (int n = 1; n <= terms; ++n) {
        sign = -sign;
        factorial = n * factorial;
        power = x * x * power;
        sum = sum + sign * power / ((2 * n + 1) * factorial);
    }
    return sum * 2 / std::sqrt(kPi12);
}

real ComplementaryErrorFunction(real x)
{
    if (std::fabs(x) <= 4)
        return 1 - ErrorFunction(x);
    if (x < -4)
        return 2 - ComplementaryErrorFunction(-x);
    // The asymptotic series, 15 terms.
    real a = 1;
    real t = 1;
    for (int n = 1; n <= 15; ++n) {
        t = (2 * n - 1) * t / (2 * x * x);
        a = a + (n % 2 == 0 ? t : -t);
    }
    return a * std::exp(-x * x) / (x * std::sqrt(kPi12));
}

real CalcTan(real x)
{
    if (x == kHalfPi12 || x == kHalfPi)
        return InfinityValue;
    return std::sin(x) / std::cos(x);
}

real CalcArcSin(real x)
{
    if (x >= 1)
        return kHalfPi;
    if (x <= -1)
        return -kHalfPi;
    return std::atan2(x / std::sqrt(1 - x * x), 1.0L);
}

real CalcArcCos(real x)
{
    if (x >= 1)
        return 0;
    if (x <= -1)
        return 2 * kHalfPi;
    return kHalfPi - std::atan2(x / std::sqrt(1 - x * x), 1.0L);
}

namespace {

// The position of a scale letter in "CFKR", 0 for any other text.
int TemperatureScale(real index)
{
    if (index > 20000)
        index -= 20000;
    const std::string text = UpperCase(GetStringValue(RoundToInt64(index)));
    if (text.size() != 1)
        return 0;
    const auto p = std::string_view("CFKR").find(text[0]);
    return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

real TemperatureScaleError()
{
    ErrorNumber = 496;
    PendingHelpContext = 323;
    return -999;
}

} // namespace

real ConvertTemperature(real from, real to, real t)
{
    real result = -999;
    const int fromScale = TemperatureScale(from);
    if (fromScale == 0)
        return TemperatureScaleError();
    real kelvin = t;
    switch (fromScale) {
    case 1: kelvin = t + 273.15L; break;
    case 2: kelvin = (t - 32) / 1.8L + 273.15L; break;
    case 3: break;
    case 4: kelvin = t / 1.8L; break;
    }
    const int toScale = TemperatureScale(to);
    if (toScale == 0)
        return TemperatureScaleError();
    switch (toScale) {
    case 1: result = kelvin - 273.15L; break;
    case 2: result = (kelvin - 273.15L) * 1.8L + 32; break;
    case 3: result = kelvin; break;
    case 4: result = kelvin * 1.8L; break;
    }
    return result;
}

bool CheckLogicalOperands(real& a, real& b)
{
    a = RoundHalfEven(a);
    b = RoundHalfEven(b);
    if ((a == 0 || a == 1) && (b == 0 || b == 1))
        return true;
    ErrorNumber = 380;
    PendingHelpContext = 176;
    return false;
}

real LogicalAnd(real a, real b) { return a >= 1 && b >= 1 ? 1 : 0; }
real LogicalOr(real a, real b) { return a > 0 || b > 0 ? 1 : 0; }

// -------------------------------------------------- elementary functions

namespace {

constexpr real kTwoTo63 = 9223372036854775808.0L;

} // namespace

real CalcSin(real x)
{
    return std::fabs(x) >= kTwoTo63 ? 0 : std::sin(x);
}

real CalcCos(real x)
{
    return std::fabs(x) >= kTwoTo63 ? 0 : std::cos(x);
}

real CalcSinh(real x)
{
    return (GuardedExp(x) - GuardedExp(-x)) / 2;
}

real CalcCosh(real x)
{
    return (GuardedExp(x) + GuardedExp(-x)) / 2;
}

real ElementaryFunction(int opcode, real x)
{
    const real angleFactor = UnitSystem.AngleFactor();
    switch (opcode) {
    case opExp:
        return GuardedExp(x);
    case opLog10:
        if (x > 0)
            return CalcLog10(x);
        ErrorNumber = 6;
        return -100;
    case opLn:
        if (x > 0)
            return std::log(x);
        ErrorNumber = 6;
        return -100;
    case opSin:
        return CalcSin(angleFactor * x);
    case opCos:
        return CalcCos(angleFactor * x);
    case opTan:
        return CalcTan(angleFactor * x);
    case opSqrt:
        return CalcSqrt(x);
    case opAbs:
        return std::fabs(x);
    case opArcSin:
        if (std::fabs(x) > 1)
            ErrorNumber = 11;
        return CalcArcSin(x) / angleFactor;
    case opArcCos:
        if (std::fabs(x) > 1)
            ErrorNumber = 11;
        return CalcArcCos(x) / angleFactor;
    case opArcTan:
        return std::atan(x) / angleFactor;
    case opSinh:
        return CalcSinh(x);
    case opCosh:
        return CalcCosh(x);
    case opTanh: {
        const real p = GuardedExp(x);
        const real m = GuardedExp(-x);
        return (p - m) / (p + m);
    }
    default:
        ErrorNumber = 9;
        return x;
    }
}

// ------------------------------------------------ one-argument family

real CalcTrunc(real x)
{
    return std::trunc(x);
}

real CalcArcCosh(real x)
{
    // Below 1 (and so at -1 and beyond, where the formula would take the
    // logarithm of a negative number) the argument is out of range.
    if (x >= 1)
        return std::log(x + std::sqrt(x * x - 1));
    ErrorNumber = 329;
    return 1;
}

real CalcArcSinh(real x)
{
    // arcsinh is odd; forming it from |x| keeps negative arguments from
    // cancelling in x + sqrt(x^2 + 1).
    const real ax = std::fabs(x);
    const real r = std::log(ax + std::sqrt(ax * ax + 1));
    return x < 0 ? -r : r;
}

real CalcArcTanh(real x)
{
    if (std::fabs(x) >= 1) {
        ErrorNumber = 330;
        return 1;
    }
    return (std::log(1 + x) - std::log(1 - x)) / 2;
}

real OneArgumentFunction(int subCode, real x)
{
    switch (subCode) {
    case scRound: return RoundExtended(x);
    case scTrunc: return CalcTrunc(x);
    case scArcCosh: return CalcArcCosh(x);
    case scArcSinh: return CalcArcSinh(x);
    case scArcTanh: return CalcArcTanh(x);
    case scErf: return ErrorFunction(x);
    case scErfc: return ComplementaryErrorFunction(x);
    case scStep: return x >= 0 ? 1 : 0;
    default: return subCode;
    }
}

real CalcMod(real a, real b)
{
    if (b == 0) {
        ErrorNumber = 4;
        return -999;
    }
    const real q = a / b;
    // Beyond the 64-bit range the truncated quotient no longer resolves the
    // remainder; the exact remainder keeps the same sign rule.
    if (!(std::fabs(q) < kTwoTo63))
        return std::fmod(a, b);
    return a - static_cast<real>(TruncToInt64(q)) * b;
}

} // namespace kav
