// The unit system: in which units property functions take and give values,
// and whether angles are in degrees or radians. Kept as its 15 stored bytes
// (documents and the defaults file store them as they stand).
#pragma once

#include "runtime/arithmetic.h"
#include "runtime/byte_record.h"

#include <string>

namespace kav {

struct TUnitSystemRec : ByteRecord<15> {
    bool EnglishUnits() const { return U8(0) == 1; }
    bool MolarBasis() const { return U8(1) == 1; }
    bool AbsoluteTemperature() const { return U8(2) == 1; }
    bool BarOrAtm() const { return U8(3) == 1; }
    bool Radians() const { return U8(4) == 1; }
    // Factor from the user's angle unit to radians that values are computed
    // with: 1, or pi/180 to the last bit. The record stores the nine-digit
    // 0.017453293 for degrees (StoredAngleFactor), which documents keep.
    long double AngleFactor() const { return Radians() ? 1.0L : kRadiansPerDegree; }
    long double StoredAngleFactor() const { return Real80(5); }

    void SetEnglishUnits(bool on) { SetU8(0, on); }
    void SetMolarBasis(bool on) { SetU8(1, on); }
    void SetAbsoluteTemperature(bool on) { SetU8(2, on); }
    void SetBarOrAtm(bool on) { SetU8(3, on); }
    // Sets the flag and the stored angle factor: 1 for radians, 0.017453293
    // (the nine-digit rounding of pi/180 that documents store) for degrees.
    void SetRadians(bool on);
};

// The UNITS macro line of a unit system: "UNITS " and the temperature,
// pressure, basis and angle words, each followed by a blank; a flag byte
// other than 0 or 1 gives no word.
std::string UnitsMacroLine(const TUnitSystemRec& u);

// SI, per unit mass, C, kPa, degrees.
TUnitSystemRec FactoryUnitSystem();

// The settings of the open problem, and the defaults a new problem starts with.
inline TUnitSystemRec UnitSystem = FactoryUnitSystem();
inline TUnitSystemRec DefaultUnitSystem = FactoryUnitSystem();

} // namespace kav
