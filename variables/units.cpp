/*
 * Keeps a linked list of units, each with a factor and eight dimension exponents, and works out
 * the number that turns one unit text into another. The list is filled from a text table or a
 * stored binary form, and both readers free the old list and add records through AppendUnit. A
 * conversion splits each text into groups and terms, looks up the names, gathers factors and
 * exponents, and divides the two factors once the exponents agree. The list ends, SearchFromLast
 * and ErrorNumber are shared globals, so a table must be loaded first and a pending error stops a
 * conversion.
 */
#include "variables/units.h"

#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/shell_state.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <sstream>
#include <memory>

namespace kav {
namespace {

constexpr std::size_t kMaxLineLength = 255;

// Changes ASCII letters only, whatever the locale, so bytes above 127 keep their value and the
// length stays the same.
std::string UpperAscii(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string Cut(std::string s, std::size_t n)
{
    // The test is needed because resize would pad a shorter string with null characters up to n.
    if (s.size() > n)
        s.resize(n);
    return s;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void TrimLeadingBlanks(std::string& s)
{
    std::size_t k = 0;
    while (k < s.size() && IsBlank(s[k]))
        ++k;
    s.erase(0, k);
}

bool IsDigit1To9(char c) { return c >= '1' && c <= '9'; }

// "-", "*", the middle dot (183) and code 192 separate the names of a term.
bool IsProductSeparator(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return c == '-' || c == '*' || u == 183 || u == 192;
}

// The formula of a dimension line, upper-cased: "/" flips the sign until the
// next "/", a letter followed by "^" takes the next character as its exponent.
UnitExponents ParseDimensionFormula(std::string_view formula)
{
    // For L^2-M/T^2) the result is L 2, M 1 and T -2. The slash turns the sign for T, while the
    // hyphen and the closing parenthesis are passed over because they are not dimension letters.
    UnitExponents e{};
    int sign = 1;
    for (std::size_t i = 0; i < formula.size(); ++i) {
        const char c = formula[i];
        if (c == '/') {
            sign = -sign;
            continue;
        }
        const auto k = kDimensionLetters.find(c);
        if (k == std::string_view::npos)
            continue;
        int exponent = 1;
        if (i + 1 < formula.size() && formula[i + 1] == '^') {
            exponent = 0;
            if (i + 2 < formula.size()) {
                const char d = formula[i + 2];
                if (d >= '0' && d <= '9')
                    exponent = d - '0';
                i += 2;
            } else {
                i += 1;
            }
        }
        // Adding instead of assigning lets a letter that occurs twice count twice, so L/L comes to
        // 0.
        e[k] += sign * exponent;
    }
    return e;
}

void ShowTableMessage(int number)
{
    ShowMessageBox(LoadMessageText(number), 0, true);
}

// Takes 64 bits so that a sum or product of exponents can be tested before it is narrowed to the
// 32 bits of UnitExponents.
bool WithinExponentBound(std::int64_t e) { return e >= -kMaxUnitExponent && e <= kMaxUnitExponent; }

// Multiplies a unit's factor into the result (or divides it out) and adds
// (or subtracts) its exponents; false, with nothing changed, when an
// exponent would pass kMaxUnitExponent (the unit's exponents are within it).
bool ApplyUnit(real& result, UnitExponents& acc, real factor, const UnitExponents& e, bool divide)
{
    // This is a pass of its own because a test inside the storing loops would leave the earlier
    // exponents changed when a later one fails.
    for (int k = 0; k < kDimensionCount; ++k)
        if (!WithinExponentBound(static_cast<std::int64_t>(acc[k]) + (divide ? -e[k] : e[k])))
            return false;
    if (divide) {
        result /= factor;
        for (int k = 0; k < kDimensionCount; ++k)
            acc[k] -= e[k];
    } else {
        result *= factor;
        for (int k = 0; k < kDimensionCount; ++k)
            acc[k] += e[k];
    }
    return true;
}

// Compares the ten bytes of the 80-bit form, since the long double objects can hold padding bytes
// that differ between equal values. It is stricter than ==, which takes 0 and -0 as equal.
bool SameBits(real a, real b)
{
    std::uint8_t x[10], y[10];
    PutReal80(x, a);
    PutReal80(y, b);
    return std::memcmp(x, y, 10) == 0;
}

} // namespace

// ---------------------------------------------------------------- the list

void FreeUnitTable()
{
    TUnitConversionRec* rec = FirstUnit;
    while (rec) {
        // The link is read before the delete, because it lives in the record that is about to go.
        TUnitConversionRec* next = rec->Next;
        delete rec;
        rec = next;
    }
    FirstUnit = nullptr;
    LastUnit = nullptr;
}

void AppendUnit(std::string_view name, real factor, const UnitExponents& exponents, std::string_view dimensionName)
{
    // The smart pointer frees the record if copying one of the strings throws before the record is
    // in the list.
    auto rec = std::make_unique<TUnitConversionRec>();
    rec->UnitName = Cut(std::string(name), kMaxUnitNameLength);
    rec->Factor = factor;
    rec->Exponents = exponents;
    rec->DimensionName = Cut(std::string(dimensionName), kMaxUnitNameLength);
    rec->Prev = LastUnit;
    // From here the list owns the record, and FreeUnitTable is what deletes it. A null LastUnit
    // means the list was empty, so the record then becomes both ends.
    TUnitConversionRec* raw = rec.release();
    if (LastUnit)
        LastUnit->Next = raw;
    else
        FirstUnit = raw;
    LastUnit = raw;
}

int UnitCount()
{
    int n = 0;
    for (const TUnitConversionRec* rec = FirstUnit; rec; rec = rec->Next)
        ++n;
    return n;
}

void LoadUnitTableFromFile(const std::string& path)
{
    // Freeing comes first, so a file that cannot be read leaves an empty table and not the
    // previous one.
    FreeUnitTable();
    std::string contents;
    FileError error;
    const bool read = ReadRegularFile(path, kTextFileLimit, contents, error);
    std::istringstream in(contents);
    if (!read) {
        ShowMessageBox("The UNITS.TXT file was not found.  The Unit Conversions Info command and Convert function "
                       "will be disabled. Be sure that the UNITS.TXT file is in the KAV directory.",
                       0, true);
        return;
    }
    std::string groupName;
    UnitExponents current{};
    std::string raw;
    while (std::getline(in, raw)) {
        // getline removes only the line feed, so a file with CR LF line ends would otherwise carry
        // the carriage return into the factor text.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // The shipped file is UTF-8; a single-byte file from elsewhere reads as it stands.
        const std::string asRead = Cut(Utf8ToAnsi(raw), kMaxLineLength);
        std::string line = asRead;
        TrimLeadingBlanks(line);
        if (line.empty())
            continue;
        // A heading such as "$Energy (L^2-M/T^2)" sets the group name to "Energy ", blank
        // included, and the exponents that the following unit lines receive until the next
        // heading. A heading without a parenthesis gives all zeros, so its units are
        // dimensionless.
        if (line[0] == '$') {
            const auto paren = line.find('(');
            groupName = Cut(line.substr(1, paren == std::string::npos ? std::string::npos : paren - 1),
                            kMaxUnitNameLength);
            std::string formula = paren == std::string::npos ? std::string() : UpperAscii(line.substr(paren + 1));
            TrimLeadingBlanks(formula);
            current = ParseDimensionFormula(formula);
            continue;
        }
        // The dollar unit is written "#$": a line beginning with "$" would be a dimension line.
        for (std::size_t p = line.find("#$"); p != std::string::npos; p = line.find("#$", p + 1))
            line.erase(p, 1);
        // Lines ahead of the first named heading have no dimensions to take, and a line starting
        // with "}" is passed over.
        if (groupName.empty() || line[0] == '}')
            continue;
        // The first blank ends the name: "ft 0.3048" gives the name "ft" and the factor text
        // "0.3048". A line with no blank has no factor to read.
        std::size_t blank = 0;
        while (blank < line.size() && !IsBlank(line[blank]))
            ++blank;
        if (blank == line.size()) {
            SetMessageParam(1, line);
            ShowTableMessage(344);
            return;
        }
        const std::string name = Cut(line.substr(0, blank), kMaxUnitNameLength);
        std::string factorText = line.substr(blank);
        TrimLeadingBlanks(factorText);
        bool ok = false;
        const real factor = ParseNumberText(factorText, ok);
        if (!ok) {
            SetMessageParam(1, factorText);
            SetMessageParam(2, asRead);
            ShowTableMessage(345);
            return;
        }
        AppendUnit(name, factor, current, groupName);
    }
}

void LoadUnitTable()
{
    FreeUnitTable();
    if (DistributableMode) {
        std::string file;
        std::int64_t offset = 0;
        // The pointer is tested before the call because it stays null until a source is installed.
        // With no source the list stays empty and there is only a beep.
        if (DistributableUnitTableSource && DistributableUnitTableSource(file, offset))
            LoadUnitTableFromProgramFile(file, offset);
        else
            SoundBeep();
        return;
    }
    const std::string folder = DataFolder();
    std::string path = FindFileInFolder(folder, kUnitTableFileName);
    // Nothing was found, so the plain path is passed on and LoadUnitTableFromFile reports the
    // failure in its usual way.
    if (path.empty())
        path = folder + "/" + kUnitTableFileName;
    LoadUnitTableFromFile(path);
}

// ------------------------------------------------------- the stored form

namespace {

struct StoredUnitRecord : ByteRecord<kStoredUnitRecordSize> {
    // Each offset is the end of the field before it: a length byte and 40 characters end at 41,
    // ten bytes of factor at 51, eight 4-byte exponents at 83, the second name at 124, and two
    // 4-byte links fill the record to 132.
    static constexpr std::size_t kName = 0, kFactor = 41, kExponents = 51, kDimension = 83, kNext = 124, kPrev = 128;
};

} // namespace

std::vector<std::uint8_t> StoreUnitTable()
{
    // The count is written as a signed 16-bit number, so units after the 32767th are left out
    // instead of turning the count negative.
    const int count = std::min(UnitCount(), 32767);
    std::vector<std::uint8_t> out(2 + static_cast<std::size_t>(count) * kStoredUnitRecordSize);
    PutI16LE(out.data(), static_cast<std::int16_t>(count));
    int k = 0;
    for (const TUnitConversionRec* rec = FirstUnit; rec && k < count; rec = rec->Next, ++k) {
        StoredUnitRecord r;
        r.SetShortString(r.kName, kMaxUnitNameLength, rec->UnitName);
        r.SetReal80(r.kFactor, rec->Factor);
        for (int d = 0; d < kDimensionCount; ++d)
            r.SetI32(r.kExponents + 4 * d, rec->Exponents[d]);
        r.SetShortString(r.kDimension, kMaxUnitNameLength, rec->DimensionName);
        // Readers relink in file order; the links hold record ordinals, 0 for none.
        r.SetI32(r.kNext, k + 1 < count ? k + 2 : 0);
        // Record k has the ordinal k + 1, so its predecessor's ordinal is k. Three units store the
        // next links 2, 3, 0 and the previous links 0, 1, 2.
        r.SetI32(r.kPrev, k);
        std::memcpy(out.data() + 2 + static_cast<std::size_t>(k) * kStoredUnitRecordSize, r.bytes.data(),
                    kStoredUnitRecordSize);
    }
    return out;
}

bool ReadStoredUnitTable(const std::uint8_t* data, std::size_t size, std::string* why)
{
    FreeUnitTable();
    // Frees the list again because records ahead of the bad one have already been appended, and a
    // refused table must leave nothing behind.
    const auto refuse = [&](const std::string& reason) {
        FreeUnitTable();
        if (why)
            *why = reason;
        return false;
    };
    if (size < 2)
        return refuse("the file ends before its count of units");
    const int count = GetI16LE(data);
    if (count <= 0)
        return true;
    // Dividing the space left avoids multiplying a count taken from the data. A count of 3 needs 2
    // + 3 * 132 = 398 bytes; with 397 the quotient is 2 and the table is refused.
    if ((size - 2) / kStoredUnitRecordSize < static_cast<std::size_t>(count))
        return refuse("the file ends before its " + std::to_string(count) + " units do");
    for (int k = 0; k < count; ++k) {
        StoredUnitRecord r;
        std::memcpy(r.bytes.data(), data + 2 + static_cast<std::size_t>(k) * kStoredUnitRecordSize,
                    kStoredUnitRecordSize);
        // A length byte beyond its field means the record is not a unit record.
        if (r.U8(r.kName) == 0 || r.U8(r.kName) > kMaxUnitNameLength || r.U8(r.kDimension) > kMaxUnitNameLength)
            return refuse("a unit record holds a name longer than a unit name can be");
        UnitExponents e{};
        for (int d = 0; d < kDimensionCount; ++d) {
            e[d] = r.I32(r.kExponents + 4 * d);
            // No unit has such a power of a dimension; every sum and product
            // of exponents that a unit text makes stays within an int.
            if (!WithinExponentBound(e[d]))
                return refuse("the unit " + r.ShortString(r.kName, kMaxUnitNameLength) + " has the exponent " +
                              std::to_string(e[d]) + " of " + std::string(1, kDimensionLetters[static_cast<std::size_t>(d)]) +
                              ", beyond the " + std::to_string(kMaxUnitExponent) + " that a unit may have");
        }
        // The stored links are not used: AppendUnit makes new ones from the order of the records.
        AppendUnit(r.ShortString(r.kName, kMaxUnitNameLength), r.Real80(r.kFactor), e,
                   r.ShortString(r.kDimension, kMaxUnitNameLength));
    }
    return true;
}

void LoadUnitTableFromProgramFile(const std::string& programFile, std::int64_t offset)
{
    FreeUnitTable();
    // The program's own file, opened as every file from outside is: only a
    // regular file, and read no further than it holds.
    FileError error;
    std::uint64_t size = 0;
    const int fd = OpenRegularFile(programFile, error, &size);
    if (fd < 0 || offset < 0 || static_cast<std::uint64_t>(offset) > size) {
        if (fd >= 0)
            ::close(fd);
        SoundBeep();
        return;
    }
    // ErrorNumber is set back to 0 once the message has been shown, since a number left standing
    // would make GetConversionFactor return at once.
    auto refuse = [&](const std::string& why) {
        FreeUnitTable();
        SetError(670, why);
        ShowMessageBox(LoadMessageText(670), 0, true);
        ErrorNumber = 0;
    };
    // At most the largest table the count can ask for, and what the file holds.
    const std::uint64_t largest = 2 + std::uint64_t{32767} * kStoredUnitRecordSize;
    // The offset was checked against size above, so the subtraction cannot wrap. The upper limit
    // is 2 + 32767 * 132 = 4325246 bytes, however long the program file is.
    const std::uint64_t available = std::min<std::uint64_t>(size - static_cast<std::uint64_t>(offset), largest);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(available));
    std::size_t done = 0;
    // pread may deliver fewer bytes than asked for, so reading goes on from done. An interrupted
    // call is repeated, while end of file or another error ends the loop with what has arrived.
    while (done < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset) +
                                                                                    static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    // Too few bytes for a count, or a count of zero or less, ends quietly with the list already
    // empty.
    if (bytes.size() < 2)
        return;
    if (GetI16LE(bytes.data()) <= 0)
        return;
    // A count that the rest of the file cannot hold, or a record that is no
    // unit, is refused as a whole.
    std::string why;
    if (!ReadStoredUnitTable(bytes.data(), bytes.size(), &why))
        refuse(why);
}

// ------------------------------------------------------ unit expressions

real AngleConversionFactor(const TUnitConversionRec& rec)
{
    static constexpr UnitExponents kAngle{0, 0, 0, 0, 1, 0, 0, 0};
    // Only a pure angle to the first power is adjusted; a compound such as an angle per time keeps
    // its table factor.
    if (rec.Exponents != kAngle)
        return rec.Factor;
    // degree, revolution, minute of arc, quadrant
    for (const real degrees : {1.0L, 360.0L, 1.0L / 60, 90.0L}) {
        const real exact = degrees * kRadiansPerDegree;
        // The tolerance is relative, one part in ten million, so it suits the small minute of arc
        // as well as the large revolution. An angle unit near none of the four multiples falls
        // through to its table factor.
        if (std::fabs(rec.Factor - exact) <= 1E-7L * exact)
            return exact;
    }
    return rec.Factor;
}

real LookupUnit(std::string_view nameIn, UnitExponents& exponents)
{
    std::string name(nameIn);
    TrimBlanks(name);
    // The first match in the chosen direction wins, so SearchFromLast matters only for a name that
    // stands more than once.
    for (const TUnitConversionRec* rec = SearchFromLast ? LastUnit : FirstUnit; rec;
         rec = SearchFromLast ? rec->Prev : rec->Next) {
        if (UpperAscii(rec->UnitName) == name) {
            exponents = rec->Exponents;
            return AngleConversionFactor(*rec);
        }
    }
    // exponents is left untouched here and the factor 1 changes nothing, so a caller has to look
    // at ErrorNumber to notice the failure.
    SetMessageParam(1, name);
    ErrorNumber = name.find('*') != std::string::npos ? 347 : 346;
    PendingHelpContext = 182;
    return 1;
}

void MarkProductSeparators(std::string& text)
{
    if (text.size() < 3)
        return;
    // The first and last characters are left out because each test reads both neighbours. "ft*lb"
    // becomes "ft-lb", while ")*(" keeps its star.
    for (std::size_t i = 1; i + 1 < text.size(); ++i)
        if (text[i] == '*' && !(text[i - 1] == ')' && text[i + 1] == '('))
            text[i] = '-';
}

int CountSlashes(std::string_view text)
{
    int n = 0;
    for (char c : text)
        n += c == '/';
    return n;
}

// Works by consuming the text from the left: i runs over a name until a separator or an exponent
// digit ends it, the unit is applied to result and acc, and the used part is erased so that the
// next name starts at 0. After an unknown name the scan goes on with factor 1, and ErrorNumber
// carries the failure.
real ParseUnitTerm(std::string term, UnitExponents& acc)
{
    real result = 1;
    const std::string written = term;
    // An exponent beyond the bound, written or reached: no unit is meant.
    const auto beyondBound = [&] {
        SetMessageParam(1, written);
        ErrorNumber = 349;
        return result;
    };
    bool denominator = false;
    if (!term.empty() && term[0] == '/') {
        denominator = true;
        term.erase(0, 1);
    }
    if (term.empty())
        return result;
    // A leading slash has been removed before this count, so "/a/b" still passes: a is divided
    // out, then the inner slash turns back and b is multiplied in.
    if (CountSlashes(term) >= 2) {
        ErrorNumber = 348;
        return result;
    }
    // Without it the last name or exponent would have no separator after it and would never be
    // applied.
    term += '-';  // end mark
    bool negative = false;
    auto lookUp = [&](const std::string& name, UnitExponents& e) {
        return LookupUnit(Cut(name, kMaxUnitNameLength), e);
    };
    std::size_t i = 0;
    while (i < term.size()) {
        const char c = term[i];
        if (IsProductSeparator(c)) {
            negative = false;
            const std::string name = UpperAscii(term.substr(0, i));
            if (i + 1 < term.size() && IsDigit1To9(term[i + 1])) {
                // m-2 means m^-2
                negative = true;
                // Dropping the hyphen turns "m-2-" into "m2-" with i now on the digit, so the
                // exponent branch below handles it and finds negative set. "m^-2" arrives here
                // too, once its "^" has been erased.
                term.erase(i, 1);
                continue;
            }
            if (!name.empty()) {
                UnitExponents e{};
                const real f = lookUp(name, e);
                if (!ApplyUnit(result, acc, f, e, denominator))
                    return beyondBound();
            }
            term.erase(0, i + 1);
            i = 0;
            continue;
        }
        if (c == '/') {
            negative = false;
            std::string name = UpperAscii(term.substr(0, i));
            // A blank can remain after an exponent, as in "m2 /s", and must not be looked up as a
            // name.
            TrimBlanks(name);
            if (!name.empty()) {
                UnitExponents e{};
                const real f = lookUp(name, e);
                if (!ApplyUnit(result, acc, f, e, denominator))
                    return beyondBound();
            }
            term.erase(0, i + 1);
            i = 0;
            // The side holds until the next slash, so in "J/kg-K" both kg and K are divided out.
            denominator = !denominator;
            continue;
        }
        if (c == '^') {
            negative = false;
            term.erase(i, 1);
            continue;
        }
        // A digit counts as an exponent only right before a separator or blank, so the 2 in a name
        // like "ftH2O" stays part of the name.
        if (IsDigit1To9(c) && i + 1 < term.size() &&
            (term[i + 1] == '-' || term[i + 1] == '/' || term[i + 1] == ' ')) {
            const std::string name = UpperAscii(term.substr(0, i));
            if (name.empty()) {
                if (c == '1') {  // 1/s is read as /s
                    term.erase(i, 1);
                    continue;
                }
                SetMessageParam(1, term.substr(0, term.size() - 1));
                ErrorNumber = 349;
                return result;
            }
            UnitExponents e{};
            real f = lookUp(name, e);
            // Removes the name and leaves the exponent at the front, where the digit loop reads
            // it.
            term.erase(0, i);
            // One digit: the test above takes a digit only before a separator.
            std::size_t digits = 0;
            std::int64_t n = 0;
            while (digits < term.size() && IsDigit1To9(term[digits]))
                n = n * 10 + (term[digits++] - '0');
            // Factor and exponents are raised together: a unit of factor 0.3048 and L 1 with
            // exponent 3 becomes 0.3048 cubed and L 3.
            f = CalcPower(f, static_cast<real>(n));
            for (auto& x : e) {
                // The unit's exponent and n are within the bound: the product fits.
                const std::int64_t power = static_cast<std::int64_t>(x) * n;
                if (!WithinExponentBound(power))
                    return beyondBound();
                x = static_cast<std::int32_t>(power);
            }
            // A negative exponent inverts once; in the denominator the two
            // inversions cancel (m^-2 below the line is m^2 above it).
            if (!ApplyUnit(result, acc, f, e, denominator != negative))
                return beyondBound();
            term.erase(0, digits);
            i = 0;
            continue;
        }
        ++i;
    }
    return result;
}

// Cuts the text at its parentheses and hands each piece to ParseUnitTerm, which adds to the same
// exponents while the factors are multiplied here. For "J/(kg-K)" the pieces are "J/" and "/kg-K".
real ParseUnitExpression(std::string text, UnitExponents& exponents)
{
    exponents.fill(0);
    real result = 1;
    int openGroups = 0;
    std::string prefix;
    std::size_t i = 0;
    while (i < text.size() && ErrorNumber <= 0) {
        const char c = text[i];
        if (c == '(') {
            if (i > 0) {
                std::string leading = text.substr(0, i);
                TrimBlanks(leading);
                // A slash that opens the text before a group also governs the group: in
                // "(a)/b-(c)" both b and c are divided out.
                prefix = !leading.empty() && leading[0] == '/' ? "/" : "";
                const bool endsWithSlash = !leading.empty() && leading.back() == '/';
                if (!leading.empty() && (leading[0] == '-' || leading[0] == '*'))
                    leading.erase(0, 1);
                result *= ParseUnitTerm(leading, exponents);
                text.erase(0, i);
                // ParseUnitTerm forgets its side of the fraction when it returns, so the slash at
                // the end of the leading text has to be carried into the group itself.
                if (endsWithSlash)
                    text.insert(1, "/");  // the group starts in the denominator
                i = 0;
            }
            ++openGroups;
            ++i;
            continue;
        }
        if (c == ')') {
            if (openGroups == 1) {
                std::string group = prefix + text.substr(1, i - 1);
                // In "(a)/(b)" the same slash arrives twice, as prefix and as the one inserted
                // into the group. One is dropped so that b is divided out once and the slash count
                // stays right.
                if (group.rfind("//", 0) == 0)
                    group.erase(0, 1);
                TrimBlanks(group);
                result *= ParseUnitTerm(group, exponents);
                text.erase(0, i + 1);
                openGroups = 0;
                i = 0;
                continue;
            }
            // Groups do not nest: closing with two or more open is error 350, and closing with
            // none open is 351.
            ErrorNumber = openGroups >= 2 ? 350 : 351;
            return result;
        }
        ++i;
    }
    // A group left open is a misuse of parentheses rather than an unknown name.
    if (openGroups > 0 && ErrorNumber <= 0) {
        ErrorNumber = 351;
        return result;
    }
    if (!text.empty() && ErrorNumber <= 0)
        result *= ParseUnitTerm(text, exponents);
    return result;
}

std::string DimensionsToText(const UnitExponents& exponents)
{
    // Positive powers come first, then the negative ones after a slash with their signs dropped. L
    // 2, M 1, T -2 grows as "L^2-M-", loses its last hyphen, and ends as "(L^2-M/T^2)".
    std::string s;
    bool anyNegative = false;
    for (int k = 0; k < kDimensionCount; ++k) {
        if (exponents[k] > 0) {
            s += kDimensionLetters[k];
            if (exponents[k] > 1)
                s += "^" + std::to_string(exponents[k]);
            s += '-';
        }
        anyNegative = anyNegative || exponents[k] < 0;
    }
    if (anyNegative) {
        if (!s.empty() && s.back() == '-')
            s.pop_back();
        s += '/';
        for (int k = 0; k < kDimensionCount; ++k) {
            if (exponents[k] < 0) {
                s += kDimensionLetters[k];
                if (exponents[k] < -1)
                    s += "^" + std::to_string(-static_cast<std::int64_t>(exponents[k]));
                s += '-';
            }
        }
    }
    if (!s.empty() && s.back() == '-')
        s.pop_back();
    return "(" + s + ")";
}

bool CompareUnitDimensions(const std::string& fromText, const UnitExponents& fromExponents,
                           const std::string& toText, const UnitExponents& toExponents)
{
    if (fromExponents == toExponents)
        return true;
    SetError(352, fromText, DimensionsToText(fromExponents), toText, DimensionsToText(toExponents));
    return false;
}

int ChooseFactorDigits(real x)
{
    const real ax = std::fabs(x);
    if (ax <= 0.0001L)
        return 1;
    // Dividing the natural logarithm by 2.3025 gives nearly the base-10 one, so larger numbers get
    // fewer decimals: 12 gives 6 - 1.08 = 4.92, cut to 4.
    const real t = std::trunc(6 - std::log(ax) / 2.3025L);
    // Written as a negated range test so that a NaN also ends at 6. Values below 1 by a factor of
    // ten or more, such as 0.01 with about 8, are held to 6 as well.
    if (!(t <= 6 && t >= 0))
        return 6;
    return static_cast<int>(t);
}

std::string FormatFactorText(real x)
{
    std::string s = FormatNumberText({nfFixed, static_cast<std::int16_t>(ChooseFactorDigits(x)), 0}, x);
    // Zeros are stripped only after a decimal point; otherwise 100 would shrink to 1.
    if (s.find('.') != std::string::npos)
        while (!s.empty() && s.back() == '0')
            s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    bool ok = false;
    // The short text is kept only if it reads back to the same bits. 12 becomes "12.0000", then
    // "12", and stays, while a third becomes "0.333333", fails the test and is written in
    // exponential form.
    const real back = ParseNumberText(s, ok);
    if (!ok || !SameBits(back, x) || std::fabs(x) > 1E6L)
        s = FormatNumberText({nfExponential, 6, 0}, x);
    return s;
}

void GetConversionFactor(std::string fromUnits, std::string toUnits, std::string& result)
{
    if (ErrorNumber != 0)
        return;
    // An earlier call may have left this true, and each conversion has to begin with the first
    // records.
    SearchFromLast = false;
    RemoveQuotes(fromUnits);
    MarkProductSeparators(fromUnits);
    UnitExponents e1{}, e2{};
    real f1 = ParseUnitExpression(fromUnits, e1);
    RemoveQuotes(toUnits);
    MarkProductSeparators(toUnits);
    if (ErrorNumber != 0)
        return;
    real f2 = ParseUnitExpression(toUnits, e2);
    if (ErrorNumber != 0)
        return;
    if (!CompareUnitDimensions(fromUnits, e1, toUnits, e2)) {
        // Names that stand twice (oz, ton): try their later records.
        SearchFromLast = true;
        // ParseUnitExpression stops at once while an error is pending, so the 352 just set must be
        // cleared before each retry.
        ErrorNumber = 0;
        f1 = ParseUnitExpression(fromUnits, e1);
        if (!CompareUnitDimensions(fromUnits, e1, toUnits, e2)) {
            ErrorNumber = 0;
            // The last attempt takes the later records for both texts. If the dimensions still
            // differ, the comparison after it sets 352 again, and that makes the result "1".
            f2 = ParseUnitExpression(toUnits, e2);
            CompareUnitDimensions(fromUnits, e1, toUnits, e2);
        }
    }
    if (ErrorNumber != 0)
        result = "1";
    else
        result = FormatFactorText(f1 / f2);
}

} // namespace kav
