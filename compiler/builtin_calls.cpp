#include "compiler/builtin_calls.h"

#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/equation_records.h"
#include "compiler/unit_functions.h"
#include "compiler/variable_table.h"
#include "evaluator/builtin_functions.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/child_windows.h"

#include <string>
#include <vector>

namespace kav {

namespace {

int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsQuoted(const std::string& t) { return t.size() >= 2 && t.front() == '\'' && t.back() == '\''; }

// An integer as the working text writes it: a negative one with the unary minus mark.
std::string IntegerText(std::int64_t n)
{
    if (n < 0)
        return std::string(1, UnaryMinusMark) + std::to_string(-n);
    return std::to_string(n);
}

// The positions of the argument separators of a closed call, at depth 1 and
// outside brackets and string literals.
std::vector<int> SeparatorPositions(const std::string& text, const CallArguments& call)
{
    std::vector<int> found;
    int depth = 0, brackets = 0;
    bool quoted = false;
    for (int p = call.open + 1; p < call.close; ++p) {
        const char c = text[p - 1];
        if (c == '\'') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == ArgumentSeparator && depth == 0 && brackets == 0) {
            found.push_back(p);
        }
    }
    return found;
}

void SetNotHandled(const char* what, const NameInText* name = nullptr)
{
    SetNotHandledYet(name ? std::string(what) + " " + name->name : std::string(what));
}

// The identifier of a table argument of Lookup and Interpolate: a quoted or
// plain table name, or a string variable holding one (10000 + its number).
bool ResolveTableArgument(const std::string& t, std::string& text, int position, std::int32_t& table)
{
    const bool stringVariable = !IsQuoted(t) && !t.empty() && (t.back() == '$' || t.find("$[") != std::string::npos);
    if (stringVariable) {
        if (OpenFunctionIndex > 0) {
            const int local = FindOrAddLocal(t, EditorPosition(position));
            if (ErrorNumber != 0)
                return false;
            table = local + 10000;
            if (local < 0)
                table -= 20000;
            return true;
        }
        // Inside a Module the table name is held by a main-program variable.
        TModuleRec* const saved = CurrentModule;
        if (MainModule)
            CurrentModule = MainModule;
        const int n = FindOrAddVariable(t, EditorPosition(position), text);
        CurrentModule = saved;
        if (ErrorNumber != 0 || n < 1)
            return false;
        table = n + 10000;
        return true;
    }
    if (!LookupTableFinder) {
        SetNotHandled("A table named in a table function");
        return false;
    }
    const std::string name = IsQuoted(t) ? t.substr(1, t.size() - 2) : t;
    table = LookupTableFinder(name);
    return ErrorNumber == 0;
}

// The call's text is in index-loop form, SUM(expr, i=l, u): what the loop
// expander checks before it unrolls (it reports message 233 otherwise).
bool IsIndexLoopForm(const std::string& text, const CallArguments& call)
{
    if (call.close == 0)
        return false;
    const std::vector<std::string> args = CallArgumentTexts(text, call);
    if (args.size() < 3)
        return false;
    return args[1].find('=') != std::string::npos;
}

void SetSumProductFormError(const NameInText& name, bool sum)
{
    SetError(233, name.name);
    PendingHelpContext = sum ? 122 : 116;
}

// SUM or PRODUCT compiled as a list: min/max-style, opcode 233 with sub-code 4.
void CompileAsList(std::string& text, int open, const TBuiltinFunctionRec& f)
{
    TReferenceRec* head = nullptr;
    TReferenceRec* r = NewReferenceRec(-3, f.Name, head);
    if (!r)
        return;
    AppendListCallReference(r);
    CallArgumentsOpen = true;
    const CallArguments call = ScanCallArguments(text, open, false, r);
    if (ErrorNumber != 0 || call.close == 0)
        return;
    text.insert(static_cast<std::size_t>(call.close - 1), std::string(1, ArgumentSeparator) + std::to_string(call.count));
}

} // namespace

std::vector<std::string> CallArgumentTexts(const std::string& text, const CallArguments& call)
{
    std::vector<std::string> args;
    if (call.open < 1 || call.close <= call.open)
        return args;
    int from = call.open + 1;
    for (int p : SeparatorPositions(text, call)) {
        args.push_back(text.substr(from - 1, p - from));
        from = p + 1;
    }
    args.push_back(text.substr(from - 1, call.close - from));
    return args;
}

void ReplaceCallArguments(std::string& text, const CallArguments& call, const std::vector<std::string>& args)
{
    std::string joined;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k > 0)
            joined += ArgumentSeparator;
        joined += args[k];
    }
    text.replace(static_cast<std::size_t>(call.open), static_cast<std::size_t>(call.close - call.open - 1), joined);
}

CallArguments ScanCallArguments(std::string& text, int open, bool capture, TReferenceRec* reference)
{
    CallArguments c;
    c.open = open;
    int depth = 1;
    int separators = 0;
    int brackets = 0;
    int previousSeparator = 0;
    int argumentStart = open + 1;
    std::int32_t pending = 0;
    bool captured = false;
    bool closed = false;
    int p = open + 1;
    while (p <= static_cast<int>(text.size())) {
        const char ch = text[p - 1];
        if (ch == '\'') {
            const auto close = text.find('\'', static_cast<std::size_t>(p));
            if (close == std::string::npos) {
                if (ErrorNumber == 0)
                    ErrorNumber = 162;
                return c;
            }
            const int closing = static_cast<int>(close) + 1;
            if (capture && !captured) {
                captured = true;
                c.firstArgumentString = StoreStringValue(text.substr(p, close - p));
                // The literal leaves the list with one separator beside it.
                int from = p;
                int to = closing;
                if (to < static_cast<int>(text.size()) && text[to] == ArgumentSeparator) {
                    ++to;
                } else if (depth == 1 && brackets == 0 && c.lastSeparator == from - 1 && from - 1 > open) {
                    --from;
                    --separators;
                    c.lastSeparator = previousSeparator;
                }
                text.erase(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
                p = from;
                continue;
            }
            p = closing + 1;
            continue;
        }
        if (ch == '(') {
            ++depth;
        } else if (ch == ')') {
            c.close = p;
            if (depth == 1) {
                if (reference)
                    AppendToReference(reference, pending);
                closed = true;
                break;
            }
            --depth;
        } else if (ch == ArgumentSeparator && depth == 1 && brackets == 0) {
            ++separators;
            if (separators == 1 && !captured && p - 1 > open && text[p - 2] == '$')
                c.firstArgumentString = -1;
            previousSeparator = c.lastSeparator;
            c.lastSeparator = p;
            if (reference) {
                AppendToReference(reference, pending);
                pending = 0;
            }
            argumentStart = p + 1;
        } else if (ch == '[') {
            if (c.firstBracket == 0)
                c.firstBracket = p;
            ++brackets;
        } else if (ch == ']') {
            --brackets;
            if (brackets == 0 && reference) {
                const std::string element = text.substr(argumentStart - 1, p - argumentStart + 1);
                const auto bracket = element.find('[');
                if (bracket != std::string::npos && element.find("..", bracket) != std::string::npos) {
                    int elements = 0;
                    std::int32_t rangeIndex = 0;
                    if (!ListRangeExpander) {
                        SetNotHandledYet("The array range " + element + " in a list of arguments");
                        return c;
                    }
                    if (!ListRangeExpander(element, elements, rangeIndex))
                        return c;
                    if (elements >= 2) {
                        AppendToReference(reference, rangeIndex);
                        pending = -1;
                        for (int k = 2; k < elements; ++k)
                            AppendToReference(reference, -1);
                        separators += elements - 1;
                    } else {
                        pending = rangeIndex;
                    }
                }
            }
        }
        ++p;
    }
    if (!closed) {
        c.close = 0;
        if (ErrorNumber == 0)
            ErrorNumber = 1;
    }
    c.count = separators + 1;
    return c;
}

ColumnArgument ResolveTableColumnArgument(std::string t, std::int32_t table, int tableKind, bool nameRequired)
{
    if (t.empty()) {
        ErrorNumber = nameRequired ? 94 : 93;
        return {t, false};
    }
    if (t[0] == '#')
        t = "'" + t.substr(1) + "'";
    if (IsDigit(t[0])) {
        if (nameRequired) {
            ErrorNumber = 94;
            return {t, false};
        }
        return {"'#" + t + "'", true};
    }
    const bool quoted = IsQuoted(t);
    const bool stringVariable = !quoted && t.back() == '$';
    if (stringVariable)
        return {t, true};
    if (!quoted && !nameRequired)
        return {t, false};
    const std::string name = quoted ? t.substr(1, t.size() - 2) : t;
    if (table < -9999 || table > 9999)
        return {"'" + name + "'", true};  // a table named by a string variable: resolved when the call runs
    if (!TableColumnFinder) {
        SetNotHandledYet("The column " + name + " of a table");
        return {t, false};
    }
    const int k = TableColumnFinder(table, tableKind, name);
    if (k < 0) {
        switch (tableKind) {
        case tkParametric: PendingHelpContext = 6; ErrorNumber = 304; break;
        case tkArrays: PendingHelpContext = 4; ErrorNumber = 306; break;
        default: PendingHelpContext = 8; ErrorNumber = 305; break;
        }
        return {t, false};
    }
    if (k == 0) {
        SetError(356, name);
        return {t, false};
    }
    return {"'#" + std::to_string(k) + "'", true};
}

void CompileLookupCall(int opcode, std::string& text, int /*maxLength*/, const CallArguments& call)
{
    const int n = call.count;
    if ((n != 2 && n != 3) || call.close == 0) {
        const int k = opcode - OpLookup;
        PendingHelpContext = 110 + k;
        ErrorNumber = 164 + k;
        return;
    }
    std::vector<std::string> args = CallArgumentTexts(text, call);
    std::int32_t table = -1;
    if (n == 3) {
        if (!ResolveTableArgument(args[0], text, call.open + 1, table))
            return;
        args[0] = IntegerText(table);
    } else {
        args.insert(args.begin(), IntegerText(-1));
    }
    int column = -1;
    if (opcode == OpLookup)
        column = 2;
    else if (opcode == OpLookupRow)
        column = 1;
    if (column > 0) {
        const int kind = table == kParametricTableId ? tkParametric : tkLookup;
        const ColumnArgument c = ResolveTableColumnArgument(args[column], table, kind, false);
        if (ErrorNumber != 0)
            return;
        args[column] = c.text + ArgumentSeparator + (c.named ? "1" : "0");
    }
    ReplaceCallArguments(text, call, args);
}

void CompileInterpolateCall(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    auto formatError = [] {
        SetError(377, "Interpolate");
        PendingHelpContext = 183;
    };
    if (call.close == 0 || call.count < 3 || call.count > 4) {
        formatError();
        return;
    }
    std::vector<std::string> args = CallArgumentTexts(text, call);
    std::int32_t table = -1;
    if (args.size() == 4) {
        if (!ResolveTableArgument(args[0], text, call.open + 1, table))
            return;
        args[0] = IntegerText(table);
    } else {
        args.insert(args.begin(), IntegerText(-1));
    }
    const int kind = table == kParametricTableId ? tkParametric : tkLookup;
    auto plainName = [](std::string t) {
        std::erase(t, '\'');
        return UpperCase(t);
    };
    const std::string firstName = plainName(args[1]);
    const std::string secondName = plainName(args[2]);
    ColumnArgument first = ResolveTableColumnArgument(args[1], table, kind, true);
    if (ErrorNumber != 0)
        return;
    ColumnArgument second = ResolveTableColumnArgument(args[2], table, kind, true);
    if (ErrorNumber != 0)
        return;
    const std::string& last = args[3];
    const auto equals = last.find('=');
    if (equals == std::string::npos) {
        formatError();
        return;
    }
    const std::string independent = plainName(last.substr(0, equals));
    const std::string value = last.substr(equals + 1);
    std::string orientation;
    if (independent == secondName) {
        orientation = "1";
    } else if (independent == firstName) {
        std::swap(first, second);
        orientation = IntegerText(-1);
    } else {
        std::string a = args[1], b = args[2];
        std::erase(a, '\'');
        std::erase(b, '\'');
        SetError(308, a, b);
        return;
    }
    ReplaceCallArguments(text, call, {args[0], first.text, second.text, orientation, value});
}

void CompileIntegralValueCall(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    if (call.close == 0 || call.lastSeparator == 0) {
        SetError(377, "IntegralValue");
        return;
    }
    if (call.count != 2) {
        // The count message stands (the call's check has set it).
        if (ErrorNumber == 0)
            SetError(312, "integralvalue", "2");
        return;
    }
    std::vector<std::string> args = CallArgumentTexts(text, call);
    std::string name = args[1];
    std::erase(name, '\'');
    const int n = FindOrAddVariable(name, EditorPosition(call.lastSeparator + 1), text);
    if (ErrorNumber != 0 || n < 1)
        return;
    args[1] = std::to_string(n);
    ReplaceCallArguments(text, call, args);
}

void CompileTableValueColumn(std::string& text, int /*maxLength*/, const CallArguments& call)
{
    if (call.close == 0)
        return;
    std::vector<std::string> args = CallArgumentTexts(text, call);
    std::string& column = args.back();
    if (IsQuoted(column))
        column = "#" + column.substr(1, column.size() - 2);
    if (!column.empty() && column[0] == '#')
        column = std::to_string(9000 + StoreStringValue(column.substr(1)));
    ReplaceCallArguments(text, call, args);
}

bool CompileBuiltinCall(std::string& text, int maxLength, int& position, const NameInText& name)
{
    const std::string& upper = name.upperName;
    if (upper.empty() || upper[0] < 'A' || upper[0] > 'Z')
        return false;
    if (!name.argumentListFollows && upper != "PI")
        return false;
    const int entry = FindBuiltinFunction(upper);
    if (entry == 0)
        return false;
    const TBuiltinFunctionRec& f = BuiltinFunctionTable[entry];
    int opcode = f.Opcode;
    int subCode = f.SubCode;
    // Duplicate, TableName$ and TableRun# are catalogued for the name checks;
    // the compiler takes them by name elsewhere.
    if (upper != "PI" && opcode < OpSum)
        return false;

    ApplyNameCaseInEquations(name.name, f.Name, EditorPosition(name.first), ncFunction, text);

    const int open = name.last + 1;
    CallArguments call;
    if (f.ArgCount > 0 && opcode != OpListFunction) {
        call = ScanCallArguments(text, open, false, nullptr);
    } else if (f.ArgCount < 0 && name.argumentListFollows) {
        // SUM and PRODUCT: their expander reads the list itself and reports
        // its own errors; the scan only gives it the positions.
        const std::int32_t saved = ErrorNumber;
        call = ScanCallArguments(text, open, false, nullptr);
        ErrorNumber = saved;
    }

    if (f.ArgCount > 0) {
        switch (opcode) {
        case OpMessage:
            if (OpenFunctionIndex == 0) {
                PendingHelpContext = 168;
                ErrorNumber = 171;
                break;
            }
            call = ScanCallArguments(text, open, true, nullptr);
            if (ErrorNumber == 0) {
                const std::int32_t index = call.firstArgumentString > 0 ? call.firstArgumentString : 0;
                text.insert(static_cast<std::size_t>(open), std::to_string(index) + ArgumentSeparator);
            }
            break;
        case OpListFunction: {
            TReferenceRec* head = nullptr;
            TReferenceRec* r = NewReferenceRec(-3, f.Name, head);
            if (!r)
                break;
            AppendListCallReference(r);
            CallArgumentsOpen = true;
            call = ScanCallArguments(text, open, false, r);
            if (ErrorNumber == 0 && call.close > 0)
                text.insert(static_cast<std::size_t>(call.close - 1),
                            std::string(1, ArgumentSeparator) + std::to_string(call.count));
            break;
        }
        case OpArrayElement:
            if (ErrorNumber == 0 && call.close > 0)
                text.insert(static_cast<std::size_t>(call.close - 1),
                            std::string(1, ArgumentSeparator) + std::to_string(call.count));
            break;
        case OpInterpolate:
            if (ErrorNumber == 0)
                CompileInterpolateCall(text, maxLength, call);
            break;
        case OpLookup:
        case OpLookupCol:
        case OpLookupRow:
            if (call.count != 2 && call.count != 3) {
                const int k = opcode - OpLookup;
                PendingHelpContext = 110 + k;
                ErrorNumber = 164 + k;
            }
            break;
        case OpIntegral:
            if (call.count == 2 || call.count == 4 || call.count == 5) {
                if (ErrorNumber != 0)
                    break;
                if (IntegralCallCompiler)
                    IntegralCallCompiler(text, maxLength, name, call);
                else
                    SetNotHandled("The integral", &name);
            } else {
                ErrorNumber = 311;
            }
            break;
        default:
            if (call.count != f.ArgCount)
                SetError(312, LowerCase(f.Name), std::to_string(f.ArgCount));
            break;
        }
    }

    if (f.ArgCount == 0) {
        if (upper == "PI") {
            AddConstantOperand(f.ConstantValue);
            position = name.last;
        }
        return true;
    }

    // The special compilers. Convert, ConvertTemp and UnitSystem report their
    // own argument faults over what the scan found; the others run after a
    // wrong count too (their messages say more) but not after a faulty list;
    // TableValue with two arguments may clear the count message.
    const bool listReadable = ErrorNumber == 0 || ErrorNumber == 312;
    switch (opcode) {
    case OpSum:
    case OpProductLoop: {
        if (ErrorNumber != 0)
            break;
        const bool sum = opcode == OpSum;
        if (SumProductExpander)
            SumProductExpander(sum ? '+' : '*', text, maxLength, name, call);
        else if (!IsIndexLoopForm(text, call))
            SetSumProductFormError(name, sum);
        else
            SetNotHandled("The index loop of", &name);
        if (sum && ErrorNumber == 233) {
            ErrorNumber = 0;
            PendingHelpContext = 0;
            CompileAsList(text, open, f);
            opcode = OpListFunction;
            subCode = 4;
        }
        break;
    }
    case OpConvert:
        CompileConvertCall(text, maxLength, call);
        break;
    case OpLookup:
    case OpLookupCol:
    case OpLookupRow:
        if (ErrorNumber == 0)
            CompileLookupCall(opcode, text, maxLength, call);
        break;
    case OpUnitSystem:
        CompileUnitSystemCall(text, maxLength, call);
        break;
    case OpMisc2:
        if (upper == "INTEGRALVALUE" && listReadable)
            CompileIntegralValueCall(text, maxLength, call);
        break;
    case OpMisc3:
        if (upper == "CONVERTTEMP")
            CompileConvertTempCall(text, maxLength, call);
        break;
    case OpTableValue:
        if (call.count == 2 && ChildWindows[wkParametricTable]) {
            if (!ParametricFirstTabCaption) {
                SetNotHandled("The Parametric table named by", &name);
                break;
            }
            text.insert(static_cast<std::size_t>(open), "'" + ParametricFirstTabCaption() + "'" + ArgumentSeparator);
            if (ErrorNumber == 312) {
                ErrorNumber = 0;
                PendingHelpContext = 0;
            }
            call = ScanCallArguments(text, open, false, nullptr);
        }
        if (ErrorNumber == 0)
            CompileTableValueColumn(text, maxLength, call);
        break;
    default:
        break;
    }

    if (ErrorNumber == 0) {
        const int length = name.last - name.first + 1;
        text.replace(static_cast<std::size_t>(name.first - 1), static_cast<std::size_t>(length), 1,
                     static_cast<char>(opcode));
        WorkingTextShift += length - 1;
        if (subCode > 0)
            text.insert(static_cast<std::size_t>(name.first + 1), std::to_string(subCode) + ArgumentSeparator);
        position = name.first - 1;
    }
    return true;
}

void InstallBuiltinFunctionCompilers()
{
    BuiltinCallCompiler = CompileBuiltinCall;
    ComplexVariableCompiler = CompileVariableName;
}

} // namespace kav
