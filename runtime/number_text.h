// Number text: display formats, the automatic format, parsing user text, the
// sentinel values, and the point/comma conventions.
#pragma once

#include "platform/services.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kav {

using real = long double;

enum NumberFormatKind : std::uint8_t {
    nfExponential = 0,
    nfFixed = 1,
    nfSignificant = 2,  // only in the default variable information; resolved when a variable is made
    nfAutomatic = 3,
    nfString = 4,
};

// The display format of a value: kind, digit count (decimals for fixed,
// digits after the point for exponential) and a byte the formatter ignores.
struct NumberFormat {
    std::uint8_t kind = nfAutomatic;
    std::int16_t digits = 4;
    std::uint8_t extra = 0;
    bool operator==(const NumberFormat&) const = default;
};

// 9.99E+3998: no value.
extern const real NotSetValue;
// 1E+3999: an ordinary finite value used as infinity.
extern const real InfinityValue;
// A value counts as not set when it is within 1 of NotSetValue.
bool IsNotSet(real x);

// Significant digits of the automatic format (4 from start-up).
inline std::int32_t AutoFormatDigits = 4;
// The locale's decimal separator ("." or ","), set at start-up.
inline char LocaleDecimalSeparator = '.';
// The decimal separator the text being converted was written with (set by the document reader).
inline char DocumentTextSeparator = '.';
// The characters between function arguments and between equations sharing a
// line: "," and ";" under a decimal point, ";" and ":" under a decimal comma.
inline char ArgumentSeparator = ',';
inline char EquationSeparator = ';';

std::string FormatValueText(NumberFormat format, real x);
std::string FormatNumberText(NumberFormat format, real x);
NumberFormat ChooseAutoFormat(int n, real x);
NumberFormat ChooseSignificantDigits(int n, real x);

// Elapsed milliseconds as the tenths of a second in decimal with the locale
// separator before the last digit: 1234 gives "1.2 sec", 65 gives "0.0 sec"
// (a time under a second keeps its leading zero).
std::string SecondsText(std::uint32_t elapsedMs);

// Converts with the standard decimal syntax (leading blanks, sign, digits, one
// point, optional exponent). Returns the 1-based position of the first
// character that did not convert, 0 on success.
int TextToExtended(std::string_view text, real& value);
bool TryTextToExtended(std::string_view text, real& value);
// User text: blanks removed, INF words, a trailing separator allowed.
// Returns NotSetValue with ok false when the text is no number.
real ParseNumberText(std::string_view text, bool& ok);
std::int32_t TextToInteger(std::string_view text, bool& ok);
std::string IntegerToText(std::int64_t n, std::size_t maxLength);
// Whether x is a finite number; a value that is not becomes 0.999.
bool CheckFiniteValue(real& x);

bool IsInsideNumber(std::size_t p, std::string_view text);  // p is 1-based
// Converts a text from DocumentTextSeparator's convention to the locale's.
std::string ConvertNumberSeparators(std::string_view text);

// Reads a dialog's numeric field and tests it against a range code: 0 none;
// 1 value > low; 2 value >= low; 3 and 6 low <= value <= high; 4 value <= high;
// 5 low < value < high; 65 low <= value < high. A refused value beeps, gets
// the focus with its text selected, and gives ok false and 0.
real CheckEditNumber(platform::EditField& field, int rangeCode, real low, real high, bool& ok);

} // namespace kav
