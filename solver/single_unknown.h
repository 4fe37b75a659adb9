// Single-unknown solving: before blocking, every equation of the current
// module with exactly one unknown is solved by itself with a bracketing secant
// iteration inside the unknown's limits. Its unknown becomes known, which can
// make further equations single-unknown; passes repeat until one solves
// nothing. Equations solved this way are numbered -1, -2, ... in the order
// solved.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>

namespace kav {

// Passes over CurrentModule's equations until one makes no progress; leaves
// the largest relative residual of the equations it solved in the module.
void SolveOneUnknownPass();
// Solves e when it has exactly one unknown. counter is the solve-order
// counter (decreased for each attempt); solved tells whether e was solved.
void SolveOneUnknownEquation(HEquation e, std::int32_t& counter, bool& solved, bool randomStart);
// Whether one of e's function references names a routine that declares COMMON variables.
bool CallsCommonFunction(HEquation e);
// Whether no guess reaches what e evaluates besides its unknown: every
// variable e names is fixed by the equations, except at most one that stands
// alone on one side of its "=" and is named nowhere else in it. A value is
// fixed by the equations when a constant is assigned to it, or when an
// equation solved by itself gives it alone on one side from fixed values.
// Then limits and guesses cannot change a fault of e's evaluation. False
// whenever that cannot be told (a Module call, an integral, a table run).
bool EvaluatedFromFixedValues(HEquation e);

} // namespace kav
