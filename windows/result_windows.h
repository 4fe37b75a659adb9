// The result windows at a new problem.
#pragma once

namespace kav {

// Hides the Solution, Residuals, Formatted Equations and Plot windows and
// releases the Debug window.
void HideResultWindows();

} // namespace kav
