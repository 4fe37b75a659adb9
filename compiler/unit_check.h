// Check Units: the units of one compiled equation, walked through its
// postfix code as the interpreter walks it, but carrying for every operand
// its units text, the exponents of its eight base dimensions and its factor
// to base units instead of a number. The first inconsistency found is left in
// the error state: ErrorNumber 100 with the finished message in ErrorText
// (messages 463 to 469 and 474), a unit text that does not parse with the
// parser's number and message, or a structural error (9, 229, 267, 326, 331,
// 66, 78, 81, 153, 304), whose message is then put into ErrorText as well.
#pragma once

#include "compiler/problem_model.h"
#include "variables/units.h"

#include <array>
#include <cstdint>
#include <string>

namespace kav {

// One level of the unit-check stack.
struct UnitCheckEntry {
    real Value = 1;               // as far as it is known; 1 when not
    bool IsConstant = false;      // built only from constants of the equation
    std::string UnitsText;        // at most 255 characters
    UnitExponents Exponents{};
    real Factor = 1;              // of the units to base units
    std::string ExpressionText;   // the operand as written, for messages
};

constexpr int kUnitCheckLevels = 50;

// The walk over one equation's code.
struct UnitCheckWalk {
    std::array<UnitCheckEntry, kUnitCheckLevels + 1> s;  // levels 1..50
    int top = 0;
    HEquation equation = nullptr;
    std::size_t constantCursor = 0;
    std::size_t stringCursor = 0;
    TPropertyCallNode* propertyCursor = nullptr;
    std::size_t position = 0;  // of the code word being checked
};

// Whether the equation's units are checked at all: it holds two variable
// operands, a property call or a table function, and no call of a user
// Function, a Module or an external routine.
bool UnitCheckApplies(const TEquationRec& equation);

// Checks one equation of CurrentModule (called with ErrorNumber 0);
// ErrorNumber is 0 afterwards when nothing was found.
void CheckUnitsOfEquation(HEquation equation);

// Installs the check as the Debug window's Check Units pass (CheckEquationUnits).
void InstallUnitChecker();

// Text helpers of the check.
std::string ParenthesizeText(const std::string& s);
std::string ParenthesizeProduct(const std::string& s);
std::string ParenthesizeSum(const std::string& s);
std::string DimensionlessIfEmpty(const std::string& s);

// ---- Property functions (opcodes 209 to 223).

// The name of a property input kind in message 465.
std::string PropertyKindName(std::int32_t kind);
// At a property opcode with the top of the stack on the substance operand:
// checks the inputs of the call's node against the units the unit system
// gives them, then writes the result's units into the entry the result
// replaces and leaves the top there.
void CheckPropertyCallUnits(UnitCheckWalk& walk, std::int32_t opcode);

} // namespace kav
