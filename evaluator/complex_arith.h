// Complex arithmetic of complex-mode evaluation. Every operation takes the
// real and imaginary parts of its operands and writes the real and imaginary
// parts of its result; failures go to ErrorNumber.
#pragma once

namespace kav {

using real = long double;

void ComplexMultiply(real ar, real ai, real br, real bi, real& re, real& im);
// Both parts of the divisor exactly 0: error 4 and -100 - 100i.
void ComplexDivide(real ar, real ai, real br, real bi, real& re, real& im);
// e^x (cos y + i sin y), with the plain exponential.
void ComplexExp(real x, real y, real& re, real& im);
// ln r + i phi, phi in (-pi, pi] (an angle of -pi is given as +pi). A zero
// magnitude: error 6 and 0 + 0i; a magnitude that is no number: error 6 and
// -100 - 100i.
void ComplexLn(real x, real y, real& re, real& im);
void ComplexSqrt(real x, real y, real& re, real& im);
// (e^(iz) - e^(-iz)) / 2i and (e^(iz) + e^(-iz)) / 2, z in radians.
void ComplexSin(real x, real y, real& re, real& im);
void ComplexCos(real x, real y, real& re, real& im);

// One elementary function (opcodes 225 to 240 except 233 and 234) in complex
// evaluation, in place. sin, cos and tan convert the real part from degrees
// when UnitSystem uses degrees. arccos and arctan have no complex form: error
// 261 with MessageParams[1] "ARCCOS is" or "ARCTAN is". Another opcode: error 9.
void ComplexElementaryFunction(int opcode, real& re, real& im);

// Sub-codes of the complex-number functions (opcode 202).
enum ComplexPartSubCode : int {
    cpReal = 1, cpImag = 2, cpMagnitude = 3, cpAngle = 4, cpAngleDeg = 5, cpAngleRad = 6, cpConj = 7, cpCis = 8,
};
// real, imag, magnitude, angle (in the unit system's angle unit), angleDeg,
// angleRad, Conj and cis (its angle the real part, in the unit system's unit),
// in place. The check of the complex-algebra preference is the caller's.
// Another sub-code leaves the value as it is.
void ComplexPartFunction(int subCode, real& re, real& im);

} // namespace kav
