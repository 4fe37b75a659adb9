// The kernels of the equation of state: derivatives agree with the
// equation, the exponential term enters each function within its own limit,
// and the volume and saturation kernels keep to their branches.
#include "refrigerant_test_support.h"

#include <cmath>

namespace kav::refrigerant_test {
namespace {

void Load(std::int32_t number) { LoadRefrigerantCoefs(number, *GetRefrigerantCoefs(number)); }

TEST(RefrigerantKernels, DerivativesAgreeWithThePressure)
{
    for (std::int32_t number : {1, 2, 5, 8, 9, 10, 11, 15, 20, 21, 22, 23, 24}) {
        Load(number);
        const real Tc = RefrigerantCoefs[rcTc], vc = RefrigerantCoefs[rcVc];
        for (real tr : {0.7L, 1.0L, 1.3L}) {
            for (real vr : {1.2L, 3.0L, 30.0L}) {
                const real T = tr * Tc, v = vr * vc;
                const real dv = 1e-6L * v, dT = 1e-6L * T;
                const real dPdv = (RefrigerantPressure(T, v + dv) - RefrigerantPressure(T, v - dv)) / (2 * dv);
                const real dPdT = (RefrigerantPressure(T + dT, v) - RefrigerantPressure(T - dT, v)) / (2 * dT);
                EXPECT_NEAR(RefrigerantDPDV(T, v), dPdv, 1e-6L * std::fabs(dPdv) + 1e-9L) << number;
                EXPECT_NEAR(RefrigerantDPDT(T, v), dPdT, 1e-6L * std::fabs(dPdT) + 1e-9L) << number;
            }
        }
    }
}

TEST(RefrigerantKernels, TheExponentialTermEntersEachFunctionWithinItsLimit)
{
    // R502 has the exponential term with C' > 0: at alpha v = 20 it enters P,
    // dP/dv and h but not s (limit 18); at 27 only dP/dv drops it (limit 25).
    Load(8);
    const real alpha = RefrigerantCoefs[rcAlpha];
    const real T = 600;
    auto without = RefrigerantCoefs;
    without[28] = without[29] = without[30] = 0;  // A6, B6, C6
    const auto with = RefrigerantCoefs;
    struct Case {
        real w;
        bool P, dPdv, h, s;
    };
    for (const Case& c : {Case{20, true, true, true, false}, Case{27, true, false, true, false},
                          Case{31, false, false, false, false}, Case{10, true, true, true, true}}) {
        const real v = c.w / alpha;
        RefrigerantCoefs = with;
        const real P1 = RefrigerantPressure(T, v), d1 = RefrigerantDPDV(T, v), h1 = RefrigerantEnthalpy(T, v, 100),
                   s1 = RefrigerantEntropy(T, v);
        RefrigerantCoefs = without;
        const real P0 = RefrigerantPressure(T, v), d0 = RefrigerantDPDV(T, v), h0 = RefrigerantEnthalpy(T, v, 100),
                   s0 = RefrigerantEntropy(T, v);
        EXPECT_EQ(P1 != P0, c.P) << static_cast<double>(c.w);
        EXPECT_EQ(d1 != d0, c.dPdv) << static_cast<double>(c.w);
        EXPECT_EQ(h1 != h0, c.h) << static_cast<double>(c.w);
        EXPECT_EQ(s1 != s0, c.s) << static_cast<double>(c.w);
    }
    // R11 has A6 and B6 but C' = 0: the term (f6 e^-w) is in its pressure,
    // and so its volume integral in h and s.
    Load(1);
    const real v11 = 10 / RefrigerantCoefs[rcAlpha];
    const auto r11 = RefrigerantCoefs;
    auto r11without = r11;
    r11without[28] = r11without[29] = r11without[30] = 0;
    const real P1 = RefrigerantPressure(700, v11), h1 = RefrigerantEnthalpy(700, v11, 50),
               s1 = RefrigerantEntropy(700, v11);
    RefrigerantCoefs = r11without;
    EXPECT_NE(RefrigerantPressure(700, v11), P1);
    EXPECT_NE(RefrigerantEnthalpy(700, v11, 50), h1);
    EXPECT_NE(RefrigerantEntropy(700, v11), s1);
}

TEST(RefrigerantKernels, VolumeAndSaturationKeepToTheirBranches)
{
    Load(9);
    const real Tc = RefrigerantCoefs[rcTc];
    const real T = 500, Ps = RefrigerantSatPressure(T);
    const real vf = 1 / RefrigerantSatLiquidDensity(T);
    ErrorNumber = 0;
    // Up to 1e-5 psia above the saturation pressure it is still the vapour.
    EXPECT_GT(RefrigerantVolume(T, Ps + 0.5e-5L), 10 * vf);
    EXPECT_EQ(RefrigerantVolume(T, Ps + 2e-5L), vf);
    // At and above Tc never the liquid; the saturation pressure's
    // (1 - Tr)^1.5 is 0 there and the liquid density takes t = 1e-6.
    EXPECT_NE(RefrigerantVolume(Tc, 2000), 1 / RefrigerantSatLiquidDensity(Tc));
    const real vSuper = RefrigerantVolume(1.1L * Tc, 2000);
    EXPECT_NEAR(RefrigerantPressure(1.1L * Tc, vSuper), 2000, 2000 * 2e-5L);
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(RefrigerantSatLiquidDensity(Tc + 20), RefrigerantSatLiquidDensity(Tc));
    EXPECT_NEAR(std::log(RefrigerantSatPressure(Tc + 10)),
                RefrigerantCoefs[8] / (Tc + 10) + RefrigerantCoefs[9] + RefrigerantCoefs[10] * (Tc + 10) +
                    RefrigerantCoefs[12] * (Tc + 10) * (Tc + 10),
                1e-12L);
    // P <= 0: the iteration runs with 1 psia.
    EXPECT_EQ(RefrigerantVolume(T, -3), RefrigerantVolume(T, 1));
    // Temperatures at or below 0 R fail.
    for (real bad : {0.0L, -10.0L}) {
        ErrorNumber = 0;
        EXPECT_EQ(RefrigerantSatPressure(bad), -999);
        EXPECT_EQ(ErrorNumber, 210);
        ErrorNumber = 0;
        EXPECT_EQ(RefrigerantEnthalpy(bad, 1, 1), -999);
        EXPECT_EQ(ErrorNumber, 210);
    }
    ErrorNumber = 0;
}

} // namespace
} // namespace kav::refrigerant_test
