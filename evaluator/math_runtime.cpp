/*
 * Runs the built-in functions as stack operations: a handler checks that its operands are there,
 * reads the sub-code lying under the arguments where the opcode has one, and leaves the result in
 * the lowest slot it consumed. Errors travel through the global ErrorNumber, and the returned
 * outcome tells the interpreter to go on or to end the evaluation. In complex mode a value has a
 * partner on the imaginary stack, so both depths must move by the same amount.
 * InstallBuiltinFunctionHandlers connects the handlers to their opcodes and must run before these
 * opcodes are evaluated.
 */
#include "evaluator/math_runtime.h"

#include "compiler/compiled_code.h"
#include "evaluator/bessel.h"
#include "evaluator/complex_arith.h"
#include "evaluator/elementary_functions.h"
#include "evaluator/string_functions.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "variables/unit_system.h"

#include <limits>

namespace kav {

namespace {

using Outcome = HandlerOutcome;

// A number that does not fit an int becomes 0, not the nearest limit. Plain narrowing could turn a
// huge sub-code into a valid small one: 4294967297 would become 1.
int ClampToInt(std::int64_t n)
{
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(n);
}


// Tests two ranges of consecutive opcodes, so the result depends on the order in which the opcode
// constants are numbered.
bool AngleDependent(std::int32_t opcode)
{
    return (opcode >= opSin && opcode <= opTan) || (opcode >= opArcSin && opcode <= opArcTan);
}

// 225..240 except 233 and 234.
Outcome RunElementary(EvaluationFrame& f, std::int32_t opcode)
{
    if (!HasOperands(f, 1))
        return Outcome::Continue;
    if (f.complex) {
        if (!f.BalanceComplexStacks())
            return Outcome::EndEvaluation;
        real& re = f.values[f.depth];
        real& im = f.imaginary[f.imaginaryDepth];
        ComplexElementaryFunction(opcode, re, im);
        // Error 261 replaces the value with the marker but lets the evaluation continue; errors 6
        // and 8 stop it at once.
        if (ErrorNumber == 261) {
            re = ErrorMarkerValue;
            im = 0;
            f.result = ErrorMarkerValue;
        } else if (ErrorNumber == 6 || ErrorNumber == 8) {
            f.result = re;
            return Outcome::EndEvaluation;
        }
        return Outcome::Continue;
    }
    if (AngleDependent(opcode))
        UnitSettingsUsed = true;
    real& x = f.values[f.depth];
    x = ElementaryFunction(opcode, x);
    if (ErrorNumber == 6 || ErrorNumber == 8) {
        f.result = x;
        return Outcome::EndEvaluation;
    }
    return Outcome::Continue;
}

// 233: sub-code, the values, the count.
Outcome RunListFunction(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 2))
        return Outcome::Continue;
    // The count is on top, the values lie below it and the sub-code below them. For the maximum of
    // 3 and 7 the stack holds 2, 3, 7, 2 from the bottom: the loop reads 7 and 3, the depth drops
    // by 3, and the slot that held sub-code 2 receives 7.
    const std::int64_t count = RoundedOperand(f, 0);
    if (f.complex) {
        // A count that does not fit the stack makes the whole stack count as consumed, so the
        // error marker then lands in slot 1.
        const std::int64_t consumed = count >= 0 && count + 2 <= f.depth ? count + 2 : f.depth;
        SetNoComplexForm(f, static_cast<int>(consumed), "MIN and MAX are");
        return Outcome::Continue;
    }
    // The call needs count + 2 slots: the values, the count and the sub-code. This check keeps the
    // reads below inside the stack.
    if (count < 1 || count + 2 > f.depth) {
        ErrorNumber = 9;
        return Outcome::Continue;
    }
    if (f.listCallCursor)
        f.listCallCursor = f.listCallCursor->next;
    const int c = static_cast<int>(count);
    // The search starts from NotSetValue and its negative, which relies on NotSetValue being
    // larger than the values compared.
    real lowest = NotSetValue;
    real highest = -NotSetValue;
    real sum = 0;
    for (int k = 1; k <= c; ++k) {
        const real v = f.values[f.depth - k];
        if (v < lowest)
            lowest = v;
        if (!(v <= highest))
            highest = v;
        sum += v;
    }
    f.depth -= c + 1;
    real& slot = f.values[f.depth];
    switch (RoundToInt64(slot)) {
    case 1: slot = lowest; break;
    case 2: slot = highest; break;
    case 3: slot = sum / c; break;
    case 4: slot = sum; break;
    default: break;  // the sub-code stays as the result
    }
    return Outcome::Continue;
}

// 200: sub-code 1..8, value.
Outcome RunBessel(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 2))
        return Outcome::Continue;
    if (f.complex) {
        SetNoComplexForm(f, 2, "Bessel functions are ");
        return Outcome::EndEvaluation;
    }
    const int subCode = ClampToInt(RoundedOperand(f, 1));
    const real x = f.values[f.depth];
    --f.depth;
    f.values[f.depth] = BesselFunction(subCode, x);
    return Outcome::Continue;
}

// 204: if(A, B, X, Y, Z), compared exactly.
Outcome RunIf(EvaluationFrame& f, std::int32_t)
{
    if (f.complex && !f.BalanceComplexStacks())
        return Outcome::EndEvaluation;
    if (!HasOperands(f, 5))
        return Outcome::Continue;
    // In if(1, 2, 10, 20, 30), A and B are at offsets 4 and 3. As 1 < 2 the chosen offset is 2,
    // which picks 10 and leaves it in A's slot; equal numbers would pick 20. Z is taken otherwise,
    // also when A or B is NaN. In complex mode only the real parts are compared.
    const real a = f.values[f.depth - 4];
    const real b = f.values[f.depth - 3];
    const int chosen = a < b ? 2 : (a == b ? 1 : 0);  // offset below the top: X, Y or Z
    const real value = f.values[f.depth - chosen];
    f.depth -= 4;
    f.values[f.depth] = value;
    if (f.complex) {
        // The chosen value keeps its imaginary part, so the stacks stay paired.
        const real imaginary = f.imaginary[f.imaginaryDepth - chosen];
        f.imaginaryDepth -= 4;
        f.imaginary[f.imaginaryDepth] = imaginary;
    }
    return Outcome::Continue;
}

// 248: the number of a UnitSystem keyword.
Outcome RunUnitSystem(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 1))
        return Outcome::Continue;
    f.values[f.depth] = UnitSystemHasSetting(RoundedOperand(f, 0)) ? 1 : 0;
    if (f.complex)
        f.FinishRealResultInComplex();
    return Outcome::Continue;
}

// 202: real, imag, magnitude, angle, angleDeg, angleRad, Conj, cis.
Outcome RunComplexPart(EvaluationFrame& f, std::int32_t)
{
    // Outside complex mode the stack is still reduced to one marker. Error 262 is set last, so it
    // replaces the error 9 that HasOperands may have set.
    if (!Preferences.ComplexMode()) {
        if (HasOperands(f, 2)) {
            f.depth -= 1;
            f.values[f.depth] = ErrorMarkerValue;
        }
        f.result = ErrorMarkerValue;
        PendingHelpContext = 207;
        ErrorNumber = 262;
        return Outcome::EndEvaluation;
    }
    if (!f.BalanceComplexStacks())
        return Outcome::EndEvaluation;
    if (!HasOperands(f, 2))
        return Outcome::Continue;
    const int subCode = ClampToInt(RoundedOperand(f, 1));
    real re = f.values[f.depth];
    real im = f.imaginary[f.imaginaryDepth];
    ComplexPartFunction(subCode, re, im);
    // Both stacks lose one entry, so the result pair goes into the sub-code's slots.
    --f.depth;
    --f.imaginaryDepth;
    f.values[f.depth] = re;
    f.imaginary[f.imaginaryDepth] = im;
    return Outcome::Continue;
}

// 203: sub-code 1, magnitude, angle.
Outcome RunPolarToRect(EvaluationFrame& f, std::int32_t)
{
    if (!Preferences.ComplexMode()) {
        if (HasOperands(f, 3)) {
            f.depth -= 2;
            f.values[f.depth] = ErrorMarkerValue;
        }
        f.result = ErrorMarkerValue;
        ErrorNumber = 262;
        return Outcome::EndEvaluation;
    }
    if (!f.BalanceComplexStacks())
        return Outcome::EndEvaluation;
    if (!HasOperands(f, 3))
        return Outcome::Continue;
    if (RoundedOperand(f, 2) != 1) {
        --f.depth;
        --f.imaginaryDepth;
        return Outcome::Continue;
    }
    // Both operands are copied before the depths change. Afterwards the depths point at the
    // sub-code's slots, where the two parts of the result are written.
    const real magnitude = f.values[f.depth - 1];
    const real angle = f.values[f.depth];
    f.depth -= 2;
    f.imaginaryDepth -= 2;
    PolarToRectangular(magnitude, angle * UnitSystem.AngleFactor(), f.values[f.depth], f.imaginary[f.imaginaryDepth]);
    return Outcome::Continue;
}

// The text only fills the message of error 261. The fallback ends in "is" because the message
// continues with "not implemented".
const char* OneArgumentName(std::int64_t subCode)
{
    switch (subCode) {
    case 1: return "ROUND";
    case 2: return "TRUNC";
    case 3: return "ARCCOSH";
    case 4: return "ARCSINH";
    case 5: return "ARCTANH";
    case 6: return "STRINGVAL";
    case 7: return "STRING$";
    case 8: return "ERF";
    case 9: return "ERFC";
    case 10: return "STEP";
    case 11: return "LOWERCASE$";
    case 12: return "UPPERCASE$";
    case 13: return "STRINGLEN";
    case 14: return "NTABLEROWS";
    default: return "This function is";
    }
}

// Must agree with the numeric cases of RunOneArgumentFamily: a sub-code in neither place reaches
// its default branch and is itself returned as the result.
bool IsOneArgumentString(std::int64_t subCode)
{
    return subCode == 6 || subCode == 7 || (subCode >= 11 && subCode <= 14);
}

// 247: sub-code, value.
Outcome RunOneArgumentFamily(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 2))
        return Outcome::Continue;
    const std::int64_t subCode = RoundedOperand(f, 1);
    if (f.complex) {
        SetNoComplexForm(f, 2, OneArgumentName(subCode));
        return Outcome::EndEvaluation;
    }
    // The string handler takes over before the depth changes, so it finds both the sub-code and
    // the value on the stack.
    if (IsOneArgumentString(subCode))
        return RunOneArgumentString(f, static_cast<int>(subCode));
    const real x = f.values[f.depth];
    --f.depth;
    real& slot = f.values[f.depth];
    switch (subCode) {
    case scRound: case scTrunc: case scArcCosh: case scArcSinh: case scArcTanh: case scErf: case scErfc: case scStep:
        slot = OneArgumentFunction(static_cast<int>(subCode), x);
        break;
    default:
        break;  // the sub-code stays as the result
    }
    // Only errors 329 and 330 end the evaluation here; another error stays in ErrorNumber and the
    // outcome is still Continue.
    if (ErrorNumber == 329 || ErrorNumber == 330) {
        f.result = slot;
        return Outcome::EndEvaluation;
    }
    return Outcome::Continue;
}

const char* TwoArgumentName(std::int64_t subCode)
{
    switch (subCode) {
    case 1: return "CONCAT$";
    case 2: return "STRINGPOS";
    case 3: return "INTEGRALVALUE";
    case 4: return "RANDOM";
    case 5: return "MOD";
    default: return "This function is";
    }
}

// 249: sub-code, a, b.
Outcome RunTwoArgumentFamily(EvaluationFrame& f, std::int32_t)
{
    if (!HasOperands(f, 3))
        return Outcome::Continue;
    const std::int64_t subCode = RoundedOperand(f, 2);
    // INTEGRALVALUE is split off before the complex check and before operands are removed, so its
    // handler gets the stack untouched in real and complex mode alike.
    if (subCode == 3) {
        if (!IntegralValueHandler) {
            SetNotHandledYet("IntegralValue", "evaluated");
            return Outcome::Continue;
        }
        return IntegralValueHandler(f);
    }
    if (f.complex) {
        SetNoComplexForm(f, 3, TwoArgumentName(subCode));
        return Outcome::EndEvaluation;
    }
    if (subCode == 1 || subCode == 2)
        return RunTwoArgumentString(f, static_cast<int>(subCode));
    const real a = f.values[f.depth - 1];
    const real b = f.values[f.depth];
    f.depth -= 2;
    real& slot = f.values[f.depth];
    switch (subCode) {
    case scRandom:
        // Only the statements of a Function or Procedure may draw numbers.
        if (f.functionNumber < 1) {
            ErrorNumber = 623;
            slot = ErrorMarkerValue;
        } else {
            // A uniform number u is mapped to a + u * (b - a): with a = 2, b = 6 and u = 0.25 the
            // result is 3.
            slot = a + platform::Current().random->NextUniform() * (b - a);
        }
        break;
    case scMod:
        slot = CalcMod(a, b);
        break;
    default:
        break;  // the sub-code stays as the result
    }
    return Outcome::Continue;
}

} // namespace

// The depth is also the index of the top value, with the first value in slot 1. On failure the
// stack stays as it is and the caller decides how to return.
bool HasOperands(EvaluationFrame& f, int n)
{
    if (f.depth >= n)
        return true;
    ErrorNumber = 9;
    return false;
}

// There is no bounds check: the caller must first make sure that at least k + 1 values are on the
// stack.
std::int64_t RoundedOperand(const EvaluationFrame& f, int k)
{
    return RoundToInt64(f.values[f.depth - k]);
}

void SetNoComplexForm(EvaluationFrame& f, int consumed, const char* what)
{
    SetError(261, what);
    // With 3 slots consumed at depth 5 the depth becomes 3, the lowest slot of the call. If the
    // stack holds fewer values than that, the depth stays and the marker overwrites the current
    // top.
    if (consumed >= 1 && f.depth >= consumed)
        f.depth -= consumed - 1;
    f.values[f.depth] = ErrorMarkerValue;
    f.result = ErrorMarkerValue;
    // The imaginary stack has its own upper limit, so the complex result is completed only at a
    // depth within it.
    if (f.complex && f.depth <= kImaginaryStackTop)
        f.FinishRealResultInComplex();
}

// The keywords form the groups 1-2, 3-4, 5-6, 7-10 and 11-14, and in each group exactly one is
// true. The last two groups combine the English flag with a second one: English units with
// absolute temperature give true for 14 and false for 11, 12 and 13.
bool UnitSystemHasSetting(std::int64_t k)
{
    const TUnitSystemRec& u = UnitSystem;
    const bool english = u.EnglishUnits();
    switch (k) {
    case 1: return !english;
    case 2: return english;
    case 3: return !u.MolarBasis();
    case 4: return u.MolarBasis();
    case 5: return !u.Radians();
    case 6: return u.Radians();
    case 7: return !english && !u.BarOrAtm();
    case 8: return !english && u.BarOrAtm();
    case 9: return english && !u.BarOrAtm();
    case 10: return english && u.BarOrAtm();
    case 11: return !english && !u.AbsoluteTemperature();
    case 12: return !english && u.AbsoluteTemperature();
    case 13: return english && !u.AbsoluteTemperature();
    case 14: return english && u.AbsoluteTemperature();
    default: return false;
    }
}

void InstallBuiltinFunctionHandlers()
{
    OpcodeHandlers[OpMessage] = RunMessageStatement;
    OpcodeHandlers[OpBessel] = RunBessel;
    OpcodeHandlers[OpConvert] = RunConvert;
    OpcodeHandlers[OpComplex] = RunComplexPart;
    OpcodeHandlers[OpPolarToRect] = RunPolarToRect;
    OpcodeHandlers[OpIf] = RunIf;
    // The range contains two opcodes that RunElementary does not handle. The list function gets
    // its own handler below, and the array element's entry is not touched, so a handler set
    // elsewhere survives.
    for (std::int32_t op = OpElementaryFirst; op <= OpElementaryLast; ++op)
        if (op != OpListFunction && op != OpArrayElement)
            OpcodeHandlers[op] = RunElementary;
    OpcodeHandlers[OpListFunction] = RunListFunction;
    OpcodeHandlers[OpMisc1] = RunOneArgumentFamily;
    OpcodeHandlers[OpUnitSystem] = RunUnitSystem;
    OpcodeHandlers[OpMisc2] = RunTwoArgumentFamily;
    OpcodeHandlers[OpMisc3] = RunCopyAndConvertTemp;
}

} // namespace kav
