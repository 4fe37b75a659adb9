#include "compiler/property_calls.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/variable_table.h"
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"

namespace kav {

namespace {

constexpr std::int32_t kPropertySyntaxHelp = 129;
constexpr std::int32_t kUnknownSubstanceHelp = 360;
constexpr std::int32_t kMoistAirRow = 2;

int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

void SyntaxError()
{
    PendingHelpContext = kPropertySyntaxHelp;
    ErrorNumber = 27;
}

// A name ending in "$", or an element of a string array.
bool IsStringVariableName(const std::string& name)
{
    if (name.empty())
        return false;
    return name.back() == '$' || (name.back() == ']' && name.find("$[") != std::string::npos);
}

// The slot the compiler calls once to test the indicators: every opcode but
// the psychrometric ones and the sub-codes past the first four.
std::int32_t TrialSlot(std::int32_t opcode, std::int32_t subCode)
{
    if (opcode >= opPropertyUnused && opcode <= opRelHum)
        return 0;
    if ((opcode == opTransport || opcode == opConstant) && (subCode < 1 || subCode > 4))
        return 0;
    return PropertySlotOf(opcode, subCode);
}

// The last node of the current equation's property-call list.
TPropertyCallNode** ListTail()
{
    TPropertyCallNode** link = &CurrentEquation->propertyCalls;
    while (*link)
        link = &(*link)->Next;
    return link;
}

} // namespace

std::int32_t CompileSubstanceArgument(std::string& text, int open, bool substanceOnly, std::int32_t& stringIndex,
                                      std::string& operand)
{
    stringIndex = 0;
    operand.clear();
    const std::size_t from = static_cast<std::size_t>(open - 1);
    const std::size_t end = text.find(substanceOnly ? ')' : ArgumentSeparator, from);
    if (end == std::string::npos) {
        SyntaxError();
        return -1;
    }
    std::string written = text.substr(from, end - from);
    if (written.size() >= 2 && written.front() == '\'' && written.back() == '\'')
        written = written.substr(1, written.size() - 2);

    std::string search;
    if (IsStringVariableName(written)) {
        search = "DEFER";
        operand = written;
    } else {
        stringIndex = GetStringVarIndex(written, search);
        operand = "0";
    }

    const std::int32_t row = FindSubstanceRow(SubstanceKey(search));
    if (row > 0) {
        const std::string& name = SubstanceTable[row].Name;
        ApplyNameCaseInEquations(written, name, EditorPosition(open), ncDisplaySpelling, text);
        operand = "'" + name + "'";
        stringIndex = StoreStringValue(name);
    }

    // The argument and the separator or ")" after it; for a call of the
    // substance alone the "(" before it too.
    const std::size_t first = substanceOnly ? from - 1 : from;
    const std::size_t removed = end + 1 - first;
    text.erase(first, removed);
    WorkingTextShift += static_cast<std::int32_t>(removed);

    if (row < 0) {
        SetError(29, written);
        PendingHelpContext = kUnknownSubstanceHelp;
    }
    return row;
}

void CompilePropertyIndicators(std::string& text, int open, TPropertyCallNode& node, std::int32_t row,
                               const std::string& operand)
{
    int depth = 1;
    std::size_t p = static_cast<std::size_t>(open - 1);  // 0-based
    while (p < text.size()) {
        const char c = text[p];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                if (node.ArgCount == 0) {
                    SyntaxError();
                    return;
                }
                const std::string inserted = std::string(1, ArgumentSeparator) + operand;
                text.insert(p, inserted);
                WorkingTextShift -= static_cast<std::int32_t>(inserted.size());
                return;
            }
        } else if (c == '=' && depth == 1) {
            const std::size_t letterAt = p >= 1 ? p - 1 : 0;
            const char letter = p >= 1 ? UpperChar(text[letterAt]) : '\0';
            const char before = letterAt >= 1 ? text[letterAt - 1] : '\0';
            const std::size_t found = letter ? kPropertyIndicators.find(letter) : std::string_view::npos;
            const std::int32_t code = found == std::string_view::npos ? 0 : static_cast<std::int32_t>(found) + 1;
            const char expected = node.ArgCount == 0 ? '(' : ArgumentSeparator;
            const bool moistAirOnly = code >= piB && code <= piR && row != kMoistAirRow && row != 0;
            if (p < 1 || letterAt < static_cast<std::size_t>(open - 1) || before != expected || code == 0 ||
                code == 8 || code == 9 || moistAirOnly || node.ArgCount >= 3) {
                if (code == 0)
                    PendingHelpContext = kPropertySyntaxHelp;
                ErrorNumber = 28;
                return;
            }
            node.Indicators[static_cast<std::size_t>(node.ArgCount)] = code;
            ++node.ArgCount;
            text.erase(letterAt, 2);
            WorkingTextShift += 2;
            p = letterAt;
            continue;
        }
        ++p;
    }
    SyntaxError();  // the call is not closed
}

bool CompilePropertyCall(std::string& text, int /*maxLength*/, int& position, const NameInText& name)
{
    if (!name.argumentListFollows)
        return false;
    const int entry = FindPropertyFunction(name.upperName);
    if (entry == 0)
        return false;
    const TPropertyFunctionRec& f = PropertyFunctionTable[static_cast<std::size_t>(entry)];
    ApplyNameCaseInEquations(name.name, f.Name, EditorPosition(name.first), ncFunction, text);

    // The name becomes the opcode character; "(" follows it.
    const int length = name.last - name.first + 1;
    text.replace(static_cast<std::size_t>(name.first - 1), static_cast<std::size_t>(length), 1,
                 static_cast<char>(f.Opcode));
    WorkingTextShift += length - 1;
    const int opcodeAt = name.first;  // 1-based
    const int open = opcodeAt + 1;    // the "("
    const bool substanceOnly = f.Template == "-1";

    std::int32_t stringIndex = 0;
    std::string operand;
    const std::int32_t row = CompileSubstanceArgument(text, open + 1, substanceOnly, stringIndex, operand);
    if (ErrorNumber != 0 || row < 0)
        return true;

    TSubstance* node = CreateSubstanceObject(row);
    if (!node)
        return true;
    if (ErrorNumber < 0) {
        // A constructor's warning: shown, then forgotten.
        if (Preferences.DisplayWarningMessages())
            ShowMessageBox(ErrorText, 4, true);
        ErrorNumber = 0;
        PendingHelpContext = 0;
    } else if (ErrorNumber > 0) {
        delete node;
        return true;
    }
    node->NameIndex = stringIndex;
    node->Opcode = f.Opcode;
    node->ArgCount = 0;
    node->Indicators = {};
    node->CodePosition = -1;
    if (!CurrentEquation) {
        delete node;
        ErrorNumber = 353;
        return true;
    }
    *ListTail() = node;

    if (substanceOnly) {
        const std::string inserted = "(" + operand + ")";
        text.insert(static_cast<std::size_t>(opcodeAt), inserted);
        WorkingTextShift -= static_cast<std::int32_t>(inserted.size());
    } else {
        CompilePropertyIndicators(text, open + 1, *node, row, operand);
        if (ErrorNumber != 0)
            return true;
    }

    // The substance's operation refuses, already now, a combination of
    // indicators it cannot serve. The check-only mark is cleared for every
    // call: a constructor may leave it set.
    const std::int32_t slot = TrialSlot(f.Opcode, f.SubCode);
    if (slot > 0) {
        node->ValidateOnly = 1;
        TPropertyArgs ones{1, 1, 1};
        CallPropertySlot(*node, slot, ones);
    }
    node->ValidateOnly = 0;
    if (ErrorNumber > 0)
        return true;
    if (ErrorNumber < 0) {  // a trial computes nothing worth a warning
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }

    if (f.SubCode > 0) {
        const std::string inserted = std::to_string(f.SubCode) + ArgumentSeparator;
        text.insert(static_cast<std::size_t>(open), inserted);
        WorkingTextShift -= static_cast<std::int32_t>(inserted.size());
    }
    position = opcodeAt - 1;
    return true;
}

void InstallPropertyCallCompiler()
{
    PropertyCallCompiler = CompilePropertyCall;
}

} // namespace kav
