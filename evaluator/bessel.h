// The Bessel functions I0, I1, J0, J1, K0, K1, Y0 and Y1 of one real argument
// (opcode 200, sub-codes 1 to 8 in that order): the polynomial
// approximations of Abramowitz and Stegun, Handbook of Mathematical
// Functions, formulas 9.4.1 to 9.4.6 and 9.8.1 to 9.8.8.
//
// A refused argument gives 0 and error 226 with the function's name in
// MessageParams[1] and its help context.
#pragma once

namespace kav {

using real = long double;

enum BesselSubCode : int {
    bsI0 = 1, bsI1 = 2, bsJ0 = 3, bsJ1 = 4, bsK0 = 5, bsK1 = 6, bsY0 = 7, bsY1 = 8,
};

real BesselI0(real x);  // -3.75 <= x
real BesselI1(real x);  // -3.75 <= x
real BesselJ0(real x);  // -3 <= x
real BesselJ1(real x);  // -3 <= x
real BesselK0(real x);  // 0 < x
real BesselK1(real x);  // 0 < x
real BesselY0(real x);  // 0 < x
real BesselY1(real x);  // 0 < x

// The function of a sub-code; another sub-code: error 9, result 0.
real BesselFunction(int subCode, real x);

} // namespace kav
