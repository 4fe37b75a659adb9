// The state of a Helmholtz fluid from any two of T, P, h, u, s, v and x: the
// two state evaluations every routine is built from and the 21 pair
// routines. Everything here is SI per unit mass; the caller (the state
// solver) converts from and to the user's units.
#pragma once

#include "properties/helmholtz/helmholtz_fluid.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace kav {

// Property indicator codes as the pair routines use them.
enum HelmholtzIndicator : std::int32_t {
    hiT = 1, hiP = 2, hiH = 3, hiU = 4, hiS = 5, hiV = 6, hiX = 7,
};

// The working state of one solve. x: 0..1 inside the saturation dome, 100 on
// the vapour side of it or above Tc, -100 for a compressed liquid.
struct HelmholtzWorkingState {
    real T = 0, P = 0, v = 0, u = 0, h = 0, s = 0, x = 0;
    // The value of indicator k (1 T .. 7 x).
    real Value(std::int32_t k) const;
};

class HelmholtzPairSolver {
public:
    HelmholtzPairSolver(THelmholtzFluid& fluid, HelmholtzWorkingState& state);

    // Runs the routine of the pair (indicator1 < indicator2, both 1..7) on
    // values in SI; h, u, s and v per unit mass. Failure only through
    // ErrorNumber; the working state holds the state found.
    void Run(std::int32_t indicator1, std::int32_t indicator2, real value1, real value2);

    // The state at (tau, delta): single phase from the equation of state,
    // inside the saturation dome by the lever rule between the ancillary
    // saturated states (pressure from SatPressure).
    void StateTV(real tau, real delta);
    // Whether a volume v at T (below Tc) that lies between the ancillary
    // saturated volumes vL and vV is nevertheless a single-phase state of the
    // equation of state: a liquid compressed beyond the saturation pressure
    // Psat whose volume the ancillary saturated liquid's, some parts in 10^4
    // off the equation's, leaves inside the dome (or a vapour expanded below
    // Psat, beside the saturated vapour's). Only volumes near the two
    // saturated ones, on a branch where the pressure falls as v rises.
    bool SinglePhaseInsideDome(real T, real v, real vL, real vV, real Psat);
    // The end of a search whose residual changed sign only across the step
    // that the saturated volumes make (a volume within 1e-9 m^3/kg of one is
    // taken as saturated, and a stiff liquid's volume is within that of the
    // saturated liquid's over a range of pressures): whether v at T is such a
    // volume, and if so the working state is the equation of state's there.
    bool AtSaturatedVolume(real T, real v);
    // The quality of a state at T (below Tc) and v: -100, 100, or the lever
    // fraction between the saturated volumes.
    real QualityAt(real T, real v, real vL, real vV, real Psat);
    // The state at (tau, delta) from the equation of state alone, for pairs
    // whose phase is known: T, v, P and u, h, s at that density.
    void SinglePhase(real tau, real delta);
    // u, h and s at (tau, delta) with the working state's T and P.
    void UHS(real tau, real delta, real& u, real& h, real& s);
    // cp and cv (kJ/kg-K) and the volume expansion coefficient (1/K) of the
    // phase whose density at T (K) is rho (kg/m^3), from the equation of
    // state at that density: (dh/dT) and (dv/dT)/v at constant pressure,
    // (du/dT) at constant volume. The working state is left at (T, rho).
    struct PhaseSlopes {
        real cp = 0, cv = 0, beta = 0;
        real pRho = 0;  // (dP/drho) at constant T, kPa per kg/m^3
    };
    PhaseSlopes SlopesAt(real T, real rho);
    // The densities of the two phases in equilibrium at T (K) by the
    // equation of state itself (equal pressure and Gibbs energy), by Newton's
    // method on their logarithms from the densities given (kg/m^3), and the
    // pressure (kPa) when asked; false, with the densities as given, when it
    // does not come to two distinct phases.
    bool EquilibriumDensities(real T, real& rhoL, real& rhoV, real* P = nullptr);
    // The same pair followed from a lower temperature, where the ancillary
    // densities start Newton's method on it (within 10 % of them), up to T
    // in steps of 1 - T/Tc: the ancillary densities near Tc of some types lie
    // too far from the equation's phases to start it (the hydrocarbons'
    // liquid reaches the critical density at 0.9997 Tc).
    bool EquilibriumByContinuation(real T, real& rhoL, real& rhoV, real* P = nullptr);

    // The equation's own saturated states: its phase equilibrium at T (or,
    // by Newton steps on T along the Clapeyron slope, at P), found from the
    // ancillary densities within 10 % of them, and each phase's state by the
    // equation at its density. False where none is found; the working state
    // is kept.
    struct OwnSaturation {
        real T = 0, P = 0, rhoL = 0, rhoV = 0;
        HelmholtzWorkingState liquid, vapour;
    };
    bool OwnSaturationAt(real T, OwnSaturation& own);
    // The phases of own at its T and densities.
    void OwnSaturationPhases(OwnSaturation& own);
    // The fluid's kept equilibrium (THelmholtzFluid::ownAtT, ownAtP).
    static bool OwnFromMemo(const THelmholtzFluid::OwnEquilibriumMemo& memo, OwnSaturation& own);
    static void KeepOwn(THelmholtzFluid::OwnEquilibriumMemo& memo, real key, const OwnSaturation& own);
    bool OwnSaturationAtPressure(real P, real T0, OwnSaturation& own);

private:
    // Beside either end of the ancillary dome at T (or at the saturation
    // temperature of P) the equation's own phase equilibrium decides whether
    // y is a single phase's or the saturated state's. True when it did: the
    // working state is the single phase found; saturated is set (0 or 1)
    // where y lies between the ancillary end and the equation's, which is
    // the saturated state itself.
    bool BesideTheDomeAtT(real T, real y, std::int32_t k, real yL, real yV, real& saturated);
    bool BesideTheDomeAtP(real P, real Tsat, real y, std::int32_t k, real yL, real yV, real& saturated);
    // The root of y at T on the equation's stable liquid (densities above
    // rhoStart) or vapour (below it) branch nearest rhoStart; at P on the
    // liquid's (temperatures below Tstart) or vapour's (above) branch of the
    // isobar. True with the working state there.
    bool BranchRootAtT(real T, real y, std::int32_t k, real rhoStart, bool liquid);
    bool BranchRootAtP(real P, real y, std::int32_t k, real Tstart, bool liquid);

    // Newton's method of EquilibriumDensities from the densities given.
    bool NewtonEquilibrium(real T, real& rhoL, real& rhoV, real* P);

    struct Saturated {
        real v, u, h, s;
        real Value(std::int32_t k) const;
    };
    // The ancillary saturated states at T; the working pressure becomes SatPressure(T).
    void SaturatedStates(real T, Saturated& liquid, Saturated& vapour);
    // The working state becomes the saturated phase end (quality x 0 or 1)
    // at T and P that keeps the value y of indicator k given: end's v, its u
    // and s where they are not y, h = u + P v.
    void TakeSaturatedEnd(real T, real P, real x, const Saturated& end, real y, std::int32_t k);

    void TP(real T, real P);
    // The reduced density of one phase at T and P: the (T, P) density
    // iteration from that phase's start (the ancillary saturated liquid, or
    // the ideal gas), else the walk along that phase's branch of the
    // isotherm; false where the branch has no state at P (reach: the end of
    // its pressures) or on Escape.
    bool PhaseDensity(real T, real P, bool liquid, real& delta, real& reach);
    // For a (P, y) inside the ancillary dome at the saturation temperature
    // Tsat of P (y between yL and yV): whether y lies beyond the equation's
    // own phase at Tsat and P next to the nearer end, so that a single-phase
    // state at P has it (liquid set to the side).
    bool SinglePhaseHasValue(real P, real y, std::int32_t k, real Tsat, real yL, real yV, bool& liquid);
    // Error 140 for a (T, P) whose phase has no state at P on its branch of
    // the isotherm: the message names the pressures at T that have one
    // (reach is the end of the branch's pressures).
    void RefuseUnreachablePressure(real T, real P, bool liquid, real reach);
    // The (T, P) density iteration; rising: whether its last secant says the
    // pressure rises with the density at the root.
    real DensityIteration(real T, real P, real v0, int& count, bool* rising = nullptr);
    void TY(real T, real y, std::int32_t k);
    void TV(real T, real v);
    void TX(real T, real x);
    // The critical point, as (T, x) gives it at T = Tc whatever x.
    void CriticalPoint(real x);
    // T is Tc to the rounding of a temperature converted from the user's
    // units: no two phases there, whatever the ancillary equations say.
    bool AtCriticalTemperature(real T) const { return std::fabs(T - f_.Tc) <= 1e-12L * f_.Tc; }
    // Whether no saturation temperature has P: at or above Pc, or above the
    // pressure the type's saturation-pressure equation reaches at Tc where
    // that lies below Pc (neon's 2670.37 kPa against its 2680).
    bool AboveSaturationLine(real P) { return P >= f_.Pc || P > f_.SatPressure(f_.Tc); }
    void PY(real P, real y, std::int32_t k);
    // After a (P, y) search that found no single-phase state: whether y is
    // the saturated liquid's or vapour's at P, within what the saturation
    // temperature's tolerance moves it; if so the working state is that
    // saturated state.
    bool SaturatedAtPressure(real P, real y, std::int32_t k);
    // After a (P, y) search of the phase decided (liquid or vapour) that
    // found no state: where y lies within a tenth of the dome's span of that
    // phase's end at the saturation temperature of P, between the ancillary
    // saturated state and the equation's own (IAPWS-95's saturated vapour at
    // 570 K lies 0.03 kJ/kg above Steam_IAPWS's ancillary one, and no vapour
    // at P has its h), the saturated state of that end, as the working state.
    bool SaturatedBesideTheEnd(real P, real y, std::int32_t k, bool liquid);
    void PV(real P, real v);
    void PX(real P, real x);
    void YV(real y, real v, std::int32_t k);
    // After a (y, v) search that found no state: the wet state of the
    // ancillary saturated states (the lever rule alone) whose y at volume v
    // is the value given, where StateTV reads that volume as a single phase
    // beside a saturated volume that the ancillary equations put off the
    // equation's phase (SinglePhaseInsideDome), so that the wet state of
    // (T, x) there has no other (y, v) search to find it; if so the working
    // state is that wet state.
    bool WetAtVolume(real y, real v, std::int32_t k);
    // The saturated liquid or vapour whose ancillary volume is v where y is
    // its value (to a part in 1e6): that saturated state (Ethane's saturated
    // liquid at 183.19 K from its h and v came back a liquid 0.045 K warmer,
    // below its saturation pressure).
    // within: how closely its y must be the value given; where not a
    // number, to a part in 1e6.
    bool SaturatedOfVolume(real y, real v, std::int32_t k,
                           real within = std::numeric_limits<real>::quiet_NaN());
    // After a (y, v) search that ended on a stable single phase beside the
    // saturation line: whether the saturated phase of volume v gives y back
    // to the digits the values were given with (a part in 1e9), and no
    // further than a part in 1e4 of the found state's pressure moves y along
    // the isochore. Where the ancillary saturated volume lies off the
    // equation's phase, the equation's liquid at that volume lies tens of
    // kilopascals above the ancillary saturation pressure, and a liquid
    // some hundredths of a kelvin colder has the saturated liquid's h and v
    // to ten digits (R134a_ha's at -30 C came back at 123.17 kPa against its
    // 84.43): the saturated state is the root beside the line, as a table
    // lists it. If so the working state is it.
    bool SaturatedBesideSinglePhase(real y, real v, std::int32_t k);
    void YS(real y, real s, std::int32_t k);
    // A (y, s) of a saturated or two-phase state: the temperature along the
    // line at which the qualities of y and of s agree (the lever rule of the
    // ancillary saturated states); if found the working state is it.
    bool WetStateOfYS(real y, real s, std::int32_t k);
    // A (P, v) whose volume is a saturated phase's at the saturation
    // temperature of P (to a part in 1e4): that saturated state.
    bool SaturatedAtVolume(real P, real v);
    // The temperature at which the saturated liquid or vapour has volume v;
    // false where v lies beyond that phase's volumes.
    bool SaturatedTemperatureOfVolume(bool liquid, real v, real& T);
    // (P, v) that a saturated phase has to ten digits (its ancillary volume
    // and saturation pressure): if so the working state is that saturated
    // state.
    bool SaturatedOfVolumeAtPressure(real P, real v);
    // (P, v) of a volume below the least the liquid has at P (error 148
    // naming it); false where v is not below it.
    bool BelowLeastLiquidVolume(real P, real v);
    // The single-phase state of (y, s) (y h or u) by Newton's method on T
    // and ln rho, from the saturated liquid of entropy s; false when it does
    // not converge to a stable single-phase state inside the range.
    bool LiquidNewton(real y, real s, std::int32_t k);
    void YX(real y, real x, std::int32_t k);
    // Error 137 for a (y, x) that no saturated or two-phase state below top
    // (K) has: the range names the temperatures of the line and the values
    // y takes along it at quality x, in the user's units.
    void RefuseOffSaturationLine(real y, real x, std::int32_t k, real top);
    // Whether the single-phase state a search ended on is the state its own
    // T and P give (the (T, P) routine's root): not a metastable state
    // beyond the saturation pressure, nor a second root of an isotherm that
    // loops above Tc. A wet state passes. The working state is kept.
    bool StateOfItsTP();
    // The top of the saturation line: Tc, or where the type's saturation
    // equations stop telling the two phases apart.
    real SaturationTop() const { return f_.SaturationTmax > 0 ? f_.SaturationTmax : f_.Tc * (1 - 1e-9L); }
    // Whether a wet state may have volume v: v lies between the ancillary
    // saturated volumes at the lowest temperature (the dome narrows with T),
    // and the search may take wet states.
    bool VolumeMayBeWet(real v) const;
    // After a (y, x) search that ended short of Tc: whether y is the critical
    // point's; if so the working state is the critical point.
    bool AtCriticalValue(real y, real x, std::int32_t k);
    // Whether the pair's values are the critical point's; the working state
    // becomes the critical point either way.
    bool IsCriticalPoint(std::int32_t i1, std::int32_t i2, real v1, real v2);

    // After a search: whether it ended on a state whose temperature lies
    // outside the fluid's range (where the ancillary equations and often the
    // equation of state no longer hold) or whose pressure is not positive (a
    // stretched liquid of the equation's), so that a second search within
    // the range is worth its cost.
    bool OutsideRange() const { return !(w_.T >= f_.Tmin && w_.T <= f_.Tmax) || !(w_.P > 0); }

    THelmholtzFluid& f_;
    HelmholtzWorkingState& w_;
    int scanPoints_ = 150;  // the points of the (y, v) routine's second search; 0: none
    // Set while a search runs again among the single-phase states only (Run):
    // no lever rule between the ancillary saturated states.
    bool singlePhaseOnly_ = false;
    real Rs_;
};

} // namespace kav
