// INTEGRAL calls: the record of each call, the integration-variable slots of
// a module registered before a solve, the value of an integral at the point
// being solved, and its accumulation by the trapezoid rule with step-size
// control by step doubling once the point is solved.
//
// An equation-based integral (INTEGRAL with integrand, variable, lower and
// upper limit, and optionally a step) is stepped from the lower to the upper
// limit; a table-based one (integrand and variable only) accumulates over the
// runs of the Parametric table.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>

namespace kav {

// Serial number of the first INTEGRAL call of an equation; each further call
// of the same equation takes the next number.
constexpr std::int32_t kFirstIntegralSerial = 88881;
// Step fraction of a slot whose integrals have a given step.
constexpr real kGivenStepFraction = -999;

struct TTableColumnRec;

// A new integral's count of steps since its last check, above any check
// interval: a system of integrals checks its first step; a lone integral
// counts the point at the lower limit too, which starts its count afresh.
constexpr std::int32_t kStepsSinceCheckWhenNew = 100;

struct TIntegralRec {
    std::int32_t serialNumber = kFirstIntegralSerial;
    std::int32_t variable = 0;           // the integration variable
    std::int32_t column = 0;             // table-based: the variable's Parametric table column
    TTableColumnRec* columnRecord = nullptr;
    real previousIntegrand = 0;          // at the last accumulated point
    real currentIntegrand = 0;           // at the current point (stored by the interpreter)
    real step = 0;                       // current point minus the last accumulated point
    real sum = 0;                        // the integral up to the last accumulated point
    TIntegralRec* next = nullptr;
    std::uint8_t tableBased = 0;
    std::uint8_t automaticStep = 0;      // four arguments: the step varies
    std::int32_t slot = 0;               // 1-based slot of the integration variable
    std::int32_t steps = 0;              // points accumulated so far
    real errorEstimate = 0;              // two half steps minus one full step at the last check
    real savedSum = 0;                   // the sum before the full step of the current check
    real fullStepIncrement = 0;
    real halfStepIncrements = 0;
    // 0 none, 1 full step done and being redone, 2 first half step done,
    // 3 second half step done.
    std::int32_t checkPhase = 0;
    std::int32_t numberInSlot = 0;       // among the equation-based integrals of its slot
    std::int32_t evaluations = 0;        // since the last accumulation
    std::int32_t stepsSinceCheck = kStepsSinceCheckWhenNew;
    real lastAbscissa = 0;               // the integration variable at the last accumulated point
    // What the last accumulation changed, so that a step redone in halves
    // can be taken back from every integral of its variable.
    real lastIncrement = 0;
    real integrandBeforeLastStep = 0;
    // Checks in a row whose error stayed above the tolerance at the smallest step.
    std::int32_t unmetChecks = 0;
    // Where the step being checked began, and its first half's increment:
    // a check that fails takes both halves back.
    real sumAtCheckStart = 0;
    real abscissaAtCheckStart = 0;
    real integrandAtCheckStart = 0;
    real firstHalfIncrement = 0;
};

// A new record (error estimate 0, check phase 0, no evaluations, 100 steps
// since the last check); nullptr with error 75 when memory is short.
TIntegralRec* NewIntegral();
// Frees a list of integral records and empties its head.
void FreeIntegrals(TIntegralRec*& head);
// Lets the equation records free their integrals and register the
// integration variables of a reused equation (FreeIntegralList,
// RegisterIntegralVariables).
void InstallIntegralRecords();

// Registers the integration slots of CurrentModule from the equation-based
// integrals of its equations; slotCount receives the slots in use. Returns
// the number of equation-based integrals. A seventh variable: error 316.
std::int32_t SetupIntegrationVariables(std::int32_t& slotCount);
// The first slot of CurrentModule whose variable is v (0 and false when none).
std::int32_t FindIntegrationSlot(std::int32_t variable, bool& found);

// The value of the integral at the current point: the sum so far plus the
// trapezoid of the step just taken.
real GetTableIntegralValue(TIntegralRec& integral);
// Adds the step just solved to the sum and adjusts the slot's step fraction.
void AccumulateIntegralStep(TIntegralRec& integral);

} // namespace kav
