// The routines that the moist-air substance AirH2O shares: humid air as dry
// air plus water vapour, every extensive property per unit mass of dry air,
// the humidity ratio w in mass of water per mass of dry air.
//
// The saturation pressure over liquid water is the Wagner-Pruss vapour-
// pressure equation (IAPWS 1992); over ice, and the enthalpy and entropy of
// the vapour, follow Hyland and Wexler as ASHRAE uses them.
//
// Routines marked SI take and give K and kPa; the others take and give the
// user's units and convert with ConvertPropertyToSI/FromSI (the moist-air
// operations always run with PropertyConversionOn set).
#pragma once

#include "runtime/arithmetic.h"

#include <cstdint>

namespace kav {

constexpr real kWaterAirMassRatio = 0.621951262L;       // M(water) / M(dry air)
constexpr real kAirWaterMassRatio = 1.6078430274171547L;  // its reciprocal
constexpr real kPsychroWaterMolarMass = 18.015268L;

// The air holds no water vapour (a humidity ratio or relative humidity of
// zero): it has no dew point, and its humidity fixes no temperature.
constexpr std::int32_t kNoWaterVapour = 130;

// SI: saturation pressure (kPa) over liquid water from 273.15 K, over ice
// below. A temperature not above 0 K: error 6 and 0.
real PsychroSatPressure(real T);
// SI: the temperature (K) at which the saturation pressure is P (kPa), by a
// secant iteration from Tstart to 1e-7 kPa (relative below 1 kPa); where it
// runs out of passes, by halving a bracket (SaturationTemperatureBracketed);
// error 210 when neither finds it.
real PsychroSatTemperature(real P, real Tstart);
// SI: that temperature by halving a bracket widened from Tstart within 100 K
// to the critical 647.096 K; a pressure between the two branches' values at
// 273.15 K (0.61115 to 0.61121 kPa) gives 273.15 K. False where no
// temperature of that span has P.
bool SaturationTemperatureBracketed(real P, real Tstart, real& T);
// SI: the enthalpy of dry air without reference (kJ/kg); error 210 and 999
// for a temperature not above 0 K.
real DryAirEnthalpyKernel(real T);

// User units. Dry-air enthalpy, zero at 0 C (SI) or 0 F (English), always
// per unit mass.
real DryAirEnthalpy(real T);
// Enthalpy of liquid water (ice at or below 0 C); per kmol on the molar basis.
real LiquidWaterEnthalpy(real T);
// Enthalpy of water vapour saturated at T, relative to liquid water at 0 C;
// Ps receives the saturation pressure. With an error pending: 1, Ps untouched.
real SatVaporEnthalpy(real& Ps, real T);
// Entropy of water vapour at T and its partial pressure P.
real VaporEntropy(real T, real P);
// The saturation humidity ratio at T and total pressure P.
real SatHumRat(real T, real P);
// The humidity ratio whose adiabatic-saturation temperature is Twb.
real HumRatFromWetBulb(real Tdb, real Twb, real P);
// The dry-bulb temperature of humidity ratio w at relative humidity phi;
// with phi = 1 the dew point. 0 on an error; kNoWaterVapour when w or phi
// is not positive.
real DryBulbFromHumRatRelHum(real P, real phi, real w);

// The per-mass forms behind the last three (the wet-bulb balance takes every
// enthalpy per unit mass, whatever the basis).
real SatVaporEnthalpyPerMass(real& Ps, real T);
real LiquidWaterEnthalpyPerMass(real T);

} // namespace kav
