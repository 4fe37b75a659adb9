// The functions whose arguments the compiler resolves while it compiles:
// Convert (a unit conversion factor), ConvertTemp (temperature scales) and
// UnitSystem (a question about the unit system); and the variables of complex
// mode, where every variable x stands for the pair x_r, x_i.
#pragma once

#include "compiler/builtin_calls.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

// The keywords UnitSystem understands, compared on their first two characters.
constexpr std::array<std::string_view, 15> UnitSystemKeywords = {
    "",  "SI", "EN", "MA", "MO", "DE", "RA", "KP", "BA", "PS", "AT", "C", "K", "F", "R",
};
constexpr int kUnitSystemKeywordCount = 14;

// A unit named by text is passed as 20000 plus its StringValueList index.
constexpr std::int32_t kUnitReferenceOffset = 20000;
// The factor compiled when a unit is known only at run time.
constexpr const char* kRunTimeFactorText = "9999";

// Marks of an equation (its imaginaryPart field) whose first operand names
// one part of a complex variable explicitly: no imaginary-part twin is
// compiled for it. 1 stays the mark of the twin itself.
constexpr std::uint8_t kRealPartOnlyEquation = 2;
constexpr std::uint8_t kImaginaryPartOnlyEquation = 3;
// The imaginary-part equation of a complex equation (the interpreter
// evaluates its imaginary part as the residual).
constexpr std::uint8_t kComplexCompiled = 1;

// The rewrites of Convert(u1, u2), ConvertTemp(s1, s2, T) and
// UnitSystem('key') on the call whose arguments call describes.
void CompileConvertCall(std::string& text, int maxLength, const CallArguments& call);
void CompileConvertTempCall(std::string& text, int maxLength, const CallArguments& call);
void CompileUnitSystemCall(std::string& text, int maxLength, const CallArguments& call);

// The reference of one unit argument t of Convert (temperature false) or
// ConvertTemp (true): 20000 + the index of its text when the unit is known
// now, else 1 (t is then the string variable that will hold it). t is left
// as the unit's text. Error 343 from an unmatched quote.
std::int32_t UnitArgumentReference(std::string& t, bool temperature);

// Complex mode, the ComplexVariableCompiler of the expression compiler: the
// imaginary unit, an explicit part (x_r, x_i) or a complex variable (both parts).
void CompileVariableName(std::string& text, int maxLength, int& position, const NameInText& name);
// Emits the operand of one variable; a name ending in _R / _I is the real /
// imaginary part of a pair and is linked with its partner.
void EmitVariableOperand(const std::string& name, int editorPosition, const std::string& text);

} // namespace kav
