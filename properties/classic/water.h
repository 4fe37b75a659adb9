// Water: the state solver over the classic correlations and the substance
// object behind the name "Water".
//
// SolveWaterState finds the whole state (T, P, h, u, s, v and quality) from
// the two independent properties of one call and leaves it, in the user's
// units, in WaterLastState, from which the getters of TWater read the
// property asked for. The inputs are converted to the English working units
// of water_correlations.h and one routine per pair of properties solves the
// state: directly on the saturation line, by a safeguarded secant iteration
// on T or P elsewhere.
//
// Quality convention: 0..1 two-phase, 100 vapour outside the dome (or above
// the critical temperature), -100 liquid below the saturated-liquid line.
#pragma once

#include "properties/substance.h"

#include <cstdint>
#include <string>

namespace kav {

// The Water entry of PropertyStateBlocks: [0..5] T, P, h, u, s, v of the
// last solution in the user's units, [6] its quality, [9] the validity mark
// (1 after a solution); its key holds the inputs of that solution. NBS steam
// keeps its own (steam_nbs.h).
inline PropertyStateBlock& WaterLastState = PropertyStateBlocks[0];

constexpr real kWaterMolarMass = 18.016L;

// Set (counted) while Conductivity or Prandtl solves and judges its state:
// a refusal of Water or Steam then advises only the fluids whose own
// conductivity holds at the state refused (WaterConductivityAdvice), since
// the IAPS 1985 conductivity of Steam_IAPWS lies up to 7 % below IAPWS 2011's
// on the saturated vapour next to Tc.
inline int ConductivityAdviceDepth = 0;
struct ConductivityAdviceScope {
    ConductivityAdviceScope() { ++ConductivityAdviceDepth; }
    ~ConductivityAdviceScope() { --ConductivityAdviceDepth; }
    ConductivityAdviceScope(const ConductivityAdviceScope&) = delete;
    ConductivityAdviceScope& operator=(const ConductivityAdviceScope&) = delete;
};

// Where a refused conductivity of water substance is answered within 5 % of
// IAPWS 2011 (the bound Steam's conductivity is held to), for the state
// refused (T K, P kPa, its quality or phase mark): "; use Steam or
// Steam_IAPWS there", "; use Steam there" (only where steam is offered, the
// refusal being Water's), "; use Steam_IAPWS there", or the words that none
// of the program's fluids gives it, each by the measured rows of
// data/nbs_steam_range.tsv.
std::string WaterConductivityAdvice(bool steamOffered, real TK, real PkPa, real x);

// The argument checks of the Water and NBS steam solvers: clears the error,
// then 201 (not two arguments), 202 (the same indicator twice), 203 (the
// asked property is an input), 205 (an indicator neither knows). False on
// an error or when validateOnly is set; otherwise the pair is put in
// increasing order of indicators, each value with its own, and true.
bool WaterStateArguments(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t& ind1,
                         std::int32_t& ind2, real& val1, real& val2);

// Solves the state of the call whose indicators are ind1, ind2 and whose
// values (user's units) are val1, val2; dependent is the indicator of the
// property asked for. With validateOnly set it only checks the indicators.
// Errors: 201, 202, 203, 205 (an indicator water does not know), 143, 144,
// 204, 209..213, 151 (stored first), 137 (a saturated or wet state whose
// quality does not hold at its temperature: the saturated vapour above
// 600.68 K, the saturated liquid above 637.14 K, a wet state outside the
// measured qualities; a liquid above 637.04 K: data/water_range.tsv), and
// those of the correlations.
// holdSaturatedRange false: the saturated and wet states and the liquid
// above the temperatures where their fits hold are given all the same (the
// property diagrams draw the correlations' whole dome).
void SolveWaterState(bool validateOnly, std::int32_t argCount, std::int32_t dependent, std::int32_t ind1,
                     std::int32_t ind2, real val1, real val2,
                     bool holdSaturatedRange = true);

// Water (row 30). Steam, Steam_NBS and R718 derive from it.
class TWater : public TSubstance {
public:
    TWater() = default;

    real isIdealGas() override;
    real MolarMass() override;
    real T_crit() override;
    real P_crit() override;
    real v_crit() override;
    real Temperature(TPropertyArgs& a) override;
    real Pressure(TPropertyArgs& a) override;
    real Enthalpy(TPropertyArgs& a) override;
    real IntEnergy(TPropertyArgs& a) override;
    real Entropy(TPropertyArgs& a) override;
    real Volume(TPropertyArgs& a) override;
    real Quality(TPropertyArgs& a) override;
    real SpecHeat(TPropertyArgs& a) override;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    real Prandtl(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real SurfaceTension(TPropertyArgs& a) override;
    real VolExpCoef(TPropertyArgs& a) override;
    // The saturation dome, isobars, isotherms, isochores, isentropes and
    // quality lines of the T-s, T-v, P-v, P-h and h-s diagrams.
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;

    // The door's questions (substance.h): the range of its correlations
    // (100 K up), the temperature of the state in the family's state block,
    // and whether a saturated or two-phase state's phases are in order.
    bool AnswerTemperatureRange(real& lowK, real& highK) override;
    real AnswerStateTemperature() override;
    bool AnswerSaturatedPhasesHold() override;
    // The state to judge (the family's block and its inputs), Water's
    // vapour-pressure curve, its critical temperature, and its correlations'
    // state at the T and P of a single phase (at T and x of a saturated or
    // wet state).
    PropertyStateBlock* AnswerStateBlock() override;
    bool AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1, std::int32_t& indicator2,
                           real& input2) override;
    real AnswerSaturationPressure(real TK, bool liquidSide, real P) override;
    real AnswerCriticalTemperature() override;
    bool AnswerDirectState(SolvedState& state) override;
    // Slot 25: cv by a finite difference from the state SpecHeat left in the
    // family's state block.
    virtual real Cv();

protected:
    // The family's state block and state solver (SolveWaterState here; NBS
    // steam has its own of both), so that the slots this type shares with
    // NBS steam compute with the object's own formulation.
    virtual PropertyStateBlock& StateBlock();
    // Whether the saturated phases of the formulation at T (K, below its
    // critical temperature) are in order; ErrorNumber is kept.
    virtual bool SaturatedPhasesOrderedAt(real TK);
    // Whether a saturated vapour's cv is taken at the state SpecHeat takes
    // its cp at, 0.999 of its pressure: Water's saturated vapour is a fit of
    // its own beside the superheated correlation. NBS steam's is a state of
    // its one formulation.
    virtual bool CvBesideSaturation() const { return true; }
    // Whether SpecHeat of the state SpecHeat solved (T and P in the user's
    // units, quality x) holds against IAPWS-95 (Water's cp within 25 %),
    // else the error naming where it does: Water's rows
    // (data/water_range.tsv); NBS steam has its own (within 2 %).
    virtual bool SpecHeatStateHolds(real T, real P, real x, bool temperatureGiven, bool pressureGiven);
    // cp/cv of a liquid (compressed, or the saturated liquid as Cv takes it)
    // whose differences cp over cv came out at or below 1; the state is the
    // one SpecHeat left in the state block. Error 142 where it has none.
    virtual real LiquidIndexBesideOne(TPropertyArgs& a, bool saturatedLiquid);
    virtual void SolveState(std::int32_t dependent, TPropertyArgs& a);
    // How deep the object is in a property's own steps (the difference
    // states of SpecHeat, Cv, IsentropicIndex, VolExpCoef): those states
    // skip the saturated states' and the liquid's temperature limits, which
    // the state asked for has passed (a liquid's cv at 600 K steps through
    // the saturated liquid beside it).
    int nestedSteps_ = 0;
    // A state getter: solves and returns the asked entry, whatever the outcome.
    real StateGetter(std::int32_t property, TPropertyArgs& a);
    // Solves the state the transport slots need (asked property u, or h when
    // u is an argument) and refuses a two-phase state (error 214).
    bool SolveTransportState(TPropertyArgs& a, const char* property, std::int32_t help);
    // IAPS 1985 viscosity (lbm/ft-hr) or conductivity (Btu/hr-ft-F) at the
    // temperature and density of the solved state, converted to the user's
    // units.
    real Transport(TPropertyArgs& a, bool viscosity);
    // The reduced critical enhancement of the IAPS 1985 conductivity at T
    // (K) and reduced density rhoBar (rho / 317.763 kg/m3), given the
    // reduced viscosity muBar there: none for Water, whose correlations give
    // no compressibility; NBS steam's from its formulation.
    virtual real ConductivityEnhancement(real TK, real rhoBar, real muBar);
};

// Registers TWater with the substance factory.
void InstallWaterFamily();

} // namespace kav
