#include "solver/solver_state.h"

#include "platform/services.h"
#include "runtime/time_limit.h"
#include "settings/shell_state.h"
#include "solver/progress.h"
#include "solver/tolerances.h"

namespace kav {

void StartSolveClock()
{
    SolveStartTick = platform::Current().clock->TickCount();
    ResumeSolveTimeLimit();
}

void ResumeSolveTimeLimit()
{
    ArmTimeLimit(SolveStartTick, StopCriteria.MaxSeconds());
}

std::int64_t ElapsedSolveSeconds()
{
    // The tick counter wraps at 2^32; the unsigned difference stays right across it.
    const std::uint32_t elapsed = platform::Current().clock->TickCount() - SolveStartTick;
    return elapsed / 1000;
}

bool ProgramBusy()
{
    return CalculatingMark || CalculationRunning || ProgressDlg != nullptr;
}

} // namespace kav
