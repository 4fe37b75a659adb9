#include "variables/default_var_info.h"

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

} // namespace kav
