// Moist air: the substance object behind "AirH2O", air-water-vapour mixtures
// at a total pressure for psychrometric calculations.
//
// It is the only substance that takes the psychrometric letters B (wet-bulb
// temperature), D (dew point), W (humidity ratio) and R (relative humidity)
// besides T, P and h. Every extensive result is per unit mass of dry air
// (per kmol or lbmol of dry air on the molar basis); w is always mass of
// water per mass of dry air and the relative humidity a fraction.
#pragma once

#include "properties/classic/ideal_gas.h"

namespace kav {

// What SetPsychroArgs found in a call's arguments (user's units); the
// humidity functions share the flags.
struct TPsychroArgs {
    real T = 0, P = 0, phi = 0, w = 0;
    bool HaveT = false, HaveP = false, HaveW = false, HaveR = false, HaveB = false, HaveD = false;
    std::int32_t PosT = 0, PosP = 0, PosW = 0, PosR = 0, PosB = 0;  // 1-based
};
inline TPsychroArgs PsychroArgs;

class TMoistAir : public TIdealGas {
public:
    TMoistAir();

    real isIdealGas() override;
    real MolarMass() override;
    real Temperature(TPropertyArgs& a) override;
    real Pressure(TPropertyArgs& a) override;
    real Enthalpy(TPropertyArgs& a) override;
    real IntEnergy(TPropertyArgs& a) override;
    real Entropy(TPropertyArgs& a) override;
    real Volume(TPropertyArgs& a) override;
    real SpecHeat(TPropertyArgs& a) override;
    real Viscosity(TPropertyArgs& a) override;
    real Conductivity(TPropertyArgs& a) override;
    real WetBulb(TPropertyArgs& a) override;
    real DewPoint(TPropertyArgs& a) override;
    real HumRat(TPropertyArgs& a) override;
    real RelHum(TPropertyArgs& a) override;
    real Prandtl(TPropertyArgs& a) override;
    real IsentropicIndex(TPropertyArgs& a) override;
    real VolExpCoef(TPropertyArgs& a) override;
    // The psychrometric chart: saturation, relative-humidity and wet-bulb
    // lines (X dry-bulb temperature, Y humidity ratio).
    void MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                       std::vector<real>& x, std::vector<real>& y) override;

private:
    // Analyses the three arguments into PsychroArgs; error 133 naming the
    // function when T, P or the humidity cannot be had from them. While the
    // compiler checks the call it only looks at the letters.
    void SetPsychroArgs(const char* name, const TPropertyArgs& a);
    // The state's humidity ratio when only the relative humidity was given.
    void HumidityRatioFromCall(TPropertyArgs& a);
    real MixtureTransport(TPropertyArgs& a, bool viscosity);
    real NotImplemented(const char* name);

    // The wet-bulb search's state: the mixture enthalpy and humidity ratio.
    real wetH_ = 0, wetW_ = 0, wetP_ = 0;
    real WetBulbResidual(real& T);
    // Where the wet-bulb search fails from a given dry bulb T (saturated air
    // near the boiling point of its pressure): the root bracketed below T.
    bool WetBulbBracketed(real T, real& Twb);
    void WetBulbSaturation(real T, real& hs, real& ws);
    real MixtureEnthalpyAt(real T, real P, std::int32_t humidityIndicator, real humidity);
    real DryBulbFromWetBulb(TPropertyArgs& a, real Tstart, real Twb);
    // Calls Enthalpy with the given three arguments and letters, restoring the call.
    real EnthalpyWith(std::int32_t i1, real v1, std::int32_t i2, real v2, std::int32_t i3, real v3);
};

// Registers TMoistAir with the substance factory.
void InstallMoistAirFamily();

} // namespace kav
