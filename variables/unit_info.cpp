#include "variables/unit_info.h"

#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

std::string Trimmed(std::string s)
{
    TrimBlanks(s);
    return s;
}

void ShowAndKeep(int number)
{
    ShowMessageBox(LoadMessageText(number), 4, true);
}

// The factor between two unit texts; false with the conversion's message shown.
bool Factor(const std::string& from, const std::string& to, real& factor)
{
    std::string text = "1";
    GetConversionFactor(from, to, text);
    bool ok = false;
    if (ErrorNumber == 0) {
        factor = ParseNumberText(text, ok);
        if (!ok)
            SetError(326, text);
    }
    if (ErrorNumber != 0) {
        ShowAndKeep(ErrorNumber);
        return false;
    }
    return true;
}

} // namespace

std::vector<std::string> UnitDimensionGroups()
{
    std::vector<std::string> groups;
    const TUnitConversionRec* previous = nullptr;
    for (const TUnitConversionRec* r = FirstUnit; r; r = r->Next) {
        if (!previous || r->DimensionName != previous->DimensionName)
            groups.push_back(r->DimensionName);
        previous = r;
    }
    return groups;
}

std::vector<UnitsListLine> UnitsOfGroup(const std::string& group)
{
    std::vector<UnitsListLine> lines;
    for (const TUnitConversionRec* r = FirstUnit; r; r = r->Next) {
        if (r->DimensionName != group)
            continue;
        if (lines.empty())
            lines.push_back({DimensionsToText(r->Exponents), nullptr});
        lines.push_back({r->UnitName, r});
    }
    // A sorted list, without regard to case.
    std::stable_sort(lines.begin(), lines.end(), [](const UnitsListLine& a, const UnitsListLine& b) {
        return UpperCase(a.text) < UpperCase(b.text);
    });
    // The dimension line stays first; only "$" and "%" sort ahead of it.
    if (lines.size() >= 2 && (lines[0].text == "%" || lines[0].text == "$"))
        std::swap(lines[0], lines[1]);
    return lines;
}

std::string BaseUnitText(const std::string& dimensionLine)
{
    if (dimensionLine.size() < 2)
        return {};
    std::string out;
    for (char c : dimensionLine.substr(1, dimensionLine.size() - 2)) {
        switch (c) {
        case 'L': out += "m"; break;
        case 'M': out += "kg"; break;
        case 'T': out += "sec"; break;
        case 'D': out += "K"; break;
        case 'A': out += "radian"; break;
        case 'C': out += "coulomb"; break;
        case 'N': out += "kgmole"; break;  // the unit of amount whose factor is 1
        case '$': out += "$"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string UnitSizeText(const std::string& unitName, const std::string& dimensionLine)
{
    const std::string base = BaseUnitText(dimensionLine);
    ErrorNumber = 0;
    std::string factor = "1";
    GetConversionFactor(unitName, base, factor);
    if (ErrorNumber != 0)
        factor = "1";
    ErrorNumber = 0;
    PendingHelpContext = 0;
    return "1 " + unitName + " = " + factor + " " + base;
}

bool NewConstantConvertEnabled(const std::string& siValue, const std::string& engValue)
{
    return Trimmed(siValue).empty() != Trimmed(engValue).empty();
}

bool ApplyNewConstantConvert(const NewConstantFields& fields, NewConstantValues& v, NewConstantField& badField)
{
    ErrorNumber = 0;
    badField = NewConstantField::None;
    auto readValue = [&](const std::string& field, std::string& text, real& value, NewConstantField which) {
        text = Trimmed(field);
        value = NotSetValue;
        if (text.empty())
            return true;
        bool ok = false;
        value = ParseNumberText(text, ok);
        if (ok)
            return true;
        SetError(2, text);
        ShowAndKeep(2);
        ErrorNumber = 100;
        badField = which;
        return false;
    };
    if (!readValue(fields.siValue, v.siValueText, v.siValue, NewConstantField::SIValue))
        return false;
    v.siUnits = Trimmed(fields.siUnits);
    if (!readValue(fields.engValue, v.engValueText, v.engValue, NewConstantField::EngValue))
        return false;
    v.engUnits = Trimmed(fields.engUnits);
    if (v.siUnits.empty() != v.engUnits.empty()) {
        SetError(495, v.siUnits.empty() ? "SI" : "English");
        ShowAndKeep(495);
        return false;
    }
    const NumberFormat exponential{nfExponential, 6, 0};
    real f = 1;
    if (!v.siValueText.empty() && v.engValueText.empty()) {
        if (!Factor(v.siUnits, v.engUnits, f))
            return false;
        v.engValue = v.siValue * f;
        v.engValueText = FormatNumberText(exponential, v.engValue);
        return true;
    }
    if (v.siValueText.empty() && !v.engValueText.empty()) {
        if (!Factor(v.engUnits, v.siUnits, f))
            return false;
        v.siValue = v.engValue * f;
        v.siValueText = FormatNumberText(exponential, v.siValue);
        return true;
    }
    if (!Factor(v.engUnits, v.siUnits, f))
        return false;
    if (std::fabs(v.siValue - v.engValue * f) > std::fabs(v.siValue * 0.001L)) {
        if (ShowMessageBox(LoadMessageText(494), 5, true) != platform::MsgButton::Yes) {
            ErrorNumber = 100;
            return false;
        }
    }
    return true;
}

std::unique_ptr<TConstantRec> AcceptNewConstant(const NewConstantFields& fields, NewConstantField& badField)
{
    ErrorNumber = 0;
    badField = NewConstantField::Name;
    std::string name = fields.name;
    name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
    if (name.empty())
        return nullptr;
    const char first = UpperChar(name[0]);
    if (name.back() != '#' || first < 'A' || first > 'Z') {
        ShowAndKeep(492);
        return nullptr;
    }
    if (FindConstant(name.substr(0, 30)) >= 0) {
        ShowAndKeep(493);
        return nullptr;
    }
    NewConstantValues v;
    if (!ApplyNewConstantConvert(fields, v, badField))
        return nullptr;
    badField = NewConstantField::None;
    auto record = std::make_unique<TConstantRec>();
    record->Name = name.substr(0, 30);
    record->Description = fields.description.substr(0, 255);
    record->SIValueText = v.siValueText.substr(0, 30);
    record->EngValueText = v.engValueText.substr(0, 30);
    record->SIValue = v.siValue;
    record->EngValue = v.engValue;
    record->SIUnits = v.siUnits.substr(0, 30);
    record->EngUnits = v.engUnits.substr(0, 30);
    return record;
}

} // namespace kav
