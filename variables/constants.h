// Named physical constants (names ending in "#") with their values and units
// in SI and in English units. Compiled code refers to a constant by its
// 0-based position in ConstantList, so the order must not change while
// compiled equations exist.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

struct TConstantRec {
    std::string Name;          // at most 30 characters, ends in "#"
    std::string Description;   // at most 255 characters
    std::string SIValueText;   // the SI value as written
    std::string EngValueText;  // the English value as written
    long double SIValue = 0;
    long double EngValue = 0;
    std::string SIUnits;
    std::string EngUnits;

    const std::string& Units(bool english) const { return english ? EngUnits : SIUnits; }
    long double Value(bool english) const { return english ? EngValue : SIValue; }
};

inline std::vector<std::unique_ptr<TConstantRec>> ConstantList;

// The 0-based position of the constant of that name (compared without regard
// to case), or -1.
int FindConstant(std::string_view name);

} // namespace kav
