// The tables' view of the problem's variables (tables/table_variables.h),
// served from the problem model.
#pragma once

#include "compiler/problem_model.h"

namespace kav {

// Whether an equation's compiled code calls that opcode (operand words skipped).
bool CodeCallsOpcode(const TEquationRec& equation, std::int32_t opcode);

// Installs TableVariables.
void InstallTableVariableAccess();

} // namespace kav
