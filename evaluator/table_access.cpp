/*
 * Evaluates the table functions and carries out assignments to lookup cells. A handler copies its
 * operands off the value stack, has ResolveLookupSource turn the table argument into a TableSource
 * (a window tab or a loaded file with its counts), and reads cells through ReadLookupValue, which
 * hides the difference between the two. TableValue instead goes straight to the parametric table's
 * window. Errors pass between the steps in the shared ErrorNumber, so it is tested after the calls
 * that can set it. InstallTableAccess must run before the interpreter, the compiler and
 * NLookupRows can reach any of this.
 */
#include "evaluator/table_access.h"

#include "compiler/builtin_calls.h"
#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "evaluator/math_runtime.h"
#include "evaluator/string_functions.h"
#include "evaluator/table_interpolation.h"
#include "evaluator/user_calls.h"
#include "evaluator/warnings.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"
#include "tables/table_services.h"

#include <cmath>
#include <limits>

namespace kav {

namespace {

using Outcome = HandlerOutcome;

// Identifiers above 10000 or below -10000 stand for a string variable whose text names the table:
// 10003 refers to number 3.
constexpr std::int32_t kStringVariableTables = 10000;
constexpr int kNumberCell = 0;
constexpr int kStringCell = 1;
constexpr int kEitherCell = 2;

bool WindowExists(int kind) { return TableWindowExists && TableWindowExists(kind) && TableRowsColumns; }

bool NoErrorSet() { return ErrorNumber <= 0; }

// A whole number from a real, kept inside the 32-bit range so that it can be
// compared with row and column counts (a value beyond stays beyond every table).
std::int64_t Bounded(std::int64_t n)
{
    // The bounds are symmetric, so a bounded value can be negated and cast to 32 bits without
    // overflow: 5000000000 becomes 2147483647.
    constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max();
    return n > limit ? limit : (n < -limit ? -limit : n);
}
std::int64_t Truncated(real x) { return Bounded(TruncToInt64(x)); }
std::int64_t Rounded(real x) { return Bounded(RoundToInt64(x)); }

TFunctionRec* Routine(std::int32_t k) { return k >= 1 && k <= kMaxFunctions ? FunctionTable[k] : nullptr; }

// Locals form a linked list and are matched by number, not by their place in it. A null routine or
// an unknown number gives null, which callers must test.
TLocalVarRec* LocalOf(TFunctionRec* r, std::int32_t n)
{
    if (!r)
        return nullptr;
    for (TLocalVarRec* l = r->locals; l; l = l->next)
        if (l->number == n)
            return l;
    return nullptr;
}

// Ends the evaluation with the error marker as the call's result.
Outcome Fail(EvaluationFrame& f, real& slot)
{
    slot = ErrorMarkerValue;
    f.result = ErrorMarkerValue;
    if (f.complex && f.depth <= kImaginaryStackTop) {
        f.imaginaryDepth = f.depth;
        f.imaginary[f.imaginaryDepth] = 0;
    }
    return Outcome::EndEvaluation;
}

// The depth must already be at the slot, as the handlers arrange before they call this, because a
// complex evaluation completes the result through the frame and not through the slot reference.
Outcome Finish(EvaluationFrame& f, real& slot, real value)
{
    slot = value;
    if (f.complex)
        f.FinishRealResultInComplex();
    return Outcome::Continue;
}

void SetHelpError(std::int32_t number, std::int32_t help)
{
    ErrorNumber = number;
    PendingHelpContext = help;
}

// The text of the string variable that names a table (identifier beyond
// +-10000). The compiler numbers such a variable in the main program, also
// inside a Module; inside a Function it is a local, or for a negative local
// a main-program variable.
bool StringVariableText(std::int32_t identifier, std::string& text)
{
    real value = 0;
    const TFunctionRec* routine = OpenFunctionIndex > 0 ? Routine(OpenFunctionIndex) : nullptr;
    // A positive identifier means a local only while a routine is open; the other cases use the
    // main module, where 10004 and -10004 both give variable 4.
    if (routine && identifier > kStringVariableTables) {
        const TLocalVarRec* local = LocalOf(Routine(OpenFunctionIndex), identifier - kStringVariableTables);
        if (!local) {
            SetHelpError(66, 8);
            return false;
        }
        value = local->value;
    } else {
        const std::int32_t n =
            identifier > 0 ? identifier - kStringVariableTables : -identifier - kStringVariableTables;
        const TVariableRec* v = MainModule ? MainModule->Variable(n) : nullptr;
        if (!v) {
            SetHelpError(66, 8);
            return false;
        }
        value = v->value;
    }
    text = GetStringValue(RoundToInt64(value));
    return ErrorNumber <= 0;
}

// The window table's counts; false when the window cannot give them.
bool WindowCounts(TableSource& s)
{
    // The source's kind and tab must be set first, and WindowExists must have succeeded, since the
    // hook is called untested. The source's counts are left alone on failure.
    std::int32_t rows = 0, columns = 0;
    TableRowsColumns(s.windowKind, s.tab, rows, columns);
    if (rows < 0)  // the Lookup window's mark of "no lookup table"
        return false;
    s.rows = rows;
    s.columns = columns;
    return true;
}

std::string EquationTextForCell(const EvaluationFrame& f)
{
    if (!f.equation)
        return {};
    std::string text = UpperCase(f.equation->text);
    if (!text.empty() && text[0] == '~')
        text.erase(0, 1);
    return text;
}

// The statement being run assigns to a lookup cell: its code's second word is
// negative (the table of the Lookup call on its left side).
bool InLookupTargetStatement(const EvaluationFrame& f)
{
    return OpenFunctionIndex > 0 && f.equation && f.equation->code.size() >= 2 && f.equation->code[1] < 0;
}

// ---- 244: Lookup (1) and Lookup$ (2): sub-code, table, row, column, name flag.
Outcome RunLookup(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 5))
        return Outcome::Continue;
    // The base is the sub-code's slot. The operands are copied out before the depth drops to it,
    // and the result later overwrites the sub-code.
    const std::int32_t base = f.depth - 4;
    const std::int64_t subCode = RoundToInt64(f.values[base]);
    const real tableArgument = f.values[base + 1];
    const real rowArgument = f.values[base + 2];
    real columnArgument = f.values[base + 3];
    const bool named = RoundToInt64(f.values[base + 4]) != 0;
    f.depth = base;
    real& slot = f.values[base];

    TableSource s;
    if (!ResolveLookupSource(tableArgument, s))
        return Fail(f, slot);

    std::int64_t r = Truncated(rowArgument);
    // With warnings displayed, a row outside the table ends the call with error 168. Otherwise the
    // row is clamped to the nearest end: row 12 of 10 becomes 10, and the fraction left over, 2,
    // has no effect because no further row is read.
    if (r < 1 || r > s.rows) {
        SetMessageParam(1, std::to_string(r));
        SetMessageParam(2, "Lookup");
        if (r < 1)
            r = 1;
        if (r > s.rows)
            r = s.rows;
        if (NoErrorSet() && Preferences.DisplayWarningMessages()) {
            ErrorNumber = 168;
            SetErrorText(LoadMessageText(168));
            return Fail(f, slot);
        }
    }

    if (named)
        columnArgument = ResolveTableColumn(Truncated(columnArgument), s.file, s.identifier);
    std::int64_t c = Truncated(columnArgument);
    const int wanted = subCode == 2 ? kStringCell : kNumberCell;
    if (ErrorNumber > 0)
        return Fail(f, slot);

    if (c < 1) {
        SetMessageParam(1, std::to_string(c));
        SetMessageParam(2, "Lookup");
        c = 1;
        if (NoErrorSet() && Preferences.DisplayWarningMessages()) {
            ErrorNumber = 169;
            SetErrorText(LoadMessageText(169));
            return Fail(f, slot);
        }
    }
    if (c > s.columns) {
        // A column beyond the last is only a warning: the last column is read.
        SetMessageParam(1, std::to_string(c));
        SetMessageParam(2, "Lookup");
        c = s.columns;
        if (NoErrorSet() && Preferences.DisplayWarningMessages()) {
            SetErrorText(LoadMessageText(169));
            AddWarning(ErrorText);
        }
    }

    const real v = ReadLookupValue(f, s, c, r, wanted);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    // The fractions steer an interpolation in both directions. With column 2.25 and cells of 10
    // and 20 in columns 2 and 3, fc is 0.25 and a becomes 12.5.
    const real fc = columnArgument - c;
    const real fr = rowArgument - r;
    real a = v;
    // The neighbour is read only for a fraction above 1E-9. A column that is whole but for
    // rounding then needs no value to its right, which could be missing and would fail the call.
    if (fc > 1E-9L && c < s.columns) {
        const real right = ReadLookupValue(f, s, c + 1, r, kNumberCell);
        if (ErrorNumber > 0)
            return Fail(f, slot);
        a = v + (right - v) * fc;
    }
    real b = a;
    // b is the same interpolation one row down. It starts equal to a, so on the last row or for a
    // whole row number the closing formula returns a.
    if (fr > 1E-9L && r < s.rows) {
        b = ReadLookupValue(f, s, c, r + 1, kNumberCell);
        if (ErrorNumber > 0)
            return Fail(f, slot);
        if (fc > 1E-9L && c < s.columns) {
            const real right = ReadLookupValue(f, s, c + 1, r + 1, kNumberCell);
            if (ErrorNumber > 0)
                return Fail(f, slot);
            b = b + (right - b) * fc;
        }
    }
    return Finish(f, slot, a + (b - a) * fr);
}

// Lookup$Row: the first row of column k whose string is s; -1 with error 624.
Outcome FindStringRow(EvaluationFrame& f, real& slot, const TableSource& s, std::int64_t k, real x)
{
    // Rows are matched by string index, not by comparing characters; the text is fetched only for
    // the message when no row matches.
    const std::int64_t wantedIndex = RoundToInt64(x);
    for (std::int64_t j = 1; j <= s.rows; ++j) {
        const real cell = ReadLookupValue(f, s, k, j, kStringCell);
        if (ErrorNumber > 0)
            return Fail(f, slot);
        if (RoundToInt64(cell) == wantedIndex)
            return Finish(f, slot, static_cast<real>(j));
    }
    const std::string text = GetStringValue(wantedIndex);
    SetError(624, text, std::to_string(k));
    // Unlike in Fail, the slot gets -1 while the frame's result gets the marker.
    slot = -1;
    f.result = ErrorMarkerValue;
    if (f.complex)
        f.FinishRealResultInComplex();
    return Outcome::EndEvaluation;
}

// ---- 245: LookupCol (sub-code, table, row, value) and 246: LookupRow (1)
// and Lookup$Row (2) (sub-code, table, column, name flag, value).
Outcome RunLookupColumnOrRow(EvaluationFrame& f, std::int32_t opcode)
{
    const bool alongRow = opcode == OpLookupCol;
    const int operands = alongRow ? 4 : 5;
    if (!HasOperands(f, operands))
        return Outcome::Continue;
    const std::int32_t base = f.depth - (operands - 1);
    const std::int64_t subCode = RoundToInt64(f.values[base]);
    const real tableArgument = f.values[base + 1];
    real position = f.values[base + 2];
    const bool named = !alongRow && RoundToInt64(f.values[base + 3]) != 0;
    const real x = f.values[f.depth];
    f.depth = base;
    real& slot = f.values[base];

    TableSource s;
    if (!ResolveLookupSource(tableArgument, s))
        return Fail(f, slot);
    const int wanted = subCode == 2 ? kStringCell : kNumberCell;
    if (named) {
        // A column that cannot be resolved becomes column 0, which the range
        // check below reports as missing.
        position = ResolveTableColumn(Truncated(position), s.file, s.identifier);
        if (ErrorNumber > 0 || IsNotSet(position))
            position = 0;
    }
    // An infinite or NaN position has no whole number, so it becomes 0 and is refused by the range
    // check.
    const std::int64_t k = std::isfinite(static_cast<double>(position)) ? Rounded(position) : 0;
    // k is the fixed row or column and limit its range; n is the number of cells searched along
    // it. Refusing n below 1 keeps an empty table away from the reads of cells 1 and n.
    const std::int64_t limit = alongRow ? s.rows : s.columns;
    const std::int64_t n = alongRow ? s.columns : s.rows;
    if (k < 1 || k > limit || n < 1) {
        ErrorNumber = 68;
        PendingHelpContext = 0;
        return Fail(f, slot);
    }
    if (!alongRow && subCode == 2)
        return FindStringRow(f, slot, s, k, x);

    auto v = [&](std::int64_t j) {
        return alongRow ? ReadLookupValue(f, s, j, k, wanted) : ReadLookupValue(f, s, k, j, wanted);
    };
    std::int64_t lo = 1, hi = n;
    real dlo = v(1) - x;
    const real dhi = v(n) - x;
    // Equal signs at both ends mean that x is not bracketed, so the end with the closer value is
    // taken. For cells 10, 20, 30 and x = 35 the differences are -25 and -5, which gives cell 3.
    if (SignOfExtended(dlo) == SignOfExtended(dhi)) {
        lo = hi = std::fabs(dlo) >= std::fabs(dhi) ? n : 1;
    } else {
        // The bisection compares signs with the low end only, so rising and falling values both
        // work, provided they are in order. For cells 10, 20, 40, 80 and x = 50 it moves lo to 2
        // and then to 3, and stops with hi = 4.
        do {
            const std::int64_t mid = (lo + hi) / 2;
            const real dmid = v(mid) - x;
            if (SignOfExtended(dmid) == SignOfExtended(dlo)) {
                lo = mid;
                dlo = dmid;
            } else {
                hi = mid;
            }
        } while (hi - lo > 1);
    }
    const real vlo = v(lo);
    const real vhi = v(hi);
    real result = static_cast<real>(lo);
    // With cells 40 and 80 at positions 3 and 4, x = 50 gives 3 + 10 / 40 = 3.25. Equal cells, or
    // lo equal to hi, would divide by zero, so the position then stays at lo.
    if (std::fabs(vhi - vlo) > 1E-20L)
        result = lo + (hi - lo) * (x - vlo) / (vhi - vlo);
    if (result < 1)
        result = 1;
    if (result > n)
        result = static_cast<real>(n);
    // A failed read does not stop the search; a failure of any of its reads is caught here, before
    // the result can be used.
    if (ErrorNumber > 0)
        return Fail(f, slot);
    return Finish(f, slot, result);
}

// ---- 241: Interpolate1 (1), Interpolate2 (2), Interpolate and Interpolate3
// (3), Differentiate (6): sub-code, table, dependent column, independent
// column, orientation, x.
Outcome RunInterpolate(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 6))
        return Outcome::Continue;
    const std::int32_t base = f.depth - 5;
    const std::int64_t kind = RoundToInt64(f.values[base]);
    const real tableArgument = f.values[base + 1];
    const real dependentReference = f.values[base + 2];
    const real independentReference = f.values[base + 3];
    const real orientation = f.values[base + 4];
    const real x = f.values[base + 5];
    f.depth = base;
    real& slot = f.values[base];

    TableSource s;
    if (!ResolveLookupSource(tableArgument, s))
        return Fail(f, slot);
    const std::int64_t independent =
        Rounded(ResolveTableColumn(Truncated(independentReference), s.file, s.identifier));
    if (ErrorNumber > 0)
        return Fail(f, slot);
    const std::int64_t dependent = Rounded(ResolveTableColumn(Truncated(dependentReference), s.file, s.identifier));
    if (ErrorNumber > 0)
        return Fail(f, slot);
    const bool reciprocal = orientation < 0;
    if (dependent < 1 || dependent > s.columns) {
        ErrorNumber = 68;
        return Fail(f, slot);
    }
    // The readers hold references to the frame and the source, so they serve only within this
    // call. They report a failed read through ErrorNumber, which is why it is tested after the
    // search and again after the interpolation.
    const TableCellReader xs = [&](std::int32_t row) { return ReadLookupValue(f, s, independent, row, kNumberCell); };
    const TableCellReader ys = [&](std::int32_t row) { return ReadLookupValue(f, s, dependent, row, kNumberCell); };
    const std::int32_t p = FindTablePosition(s.rows, x, xs);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    const real result = InterpolateTable(p, s.rows, x, static_cast<int>(kind), reciprocal, xs, ys);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    return Finish(f, slot, result);
}

// ---- 252: TableValue: table name (string index), row, column.
Outcome RunTableValue(EvaluationFrame& f, std::int32_t)
{
    if (f.depth < 3) {
        ErrorNumber = 3;
        f.result = ErrorMarkerValue;
        return Outcome::EndEvaluation;
    }
    const std::int32_t base = f.depth - 2;
    const std::int64_t nameIndex = RoundToInt64(f.values[base]);
    const real rowArgument = f.values[base + 1];
    const real columnArgument = f.values[base + 2];
    f.depth = base;
    real& slot = f.values[base];

    const std::string name = GetStringValue(nameIndex);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    if (!WindowExists(tkParametric) || !TableTabCount || !TableTabCaption) {
        SetHelpError(304, 6);
        return Fail(f, slot);
    }
    std::int32_t t = 0;
    const std::int32_t tabs = TableTabCount(tkParametric);
    for (std::int32_t i = 1; i <= tabs && t == 0; ++i)
        if (SameTextIgnoringCase(TableTabCaption(tkParametric, i), name))
            t = i;
    if (t == 0) {
        SetError(646, name);
        PendingHelpContext = 6;
        return Fail(f, slot);
    }

    std::int64_t c = Rounded(columnArgument);
    std::string columnText = std::to_string(c);
    // A column argument above 9000 is a name: 9012 refers to text 12. columnText keeps the name,
    // or else the number, for error 78.
    if (c > 9000) {
        columnText = UpperCase(GetStringValue(c - 9000));
        // ParametricColumnVars has no tab index, so table t is made current before the name is
        // matched. This function does not switch back afterwards.
        if (CurrentTableNumber && SelectTableTab && CurrentTableNumber(tkParametric) != t)
            SelectTableTab(tkParametric, t);
        std::int32_t rows = 0, columns = 0;
        TableRowsColumns(tkParametric, 0, rows, columns);
        c = -1;
        for (std::int32_t j = 1; j <= columns && j <= static_cast<std::int32_t>(ParametricColumnVars.size()); ++j) {
            const TVariableRec* v = MainModule ? MainModule->Variable(ParametricColumnVars[static_cast<std::size_t>(j - 1)]) : nullptr;
            if (v && UpperCase(v->name) == columnText) {
                c = j;
                break;
            }
        }
    }
    std::int32_t rows = 0, columns = 0;
    TableRowsColumns(tkParametric, 0, rows, columns);
    if (c < 1 || c > columns)
        SetError(78, columnText);
    const std::int64_t r = Rounded(rowArgument);
    if (NoErrorSet() && (r < 1 || r > rows))
        SetHelpError(77, 124);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    if (!GetTableCell) {
        SetHelpError(304, 6);
        return Fail(f, slot);
    }
    const real v = GetTableCell(tkParametric, t, static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), kEitherCell,
                                EquationTextForCell(f));
    if (v == NotSetValue)
        SetHelpError(79, 124);
    if (ErrorNumber > 0)
        return Fail(f, slot);
    return Finish(f, slot, v);
}

// ---- The compiler's finders.

std::int32_t FindTableForCompiler(const std::string& name)
{
    TLookupFileRec* file = nullptr;
    return FindLookupTable(name, file);
}

// The column of a table named at compile time: k, 0 when none has the name,
// -1 when the table window of that kind does not exist.
int FindColumnForCompiler(std::int32_t table, int tableKind, const std::string& name)
{
    const std::string upper = UpperCase(name);
    if (table > 0) {
        const TLookupFileRec* file = FindLookupFileByNumber(table);
        if (!file)
            return 0;
        for (const TLookupFileColumnRec& c : file->columnList)
            if (UpperCase(c.name) == upper)
                return c.number;
        return 0;
    }
    if (!(TableWindowExists && TableWindowExists(tableKind)) || !TableColumnTitles)
        return -1;
    std::int32_t tab = 0;
    // A negative identifier counts tabs of the Lookup window: -2 is tab 2, if that many exist.
    // Otherwise the titles are asked for with tab 0.
    if (tableKind == tkLookup && table < 0 && TableTabCount && TableTabCount(tkLookup) >= -table)
        tab = -table;
    const std::vector<std::string> titles = TableColumnTitles(tableKind, tab);
    // A title is compared up to its first carriage return, or in whole when it has none; its place
    // in the list, counted from 1, is the column number.
    for (std::size_t j = 0; j < titles.size(); ++j)
        if (UpperCase(titles[j].substr(0, titles[j].find('\r'))) == upper)
            return static_cast<int>(j) + 1;
    return 0;
}

std::string FirstParametricCaption()
{
    return TableTabCaption && TableTabCount && TableTabCount(tkParametric) >= 1 ? TableTabCaption(tkParametric, 1)
                                                                                 : std::string();
}

// ---- The target of a lookup-cell assignment: one word group of the code.

struct TargetCode {
    // The statement is held by reference and must outlive this reader. The code holds only marker
    // words for constants and strings, so each kind has its own cursor into its list, and the
    // operands must be read in the order of the code.
    const TEquationRec& statement;
    std::size_t i = 0;
    std::size_t constant = 0;
    std::size_t string = 0;

    std::int32_t Word() const { return i < statement.code.size() ? statement.code[i] : 0; }
    void SkipSeparators()
    {
        while (Word() == OpArgumentSeparator)
            ++i;
    }
    bool Constant(real& value)
    {
        if (Word() != OperandConstant || constant >= statement.constants.size())
            return false;
        value = statement.constants[constant++];
        ++i;
        // The minus sign of a negative number is a separate word after the constant, so it is
        // taken in here: 2 followed by OpNegate gives -2.
        if (Word() == OpNegate) {
            value = -value;
            ++i;
        }
        return true;
    }
};

// A row or column argument of the target: a number, a variable of the
// current module or a local of the routine (a column also as a text holding
// its number). False with the error set.
bool TargetArgument(TargetCode& code, std::int32_t routine, bool column, real& value)
{
    code.SkipSeparators();
    const std::int32_t w = code.Word();
    const std::vector<std::int32_t>& words = code.statement.code;
    auto next = [&]() { return code.i + 1 < words.size() ? words[code.i + 1] : 0; };
    bool ok = false;
    if (w == OperandConstant) {
        ok = code.Constant(value);
    } else if (w == OperandVariable) {
        const TVariableRec* v = CurrentModule ? CurrentModule->Variable(next()) : nullptr;
        if (v) {
            value = v->value;
            code.i += 2;
            ok = true;
        }
    } else if (w == OperandLocal) {
        const std::int32_t n = next();
        // A negative number in a local's place means a main-program variable: -5 is variable 5.
        if (n < 0) {
            const TVariableRec* v = MainModule ? MainModule->Variable(-n) : nullptr;
            if (v) {
                value = v->value;
                ok = true;
            }
        } else if (const TLocalVarRec* l = LocalOf(Routine(routine), n)) {
            if (l->value == UnsetLocalValue) {
                SetError(37, l->name);
                FreeFunctionStatementTexts(routine);
                return false;
            }
            value = l->value;
            ok = true;
        }
        code.i += 2;
    } else if (w == OperandString && column && code.string < code.statement.stringConstants.size()) {
        std::string text = GetStringValue(code.statement.stringConstants[code.string++]);
        ++code.i;
        // A column may be given as a text such as #3; without the # it is parsed as the number 3.
        if (!text.empty() && text[0] == '#')
            text.erase(0, 1);
        bool number = false;
        value = ParseNumberText(text, number);
        ok = number;
    }
    if (ok) {
        // The argument must be one operand followed by a separator or the Lookup opcode. An
        // expression such as i+1 has something else there and ends as error 167.
        const std::int32_t after = code.Word();
        ok = after == OpArgumentSeparator || after == OpLookup;
    }
    if (!ok && ErrorNumber <= 0)
        ErrorNumber = 167;
    return ok;
}

} // namespace

bool ResolveLookupSource(real argument, TableSource& s)
{
    s = TableSource{};
    std::int64_t id = Truncated(argument);
    // The string variable's text is looked up and the identifier found takes the place of the
    // original, so the cases below handle both ways of naming a table.
    if (id > kStringVariableTables || id < -kStringVariableTables) {
        std::string text;
        if (!StringVariableText(static_cast<std::int32_t>(id), text))
            return false;
        TLookupFileRec* file = nullptr;
        id = FindLookupTable(text, file);
        if (ErrorNumber > 0)
            return false;
    }
    s.identifier = static_cast<std::int32_t>(id);
    if (id == 0) {
        s.windowKind = tkLookup;
    } else if (id == kParametricTableId) {
        if (!WindowExists(tkParametric)) {
            SetHelpError(304, 6);
            return false;
        }
        s.windowKind = tkParametric;
    } else if (id < 0 && WindowExists(tkLookup) && TableTabCount && TableTabCount(tkLookup) >= -id) {
        // Identifier -3 selects tab 3. If the window has no such tab, the last branch takes no
        // file for a negative number and reports error 66.
        s.windowKind = tkLookup;
        s.tab = static_cast<std::int32_t>(-id);
    } else {
        s.file = id > 0 ? FindLookupFileByNumber(static_cast<std::int32_t>(id)) : nullptr;
        if (s.file) {
            // A changed file is read again before its counts are copied, or the source could carry
            // the old size.
            ReloadLookupFileIfChanged(*s.file);
            if (ErrorNumber > 0)
                return false;
        }
        if (!s.file || !s.file->loaded) {
            SetHelpError(66, 8);
            return false;
        }
        s.rows = s.file->rows;
        s.columns = s.file->columns;
        return true;
    }
    if (!WindowExists(s.windowKind) || !WindowCounts(s)) {
        SetHelpError(66, 8);
        return false;
    }
    return true;
}

real ReadLookupValue(const EvaluationFrame& f, const TableSource& s, std::int64_t column, std::int64_t row, int wanted)
{
    // A scan that goes on after a failed read keeps the first failure's message.
    const bool failedBefore = ErrorNumber > 0;
    real v = ErrorMarkerValue;
    if (s.file) {
        const TLookupFileColumnRec* c = nullptr;
        // The column is first tried at place column - 1; if the number there differs, the whole
        // list is searched, so the numbers need not match the places.
        if (column >= 1 && column <= static_cast<std::int64_t>(s.file->columnList.size()) &&
            s.file->columnList[static_cast<std::size_t>(column - 1)].number == column)
            c = &s.file->columnList[static_cast<std::size_t>(column - 1)];
        for (std::size_t j = 0; !c && j < s.file->columnList.size(); ++j)
            if (s.file->columnList[j].number == column)
                c = &s.file->columnList[j];
        if (!c) {
            ErrorNumber = 153;
        } else {
            if ((wanted == kNumberCell && c->stringColumn) || (wanted == kStringCell && !c->stringColumn))
                SetHelpError(247, 190);
            v = row >= 1 && row <= s.rows ? c->Value(static_cast<std::int32_t>(row)) : NotSetValue;
        }
    } else if (GetTableCell) {
        const std::string text = EquationTextForCell(f);
        int kind = wanted;
        if (OpenFunctionIndex > 0 && text.rfind("LOOKUP(", 0) == 0)
            kind = kEitherCell;
        v = GetTableCell(s.windowKind, s.tab, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), kind,
                         text);
    } else {
        ErrorNumber = 153;
    }
    if (failedBefore)
        return v == NotSetValue ? ErrorMarkerValue : v;
    if (v == NotSetValue && ErrorNumber <= 0)
        ErrorNumber = 67;
    if (ErrorNumber > 0) {
        if (InLookupTargetStatement(f)) {
            // The present value of a cell that the statement is about to set.
            ErrorNumber = 0;
            PendingHelpContext = 0;
        } else if (ErrorNumber != 356) {
            // Other failures are brought to error 67 with the row and column; error 356 keeps its
            // own message.
            SetError(67, std::to_string(row), std::to_string(column), "Lookup");
            PendingHelpContext = 0;
        }
        return ErrorMarkerValue;
    }
    return v;
}

std::int32_t NamedTableRows(const std::string& name)
{
    if (WindowExists(tkLookup) && TableTabCount && TableTabCaption) {
        const std::int32_t tabs = TableTabCount(tkLookup);
        for (std::int32_t i = 1; i <= tabs; ++i) {
            if (!SameTextIgnoringCase(TableTabCaption(tkLookup, i), name))
                continue;
            std::int32_t rows = 0, columns = 0;
            TableRowsColumns(tkLookup, i, rows, columns);
            return rows;
        }
    }
    // The error state is cleared so that what FindLookupTable sets can be told from an older
    // error, and it is restored when the outcome is a plain count.
    const std::int32_t saved = ErrorNumber;
    const std::int32_t savedHelp = PendingHelpContext;
    ErrorNumber = 0;
    TLookupFileRec* file = nullptr;
    FindLookupTable(name, file);
    // A table name that no table and no file has counts 0 rows. A file's
    // name is the file the user named: not there, or not read, is the
    // error that says so, never 0 rows.
    if (ErrorNumber == 0 || (ErrorNumber == 354 && !NamesLookupFile(name))) {
        ErrorNumber = saved;
        PendingHelpContext = savedHelp;
        return file ? file->rows : 0;
    }
    return 0;
}

void AssignLookupCell(HEquation statement, std::int32_t routine, real v)
{
    if (!statement)
        return;
    // The target's operands are read from the statement's code in the order sub-code, table, row,
    // column. The sub-code is read only to move the cursor past it.
    TargetCode code{*statement};
    real subCode = 0, tableArgument = 0;
    if (!code.Constant(subCode)) {
        ErrorNumber = 167;
        return;
    }
    code.SkipSeparators();
    if (!code.Constant(tableArgument)) {
        ErrorNumber = 167;
        return;
    }
    TableSource s;
    if (!ResolveLookupSource(tableArgument, s))
        return;
    // Only a numbered tab of the Lookup window can be written; files, the parametric table and
    // identifier 0 end with error 153.
    if (s.file || s.windowKind != tkLookup || s.tab == 0) {
        ErrorNumber = 153;
        return;
    }
    real rowValue = 0, columnValue = 0;
    if (!TargetArgument(code, routine, false, rowValue) || !TargetArgument(code, routine, true, columnValue))
        return;
    const std::int64_t row = Rounded(rowValue);
    const std::int64_t column = Rounded(columnValue);
    // Unlike a read in RunLookup, nothing is clamped here: a position outside the table is an
    // error and no cell is changed.
    if (row < 1 || row > s.rows) {
        SetError(168, std::to_string(row), "Lookup");
        return;
    }
    if (column < 1 || column > s.columns) {
        SetError(169, std::to_string(column), "Lookup");
        return;
    }
    if (!GetTableCell || !SetTableCell) {
        SetHelpError(66, 8);
        return;
    }
    real present = GetTableCell(tkLookup, s.tab, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column),
                                kEitherCell, UpperCase(statement->text));
    if (ErrorNumber > 0)
        return;
    // ReadLookupValue gives the marker for an unset cell in such a statement, so the same marker
    // is used here and cancels in the subtraction.
    if (present == NotSetValue)
        present = ErrorMarkerValue;
    // The formula takes v as the left side minus the right side, so subtracting it from the
    // present value leaves the right side: a present value of 5 and v = 5 - 8 = -3 store 8.
    SetTableCell(tkLookup, s.tab, static_cast<std::int32_t>(row), static_cast<std::int32_t>(column), present - v);
}

void InstallTableAccess()
{
    // LookupCol and LookupRow share one handler, which tells them apart by the opcode it is given.
    // The assignments after the handlers fill hooks, so NLookupRows, for one, stops with an error
    // until this has run.
    OpcodeHandlers[OpInterpolate] = RunInterpolate;
    OpcodeHandlers[OpLookup] = RunLookup;
    OpcodeHandlers[OpLookupCol] = RunLookupColumnOrRow;
    OpcodeHandlers[OpLookupRow] = RunLookupColumnOrRow;
    OpcodeHandlers[OpTableValue] = RunTableValue;
    NamedTableRowCount = NamedTableRows;
    LookupTableFinder = FindTableForCompiler;
    TableColumnFinder = FindColumnForCompiler;
    ParametricFirstTabCaption = FirstParametricCaption;
    LookupCellAssigner = AssignLookupCell;
    FreeUnkeptLookupFiles = FreeUnmarkedLookupFiles;
}

} // namespace kav
