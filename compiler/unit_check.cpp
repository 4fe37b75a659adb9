/*
 * Walks the code of a compiled equation with a stack of units instead of plain numbers and reports
 * the first inconsistency it meets. CheckUnitsOfEquation resets one shared walk state and hands it
 * to Walker::Run, which lets operand words push a level and operator and function words fold their
 * levels into one. A level carries dimension exponents, a size factor, a sample value and the
 * texts quoted in messages. Errors travel through the global ErrorNumber: a step that fails sets
 * it and returns, and Run's loop then stops. InstallUnitChecker must run first for callers that
 * reach the check through CheckEquationUnits.
 */
#include "compiler/unit_check.h"

#include "compiler/builtin_calls.h"
#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "compiler/variable_utilities.h"
#include "evaluator/lookup_files.h"
#include "evaluator/table_access.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "solver/debug_window.h"
#include "tables/table_services.h"
#include "variables/constants.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kav {

namespace {

constexpr std::size_t kMaxText = 255;
// Bounds how fast units texts grow: two operands of 30 characters, both put in parentheses and
// joined by an operator, give at most 32 + 1 + 32 = 65 characters, well inside kMaxText.
constexpr std::size_t kOperandUnitsLength = 30;
// Two factors count as equal while their ratio is within this distance of 1: 1.000005 passes,
// 1.00002 is reported.
constexpr real kFactorTolerance = 1E-5L;
constexpr int kAngle = 4;  // the angle dimension A among L M T D A C N $

std::string Cut(std::string s, std::size_t n = kMaxText)
{
    if (s.size() > n)
        s.resize(n);
    return s;
}

std::string AutoText(real x) { return FormatValueText(NumberFormat{nfAutomatic, 4, 0}, x); }

// An exponent of a sum or difference of two: a power of a unit is held to
// the int's range (x^2147483647), so a product of such powers is too.
std::int32_t ExponentSum(std::int64_t a, std::int64_t b)
{
    // Both parameters are 64 bits wide so the sum cannot wrap before it is clamped: 2147483647 +
    // 2147483647 gives 4294967294 and is then held at 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(a + b, INT32_MIN, INT32_MAX));
}

bool AllZero(const UnitExponents& e)
{
    for (std::int32_t x : e)
        if (x != 0)
            return false;
    return true;
}

// Parses a units text into an entry's exponents and factor; false with the
// parser's error set when it does not parse. Names that stand twice in the
// table are always found from the first.
bool ParseInto(UnitCheckEntry& e, const std::string& units)
{
    SearchFromLast = false;
    e.Factor = ParseUnitExpression(units, e.Exponents);
    // A positive ErrorNumber that was already pending on entry also gives false, so the result
    // speaks for this text only when no error was set before.
    return ErrorNumber <= 0;
}

// Leaves ExpressionText and IsConstant alone, so callers set those themselves. Value becomes 1, so
// a caller that needs the real value has to store it after this call.
void MakeDimensionless(UnitCheckEntry& e)
{
    e.UnitsText.clear();
    e.Exponents.fill(0);
    e.Factor = 1;
    e.Value = 1;
}

void Report(int number)
{
    // All findings reported here share error number 100, and the parameter only selects the
    // message text. CheckUnitsOfEquation relies on this: it does not load a message of its own for
    // 100.
    ErrorNumber = 100;
    SetErrorText(LoadMessageText(number));
}

// The parser's message, with where the text came from appended to its first parameter.
void ReportUnitText(const std::string& where)
{
    // The number is saved and put back at the end so that the caller still sees the parser's own
    // error, whatever the message calls in between do to it.
    const std::int32_t number = ErrorNumber;
    SetMessageParam(1, MessageParams[1] + where);
    SetErrorText(LoadMessageText(number));
    ErrorNumber = number;
}

// The dimensionless-argument check; false when it reported.
bool CheckDimensionlessArgument(const UnitCheckEntry& a, const std::string& name)
{
    if (!AllZero(a.Exponents)) {
        SetMessageParam(1, name);
        SetMessageParam(2, "dimensionless");
        SetMessageParam(3, DimensionlessIfEmpty(a.UnitsText));
        Report(464);
        return false;
    }
    // Zero exponents are not enough. A ratio of two lengths in different units cancels its
    // dimensions but keeps a factor such as 0.01, which would change the function's result, so it
    // gets a message of its own.
    if (std::fabs(a.Factor - 1) > kFactorTolerance) {
        SetMessageParam(1, name);
        SetMessageParam(2, a.ExpressionText);
        SetMessageParam(3, AutoText(a.Factor));
        Report(474);
        return false;
    }
    return true;
}

std::string WithArgument(const std::string& name, const UnitCheckEntry& a)
{
    return Cut(name + "(" + a.ExpressionText + ")");
}

// Levels count from 1: top == 0 is the empty stack and the first operand lands on level 1. Push
// can reach level kUnitCheckLevels itself, so the array in the walk state needs one element more
// than that.
class Walker {
public:
    explicit Walker(UnitCheckWalk& w) : w_(w) {}

    void Run();

private:
    // Held by reference because CheckPropertyCallUnits works on the same state; the walk must
    // outlive the Walker.
    UnitCheckWalk& w_;
    std::string leftUnits_, rightUnits_;
    bool silentEnd_ = false;  // the walk ended without a report

    UnitCheckEntry& Top() { return w_.s[static_cast<std::size_t>(w_.top)]; }
    UnitCheckEntry& At(int level) { return w_.s[static_cast<std::size_t>(level)]; }
    // Guards the level arithmetic of the operators and functions. Without it a short stack would
    // turn top - n into an index below level 1; instead error 9 is set and the caller returns.
    bool Has(int n)
    {
        if (w_.top >= n)
            return true;
        ErrorNumber = 9;
        return false;
    }
    UnitCheckEntry* Push()
    {
        if (w_.top >= kUnitCheckLevels) {
            ErrorNumber = 267;
            return nullptr;
        }
        // The level is not cleared and still holds what an earlier operand or result left there,
        // so the caller has to fill in the fields it relies on.
        ++w_.top;
        return &Top();
    }

    void Operand(std::int32_t word, std::size_t& i);
    void PushVariable(std::int32_t n);
    void Operator(std::int32_t word);
    void CompareTopUnits();
    void Power();
    void Function(std::int32_t opcode);
    void Bessel();
    void Convert();
    void If();
    void Elementary(std::int32_t opcode);
    void ListFunction();
    void OneArgumentFamily();
    void TwoArgumentFamily();
    void CopyAndConvertTemp();
    void Integral();
    void Interpolate();
    void Lookup();
    void LookupColumnOrRow(bool row);
    void TableValue();
    bool ColumnUnits(UnitCheckEntry& e, std::int64_t column, const TableSource& source, std::string& units);
};

void Walker::Run()
{
    const std::vector<std::int32_t>& code = w_.equation->code;
    for (std::size_t i = 0; i < code.size() && ErrorNumber <= 0; ++i) {
        const std::int32_t word = code[i];
        // Recorded before Operand can move i, so the position names the operand word and not the
        // argument word behind it.
        w_.position = i;
        // Leaves the loop rather than the method, so the stack depth check below still applies to
        // the part in front of the marker.
        if (word == ModuleArgumentsBegin)
            break;
        // Words below 1 are operands, words from 1 up are operators and functions. Those outside
        // both ranges tested below pass without touching the stack.
        if (word < 1) {
            Operand(word, i);
            continue;
        }
        // The operands' units as the product and quotient texts use them.
        rightUnits_ = w_.top >= 1 ? Cut(Top().UnitsText, kOperandUnitsLength) : std::string();
        leftUnits_ = w_.top >= 2 ? Cut(At(w_.top - 1).UnitsText, kOperandUnitsLength) : std::string();
        if (word >= OpPlus && word <= OpPower)
            Operator(word);
        else if (word >= OpBessel && word <= OpExternalFunction)
            Function(word);
        // Returning here skips the depth check, which would otherwise turn an intentionally quiet
        // end into error 9.
        if (silentEnd_)
            return;
    }
    // A complete equation folds down to one level: a = b pushes two and the equals sign leaves
    // one. An error already set is kept, as it says more than a wrong depth.
    if (ErrorNumber == 0 && w_.top != 1)
        ErrorNumber = 9;
}

void Walker::Operand(std::int32_t word, std::size_t& i)
{
    const std::vector<std::int32_t>& code = w_.equation->code;
    // Takes the word after the operand and advances the caller's i, so Run does not read that word
    // as code. At the end of the code it yields 0 and leaves i where it is.
    auto argument = [&]() -> std::int32_t { return i + 1 < code.size() ? code[++i] : 0; };
    UnitCheckEntry* e = nullptr;
    switch (word) {
    case OperandConstant: {
        const auto& constants = w_.equation->constants;
        // Constants are not stored in the code words but taken from their list in order of
        // appearance, so the cursor has to move once for each OperandConstant. A list that is too
        // short supplies 1.
        const real x = w_.constantCursor < constants.size() ? constants[w_.constantCursor++] : 1;
        if (!(e = Push()))
            return;
        e->Value = x;
        e->IsConstant = true;
        MakeDimensionless(*e);
        // Stored again because MakeDimensionless has just reset Value to 1.
        e->Value = x;
        e->ExpressionText = AutoText(x);
        return;
    }
    case OperandVariable:
        PushVariable(argument());
        return;
    case OperandString: {
        const auto& strings = w_.equation->stringConstants;
        const real x = w_.stringCursor < strings.size() ? strings[w_.stringCursor++] : 1;
        if (!(e = Push()))
            return;
        MakeDimensionless(*e);
        // Value keeps the string's reference number; functions such as Convert read a level's
        // Value that way and fetch the text through GetStringValue.
        e->Value = x;
        e->IsConstant = true;  // its ExpressionText stays as the level held it
        return;
    }
    case OperandTableRun:
    case OperandTableName:
        if (!(e = Push()))
            return;
        MakeDimensionless(*e);
        e->IsConstant = true;
        e->ExpressionText = word == OperandTableRun ? "TableRun#" : "TableName$";
        return;
    case OperandNamedConstant: {
        const std::int32_t k = argument();
        if (!(e = Push()))
            return;
        const bool english = UnitSystem.EnglishUnits();
        // An index outside ConstantList gives no record. The level is pushed all the same, with
        // value 1 and no units, so the stack depth stays right for the operators that follow.
        const TConstantRec* c =
            k >= 0 && static_cast<std::size_t>(k) < ConstantList.size() ? ConstantList[static_cast<std::size_t>(k)].get() : nullptr;
        e->IsConstant = true;
        e->Value = c ? c->Value(english) : 1;
        e->UnitsText = c ? Cut(c->Units(english)) : std::string();
        e->ExpressionText = c ? c->Name : std::string();
        ParseInto(*e, e->UnitsText);
        return;
    }
    case OperandLocal:
    case OperandGoto:
    case OperandImaginaryPart:
        argument();  // not in the equations of a program; its word is skipped
        return;
    default:
        return;
    }
}

void Walker::PushVariable(std::int32_t n)
{
    // An unknown number or a missing module gives null here; a dimensionless level is still pushed
    // below so that later operators find their operands.
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(n) : nullptr;
    UnitCheckEntry* e = Push();
    if (!e)
        return;
    e->IsConstant = false;
    e->ExpressionText = v ? v->name : std::string();
    if (!v) {
        MakeDimensionless(*e);
        return;
    }
    // List positions -1 and -2 mark variables whose value is used as it stands. For the others the
    // guess serves as the sample value, which matters where a value steers the check, as in If or
    // an exponent.
    const bool known = v->listPosition == -1 || v->listPosition == -2;
    e->Value = known || v->stringVariable ? v->value : real(v->guess);
    std::string units;
    // The units of a string variable are its contents, so a string that holds a units text takes
    // part in the check with those units.
    if (v->stringVariable) {
        units = GetStringValue(RoundToInt64(v->value));
        // Clears an error from the string lookup, so a string variable without a stored string
        // does not end the walk.
        ErrorNumber = 0;
    } else {
        units = ResolveStringVariableText(v->units);
        TrimBlanks(units);
    }
    e->UnitsText = Cut(units);
    if (ParseInto(*e, e->UnitsText))
        return;
    if (v->stringVariable) {
        // A string may hold any text, such as a fluid's name, so one that does not parse as units
        // is treated as dimensionless. Its UnitsText stays as it was. The parser's help context is
        // dropped along with its error.
        ErrorNumber = 0;
        PendingHelpContext = 0;
        e->Exponents.fill(0);
        e->Factor = 1;
        return;
    }
    // The fixed words take 23 characters, so a limit of 53 leaves 30 for the variable's name.
    ReportUnitText(Cut(" appearing in variable " + v->name, 53));
}

void Walker::Operator(std::int32_t word)
{
    if (word == OpNegate) {
        if (Has(1))
            Top().Value = -Top().Value;
        return;
    }
    if (word == OpPower) {
        Power();
        return;
    }
    if (!Has(2))
        return;
    // The result is built in the left operand's level and the right one is dropped at the end by
    // lowering top. R stays readable until then.
    UnitCheckEntry& L = At(w_.top - 1);
    const UnitCheckEntry& R = Top();
    switch (word) {
    case OpPlus:
    case OpMinus:
    case OpEquals: {
        // For the equals sign the sample value is left minus right, the residual of the equation,
        // so it shares the branch with minus.
        L.Value = word == OpPlus ? L.Value + R.Value : L.Value - R.Value;
        // A constant right side is not compared, so T + 5 passes whatever the units of T. The test
        // is one-sided: in 5 + T the right operand is a variable and the comparison runs.
        if (!R.IsConstant) {
            CompareTopUnits();
            if (ErrorNumber > 0)
                return;
        }
        L.IsConstant = L.IsConstant && R.IsConstant;
        const char* sign = word == OpPlus ? "+" : word == OpMinus ? "-" : "=";
        L.ExpressionText = Cut(L.ExpressionText + sign + R.ExpressionText);
        if (word == OpEquals)
            L.ExpressionText = ParenthesizeProduct(L.ExpressionText);
        break;
    }
    case OpTimes: {
        L.IsConstant = L.IsConstant && R.IsConstant;
        // The operands are put in parentheses when they contain operators, so kJ/kg and kg/s give
        // (kJ/kg)*(kg/s). If one side has no units text, the other side's text stands alone
        // without a stray operator.
        if (!leftUnits_.empty() && !rightUnits_.empty())
            L.UnitsText = Cut(ParenthesizeProduct(leftUnits_) + "*" + ParenthesizeProduct(rightUnits_));
        else
            L.UnitsText = ParenthesizeProduct(leftUnits_.empty() ? rightUnits_ : leftUnits_);
        L.Factor *= R.Factor;
        L.Value *= R.Value;
        L.ExpressionText = Cut(ParenthesizeSum(L.ExpressionText) + "*" + ParenthesizeSum(R.ExpressionText));
        for (int d = 0; d < kDimensionCount; ++d)
            L.Exponents[d] = ExponentSum(L.Exponents[d], R.Exponents[d]);
        break;
    }
    case OpDivide: {
        L.IsConstant = L.IsConstant && R.IsConstant;
        // A zero factor or value on the right leaves the left one undivided, which keeps
        // infinities and NaN out of the later ratio tests and branch choices.
        if (R.Factor != 0)
            L.Factor /= R.Factor;
        if (R.Value != 0)
            L.Value /= R.Value;
        // Three cases keep the text readable as units: both sides present gives a quotient, an
        // empty left side gives 1/(m/s), and an empty right side passes the left text through.
        if (!leftUnits_.empty() && !rightUnits_.empty())
            L.UnitsText = Cut(ParenthesizeProduct(leftUnits_) + "/" + ParenthesizeProduct(rightUnits_));
        else if (leftUnits_.empty() && !rightUnits_.empty())
            L.UnitsText = "1/" + ParenthesizeProduct(rightUnits_);
        else
            L.UnitsText = ParenthesizeProduct(leftUnits_);
        L.ExpressionText = Cut(ParenthesizeSum(L.ExpressionText) + "/" + ParenthesizeSum(R.ExpressionText));
        // The negation is done in 64 bits because -(-2147483648) does not fit a 32-bit int.
        // ExponentSum then clamps the result.
        for (int d = 0; d < kDimensionCount; ++d)
            L.Exponents[d] = ExponentSum(L.Exponents[d], -static_cast<std::int64_t>(R.Exponents[d]));
        break;
    }
    default:
        return;
    }
    // Reached by the binary operators that succeeded. Negate and power return earlier, and power
    // lowers top itself.
    --w_.top;
}

void Walker::CompareTopUnits()
{
    if (w_.top < 2) {
        ErrorNumber = 229;
        return;
    }
    const UnitCheckEntry& L = At(w_.top - 1);
    const UnitCheckEntry& R = Top();
    // Compares the sizes of the two units: factors 1000 and 1 give a ratio of 1000. A zero right
    // factor would make the division meaningless, so the left factor is used alone.
    const real ratio = R.Factor != 0 ? L.Factor / R.Factor : L.Factor;
    bool consistent = true;
    for (int d = 0; d < kDimensionCount && consistent; ++d) {
        if (L.Exponents[d] == R.Exponents[d])
            continue;
        // Angles count as dimensionless when their sizes agree or both have one.
        if (d == kAngle &&
            (std::fabs(ratio - 1) <= kFactorTolerance || (L.Exponents[d] != 0 && R.Exponents[d] != 0)))
            continue;
        consistent = false;
    }
    const std::string left = L.ExpressionText + " [" + DimensionlessIfEmpty(L.UnitsText) + "]";
    const std::string right = R.ExpressionText + " [" + DimensionlessIfEmpty(R.UnitsText) + "]";
    if (!consistent) {
        SetMessageParam(1, left);
        SetMessageParam(2, right);
        Report(468);
        // 0 = expression, written so: the zero has no units to compare.
        if (MessageParams[1] == "0 [dimensionless]" && w_.equation->text.rfind("0=", 0) == 0) {
            // The report is withdrawn after it was built, because the test reads the finished
            // first parameter. It needs both the literal zero on the left and an equation text
            // that starts with 0=. Number and text are both cleared, so the walk goes on and
            // nothing is shown.
            ErrorNumber = 0;
            ErrorText.clear();
        }
        return;
    }
    // The dimensions agree but the sizes do not, as with kJ against J. Angle exponents let through
    // above also come here, so two angles of different size are still reported.
    if (std::fabs(ratio - 1) > kFactorTolerance) {
        SetMessageParam(1, left);
        SetMessageParam(2, right);
        SetMessageParam(3, AutoText(ratio));
        Report(469);
    }
}

void Walker::Power()
{
    if (!Has(2))
        return;
    UnitCheckEntry& base = At(w_.top - 1);
    const UnitCheckEntry& exponent = Top();
    base.IsConstant = base.IsConstant && exponent.IsConstant;
    // The test is on the text, not the exponents, so even an exponent whose units cancel out, such
    // as m/m, is refused.
    if (!exponent.UnitsText.empty()) {
        SetMessageParam(1, exponent.UnitsText);
        Report(466);
        return;
    }
    const real x = exponent.Value;
    --w_.top;
    // The range is tested before the conversion to an integer. An infinite, NaN or too large
    // exponent gives n = 0 and is then handled as a non-integer power below.
    constexpr real kLargest = std::numeric_limits<std::int32_t>::max();
    const std::int64_t n =
        std::isfinite(static_cast<double>(x)) && std::fabs(x) < kLargest ? TruncToInt64(x) : 0;
    // With x = 2.5, n is 2 and the remainder 0.5 exceeds the tolerance. Such a power of real
    // dimensions has no integer exponents and gets message 463, while a dimensionless base stays
    // as it is.
    if (!std::isfinite(static_cast<double>(x)) || std::fabs(x - static_cast<real>(n)) > 1E-6L) {
        if (base.UnitsText.empty() || AllZero(base.Exponents))
            return;
        Report(463);
        return;
    }
    if (w_.top < 1) {
        ErrorNumber = 9;
        return;
    }
    // Anything to the power zero is 1 without units, so the base's text and exponents must go
    // rather than become a text like m^0.
    if (n == 0) {
        MakeDimensionless(base);
        return;
    }
    auto raise = [n](real v) {
        return std::llabs(n) <= 1000 ? CalcIntPower(static_cast<std::int32_t>(n), v)
                                     : std::pow(v, static_cast<real>(n));
    };
    // A negative power is written in parentheses, as in m^(-2), so that the minus sign is not
    // taken for an operator between two terms.
    const std::string power = n > 0 ? std::to_string(n) : ParenthesizeText(std::to_string(n));
    // A dimensionless base keeps its empty units text: "^2" alone would read
    // as units wherever the result goes on (an exponent, a product).
    if (!base.UnitsText.empty())
        base.UnitsText = Cut(ParenthesizeProduct(base.UnitsText) + "^" + power);
    base.Value = raise(base.Value);
    base.Factor = raise(base.Factor);
    base.ExpressionText = Cut(base.ExpressionText + "^" + power);
    for (std::int32_t& d : base.Exponents) {
        // Two 32-bit numbers multiply to at most 2^62 in size, so the 64-bit product cannot
        // overflow before it is held to the int range.
        const std::int64_t product = static_cast<std::int64_t>(d) * n;
        d = static_cast<std::int32_t>(std::max<std::int64_t>(std::min<std::int64_t>(product, INT32_MAX), INT32_MIN));
    }
}

void Walker::Function(std::int32_t opcode)
{
    switch (opcode) {
    case OpBessel: Bessel(); return;
    case OpConvert: Convert(); return;
    case OpIf: If(); return;
    case OpListFunction: ListFunction(); return;
    case OpMisc1: OneArgumentFamily(); return;
    case OpUnitSystem:
        if (Has(1)) {
            UnitCheckEntry& e = Top();
            MakeDimensionless(e);
            e.IsConstant = true;
            e.ExpressionText.clear();
        }
        return;
    case OpMisc2: TwoArgumentFamily(); return;
    case OpMisc3: CopyAndConvertTemp(); return;
    case OpIntegral: Integral(); return;
    case OpInterpolate: Interpolate(); return;
    case OpLookup: Lookup(); return;
    case OpLookupCol: LookupColumnOrRow(false); return;
    case OpLookupRow: LookupColumnOrRow(true); return;
    case OpTableValue: TableValue(); return;
    default: break;
    }
    // Property calls get the whole walk state, with its position and property cursor, and are
    // checked outside this class. Code 218 lies in the range but is excluded.
    if (opcode >= OpPropertyFirst && opcode <= OpPropertyLast && opcode != 218) {
        CheckPropertyCallUnits(w_, opcode);
        return;
    }
    if (opcode >= OpElementaryFirst && opcode <= OpElementaryLast && opcode != OpArrayElement)
        Elementary(opcode);
}

void Walker::Bessel()
{
    static const char* const kNames[] = {"I0", "I1", "J0", "J1", "K0", "K1", "Y0", "Y1"};
    if (!Has(2))
        return;
    // Here and in the function families below, the lowest level holds a selector number rather
    // than an operand. The result overwrites it, so the function leaves one level in place of
    // selector and arguments.
    UnitCheckEntry& result = At(w_.top - 1);
    const UnitCheckEntry& a = Top();
    // The selector counts from 1, so 3 picks J0. A value outside 1 to 8 falls back to a general
    // name instead of reading past the table.
    const std::int64_t k = RoundToInt64(result.Value);
    const std::string name = k >= 1 && k <= 8 ? kNames[k - 1] : "Bessel";
    if (!CheckDimensionlessArgument(a, name))
        return;
    result.ExpressionText = WithArgument(name, a);
    MakeDimensionless(result);
    result.IsConstant = false;
    --w_.top;
}

void Walker::Convert()
{
    if (!Has(3))
        return;
    UnitCheckEntry& result = At(w_.top - 2);
    auto text = [](real reference) {
        // String references may carry an offset of 20000: 20005 and 5 both name string 5.
        const std::int64_t index = RoundToInt64(reference > 20000 ? reference - 20000 : reference);
        return GetStringValue(index);
    };
    const std::string from = text(At(w_.top - 1).Value);
    const std::string to = text(Top().Value);
    w_.top -= 2;
    if (ErrorNumber > 0)
        return;
    // The result has the units of target per source, so for a conversion from ft to in the text is
    // in/ft. Multiplying a length in ft by it then leaves inches.
    result.UnitsText = Cut(ParenthesizeProduct(to) + "/" + ParenthesizeProduct(from));
    // Source and target have the same dimensions when a conversion exists between them, so their
    // quotient has none and differs from 1 only in its factor.
    result.Exponents.fill(0);
    std::string factorText;
    GetConversionFactor(from, to, factorText);
    bool ok = false;
    const real f = ParseNumberText(factorText, ok);
    // An error from the conversion itself takes precedence; message 326 is for a factor text that
    // came back without an error but does not read as a number.
    if (ErrorNumber > 0)
        return;
    if (!ok) {
        SetError(326, factorText);
        return;
    }
    result.ExpressionText = factorText;
    if (f != 0) {
        // A conversion factor of 12 turns a Factor of 1 into 1/12, the size of one inch per foot.
        // A zero factor is left out to avoid dividing by it.
        result.Factor /= f;
        result.Value /= f;
    }
    result.IsConstant = false;
}

void Walker::If()
{
    if (!Has(5))
        return;
    const int base = w_.top - 4;
    const real a = At(base).Value;
    const real b = At(base + 1).Value;
    // The five levels are a, b and the results for less, equal and greater. With a = 3 and b = 2
    // the fifth level is chosen. The whole level is copied down, so only the branch picked by the
    // sample values passes its units on.
    const int chosen = a < b ? base + 2 : a == b ? base + 3 : base + 4;
    At(base) = At(chosen);
    w_.top = base;
}

void Walker::Elementary(std::int32_t opcode)
{
    if (!Has(1))
        return;
    UnitCheckEntry& a = Top();
    switch (opcode) {
    case 225:
    case 226:
    case 227:
    case 238:
    case 239:
    case 240: {
        static const char* const kNames[] = {"Exp", "Log10", "Ln"};
        static const char* const kHyperbolic[] = {"sinh", "cosh", "tanh"};
        // The names are indexed by the distance from the first code of the group: 227 gives Ln and
        // 239 gives cosh. Adding a case to the group needs a matching name.
        const std::string name = opcode <= 227 ? kNames[opcode - 225] : kHyperbolic[opcode - 238];
        if (!CheckDimensionlessArgument(a, name))
            return;
        a.ExpressionText = WithArgument(name, a);
        MakeDimensionless(a);
        a.IsConstant = false;
        return;
    }
    case 228:
    case 229:
    case 230: {
        static const char* const kNames[] = {"sin", "cos", "tan"};
        const std::string name = kNames[opcode - 228];
        // A constant angle such as sin(30) has no units to compare and is accepted. A variable has
        // to carry the angle unit of the current setting, so a dimensionless one is reported.
        if (!a.IsConstant) {
            const std::string expected = UnitSystem.Radians() ? "rad" : "deg";
            UnitExponents e{};
            SearchFromLast = false;
            const real factor = ParseUnitExpression(UpperCase(expected), e);
            if (ErrorNumber > 0)
                return;
            if (e != a.Exponents || factor != a.Factor) {
                SetMessageParam(1, name);
                SetMessageParam(2, expected);
                SetMessageParam(3, DimensionlessIfEmpty(a.UnitsText));
                Report(464);
                return;
            }
        }
        a.ExpressionText = WithArgument(name, a);
        MakeDimensionless(a);
        a.IsConstant = false;
        return;
    }
    case 231: {
        // A square root halves the exponents, so all must be even: m^2 gives m, m^3 is refused.
        // The test is for nonzero because -3 % 2 is -1 in C++.
        for (std::int32_t d : a.Exponents)
            if (d % 2 != 0) {
                Report(463);
                return;
            }
        if (!a.UnitsText.empty())
            a.UnitsText = Cut("sqrt" + ParenthesizeText(a.UnitsText));
        // The sample value may be a negative guess, so the absolute value keeps the root from
        // becoming NaN, which would upset later comparisons.
        a.Value = std::sqrt(std::fabs(a.Value));
        a.Factor = std::sqrt(std::fabs(a.Factor));
        for (std::int32_t& d : a.Exponents)
            d /= 2;
        return;
    }
    case 232:
        a.Value = std::fabs(a.Value);
        return;
    case 235:
    case 236:
    case 237: {
        static const char* const kNames[] = {"arcsin", "arccos", "arctan"};
        const std::string name = kNames[opcode - 235];
        if (!CheckDimensionlessArgument(a, name))
            return;
        a.ExpressionText = WithArgument(name, a);
        MakeDimensionless(a);
        a.IsConstant = false;
        // MakeDimensionless has cleared the exponents, so the angle is put back by hand. In
        // radians the Factor of 1 it leaves is already right.
        a.Exponents[kAngle] = 1;
        a.UnitsText = UnitSystem.Radians() ? "rad" : "deg";
        if (!UnitSystem.Radians()) {
            // The size the angle check of sin, cos and tan expects of degrees.
            UnitExponents e{};
            SearchFromLast = false;
            a.Factor = ParseUnitExpression("DEG", e);
        }
        return;
    }
    default:
        return;
    }
}

void Walker::ListFunction()
{
    if (!Has(2))
        return;
    const std::int64_t n = RoundToInt64(Top().Value);
    if (n < 1 || n + 2 > w_.top) {
        ErrorNumber = 9;
        return;
    }
    const int count = static_cast<int>(n);
    // From the bottom the levels are the selector, the arguments and their count. With three
    // arguments and top = 5, the count is on level 5, the arguments on 2 to 4 and the selector on
    // 5 - 3 - 1 = 1.
    const int subLevel = w_.top - count - 1;
    UnitCheckEntry& result = At(subLevel);
    const UnitCheckEntry& reference = At(w_.top - 1);
    // The last argument, just below the count, sets the units the others must match. What is
    // needed of it later is copied here, before top is lowered.
    const UnitExponents referenceExponents = reference.Exponents;
    const std::string referenceUnits = reference.UnitsText;
    const bool referenceConstant = reference.IsConstant;
    std::string offendingUnits;
    real lowest = 0, highest = 0, sum = 0;
    for (int k = 1; k <= count; ++k) {
        const UnitCheckEntry& a = At(w_.top - k);
        if (k == 1 || a.Value < lowest)
            lowest = a.Value;
        if (k == 1 || a.Value > highest)
            highest = a.Value;
        sum += a.Value;
        if (k > 1 && !referenceConstant && a.Exponents != referenceExponents) {
            // Serves as a flag until the loop is done. The message itself is built further down,
            // once the function's name and the units to be named are known.
            ErrorNumber = 100;
            offendingUnits = a.UnitsText;  // the lowest such argument is named
        }
    }
    const std::int64_t sub = RoundToInt64(result.Value);
    static const char* const kNames[] = {"Min( )", "Max( )", "Average( )", "Sum( )"};
    const std::string expression = sub >= 1 && sub <= 4 ? kNames[sub - 1] : "";
    switch (sub) {
    case 1: result.Value = lowest; break;
    case 2: result.Value = highest; break;
    case 3: result.Value = sum / count; break;
    case 4: result.Value = sum; break;
    default: break;
    }
    result.ExpressionText = expression;
    result.UnitsText = referenceUnits;
    w_.top = subLevel;
    if (ErrorNumber == 100) {
        SetMessageParam(1, expression);
        SetMessageParam(2, DimensionlessIfEmpty(referenceUnits));
        SetMessageParam(3, DimensionlessIfEmpty(offendingUnits));
        Report(464);
        return;
    }
    // Exponents and factor come from parsing the reference's units text again, so that text has to
    // be one the unit parser can read.
    ParseInto(result, result.UnitsText);
}

void Walker::OneArgumentFamily()
{
    if (!Has(2))
        return;
    UnitCheckEntry& result = At(w_.top - 1);
    const UnitCheckEntry& a = Top();
    const std::int64_t sub = RoundToInt64(result.Value);
    // These selectors need a dimensionless argument. Only the exponents are tested, without the
    // factor test of CheckDimensionlessArgument. The empty names in the table fill the gaps so
    // that the selector can index it directly.
    if (sub == 3 || sub == 4 || sub == 5 || sub == 8 || sub == 9) {
        if (!AllZero(a.Exponents)) {
            static const char* const kNames[] = {"", "", "", "ArcCosh", "ArcSinh", "ArcTanh", "", "", "Erf", "Erfc"};
            SetMessageParam(1, kNames[sub]);
            SetMessageParam(2, "dimensionless");
            SetMessageParam(3, DimensionlessIfEmpty(a.UnitsText));
            Report(464);
            return;
        }
        result.UnitsText.clear();
    } else if (sub == 6 || sub == 7 || (sub >= 10 && sub <= 14)) {
        MakeDimensionless(result);
        result.ExpressionText.clear();
    }
    // As a constant, the result is not compared when it stands on the right of a plus, minus or
    // equals sign.
    result.IsConstant = true;
    --w_.top;
}

void Walker::TwoArgumentFamily()
{
    if (!Has(3))
        return;
    UnitCheckEntry& result = At(w_.top - 2);
    const UnitCheckEntry& a = At(w_.top - 1);
    const UnitCheckEntry& b = Top();
    const std::int64_t sub = RoundToInt64(result.Value);
    if (sub >= 1 && sub <= 4) {
        MakeDimensionless(result);
        result.IsConstant = true;
        if (sub <= 2)
            result.ExpressionText.clear();
    } else if (sub == 5) {
        result.UnitsText = a.UnitsText;
        result.Exponents = a.Exponents;
        result.Factor = a.Factor;
        // The remainder takes the sign of the first operand: 7 and 3 give 7 - 2*3 = 1, -7 and 3
        // give -1. A zero divisor returns the first operand. The units are the first operand's
        // too.
        result.Value = b.Value != 0 ? a.Value - std::trunc(a.Value / b.Value) * b.Value : a.Value;
        result.IsConstant = false;
        result.ExpressionText = Cut("MOD(" + a.ExpressionText + "," + b.ExpressionText + ")");
    }
    w_.top -= 2;
}

void Walker::CopyAndConvertTemp()
{
    if (!Has(4))
        return;
    UnitCheckEntry& result = At(w_.top - 3);
    const real to = At(w_.top - 1).Value;
    const std::int64_t sub = RoundToInt64(result.Value);
    w_.top -= 3;
    // A reference above 20000 names the target unit as a string, 20007 being string 7, and the
    // result takes that unit. Without one, the result is treated as a dimensionless constant.
    if (sub == 2 && to > 20000) {
        result.Value = 1;
        result.UnitsText = Cut(GetStringValue(RoundToInt64(to - 20000)));
        result.ExpressionText = "ConvertTemp";
        result.IsConstant = false;
        ParseInto(result, result.UnitsText);
        return;
    }
    if (sub == 1 || sub == 2) {
        MakeDimensionless(result);
        result.IsConstant = true;
        result.ExpressionText.clear();
    }
}

void Walker::Integral()
{
    // Integrals are recognised by a serial number from 88881 to 88889 stored as a level's value; 0
    // means that the level holds none.
    auto serialAt = [&](int level) -> std::int32_t {
        if (level < 1)
            return 0;
        const std::int64_t id = RoundToInt64(At(level).Value);
        return id >= 88881 && id <= 88889 ? static_cast<std::int32_t>(id) : 0;
    };
    // The serial is the third level above the result in both layouts. A table-based integral has
    // it on top (result 1, integrand 2, variable 3, serial 4); the other form has three more
    // levels above it, so with top = 7 it is found at 7 - 3 = 4.
    std::int32_t id = w_.top >= 1 ? serialAt(w_.top) : 0;
    if (id == 0)
        id = serialAt(w_.top - 3);
    const TIntegralRec* I = nullptr;
    for (const TIntegralRec* r = w_.equation->integrals; r && !I; r = r->next)
        if (r->serialNumber == id)
            I = r;
    if (!I) {
        ErrorNumber = 331;
        return;
    }
    const int cut = I->tableBased ? 3 : 6;
    if (w_.top - cut < 1) {
        ErrorNumber = 9;
        return;
    }
    w_.top -= cut;
    // Lowering top does not clear the levels above it, so integrand and variable number can still
    // be read there. The copy keeps the integrand independent of the result being written.
    const UnitCheckEntry integrand = At(w_.top + 1);
    // This level's value is the number of the integration variable, not a quantity.
    const TVariableRec* v = CurrentModule ? CurrentModule->Variable(static_cast<std::int32_t>(RoundToInt64(At(w_.top + 2).Value))) : nullptr;
    if (!v) {
        silentEnd_ = true;
        return;
    }
    UnitCheckEntry variable;
    variable.UnitsText = Cut(ResolveStringVariableText(v->units));
    TrimBlanks(variable.UnitsText);
    if (!ParseInto(variable, variable.UnitsText)) {
        ReportUnitText(Cut(" appearing in variable " + v->name, 53));
        return;
    }
    UnitCheckEntry& result = Top();
    const std::string left = Cut(integrand.UnitsText, kOperandUnitsLength);
    const std::string right = Cut(variable.UnitsText, kOperandUnitsLength);
    if (!left.empty() && !right.empty())
        result.UnitsText = Cut(ParenthesizeProduct(left) + "*" + ParenthesizeProduct(right));
    else
        result.UnitsText = ParenthesizeProduct(left.empty() ? right : left);
    // An integral has the units of integrand times variable: m/s over s combines exponents L 1, T
    // -1 with T 1 and leaves a length.
    result.Factor = integrand.Factor * variable.Factor;
    const bool known = v->listPosition == -1 || v->listPosition == -2;
    result.Value = integrand.Value * (known ? v->value : real(v->guess));
    for (int d = 0; d < kDimensionCount; ++d)
        result.Exponents[d] = ExponentSum(integrand.Exponents[d], variable.Exponents[d]);
    result.ExpressionText =
        Cut("Integral" + ParenthesizeText(ParenthesizeSum(integrand.ExpressionText) + "," + ParenthesizeSum(v->name)));
    result.IsConstant = false;
}

// A column's units: after the first line break of a Lookup table heading,
// the units of a Parametric table column's variable, or a lookup file
// column's units; "[...]" loses its brackets.
bool Walker::ColumnUnits(UnitCheckEntry& e, std::int64_t column, const TableSource& source, std::string& units)
{
    units.clear();
    if (source.file) {
        if (column < 1 || column > static_cast<std::int64_t>(source.file->columnList.size())) {
            // Only a lookup file raises an error for a column out of range. For the two table
            // windows the units stay empty and the column counts as dimensionless.
            ErrorNumber = 153;
            return false;
        }
        units = source.file->columnList[static_cast<std::size_t>(column - 1)].units;
    } else if (source.windowKind == tkLookup) {
        if (TableColumnTitles) {
            const std::vector<std::string> titles = TableColumnTitles(tkLookup, source.tab);
            if (column >= 1 && column <= static_cast<std::int64_t>(titles.size())) {
                const std::string& title = titles[static_cast<std::size_t>(column - 1)];
                const auto brk = title.find_first_of("\r\n");
                if (brk != std::string::npos) {
                    // A carriage return with a line feed counts as one break, so the units do not
                    // begin with the line feed.
                    std::size_t from = brk + 1;
                    if (title[brk] == '\r' && from < title.size() && title[from] == '\n')
                        ++from;
                    units = title.substr(from);
                }
            }
        }
    } else if (column >= 1 && column <= static_cast<std::int64_t>(ParametricColumnVars.size()) && MainModule) {
        if (const TVariableRec* v = MainModule->Variable(ParametricColumnVars[static_cast<std::size_t>(column - 1)]))
            units = v->units;
    }
    // Blanks go first, since the brackets are recognised only at the very ends of the text.
    TrimBlanks(units);
    if (units.size() >= 2 && units.front() == '[' && units.back() == ']')
        units = units.substr(1, units.size() - 2);
    e.UnitsText = Cut(units);
    if (ParseInto(e, e.UnitsText))
        return true;
    ReportUnitText(" appearing in column " + std::to_string(column) + " of the table");
    return false;
}

void Walker::Interpolate()
{
    if (!Has(6))
        return;
    const int base = w_.top - 5;
    UnitCheckEntry& result = At(base);
    const std::int64_t sub = RoundToInt64(result.Value);
    TableSource source;
    const real table = At(base + 1).Value;
    const real first = At(base + 2).Value;
    const real second = At(base + 3).Value;
    const real flag = At(base + 4).Value;
    // The arguments were read above. Lowering top and giving the result a plain value now leaves
    // the stack in order for every early return below.
    w_.top = base;
    result.Value = 1;
    result.IsConstant = false;
    if (!ResolveLookupSource(table, source))
        return;
    std::int64_t c1 = RoundToInt64(ResolveTableColumn(TruncToInt64(first), source.file, source.identifier));
    if (ErrorNumber > 0)
        return;
    std::int64_t c2 = RoundToInt64(ResolveTableColumn(TruncToInt64(second), source.file, source.identifier));
    if (ErrorNumber > 0)
        return;
    // Selectors from 4 up give a derivative, and a negative flag exchanges its two columns:
    // (kJ)/(K) becomes (K)/(kJ). The others use the first column alone, so the order is left as it
    // is.
    if (flag < 0 && sub >= 4)
        std::swap(c1, c2);
    std::string u1, u2;
    UnitCheckEntry scratch;
    if (!ColumnUnits(scratch, c1, source, u1))
        return;
    if (sub <= 3) {
        result.UnitsText = Cut(u1);
        result.ExpressionText = "Interpolate()";
    } else {
        if (!ColumnUnits(scratch, c2, source, u2))
            return;
        result.UnitsText = Cut("(" + u1 + ")/(" + u2 + ")");
        result.ExpressionText = Cut("Differentiate(" + u1 + ", " + u2 + ")");
    }
    ParseInto(result, result.UnitsText);
}

void Walker::Lookup()
{
    if (!Has(5))
        return;
    const int base = w_.top - 4;
    UnitCheckEntry& result = At(base);
    const real table = At(base + 1).Value;
    real column = At(base + 3).Value;
    const bool named = RoundToInt64(Top().Value) != 0;
    w_.top = base;
    result.Value = 1;
    result.ExpressionText = "Lookup()";
    TableSource source;
    if (!ResolveLookupSource(table, source))
        return;
    // A nonzero top level says that the column argument still has to be resolved to a column
    // number, for example from a name.
    if (named) {
        column = ResolveTableColumn(TruncToInt64(column), source.file, source.identifier);
        if (ErrorNumber > 0)
            return;
    }
    const std::int64_t c = TruncToInt64(column);
    // A column such as 2.5 lies between two columns and has no units of its own, so the result
    // becomes a dimensionless constant.
    if (std::fabs(column - static_cast<real>(c)) > 1E-6L) {
        MakeDimensionless(result);
        result.IsConstant = true;
        return;
    }
    std::string units;
    if (!ColumnUnits(result, c, source, units))
        return;
    result.IsConstant = false;
}

void Walker::LookupColumnOrRow(bool row)
{
    const int n = row ? 5 : 4;
    if (!Has(n))
        return;
    // The result is a column or row position, which has no units, so the arguments are dropped
    // without a look.
    w_.top -= n - 1;
    UnitCheckEntry& result = Top();
    MakeDimensionless(result);
    result.IsConstant = false;
    result.ExpressionText = row ? "LookupRow()" : "LookupCol()";
}

void Walker::TableValue()
{
    if (!Has(3))
        return;
    const int base = w_.top - 2;
    UnitCheckEntry& result = At(base);
    const std::int32_t before = ErrorNumber;
    const std::string name = GetStringValue(RoundToInt64(result.Value));
    ErrorNumber = before;  // a name that is no string matches no table
    const std::int64_t rowArgument = RoundToInt64(At(base + 1).Value);
    std::int64_t c = RoundToInt64(At(base + 2).Value);
    w_.top = base;
    // The table functions are installed hooks and may be empty, so each is tested before it is
    // called. Without a Parametric table there is nothing to read and error 81 is set.
    if (!(TableWindowExists && TableWindowExists(tkParametric) && TableRowsColumns)) {
        ErrorNumber = 81;
        return;
    }
    // Zero stands for no match and also ends the search at the first tab whose caption fits,
    // ignoring case.
    std::int32_t tab = 0;
    const std::int32_t tabs = TableTabCount ? TableTabCount(tkParametric) : 0;
    for (std::int32_t i = 1; i <= tabs && tab == 0 && TableTabCaption; ++i)
        if (SameTextIgnoringCase(TableTabCaption(tkParametric, i), name))
            tab = i;
    std::int32_t rows = 0, columns = 0;
    // A column above 9000 is a string reference with that offset: 9004 means the column named by
    // string 4.
    if (c > 9000) {
        const std::string columnName = UpperCase(GetStringValue(c - 9000));
        // ParametricColumnVars has no tab of its own to ask for, so the named tab is made current
        // before its columns are searched. It stays selected afterwards.
        if (tab > 0 && CurrentTableNumber && SelectTableTab && CurrentTableNumber(tkParametric) != tab)
            SelectTableTab(tkParametric, tab);
        TableRowsColumns(tkParametric, 0, rows, columns);
        // If no column carries the name, -1 remains and the range test below turns it into error
        // 78.
        c = -1;
        for (std::int32_t j = 1; j <= columns && j <= static_cast<std::int32_t>(ParametricColumnVars.size()); ++j) {
            const TVariableRec* v = MainModule ? MainModule->Variable(ParametricColumnVars[static_cast<std::size_t>(j - 1)]) : nullptr;
            if (v && UpperCase(v->name) == columnName) {
                c = j;
                break;
            }
        }
    }
    TableRowsColumns(tkParametric, 0, rows, columns);
    if (c < 1 || c > columns) {
        ErrorNumber = 78;
        return;
    }
    // A row out of range is read as row 1. The units depend on the column alone, and the row
    // supplies just a sample value.
    const std::int64_t r = rowArgument < 1 || rowArgument > rows ? 1 : rowArgument;
    real value = NotSetValue;
    if (GetTableCell)
        value = GetTableCell(tkParametric, tab, static_cast<std::int32_t>(r), static_cast<std::int32_t>(c), 2,
                             UpperCase(w_.equation->text));
    if (ErrorNumber > 0)
        return;
    // An empty cell gives 1, a neutral sample value for the products and quotients that follow.
    result.Value = IsNotSet(value) ? 1 : value;
    std::string units;
    if (MainModule && static_cast<std::size_t>(c) <= ParametricColumnVars.size())
        if (const TVariableRec* v = MainModule->Variable(ParametricColumnVars[static_cast<std::size_t>(c - 1)]))
            units = v->units;
    TrimBlanks(units);
    result.UnitsText = Cut(units);
    result.ExpressionText = "TableValue( )";
    result.IsConstant = false;
    if (!ParseInto(result, result.UnitsText))
        ReportUnitText(" appearing in column " + std::to_string(c) + " of the table");
}

} // namespace

std::string ParenthesizeText(const std::string& s) { return "(" + s + ")"; }

std::string ParenthesizeProduct(const std::string& s)
{
    // kJ/kg becomes (kJ/kg), while plain kJ and an already enclosed (kJ/kg) stay as they are, so
    // repeated products do not pile up parentheses.
    const bool operators = s.find_first_of("*/^") != std::string::npos;
    const bool enclosed = !s.empty() && s.front() == '(' && s.back() == ')';
    return operators && !enclosed ? ParenthesizeText(s) : s;
}

std::string ParenthesizeSum(const std::string& s)
{
    // Any plus or minus sign triggers this, even one inside an exponent: x^(-2) becomes (x^(-2)),
    // which reads the same.
    return s.find_first_of("-+") != std::string::npos ? ParenthesizeText(s) : s;
}

std::string DimensionlessIfEmpty(const std::string& s) { return s.empty() ? "dimensionless" : s; }

bool UnitCheckApplies(const TEquationRec& e)
{
    int variables = 0;
    bool callOrTable = false;
    for (std::size_t i = 0; i < e.code.size(); ++i) {
        const std::int32_t w = e.code[i];
        if (w < 1) {
            // Occurrences are counted, not different variables, so x = 5 has one and is left out,
            // while x = 2*y has two and is checked.
            if (w == OperandVariable)
                ++variables;
            // This list must match the operands that take an argument word in Walker::Operand. If
            // one were left out here, its argument, say 12, would be read as an operation code.
            if (w == OperandVariable || w == OperandLocal || w == OperandGoto || w == OperandNamedConstant ||
                w == OperandImaginaryPart)
                ++i;  // the operand's argument word
            continue;
        }
        // One such call excludes the whole equation, whatever else it contains.
        if (w == OpUserFunction || w == OpModuleCall || w == OpExternalProcedureOutput || w == OpExternalFunction)
            return false;
        if ((w >= OpPropertyFirst && w <= OpPropertyLast) || w == OpInterpolate || w == OpLookup ||
            w == OpLookupCol || w == OpLookupRow || w == OpTableValue)
            callOrTable = true;
    }
    return variables >= 2 || callOrTable;
}

void CheckUnitsOfEquation(HEquation equation)
{
    // Cleared before the early return, so an equation that is not checked does not show the
    // message of the one before.
    ErrorText.clear();
    if (!equation || !UnitCheckApplies(*equation))
        return;
    // One state serves all calls, so the check must not be entered again while it runs.
    static UnitCheckWalk walk;
    // Levels keep their contents between equations, and a string operand leaves its level's
    // ExpressionText as found. Without this reset, text from an earlier equation could appear in a
    // message.
    for (UnitCheckEntry& e : walk.s) {
        e.UnitsText.clear();
        e.ExpressionText.clear();
        e.Exponents.fill(0);
        e.Factor = 1;
        e.Value = 1;
        e.IsConstant = false;
    }
    walk.top = 0;
    walk.equation = equation;
    walk.constantCursor = 0;
    walk.stringCursor = 0;
    walk.propertyCursor = equation->propertyCalls;
    // The unit parser may change the help context during the walk; the caller's value is put back
    // whether or not an error was found.
    const std::int32_t help = PendingHelpContext;
    // ErrorNumber is not cleared here. If it is already positive, the loop in Run does not start,
    // so the caller has to come with it at zero.
    Walker(walk).Run();
    PendingHelpContext = help;
    // The listing shows ErrorText: every failure gets its message there.
    if (ErrorNumber > 0 && ErrorNumber != 100 && ErrorText.empty())
        SetErrorText(LoadMessageText(ErrorNumber));
}

void InstallUnitChecker() { CheckEquationUnits = &CheckUnitsOfEquation; }

} // namespace kav
