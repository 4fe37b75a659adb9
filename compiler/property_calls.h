// Property function calls in the expression compiler. A call such as
// Enthalpy(Steam, T=T1, P=P1) names the property (the opcode), the substance
// and the indicators of its arguments. The substance is resolved while
// compiling: its object (the call's node) is made by the substance factory,
// gets the indicator codes and joins the equation's property-call list; the
// code keeps only the values, with the substance as the last argument:
// Enthalpy(Steam, T=T1, P=P1) becomes opcode 211 over T1, P1, 'Steam'.
#pragma once

#include "compiler/expression_compiler.h"

#include <cstdint>
#include <string>

namespace kav {

struct TPropertyCallNode;

// The PropertyCallCompiler of the expression compiler: claims a property
// function followed by "(" and rewrites the call; false for other names.
bool CompilePropertyCall(std::string& text, int maxLength, int& position, const NameInText& name);

// The substance argument from position open (just after "("): its
// SubstanceTable row or -1 (error 29 or 27 set), the StringValueList index
// of the name and the operand text that stands for the substance in the code
// (the quoted name, or a string variable's name). The argument and the
// character after it are removed (for a call of the substance alone, the "("
// before it too).
std::int32_t CompileSubstanceArgument(std::string& text, int open, bool substanceOnly, std::int32_t& stringIndex,
                                      std::string& operand);

// The indicators from position open (just after "(") to the call's ")":
// each "letter=" becomes the node's next indicator code and is removed;
// ArgumentSeparator and the substance operand go before the ")". Errors 28
// (an improper indicator) and 27 (the call is not closed or has none).
void CompilePropertyIndicators(std::string& text, int open, TPropertyCallNode& node, std::int32_t row,
                               const std::string& operand);

// Installs CompilePropertyCall as the expression compiler's property-call compiler.
void InstallPropertyCallCompiler();

} // namespace kav
