// Units of property function values: conversion between the user's unit
// system (UnitSystem) and the working units of the substance families, and
// the unit text of each physical quantity in the current unit system.
//
// Most families work in SI (K, kPa, kJ/kg, kJ/kg-K, m^3/kg); the older water
// and refrigerant families work in English units (R or F, psia, Btu/lb_m,
// Btu/lb_m-R, ft^3/lb_m). The SI converters never apply the molar basis (each
// family divides or multiplies by its own molar mass); the older-family
// converters do.
#pragma once

#include "runtime/arithmetic.h"

#include <cstdint>
#include <string>

namespace kav {

// The physical quantity of a value. A property argument's kind is its
// indicator code (1 T, 2 P, 3 h, 4 u, 5 s, 6 v, 7 x, 11 B, 12 D, 13 w, 14 R).
enum PropertyUnitKind : std::int32_t {
    pkTemperature = 1,
    pkPressure = 2,
    pkEnthalpy = 3,
    pkIntEnergy = 4,
    pkEntropy = 5,
    pkVolume = 6,
    pkQuality = 7,
    pkSpecificHeat = 8,
    pkViscosity = 9,
    pkConductivity = 10,
    pkWetBulb = 11,
    pkDewPoint = 12,
    pkHumidityRatio = 13,
    pkRelativeHumidity = 14,
    pkDensity = 15,
    pkSurfaceTension = 16,
    pkMolarMass = 17,
};

// While false, ConvertPropertyToSI and ConvertPropertyFromSI leave values
// alone. The interpreter sets it before every state-property call; a property
// routine that calls another one internally clears it for that call and
// restores it, so that each value is converted exactly once.
inline bool PropertyConversionOn = false;

// kPa per psia as the property units convert pressures (the sources' own
// factor, which range limits kept in kPa are compared and named through).
constexpr real kPropertyKPaPerPsia = 6.894758L;

// In place, from the unit system to SI (only while PropertyConversionOn).
void ConvertPropertyToSI(std::int32_t kind, real& x);
// In place, from SI to the unit system (only while PropertyConversionOn).
void ConvertPropertyFromSI(std::int32_t kind, real& x);

// In place, from the unit system to the older family's English units,
// whatever PropertyConversionOn says. Kind 1 gives Rankine, kind -1
// Fahrenheit; errors 143 (negative absolute temperature) and 144 (negative
// absolute pressure) are set and the converted value is still given.
void ConvertOldFluidInput(std::int32_t kind, real& x, real molarMass);
// In place, the inverse: from the older family's English units to the unit
// system. Kinds 9 and 10 convert a transport value computed in SI, -9 and -10
// one computed in English units.
void ConvertOldFluidOutput(std::int32_t kind, real& x, real molarMass);

// The unit text of a quantity in the current unit system ("kJ/kg", "psia",
// ...); empty for the dimensionless kinds and for kinds outside 1..17.
std::string GetPropertyUnitText(std::int32_t kind);

} // namespace kav
