// The catalogue of the built-in functions of the equation language: the
// opcode and sub-code the compiler emits for each name, its argument count,
// help topic and the example call the Function Information dialog shows.
// Property functions are in their own table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kav {

constexpr int kBuiltinFunctionCount = 79;

struct TBuiltinFunctionRec {
    std::string Name;       // as catalogued: upper case except "Duplicate"
    std::string UpperName;  // ASCII upper-case copy of Name; every look-up compares against it
    std::int32_t ArgCount = 0;  // -2 for the index-loop forms (SUM, PRODUCT); 0 for names without arguments
    std::int32_t HelpContext = 0;
    std::uint8_t Opcode = 0;
    std::int32_t SubCode = 0;
    std::string Template;   // example call
    long double ConstantValue = 0;  // PI only
};

// Positions 1..79 in catalogue order (entry 0 unused).
inline std::array<TBuiltinFunctionRec, kBuiltinFunctionCount + 1> BuiltinFunctionTable;
// Entry k (A = 0 .. Z = 25): 1-based position of the first entry of that
// letter, or of the next letter that has entries; 80 past the last. Entry 26 is 0.
inline std::array<std::uint8_t, 27> FunctionLetterIndex{};

// Fills the catalogue and the letter index; called once at start-up.
void BuildFunctionTable();

// The position (1..79) of the entry whose UpperName equals the upper-case
// name, scanning only the entries of its first letter; 0 when none.
int FindBuiltinFunction(const std::string& upperName);

} // namespace kav
