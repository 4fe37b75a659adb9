// Automatic units of solved variables: when an equation with a single
// unknown has been solved for its variable, the variable takes the units the
// form of the equation implies, unless the user gave it units: a property
// function's units in the current unit system, another variable's units
// (x = y, x = y + c, x = y - c), or the target unit of a value times Convert.
// Units given this way carry the variable's units-automatic mark: they are
// replaced at every solve and are not stored in documents.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>

namespace kav {

// The rules in order; v is the variable just solved from e.
void AssignAutomaticUnitsFrom(HEquation e, std::int32_t v);

// The code of e is x = y, x = y + c or x = y - c.
bool IsCopyEquation(HEquation e);
// Each rule: whether it applied.
bool CopyUnitsFromVariable(HEquation e);
bool PropertyResultUnits(HEquation e, std::int32_t v);
bool ConvertResultUnits(HEquation e, std::int32_t v);

// Installs AssignAutomaticUnitsFrom as the single-unknown solver's hook.
void InstallAutomaticUnits();

} // namespace kav
