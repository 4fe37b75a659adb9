// Default variable information: the guess, limits, display format and units
// that a new variable takes from the entry of its first letter, A to Z.
//
// Each entry is kept as its 64 stored bytes (documents, the defaults block and
// .DVI files store them as they stand), read and written through accessors.
#pragma once

#include "runtime/byte_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// Display formats of an entry.
enum DefaultVarInfoFormat : std::uint8_t { dvExponential = 0, dvFixed = 1, dvHidden = 2, dvAutomatic = 3 };

struct TDefaultVarInfoRec : ByteRecord<64> {
    long double Guess() const { return Real80(0); }
    long double Lower() const { return Real80(10); }
    long double Upper() const { return Real80(20); }
    // 0 exponential, 1 fixed decimal, 2 hidden, 3 automatic.
    std::uint8_t DisplayFormat() const { return U8(30); }
    std::int16_t Digits() const { return I16(31); }
    std::string Units() const { return ShortString(33, 30); }

    void SetGuess(long double v) { SetReal80(0, v); }
    void SetLower(long double v) { SetReal80(10, v); }
    void SetUpper(long double v) { SetReal80(20, v); }
    void SetDisplayFormat(std::uint8_t kind) { SetU8(30, kind); }
    void SetDigits(std::int16_t digits) { SetI16(31, digits); }
    void SetUnits(std::string_view units) { SetShortString(33, 30, units); }
};

constexpr int kDefaultVarInfoEntries = 26;
constexpr std::size_t kDefaultVarInfoTableSize = kDefaultVarInfoEntries * TDefaultVarInfoRec::kSize;  // 1664

// The 26 entries, A first; entry(1) is A.
struct TDefaultVarInfoTable {
    std::array<TDefaultVarInfoRec, kDefaultVarInfoEntries> entries;

    TDefaultVarInfoRec& Entry(int letterIndex) { return entries.at(letterIndex - 1); }
    const TDefaultVarInfoRec& Entry(int letterIndex) const { return entries.at(letterIndex - 1); }

    // The 1664 stored bytes, A first.
    std::array<std::uint8_t, kDefaultVarInfoTableSize> ToBytes() const;
    void FromBytes(const std::uint8_t* bytes);  // reads kDefaultVarInfoTableSize bytes

    bool operator==(const TDefaultVarInfoTable&) const = default;
};

// Guess 1, no limits (-infinity, +infinity), automatic format with 4 digits, no units.
TDefaultVarInfoRec FactoryDefaultVarInfo();
TDefaultVarInfoTable FactoryDefaultVarInfoTable();

// The entry number (1 = A .. 26 = Z) of a name: its first character in upper
// case; 0 when the name does not begin with a letter A to Z.
int DefaultVarInfoIndex(std::string_view name);

// The table of the open problem.
inline TDefaultVarInfoTable DefaultVarInfoTable = FactoryDefaultVarInfoTable();

// .DVI files: the length byte 5, "DVI_1", five unused bytes, then the table.
constexpr std::size_t kDVIHeadSize = 11;
constexpr std::size_t kDVIFileSize = kDVIHeadSize + kDefaultVarInfoTableSize;  // 1675

std::vector<std::uint8_t> EncodeDVIFile(const TDefaultVarInfoTable& table);
// Reads the table of a .DVI file's bytes; the head is not examined. A file
// too short to hold the table (message 668) or an entry whose format, digit
// count or units length no entry can have (message 669) is refused: false,
// ErrorNumber and MessageParams set (%%1 = fileName), table unchanged.
bool DecodeDVIFile(const std::vector<std::uint8_t>& bytes, const std::string& fileName, TDefaultVarInfoTable& table);

// The DEFVARINFO macro lines of the changes from before to after: one line
// per letter with a change, A to Z.
std::vector<std::string> DefVarInfoMacroLines(const TDefaultVarInfoTable& before, const TDefaultVarInfoTable& after);

} // namespace kav
