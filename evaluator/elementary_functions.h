// The numerical routines behind the built-in functions: the guarded
// exponential, erf and erfc, tan, arcsin and arccos with their clamps,
// ConvertTEMP, the logical operands of AND and OR, and the real forms of the
// elementary functions and of the numeric members of the one- and
// two-argument families.
//
// Each routine takes and returns 80-bit values and reports a domain error
// through ErrorNumber (and, where stated, PendingHelpContext and
// MessageParams); it still returns the stated value, and the interpreter ends
// the evaluation. Stack handling, ending the evaluation and the complex forms
// belong to the interpreter (complex forms: evaluator/complex_arith.h).
#pragma once

#include <cstdint>

namespace kav {

using real = long double;

// pi as the equation language uses it (12 digits), and half of it as stored.
constexpr real kPi12 = 3.14159265359L;
constexpr real kHalfPi12 = 1.570796326795L;
// The exact half pi: what 90 degrees converts to, and what the inverse
// functions return at their ends so that arcsin(1) is 90 degrees exactly.
constexpr real kHalfPi = 3.14159265358979323846264338327950288L / 2;

// Opcodes of the elementary functions.
enum ElementaryOpcode : int {
    opExp = 225, opLog10 = 226, opLn = 227, opSin = 228, opCos = 229, opTan = 230, opSqrt = 231, opAbs = 232,
    opArcSin = 235, opArcCos = 236, opArcTan = 237, opSinh = 238, opCosh = 239, opTanh = 240,
};

// Sub-codes of the one-argument family (opcode 247) with numeric results.
enum OneArgumentSubCode : int {
    scRound = 1, scTrunc = 2, scArcCosh = 3, scArcSinh = 4, scArcTanh = 5, scErf = 8, scErfc = 9, scStep = 10,
};
// Sub-codes of the two-argument family (opcode 249) with numeric results.
enum TwoArgumentSubCode : int { scRandom = 4, scMod = 5 };

// e^x; 0 below -10000 (and for a value that is no number); above 10000
// error 323 and 1.
real GuardedExp(real x);
real ErrorFunction(real x);
real ComplementaryErrorFunction(real x);
// sin/cos of x in radians; exactly kHalfPi12 or the exact half pi gives InfinityValue.
real CalcTan(real x);
// Clamped: x >= 1 gives half pi, x <= -1 gives minus half pi (0 and pi for arccos).
real CalcArcSin(real x);
real CalcArcCos(real x);

// ConvertTEMP(from, to, T): from and to are StringValueList indices (above
// 20000: the index plus 20000) of the scale letters C, F, K or R. Error 496
// with help context 323 and the result -999 for any other text.
real ConvertTemperature(real from, real to, real t);

// The operands of AND and OR, rounded to whole numbers in place; false with
// error 380 (help context 176) when either is other than 0 or 1.
bool CheckLogicalOperands(real& a, real& b);
// AND and OR of checked operands.
real LogicalAnd(real a, real b);
real LogicalOr(real a, real b);

// One elementary function (opcodes 225 to 240 except 233 and 234) in real
// evaluation, with the angle conversion of UnitSystem. Errors: 6 (log10, ln
// of x <= 0, result -100), 8 (sqrt of x < 0), 11 (arcsin, arccos of |x| > 1),
// 323 (exp and the hyperbolic functions above 10000). Another opcode: error 9.
real ElementaryFunction(int opcode, real x);
// sin and cos of an angle already in radians; 0 at magnitudes of 2^63 and beyond.
real CalcSin(real x);
real CalcCos(real x);
real CalcSinh(real x);
real CalcCosh(real x);

// The numeric members of the one-argument family (opcode 247): round, Trunc,
// arccosh (error 329, result 1, for x < 1), arcsinh, arctanh (error 330,
// result 1, for |x| >= 1), erf, erfc, step. Any other sub-code is its own result.
real OneArgumentFunction(int subCode, real x);
real CalcArcCosh(real x);
real CalcArcSinh(real x);
real CalcArcTanh(real x);
// Toward zero (the same as through a 64-bit integer wherever that holds the value).
real CalcTrunc(real x);

// Mod(a, b) = a - Trunc(a / b) * b, with the sign of a; error 4 and -999 for b = 0.
real CalcMod(real a, real b);

} // namespace kav
