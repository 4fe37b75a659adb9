// What the Unit Conversion Info and New Constant dialogs compute: the unit
// groups of the conversion table with their units, the size of a unit in
// base units, and a new constant's values checked and converted between SI
// and English units.
#pragma once

#include "variables/constants.h"
#include "variables/units.h"

#include <memory>
#include <string>
#include <vector>

namespace kav {

// ---- Unit Conversion Info

// The group chosen last in the Unit Conversion Info dialog, kept while the program runs.
inline int LastDimensionIndex = 0;

// The group names in file order, each once as long as its units stand together.
std::vector<std::string> UnitDimensionGroups();
// One line of the units list: the group's dimension text (no record) or a unit.
struct UnitsListLine {
    std::string text;
    const TUnitConversionRec* unit = nullptr;
};
// The group's lines as the sorted list shows them: the dimension text first
// (such as "(L^2-M/T^2)"), then its units without regard to case.
std::vector<UnitsListLine> UnitsOfGroup(const std::string& group);
// The base units of a dimension text: "(L^2-M/T^2)" gives "m^2-kg/sec^2".
// Amount of substance is in kgmole.
std::string BaseUnitText(const std::string& dimensionLine);
// "1 Btu = 1.055056E+03 m^2-kg/sec^2". Each conversion starts with a clear
// error state and leaves none behind; a failed one shows the factor 1.
std::string UnitSizeText(const std::string& unitName, const std::string& dimensionLine);

// ---- New constant

// The fields of the New Constant dialog.
struct NewConstantFields {
    std::string name;
    std::string description;
    std::string siValue;
    std::string siUnits;
    std::string engValue;
    std::string engUnits;
};
enum class NewConstantField { None, Name, SIValue, EngValue };

// The dialog's working values after a conversion.
struct NewConstantValues {
    std::string siValueText;
    std::string engValueText;
    real siValue = 0;
    real engValue = 0;
    std::string siUnits;
    std::string engUnits;
};

// Convert is enabled while exactly one of the two value fields holds text.
bool NewConstantConvertEnabled(const std::string& siValue, const std::string& engValue);
// Reads the values and converts the missing one or checks the two against
// each other; messages 2, 495, the conversion's and 494 are shown here.
// False (ErrorNumber set) when the dialog must stay open; badField names a
// field to select.
bool ApplyNewConstantConvert(const NewConstantFields& fields, NewConstantValues& values, NewConstantField& badField);
// OK: the name checks (492, 493), then the conversion; the new record, or
// nullptr when the dialog stays open.
std::unique_ptr<TConstantRec> AcceptNewConstant(const NewConstantFields& fields, NewConstantField& badField);

} // namespace kav
