// The unit conversion table and unit expressions: every unit that a unit text
// may name, with its size in base units and the exponents of its eight base
// dimensions, and the conversion factor between two unit texts.
//
// Base dimensions, always in this order: L length (m), M mass (kg), T time
// (sec), D temperature difference (K), A angle (radian), C charge (coulomb),
// N amount of substance (kgmole), $ cost ($).
//
// The routines report failure through ErrorNumber and MessageParams and show
// nothing themselves, except LoadUnitTable, which shows the problems of the
// table file at once (it runs at start-up).
#pragma once

#include "runtime/byte_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

using real = long double;

constexpr int kDimensionCount = 8;
using UnitExponents = std::array<std::int32_t, kDimensionCount>;
// The letters of the base dimensions in their order.
constexpr std::string_view kDimensionLetters = "LMTDACN$";

constexpr std::size_t kMaxUnitNameLength = 40;
// The largest exponent of a base dimension that a unit of the table, a unit
// text and each of its steps may have (m^3 has 3): the exponents of a
// stored table and of a unit text are held to it as they are read, so
// that no sum or product of them leaves an int.
constexpr std::int32_t kMaxUnitExponent = 1000;

// One unit of the table; records are owned by the list.
struct TUnitConversionRec {
    std::string UnitName;          // as written in the file, case kept, at most 40 characters
    real Factor = 1;               // one of this unit in the base units of its dimensions
    UnitExponents Exponents{};     // L M T D A C N $
    std::string DimensionName;     // the group the unit was listed under, blanks kept
    TUnitConversionRec* Next = nullptr;
    TUnitConversionRec* Prev = nullptr;
};

// UnitConversionList: a doubly linked list in file order.
inline TUnitConversionRec* FirstUnit = nullptr;
inline TUnitConversionRec* LastUnit = nullptr;
// Makes LookupUnit search from LastUnit backwards: a name that stands in two
// groups (oz a mass and a volume, ton a mass and a power) then finds its later record.
inline bool SearchFromLast = false;

// The table file's name in the data folder (found without regard to case).
constexpr const char* kUnitTableFileName = "UNITS.TXT";

// Builds the list at start-up: from the distributable payload in distributable
// mode, else from UNITS.TXT in the data folder. Any earlier list is freed first.
void LoadUnitTable();
// Builds the list from a table file. A missing file shows the not-found
// message; a malformed line shows message 344 or 345 and stops the loading,
// keeping the units read before it.
void LoadUnitTableFromFile(const std::string& path);
// Frees every record; the list is empty afterwards.
void FreeUnitTable();
// Appends a record at the end of the list.
void AppendUnit(std::string_view name, real factor, const UnitExponents& exponents, std::string_view dimensionName);
int UnitCount();

// The stored form of the table in a distributable program: a signed 16-bit
// count, then one 132-byte record per unit in list order.
constexpr std::size_t kStoredUnitRecordSize = 132;
std::vector<std::uint8_t> StoreUnitTable();
// Builds the list from the stored form (the list is freed first). A count of
// zero or less gives an empty list; a count that the bytes cannot hold, or a
// record that is no unit (a name longer than its field, an exponent beyond
// kMaxUnitExponent), is refused: false with why, the list stays empty.
bool ReadStoredUnitTable(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);
// Distributable mode: reads the stored table at offset in the program file.
// A file that cannot be opened or read only beeps; the list stays empty.
void LoadUnitTableFromProgramFile(const std::string& programFile, std::int64_t offset);
// Installed by the distributable start-up: gives the program file and the
// offset of its unit table; false when there is none.
inline bool (*DistributableUnitTableSource)(std::string& programFile, std::int64_t& offset) = nullptr;

// Unit expressions.

// The factor a unit converts values with: its table factor, except for the
// angle units whose table factors are rounded multiples of pi (deg
// 0.017453293, rev, minute, quadrant), which convert with the exact multiple.
real AngleConversionFactor(const TUnitConversionRec& rec);
// One unit name (upper-cased by the caller; ASCII letters only are compared
// without regard to case). Errors 346, or 347 when the name holds "*", with
// help context 182; the result is then 1.
real LookupUnit(std::string_view name, UnitExponents& exponents);
// Every "*" at positions 2 to length-1 becomes "-", except between ")" and "(".
void MarkProductSeparators(std::string& text);
int CountSlashes(std::string_view text);
// One term without parentheses; adds its exponents into exponents. An
// exponent that would pass kMaxUnitExponent is error 349.
real ParseUnitTerm(std::string term, UnitExponents& exponents);
// A whole unit text; clears exponents first. On failure ErrorNumber is set
// and the result means nothing.
real ParseUnitExpression(std::string text, UnitExponents& exponents);
// The readable dimension form: energy (L^2-M/T^2), velocity (L/T), frequency
// (/T), dimensionless ().
std::string DimensionsToText(const UnitExponents& exponents);
// Error 352 with both texts and their dimensions when the exponents differ.
bool CompareUnitDimensions(const std::string& fromText, const UnitExponents& fromExponents,
                           const std::string& toText, const UnitExponents& toExponents);

int ChooseFactorDigits(real x);
// Seven significant digits unless a shorter fixed text reads back exactly.
std::string FormatFactorText(real x);

// The factor that converts a value in fromUnits into toUnits, as text. Does
// nothing when ErrorNumber is set on entry. Different dimensions: error 352
// and result "1"; any other failure leaves result as it was.
void GetConversionFactor(std::string fromUnits, std::string toUnits, std::string& result);

} // namespace kav
