#include "variables/unit_system.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(UnitSystem, AngleFactorBytes)
{
    TUnitSystemRec u = FactoryUnitSystem();
    EXPECT_FALSE(u.EnglishUnits());
    EXPECT_FALSE(u.Radians());
    // The record keeps the nine-digit factor that documents store; values
    // are computed with pi/180 itself.
    EXPECT_EQ(u.StoredAngleFactor(), 0.017453293L);
    EXPECT_EQ(u.AngleFactor(), 3.14159265358979323846264338327950288L / 180);
    u.SetRadians(true);
    EXPECT_EQ(u.StoredAngleFactor(), 1.0L);
    EXPECT_EQ(u.AngleFactor(), 1.0L);
    EXPECT_EQ(u.bytes[12], 0x80);
    u.SetRadians(false);
    EXPECT_EQ(u, FactoryUnitSystem());
}

} // namespace
} // namespace kav
