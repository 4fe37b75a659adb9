// The shared transport correlations at given states, with the coefficients
// the fluid types carry, against measured values of their fluids.
#include "properties/helmholtz/helmholtz_transport.h"
#include "runtime/error_state.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

// Only the constants the correlations read.
class ConstantsOnly : public THelmholtzFluid {
public:
    ConstantsOnly(real r, real tc, real pc, real rhoc, real m)
    {
        R = r;
        Tc = tc;
        Pc = pc;
        vc = 1 / rhoc;
        M = m;
    }
    real IdealAlpha(real, real) override { return 0; }
    real ResidualAlpha(real, real) override { return 0; }
    real SatPressure(real) override { return 0; }
    real SatLiquidDensity(real) override { return 0; }
    real SatVaporDensity(real) override { return 0; }
};

TEST(HelmholtzTransport, HydrocarbonCorrelationsForMethane)
{
    // Methane's fields (Younglove and Ely 1987). Measured: 300 K, 1 atm
    // 11.1 micro-Pa s and 34.3 mW/m-K; the liquid at its boiling point (111.7 K,
    // 26.33 mol/L) 117 micro-Pa s and 184 mW/m-K.
    const ConstantsOnly methane(8.3144L, 190.564L, 4599.2L, 162.66L, 16.043L);
    THelmholtzHydrocarbonTransport c;
    c.CollisionDiameter = 0.3758L;
    c.WellDepth = 148.6L;
    c.DiluteViscosityFactor = 0.106925257L;
    const real b[] = {0.16969859271L, -0.013337234608L, 1.4L, 168};
    const real k[] = {-16.20427429L, 427.0589027L, 14.02597278L, -3916.837745L, -0.0347709909L, 21.36542674L, 1436.802482L};
    const real cc[] = {0.002325800819L, -0.2477927999L, 38.80593713L, -1.579519146e-7L, 0.003717991328L, -0.9616989434L,
                       -0.0301735277L, 0.4298153386L};
    const real g[] = {-1804475.0507L, 77426.666393L, -1324.165875L, 15.438149595L, -0.051479005257L,
                      0.00010809172196L, -6.5501783437e-8L, -6.7490056171L, 3000};
    std::copy(std::begin(b), std::end(b), c.ViscosityDensityCoefs);
    std::copy(std::begin(k), std::end(k), c.ExcessViscosityCoefs);
    std::copy(std::begin(cc), std::end(cc), c.ConductivityCoefs);
    c.EuckenCoefs[0] = 1.346953698L;
    c.EuckenCoefs[1] = -0.3254677753L;
    std::copy(std::begin(g), std::end(g), c.IdealCpCoefs);
    EXPECT_NEAR(static_cast<double>(HydrocarbonViscosityAt(methane, c, 300, 0.04065L)) * 1e6, 11.1, 0.2);
    EXPECT_NEAR(static_cast<double>(HydrocarbonConductivityAt(methane, c, 300, 0.04065L)), 0.0343, 0.001);
    EXPECT_NEAR(static_cast<double>(HydrocarbonViscosityAt(methane, c, 111.7L, 26.33L)) * 1e6, 117, 5);
    EXPECT_NEAR(static_cast<double>(HydrocarbonConductivityAt(methane, c, 111.7L, 26.33L)), 0.184, 0.006);
}

TEST(HelmholtzTransport, HardSphereLiquidOfR134a)
{
    // R134a's hard-sphere volume and roughness; the liquid at 300 K and
    // 1199.7 kg/m3 measures 196 micro-Pa s and 80.7 mW/m-K.
    const ConstantsOnly r134a(8.3144L, 374.1799L, 4059, 508, 102.032L);
    THardSphereCoefs h;
    h.HardSphereVolumeCoefs[0] = 50.74L;
    h.HardSphereVolumeCoefs[1] = -7.48L;
    h.ConductivityRoughness = 1.74L;
    h.ConductivityRoughnessSlope = 0.74L;
    EXPECT_NEAR(static_cast<double>(HardSphereViscosityAt(r134a, h, 300, 1 / 1199.7L)) * 1e6, 196, 10);
    EXPECT_NEAR(static_cast<double>(HardSphereConductivityAt(r134a, h, 300, 1 / 1199.7L)), 0.0807, 0.004);
}

TEST(HelmholtzTransport, StielThodosDenseGasTermsAtTheirBoundaries)
{
    // The dilute fit alone at the lowest density; the dense-gas terms join
    // their neighbours at the boundaries of their ranges (the lower range's
    // formula applies at the boundary itself).
    ConstantsOnly n2(8.314344L, 126.193L, 3397.8L, 313.1057718L, 28.0134L);
    THelmholtzTransportCoefs c;
    c.ViscosityModel = 21;
    c.GasViscosityTMin = 75;
    c.GasViscosityTMax = 1005;
    c.GasViscosityCoefs[0] = -137517.5L;
    c.GasViscosityCoefs[1] = 75575.79L;
    c.GasViscosityCoefs[2] = -57.31455L;
    c.GasViscosityCoefs[3] = 0.02240662L;
    c.GasConductivityModel = 2;
    c.GasConductivityTMin = 75;
    c.GasConductivityTMax = 602;
    c.GasConductivityCoefs[0] = -0.0007181445L;
    c.GasConductivityCoefs[1] = 0.0001133025L;
    c.GasConductivityCoefs[2] = -1.016044e-7L;
    c.GasConductivityCoefs[3] = 6.289957e-11L;
    auto mu = [&](real rhoR) { return DefaultVapourViscosityAt(n2, c, 300, n2.vc / rhoR); };
    auto k = [&](real rhoR) { return DefaultVapourConductivityAt(n2, c, 300, n2.vc / rhoR, false); };
    ErrorNumber = 0;
    for (real boundary : {0.1L, 0.9L, 2.2L})
        EXPECT_NEAR(static_cast<double>(mu(boundary * (1 + 1e-9L)) / mu(boundary)), 1, 0.02) << static_cast<double>(boundary);
    for (real boundary : {0.5L, 2.0L})
        EXPECT_NEAR(static_cast<double>(k(boundary * (1 + 1e-9L)) / k(boundary)), 1, 0.02) << static_cast<double>(boundary);
    EXPECT_EQ(ErrorNumber, 0);
    mu(2.6L);
    EXPECT_EQ(ErrorNumber, 140);
    EXPECT_EQ(MessageParams[1], "reduced density < 2.6");
    ErrorNumber = 0;
    k(2.8L);
    EXPECT_EQ(ErrorNumber, 0);
    k(2.8001L);
    EXPECT_EQ(ErrorNumber, 141);
    // A fluid without a dilute-gas conductivity: 142 here, 215 in the hard-sphere pair.
    c.GasConductivityTMin = -1;
    ErrorNumber = 0;
    DefaultVapourConductivityAt(n2, c, 300, n2.vc / 0.01L, false);
    EXPECT_EQ(ErrorNumber, 142);
    DefaultVapourConductivityAt(n2, c, 300, n2.vc / 0.01L, true);
    EXPECT_EQ(ErrorNumber, 215);
    EXPECT_EQ(MessageParams[1], "Conductivity");
}

} // namespace
} // namespace kav
