// The vapour volume at (T, P) is the gas branch's root. Above Tc the
// equation of state of R13 and R141b turns at densities beyond 2 rho_c and
// rises again; where the Newton iterations ended on the root beyond that
// turn the state check refused it (210), although the gas branch reaches
// the pressure at a smaller density, within the record's range.
#include "refrigerant_test_support.h"

#include <cmath>

namespace kav::refrigerant_test {
namespace {

struct RootCase {
    std::int32_t number, row;
    real Tr, Pr;
    real vRef;  // ft^3/lbm
};

// vRef: the published reference equations through tools/refrigerant_reference.py
// (R13: Platzer, Polt and Maurer 1990, its dense root next to Tc; R141b:
// Lemmon and Span 2006), at T = Tr Tc and P = Pr Pc of the record.
constexpr RootCase kCases[] = {
    {3, kR13, 1.0001L, 5.0L, 0.0134717L},    {3, kR13, 1.001L, 4.0L, 0.0139147L},
    {3, kR13, 1.001L, 5.0L, 0.0134838L},     {3, kR13, 1.001L, 6.4L, 0.0130393L},
    {3, kR13, 1.2L, 5.52L, 0.0165181L},      {3, kR13, 1.2L, 11.75L, 0.0136482L},
    {3, kR13, 1.2L, 18.0L, 0.0125719L},      {20, kR141b, 1.2L, 2.95L, 0.0292814L},
    {20, kR141b, 1.2L, 3.0L, 0.0288801L},    {20, kR141b, 1.2L, 3.4L, 0.0263832L},
};

TEST_F(Refrigerants, TheVolumeIsTheGasBranchRootWhereTheIsothermTurnsBeyondIt)
{
    for (const RootCase& c : kCases) {
        LoadRefrigerantCoefs(c.number, *GetRefrigerantCoefs(c.number));
        const real T = c.Tr * RefrigerantCoefs[rcTc], P = c.Pr * RefrigerantCoefs[rcPc];
        SCOPED_TRACE(testing::Message() << GetRefrigerantName(c.number) << " T/Tc " << static_cast<double>(c.Tr)
                                        << " P/Pc " << static_cast<double>(c.Pr));
        ErrorNumber = 0;
        const real v = RefrigerantVolume(T, P);
        ASSERT_EQ(ErrorNumber, 0);
        EXPECT_LE(std::fabs(RefrigerantPressure(T, v) - P), 2e-5L * P);
        EXPECT_LT(RefrigerantDPDV(T, v), 0);
        EXPECT_TRUE(RefrigerantStableFrom(T, v));
        EXPECT_NEAR(v, c.vRef, 0.10L * c.vRef);
        // The state itself answers with that volume.
        const real vState = Call(c.row, SlotOf(piV), {{'T', T}, {'P', P}});
        EXPECT_EQ(ErrorNumber, 0);
        EXPECT_NEAR(vState, v, 1e-9L * v);
    }
}

} // namespace
} // namespace kav::refrigerant_test
