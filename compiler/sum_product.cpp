/*
 * Rewrites sum, product and integral calls in an equation's working text into forms the equation
 * compiler can read on. A sum or product is written out term by term: the index gives way to its
 * values, the terms go to ContinuationChunks, and the call keeps only a continuation mark. An
 * integral stays a single call, but the name of its integration variable gives way to the
 * variable's number and the serial number of a record hung on CurrentEquation. Both routes report
 * a bad call through the shared error state and return early, so success shows only there. Both
 * work on CurrentEquation, and InstallSumProductCompilers makes them reachable through hooks.
 */
#include "compiler/sum_product.h"

#include "compiler/build_budget.h"
#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/duplicate_loops.h"
#include "compiler/equation_records.h"
#include "compiler/index_expressions.h"
#include "compiler/statement_text.h"
#include "compiler/variable_table.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "tables/table_services.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kav {

namespace {

constexpr int kSumHelp = 122;
constexpr int kProductHelp = 116;
constexpr int kLoopLimitHelp = 102;
constexpr int kIntegralHelp = 107;
// The largest number of terms, itself allowed: 1 to 1000000 passes, 1 to 1000001 is refused.
constexpr std::int64_t kMaxSumTerms = 1000000;
// Stands in a slot's step when the call gives its own step, whose value is not worked out here.
constexpr real kGivenStepPlaceholder = -999;

// Maps a 1-based position in the working text to the editor; position 1 lands on StatementStart +
// WorkingTextShift.
int EditorPosition(int position) { return StatementStart + WorkingTextShift + position - 1; }

// The first argument separator at or after from (1-based) and before limit
// that stands outside parentheses and brackets; 0 when there is none.
int SeparatorOutside(const std::string& text, int from, int limit)
{
    // The text is cut before limit, so a separator at limit itself is not found: limit 5 searches
    // characters 1 to 4.
    const std::size_t before = static_cast<std::size_t>(std::max(limit - 1, 0));
    int p = from;
    bool found = false;
    FindArgumentEnd(std::string_view(text).substr(0, std::min(before, text.size())), p, found);
    return found ? p : 0;
}

// The ")" that closes the list whose content begins at from; 0 when none.
int ClosingParenthesis(const std::string& text, int from)
{
    // Depth starts at 1 because the opening parenthesis lies just before from. Brackets are not
    // counted.
    int depth = 1;
    for (int p = from; p <= static_cast<int>(text.size()); ++p) {
        const char c = text[p - 1];
        if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return p;
    }
    return 0;
}

// Every occurrence of name (case ignored) that stands as a whole name in
// text replaced by value.
std::string ReplaceWholeName(const std::string& text, const std::string& name, const std::string& value)
{
    if (name.empty())
        return text;
    const std::string upperName = UpperCase(name);
    std::string result = text;
    std::size_t at = 0;
    while (at + upperName.size() <= result.size()) {
        // Taken anew on each pass, since a replacement may have changed the length and shifted
        // what follows.
        const std::string upper = UpperCase(result);
        const auto found = upper.find(upperName, at);
        if (found == std::string::npos)
            break;
        if (IsWholeNameAt(upperName, upper, static_cast<int>(found) + 1, DelimiterChars)) {
            result.replace(found, upperName.size(), value);
            // Continues behind the inserted value, so the value is not searched again and a value
            // containing the name cannot loop.
            at = found + value.size();
        } else {
            // Only part of a longer name matched; one character further on, an overlapping match
            // can still be found.
            at = found + 1;
        }
    }
    return result;
}

// Whether the summand holds a "+", "-" or sign outside parentheses and
// brackets: joined by "*" without parentheses, its copies would bind to
// their neighbours (x+1 * x+1 is not (x+1)*(x+1)).
bool NeedsGrouping(const std::string& summand)
{
    // A sign inside an index or a parenthesis does not count: x[i+1] needs no grouping, x[i]+1
    // does.
    int parens = 0;
    int brackets = 0;
    for (char c : summand) {
        if (c == '(')
            ++parens;
        else if (c == ')')
            --parens;
        else if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (parens == 0 && brackets == 0 && (c == '+' || c == '-' || c == UnaryMinusMark))
            return true;
    }
    return false;
}

void AppendSumRecord(HEquation eq, TSumRec* record)
{
    // Walks the address of each link, so an empty list and a filled one are handled by the same
    // assignment.
    TSumRec** tail = &eq->summations;
    while (*tail)
        tail = &(*tail)->next;
    *tail = record;
}

// The integration slot of variable n in CurrentModule, made when the
// variable has none yet; nullptr when all six are taken (the solve's slot
// registration reports that).
TIntegrationSlotRec* SlotForVariable(std::int32_t n)
{
    TModuleRec* m = CurrentModule;
    // Slots are numbered from 1; a variable that already has one gets it back, so several
    // integrals over it share a slot.
    for (std::int32_t s = 1; s <= m->integrationSlotCount && s <= kMaxIntegrationSlots; ++s)
        if (m->integrationSlots[static_cast<std::size_t>(s)].variable == n)
            return &m->integrationSlots[static_cast<std::size_t>(s)];
    if (m->integrationSlotCount >= kMaxIntegrationSlots)
        return nullptr;
    // Raised before indexing, so the first slot made is number 1. The slot is then reset to drop
    // values left in it.
    ++m->integrationSlotCount;
    TIntegrationSlotRec& slot = m->integrationSlots[static_cast<std::size_t>(m->integrationSlotCount)];
    slot = TIntegrationSlotRec{};
    slot.variable = n;
    return &slot;
}

// Replaces an error already set, unlike the fail helper of ExpandSumProduct, which keeps the first
// one.
void IntegralError(std::int32_t number)
{
    PendingHelpContext = kIntegralHelp;
    ErrorNumber = number;
}

} // namespace

// Expands the call at name, with op '+' for a sum and otherwise a product. With commas for the
// separators, sum(x[i],i=1,3)+y leaves "sum(" and a mark in text, and the chunks carry x[1]+,
// x[2]+ and x[3], the last followed by the end marks and ")+y".
void ExpandSumProduct(char op, std::string& text, int maxLength, const NameInText& name, const CallArguments& /*call*/)
{
    const bool sum = op == '+';
    const std::string& callName = name.upperName;
    auto fail = [&](std::int32_t number) {
        if (ErrorNumber != 0)
            return;
        SetError(number, callName);
        PendingHelpContext = sum ? kSumHelp : kProductHelp;
    };

    // 1. The summand and the closing ")".
    const int open = name.last + 1;
    if (open > static_cast<int>(text.size()) || text[open - 1] != '(') {
        fail(233);
        return;
    }
    const int close0 = ClosingParenthesis(text, open + 1);
    const int summandEnd = SeparatorOutside(text, open + 1, close0 > 0 ? close0 : static_cast<int>(text.size()) + 1);
    if (summandEnd == 0 || close0 == 0) {
        fail(233);
        return;
    }
    const int close = close0;
    // Positions are 1-based and substr offsets 0-based. In sum(x[i],i=1,3) open is 4, summandEnd 9
    // and close 15, which gives the summand x[i] and the rest i=1,3.
    const std::string summand = text.substr(static_cast<std::size_t>(open), static_cast<std::size_t>(summandEnd - open - 1));
    const std::string rest = text.substr(static_cast<std::size_t>(summandEnd),
                                         static_cast<std::size_t>(close - summandEnd - 1));

    // 2. The index name.
    const auto equals = rest.find('=');
    if (equals == std::string::npos) {
        fail(233);
        return;
    }
    const std::string indexName = UpperCase(rest.substr(0, equals)).substr(0, kMaxNameLength);
    // An index name that a Duplicate loop already uses is refused, since one name would stand for
    // two indices.
    if (const TDuplicateLoopRec* loop = FindDuplicateLoopByIndexName(indexName)) {
        SetError(224, loop->indexName, loop->indexName, callName + " function");
        PendingHelpContext = kLoopLimitHelp;
        return;
    }

    // 3. The limits.
    const std::string limits = rest.substr(equals + 1);
    const int limitSeparator = SeparatorOutside(limits, 1, static_cast<int>(limits.size()) + 1);
    if (limitSeparator == 0) {
        fail(233);
        return;
    }
    // Turns the internal sign mark back into "-", so that a limit of -2 equals the digits
    // std::to_string gives and is not taken for a name.
    auto plainText = [](std::string t) {
        for (char& c : t)
            if (c == UnaryMinusMark)
                c = '-';
        return t;
    };
    const std::string lowerText = plainText(limits.substr(0, static_cast<std::size_t>(limitSeparator - 1)));
    const std::string upperText = plainText(limits.substr(static_cast<std::size_t>(limitSeparator)));

    // 4. The loop's record.
    auto* record = new TSumRec();
    // Only the record's copies are shortened; the expansion below uses the full summand and
    // limits.
    record->summand = summand.substr(0, kMaxShortString);
    record->lower = lowerText.substr(0, kMaxNameLength);
    record->upper = upperText.substr(0, kMaxNameLength);
    record->indexName = LowerCase(indexName);

    // 5. The limits' values.
    int lower = 1;
    // An auxiliary equation's limits are not evaluated, so it is expanded with these two: i^2
    // becomes 1^2+2^2 whatever range was written.
    int upper = 2;
    if (!CompilingAuxiliaryEquation) {
        HEquation eq = CurrentEquation;
        bool replaced = false;
        for (int k = 0; k < 2; ++k) {
            const std::string& limitText = k == 0 ? lowerText : upperText;
            const int value = EvaluateCommandLimit(limitText, callName);
            if (ErrorNumber != 0) {
                // Whatever the evaluation reported becomes error 227. The record belongs to no
                // equation yet, so it is deleted here.
                SetError(227, callName);
                PendingHelpContext = kLoopLimitHelp;
                delete record;
                return;
            }
            (k == 0 ? lower : upper) = value;
            const std::string digits = std::to_string(value);
            const bool singleDigit = limitText.size() == 1 && limitText[0] >= '0' && limitText[0] <= '9';
            // A limit that is not already its own value is written into the equation's text as
            // digits: with N equal to 5, i=1,N becomes i=1,5, and other whole-name uses of N there
            // change too.
            if (!singleDigit && limitText != digits && eq && eq->hasText) {
                const std::string before = eq->text;
                eq->text = ReplaceWholeName(eq->text, limitText, digits);
                replaced = replaced || eq->text != before;
            }
        }
        if (replaced)
            MarkEquationForRecompile(eq);
    }

    // 6. The record joins the equation; nesting and empty ranges are refused.
    if (CurrentEquation)
        AppendSumRecord(CurrentEquation, record);
    else
        delete record;
    // Chunks still waiting belong to another expansion, whose terms would mix with these. The
    // record is already the equation's, so the refusals from here on do not delete it.
    if (!ContinuationChunks.empty()) {
        fail(231);
        return;
    }
    // Equal limits are valid and give a single term.
    if (upper < lower) {
        fail(235);
        return;
    }

    // 7. One chunk per term. A range far beyond anything a problem can use
    // (a module holds 10000 variables) would only exhaust the memory: it is
    // refused naming the bound and the terms the limits ask for.
    if (static_cast<std::int64_t>(upper) - lower >= kMaxSumTerms) {
        SetError(487, callName, std::to_string(kMaxSumTerms), std::to_string(lower) + " to " + std::to_string(upper),
                 std::to_string(static_cast<std::int64_t>(upper) - lower + 1));
        PendingHelpContext = sum ? kSumHelp : kProductHelp;
        return;
    }
    // Collected locally first, so a term that fails halfway leaves ContinuationChunks untouched.
    std::vector<std::string> chunks;
    // Only products need it: product(i+1,i=1,2) must read (1+1)*(2+1), which is 6, while 1+1*2+1
    // would give 4.
    const bool grouped = !sum && NeedsGrouping(summand);
    // A 64-bit counter: a range ending at 2147483647 must not wrap.
    for (std::int64_t i = lower; i <= upper; ++i) {
        std::string chunk = ReplaceWholeName(summand, indexName, std::to_string(i));
        if (grouped)
            chunk = "(" + chunk + ")";
        if (i < upper) {
            // The operator ends the chunk and the mark after it calls for the next one, so every
            // term but the last ends this way.
            chunk += op;
            chunk += ContinuationMark;
        } else {
            chunk += ArgumentSeparator;
            chunk += static_cast<char>(OpSumEnd);
            chunk += static_cast<char>(OpSumEnd);
            // The last chunk also carries the original text from the call's ")" onward, because
            // text itself is cut off after "(" below.
            chunk += text.substr(static_cast<std::size_t>(close - 1));
        }
        if (static_cast<int>(chunk.size()) > maxLength) {
            // A term that the compiler's text cannot hold would be cut.
            ErrorNumber = 42;
            return;
        }
        // Each chunk is charged by its length, so long summands use up the budget sooner than
        // short ones.
        if (!SpendCompileBudget(static_cast<std::int64_t>(chunk.size())))
            return;
        chunks.push_back(std::move(chunk));
    }
    ContinuationChunks.insert(ContinuationChunks.end(), chunks.begin(), chunks.end());

    // 8. The call now reads its terms from the chunks.
    text.resize(static_cast<std::size_t>(open));
    text += ContinuationMark;
}

// Handles two forms: two arguments integrate over the Parametric table, more integrate over
// equation steps. With t as variable 7, integral(y,t,0,1) becomes integral(y,7,s,0,1,a), where s
// is the record's serial number and a is kAutomaticStepArgument.
void CompileIntegralCall(std::string& text, int maxLength, const NameInText& name, const CallArguments& call)
{
    // 1.
    if (OpenFunctionIndex > 0) {
        IntegralError(255);
        return;
    }
    HEquation eq = CurrentEquation;
    TModuleRec* m = CurrentModule;
    if (!eq || !m)
        return;

    // 3. The integrand and the integration variable's name.
    const int open = name.last + 1;
    const int close = call.close;
    if (close == 0) {
        IntegralError(24);
        return;
    }
    const int integrandEnd = SeparatorOutside(text, open + 1, close);
    if (integrandEnd == 0) {
        IntegralError(24);
        return;
    }
    // With two arguments the name runs up to the call's ")"; otherwise another separator must end
    // it.
    int nameEnd = close;
    if (call.count != 2) {
        nameEnd = SeparatorOutside(text, integrandEnd + 1, close);
        if (nameEnd == 0) {
            IntegralError(24);
            return;
        }
    }
    std::string variableName = text.substr(static_cast<std::size_t>(integrandEnd),
                                           static_cast<std::size_t>(nameEnd - integrandEnd - 1));
    if (variableName.empty()) {
        IntegralError(25);
        return;
    }
    // The name is checked before a record is made, so a bad one leaves nothing on the equation.
    // Its own error number gives way to 25.
    CheckVariableName(variableName);
    if (ErrorNumber != 0) {
        ErrorNumber = 0;
        IntegralError(25);
        return;
    }

    // 2. The record, after the equation's other integrals.
    TIntegralRec* integral = NewIntegral();
    if (!integral)
        return;
    if (eq->integrals) {
        TIntegralRec* last = eq->integrals;
        while (last->next)
            last = last->next;
        last->next = integral;
        // Serial numbers rise by one along the equation's list. The rewritten call carries the
        // number, which ties it to this record.
        integral->serialNumber = last->serialNumber + 1;
    } else {
        eq->integrals = integral;
        integral->serialNumber = kFirstIntegralSerial;
    }
    integral->next = nullptr;
    LastIntegral = integral;

    // 4.
    const int n = FindOrAddVariable(variableName, EditorPosition(integrandEnd + 1), text);
    if (ErrorNumber != 0 || n < 1)
        return;
    integral->variable = n;

    if (call.count == 2) {
        // 5. Over the runs of the Parametric table.
        integral->tableBased = 1;
        // Only module 0 may integrate over the table's runs; other modules get error 254.
        if (m->moduleNumber != 0) {
            IntegralError(254);
            return;
        }
        if (ChildWindows[wkParametricTable]) {
            integral->column = 0;
            for (std::size_t k = 0; k < ParametricColumnVars.size(); ++k)
                if (ParametricColumnVars[k] == n) {
                    // Columns count from 1, so a variable at index 2 gets column 3; 0 stays when
                    // the table does not hold it.
                    integral->column = static_cast<std::int32_t>(k) + 1;
                    break;
                }
        } else if (!CheckOnlyMode) {
            // Without a table window this form is an error, except in check-only mode, where the
            // column is left as it was.
            SetError(71, m->Variable(n)->name);
            PendingHelpContext = kIntegralHelp;
            return;
        }
    } else {
        // 6. Over equation steps of its integration variable.
        integral->tableBased = 0;
        // Four arguments are integrand, variable and two limits, so the step is chosen
        // automatically; another count here means the call names its step.
        integral->automaticStep = call.count == 4 ? 1 : 0;
        if (!CompilingAuxiliaryEquation) {
            // With no slot left, compilation goes on without an error here, and the variable still
            // leaves the module's list below.
            if (TIntegrationSlotRec* slot = SlotForVariable(n)) {
                slot->inModule = m->moduleNumber != 0 ? 1 : 0;
                slot->automaticStep = integral->automaticStep;
                if (integral->automaticStep) {
                    const TIntegrationSettings& settings = IntegrationSettings;
                    // A fixed fraction above 0 wins; otherwise half the largest one is taken, so
                    // 0.1 gives 0.05.
                    slot->stepFraction = settings.fixedStepFraction > 0 ? settings.fixedStepFraction
                                                                         : settings.largestStepFraction / 2;
                } else {
                    slot->step = kGivenStepPlaceholder;
                    slot->stepFraction = kGivenStepFraction;
                }
            }
            m->Variable(n)->listPosition = -3;
            RemoveVariableFromModuleList(n);
        }
    }

    // 7. The name becomes the variable's number and the serial number.
    RecordVariableFirstUse(n, "");
    // Stops before the separator at integrandEnd, and the tail starts at the one at nameEnd, so
    // the name is cut out cleanly between them.
    std::string rewritten = text.substr(0, static_cast<std::size_t>(integrandEnd - 1));
    rewritten += ArgumentSeparator;
    rewritten += std::to_string(n);
    rewritten += ArgumentSeparator;
    rewritten += std::to_string(integral->serialNumber);
    const std::string tail = text.substr(static_cast<std::size_t>(nameEnd - 1));
    if (call.count == 4) {
        // The step argument goes in front of the call's ")".
        const int closeInTail = close - nameEnd;
        // closeInTail is the 0-based offset of ")" in the tail: for ",0,1)" it is 4, and the step
        // goes in there, ahead of whatever follows the call.
        rewritten += tail.substr(0, static_cast<std::size_t>(closeInTail));
        rewritten += ArgumentSeparator;
        rewritten += std::to_string(kAutomaticStepArgument);
        rewritten += tail.substr(static_cast<std::size_t>(closeInTail));
    } else {
        rewritten += tail;
    }
    // Checked before text is assigned, so a result that is too long leaves the caller's text as it
    // was.
    if (static_cast<int>(rewritten.size()) > maxLength) {
        ErrorNumber = 42;
        return;
    }
    text = rewritten;

    // 8.
    if (CurrentTableRun <= 0)
        MarkEquationForRecompile(eq);
}

// Must run before an equation with such a call is compiled, since the equation compiler reaches
// both functions through these hooks. Sum and product share one hook and are told apart by op.
void InstallSumProductCompilers()
{
    SumProductExpander = ExpandSumProduct;
    IntegralCallCompiler = CompileIntegralCall;
}

} // namespace kav
