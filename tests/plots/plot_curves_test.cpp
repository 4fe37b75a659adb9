// The plot-curve operation of every fluid family, called as the property-plot
// dialog calls it: the saturation dome lies on the property functions'
// saturation states, the lines of constant property pass through states the
// property functions give, the suggested values are those of the families,
// and every diagram a family offers comes out whole.
#include "properties/classic/ideal_gas.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/water.h"
#include "properties/classic/water_correlations.h"
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/plot_curves.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"

#include "platform/testing/fakes.h"
#include "tests/properties/classic_families_fixture.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kav {
namespace {

TUnitSystemRec Units(bool english, bool absolute, bool barOrAtm = false, bool molar = false)
{
    TUnitSystemRec u = FactoryUnitSystem();
    u.SetEnglishUnits(english);
    u.SetAbsoluteTemperature(absolute);
    u.SetBarOrAtm(barOrAtm);
    u.SetMolarBasis(molar);
    return u;
}

struct Line {
    std::vector<real> x, y;
    std::int32_t n = 0;
};

class PlotCurves : public testing::ClassicFamiliesTest {
protected:
    PlotCurves() : ClassicFamiliesTest(std::nullopt, true) {}

    void SetUp() override
    {
        UserLibraryFolder = nullptr;
        ClassicFamiliesTest::SetUp();
    }

    static std::int32_t Row(const char* name)
    {
        const std::int32_t row = FindSubstanceRow(SubstanceKey(name));
        EXPECT_GT(row, 0) << name;
        return row;
    }
    // A fresh object of the row, as the dialog makes one for a plot.
    static std::unique_ptr<TSubstance> Make(const char* name)
    {
        return std::unique_ptr<TSubstance>(CreateSubstanceObject(Row(name)));
    }
    static Line Request(TSubstance& s, std::int32_t code, std::int32_t index, PlotCurveValues& values)
    {
        Line line;
        ErrorNumber = 0;
        s.MakePlotCurve(code, index, values, line.n, line.x, line.y);
        return line;
    }
    // The suggestions of a default code, with the dialog's k/7 preset.
    static std::vector<real> Suggestions(TSubstance& s, std::int32_t code, std::int32_t count = 6)
    {
        PlotCurveValues values{};
        for (int k = 1; k <= 6; ++k)
            values[k] = real(k) / 7;
        std::int32_t index = count;
        std::int32_t n = -5;
        std::vector<real> x{1}, y{1};
        ErrorNumber = 0;
        s.MakePlotCurve(code, index, values, n, x, y);
        EXPECT_EQ(n, -5) << "a suggestion leaves the point count alone";
        EXPECT_TRUE(x.empty() && y.empty()) << "a suggestion hands no arrays";
        return {values.begin() + 1, values.begin() + 1 + index};
    }
    // A property function of a fresh object, in the user's units.
    static real Property(const char* fluid, std::int32_t slot, std::initializer_list<std::pair<std::int32_t, real>> args,
                         bool answered = true)
    {
        auto s = Make(fluid);
        TPropertyArgs a{};
        s->ValidateOnly = 0;
        s->ArgCount = 0;
        s->Indicators = {};
        for (const auto& [indicator, value] : args) {
            s->Indicators[static_cast<std::size_t>(s->ArgCount)] = indicator;
            a[static_cast<std::size_t>(s->ArgCount)] = value;
            ++s->ArgCount;
        }
        ErrorNumber = 0;
        PropertyConversionOn = true;
        const real v = CallPropertySlot(*s, slot, a);
        if (answered) {
            EXPECT_LE(ErrorNumber, 0) << fluid << " slot " << slot;
        }
        return v;
    }

};

constexpr std::int32_t kTemperature = 6, kEnthalpy = 8, kEntropy = 10, kHumRat = 18;

// Every point of the saturation lines away from the critical point is the
// saturated liquid or vapour that the property functions give at its
// temperature (T-s) or pressure (P-h).
TEST_F(PlotCurves, ARefrigerantsDomeIsDrawnWhereItsQualityRowsRefuseTheSaturatedStates)
{
    // R407C's saturated vapour leaves Lemmon's pseudo-pure equation from
    // 0.965 Tc (its record's quality rows refuse it there, 137), yet the
    // diagram draws its record's whole dome: points on the vapour line above
    // that temperature, which the property functions refuse.
    UnitSystem = Units(false, true);
    auto probe = Make("R407C");
    PropertyConversionOn = true;
    const real Tc = probe->T_crit();
    auto s = Make("R407C");
    PlotCurveValues values{};
    const Line line = Request(*s, 12, 1, values);
    int beyond = 0;
    for (std::int32_t i = 0; i < line.n; ++i) {
        const real Y = line.y[static_cast<std::size_t>(i)];
        if (!(Y > 0.966L * Tc && Y < Tc))
            continue;
        Property("R407C", kEntropy, {{piT, Y}, {piX, 1}}, false);
        EXPECT_EQ(ErrorNumber, 137) << "point " << i;
        ++beyond;
    }
    EXPECT_GE(beyond, 1);
}

TEST_F(PlotCurves, TheDomeLiesOnTheSaturationStates)
{
    struct Case {
        const char* fluid;
        TUnitSystemRec units;
        int minimum;  // points compared on each line at least
    };
    const Case cases[] = {
        {"Water", Units(true, true), 10},
        {"Steam_NBS", Units(false, true), 9},
        {"R134a", Units(false, true), 10},
        {"R22", Units(true, true), 10},
        {"R410A", Units(false, true, true), 10},
        {"Steam_IAPWS", Units(false, true), 11},
        {"Nitrogen", Units(false, true, true), 11},
    };
    // Water's saturated vapour is refused above 600.68 K (1081.224 R), where
    // its enthalpy fit leaves IAPWS-95 by 5 % of the latent heat
    // (tools/water_reference.py wet), its saturated liquid above 637.14 K
    // (beyond the points compared here); the dome is drawn on towards the
    // critical point all the same, on the saturated states' correlations
    // themselves (English units, as the case asks them).
    const real vapourTopR = 600.68L * 1.8L, liquidTopR = 637.14L * 1.8L;
    for (const Case& c : cases) {
        UnitSystem = c.units;
        auto probe = Make(c.fluid);
        PropertyConversionOn = true;
        const real Tc = probe->T_crit(), Pc = probe->P_crit();
        const bool water = std::string(c.fluid) == "Water";
        for (std::int32_t code : {11, 12, 41, 42}) {
            auto s = Make(c.fluid);
            PlotCurveValues values{};
            if (code == 42) {
                Request(*s, 41, 1, values);  // hands the vapour line its critical end
            }
            const Line line = Request(*s, code, 1, values);
            const real quality = code % 10 == 1 ? 0 : 1;
            const real waterTopR = quality == 0 ? liquidTopR : vapourTopR;
            const real waterTopP = WaterSatPressure(waterTopR - 459.67L);
            int compared = 0, beyond = 0;
            for (std::int32_t i = 0; i < line.n; ++i) {
                const real X = line.x[static_cast<std::size_t>(i)], Y = line.y[static_cast<std::size_t>(i)];
                if (water && (code < 40 ? Y > waterTopR : Y > waterTopP)) {
                    if (code < 40 ? Y > 0.97L * Tc : Y > 0.8L * Pc)
                        continue;
                    const real TF = code < 40 ? Y - 459.67L : WaterSatTemperature(Y);
                    const real expected = code < 40 ? (quality == 0 ? WaterSatLiquidEntropy(TF) : WaterSatVaporEntropy(TF))
                                                    : (quality == 0 ? WaterSatLiquidEnthalpy(TF) : WaterSatVaporEnthalpyAtP(Y));
                    EXPECT_NEAR(double(X), double(expected), 1e-9 * (1 + std::fabs(double(expected))))
                        << c.fluid << " code " << code << " point " << i;
                    Property(c.fluid, code < 40 ? kEntropy : kEnthalpy,
                             {{code < 40 ? piT : piP, Y}, {piX, quality}}, false);
                    EXPECT_EQ(ErrorNumber, 137) << c.fluid << " code " << code << " point " << i;
                    ++beyond;
                    continue;
                }
                if (code < 40) {
                    if (Y > 0.97L * Tc)
                        continue;
                    const real s = Property(c.fluid, kEntropy, {{piT, Y}, {piX, quality}});
                    EXPECT_NEAR(double(X), double(s), 1e-9 * (1 + std::fabs(double(s))))
                        << c.fluid << " code " << code << " point " << i;
                } else {
                    if (Y > 0.8L * Pc)
                        continue;
                    const real h = Property(c.fluid, kEnthalpy, {{piP, Y}, {piX, quality}});
                    EXPECT_NEAR(double(X), double(h), 1e-9 * (1 + std::fabs(double(h))))
                        << c.fluid << " code " << code << " point " << i;
                }
                ++compared;
            }
            EXPECT_GE(compared, c.minimum) << c.fluid << " code " << code;
            // The P-h vapour line has no point between the limit's pressure
            // (12.5 MPa, 1813 psia) and 0.8 Pc: the T-s line shows it.
            if (water && quality == 1 && code < 40) {
                EXPECT_GE(beyond, 1) << "Water's dome drawn beyond its saturated vapour's limit, code " << code;
            }
        }
    }
}

// Isobars of the T-s diagram and isotherms of the P-h diagram pass through
// the states that the property functions give for their points: in the
// dome, on the liquid side and on the vapour side.
TEST_F(PlotCurves, LinesOfConstantPropertyPassThroughPropertyStates)
{
    struct Case {
        const char* fluid;
        TUnitSystemRec units;
        double tolerance;  // relative, on the absolute temperature and on h
    };
    const Case cases[] = {
        {"Water", Units(true, false), 1e-5},
        {"Steam_NBS", Units(false, true), 1e-5},
        {"R134a", Units(false, false), 1e-5},
        {"R12", Units(true, false), 1e-5},
        {"Steam_IAPWS", Units(false, true), 1e-6},
        {"Nitrogen", Units(false, true), 1e-6},
        {"Air", Units(false, false), 1e-7},
        {"CO2", Units(true, false), 1e-7},
    };
    for (const Case& c : cases) {
        UnitSystem = c.units;
        PropertyConversionOn = true;
        const real Tabs = c.units.AbsoluteTemperature() ? 0 : (c.units.EnglishUnits() ? 459.67L : 273.15L);
        {
            // T-s isobar: T(P, s) at each point is the point's T.
            auto s = Make(c.fluid);
            const std::vector<real> pressures = Suggestions(*s, 10);
            ASSERT_GE(pressures.size(), 2u) << c.fluid;
            PlotCurveValues values{};
            values[2] = pressures[1];
            const Line isobar = Request(*s, 13, 2, values);
            EXPECT_GE(isobar.n, 10) << c.fluid;
            for (std::int32_t i = 0; i < isobar.n; ++i) {
                const real T = Property(c.fluid, kTemperature, {{piP, values[2]}, {piS, isobar.x[i]}});
                EXPECT_NEAR(double((T + Tabs) / (isobar.y[i] + Tabs)), 1.0, c.tolerance)
                    << c.fluid << " isobar at " << double(values[2]) << " point " << i;
            }
        }
        {
            // P-h isotherm: h(T, P) at each single-phase point is the point's
            // h; the two points at the saturation pressure are the saturated
            // liquid and vapour at T.
            auto s = Make(c.fluid);
            const std::vector<real> temperatures = Suggestions(*s, 40);
            ASSERT_GE(temperatures.size(), 3u) << c.fluid;
            PlotCurveValues values{};
            const real t = temperatures[2];
            values[3] = t;
            const Line isotherm = Request(*s, 43, 3, values);
            EXPECT_GE(isotherm.n, 10) << c.fluid;
            const bool idealGas = s->isIdealGas() == 1;
            const real Psat = idealGas ? -1 : Property(c.fluid, 7, {{piT, t}, {piX, 0}});
            int saturated = 0;
            for (std::int32_t i = 0; i < isotherm.n; ++i) {
                const real P = isotherm.y[i], h = isotherm.x[i];
                real expected = 0;
                if (idealGas) {
                    expected = Property(c.fluid, kEnthalpy, {{piT, t}});
                } else if (std::fabs(P / Psat - 1) < 1e-9) {
                    expected = Property(c.fluid, kEnthalpy, {{piT, t}, {piX, saturated == 0 ? 0.0L : 1.0L}});
                    ++saturated;
                } else {
                    expected = Property(c.fluid, kEnthalpy, {{piT, t}, {piP, P}});
                }
                EXPECT_NEAR(double(h), double(expected), c.tolerance * (1 + std::fabs(double(expected))))
                    << c.fluid << " isotherm at " << double(t) << " point " << i;
            }
            EXPECT_EQ(saturated, idealGas ? 0 : 2) << c.fluid;
        }
    }
}

TEST_F(PlotCurves, ThePsychrometricChartLiesOnTheHumidityFunctions)
{
    UnitSystem = Units(false, false);  // C and kPa
    auto air = Make("AirH2O");
    PlotCurveValues values{};
    std::int32_t index = 0, n = -1;
    std::vector<real> x, y;
    air->MakePlotCurve(pcChartDefaults, index, values, n, x, y);
    EXPECT_EQ(index, 6);
    const double wetBulbs[] = {10, 15, 20, 25, 30, 35};
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR(double(values[k]), wetBulbs[k - 1], 1e-9);
    EXPECT_NEAR(double(values[8]), 0, 1e-12);
    EXPECT_NEAR(double(values[9]), 40, 1e-12);
    EXPECT_NEAR(double(values[10]), 101.3, 1e-12);

    const Line saturation = Request(*air, pcSaturation, 1, values);
    ASSERT_EQ(saturation.n, 19);
    EXPECT_NEAR(double(saturation.x.front()), 0, 1e-12);
    EXPECT_NEAR(double(saturation.x.back()), 40, 1e-12);
    PlotCurveValues scratch = values;
    scratch[2] = 0.5L;
    const Line half = Request(*air, pcRelativeHumidity, 2, scratch);
    ASSERT_EQ(half.n, 19);
    for (int i = 0; i < 19; ++i) {
        EXPECT_NEAR(double(saturation.y[i]),
                    double(Property("AirH2O", kHumRat, {{piT, saturation.x[i]}, {piP, 101.3L}, {piR, 1}})), 1e-12);
        EXPECT_NEAR(double(half.y[i]),
                    double(Property("AirH2O", kHumRat, {{piT, half.x[i]}, {piP, 101.3L}, {piR, 0.5L}})), 1e-12);
    }
    // A wet-bulb line starts twice at saturation and runs to dry air, each
    // point at that wet-bulb temperature.
    const Line wet = Request(*air, pcWetBulb, 3, values);
    ASSERT_EQ(wet.n, 12);
    EXPECT_NEAR(double(wet.x[0]), 20, 1e-9);
    EXPECT_NEAR(double(wet.x[1]), 20, 1e-6);
    EXPECT_NEAR(double(wet.y[0]), double(wet.y[1]), 1e-9);
    EXPECT_NEAR(double(wet.y[11]), 0, 1e-9);
    for (int i = 1; i < 12; ++i) {
        const real B = Property("AirH2O", 16, {{piT, wet.x[i]}, {piP, 101.3L}, {piW, wet.y[i]}});
        EXPECT_NEAR(double(B), 20, 1e-4) << "point " << i;
    }
}

TEST_F(PlotCurves, SuggestedValuesOfTheFamilies)
{
    struct Case {
        const char* fluid;
        TUnitSystemRec units;
        std::int32_t code;
        std::vector<double> expected;
        double tolerance;
    };
    const Case cases[] = {
        // Steam and Water: entropies on a rounded grid.
        {"Steam_NBS", Units(false, false), 25, {5.0, 5.4, 5.8, 6.2}, 1e-12},
        {"Water", Units(true, false), 25, {1.2, 1.3, 1.4, 1.5}, 1e-12},
        {"Water", Units(true, false), 35, {1.2, 1.6, 2.0, 2.4}, 1e-12},
        // Water: the saturation temperatures at 3200 (1/3200)^(k/7) psia
        // (1010.7, 319.0, 100.7, 31.8 psia), as steam tables give them.
        {"Water", Units(true, false), 30, {545.9, 423.4, 328.3, 253.7}, 1.0},
        // Ideal gases: fixed isobars and isotherms in the user's units.
        {"Air", Units(false, false), 10, {100, 200, 500, 1000}, 1e-12},
        {"Air", Units(false, true, true), 60, {1, 2, 5, 10}, 1e-12},
        {"N2", Units(false, false), 30, {26.85, 226.85, 726.85, 1226.85}, 1e-9},
        // Refrigerants: five isentropes on P-h.
        {"R134a", Units(false, true), 45, {}, 0},
        // Helmholtz fluids: four isobars at the saturation pressures a
        // quarter of the way apart below the critical point.
        {"Nitrogen", Units(false, true), 20, {}, 0},
    };
    for (const Case& c : cases) {
        UnitSystem = c.units;
        auto s = Make(c.fluid);
        const std::vector<real> got = Suggestions(*s, c.code);
        if (c.expected.empty())
            continue;
        ASSERT_EQ(got.size(), c.expected.size()) << c.fluid << " " << c.code;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(double(got[k]), c.expected[k], c.tolerance) << c.fluid << " " << c.code << " value " << k + 1;
    }

    UnitSystem = Units(false, true);
    auto r134a = Make("R134a");
    EXPECT_EQ(Suggestions(*r134a, 45).size(), 5u);
    auto n2 = Make("Nitrogen");
    const std::vector<real> isobars = Suggestions(*n2, 20);
    ASSERT_EQ(isobars.size(), 4u);
    auto* f = dynamic_cast<THelmholtzFluid*>(n2.get());
    ASSERT_NE(f, nullptr);
    for (int k = 1; k <= 4; ++k)
        EXPECT_NEAR(double(isobars[k - 1]), double(f->SatPressure(f->Tc - (f->Tc - f->PlotTmin) * (k - 0.5L) / 4)),
                    1e-9);
}

// The Helmholtz family's rounding of suggested entropies: the first step of
// 10^-j that does not round to nothing, the divisor N.
TEST_F(PlotCurves, HelmholtzIsentropeSuggestionsAreRounded)
{
    UnitSystem = Units(false, true);
    auto steam = Make("Steam_IAPWS");
    const std::vector<real> isentropes = Suggestions(*steam, 25);
    ASSERT_EQ(isentropes.size(), 4u);
    const real step = isentropes[1] - isentropes[0];
    EXPECT_GT(step, 0);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(double(isentropes[k] * 10), std::round(double(isentropes[k] * 10)), 1e-9);
        if (k > 0) {
            EXPECT_NEAR(double(isentropes[k] - isentropes[k - 1]), double(step), 1e-12);
        }
    }
}

// Every diagram a fluid is offered, line by line as the dialog asks for
// them: each line has points, all finite, and the lines a family does not
// draw come back empty.
void DrawEveryDiagram(const char* fluid, std::vector<std::int32_t> types, bool dome);

TEST_F(PlotCurves, EveryFamilyDrawsEachOfItsDiagrams)
{
    for (const TUnitSystemRec& units : {Units(false, false), Units(true, true, true)}) {
        UnitSystem = units;
        DrawEveryDiagram("Air", {1, 2, 3, 4, 6}, false);
        DrawEveryDiagram("CO2", {1, 2, 3, 4, 6}, false);
        DrawEveryDiagram("Water", {1, 2, 3, 4, 6}, true);
        DrawEveryDiagram("Steam_NBS", {1, 2, 3, 4, 6}, true);
        DrawEveryDiagram("R134a", {1, 2, 3, 4, 6}, true);
        DrawEveryDiagram("R410A", {1, 2, 3, 4, 6}, true);
        DrawEveryDiagram("Steam_IAPWS", {1, 2, 3, 4, 6, 7}, true);
    }
}

// Every real fluid and ideal gas of the substance table, in SI.
TEST_F(PlotCurves, EverySubstanceDrawsItsDiagrams)
{
    UnitSystem = Units(false, false);
    for (std::int32_t row = 1; row <= SubstanceCount; ++row) {
        const TSubstanceInfoRec& info = SubstanceTable[static_cast<std::size_t>(row)];
        switch (info.Kind) {
        case skIdealGas: DrawEveryDiagram(info.Name.c_str(), {1, 2, 3, 4, 6}, false); break;
        case skRealFluid: DrawEveryDiagram(info.Name.c_str(), {1, 2, 3, 4, 6}, true); break;
        case skHelmholtzFluid: DrawEveryDiagram(info.Name.c_str(), {1, 2, 3, 4, 6, 7}, true); break;
        default: break;
        }
    }
}

void DrawEveryDiagram(const char* fluid, std::vector<std::int32_t> types, bool dome)
{
    for (std::int32_t type : types) {
        const std::string at = std::string(fluid) + " type " + std::to_string(type);
        SCOPED_TRACE(at);
        auto make = [&] {
            return std::unique_ptr<TSubstance>(CreateSubstanceObject(FindSubstanceRow(SubstanceKey(fluid))));
        };
        auto chooser = make();
        ASSERT_NE(chooser, nullptr);
        PlotCurveValues preset{};
        auto suggestions = [&](std::int32_t code) {
            for (int k = 1; k <= 6; ++k)
                preset[k] = real(k) / 7;
            std::int32_t index = 6, n = 0;
            std::vector<real> x, y;
            ErrorNumber = 0;
            chooser->MakePlotCurve(code, index, preset, n, x, y);
            return std::vector<real>(preset.begin() + 1, preset.begin() + 1 + index);
        };
        const std::vector<real> first = suggestions(10 * type);
        const std::vector<real> second =
            type == ptHs ? std::vector<real>{} : suggestions(type == ptTh ? 25 : 10 * type + 5);
        ASSERT_FALSE(first.empty());
        auto s = make();
        PlotCurveValues scratch{};
        std::int32_t scratchIndex = 0;
        std::int32_t n = 0;
        std::vector<real> x, y;
        s->MakePlotCurve(kPlotSetupCode, scratchIndex, scratch, n, x, y);
        auto request = [&](std::int32_t code, std::int32_t index, PlotCurveValues& values) {
            Line line;
            ErrorNumber = 0;
            s->MakePlotCurve(code, index, values, line.n, line.x, line.y);
            return line;
        };
        auto expectDrawn = [&](const Line& line, const std::string& what, int least) {
            EXPECT_GE(line.n, least) << what;
            EXPECT_EQ(line.x.size(), static_cast<std::size_t>(line.n)) << what;
            for (std::int32_t i = 0; i < line.n; ++i)
                EXPECT_TRUE(std::isfinite(double(line.x[i])) && std::isfinite(double(line.y[i])))
                    << what << " point " << i;
        };
        PlotCurveValues work{};
        for (std::int32_t kind : {plSatLiquid, plSatVapour}) {
            const Line sat = request(10 * type + kind, 0, work);
            if (dome)
                expectDrawn(sat, "saturation " + std::to_string(kind), 10);
            else
                EXPECT_TRUE(sat.n == 0 && sat.x.empty());
        }
        PlotCurveValues values{};
        for (std::size_t k = 0; k < first.size(); ++k) {
            values[k + 1] = first[k];
            expectDrawn(request(10 * type + plFirstGroup, std::int32_t(k + 1), values),
                        "first group " + std::to_string(k + 1), type == ptPv ? 5 : 3);
        }
        if (dome) {
            PlotCurveValues qualities{};
            for (int k = 1; k <= 4; ++k) {
                qualities[k] = type == ptTv || type == ptPv ? std::array{0.05L, 0.1L, 0.2L, 0.5L}[k - 1]
                               : type == ptHs             ? std::array{0.4L, 0.6L, 0.8L, 0.9L}[k - 1]
                                                          : 0.2L * k;
                expectDrawn(request(10 * type + plQuality, k, qualities), "quality " + std::to_string(k), 8);
            }
        }
        PlotCurveValues seconds{};
        for (std::size_t k = 0; k < second.size(); ++k) {
            seconds[k + 1] = second[k];
            expectDrawn(request(10 * type + plSecondGroup, std::int32_t(k + 1), seconds),
                        "second group " + std::to_string(k + 1), 3);
        }
    }
}

// Codes a family does not answer leave every argument as it was.
TEST_F(PlotCurves, UnansweredCodesLeaveTheArgumentsAlone)
{
    UnitSystem = Units(false, false);
    struct Case {
        const char* fluid;
        std::int32_t code;
    };
    for (const Case& c : {Case{"Water", 73}, Case{"Steam_NBS", 51}, Case{"R134a", 76}, Case{"Air", 14},
                          Case{"AirH2O", 13}, Case{"Steam_IAPWS", 52}}) {
        auto s = Make(c.fluid);
        PlotCurveValues values{};
        values.fill(3);
        std::int32_t index = 2, n = 7;
        std::vector<real> x{1, 2}, y{3, 4};
        s->MakePlotCurve(c.code, index, values, n, x, y);
        EXPECT_EQ(index, 2) << c.fluid;
        EXPECT_EQ(n, 7) << c.fluid;
        EXPECT_EQ(x.size(), 2u) << c.fluid;
        for (int k = 1; k <= 10; ++k)
            EXPECT_EQ(values[k], 3) << c.fluid << " value " << k;
    }
}

// A saturation state that fails is tried again a little lower, but not for
// ever: a fluid whose every state fails still finishes its lines.
TEST_F(PlotCurves, FailedSaturationPointsAreRetriedAFiniteNumberOfTimes)
{
    UnitSystem = Units(false, false);
    auto s = Make("R134a");
    auto* fluid = dynamic_cast<TRefrigerant*>(s.get());
    ASSERT_NE(fluid, nullptr);
    // A gas constant that is not a number: no vapour volume converges (and
    // near the critical point, where the family falls back to an estimate,
    // the states are not numbers).
    auto broken = std::make_shared<TRefrigerantCoefRec>(*fluid->Coefs);
    broken->e[rcR] = std::nan("");
    fluid->Coefs = broken;
    int calls = 0;
    for (std::int32_t code : {11, 12, 21, 22, 31, 41, 42, 61, 62, 13}) {
        PlotCurveValues values{};
        values[1] = 100;
        const Line line = Request(*s, code, 1, values);
        EXPECT_LE(line.n, 5) << code;
        for (std::int32_t i = 0; i < line.n; ++i)
            EXPECT_TRUE(std::isfinite(double(line.x[i])) && std::isfinite(double(line.y[i]))) << code;
        ++calls;
    }
    EXPECT_EQ(calls, 10);
}

} // namespace
} // namespace kav
