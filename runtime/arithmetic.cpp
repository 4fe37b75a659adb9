#include "runtime/arithmetic.h"

#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/time_limit.h"

#include <cmath>
#include <limits>

namespace kav {

real CalcPower(real base, real exponent)
{
    if (base <= 0)
        return 0;
    return std::exp(exponent * std::log(base));
}

real CalcIntPower(std::int32_t n, real x)
{
    real r = 1;
    if (n > 0) {
        for (std::int32_t i = 0; i < n; ++i)
            r *= x;
    } else {
        for (std::int32_t i = 0; i > n; --i)
            r /= x;
    }
    return r;
}

real CalcLn(real x)
{
    if (x > 0)
        return std::log(x);
    ErrorNumber = 6;
    return 1;
}

real CalcSqrt(real x)
{
    if (x >= 0)
        return std::sqrt(x);
    ErrorNumber = 8;
    return 1;
}

real CalcExp(real x)
{
    return std::exp(x);
}

real CalcLog10(real x)
{
    return std::log(x) / 2.3025851L;
}

real RoundExtended(real x)
{
    const real t = std::trunc(x);
    const real frac = x - t;
    if (x > 0)
        return frac < 0.5L ? t : t + 1;
    return frac >= -0.5L ? t : t - 1;
}

real RoundHalfEven(real x)
{
    const real t = std::trunc(x);
    const real frac = std::fabs(x - t);
    if (frac < 0.5L)
        return t;
    if (frac > 0.5L)
        return x > 0 ? t + 1 : t - 1;
    return std::fmod(t, 2.0L) == 0 ? t : (x > 0 ? t + 1 : t - 1);
}

real RoundHalfAwayFromZero(real x)
{
    return std::round(x);
}

real Truncate(real x)
{
    return std::trunc(x);
}

int CompareExtended(real a, real b)
{
    if (a == b)
        return 2;
    if (a > b)
        return 0;
    if (a < b)
        return 1;
    return 3;
}

real MinExtended(real a, real b) { return a < b ? a : b; }
real MaxExtended(real a, real b) { return a > b ? a : b; }
std::int32_t SignOfExtended(real x) { return x >= 0 ? 1 : -1; }
real SignAsExtended(real x) { return x >= 0 ? 1.0L : -1.0L; }
std::int32_t SignOfInteger(std::int64_t n) { return n < 0 ? -1 : 1; }

std::int64_t TruncToInt64(real x)
{
    if (std::isnan(x))
        return 0;
    constexpr real kLimit = 9223372036854775808.0L;  // 2^63
    if (x >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

std::int64_t RoundToInt64(real x)
{
    return TruncToInt64(RoundHalfEven(x));
}

void RectangularToPolar(real re, real im, real& magnitude, real& angle)
{
    magnitude = std::sqrt(re * re + im * im);
    angle = std::atan2(im, re);
    if (std::fabs(angle - -kPi) < 1E-7L)
        angle = std::fabs(angle);
}

void PolarToRectangular(real magnitude, real angle, real& re, real& im)
{
    re = magnitude * std::cos(angle);
    im = magnitude * std::sin(angle);
}

namespace {

struct PollState {
    std::uint32_t lastPoll = 0;
    std::uint32_t lastCursorChange = 0;
    bool secondCursor = false;
};

PollState poll;

bool PollTimeCome(std::uint32_t now)
{
    const std::int64_t sinceLast = static_cast<std::int64_t>(now) - static_cast<std::int64_t>(poll.lastPoll);
    return (sinceLast < 0 ? -sinceLast : sinceLast) >= 250;
}

} // namespace

void ResetUserBreakPoll()
{
    poll = PollState{};
    detail::userBreakPollCalls = 0;
}

void CheckForUserBreak()
{
    platform::Services& services = platform::Current();
    const std::uint32_t now = services.clock->TickCount();
    if (!PollTimeCome(now))
        return;
    if (services.host->TakeKeyboardMessage() == platform::KeyMessage::EscapeDown) {
        UserStopFlag = true;
        TimeLimitStop = false;
    } else if (!UserStopFlag && TimeLimitPassed(now)) {
        UserStopFlag = true;
        TimeLimitStop = true;
    }
    const std::uint32_t shownFor = now - poll.lastCursorChange;
    if (!poll.secondCursor && shownFor > 5000) {
        services.host->SetBusyCursor(platform::BusyCursor::Second);
        poll.secondCursor = true;
        poll.lastCursorChange = now;
    } else if (poll.secondCursor && shownFor > 1000) {
        services.host->SetBusyCursor(platform::BusyCursor::Hourglass);
        poll.secondCursor = false;
        poll.lastCursorChange = now;
    }
    CheckUserStop();
    poll.lastPoll = now;
}

void ArmTimeLimit(std::uint32_t startTick, std::int64_t maxSeconds)
{
    TimeLimit = {true, startTick, maxSeconds};
    TimeLimitStop = false;
}

bool TimeLimitPassed(std::uint32_t now)
{
    // Whole seconds, as the Newton iteration counts them; the unsigned
    // difference stays right across the tick counter's wrap.
    return TimeLimit.armed && static_cast<std::int64_t>((now - TimeLimit.startTick) / 1000) > TimeLimit.maxSeconds;
}

void SettleTimeLimitStop()
{
    if (TimeLimitStop && ErrorNumber == 58)
        ErrorNumber = 50;
}

TimeLimitScope::~TimeLimitScope()
{
    SettleTimeLimitStop();
    TimeLimit = saved_;
    // The stop stands for the calculation around this one as well (the stop
    // flag stays set); once the outermost one is over, none is left.
    if (!TimeLimit.armed)
        TimeLimitStop = false;
}

bool detail::UserBreakPollTimeCome()
{
    return PollTimeCome(platform::Current().clock->TickCount());
}

void CheckUserStop()
{
    if (!UserStopFlag)
        return;
    ErrorNumber = 58;
    if (ForgetLastEquationOnStop)
        ForgetLastEquationOnStop();
}

void TakeSecantStep(int mode, real& x, real f, SecantState& s)
{
    CheckForUserBreak();
    bool reset = mode == 1;
    if (mode == 1)
        s.bisecting = false;
    if (s.bisecting && ((f > 0 && f > s.fP) || (f <= 0 && f < s.fN)))
        reset = true;
    if (reset) {
        s.fP = 0;
        s.fN = 0;
    }
    if (f < 0) {
        s.fN = f;
        s.xN = x;
    } else {
        s.fP = f;
        s.xP = x;
    }
    real xNew = x;
    real r;
    if (x != s.xOld && f != s.fOld) {
        const real slope = (f - s.fOld) / (x - s.xOld);
        xNew = x - f / slope;
        r = (s.fP > 0 && std::fabs(s.fN) > 0) ? (s.xP - xNew) / (s.xP - s.xN) : 0.5L;
        s.bisecting = false;
    } else {
        r = -1;
    }
    if (r < 0 || r > 1) {
        s.bisecting = true;
        xNew = (s.fP != 0 && s.fN != 0) ? (s.xP + s.xN) / 2 : x;
        if (std::fabs(xNew) > std::nextafter(InfinityValue, 0.0L))
            xNew = x;
        if (s.fP < std::fabs(s.fN)) {
            x = s.xP;
            f = s.fP;
        } else if (s.fN != 0) {
            x = s.xN;
            f = s.fN;
        }
    }
    s.xOld = x;
    s.fOld = f;
    x = xNew;
}

} // namespace kav
