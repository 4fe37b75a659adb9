// The units of the property functions' inputs and results for Check Units.
#include "compiler/unit_check.h"

#include "compiler/compiled_code.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "properties/substance.h"
#include "runtime/text_encoding.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

constexpr real kFactorTolerance = 1E-5L;
constexpr unsigned char kDegreeSign = 0xB0;  // in the program's single-byte text

std::string UnitText(std::int32_t kind) { return GetPropertyUnitText(kind); }

std::string UpperAscii(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

void DropDegreeSign(std::string& s)
{
    if (!s.empty() && static_cast<unsigned char>(s[0]) == kDegreeSign)
        s.erase(0, 1);
}

// The node of the call being checked: the one the compiler bound to this
// opcode's place in the code; otherwise the one under the cursor when its
// opcode matches, else the first of the list with that opcode. The cursor
// moves past the one that was under it.
const TPropertyCallNode* FindNode(UnitCheckWalk& walk, std::int32_t opcode)
{
    const auto position = static_cast<std::int32_t>(walk.position);
    TPropertyCallNode* under = walk.propertyCursor;
    if (under)
        walk.propertyCursor = under->Next;
    for (const TPropertyCallNode* n = walk.equation->propertyCalls; n; n = n->Next)
        if (n->CodePosition == position)
            return n;
    if (under && under->CodePosition < 0 && under->Opcode == opcode)
        return under;
    for (const TPropertyCallNode* n = walk.equation->propertyCalls; n; n = n->Next)
        if (n->CodePosition < 0 && n->Opcode == opcode)
            return n;
    return nullptr;
}

struct ResultUnits {
    std::string name;
    std::string units;
    bool constant = false;
    bool keep = false;  // the entry stays as it was
};

ResultUnits PropertyResult(std::int32_t opcode, std::int64_t subCode)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool molar = UnitSystem.MolarBasis();
    switch (opcode) {
    case 209: return {"Temperature", UnitText(1)};
    case 210: return {"Pressure", UnitText(2)};
    case 211: return {"Enthalpy", UnitText(3)};
    case 212: return {"IntEnergy", UnitText(3)};
    case 213: return {"Entropy", UnitText(5)};
    case 214: return {"Volume", UnitText(6)};
    case 215: return {"Quality", "", true};
    case 219: return {"WetBulb", UnitText(1)};
    case 220: return {"DewPt", UnitText(1)};
    case 221: return {"HumRat", "", true};
    case 222: return {"RelHum", "", true};
    case 223: return {"Density", UnitText(15)};
    case 216:
        switch (subCode) {
        case 1:
            return {"SpecHeat", english ? (molar ? "Btu/lbmol-R" : "Btu/lbm-R") : (molar ? "kJ/kmol-K" : "kJ/kg-K")};
        case 2: return {"Viscosity", english ? "lb_m/ft-hr" : "kg/m-s"};
        case 3: return {"Conductivity", english ? "Btu/hr-ft-R" : "W/m-K"};
        case 4: return {"Prandtl", ""};
        case 5: return {"IsentropicIndex", ""};
        case 6: return {"SurfaceTension", english ? "lbf/ft" : "N/m"};
        case 7: return {"VolExpCoef", english ? "1/R" : "1/K"};
        default: return {"", "", false, true};
        }
    case 217:
        switch (subCode) {
        case 1: return {"MolarMass", english ? "lbm/lbmol" : "g/gmol"};
        case 2: return {"T_Crit", UnitText(1)};
        case 3: return {"P_Crit", UnitText(2)};
        case 4: return {"V_Crit", UnitText(6)};
        default: return {"", "", true, true};
        }
    default: return {"", "", false, true};
    }
}

void ReportPropertyInput(const std::string& name, std::int32_t kind, const std::string& expected,
                         const std::string& given)
{
    SetMessageParam(1, name);
    SetMessageParam(2, PropertyKindName(kind));
    SetMessageParam(3, DimensionlessIfEmpty(expected));
    SetMessageParam(4, DimensionlessIfEmpty(given));
    ErrorNumber = 100;
    SetErrorText(LoadMessageText(465));
}

} // namespace

std::string PropertyKindName(std::int32_t kind)
{
    switch (kind) {
    case 1: return "temperature";
    case 2: return "pressure";
    case 3: return "enthalpy";
    case 4: return "internal energy";
    case 5: return "Entropy";
    case 6: return "volume";
    case 7: return "quality";
    case 11: return "wetbulb";
    case 12: return "dewpoint";
    case 13: return "humidity ratio";
    case 14: return "relative humidity";
    default: return "an input ";
    }
}

void CheckPropertyCallUnits(UnitCheckWalk& walk, std::int32_t opcode)
{
    const TPropertyCallNode* node = FindNode(walk, opcode);
    if (!node) {
        ErrorNumber = 328;
        return;
    }
    const int n = std::clamp(node->ArgCount, 0, 3);
    const bool subCoded = opcode == 216 || opcode == 217;
    // Below the substance operand: the inputs, and the sub-code under them.
    const int firstInput = walk.top - n;
    const int resultLevel = subCoded ? firstInput - 1 : firstInput;
    if (resultLevel < 1 || (n == 0 && !subCoded)) {
        ErrorNumber = 9;
        return;
    }
    UnitCheckEntry& result = walk.s[static_cast<std::size_t>(resultLevel)];
    const std::int64_t subCode = subCoded ? RoundToInt64(result.Value) : 0;
    const ResultUnits r = PropertyResult(opcode, subCode);
    const std::string& name = r.name;

    for (int k = n; k >= 1 && ErrorNumber <= 0; --k) {
        const UnitCheckEntry& input = walk.s[static_cast<std::size_t>(firstInput + k - 1)];
        const std::int32_t kind = node->Indicators[static_cast<std::size_t>(k - 1)];
        std::string expected = UpperAscii(UnitText(kind));
        const bool temperature = PropertyKindName(kind) == "temperature";
        if (temperature)
            DropDegreeSign(expected);
        std::string given = input.UnitsText;
        DropDegreeSign(given);
        UnitExponents e{};
        SearchFromLast = false;
        const real factor = ParseUnitExpression(expected, e);
        if (ErrorNumber > 0)
            return;
        if (e != input.Exponents) {
            if (!input.IsConstant)
                ReportPropertyInput(name, kind, expected, given);
            continue;
        }
        if (temperature) {
            if (expected != UpperCase(given))
                ReportPropertyInput(name, kind, expected, given);
            continue;
        }
        if (factor != 0 && std::fabs(input.Factor / factor - 1) > kFactorTolerance)
            ReportPropertyInput(name, kind, expected, given);
    }
    if (ErrorNumber > 0)
        return;

    walk.top = resultLevel;
    if (r.keep) {
        result.IsConstant = true;
        return;
    }
    if (opcode != 217)
        result.Value = 1;
    result.UnitsText = r.units;
    SearchFromLast = false;
    result.Factor = ParseUnitExpression(r.units, result.Exponents);
    result.ExpressionText = opcode == 216 && subCode == 5 ? "Cp/Cv" : name;
    result.IsConstant = r.constant;
}

} // namespace kav
