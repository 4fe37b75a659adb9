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

TUnitSystemRec FactoryUnitSystem()
{
    TUnitSystemRec u;
    u.SetRadians(false);
    return u;
}

} // namespace kav
