// Named physical constants (names ending in "#") with their values and units
// in SI and in English units, read from Constants.txt at start-up.
//
// Compiled code refers to a constant by its 0-based position in ConstantList.
// That position never changes while the program runs: constants are only
// appended. The order in which the Constants dialog lists, sorts and stores
// them is ConstantOrder, a permutation of those positions, so that sorting
// the list never changes what a compiled equation refers to.
#pragma once

#include <cstddef>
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
    const std::string& ValueText(bool english) const { return english ? EngValueText : SIValueText; }
};

// The constants by their fixed positions.
inline std::vector<std::unique_ptr<TConstantRec>> ConstantList;
// The positions in list order (what the Constants dialog shows and stores).
inline std::vector<int> ConstantOrder;
// 1 or -1: the factor applied to every sort comparison.
inline int ConstantSortDirection = 1;
// False when no constants file was found at start-up: the Constants command is disabled.
inline bool ConstantsFileFound = false;

constexpr const char* kConstantsFileName = "Constants.txt";
// The first line the Store button writes.
constexpr const char* kConstantsFileHeader =
    "//Name\tDescription\tSIValue\tSIUnits\tEngValue\t, EngUnits";

// The 0-based position of the constant of that name (compared without regard
// to case), or -1.
int FindConstant(std::string_view name);

// ConstantOrder made to hold every position of ConstantList exactly once
// (positions appended directly to ConstantList join at the end).
const std::vector<int>& ConstantsInOrder();
// The constant shown at a place of the list (0-based), or nullptr.
TConstantRec* ConstantAt(std::size_t place);

// Reads a constants file into an empty list. Returns false when the file does
// not exist. Messages 491 and 492 are shown at the offending line, which ends
// the reading (the constants before it stay). A "?" English value whose
// units do not convert shows the conversion's message and leaves that
// constant out; the error does not stand for later conversions.
bool LoadConstantsFile(const std::string& path);
// Start-up: frees the list, then reads the user's own copy in userFolder
// when it exists, else the one shipped in the data folder, and sets
// ConstantsFileFound. The list is sorted by description, ascending.
void LoadStartupConstants(const std::string& userFolder);
// Appends a constant at the end of the list; returns its position.
int AppendConstant(std::unique_ptr<TConstantRec> constant);
// Frees every constant.
void FreeConstantList();

// Sort comparisons by the current unit system, multiplied by ConstantSortDirection.
int CompareConstantNames(const TConstantRec& a, const TConstantRec& b);
int CompareConstantDescriptions(const TConstantRec& a, const TConstantRec& b);
int CompareConstantValues(const TConstantRec& a, const TConstantRec& b);
int CompareConstantUnits(const TConstantRec& a, const TConstantRec& b);
// Sorts ConstantOrder by column 0 name, 1 description, 2 value, 3 units.
void SortConstants(int column);

// The lines Store writes: the header, then one line per constant in list order.
std::vector<std::string> ConstantsFileLines();

// What the Constants dialog restores on Cancel: the list's length and order.
struct ConstantListState {
    std::size_t count = 0;
    std::vector<int> order;
};
ConstantListState SaveConstantListState();
// Drops the constants appended since the state was saved and restores its order.
void RestoreConstantListState(const ConstantListState& state);

} // namespace kav
