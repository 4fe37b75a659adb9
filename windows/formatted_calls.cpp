// The typesetter's layouts of everything the code expresses as a call:
// built-in functions by name, property functions, table functions, Convert,
// integrals, sums and products, the user's Functions, Procedures and Modules,
// external routines, array elements, and the ranges of Duplicate loops.
#include "windows/formatted_pass.h"

#include "compiler/builtin_calls.h"
#include "compiler/compiled_code.h"
#include "compiler/duplicate_loops.h"
#include "compiler/integrals.h"
#include "compiler/problem_model.h"
#include "evaluator/lookup_files.h"
#include "properties/substance.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "tables/table_services.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

constexpr char kMinusChar = static_cast<char>(150);
constexpr char kSubscriptEnd = static_cast<char>(160);
constexpr char kLoweredEnd = 11;

void Widen(TLayoutBoxRec& b, int d)
{
    b.width += d;
    b.rect.right += d;
}

void PlaceBoxAt(TLayoutBoxRec& b, int x)
{
    const int dx = x - b.rect.left;
    b.rect.left += dx;
    b.rect.right += dx;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// "X[1,2]" as name notation: X with the lowered 1,2.
std::string SubscriptNotation(std::string s, char close)
{
    if (!Preferences.Subscripts())
        return s;
    std::replace(s.begin(), s.end(), '[', '_');
    std::replace(s.begin(), s.end(), ']', close);
    return s;
}

TReferenceRec* FindReference(TReferenceRec* list, const std::string& upperName)
{
    for (TReferenceRec* r = list; r; r = r->next)
        if (UpperCase(r->name) == upperName)
            return r;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------- builders

BoxList TFormattedView::SeparatorBox(int size)
{
    return {NewLayoutBox(std::string(1, ArgumentSeparator) + " ", size, 0)};
}

static int ListRight(const BoxList& list) { return TFormattedView::RightEdge(list); }

void TFormattedView::PlaceAfter(BoxList& list, BoxList tail, int gap, bool align)
{
    ShiftH(tail, ListRight(list) + gap - LeftEdge(tail));
    if (align)
        AlignBoxAxis(list, tail);
    AppendBoxList(list, std::move(tail));
}

BoxList TFormattedView::LayoutFunction1(const std::string& name, BoxList argument, int style)
{
    return NameBeforeBrackets(name, std::move(argument), style, true);
}

// The name, then the arguments in brackets, on one axis.
BoxList TFormattedView::NameBeforeBrackets(const std::string& name, BoxList args, int style, bool functionName)
{
    AddBrackets(args);
    TLayoutBoxRec n = NewLayoutBox(name, baseSize, style);
    n.functionName = functionName;
    BoxList list{n};
    AlignBoxAxis(args, list);
    PlaceBoxAt(list[0], LeftEdge(args));
    Widen(list[0], 2 * LayoutUnitX);
    ShiftH(args, list[0].rect.right - LeftEdge(args));
    AppendBoxList(list, std::move(args));
    WrapInGroup(list);
    return list;
}

BoxList TFormattedView::LayoutFunction2(const std::string& name, BoxList a, BoxList b, bool separator)
{
    BoxList sep = separator ? SeparatorBox(baseSize) : BoxList{NewLayoutBox(" ", baseSize, 0)};
    PlaceAfter(a, std::move(sep), 0, true);
    PlaceAfter(a, std::move(b), 0, true);
    WrapInGroup(a);
    return NameBeforeBrackets(name, std::move(a), 1, false);
}

BoxList TFormattedView::LayoutFunction3(const std::string& name, BoxList a, BoxList b, BoxList c)
{
    PlaceAfter(a, SeparatorBox(baseSize), 0, true);
    PlaceAfter(a, std::move(b), 0, true);
    PlaceAfter(a, SeparatorBox(baseSize), 0, true);
    PlaceAfter(a, std::move(c), 0, true);
    WrapInGroup(a);
    return NameBeforeBrackets(name, std::move(a), 1, false);
}

void TFormattedView::FixArrayDotDot(TLayoutBoxRec& box, std::int32_t code)
{
    if (code > 0) {
        box.text = SubscriptNotation(GetStringValue(code).substr(0, 30), kLoweredEnd);
        box.kind = bkText;
    } else if (code == -1) {
        box.text.clear();
        box.width = 0;
        box.rect.right = box.rect.left;
        return;
    }
    TextSizeStyle(box.size, box.style);
    const std::size_t u = box.text.find('_');
    if (u != std::string::npos) {
        std::string before = box.text.substr(0, u);
        for (const char* accent : {"\\.", "\\_", "\\^"})
            ReplaceAllText(accent, "", before, 255);
        std::string after = box.text.substr(u + 1);
        const std::size_t end = after.find(kLoweredEnd);
        if (end != std::string::npos)
            after.resize(end);
        box.width = StringWidth(before) + static_cast<int>(std::lround(0.8 * StringWidth(after)));
        box.rect.right = box.rect.left + box.width;
    } else if (code > 0) {
        box.width = StringWidth(box.text);
        box.rect.right = box.rect.left + box.width;
    } else {
        box.width = box.rect.right - box.rect.left;
    }
}

// ---------------------------------------------------------------- dispatch

bool TFormattedView::DoFunction(std::int32_t code)
{
    Pass& p = *pass_;
    auto need = [&](std::size_t n) {
        if (p.stack.size() < n) {
            ErrorNumber = 3;
            return false;
        }
        return true;
    };
    int sub = 0;
    switch (code) {
    case OpSum:
    case OpProductLoop:
        LayoutSumProduct(code);
        return true;
    case OpMessage:
        LayoutMessageCall();
        return true;
    case OpCompare:
        LayoutRelation();
        return true;
    case OpBessel:
    case OpComplex:
    case 247: {
        if (!need(2))
            return false;
        BoxList argument = Pop();
        if (!SubCode(sub, code != 247))
            return false;
        static const char* const kBessel[] = {"I_0", "I_1", "J_0", "J_1", "K_0", "K_1", "Y_0", "Y_1"};
        static const char* const kComplex[] = {"real", "imag", "magnitude", "angle", "angleDeg", "angleRad",
                                               "conj", "cis"};
        static const char* const kMisc[] = {"Round", "Trunc", "arccosh", "arcsinh", "arctanh", "StringVal",
                                            "String$", "Erf", "Erfc", "Step", "lowercase$", "UPPERCASE$",
                                            "StringLen", "NLookupRows"};
        const int count = code == 247 ? 14 : 8;
        if (sub < 1 || sub > count) {
            ErrorNumber = 9;
            return false;
        }
        const char* name = code == OpBessel ? kBessel[sub - 1] : code == OpComplex ? kComplex[sub - 1] : kMisc[sub - 1];
        Push(LayoutFunction1(name, std::move(argument)));
        return true;
    }
    case OpPolarToRect: {
        if (!need(3))
            return false;
        BoxList angle = Pop();
        BoxList magnitude = Pop();
        if (!SubCode(sub, true))
            return false;
        if (sub != 1) {
            ErrorNumber = 9;
            return false;
        }
        TLayoutBoxRec sign = NewLayoutBox(std::string(" ") + static_cast<char>(208) + " ", baseSize, kSymbolStyle);
        PlaceAfter(magnitude, {sign}, 0, true);
        PlaceAfter(magnitude, std::move(angle), 0, true);
        WrapInGroup(magnitude);
        Push(std::move(magnitude));
        return true;
    }
    case OpConvert:
        LayoutConvert();
        return true;
    case OpIf: {
        if (!need(5))
            return false;
        std::vector<BoxList> args(5);
        for (int i = 4; i >= 0; --i)
            args[static_cast<std::size_t>(i)] = Pop();
        BoxList joined = std::move(args[0]);
        for (int i = 1; i < 5; ++i)
            joined = LayoutBinary(OpArgumentSeparator, std::move(joined), std::move(args[static_cast<std::size_t>(i)]));
        AddBrackets(joined);
        TLayoutBoxRec n = NewLayoutBox("If ", baseSize, 1);
        BoxList list{n};
        AlignBoxAxis(joined, list);
        PlaceBoxAt(list[0], LeftEdge(joined));
        ShiftH(joined, list[0].rect.right - LeftEdge(joined));
        AppendBoxList(list, std::move(joined));
        WrapInGroup(list);
        Push(std::move(list));
        return true;
    }
    case OpUserFunction:
        LayoutUserFunction();
        return true;
    case OpListFunction:
        LayoutListFunction();
        return true;
    case OpArrayElement:
        LayoutArrayElement();
        return true;
    case OpInterpolate:
        LayoutInterpolate();
        return true;
    case OpLookup:
    case OpLookupCol:
    case OpLookupRow:
        LayoutLookup(code);
        return true;
    case OpUnitSystem: {
        if (!need(1))
            return false;
        if (!TopNumber(sub))
            return false;
        static const char* const kKeywords[] = {"SI", "EN", "MA", "MO", "DE", "RA", "KP",
                                                "BA", "PS", "AT", "C",  "K",  "F",  "R"};
        const std::string keyword = sub >= 1 && sub <= 14 ? kKeywords[sub - 1] : "?";
        Push({NewLayoutBox("UnitSystem('" + keyword + "')", baseSize, 1)});
        return true;
    }
    case OpMisc2: {
        if (!need(3))
            return false;
        BoxList b = Pop();
        BoxList a = Pop();
        if (!SubCode(sub, false))
            return false;
        static const char* const kNames[] = {"CONCAT$", "STRINGPOS", "INTEGRALVALUE", "RANDOM", "MOD"};
        if (sub < 1 || sub > 5) {
            ErrorNumber = 9;
            return false;
        }
        if (sub == 3) {
            bool ok = false;
            const int n = TextToInteger(ConstantNumberText(b, ok), ok);
            const TVariableRec* v = ok && CurrentModule ? CurrentModule->Variable(n) : nullptr;
            if (v && !b.empty()) {
                TLayoutBoxRec& box = b.back();
                TLayoutBoxRec named = NewLayoutBox(v->name, box.size, box.style);
                named.rect.top = box.rect.top;
                named.rect.bottom = box.rect.bottom;
                b = {named};
            }
        }
        Push(LayoutFunction2(kNames[sub - 1], std::move(a), std::move(b)));
        return true;
    }
    case OpMisc3: {
        if (!need(4))
            return false;
        BoxList c = Pop();
        BoxList b = Pop();
        BoxList a = Pop();
        if (!SubCode(sub, false))
            return false;
        if (sub == 2) {
            for (BoxList* unit : {&a, &b}) {
                if (unit->size() != 1 || unit->front().text.empty() || unit->front().text[0] < '0' ||
                    unit->front().text[0] > '9')
                    continue;
                bool ok = false;
                const int n = TextToInteger(unit->front().text, ok);
                if (ok && n > 20000) {
                    TLayoutBoxRec& box = unit->front();
                    TLayoutBoxRec named = NewLayoutBox(UpperCase(GetStringValue(n - 20000)), box.size, box.style);
                    named.rect.top = box.rect.top;
                    named.rect.bottom = box.rect.bottom;
                    box = named;
                }
            }
        }
        Push(LayoutFunction3(sub == 2 ? "ConvertTemp" : "COPY$", std::move(a), std::move(b), std::move(c)));
        return true;
    }
    case OpIntegral:
        LayoutIntegral();
        return true;
    case OpTableValue:
        LayoutTableValue();
        return true;
    case OpModuleCall:
        LayoutModuleCall(false);
        return true;
    case OpExternalProcedureOutput:
        LayoutExternalProcedure();
        return true;
    case OpExternalFunction:
        LayoutExternalFunction();
        return true;
    case 231:
        if (!need(1))
            return false;
        Push(LayoutSqrt(Pop()));
        return true;
    case 232:
        if (!need(1))
            return false;
        Push(LayoutAbs(Pop()));
        return true;
    default:
        break;
    }
    if (code >= OpPropertyFirst && code <= OpPropertyLast) {
        if (code != 218)
            LayoutProperty(code);
        return true;
    }
    if ((code >= 225 && code <= 230) || (code >= 235 && code <= 240)) {
        if (!need(1))
            return false;
        static const char* const kNames[] = {"exp",    "log",    "ln",     "sin",  "cos",  "tan",
                                             "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh"};
        const int k = code <= 230 ? code - 225 : code - 235 + 6;
        Push(LayoutFunction1(kNames[k], Pop()));
        return true;
    }
    // 197, 205..207, 218, 224, 242 and 243 draw nothing.
    return true;
}

// ---------------------------------------------------------------- calls

BoxList TFormattedView::LayoutCall(const std::string& name, const std::string& prefix, int inputs,
                                   bool separateOutputs, int outputs, bool& stop)
{
    Pass& p = *pass_;
    const int outputCount = std::abs(outputs);
    const int n = inputs + outputCount;
    stop = false;
    if (n < 0 || p.stack.size() < static_cast<std::size_t>(n)) {
        ErrorNumber = 3;
        return {};
    }
    const std::size_t start = p.stack.size() - static_cast<std::size_t>(n);
    std::vector<BoxList> args;
    for (std::size_t i = start; i < p.stack.size(); ++i)
        args.push_back(std::move(p.stack[i]));
    p.stack.resize(start);

    // The call's display codes: negative hides an argument, N > 0 shows string value N.
    const std::string upper = UpperCase(name);
    TReferenceRec* record = nullptr;
    if (p.callRecord && UpperCase(p.callRecord->name) == upper) {
        record = p.callRecord;
        p.callRecord = p.callRecord->next;
    } else {
        record = FindReference(p.equation->functionReferences, upper);
        if (!record)
            record = FindReference(p.equation->secondReferences, upper);
    }
    std::vector<std::int32_t> codes;
    if (record) {
        codes = record->list;
        // A Procedure's record holds its output number between inputs and outputs.
        if (outputCount > 0 && static_cast<int>(codes.size()) == n + 1)
            codes.erase(codes.begin() + inputs);
    }
    const int counted = static_cast<int>(codes.size());
    auto codeOf = [&](int i) { return i < counted ? codes[static_cast<std::size_t>(i)] : 0; };
    for (int i = 0; i < n; ++i) {
        const std::int32_t c = codeOf(i);
        BoxList& a = args[static_cast<std::size_t>(i)];
        if (c != 0 && !a.empty()) {
            TLayoutBoxRec box = a.back().IsGroup() ? NewLayoutBox("", baseSize, 0) : a.back();
            box.rect.left = LeftEdge(a);
            box.rect.top = ListBounds(a, false).top;
            box.rect.bottom = box.rect.top + box.height;
            box.rect.right = box.rect.left + box.width;
            box.size = baseSize;
            box.style = 0;
            box.mark = 0;
            a = {box};
        }
        if (a.size() == 1)
            FixArrayDotDot(a.front(), c);
    }
    if (!prefix.empty() && n > 0) {
        BoxList head{NewLayoutBox(Quoted(prefix), baseSize, 0)};
        PlaceAfter(head, SeparatorBox(baseSize), 0, true);
        WrapInGroup(head);
        PlaceAfter(head, std::move(args[0]), 0, true);
        args[0] = std::move(head);
    }
    BoxList joined;
    if (n > 0) {
        joined = std::move(args[0]);
        for (int i = 0; i + 1 < n; ++i) {
            BoxList& next = args[static_cast<std::size_t>(i) + 1];
            TLayoutBoxRec sep;
            const bool boundary = separateOutputs && outputCount > 0 && i == inputs - 1;
            if (boundary) {
                sep = NewLayoutBox(" :", baseSize, 0);
                sep.width = StringWidth(" : ");
                sep.rect.right = sep.rect.left + sep.width;
            } else {
                bool shown = !record;
                if (record && i < counted && i + 1 < n) {
                    const int last = separateOutputs && i < inputs ? inputs : n;
                    for (int j = i + 1; j < last; ++j) {
                        const std::int32_t c = codeOf(j);
                        if (c >= 0) {
                            shown = true;
                            break;
                        }
                        if (c == -1)
                            break;
                    }
                }
                sep = shown ? SeparatorBox(baseSize).front() : NewLayoutBox("", baseSize, 0);
            }
            sep.kind = bkBreak;
            const TLayoutBoxRec& previous = args[static_cast<std::size_t>(i)].empty()
                                                ? sep
                                                : args[static_cast<std::size_t>(i)].front();
            const bool previousEmpty = previous.width <= 0 && previous.rect.right <= previous.rect.left;
            const int sepLeft = previousEmpty ? ListRight(joined) : ListRight(joined) + LayoutUnitX;
            PlaceBoxAt(sep, sepLeft);
            BoxList s{sep};
            AlignBoxAxis(joined, s);
            const bool nextEmpty = next.size() == 1 && next.front().width <= 0;
            const int nextLeft = (sep.width <= 0 && nextEmpty) ? sep.rect.left : sep.rect.left + sep.width + LayoutUnitX;
            AppendBoxList(joined, std::move(s));
            ShiftH(next, nextLeft - LeftEdge(next));
            AlignBoxAxis(joined, next);
            AppendBoxList(joined, std::move(next));
        }
        WrapInGroup(joined);
    } else {
        joined = {NewLayoutBox("", baseSize, 0)};
    }
    BoxList head;
    if (outputCount > 0) {
        head.push_back(NewLayoutBox("Call  ", baseSize, 0));
        stop = true;
        if (outputs > 0 && !p.stack.empty())
            p.stack.erase(p.stack.begin());
    }
    TLayoutBoxRec nameBox = NewLayoutBox(name, baseSize, 1);
    if (!head.empty())
        PlaceBoxAt(nameBox, head.front().rect.right);
    head.push_back(nameBox);
    WrapInGroup(head);
    AddBrackets(joined);
    AlignBoxAxis(joined, head);
    ShiftH(head, LeftEdge(joined) - LeftEdge(head));
    const int nameRight = LeftEdge(head) + GetWidth(head) + 3;
    ShiftH(joined, nameRight - LeftEdge(joined));
    AppendBoxList(head, std::move(joined));
    WrapInGroup(head);
    return head;
}

void TFormattedView::LayoutUserFunction()
{
    Pass& p = *pass_;
    int number = 0;
    if (!TopNumber(number))
        return;
    const TFunctionRec* r = number >= 1 && number <= kMaxFunctions ? FunctionTable[number] : nullptr;
    if (!r) {
        ErrorNumber = 9;
        return;
    }
    bool stop = false;
    if (r->outputCount <= 0) {
        BoxList call = LayoutCall(r->name, "", r->parameterCount, false, 0, stop);
        if (!call.empty())
            Push(std::move(call));
        return;
    }
    // A Procedure: one equation per output; the last shows the whole call.
    int k = 0;
    if (!TopNumber(k))
        return;
    std::string output = p.shown->text;
    if (!output.empty() && output[0] == '~')
        output.erase(0, 1);
    const std::size_t equals = output.find('=');
    output = output.substr(0, equals);
    if (!output.empty() && output.back() == ':')
        output.pop_back();
    output = SubscriptNotation(output, kLoweredEnd);
    if (k >= 1 && k <= 1000)
        procedureOutputs[static_cast<std::size_t>(k)] = output;
    if (k < r->outputCount) {
        p.nil = true;
        return;
    }
    for (int j = 1; j <= r->outputCount; ++j) {
        std::string name = j <= 1000 ? procedureOutputs[static_cast<std::size_t>(j)] : std::string("...");
        bool greek = false;
        FormatVariableName(name, kMaxNameLength, greek);
        Push({NewLayoutBox(name, baseSize, greek ? kSymbolStyle : 0)});
    }
    BoxList call = LayoutCall(r->name, "", r->parameterCount, true, r->outputCount, stop);
    if (!call.empty())
        Push(std::move(call));
    p.stop = stop;
}

void TFormattedView::LayoutModuleCall(bool header)
{
    Pass& p = *pass_;
    const int number = std::abs(p.shown->moduleNumber);
    const TModuleRec* m = number >= 1 && static_cast<std::size_t>(number) < ModuleList.size()
                              ? ModuleList[static_cast<std::size_t>(number)]
                              : nullptr;
    if (!m) {
        ErrorNumber = 9;
        return;
    }
    bool stop = false;
    if (header) {
        BoxList call = LayoutCall(m->name, "", m->inputCount, m->headerHasColon != 0, -m->outputCount, stop);
        if (!call.empty())
            Push(std::move(call));
        return;
    }
    // An inline call inside a Module or routine: out_i = name(inputs, i), one
    // equation per output; the entries are collected until the last.
    int k = 0;
    if (!TopNumber(k))
        return;
    BoxList entry = p.stack.empty() ? BoxList{} : p.stack.front();
    moduleCallEntries.push_back(std::move(entry));
    if (static_cast<int>(moduleCallEntries.size()) < m->outputCount) {
        p.nil = true;
        return;
    }
    // The inputs are on the stack above the output; the outputs were collected.
    std::vector<BoxList> collected = std::move(moduleCallEntries);
    moduleCallEntries.clear();
    for (BoxList& out : collected)
        Push(std::move(out));
    BoxList call = LayoutCall(m->name, "", m->inputCount, m->headerHasColon != 0, m->outputCount, stop);
    if (!call.empty())
        Push(std::move(call));
    p.stop = stop;
}

void TFormattedView::LayoutExternalProcedure()
{
    Pass& p = *pass_;
    // 254(' ', inputs..., input count, output count, serial, k)
    int k = 0, serial = 0, outputs = 0, inputs = 0;
    if (!TopNumber(k) || !TopNumber(serial) || !TopNumber(outputs) || !TopNumber(inputs))
        return;
    const std::string name = ExternalRoutineName ? ExternalRoutineName(true, serial) : std::string();
    externalCallEntries.push_back(p.stack.empty() ? BoxList{} : p.stack.front());
    if (static_cast<int>(externalCallEntries.size()) < outputs) {
        p.nil = true;
        return;
    }
    std::vector<BoxList> collected = std::move(externalCallEntries);
    externalCallEntries.clear();
    // The blank first input the compiler inserts is not shown.
    std::string prefix;
    if (inputs > 0 && p.stack.size() >= static_cast<std::size_t>(inputs)) {
        const BoxList& first = p.stack[p.stack.size() - static_cast<std::size_t>(inputs)];
        if (first.size() == 1 && first.front().text == "' '") {
            p.stack.erase(p.stack.end() - inputs);
            --inputs;
        }
    }
    for (BoxList& out : collected)
        Push(std::move(out));
    bool stop = false;
    BoxList call = LayoutCall(name.empty() ? "????" : name, prefix, inputs, true, outputs, stop);
    if (!call.empty())
        Push(std::move(call));
    p.stop = stop;
}

// The stack holds a tag, the arguments and their count on top: pops them all,
// the arguments in their written order.
bool TFormattedView::PopCountedArguments(std::vector<BoxList>& args, int& tag)
{
    int count = 0;
    if (!TopNumber(count))
        return false;
    if (count < 1 || pass_->stack.size() < static_cast<std::size_t>(count) + 1) {
        ErrorNumber = 3;
        return false;
    }
    for (int i = 0; i < count; ++i)
        args.insert(args.begin(), Pop());
    return TopNumber(tag);
}

void TFormattedView::LayoutExternalFunction()
{
    std::vector<BoxList> args;
    int serial = 0;
    if (!PopCountedArguments(args, serial))
        return;
    const std::string name = ExternalRoutineName ? ExternalRoutineName(false, serial) : std::string();
    // The first argument is the string index of a literal (0 none), unless a string variable stands there.
    std::string prefix;
    BoxList& first = args.front();
    bool ok = false;
    const std::string firstText = ConstantNumberText(first, ok);
    std::size_t from = 0;
    if (ok && first.size() == 1 && !firstText.empty() && firstText[0] >= '0' && firstText[0] <= '9') {
        const int index = TextToInteger(firstText, ok);
        if (ok && index > 0)
            prefix = GetStringValue(index);
        from = 1;
    }
    BoxList joined;
    bool any = false;
    if (!prefix.empty()) {
        joined = {NewLayoutBox(Quoted(prefix), baseSize, 0)};
        any = true;
    }
    for (std::size_t i = from; i < args.size(); ++i) {
        if (any)
            PlaceAfter(joined, SeparatorBox(baseSize), 0, true);
        if (!any)
            joined = std::move(args[i]);
        else
            PlaceAfter(joined, std::move(args[i]), 0, true);
        any = true;
    }
    if (!any)
        joined = {NewLayoutBox("", baseSize, 0)};
    WrapInGroup(joined);
    AddBrackets(joined);
    TLayoutBoxRec n = NewLayoutBox(name.empty() ? "????" : name, baseSize, 1);
    BoxList list{n};
    AlignBoxAxis(joined, list);
    PlaceBoxAt(list[0], LeftEdge(joined));
    ShiftH(joined, list[0].rect.right + LayoutUnitX - LeftEdge(joined));
    AppendBoxList(list, std::move(joined));
    WrapInGroup(list);
    Push(std::move(list));
}

// ---------------------------------------------------------------- lists and arrays

void TFormattedView::LayoutListFunction()
{
    Pass& p = *pass_;
    std::vector<BoxList> args;
    int kind = 0;
    if (!PopCountedArguments(args, kind))
        return;
    const int n = static_cast<int>(args.size());
    static const char* const kNames[] = {"Min", "Max", "Average", "Sum"};
    const std::string name = kind >= 1 && kind <= 4 ? kNames[kind - 1] : "Min";
    TReferenceRec* record = p.listRecord;
    if (record)
        p.listRecord = record->next;
    const int counted = record ? static_cast<int>(record->list.size()) : 0;
    auto codeOf = [&](int i) { return i < counted ? record->list[static_cast<std::size_t>(i)] : 0; };
    for (int i = 0; i < n; ++i)
        if (args[static_cast<std::size_t>(i)].size() == 1)
            FixArrayDotDot(args[static_cast<std::size_t>(i)].front(), codeOf(i));
    BoxList joined = std::move(args[0]);
    for (int k = 1; k < n; ++k) {
        bool later = false;
        for (int j = k; j < n && j < counted; ++j)
            if (codeOf(j) >= 0) {
                later = true;
                break;
            }
        const bool separator = codeOf(k - 1) >= 0 && k < counted + (record ? 0 : 1) && k < n && (later || !record);
        BoxList sep = separator ? SeparatorBox(baseSize) : BoxList{NewLayoutBox("", baseSize, 0)};
        sep.front().kind = bkBreak;
        PlaceAfter(joined, std::move(sep), 0, true);
        PlaceAfter(joined, std::move(args[static_cast<std::size_t>(k)]), 0, true);
    }
    WrapInGroup(joined);
    Push(NameBeforeBrackets(name, std::move(joined), 1, false));
}

void TFormattedView::LayoutArrayElement()
{
    Pass& p = *pass_;
    int count = 0;
    if (!TopNumber(count))
        return;
    const int indices = count - 1;
    if (indices < 1 || p.stack.size() < static_cast<std::size_t>(indices) + 2) {
        ErrorNumber = 3;
        return;
    }
    std::vector<BoxList> lists;
    for (int i = 0; i < indices; ++i)
        lists.insert(lists.begin(), Pop());
    BoxList joined = std::move(lists[0]);
    for (std::size_t i = 1; i < lists.size(); ++i) {
        BoxList sep{NewLayoutBox(std::string(1, ArgumentSeparator), baseSize, 0)};
        PlaceAfter(joined, std::move(sep), 0, true);
        PlaceAfter(joined, std::move(lists[i]), 0, false);
    }
    BoxList name = Pop();
    int kind = 0;
    TopNumber(kind);
    if (name.empty()) {
        ErrorNumber = 3;
        return;
    }
    TLayoutBoxRec& n = name.back();
    std::string text = n.text;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    TLayoutBoxRec nameBox = NewLayoutBox(text, n.size, n.style);
    BoxList result{nameBox};
    AlignBoxAxis(joined, result);
    const int nameSize = nameBox.size;
    const int nameBottom = result[0].rect.bottom;
    for (TLayoutBoxRec& b : joined) {
        if (b.size > 0)
            b.size = std::max(6, nameSize - 2);
        b.rect.top += (nameSize / 2) * LayoutUnitY;
        b.rect.bottom = std::max(b.rect.bottom + (nameSize / 2) * LayoutUnitY, nameBottom);
    }
    ShiftH(joined, result[0].rect.right - 2 * LayoutUnitX - LeftEdge(joined));
    AppendBoxList(result, std::move(joined));
    WrapInGroup(result);
    Push(std::move(result));
}

// ---------------------------------------------------------------- tables

std::string TFormattedView::LookupTableName(int n)
{
    if (n < 0) {
        if (n == kParametricTableId)
            return "'PARAMETRIC'";
        const int tabs = TableTabCount ? TableTabCount(tkLookup) : 0;
        if (-n <= tabs && TableTabCaption)
            return Quoted(TableTabCaption(tkLookup, -n));
        return "??";
    }
    if (n >= 1 && n <= 9999) {
        if (const TLookupFileRec* f = FindLookupFileByNumber(n)) {
            std::string name = f->path;
            const std::size_t slash = name.find_last_of('/');
            if (slash != std::string::npos)
                name = name.substr(slash + 1);
            return Quoted(name);
        }
        ErrorNumber = 66;
        return "??";
    }
    if (n > 19999)
        return Quoted(GetStringValue(n - 20000));
    if (n >= 10000) {
        const int k = n - 10000;
        if (pass_ && pass_->bodyKind > 0 && FunctionTable[pass_->bodyKind]) {
            for (const TLocalVarRec* l = FunctionTable[pass_->bodyKind]->locals; l; l = l->next)
                if (l->number == k)
                    return l->name;
        }
        if (const TVariableRec* v = CurrentModule ? CurrentModule->Variable(k) : nullptr)
            return v->name;
    }
    return "??";
}

std::string TFormattedView::LookupColumnName(int table, const std::string& text)
{
    // '#k': column k of the table.
    if (text.size() < 3 || text[0] != '\'' || text[1] != '#')
        return text;
    bool ok = false;
    const int k = TextToInteger(text.substr(2, text.size() - 3), ok);
    if (!ok)
        return text;
    std::string name;
    if (table > 0 && table <= 9999) {
        if (const TLookupFileRec* f = FindLookupFileByNumber(table))
            if (k >= 1 && static_cast<std::size_t>(k) <= f->columnList.size())
                name = f->columnList[static_cast<std::size_t>(k) - 1].name;
    } else if (table < 0 && TableColumnTitles) {
        const int kind = table == kParametricTableId ? tkParametric : tkLookup;
        const std::vector<std::string> titles = TableColumnTitles(kind, kind == tkParametric ? 0 : -table);
        if (k >= 1 && static_cast<std::size_t>(k) <= titles.size())
            name = titles[static_cast<std::size_t>(k) - 1];
    }
    if (name.empty())
        return text;
    const std::size_t line = name.find_first_of("\r\n");
    if (line != std::string::npos)
        name.resize(line);
    name = SubscriptNotation(name, kSubscriptEnd);
    return Quoted(name);
}

void TFormattedView::LayoutLookup(std::int32_t code)
{
    Pass& p = *pass_;
    if (p.stack.size() < 4) {
        ErrorNumber = 3;
        return;
    }
    BoxList a, b;
    int table = 0;
    int sub = 1;
    BoxList tableBox;
    bool ok = false;
    if (code == OpLookup) {
        Pop();          // the name flag
        b = Pop();      // column
        a = Pop();      // row
        tableBox = Pop();
        SubCode(sub, false);
    } else if (code == OpLookupCol) {
        b = Pop();      // value
        a = Pop();      // row
        tableBox = Pop();
        SubCode(sub, false);
    } else {
        b = Pop();      // value
        Pop();          // the name flag
        a = Pop();      // column
        tableBox = Pop();
        SubCode(sub, false);
    }
    table = TextToInteger(ConstantNumberText(tableBox, ok), ok);
    const std::string tableName = LookupTableName(table);
    if (ErrorNumber > 0)
        return;
    BoxList& column = code == OpLookup ? b : a;
    if (column.size() == 1) {
        TLayoutBoxRec& box = column.front();
        TLayoutBoxRec named = NewLayoutBox(LookupColumnName(table, box.text), box.size, box.style);
        named.rect.top = box.rect.top;
        named.rect.bottom = box.rect.bottom;
        box = named;
    }
    std::string name = code == OpLookup ? "Lookup" : code == OpLookupCol ? "LookupCol" : "LookupRow";
    if (sub == 2)
        name = code == OpLookup ? "Lookup$" : "Lookup$Row";
    BoxList first{NewLayoutBox(tableName, baseSize, 0)};
    // The argument after the table stands a little further off.
    PlaceAfter(first, SeparatorBox(baseSize), 0, true);
    const int gap = ListRight(first) - LeftEdge(first);
    ShiftH(a, LeftEdge(first) + gap * 10 / 9 - LeftEdge(a));
    AlignBoxAxis(first, a);
    AppendBoxList(first, std::move(a));
    WrapInGroup(first);
    BoxList call = LayoutFunction2(name, std::move(first), std::move(b));
    Push(std::move(call));
}

void TFormattedView::LayoutInterpolate()
{
    Pass& p = *pass_;
    if (p.stack.size() < 6) {
        ErrorNumber = 3;
        return;
    }
    BoxList value = Pop();
    int orientation = 1;
    TopNumber(orientation);
    BoxList second = Pop();
    BoxList first = Pop();
    BoxList tableBox = Pop();
    int sub = 0;
    if (!SubCode(sub, false))
        return;
    bool ok = false;
    const int table = TextToInteger(ConstantNumberText(tableBox, ok), ok);
    const std::string tableName = LookupTableName(table);
    if (ErrorNumber > 0)
        return;
    const char* name = sub == 1 ? "Interpolate1" : sub == 2 ? "Interpolate2" : sub == 3 ? "Interpolate" : sub == 6 ? "Differentiate" : nullptr;
    if (!name)
        return;
    auto columnBox = [&](BoxList& l) {
        if (l.size() == 1) {
            TLayoutBoxRec& box = l.front();
            TLayoutBoxRec named = NewLayoutBox(LookupColumnName(table, box.text), box.size, box.style);
            named.rect.top = box.rect.top;
            named.rect.bottom = box.rect.bottom;
            box = named;
        }
    };
    columnBox(first);
    columnBox(second);
    // The compiler put the independent column second; the call is written as typed.
    if (orientation < 0)
        std::swap(first, second);
    std::string independent = (orientation < 0 ? first : second).empty() ? std::string()
                                                                           : (orientation < 0 ? first : second).front().text;
    if (independent.size() >= 2 && independent.front() == '\'')
        independent = independent.substr(1, independent.size() - 2);
    BoxList list{NewLayoutBox(tableName, baseSize, 0)};
    PlaceAfter(list, SeparatorBox(baseSize), 0, true);
    PlaceAfter(list, std::move(first), 0, true);
    PlaceAfter(list, SeparatorBox(baseSize), 0, true);
    PlaceAfter(list, std::move(second), 0, true);
    PlaceAfter(list, SeparatorBox(baseSize), 0, true);
    PlaceAfter(list, {NewLayoutBox(independent + "=", baseSize, 0)}, 0, true);
    PlaceAfter(list, std::move(value), 0, true);
    WrapInGroup(list);
    Push(NameBeforeBrackets(name, std::move(list), 1, false));
}

void TFormattedView::LayoutTableValue()
{
    Pass& p = *pass_;
    if (p.stack.size() < 3) {
        ErrorNumber = 3;
        return;
    }
    BoxList column = Pop();
    BoxList row = Pop();
    BoxList table = Pop();
    if (column.size() == 1) {
        TLayoutBoxRec& box = column.front();
        bool ok = false;
        const int n = TextToInteger(box.text, ok);
        if (ok && n > 10000) {
            const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n - 10000) : nullptr;
            box.text = Quoted(v ? v->name : "?");
        } else if (ok && n > 9000) {
            box.text = Quoted(GetStringValue(n - 9000));
        }
        box.text = SubscriptNotation(box.text, kSubscriptEnd);
        TLayoutBoxRec named = NewLayoutBox(box.text, box.size, box.style);
        named.rect.top = box.rect.top;
        named.rect.bottom = box.rect.bottom;
        box = named;
    }
    Push(LayoutFunction3("TableValue", std::move(table), std::move(row), std::move(column)));
}

// ---------------------------------------------------------------- Convert

void TFormattedView::LayoutConvert()
{
    Pass& p = *pass_;
    if (p.stack.size() < 3) {
        ErrorNumber = 3;
        return;
    }
    BoxList second = Pop();
    BoxList first = Pop();
    bool ok1 = false, ok2 = false;
    const int n1 = TextToInteger(ConstantNumberText(first, ok1), ok1);
    const int n2 = TextToInteger(ConstantNumberText(second, ok2), ok2);
    const bool s1 = ok1 && n1 > 19999;
    const bool s2 = ok2 && n2 > 19999;
    if (!s1 || !s2) {
        auto asText = [&](BoxList& l, bool isString, int n) {
            if (isString)
                l = {NewLayoutBox(Quoted(GetStringValue(n - 20000)), baseSize, 0)};
        };
        asText(first, s1, n1);
        asText(second, s2, n2);
        Pop();  // the factor
        Push(LayoutFunction2("Convert", std::move(first), std::move(second)));
        return;
    }
    BoxList numerator{NewLayoutBox(MarkSuperscripts(GetStringValue(n1 - 20000), 30), baseSize, 2)};
    BoxList denominator{NewLayoutBox(MarkSuperscripts(GetStringValue(n2 - 20000), 30), baseSize, 2)};
    BoxList fraction = LayoutFraction(std::move(numerator), std::move(denominator));
    BoxList factor = Pop();
    BoxList product = LayoutBinary(OpTimes, std::move(factor), std::move(fraction));
    AddBrackets(product);
    Push(std::move(product));
}

// ---------------------------------------------------------------- property functions

void TFormattedView::LayoutProperty(std::int32_t code)
{
    Pass& p = *pass_;
    // The node of this call: the one bound to this opcode's place, else the next of its opcode.
    const std::int32_t position = static_cast<std::int32_t>(p.index) - 1;
    TPropertyCallNode* node = nullptr;
    for (TPropertyCallNode* n = p.equation->propertyCalls; n; n = n->Next)
        if (n->CodePosition == position) {
            node = n;
            break;
        }
    if (!node)
        for (TPropertyCallNode* n = p.property; n; n = n->Next)
            if (n->Opcode == code) {
                node = n;
                break;
            }
    if (node)
        p.property = node->Next;
    const int argCount = node ? std::clamp(node->ArgCount, 0, 3) : 0;
    if (p.stack.size() < static_cast<std::size_t>(argCount) + 1) {
        ErrorNumber = 3;
        return;
    }
    BoxList substance = Pop();
    std::vector<BoxList> args;
    for (int i = 0; i < argCount; ++i)
        args.insert(args.begin(), Pop());
    std::string name;
    bool functionName = false;
    int sub = 0;
    switch (code) {
    case opTemperature: name = "T"; break;
    case opPressure: name = "P"; break;
    case opEnthalpy: name = "h"; break;
    case opIntEnergy: name = "u"; break;
    case opEntropy: name = "s"; break;
    case opVolume: name = "v"; break;
    case opQuality: name = "x"; break;
    case opWetBulb: name = "WB"; break;
    case opDewPoint: name = "DP"; break;
    case opHumRat: name = "w"; break;
    case opRelHum: name = "RH"; break;
    case opDensity: name = "r"; break;
    case opTransport: {
        static const char* const kNames[] = {"Cp", "Visc", "k", "Pr", "Cp/Cv", "SurfaceTension", "b"};
        if (!SubCode(sub, true))
            return;
        if (sub < 1 || sub > 7)
            return;
        name = kNames[sub - 1];
        break;
    }
    case opConstant: {
        static const char* const kNames[] = {"MolarMass", "T_Crit", "P_Crit", "v_Crit", "isIdealGas"};
        if (!SubCode(sub, true))
            return;
        if (sub < 1 || sub > 5)
            return;
        name = kNames[sub - 1];
        functionName = true;
        break;
    }
    default: return;
    }
    std::string substanceName;
    bool ok = false;
    const std::string text = ConstantNumberText(substance, ok);
    // A substance bound when the equation was compiled shows its catalogue
    // name; one named by a string variable shows the variable.
    if ((text == "0" || (node && node->SubstanceNo > 0)) && node && node->SubstanceNo >= 0 &&
        static_cast<std::size_t>(node->SubstanceNo) < SubstanceTable.size())
        substanceName = SubstanceTable[static_cast<std::size_t>(node->SubstanceNo)].Name;
    else
        substanceName = substance.empty() ? std::string() : substance.back().text;
    const bool symbol = name == "r" || name == "w" || name == "b";
    TLayoutBoxRec nameBox = NewLayoutBox(name, baseSize, symbol ? kSymbolStyle : 1);
    nameBox.functionName = functionName;
    BoxList list{NewLayoutBox(substanceName, baseSize, 0)};
    static const char kLetters[] = "TPhusvxCVKBDwR";
    for (int i = 0; i < argCount; ++i) {
        const int kind = node ? node->Indicators[static_cast<std::size_t>(i)] : 0;
        const char letter = kind >= 1 && kind <= 14 ? kLetters[kind - 1] : '?';
        PlaceAfter(list, {NewLayoutBox(std::string(1, ArgumentSeparator) + " " + letter + "=", baseSize, 0)}, 0, true);
        PlaceAfter(list, std::move(args[static_cast<std::size_t>(i)]), 0, true);
    }
    WrapInGroup(list);
    AddBrackets(list);
    BoxList head{nameBox};
    AlignBoxAxis(list, head);
    PlaceBoxAt(head[0], LeftEdge(list));
    ShiftH(list, head[0].rect.right + 2 * LayoutUnitX - LeftEdge(list));
    AppendBoxList(head, std::move(list));
    WrapInGroup(head);
    Push(std::move(head));
}

// ---------------------------------------------------------------- integrals, sums

void TFormattedView::LayoutIntegral()
{
    Pass& p = *pass_;
    bool ok = false;
    auto numberAt = [&](std::size_t fromTop) {
        if (p.stack.size() <= fromTop)
            return -1;
        return TextToInteger(ConstantNumberText(p.stack[p.stack.size() - 1 - fromTop], ok), ok);
    };
    const TIntegralRec* record = nullptr;
    const int top = numberAt(0);
    for (const TIntegralRec* r = p.equation->integrals; r; r = r->next)
        if (r->serialNumber == top && r->tableBased)
            record = r;
    const bool table = record != nullptr;
    BoxList lower, upper;
    if (!table) {
        const int serial = numberAt(3);
        for (const TIntegralRec* r = p.equation->integrals; r; r = r->next)
            if (r->serialNumber == serial)
                record = r;
        if (!record) {
            ErrorNumber = 331;
            return;
        }
        Pop();  // the step
        upper = Pop();
        lower = Pop();
    }
    if (p.stack.size() < 4) {
        ErrorNumber = 3;
        return;
    }
    Pop();  // the serial number
    int variable = 0;
    TopNumber(variable);
    BoxList integrand = Pop();
    int sub = 0;
    TopNumber(sub);
    const int ux = LayoutUnitX;
    auto shrink = [&](BoxList& l) {
        const int left = LeftEdge(l);
        const int top0 = ListBounds(l, false).top;
        for (TLayoutBoxRec& b : l) {
            if (b.size > 0)
                b.size = std::max(6, b.size - 4);
            b.rect.left = left + (b.rect.left - left) * 7 / 10;
            b.rect.right = left + (b.rect.right - left) * 7 / 10;
            b.rect.top = top0 + (b.rect.top - top0) * 7 / 10;
            b.rect.bottom = top0 + (b.rect.bottom - top0) * 7 / 10;
            b.width = b.width * 7 / 10;
        }
    };
    if (!table) {
        shrink(lower);
        shrink(upper);
    }
    AddBrackets(integrand);
    if (record && !record->next)
        inlineDivision = false;
    const int integrandHeight = GetHeight(integrand);
    // d and the integration variable after a blank.
    std::string varName = "?";
    if (const TVariableRec* v = CurrentModule ? CurrentModule->Variable(variable) : nullptr)
        varName = v->name;
    bool greek = false;
    FormatVariableName(varName, kMaxNameLength, greek);
    PlaceAfter(integrand, {NewLayoutBox(" ", baseSize, 0)}, 0, true);
    PlaceAfter(integrand, {NewLayoutBox("d", baseSize, 0)}, 0, true);
    TLayoutBoxRec var = NewLayoutBox(varName, baseSize, greek ? kSymbolStyle : 0);
    PlaceAfter(integrand, {var}, ux, true);
    WrapInGroup(integrand);

    int size = (2 * integrandHeight / LayoutUnitY / 3) + 12;
    size = std::max(size, baseSize + 2);
    TLayoutBoxRec sign = NewLayoutBox("", size, kSymbolStyle);
    sign.kind = bkIntegral;
    TextSizeStyle(size, kSymbolStyle);
    const std::string integralChar(1, static_cast<char>(242));
    sign.width = StringWidth(integralChar) / 4 + 4 * ux;
    sign.height = GetFontHeight(integralChar);
    sign.rect.bottom = sign.rect.top + 3 * sign.height / 4;
    BoxList result{sign};
    AlignBoxAxis(integrand, result);
    PlaceBoxAt(result[0], LeftEdge(integrand));
    result[0].rect.right = result[0].rect.left + (size * 2 / 6) * ux + sign.width;
    const TLayoutBoxRec s = result[0];
    if (!table) {
        const TLongRect ub = ListBounds(upper, false);
        ShiftH(upper, s.rect.left + s.width + ux - LeftEdge(upper));
        ShiftV(upper, s.rect.top + (ub.bottom - ub.top) / 2 - ub.bottom);
        if (!upper.empty())
            upper.front().rect.top -= 4 * ux;
        const TLongRect lb = ListBounds(lower, false);
        ShiftH(lower, s.rect.left + s.width - LeftEdge(lower));
        ShiftV(lower, s.rect.bottom - lb.top + (size / 6) * ux + 3 * (s.rect.bottom - s.rect.top) / 4 -
                          (s.rect.bottom - s.rect.top));
    }
    ShiftH(integrand, s.rect.right - LeftEdge(integrand));
    if (!table) {
        AppendBoxList(result, std::move(upper));
        AppendBoxList(result, std::move(lower));
    }
    AppendBoxList(result, std::move(integrand));
    WrapInGroup(result);
    Push(std::move(result));
}

void TFormattedView::LayoutSumProduct(std::int32_t code)
{
    Pass& p = *pass_;
    const std::vector<std::int32_t>& words = p.equation->code;
    // The unrolled terms are not shown: the sum record gives the text.
    while (p.index < words.size()) {
        const std::int32_t c = words[p.index++];
        if (c == OpSumEnd && p.index < words.size() && words[p.index] == OpSumEnd) {
            ++p.index;
            break;
        }
        if (c == OperandConstant)
            ++p.constant;
        else if (c == OperandString)
            ++p.string;
        else if (c == OperandVariable || c == OperandLocal || c == OperandGoto || c == OperandNamedConstant ||
                 c == OperandImaginaryPart)
            ++p.index;
    }
    const TSumRec* record = p.sum;
    if (!record) {
        ErrorNumber = 9;
        return;
    }
    p.sum = record->next;
    const int ux = LayoutUnitX;
    const int uy = LayoutUnitY;
    const int small = baseSize - 3;

    // The summand as tokens.
    std::string s;
    for (char c : record->summand)
        if (c != ' ')
            s += c == static_cast<char>(192) ? '-' : c;
    BoxList summand;
    int x = 0;
    auto add = [&](TLayoutBoxRec b) {
        PlaceBoxAt(b, x);
        x = b.rect.right + ux;
        summand.push_back(b);
    };
    auto nameToken = [&](std::string t, int size) {
        t = SubscriptNotation(t, kSubscriptEnd);
        bool greek = false;
        if (!t.empty() && ((t[0] >= 'A' && t[0] <= 'Z') || (t[0] >= 'a' && t[0] <= 'z')))
            FormatVariableName(t, kMaxNameLength, greek);
        return NewLayoutBox(t, size, greek ? kSymbolStyle : 0);
    };
    std::size_t i = 0;
    auto readOperand = [&]() {
        std::string t;
        int brackets = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (brackets == 0 && (c == '+' || c == '-' || c == '*' || c == '/' || c == '^' || c == '(' ||
                                  c == ')' || c == '='))
                break;
            if (c == '[')
                ++brackets;
            if (c == ']')
                --brackets;
            t += c;
            ++i;
        }
        return t;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '+' || c == '-' || c == '/' || c == '*' || c == '(' || c == ')' || c == '=') {
            std::string t = c == '+' ? " + " : c == '-' ? std::string(" ") + kMinusChar + " " : c == '/' ? " / "
                            : c == '*' ? " " : c == '(' ? "( " : c == ')' ? " )" : "=";
            if (c == '(')
                t = "(";
            if (c == ')')
                t = ")";
            TLayoutBoxRec b = NewLayoutBox(t, baseSize, 0);
            if (c == '*')
                b.kind = bkBreak;
            add(b);
            ++i;
            continue;
        }
        if (c == '^') {
            ++i;
            // The exponent: up to an operator at bracket depth 0.
            std::string t;
            int depth = 0;
            while (i < s.size()) {
                const char d = s[i];
                if (depth == 0 && (d == '+' || d == '-' || d == '*' || d == '/' || d == ')' || d == '='))
                    break;
                if (d == '(')
                    ++depth;
                if (d == ')')
                    --depth;
                t += d;
                ++i;
            }
            TLayoutBoxRec e = nameToken(t, small);
            e.mark = kMarkExponentFirst;
            Widen(e, ux);
            e.rect.top -= H / 4;
            e.rect.bottom -= H / 4;
            PlaceBoxAt(e, summand.empty() ? 0 : summand.back().rect.right);
            x = e.rect.right + ux;
            summand.push_back(e);
            TLayoutBoxRec end = NewLayoutBox("", small, 0);
            end.mark = kMarkExponentLast;
            PlaceBoxAt(end, e.rect.right);
            summand.push_back(end);
            continue;
        }
        const std::string t = readOperand();
        if (t.empty()) {
            ++i;
            continue;
        }
        add(nameToken(t, baseSize));
    }
    if (summand.empty())
        summand.push_back(NewLayoutBox("", baseSize, 0));
    WrapInGroup(summand);
    AddBrackets(summand);

    TLayoutBoxRec lower = NewLayoutBox(record->indexName + "=" + record->lower, small, 0);
    TLayoutBoxRec upper = NewLayoutBox(record->upper, small, 0);
    TLayoutBoxRec sign = NewLayoutBox(code == OpSum ? "S" : "P", 24, kSymbolStyle);
    sign.kind = code == OpSum ? bkSum : bkProduct;
    if (code != OpSum)
        Widen(sign, 2 * ux);
    if (sign.width < lower.width)
        sign.width = lower.width;
    sign.rect.right = sign.rect.left + sign.width;
    Widen(sign, 3 * ux);
    const int signWidth = sign.width;
    PlaceBoxAt(lower, sign.rect.left + (signWidth - lower.width) / 2 - 2 * ux);
    const int lh = lower.rect.bottom - lower.rect.top;
    lower.rect.bottom = sign.rect.bottom + 8 * uy;
    lower.rect.top = lower.rect.bottom - lh;
    PlaceBoxAt(upper, sign.rect.left + (signWidth - upper.width) / 2 - 2 * ux);
    const int uh = upper.rect.bottom - upper.rect.top;
    upper.rect.bottom = sign.rect.top + 4 * uy;
    upper.rect.top = upper.rect.bottom - uh;
    BoxList result{sign, lower, upper};
    ShiftH(summand, sign.rect.left + signWidth + 4 * ux - LeftEdge(summand));
    BoxList signOnly{sign};
    AlignBoxAxis(signOnly, summand);
    AppendBoxList(result, std::move(summand));
    WrapInGroup(result);
    Push(std::move(result));
}

// ---------------------------------------------------------------- statements of routine bodies

void TFormattedView::LayoutMessageCall()
{
    Pass& p = *pass_;
    if (p.stack.size() < 3) {
        ErrorNumber = 3;
        return;
    }
    BoxList value;
    const bool hasValue = p.stack.size() >= 4;
    if (hasValue)
        value = Pop();
    BoxList message = Pop();
    Pop();  // the sub-code
    BoxList keyword = Pop();
    bool ok = false;
    const int index = TextToInteger(ConstantNumberText(message, ok), ok);
    std::string text = ok ? GetStringValue(index) : std::string();
    if (text.size() > 30)
        text = text.substr(0, 26) + "..";
    BoxList args{NewLayoutBox(Quoted(text), baseSize, 0)};
    if (hasValue) {
        PlaceAfter(args, SeparatorBox(baseSize), 0, true);
        PlaceAfter(args, std::move(value), 0, true);
    }
    WrapInGroup(args);
    AddBrackets(args);
    std::string word;
    for (const TLayoutBoxRec& b : keyword)
        if (b.size > 0)
            word += b.text;
    TLayoutBoxRec head = NewLayoutBox("Call " + word, baseSize, 1);
    Widen(head, 2 * LayoutUnitX);
    BoxList list{head};
    AlignBoxAxis(args, list);
    PlaceBoxAt(list[0], LeftEdge(args));
    ShiftH(args, list[0].rect.right - LeftEdge(args));
    AppendBoxList(list, std::move(args));
    WrapInGroup(list);
    p.stack.clear();
    Push(std::move(list));
    p.stop = true;
}

void TFormattedView::LayoutRelation()
{
    Pass& p = *pass_;
    if (p.stack.size() < 3) {
        ErrorNumber = 89;
        return;
    }
    BoxList right = Pop();
    BoxList left = Pop();
    int relation = 0;
    TopNumber(relation);
    static const char* const kTexts[] = {" >= ", " <= ", " > ", " < ", " <> ", " = ", " or ", " and "};
    const std::string text = relation >= 1 && relation <= 8 ? kTexts[relation - 1] : " ? ";
    TLayoutBoxRec op = NewLayoutBox(text, baseSize, 0);
    PlaceBoxAt(op, ListRight(left) + LayoutUnitX);
    BoxList o{op};
    AlignBoxAxis(left, o);
    ShiftH(right, o[0].rect.right + LayoutUnitX - LeftEdge(right));
    AlignBoxAxis(o, right);
    AppendBoxList(left, std::move(o));
    AppendBoxList(left, std::move(right));
    WrapInGroup(left);
    Push(std::move(left));
}

// ---------------------------------------------------------------- Duplicate

void TFormattedView::AppendDuplicateRanges(BoxList& list, HEquation generated)
{
    const auto* aux = static_cast<const TDuplicateAuxBlock*>(generated->auxiliaryBlock);
    if (!aux)
        return;
    int x = ListRight(list);
    auto add = [&](const std::string& text, int kind, bool endsSubscript) {
        TLayoutBoxRec b = NewLayoutBox(text, baseSize, 0);
        b.kind = kind;
        b.operatorEndsSubscript = endsSubscript;
        PlaceBoxAt(b, x);
        BoxList one{b};
        AlignBoxAxis(list, one);
        x = one[0].rect.right;
        AppendBoxList(list, std::move(one));
    };
    add("        ", bkText, false);
    bool first = true;
    for (const TDuplicateBoundRec& bound : aux->bounds) {
        add(first ? "for " : std::string(1, ArgumentSeparator) + " ", bkBreak, true);
        add(" " + bound.indexName, bkText, true);
        add(" = ", bkText, false);
        add(bound.lowerText + "  to  ", bkText, false);
        add(bound.upperText, bkText, false);
        first = false;
    }
    WrapInGroup(list);
}

} // namespace kav
