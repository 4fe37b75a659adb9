// Arithmetic on 80-bit extended values that reports domain errors through
// ErrorNumber instead of failing, rounding helpers, the poll for the user's
// Escape key, and the safeguarded secant step of the property routines.
#pragma once

#include <cstdint>

namespace kav {

using real = long double;

constexpr real kPi = 3.14159265359L;  // pi as the system's constant PI and range clamps use it
// pi/180 to the last bit: every value computed in degrees converts with it,
// so that sin(30) is 0.5 and 1<30 is 0.866025403784439 + 0.5i.
constexpr real kRadiansPerDegree = 3.14159265358979323846264338327950288L / 180;

real CalcPower(real base, real exponent);       // exp(e ln b) for b > 0; 0 otherwise
real CalcIntPower(std::int32_t n, real x);      // x multiplied n times (1/x for n < 0)
real CalcLn(real x);                            // error 6 and 1 for x <= 0
real CalcSqrt(real x);                          // error 8 and 1 for x < 0
real CalcExp(real x);
real CalcLog10(real x);                         // ln x / 2.3025851

// Nearest whole number, exact halves toward plus infinity (2.5 -> 3, -2.5 -> -2).
real RoundExtended(real x);
// Nearest whole number, exact halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
real RoundHalfEven(real x);
// Nearest whole number, exact halves away from zero (2.5 -> 3, -2.5 -> -3).
real RoundHalfAwayFromZero(real x);
// Toward zero.
real Truncate(real x);

// 2 when a = b, 0 when a > b, 1 when a < b, 3 when they cannot be ordered.
int CompareExtended(real a, real b);
real MinExtended(real a, real b);
real MaxExtended(real a, real b);
std::int32_t SignOfExtended(real x);   // +1 for x >= 0, -1 for x < 0
real SignAsExtended(real x);
std::int32_t SignOfInteger(std::int64_t n);
// Toward zero; values beyond the 64-bit range saturate, a NaN gives 0.
std::int64_t TruncToInt64(real x);
// Round half to even into a 64-bit integer, saturating like TruncToInt64.
std::int64_t RoundToInt64(real x);
inline real IntToExtended(std::int64_t n) { return static_cast<real>(n); }

void RectangularToPolar(real re, real im, real& magnitude, real& angle);
void PolarToRectangular(real magnitude, real angle, real& re, real& im);

// Set when the user presses Escape during a calculation; the command drivers clear it.
inline bool UserStopFlag = false;

// The Escape poll of long calculations: at most every 250 ms takes one pending
// keyboard message, checks the time limit, alternates the busy cursor, then
// CheckUserStop.
void CheckForUserBreak();
namespace detail {
// Calls of UserBreakPollDue, counted inline so that the calls that skip the
// clock cost no call of their own.
inline std::uint32_t userBreakPollCalls = 0;
bool UserBreakPollTimeCome();
} // namespace detail
// For callers that poll very often (every evaluation of an equation): whether
// CheckForUserBreak would do more than return. The tick count is read on the
// first call after ResetUserBreakPoll and then on every 32nd call, which keeps
// the poll within a few microseconds of its 250 ms.
inline bool UserBreakPollDue()
{
    if (detail::userBreakPollCalls++ % 32 != 0)
        return false;
    return detail::UserBreakPollTimeCome();
}
// When UserStopFlag is set: error 58, and the report will select no equation.
void CheckUserStop();
// Installed by the problem model: forgets the current module's last equation
// so that a cancelled calculation selects no equation.
inline void (*ForgetLastEquationOnStop)() = nullptr;
// Start-up state of the poll (tests).
void ResetUserBreakPoll();

// The caller's state of one secant search.
struct SecantState {
    real fN = 0, xN = 0;      // latest point with a negative residual
    real fP = 0, xP = 0;      // latest point with a non-negative residual
    real fOld = 0, xOld = 0;  // previous point
    bool bisecting = false;
};

// One step of the safeguarded secant search: the caller evaluated f at x; the
// next trial point is left in x. Mode 1 starts a new search.
void TakeSecantStep(int mode, real& x, real f, SecantState& s);

} // namespace kav
