// Support of the calls of user routines and Modules at run time: finding the
// called routine by the name its call recorded, the argument cache that lets a
// Function's previous results stand when its arguments have not changed, the
// output cache of a Module, and the guesses and limits that a Module's
// variables take from other variables.
#pragma once

#include "compiler/problem_model.h"
#include "evaluator/interpreter.h"

#include <cstdint>

namespace kav {

// Takes the next call reference of the frame's equation and returns the
// FunctionTable slot of the routine it names. A slot from the code that is out
// of range or holds another routine is corrected by a search by name; the
// equation is then compiled afresh next time. -1 with error 379 when no
// routine has the name (or the equation has no reference left).
std::int32_t ResolveFunctionReference(std::int32_t slotFromCode, EvaluationFrame& frame);

// Whether routine k's results of its previous call can stand: its parameters
// equal those of the cached copy of its locals. Never for a routine whose
// statements read values that change between calls with equal arguments
// (TABLERUN#, TABLENAME$, table cells, $COMMON variables, Random, integrals).
bool ArgumentsUnchanged(std::int32_t k);
// Keeps a copy of routine k's locals for the next ArgumentsUnchanged.
void SaveArgumentCache(std::int32_t k);
// Whether routine k's statements (or those of the routines they call) read
// values that change while its arguments stay the same.
bool RoutineReadsChangingValues(std::int32_t k);

// Gives each variable of CurrentModule's unknowns whose guess or limits come
// from another variable that variable's current value (the guess also as its
// value).
void RefreshLinkedGuesses();

// The Module output cache: whether the inputs (and the variables linked to the
// main program by $COMMON) equal those of the previous call, and keeping them
// with the outputs after a solve.
bool ModuleInputsUnchanged(const TModuleRec& m);
void SaveModuleCache(TModuleRec& m);

// Forgets every argument cache of the routines and every Module output cache,
// so that values changed outside the equations (tables, guesses, files) are
// read again. The solve driver calls it before each solve and each table run.
void ClearRoutineCaches();

} // namespace kav
