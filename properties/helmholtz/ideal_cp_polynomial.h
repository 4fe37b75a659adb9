// The ideal part of the fluid types that give an ideal-gas heat capacity
// polynomial and a reference state in place of alpha0 (isopentane, RC318,
// n-pentane, R23): cp0 in kJ/kg-K is sum c_k T^k, or sum c_k u^k with
// u = Tr/T; with the reference temperature T0 and pressure P0, and h and s
// at the reference state,
//   alpha0 = ln(delta T/(delta0 T0)) + (h_ref + M dh)/(R T) - (s_ref + M ds)/R - 1,
// delta0 = vc P0 M/(R T0), dh and ds the integrals of cp0 dT and cp0/T dT from
// T0 to T in closed form. The ideal part thereby fixes the zero of h and s.
#pragma once

#include "properties/helmholtz/helmholtz_data.h"
#include "properties/helmholtz/helmholtz_fluid.h"

#include <vector>

namespace kav {

class IdealCpPolynomial {
public:
    // From the sections ideal_cp_polynomial (k, c) and ideal_reference
    // (variable T or tau; T0, P0; h_ref, s_ref per kmol or h_ref_mass,
    // s_ref_mass per kg; Tr, the reducing temperature of u, the fluid's Tc
    // when absent).
    static IdealCpPolynomial FromFile(const CoefficientFile& file);

    // alpha0 at (tau, delta) of the fluid (its Tc, vc, R and M).
    real Alpha(const THelmholtzFluid& fluid, real tau, real delta) const;
    // cp0 in kJ/kg-K.
    real Cp0(const THelmholtzFluid& fluid, real T) const;

private:
    bool inTau_ = false;
    std::vector<real> c_;
    real Tr_ = 0;  // 0: the fluid's Tc
    real T0_ = 0, P0_ = 0;
    real href_ = 0, sref_ = 0;  // per kmol, or per kg when perMass_
    bool perMass_ = false;
};

} // namespace kav
