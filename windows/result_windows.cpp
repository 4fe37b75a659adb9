/*
 * Works through the shared ChildWindows table, where a null entry means no such window: hides
 * result windows by kind, or passes the notice of freed records to the windows present.
 */
#include "windows/result_windows.h"

#include "compiler/problem_reset.h"
#include "settings/child_windows.h"

namespace kav {
namespace {

void HideChildWindow(int kind)
{
    if (platform::ChildWindow* w = ChildWindows[kind])
        w->Hide();
}

} // namespace

void HideResultWindows()
{
    HideChildWindow(wkSolution);
    HideChildWindow(wkResiduals);
    HideChildWindow(wkFormattedEquations);
    HideChildWindow(wkPlot);
    if (ChildWindows[wkDebug]) {
        if (ReleaseDebugWindow)
            ReleaseDebugWindow();
        // The entry is emptied even when no release hook is set.
        ChildWindows[wkDebug] = nullptr;
    }
}

void ForgetRecordsInWindows(bool wholeProblem)
{
    for (platform::ChildWindow* w : ChildWindows)
        if (w)
            w->ForgetProblemRecords(wholeProblem);
}

} // namespace kav
