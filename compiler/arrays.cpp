/*
 * Computed subscripts are compiled by rewriting the working text, ranges by emitting operands
 * directly or by handing them to the name-list expansion. Both handlers are reached through hooks,
 * which lead here only once InstallArrayCompilers has run. They return nothing, so failure shows
 * only in ErrorNumber. WorkingTextShift links them: the rewrite updates it, and the range code
 * reads it to find editor positions.
 */
#include "compiler/arrays.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/name_lists.h"
#include "compiler/unit_functions.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"

#include <vector>

namespace kav {

void RewriteArrayElementCall(std::string& text, int maxLength, int& position, const NameInText& name)
{
    const std::string& element = name.name;
    // First opening and last closing bracket, so a nested X[K[i]] keeps K[i] whole as its
    // subscript.
    const auto open = element.find('[');
    const auto close = element.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        PendingHelpContext = 4;
        ErrorNumber = 14;
        return;
    }
    const std::string call = "ARRAYELMT('" + UpperCase(element.substr(0, open)) + "'" + ArgumentSeparator +
                             element.substr(open + 1, close - open - 1) + ")";
    const int length = name.last - name.first + 1;
    // Tested before any edit, so error 42 leaves text, shift and position unchanged.
    if (static_cast<int>(text.size()) - length + static_cast<int>(call.size()) > maxLength) {
        ErrorNumber = 42;
        return;
    }
    text.replace(static_cast<std::size_t>(name.first - 1), static_cast<std::size_t>(length), call);
    // Keeps later text mapped to its editor position: with a one-character separator, X[i] grows
    // from 4 to 16 characters, so the shift drops by 12.
    WorkingTextShift -= static_cast<int>(call.size()) - length;
    position = name.first - 1;
}

void CompileRangeOperands(std::string& text, int maxLength, int& position, const NameInText& name)
{
    // Direct emission is only for complex mode outside a function body.
    if (OpenFunctionIndex != 0 || !CurrentModule || !CurrentModule->complexMode) {
        ExpandRangeOperands(text, maxLength, position, name);
        return;
    }
    position = name.last;
    if (!GeneratedLine && !CallArgumentsOpen) {
        PendingHelpContext = 4;
        ErrorNumber = 14;
        return;
    }
    std::vector<std::string> elements;
    if (!ExpandRangeElements(name.name, elements))
        return;
    // Every element gets the editor position of the range's first character.
    const int editorPosition = StatementStart + WorkingTextShift + name.first - 1;
    for (const std::string& element : elements) {
        EmitVariableOperand(element, editorPosition, text);
        if (ErrorNumber != 0)
            return;
    }
}

void InstallArrayCompilers()
{
    ComputedSubscriptCompiler = RewriteArrayElementCall;
    RangeOperandCompiler = CompileRangeOperands;
    InstallNameListServices();
}

} // namespace kav
