// The refrigerant family: R11 to R507A, ammonia, propane, the blends and the
// user real fluids of .MHE files, every state from the Martin-Hou equation of
// state of the fluid's coefficient record through SolveRefrigerantState.
//
// One object type serves every built-in fluid with its own constants (fluid
// number, molar mass, blend flag, surface-tension data); the four blend types
// add their density-based transport correlations; the user type reads its
// record from the row's file. Results are in the user's unit system.
#pragma once

#include "properties/classic/refrigerant_records.h"
#include "properties/substance.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kav {

class TRefrigerant : public TSubstance {
public:
    // A built-in fluid: its number (1..24), molar mass, blend flag and the
    // four surface-tension values (-999 each for none).
    TRefrigerant(std::int32_t fluidNumber, real molarMass, bool isBlend, const std::array<real, 4>& sigma);
    ~TRefrigerant() override = default;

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
    // quality lines of the T-s, T-v, P-v, P-h and h-s diagrams, for every
    // fluid of the family from its coefficient record.
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;
    // The door's questions (substance.h): the record's range, the
    // temperature of the state the last call solved, and whether its
    // saturated phases are in order.
    bool AnswerTemperatureRange(real& lowK, real& highK) override;
    real AnswerStateTemperature() override;
    bool AnswerSaturatedPhasesHold() override;
    // The state to judge (RefrigerantLastState and its inputs), the record's
    // bubble (liquid side) and dew pressures, its Tc, and its state at the
    // T and P of a single phase (at T and x of a saturated or wet state).
    PropertyStateBlock* AnswerStateBlock() override;
    bool AnswerSolvedState(SolvedState& state, std::int32_t& indicator1, real& input1, std::int32_t& indicator2,
                           real& input2) override;
    real AnswerSaturationPressure(real TK, bool liquidSide, real P) override;
    real AnswerCriticalTemperature() override;
    bool AnswerDirectState(SolvedState& state) override;
    // Slot 25: cv from the state the call before left (IsentropicIndex
    // calls it right after SpecHeat).
    virtual real Cv(TPropertyArgs& a);
    // The temperatures (R) between which the saturated liquid's
    // IsentropicIndex, as SpecHeat and Cv difference it, lies above 1.
    struct IndexRange {
        real low, high;
    };
    IndexRange SaturatedLiquidIndexRange();
    // That index (or SpecHeat alone) at T (R); not a number where the state
    // is refused.
    real SaturatedLiquidIndexAt(real TR, bool specHeatOnly = false);
    // Runs body on the saturated liquid at TR (R), given by T and x = 0 in
    // the user's units; the call's error, parameters, help context and state
    // are kept, and the inner liquids warn nobody.
    void AtSaturatedLiquid(real TR, const std::function<void(TPropertyArgs&)>& body);
    // Message 137 for the saturated liquid at T (R), naming the interval
    // around it where the index is 1 or less (SpecHeat 0 or less) and the
    // range low..high (R) it lies in.
    void RefuseSaturatedLiquidInterval(real TR, real low, real high, bool specHeatOnly);
    bool refusingInterval_ = false;
    // The temperatures (R) of the saturated liquids whose SpecHeat (or
    // VolExpCoef) takes its difference steps within the liquid's pressure
    // limit (at 1.0001, or 1.01, times the saturation pressure): from the
    // first from the bottom of the saturated range where they do to the
    // first after it where they do not (the top of the saturated range where
    // none), found once per record, property and unit system.
    IndexRange SaturatedLiquidStepRange(bool volExp);
    // Whether the saturated liquid's SpecHeat (VolExpCoef) at T (R) takes
    // its steps within that limit; the call's own state and error are kept.
    bool SaturatedLiquidStepHolds(real TR, bool volExp);
    // Message 137 for a saturated liquid given at T (the user's units) whose
    // step was refused by the liquid's limit: the temperatures within
    // low..high (R) and that step's range where the property answers, and
    // the user's T (with the pressure where P was given).
    void RefuseSaturatedLiquidStep(real T, bool volExp, real low, real high, const TPropertyArgs& a,
                                   const char* name);
    // The function named by that message (IsentropicIndex and Prandtl call
    // SpecHeat), whether the last SpecHeat or VolExpCoef was refused so, and
    // while probing the range, that such a refusal builds no message.
    const char* stepCaller_ = nullptr;
    bool stepRefused_ = false;
    int stepProbe_ = 0;
    // How deep the property's own difference steps run (InnerState, the
    // saturated liquid beside a liquid): the state asked for has passed the
    // record's quality rows, its steps beside it are not held to them again.
    int innerDepth_ = 0;
    // The saturated liquid's SpecHeat, IsentropicIndex and VolExpCoef take
    // their difference steps in the user's temperature unit; in English
    // units (a step of 0.001 R, not 0.001 K) whether the state answers is
    // the kelvin steps' answer, so that no saturated liquid answers in one
    // unit system and is refused in another. kind: how the value converts
    // (5 per degree of energy, 0 none, -1 per degree).
    real InEveryUnit(TPropertyArgs& a, real (TRefrigerant::*steps)(TPropertyArgs&), int kind);
    real SpecHeatSteps(TPropertyArgs& a);
    real IsentropicIndexSteps(TPropertyArgs& a);
    real VolExpCoefSteps(TPropertyArgs& a);
    bool unitSteps_ = false;

    std::uint8_t IsBlend = 0;
    std::int32_t FluidNumber = 0;
    real M = 0;
    real PlotTLow = 0;
    real PlotTHigh = 0;  // top temperature of the last isochore drawn, R
    std::shared_ptr<const TRefrigerantCoefRec> Coefs;
    real SigmaTMin = -999, SigmaTMax = -999, Sigma0 = -999, SigmaExponent = -999;

protected:
    TRefrigerant() = default;

    // Fills the family's current-fluid block; false (with the error set) for
    // a fluid that cannot compute (a user file that could not be read, a
    // record whose equation of state was never published).
    virtual bool Load();
    // Solves the call's state for the asked property k (1..7).
    real StateProperty(TPropertyArgs& a, std::int32_t k);
    // A state slot with other arguments and indicators, the call's own ones
    // put back afterwards.
    real InnerState(std::int32_t k, real v1, std::int32_t i1, real v2, std::int32_t i2);
    // Solves the call's state for the derived operations (asked u, or h when
    // u is an input).
    void SolveCallState(TPropertyArgs& a, bool validateOnly);
    // Error 214 for a two-phase state of the last call; help context when > 0.
    bool TwoPhaseRefusal(const char* name, std::int32_t help);

    real VaporViscosity(real TK);
    real LiquidViscosity(real TK);
    real ViscosityAtState(real T, real P, real v, real Psat);
    real VaporConductivity(real TK);
    real LiquidConductivity(real TK);
    real ConductivityAtState(real T, real P, real v, real Psat);
    // The pure-fluid transport operations (viscosity true, else conductivity).
    real Transport(TPropertyArgs& a, bool viscosity);
};

// R407C, R410A, R404A and R507A: transport from the density.
class TRefrigerantBlend : public TRefrigerant {
public:
    TRefrigerantBlend(std::int32_t fluidNumber, real molarMass, bool isBlend);
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;

    real CritDensity = 0;                 // kg/m^3
    std::array<real, 3> ViscDilute{};     // c0..c2
    std::array<real, 6> ViscDensity{};    // b1..b6
    std::array<real, 2> CondDilute{};     // e0, e1
    std::array<real, 4> CondDensity{};    // d1..d4

private:
    real BlendTransport(TPropertyArgs& a, bool viscosity);
};

// A user real fluid of an .MHE file.
class TUserRefrigerant : public TRefrigerant {
public:
    explicit TUserRefrigerant(std::int32_t row);

    // Fills (or finds in the cache) the row's record; errors 355 (cannot
    // open) and 336 (a line that cannot be read, a file that ends early, a
    // malformed count or blend flag). A failed reading caches nothing.
    void ReadUserFluidFile(const std::string& path, std::int32_t row);

protected:
    bool Load() override;

private:
    std::int32_t fileError_ = 0;
    std::array<std::string, 5> fileErrorParams_{};
    std::string fileErrorText_;
};

// The Stiel-Thodos dense-gas terms of the pure fluids' transport at a reduced
// density vc / v: (eta - eta0) xi in micropoise and (lambda - lambda0) G in
// W/m-K (the published 14.0e-8, 13.1e-8 and 2.976e-8 cal/cm-s-K times
// 418.4). inRange is false at and above 2.6 (viscosity) or above 2.8
// (conductivity), where they give 0.
real StielThodosViscosityTerm(real rhoR, bool& inRange);
real StielThodosConductivityTerm(real rhoR, bool& inRange);

// Registers the refrigerant classes with the substance factory and forgets a
// user fluid's record when its row is registered anew.
void InstallRefrigerantFamily();

} // namespace kav
