#include "variables/default_var_info.h"

#include "runtime/error_state.h"
#include "runtime/number_text.h"

#include <cstring>

namespace kav {

std::array<std::uint8_t, kDefaultVarInfoTableSize> TDefaultVarInfoTable::ToBytes() const
{
    std::array<std::uint8_t, kDefaultVarInfoTableSize> out{};
    for (int k = 0; k < kDefaultVarInfoEntries; ++k)
        std::memcpy(out.data() + k * TDefaultVarInfoRec::kSize, entries[k].bytes.data(), TDefaultVarInfoRec::kSize);
    return out;
}

void TDefaultVarInfoTable::FromBytes(const std::uint8_t* bytes)
{
    for (int k = 0; k < kDefaultVarInfoEntries; ++k)
        std::memcpy(entries[k].bytes.data(), bytes + k * TDefaultVarInfoRec::kSize, TDefaultVarInfoRec::kSize);
}

TDefaultVarInfoRec FactoryDefaultVarInfo()
{
    TDefaultVarInfoRec r;
    r.SetGuess(1);
    r.SetLower(-InfinityValue);
    r.SetUpper(InfinityValue);
    r.SetDisplayFormat(dvAutomatic);
    r.SetDigits(4);
    r.SetUnits("");
    return r;
}

TDefaultVarInfoTable FactoryDefaultVarInfoTable()
{
    TDefaultVarInfoTable t;
    t.entries.fill(FactoryDefaultVarInfo());
    return t;
}

int DefaultVarInfoIndex(std::string_view name)
{
    if (name.empty())
        return 0;
    unsigned char c = static_cast<unsigned char>(name[0]);
    if (c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 32);
    if (c < 'A' || c > 'Z')
        return 0;
    return c - 'A' + 1;
}

std::vector<std::uint8_t> EncodeDVIFile(const TDefaultVarInfoTable& table)
{
    std::vector<std::uint8_t> out(kDVIFileSize, 0);
    out[0] = 5;
    std::memcpy(out.data() + 1, "DVI_1", 5);
    const auto bytes = table.ToBytes();
    std::memcpy(out.data() + kDVIHeadSize, bytes.data(), bytes.size());
    return out;
}

bool DecodeDVIFile(const std::vector<std::uint8_t>& bytes, const std::string& fileName, TDefaultVarInfoTable& table)
{
    if (bytes.size() < kDVIFileSize) {
        SetError(668, fileName, std::to_string(bytes.size()));
        return false;
    }
    TDefaultVarInfoTable read;
    read.FromBytes(bytes.data() + kDVIHeadSize);
    for (int k = 1; k <= kDefaultVarInfoEntries; ++k) {
        const TDefaultVarInfoRec& e = read.Entry(k);
        const char* field = nullptr;
        if (e.DisplayFormat() > dvAutomatic)
            field = "display format";
        else if (e.Digits() < 0 || e.Digits() > 9)
            field = "digit count";
        else if (e.U8(33) > 30)
            field = "units text";
        if (field) {
            SetError(669, fileName, std::string(1, static_cast<char>('A' + k - 1)), field);
            return false;
        }
    }
    table = read;
    return true;
}

std::vector<std::string> DefVarInfoMacroLines(const TDefaultVarInfoTable& before, const TDefaultVarInfoTable& after)
{
    std::vector<std::string> lines;
    const NumberFormat automatic{nfAutomatic, 4, 0};
    for (int k = 1; k <= kDefaultVarInfoEntries; ++k) {
        const TDefaultVarInfoRec& o = before.Entry(k);
        const TDefaultVarInfoRec& n = after.Entry(k);
        std::string text;
        if (o.Guess() != n.Guess())
            text += "  GUESS=" + FormatValueText(automatic, n.Guess());
        if (o.Lower() != n.Lower())
            text += "  LOWER=" + FormatValueText(automatic, n.Lower());
        if (o.Upper() != n.Upper())
            text += "  UPPER=" + FormatValueText(automatic, n.Upper());
        if (o.DisplayFormat() != n.DisplayFormat() || o.Digits() != n.Digits()) {
            switch (n.DisplayFormat()) {
            case dvExponential: text += "   DISPLAY=E" + std::to_string(n.Digits()); break;
            case dvFixed: text += "   DISPLAY=F" + std::to_string(n.Digits()); break;
            case dvHidden: text += "   DISPLAY=H0"; break;
            default: text += "   DISPLAY=A" + std::to_string(n.Digits()); break;
            }
        }
        if (o.Units() != n.Units() || o.U8(33) != n.U8(33))
            text += "  UNITS='" + n.Units() + "'";
        if (!text.empty())
            lines.push_back("DEFVARINFO " + std::string(1, static_cast<char>('A' + k - 1)) + text);
    }
    return lines;
}

} // namespace kav
