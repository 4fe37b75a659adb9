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
#include "properties/helmholtz/saturation_range.h"
#include "properties/substance.h"
#include "runtime/arithmetic.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace kav {

// A step of the Illinois form of regula falsi: c, with F(c), replaces the
// end of the bracket whose F has its sign; the end kept twice running has
// its F halved, so that the bracket closes from both sides.
inline void IllinoisStep(real& a, real& b, real& Fa, real& Fb, int& side, real c, real Fc)
{
    if ((Fc > 0) == (Fb > 0)) {
        b = c;
        Fb = Fc;
        if (side == 1)
            Fa /= 2;
        side = 1;
    } else {
        a = c;
        Fa = Fc;
        if (side == -1)
            Fb /= 2;
        side = -1;
    }
}

class THelmholtzFluid : public TSubstance {
public:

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
    // Set by a type whose equation of state has dense liquids of negative cv
    // within the range (methanol's, below some 200 K above 430 MPa, where
    // the real fluid is solid): the state solver then checks every liquid
    // state it finds and refuses those.
    bool UnstableDenseLiquids = false;
    // Where the type's saturated and two-phase states hold against its
    // equation's own phase equilibrium (saturation_range.h), from its data
    // file; a state beyond is refused, naming the temperatures where its
    // quality holds. None: every one up to Tc.
    const HelmholtzSaturationRange* SaturationRange = nullptr;
    // The highest temperature of any saturated or two-phase state that holds
    // (the range's top: near Tc the ancillary equations leave the
    // equation's phases, or their two phases meet, as helium's and carbon
    // dioxide's do); the saturation line's searches end there.
    real SaturationTmax = 0;  // K; 0: up to Tc
    // Whether a saturated or two-phase state of quality x at T (K) lies
    // beyond where the type's saturated states hold (SaturationRange; the
    // critical point itself, T = Tc, stands), while the range is checked.
    bool SaturatedStateRefused(real T, real x) const
    {
        return !RangeCheckOff && SaturationRange && x >= 0 && x <= 1 && T < Tc * (1 - 1e-12L) &&
               !SaturationRange->Holds(T, x);
    }

    real GasConstant() const { return R / M; }  // kJ/kg-K

    // The substance slots. Constants: isIdealGas 0, MolarMass unconverted,
    // T_crit switches property conversion on and converts, P_crit and v_crit
    // convert (v_crit per kmol on the molar basis).
    real isIdealGas() override;
    real MolarMass() override;
    real T_crit() override;
    real P_crit() override;
    real v_crit() override;
    // The door's questions (substance.h): the range Tmin..Tmax, the
    // temperature of the state in HelmholtzStateBlock, and whether a
    // saturated or two-phase state's phases are in order
    // (helmholtz_answer_check.cpp).
    bool AnswerTemperatureRange(real& lowK, real& highK) override;
    real AnswerStateTemperature() override;
    bool AnswerSaturatedPhasesHold() override;
    // The state to judge (HelmholtzStateBlock and its inputs), the ancillary
    // saturation pressure (or the equation's own beside it), Tc, and the
    // equation's state at the state's T and v (the (T, x) routine's for a
    // two-phase state).
    PropertyStateBlock* AnswerStateBlock() override;
    bool AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1, std::int32_t& indicator2,
                           real& input2) override;
    real AnswerSaturationPressure(real TK, bool liquidSide, real P) override;
    real AnswerCriticalTemperature() override { return Tc; }
    bool AnswerDirectState(SolvedState& state) override;
    // The state getters: the value of the solved state (HelmholtzStateBlock);
    // after a failed solve what the block holds, with ErrorNumber set.
    real Temperature(TPropertyArgs& a) override;
    real Pressure(TPropertyArgs& a) override;
    real Enthalpy(TPropertyArgs& a) override;
    real IntEnergy(TPropertyArgs& a) override;
    real Entropy(TPropertyArgs& a) override;
    real Volume(TPropertyArgs& a) override;
    real Quality(TPropertyArgs& a) override;
    // Derived properties by finite differences in the user's units.
    real SpecHeat(TPropertyArgs& a) override;
    real Prandtl(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real SurfaceTension(TPropertyArgs& a) override;
    real VolExpCoef(TPropertyArgs& a) override;
    // The lines of the T-s, T-v, P-v, P-h, h-s and T-h diagrams, every point
    // a state solved by SolveHelmholtzState, for any fluid of the family.
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;
    // cv of the state the caller has just solved (the block), by a step at
    // constant volume (or along the saturated liquid).
    virtual real Cv(TPropertyArgs& a);

    // The Helmholtz energy: always (tau, delta).
    virtual real IdealAlpha(real tau, real delta) = 0;
    virtual real ResidualAlpha(real tau, real delta) = 0;
    // Defaults: central differences with relative steps (0.1 % for alphar,
    // 0.01 % for alpha0 in tau); types with exact derivatives override them.
    virtual real ResidualAlphaDelta(real tau, real delta);
    virtual real IdealAlphaTau(real tau, real delta);
    virtual real ResidualAlphaTau(real tau, real delta);

    // Says which residual outputs (HelmholtzOutput flags) the state routines
    // are about to ask at (tau, delta), so that a type summing its terms in
    // one pass can take them together. The answers are the same either way.
    virtual void AnticipateHelmholtz(real tau, real delta, unsigned residualOutputs) {}

    // Saturation ancillaries, SI, called only at or below Tc.
    virtual real SatPressure(real T) = 0;         // kPa
    virtual real SatTemperature(real P);          // K; default: secant inversion of SatPressure
    virtual real SatLiquidDensity(real T) = 0;    // kg/m^3
    virtual real SatVaporDensity(real T) = 0;     // kg/m^3

    // A density on the saturation line at T: the equation of state's pressure
    // made equal to SatPressure(T) by a secant iteration from rho0. Where that
    // does not converge within 15 steps, or ends off the phase of its start (a
    // liquid's density at or below the critical one, a vapour's above it, or
    // where the pressure falls as the density rises), the density of that
    // phase's branch at SatPressure(T) (BranchDensity); rho0 when the branch
    // has none. Sets no error.
    real SatDensityAtT(real T, real rho0, bool liquid);

    // The branches of an isotherm a density search follows: the one that
    // rises from zero density (the vapour's below Tc, the fluid's above it),
    // or the one through a given density (a liquid's).
    enum class IsothermBranch { FromZero, Through };
    // The density (kg/m^3) at which the equation of state's pressure at T (K)
    // is P (kPa) on one branch of the isotherm where the pressure rises with
    // the density, by walking the branch from its start until P is passed.
    // False when the branch turns (its pressure comes to a maximum below P
    // walking up, a minimum above P walking down) or leaves the densities any
    // state has; reach is then that extremum (kPa), the end of the pressures
    // the branch holds. Sets no error (58 on Escape).
    bool BranchDensity(real T, real P, IsothermBranch branch, real from, real& rho, real& reach);
    // Whether the pressure at T (K) rises with the density rho (kg/m^3): a
    // mechanically stable state of the equation of state.
    bool RisingPressure(real T, real rho);

    // The equation's own phase equilibrium last found at a temperature and
    // at a pressure (K, kPa, kg/m^3), kept for the next search beside the
    // dome at the same T or P (an equation's iterations at one pressure ask
    // it again and again).
    struct OwnEquilibriumMemo {
        bool valid = false;
        real key = 0, T = 0, P = 0, rhoL = 0, rhoV = 0;
        // Each phase's T, P, v, u, h, s, x as the pair solver's working state.
        std::array<real, 7> liquid{}, vapour{};
    };
    OwnEquilibriumMemo ownAtT, ownAtP;

    // The single-phase state a transport correlation needs, from the call's
    // two arguments: T (K), rho (kg/m^3, per kmol on the molar basis) and P
    // (kPa). False with the error set (214 naming the property for a
    // two-phase state, or the state solver's); nothing at all while
    // ValidateOnly is set (false, no error).
    bool TransportState(std::string_view property, TPropertyArgs& a, real& T, real& rho, real& P);

protected:
    // The property solved for a call whose inputs are its arguments: u, or h
    // when an argument is u.
    std::int32_t StateIndicatorForCall() const;
    // Error 214 for a quality strictly between 0.001 and 0.999: the property
    // named, the quality in automatic format with 4 digits, the help context.
    bool RefuseTwoPhase(real x, std::string_view property, std::int32_t helpContext);
    // A getter: the block's value of indicator k after solving the call.
    real StateValue(TPropertyArgs& a, std::int32_t k);
    // Whether T (the user's unit) lies below Tmin: a finite difference at the
    // range's lowest temperature steps upward instead.
    bool BelowRange(real T) const;
    // For a saturated state (x from 0 to 0.001, or from 0.99 to 1) at T (the
    // user's unit): cp, cv (kJ/kg-K) and the volume expansion coefficient
    // (1/K) of its phase at the density of that phase in the equation's own
    // phase equilibrium (the ancillary one where that is not found); false
    // for any other state.
    bool SaturatedPhaseSlopes(real x, real T, real& cp, real& cv, real& beta);
    // The density (kg/m^3) of the saturated liquid or vapour at T (K) in the
    // equation's own phase equilibrium; the ancillary one, and false, where
    // that is not found.
    bool SaturatedPhaseDensity(bool liquid, real T, real& rho);
    // Error 137 for a saturated state (x, T as above) whose phase's heat
    // capacities come out negative: the range named ends at the nearest
    // lower temperature where they are positive.
    void RefuseSaturatedSlopes(real x, real T, std::string_view property);
    // Error 137 for a derived property (cp, cv, the expansion coefficient,
    // a conductivity's critical enhancement) of the critical point itself, a
    // saturated state at T = Tc (the user's unit), where it diverges and a
    // difference gives only rounding; false for any other state.
    bool RefuseAtCriticalPoint(real x, real T, std::string_view property);
    // value, or -999 with error 142 naming the property when it is not
    // positive (a heat capacity).
    real Positive(real value, std::string_view property);
    // cp, cv (kJ/kg-K) and the expansion coefficient (1/K) of the
    // single-phase state at T and v (the user's units), at its own density.
    void SlopesAtState(real T, real v, real& cp, real& cv, real& beta);
    // A value per kelvin as one per degree of the user's temperature unit at T.
    real PerUserDegree(real perKelvin, real T) const;
    // The user's temperature dK kelvin from the user's temperature T: the
    // finite differences step in kelvin, so that a state has one cp, cv and
    // expansion coefficient in every unit system.
    static real UserTemperatureStep(real T, real dK);
    // Degrees of the user's temperature unit in one kelvin (1.8 in F and R).
    static real UserDegreesPerKelvin();
    // A difference of h or u (the user's unit, per mass or per mole) over dK
    // kelvin as a heat capacity in the user's unit, through kJ/kg-K: the
    // English energy and entropy units are not in the ratio of their
    // degrees (2.326 x 1.8 against 4.18689), and a heat capacity takes the
    // entropy's.
    real UserHeatCapacity(real difference, real dK) const;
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
    void AnticipateHelmholtz(real tau, real delta, unsigned residualOutputs) override
    {
        residual_->Evaluate(tau, delta, residualOutputs);
    }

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
        HelmholtzSaturationRange saturation;
    };
    static const Equation& LoadEquation(const char* fileName);
    void UseEquation(const Equation& equation)
    {
        residual_ = &equation.residual;
        ideal_ = &equation.ideal;
        SaturationRange = &equation.saturation;
        SaturationTmax = equation.saturation.Top();
    }

private:
    const ResidualHelmholtz* residual_ = nullptr;
    const IdealHelmholtz* ideal_ = nullptr;
};

// The last value of an ancillary equation: the state routines ask for the
// saturated densities at one T several times over.
class AncillaryMemo {
public:
    template <class Compute>
    real At(real T, Compute compute)
    {
        if (!valid_ || T != T_) {
            value_ = compute(T);
            T_ = T;
            valid_ = true;
        }
        return value_;
    }

private:
    bool valid_ = false;
    real T_ = 0, value_ = 0;
};

} // namespace kav
