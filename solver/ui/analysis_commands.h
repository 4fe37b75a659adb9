// The main window's commands of the analyses: Min/Max and Min/Max Table,
// Uncertainty Propagation and its table form (Calculate menu), Linear
// Regression (Tables menu) and Curve Fit (Plots menu).
#pragma once

namespace kav {

class TKAV_D;

// The Min/Max dialog of the solve driver.
void InstallMinMaxDialog();
// Enables and joins the menu items.
void InstallAnalysisCommands(TKAV_D& main);

void MinMax1Click();
void MinMaxTable1Click();
void UncertaintyPropagation1Click();
void UncertaintyPropagationTable1Click();
void LinearRegression1Click();

} // namespace kav
