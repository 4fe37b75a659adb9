#include "variables/unit_system.h"

namespace kav {

void TUnitSystemRec::SetRadians(bool on)
{
    SetU8(4, on);
    static constexpr std::uint8_t kDegrees[10] = {0x28, 0x2C, 0x68, 0x8F, 0x54, 0x35, 0xFA, 0x8E, 0xF9, 0x3F};
    static constexpr std::uint8_t kOne[10] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x3F};
    const std::uint8_t* src = on ? kOne : kDegrees;
    for (int i = 0; i < 10; ++i)
        bytes[5 + i] = src[i];
}

std::string UnitsMacroLine(const TUnitSystemRec& u)
{
    const bool english = u.EnglishUnits();
    auto word = [&](std::size_t flag, const char* zero, const char* one) -> std::string {
        const std::uint8_t b = u.U8(flag);
        return b == 0 ? zero : b == 1 ? one : "";
    };
    return "UNITS " + word(2, english ? "F " : "C ", english ? "R " : "K ") +
           word(3, english ? "psia " : "kPa ", english ? "atm " : "bar ") + word(1, "MASS ", "MOLAR ") +
           word(4, "DEG ", "RAD ");
}

TUnitSystemRec FactoryUnitSystem()
{
    TUnitSystemRec u;
    u.SetRadians(false);
    return u;
}

} // namespace kav
