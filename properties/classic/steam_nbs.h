// NBS steam: the state solver over the NBS/NRC formulation and the substance
// object behind "Steam", "Steam_NBS" and "R718".
//
// SolveSteamNBSState turns the two independent properties of a call into
// the state T, P, h, u, s, v, x in SI, by direct formulas on the saturation
// line and secant searches over the single-phase state elsewhere (pairs
// without T or P nest one search inside another), and leaves it in the
// user's units in SteamNBSLastState with the mark -1. The object keeps
// Water's critical pressure and volume, specific heats, IAPS 1985 transport
// correlations, surface tension, Prandtl number, isentropic index and
// expansion coefficient, each computed at this formulation's own state.
#pragma once

#include "properties/classic/water.h"

namespace kav {

// The NBS steam entry of PropertyStateBlocks, laid out as WaterLastState:
// [0..5] T, P, h, u, s, v in the user's units, [6] x, [9] the mark -1 after a
// solution; all 999 after a failed one.
inline PropertyStateBlock& SteamNBSLastState = PropertyStateBlocks[3];

// Errors: 201, 202, 203 (the block left as it was), 205, 206, 208..213 and
// those of the formulation (the block filled with 999); 137 for a saturated
// or wet state next to Tc whose quality does not hold against IAPWS-95 and
// 140 for a single phase given by T and P between the two vapour-pressure
// curves (data/nbs_steam_range.tsv). holdMeasuredRange false: those states
// are given all the same (the property diagrams draw the whole dome).
void SolveSteamNBSState(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t ind1,
                        std::int32_t ind2, real val1, real val2, bool holdMeasuredRange = true);

class TSteamNBS : public TWater {
public:
    // Fills the formulation's coefficient block when it is the run's first.
    TSteamNBS();

    real isIdealGas() override;
    real MolarMass() override;
    real T_crit() override;
    real Temperature(TPropertyArgs& a) override;
    real Pressure(TPropertyArgs& a) override;
    real Enthalpy(TPropertyArgs& a) override;
    real IntEnergy(TPropertyArgs& a) override;
    real Entropy(TPropertyArgs& a) override;
    real Volume(TPropertyArgs& a) override;
    real Quality(TPropertyArgs& a) override;
    // Water's, with the neighbouring states they difference taken a step
    // beyond the ends of the range where the state asked lies at them.
    real SpecHeat(TPropertyArgs& a) override;
    real Prandtl(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real VolExpCoef(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    // Water's scheme of lines with this formulation's solver and constants.
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;

    // The door's range: 173.15 K to 3000 K.
    bool AnswerTemperatureRange(real& lowK, real& highK) override;
    // The state to judge (SteamNBSLastState and its inputs), the
    // formulation's saturation pressure and critical temperature, and its
    // single-phase state at a state's T and v, explicit in them, which is
    // its state at T and P in its phase (its saturated states' lever rule
    // at T and x).
    bool AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1, std::int32_t& indicator2,
                           real& input2) override;
    real AnswerSaturationPressure(real TK, bool liquidSide, real P) override;
    real AnswerCriticalTemperature() override;
    bool AnswerDirectState(SolvedState& state) override;

protected:
    PropertyStateBlock& StateBlock() override;
    bool SaturatedPhasesOrderedAt(real TK) override;
    bool CvBesideSaturation() const override { return false; }
    // SpecHeat judged against IAPWS-95 by the formulation's own rows.
    bool SpecHeatStateHolds(real T, real P, real x, bool temperatureGiven, bool pressureGiven) override;
    real LiquidIndexBesideOne(TPropertyArgs& a, bool saturatedLiquid) override;
    void SolveState(std::int32_t dependent, TPropertyArgs& a) override;
    real ConductivityEnhancement(real TK, real rhoBar, real muBar) override;

private:
    real NBSGetter(std::int32_t property, TPropertyArgs& a);
    // Error 137 for a derived property of a saturated state of quality up
    // to 0.01 below the triple point (ice) as the state block holds it.
    bool RefuseSaturatedIce(const char* property);
    bool insideIndex_ = false;  // SpecHeat called by IsentropicIndex names the index
};

// Registers TSteamNBS with the substance factory.
void InstallSteamNBSFamily();

} // namespace kav
