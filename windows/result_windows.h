// The result windows at a new problem, and every window when the records
// it drew from are freed.
#pragma once

namespace kav {

// Hides the Solution, Residuals, Formatted Equations and Plot windows and
// releases the Debug window.
void HideResultWindows();
// Tells every child window that the records it drew were freed (the
// compiled equations; with wholeProblem the variables and Modules too).
void ForgetRecordsInWindows(bool wholeProblem);

} // namespace kav
