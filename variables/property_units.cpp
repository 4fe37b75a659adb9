#include "variables/property_units.h"

#include "runtime/error_state.h"
#include "variables/unit_system.h"

#include <cstdlib>

namespace kav {

namespace {

// The factors between the two unit systems, as the property library uses them.
constexpr real kRankinePerKelvin = 1.8L;
constexpr real kRankineZero = 459.67L;        // F of 0 R
constexpr real kKelvinZero = 273.15L;         // K of 0 C
constexpr real kKPaPerAtm = 101.325L;
constexpr real kKPaPerPsia = kPropertyKPaPerPsia;
constexpr real kKPaPerBar = 100;
constexpr real kKJPerKgPerBtuPerLb = 2.326L;              // energy per mass
constexpr real kKJPerKgKPerBtuPerLbR = 4.18689L;          // entropy, specific heat
constexpr real kM3PerKgPerFt3PerLb = 0.06242797L;
constexpr real kLbPerFtHrPerKgPerMS = 2419.1L;            // viscosity
constexpr real kBtuPerHrFtRPerWPerMK = 0.57782L;          // conductivity
constexpr real kLbfPerFtPerNPerM = 0.06852176L;           // surface tension

// The older family's factors (SI to English working units), each its own.
constexpr real kOldEnergy = 0.42992L;     // kJ/kg to Btu/lb_m
constexpr real kOldEntropy = 0.238846L;   // kJ/kg-K to Btu/lb_m-R
constexpr real kOldVolume = 16.01846L;    // m^3/kg to ft^3/lb_m
constexpr real kOldPsiaPerAtm = 14.697L;
constexpr real kOldConductivity = 0.5778L;

bool IsTemperatureKind(std::int32_t kind) { return kind == 1 || kind == 11 || kind == 12; }

// The SI factor of the older family for kinds 3 to 6.
real OldFluidFactor(std::int32_t absKind)
{
    switch (absKind) {
    case 3:
    case 4: return kOldEnergy;
    case 5: return kOldEntropy;
    default: return kOldVolume;
    }
}

} // namespace

void ConvertPropertyToSI(std::int32_t kind, real& x)
{
    if (!PropertyConversionOn)
        return;
    const bool english = UnitSystem.EnglishUnits();
    if (IsTemperatureKind(kind)) {
        if (english)
            x = UnitSystem.AbsoluteTemperature() ? x / kRankinePerKelvin : (x + kRankineZero) / kRankinePerKelvin;
        else if (!UnitSystem.AbsoluteTemperature())
            x = x + kKelvinZero;
        return;
    }
    if (kind == pkPressure) {
        if (english)
            x = UnitSystem.BarOrAtm() ? x * kKPaPerAtm : x * kKPaPerPsia;
        else if (UnitSystem.BarOrAtm())
            x = x * kKPaPerBar;
        return;
    }
    if (!english)
        return;
    switch (kind) {
    case pkEnthalpy:
    case pkIntEnergy: x = x * kKJPerKgPerBtuPerLb; break;
    case pkEntropy: x = x * kKJPerKgKPerBtuPerLbR; break;
    case pkVolume: x = x * kM3PerKgPerFt3PerLb; break;
    case pkDensity: x = x / kM3PerKgPerFt3PerLb; break;
    case pkSurfaceTension: x = x / kLbfPerFtPerNPerM; break;
    default: break;
    }
}

void ConvertPropertyFromSI(std::int32_t kind, real& x)
{
    if (!PropertyConversionOn)
        return;
    const bool english = UnitSystem.EnglishUnits();
    if (IsTemperatureKind(kind)) {
        if (english)
            x = UnitSystem.AbsoluteTemperature() ? x * kRankinePerKelvin : x * kRankinePerKelvin - kRankineZero;
        else if (!UnitSystem.AbsoluteTemperature())
            x = x - kKelvinZero;
        return;
    }
    if (kind == pkPressure) {
        if (english)
            x = UnitSystem.BarOrAtm() ? x / kKPaPerAtm : x / kKPaPerPsia;
        else if (UnitSystem.BarOrAtm())
            x = x / kKPaPerBar;
        return;
    }
    if (!english)
        return;
    switch (kind) {
    case pkEnthalpy:
    case pkIntEnergy: x = x / kKJPerKgPerBtuPerLb; break;
    case pkEntropy:
    case pkSpecificHeat: x = x / kKJPerKgKPerBtuPerLbR; break;
    case pkVolume: x = x / kM3PerKgPerFt3PerLb; break;
    case pkViscosity: x = x * kLbPerFtHrPerKgPerMS; break;
    case pkConductivity: x = x * kBtuPerHrFtRPerWPerMK; break;
    case pkDensity: x = x * kM3PerKgPerFt3PerLb; break;
    case pkSurfaceTension: x = x * kLbfPerFtPerNPerM; break;
    default: break;
    }
}

void ConvertOldFluidInput(std::int32_t kind, real& x, real molarMass)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool absolute = UnitSystem.AbsoluteTemperature();
    const std::int32_t k = std::abs(kind);
    if (kind == 1) {  // to Rankine
        if (!english)
            x = absolute ? x * kRankinePerKelvin : (x * kRankinePerKelvin + 32) + kRankineZero;
        else if (!absolute)
            x = x + kRankineZero;
        if (x < 0)
            ErrorNumber = 143;
        return;
    }
    if (kind == -1) {  // to Fahrenheit
        const real f = english ? 1 : kRankinePerKelvin;
        const real o = absolute ? -kRankineZero : (english ? 0 : 32);
        x = x * f + o;
        if (x < -kRankineZero)
            ErrorNumber = 143;
        return;
    }
    if (k == 2) {  // to psia
        // The same psia factor as every other conversion: the older
        // families' own figures (14.5084 from bar, 0.145084 from kPa) were
        // mistyped and put every SI pressure of water and the refrigerants
        // 0.03 % off.
        if (!english)
            x = UnitSystem.BarOrAtm() ? x / kKPaPerPsia * kKPaPerBar : x / kKPaPerPsia;
        else if (UnitSystem.BarOrAtm())
            x = x * kOldPsiaPerAtm;
        if (x < 0)
            ErrorNumber = 144;
        return;
    }
    if (k >= 3 && k <= 6) {
        if (UnitSystem.MolarBasis())
            x = x / molarMass;
        if (!english)
            x = x * OldFluidFactor(k);
    }
}

void ConvertOldFluidOutput(std::int32_t kind, real& x, real molarMass)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool absolute = UnitSystem.AbsoluteTemperature();
    const std::int32_t k = std::abs(kind);
    if (kind == 1) {  // from Rankine
        if (english)
            x = absolute ? x : x - kRankineZero;
        else
            x = absolute ? x / kRankinePerKelvin : x / kRankinePerKelvin - kKelvinZero;
        return;
    }
    if (kind == -1) {  // from Fahrenheit
        if (!english) {
            x = (x - 32) / kRankinePerKelvin;
            if (absolute)
                x = x + kKelvinZero;
        } else if (absolute) {
            x = x + kRankineZero;
        }
        return;
    }
    if (k == 2) {  // from psia
        if (!english)
            x = UnitSystem.BarOrAtm() ? x * kKPaPerPsia / kKPaPerBar : x * kKPaPerPsia;
        else if (UnitSystem.BarOrAtm())
            x = x / kOldPsiaPerAtm;
        return;
    }
    if (k >= 3 && k <= 6) {
        if (UnitSystem.MolarBasis())
            x = x * molarMass;
        if (!english)
            x = x / OldFluidFactor(k);
        return;
    }
    if (k == 9) {
        if (kind > 0 && english)
            x = x * kLbPerFtHrPerKgPerMS;
        else if (kind < 0 && !english)
            x = x / kLbPerFtHrPerKgPerMS;
        return;
    }
    if (k == 10) {
        if (kind > 0 && english)
            x = x * kOldConductivity;
        else if (kind < 0 && !english)
            x = x / kOldConductivity;
    }
}

std::string GetPropertyUnitText(std::int32_t kind)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool molar = UnitSystem.MolarBasis();
    // Texts by (English, molar).
    auto pick = [&](const char* siMass, const char* siMolar, const char* enMass, const char* enMolar) {
        return std::string(english ? (molar ? enMolar : enMass) : (molar ? siMolar : siMass));
    };
    switch (kind) {
    case 1:
    case 11:
    case 12:
        if (english)
            return UnitSystem.AbsoluteTemperature() ? "R" : "F";
        return UnitSystem.AbsoluteTemperature() ? "K" : "C";
    case 2:
        if (english)
            return UnitSystem.BarOrAtm() ? "atm" : "psia";
        return UnitSystem.BarOrAtm() ? "bar" : "kPa";
    case 3:
    case 4: return pick("kJ/kg", "kJ/kmol", "Btu/lb_m", "Btu/lbmol");
    case 5:
    case 8: return pick("kJ/kg-K", "kJ/kmol-K", "Btu/lb_m-R", "Btu/lbmol-R");
    case 6: return pick("m^3/kg", "m^3/kmol", "ft^3/lb_m", "ft^3/lbmol");
    case 9: return english ? "lb_m/ft-hr" : "kg/m-s";
    case 10: return english ? "Btu/hr-ft-R" : "W/m-K";
    case 15: return pick("kg/m^3", "kmol/m^3", "lb_m/ft^3", "lbmol/ft^3");
    case 16: return english ? "lb_f/ft" : "N/m";
    case 17: return english ? "lb_m/lbmol" : "kg/kmol";
    default: return {};  // dimensionless, and kinds no caller passes
    }
}

} // namespace kav
