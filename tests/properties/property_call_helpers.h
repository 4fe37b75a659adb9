// Calling substance slots as the interpreter calls them, for the property
// family tests.
#pragma once

#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>

namespace kav::testing {

inline TUnitSystemRec Units(bool english, bool molar, bool absolute, bool barOrAtm = false)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetMolarBasis(molar);
    u.SetAbsoluteTemperature(absolute);
    u.SetBarOrAtm(barOrAtm);
    return u;
}

// One argument as written: its indicator letter and value.
struct Arg {
    char letter;
    real value;
};

inline std::unique_ptr<TSubstance> MakeSubstance(std::int32_t row)
{
    TSubstance* s = CreateSubstanceObject(row);
    if (s)
        s->ValidateOnly = 0;  // as the compiler leaves it
    return std::unique_ptr<TSubstance>(s);
}

// Calls the slot with the arguments, conversion on; the error is left for
// the test. With validate set it is the compiler's trial of the letters.
inline real CallSlot(TSubstance& s, std::int32_t slot, std::initializer_list<Arg> args, bool validate = false)
{
    TPropertyArgs block{};
    s.ArgCount = 0;
    s.Indicators = {};
    for (const Arg& a : args) {
        s.Indicators[static_cast<std::size_t>(s.ArgCount)] =
            static_cast<std::int32_t>(kPropertyIndicators.find(static_cast<char>(std::toupper(a.letter)))) + 1;
        block[static_cast<std::size_t>(s.ArgCount)] = a.value;
        ++s.ArgCount;
    }
    ErrorNumber = 0;
    s.ValidateOnly = validate ? 1 : 0;
    PropertyConversionOn = true;
    const real result = CallPropertySlot(s, slot, block);
    s.ValidateOnly = 0;
    return result;
}

// Slot numbers of the property functions.
enum Slot : std::int32_t {
    sMolarMass = 2,
    sTcrit = 3,
    sPcrit = 4,
    sVcrit = 5,
    sTemperature = 6,
    sPressure = 7,
    sEnthalpy = 8,
    sIntEnergy = 9,
    sEntropy = 10,
    sVolume = 11,
    sQuality = 12,
    sSpecHeat = 13,
    sViscosity = 14,
    sConductivity = 15,
    sWetBulb = 16,
    sDewPoint = 17,
    sHumRat = 18,
    sRelHum = 19,
    sPrandtl = 20,
    sIsentropicIndex = 21,
    sSurfaceTension = 22,
    sVolExpCoef = 23,
};

// A refusal (137) of a value no saturated state has at its quality names the
// line's range of that value ("... [unit] from low to high at x = ..."): the
// range holds the line's own value and leaves the given one out.
inline void ExpectLineRangeHolds(const std::string& text, real onLine, real given)
{
    const std::size_t from = text.find("] from "), to = text.find(" to ", from);
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    const real low = std::stold(text.substr(from + 7)), high = std::stold(text.substr(to + 4));
    EXPECT_LE(low, onLine) << text;
    EXPECT_GE(high, onLine) << text;
    EXPECT_FALSE(given >= low && given <= high) << text;
}

} // namespace kav::testing
