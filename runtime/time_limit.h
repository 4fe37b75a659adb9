// The solve's time limit, checked where the user's stop (Escape) is polled.
#pragma once

#include <cstdint>

namespace kav {

// The solve's time limit. An unattended run has nobody to press Escape, so
// the limit is checked where Escape is polled (CheckForUserBreak), inside
// evaluations too: once more than maxSeconds whole seconds have passed
// since startTick, the poll stops the calculation as Escape does. The solve
// clock arms it; a TimeLimitScope ends it with its calculation.
struct TimeLimitState {
    bool armed = false;
    std::uint32_t startTick = 0;
    std::int64_t maxSeconds = 0;
};
inline TimeLimitState TimeLimit;
// Set with UserStopFlag when the time limit, not the user, stopped the
// calculation. The stop travels as error 58, as Escape's does (every loop and
// property search knows that number), and is reported as error 50, the time
// limit's own message (ReportEquationError, SettleTimeLimitStop).
inline bool TimeLimitStop = false;
// Arms the limit: maxSeconds counted from startTick.
void ArmTimeLimit(std::uint32_t startTick, std::int64_t maxSeconds);
// Whether an armed limit has passed at the tick now.
bool TimeLimitPassed(std::uint32_t now);
// Error 58 left by a time-limit stop becomes error 50.
void SettleTimeLimitStop();
// The time limit of one calculation: what was armed before comes back at the
// end of the scope, and a stop of the limit still standing as error 58 is
// settled as error 50. A stop is forgotten once no calculation is left.
class TimeLimitScope {
public:
    TimeLimitScope() : saved_(TimeLimit) {}
    ~TimeLimitScope();
    TimeLimitScope(const TimeLimitScope&) = delete;
    TimeLimitScope& operator=(const TimeLimitScope&) = delete;

private:
    TimeLimitState saved_;
};

} // namespace kav
