#include "variables/unit_system.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(UnitSystem, AngleFactorBytes)
{
    TUnitSystemRec u = FactoryUnitSystem();
    EXPECT_FALSE(u.EnglishUnits());
    EXPECT_FALSE(u.Radians());
    EXPECT_EQ(u.AngleFactor(), 0.017453293L);  // the nine-digit value, not pi/180
    u.SetRadians(true);
    EXPECT_EQ(u.AngleFactor(), 1.0L);
    EXPECT_EQ(u.bytes[12], 0x80);
    u.SetRadians(false);
    EXPECT_EQ(u, FactoryUnitSystem());
}

} // namespace
} // namespace kav
