// THelmholtzFluid: the base of the real fluids whose properties come from an
// equation of state written as a reduced Helmholtz energy
// alpha(tau, delta) = alpha0 + alphar, tau = Tc/T, delta = rho vc.
//
// A fluid type stores its constants in its constructor and supplies the
// Helmholtz energy and the saturation ancillaries through the virtual
// operations below; the state solver (helmholtz_state.h), the property
// functions, the transport correlations and the plot curves are written once
// on top of them. Inside the family everything is SI per unit mass: K, kPa,
// kg/m^3, m^3/kg, kJ/kg, kJ/kg-K; R in kJ/kmol-K, M in kg/kmol.
#pragma once

#include "properties/helmholtz/helmholtz_equation.h"
#include "runtime/arithmetic.h"

#include <cstdint>

namespace kav {

class THelmholtzFluid {
public:
    virtual ~THelmholtzFluid() = default;

    // Constants, stored by each type's constructor.
    std::int32_t FluidId = 0;        // the state cache's key; as a rule the substance row
    real PlotTmin = 0, PlotTmax = 0; // temperature span of the property-plot curves, K
    bool RangeCheckOff = false;      // the state solver skips its range check while set
    real SigmaTmin = 0;              // K; negative: no surface tension data
    real SigmaTmax = 0;              // K
    real Sigma[3] = {0, 0, 0};       // N/m
    real SigmaExp[3] = {0, 0, 0};    // sigma = sum Sigma[i] (1 - T/Tc)^SigmaExp[i]
    real R = 0;                      // kJ/kmol-K, the formulation's own
    real Tc = 0, Pc = 0, vc = 0;     // K, kPa, m^3/kg
    real M = 0;                      // kg/kmol
    real Tmin = 0, Tmax = 0;         // range check, K
    real Pmax = 0;                   // range check, kPa

    real GasConstant() const { return R / M; }  // kJ/kg-K

    // The Helmholtz energy: always (tau, delta).
    virtual real IdealAlpha(real tau, real delta) = 0;
    virtual real ResidualAlpha(real tau, real delta) = 0;
    // Defaults: central differences with relative steps (0.1 % for alphar,
    // 0.01 % for alpha0 in tau); types with exact derivatives override them.
    virtual real ResidualAlphaDelta(real tau, real delta);
    virtual real IdealAlphaTau(real tau, real delta);
    virtual real ResidualAlphaTau(real tau, real delta);

    // Saturation ancillaries, SI, called only at or below Tc.
    virtual real SatPressure(real T) = 0;         // kPa
    virtual real SatTemperature(real P);          // K; default: secant inversion of SatPressure
    virtual real SatLiquidDensity(real T) = 0;    // kg/m^3
    virtual real SatVaporDensity(real T) = 0;     // kg/m^3

    // A density on the saturation line at T: the equation of state's pressure
    // made equal to SatPressure(T) by a secant iteration from rho0; rho0 when
    // that does not converge within 15 steps. Sets no error.
    real SatDensityAtT(real T, real rho0);
};

// A fluid whose Helmholtz energy is given wholly by a coefficient file: the
// five Helmholtz operations are the exact sums of its tables. The equation is
// shared by every object of a type and lives as long as the program.
class THelmholtzEquationFluid : public THelmholtzFluid {
public:
    real IdealAlpha(real tau, real delta) override;
    real ResidualAlpha(real tau, real delta) override;
    real ResidualAlphaDelta(real tau, real delta) override;
    real IdealAlphaTau(real tau, real delta) override;
    real ResidualAlphaTau(real tau, real delta) override;

    // Several outputs of each part in one pass (HelmholtzOutput flags).
    HelmholtzDerivatives ResidualTerms(real tau, real delta, unsigned select) const
    {
        return residual_->Evaluate(tau, delta, select);
    }
    HelmholtzDerivatives IdealTerms(real tau, real delta, unsigned select) const
    {
        return ideal_->Evaluate(tau, delta, select);
    }

protected:
    // The parts of one coefficient file, loaded on first use.
    struct Equation {
        ResidualHelmholtz residual;
        IdealHelmholtz ideal;
    };
    static const Equation& LoadEquation(const char* fileName);
    void UseEquation(const Equation& equation)
    {
        residual_ = &equation.residual;
        ideal_ = &equation.ideal;
    }

private:
    const ResidualHelmholtz* residual_ = nullptr;
    const IdealHelmholtz* ideal_ = nullptr;
};

} // namespace kav
