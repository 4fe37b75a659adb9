#include "evaluator/complex_arith.h"

#include "evaluator/elementary_functions.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "variables/unit_system.h"

#include <cmath>

namespace kav {

void ComplexMultiply(real ar, real ai, real br, real bi, real& re, real& im)
{
    const real r = ar * br - ai * bi;
    const real i = ar * bi + ai * br;
    re = r;
    im = i;
}

void ComplexDivide(real ar, real ai, real br, real bi, real& re, real& im)
{
    if (br == 0 && bi == 0) {
        ErrorNumber = 4;
        re = -100;
        im = -100;
        return;
    }
    const real d = br * br + bi * bi;
    const real r = (ar * br + ai * bi) / d;
    const real i = (ai * br - ar * bi) / d;
    re = r;
    im = i;
}

void ComplexExp(real x, real y, real& re, real& im)
{
    const real m = std::exp(x);
    re = m * std::cos(y);
    im = m * std::sin(y);
}

void ComplexLn(real x, real y, real& re, real& im)
{
    real r = 0, phi = 0;
    RectangularToPolar(x, y, r, phi);
    re = -100;
    im = -100;
    if (r > 0) {
        re = std::log(r);
        im = phi;
        return;
    }
    ErrorNumber = 6;
    if (!std::isnan(r)) {
        re = 0;
        im = 0;
    }
}

void ComplexSqrt(real x, real y, real& re, real& im)
{
    real r = 0, phi = 0;
    RectangularToPolar(x, y, r, phi);
    const real s = std::sqrt(r);
    re = s * std::cos(phi / 2);
    im = s * std::sin(phi / 2);
}

namespace {

// e^(iz) and e^(-iz) of z = x + iy.
void ExpOfIZ(real x, real y, real& pr, real& pi, real& mr, real& mi)
{
    ComplexExp(-y, x, pr, pi);
    ComplexExp(y, -x, mr, mi);
}

} // namespace

void ComplexSin(real x, real y, real& re, real& im)
{
    real pr, pi, mr, mi;
    ExpOfIZ(x, y, pr, pi, mr, mi);
    ComplexDivide(pr - mr, pi - mi, 0, 2, re, im);
}

void ComplexCos(real x, real y, real& re, real& im)
{
    real pr, pi, mr, mi;
    ExpOfIZ(x, y, pr, pi, mr, mi);
    re = (pr + mr) / 2;
    im = (pi + mi) / 2;
}

namespace {

// The real part of a trigonometric argument, from degrees when the unit system asks.
real ToRadians(real x)
{
    return x * UnitSystem.AngleFactor();
}

void NoComplexForm(const char* name)
{
    SetError(261, name);
}

} // namespace

void ComplexElementaryFunction(int opcode, real& re, real& im)
{
    const real x = re, y = im;
    switch (opcode) {
    case opExp:
        ComplexExp(x, y, re, im);
        return;
    case opLog10: {
        ComplexLn(x, y, re, im);
        const real ln10 = std::log(10.0L);
        re /= ln10;
        im /= ln10;
        return;
    }
    case opLn:
        ComplexLn(x, y, re, im);
        return;
    case opSin:
        ComplexSin(ToRadians(x), y, re, im);
        return;
    case opCos:
        ComplexCos(ToRadians(x), y, re, im);
        return;
    case opTan: {
        real sr, si, cr, ci;
        ComplexSin(ToRadians(x), y, sr, si);
        ComplexCos(ToRadians(x), y, cr, ci);
        ComplexDivide(sr, si, cr, ci, re, im);
        return;
    }
    case opSqrt:
        ComplexSqrt(x, y, re, im);
        return;
    case opAbs:
        re = std::sqrt(x * x + y * y);
        im = 0;
        return;
    case opArcSin: {
        // -i ln(iz + sqrt(1 - z^2))
        real sr, si;
        ComplexSqrt(1 - (x * x - y * y), -2 * x * y, sr, si);
        real lr, li;
        ComplexLn(-y + sr, x + si, lr, li);
        re = li;
        im = -lr;
        return;
    }
    case opArcCos:
        NoComplexForm("ARCCOS is");
        return;
    case opArcTan:
        NoComplexForm("ARCTAN is");
        return;
    case opSinh:
        re = std::cos(y) * CalcSinh(x);
        im = std::sin(y) * CalcCosh(x);
        return;
    case opCosh:
        re = std::cos(y) * CalcCosh(x);
        im = std::sin(y) * CalcSinh(x);
        return;
    case opTanh: {
        const real sr = std::cos(y) * CalcSinh(x), si = std::sin(y) * CalcCosh(x);
        const real cr = std::cos(y) * CalcCosh(x), ci = std::sin(y) * CalcSinh(x);
        ComplexDivide(sr, si, cr, ci, re, im);
        return;
    }
    default:
        ErrorNumber = 9;
        return;
    }
}

void ComplexPartFunction(int subCode, real& re, real& im)
{
    const real x = re, y = im;
    real r = 0, phi = 0;
    RectangularToPolar(x, y, r, phi);
    switch (subCode) {
    case cpReal: re = x; im = 0; return;
    case cpImag: re = 0; im = y; return;
    case cpMagnitude: re = std::sqrt(x * x + y * y); im = 0; return;
    case cpAngle: re = phi / UnitSystem.AngleFactor(); im = 0; return;
    case cpAngleDeg: re = phi / kRadiansPerDegree; im = 0; return;
    case cpAngleRad: re = phi; im = 0; return;
    case cpConj: re = x; im = -y; return;
    case cpCis: {
        const real t = ToRadians(x);
        re = std::cos(t);
        im = std::sin(t);
        return;
    }
    default: return;
    }
}

} // namespace kav
