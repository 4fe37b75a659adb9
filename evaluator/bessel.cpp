#include "evaluator/bessel.h"

#include "evaluator/elementary_functions.h"
#include "runtime/error_state.h"

#include <array>
#include <cmath>
#include <span>

namespace kav {
namespace {

// Polynomial coefficients c0..cn, exactly as printed in M. Abramowitz and
// I. A. Stegun (eds.), Handbook of Mathematical Functions, NBS Applied
// Mathematics Series 55 (1964): formulas 9.4.1-9.4.6 on pages 369-370 (J and
// Y, |error| below about 1E-8) and 9.8.1-9.8.8 on page 378 (I and K, below
// about 2E-7). The c0 of theta0 and theta1 is the constant of x - c0.
constexpr std::array<real, 7> kJ0Small = {  // 9.4.1, t = (x/3)^2
    1.0L, -2.2499997L, 1.2656208L, -0.3163866L, 0.0444479L, -0.0039444L, 0.00021L};
constexpr std::array<real, 7> kY0Small = {  // 9.4.2
    0.36746691L, 0.60559366L, -0.74350384L, 0.25300117L, -0.04261214L, 0.00427916L, -0.00024846L};
constexpr std::array<real, 7> kF0 = {  // 9.4.3, t = 3/x
    0.79788456L, -0.00000077L, -0.0055274L, -0.00009512L, 0.00137237L, -0.00072805L, 0.00014476L};
constexpr std::array<real, 7> kTheta0 = {  // 9.4.3
    0.78539816L, -0.04166397L, -0.00003954L, 0.00262573L, -0.00054125L, -0.00029333L, 0.00013558L};
constexpr std::array<real, 7> kJ1Small = {  // 9.4.4, x^-1 J1
    0.5L, -0.56249985L, 0.21093573L, -0.03954289L, 0.00443319L, -0.00031761L, 0.00001109L};
constexpr std::array<real, 7> kY1Small = {  // 9.4.5, x Y1
    -0.6366198L, 0.2212091L, 2.1682709L, -1.3164827L, 0.3123951L, -0.0400976L, 0.0027873L};
constexpr std::array<real, 7> kF1 = {  // 9.4.6
    0.79788456L, 0.00000156L, 0.01659667L, 0.00017105L, -0.00249511L, 0.00113653L, -0.00020033L};
constexpr std::array<real, 7> kTheta1 = {  // 9.4.6
    2.35619449L, 0.12499612L, 0.0000565L, -0.00637879L, 0.00074348L, 0.00079824L, -0.00029166L};
constexpr std::array<real, 7> kI0Small = {  // 9.8.1, t = (x/3.75)^2
    1.0L, 3.5156229L, 3.0899424L, 1.2067492L, 0.2659732L, 0.0360768L, 0.0045813L};
constexpr std::array<real, 9> kI0Large = {  // 9.8.2, x^(1/2) e^-x I0, t = 3.75/x
    0.39894228L, 0.01328592L, 0.00225319L, -0.00157565L, 0.00916281L,
    -0.02057706L, 0.02635537L, -0.01647633L, 0.00392377L};
constexpr std::array<real, 7> kI1Small = {  // 9.8.3, x^-1 I1
    0.5L, 0.87890594L, 0.51498869L, 0.15084934L, 0.02658733L, 0.00301532L, 0.00032411L};
constexpr std::array<real, 9> kI1Large = {  // 9.8.4
    0.39894228L, -0.03988024L, -0.00362018L, 0.00163801L, -0.01031555L,
    0.02282967L, -0.02895312L, 0.01787654L, -0.00420059L};
constexpr std::array<real, 7> kK0Small = {  // 9.8.5, t = (x/2)^2
    -0.57721566L, 0.4227842L, 0.23069756L, 0.0348859L, 0.00262698L, 0.0001075L, 0.0000074L};
constexpr std::array<real, 7> kK0Large = {  // 9.8.6, x^(1/2) e^x K0, t = 2/x
    1.25331414L, -0.07832358L, 0.02189568L, -0.01062446L, 0.00587872L, -0.0025154L, 0.00053208L};
constexpr std::array<real, 7> kK1Small = {  // 9.8.7, x K1
    1.0L, 0.15443144L, -0.67278579L, -0.18156897L, -0.01919402L, -0.00110404L, -0.00004686L};
constexpr std::array<real, 7> kK1Large = {  // 9.8.8
    1.25331414L, 0.23498619L, -0.0365562L, 0.01504268L, -0.00780353L, 0.00325614L, -0.00068245L};

constexpr real kTwoOverPi12 = 0.6366197723675394L;

// c0 + c1 t + ... + cn t^n by running powers, each term added in order;
// constant stands in for c0.
real Poly(std::span<const real> c, real t, real constant)
{
    real sum = constant;
    real power = 1;
    for (std::size_t k = 1; k < c.size(); ++k) {
        power *= t;
        sum += c[k] * power;
    }
    return sum;
}

real Poly(std::span<const real> c, real t)
{
    return Poly(c, t, c[0]);
}

real F0(real x) { return Poly(kF0, 3 / x); }
real Theta0(real x) { return Poly(kTheta0, 3 / x, x - kTheta0[0]); }
real F1(real x) { return Poly(kF1, 3 / x); }
real Theta1(real x) { return Poly(kTheta1, 3 / x, x - kTheta1[0]); }

real Refuse(const char* name, int helpContext)
{
    SetError(226, name);
    PendingHelpContext = helpContext;
    return 0;
}

} // namespace

real BesselJ0(real x)
{
    if (x < -3)
        return Refuse("Bessel_J0", 94);
    if (x <= 3)
        return Poly(kJ0Small, (x / 3) * (x / 3));
    return F0(x) / std::sqrt(x) * std::cos(Theta0(x));
}

real BesselY0(real x)
{
    if (x <= 0)
        return Refuse("Bessel_Y0", 98);
    if (x <= 3)
        return Poly(kY0Small, (x / 3) * (x / 3), kTwoOverPi12 * std::log(x / 2) * BesselJ0(x) + kY0Small[0]);
    return F0(x) / std::sqrt(x) * std::sin(Theta0(x));
}

real BesselJ1(real x)
{
    if (x < -3)
        return Refuse("Bessel_J1", 95);
    if (x <= 3)
        return x * Poly(kJ1Small, (x / 3) * (x / 3));
    return F1(x) / std::sqrt(x) * std::cos(Theta1(x));
}

real BesselY1(real x)
{
    if (x <= 0)
        return Refuse("Bessel_Y1", 99);
    if (x <= 3)
        return Poly(kY1Small, (x / 3) * (x / 3), kTwoOverPi12 * x * std::log(x / 2) * BesselJ1(x) + kY1Small[0]) / x;
    return F1(x) / std::sqrt(x) * std::sin(Theta1(x));
}

real BesselI0(real x)
{
    if (x < -3.75L)
        return Refuse("Bessel_I0", 92);
    if (x <= 3.75L)
        return Poly(kI0Small, (x / 3.75L) * (x / 3.75L));
    return Poly(kI0Large, 3.75L / x) / (GuardedExp(-x) * std::sqrt(x));
}

real BesselI1(real x)
{
    if (x < -3.75L)
        return Refuse("Bessel_I1", 93);
    if (x <= 3.75L)
        return x * Poly(kI1Small, (x / 3.75L) * (x / 3.75L));
    return Poly(kI1Large, 3.75L / x) / std::sqrt(x) * GuardedExp(x);
}

real BesselK0(real x)
{
    if (x <= 0)
        return Refuse("Bessel_K0", 96);
    if (x <= 2)
        return Poly(kK0Small, (x / 2) * (x / 2), -std::log(x / 2) * BesselI0(x) + kK0Small[0]);
    return Poly(kK0Large, 2 / x) / (GuardedExp(x) * std::sqrt(x));
}

real BesselK1(real x)
{
    if (x <= 0)
        return Refuse("Bessel_K1", 97);
    if (x <= 2)
        return Poly(kK1Small, (x / 2) * (x / 2), x * std::log(x / 2) * BesselI1(x) + kK1Small[0]) / x;
    return Poly(kK1Large, 2 / x) / (GuardedExp(x) * std::sqrt(x));
}

real BesselFunction(int subCode, real x)
{
    switch (subCode) {
    case bsI0: return BesselI0(x);
    case bsI1: return BesselI1(x);
    case bsJ0: return BesselJ0(x);
    case bsJ1: return BesselJ1(x);
    case bsK0: return BesselK0(x);
    case bsK1: return BesselK1(x);
    case bsY0: return BesselY0(x);
    case bsY1: return BesselY1(x);
    default:
        ErrorNumber = 9;
        return 0;
    }
}

} // namespace kav
