// Every property of every Helmholtz fluid is the same state and the same
// value in every unit system: SI with K, C and bar, English with F, R, psia
// and atm, per mass and per mole. The reference is the answer in K, kPa per
// kg, converted with the factors of the unit conversion (written out here,
// not taken from the program): a value that differs beyond the last few
// digits, or a state answered in one system and refused in another, is a
// fault of the property function, not of the units.
#include "properties/helmholtz/helmholtz_state.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "tests/helmholtz/fluid_support.h"
#include "tests/helmholtz/slot_test_support.h"
#include "tests/properties/property_call_helpers.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kav {
namespace {

using namespace kav::testing;

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

struct UnitCase {
    const char* name;
    bool english, molar, absolute, barOrAtm;
};

// The unit systems compared with K, kPa per kg.
const UnitCase kUnits[] = {
    {"SI C kPa", false, false, false, false},  {"SI K bar", false, false, true, true},
    {"SI C molar", false, true, false, false}, {"ENG F psia", true, false, false, false},
    {"ENG R psia", true, false, true, false},  {"ENG F atm molar", true, true, false, true},
    {"ENG R psia molar", true, true, true, false},
};

// Values from K, kPa, kJ/kg, kJ/kg-K, m3/kg (per kg) into a unit system, by
// the conversion table's factors.
struct ToUnits {
    UnitCase u;
    real M;
    real T(real K) const
    {
        if (u.english)
            return u.absolute ? K * 1.8L : K * 1.8L - 459.67L;
        return u.absolute ? K : K - 273.15L;
    }
    real P(real kPa) const
    {
        if (u.english)
            return u.barOrAtm ? kPa / 101.325L : kPa / 6.894758L;
        return u.barOrAtm ? kPa / 100 : kPa;
    }
    real Molar(real x) const { return u.molar ? x * M : x; }
    real H(real x) const { return Molar(u.english ? x / 2.326L : x); }
    real S(real x) const { return Molar(u.english ? x / 4.18689L : x); }
    real V(real x) const { return Molar(u.english ? x / 0.06242797L : x); }
    real PerDegree(real x) const { return u.english ? x / 1.8L : x; }
    real Viscosity(real x) const { return u.english ? x * 2419.1L : x; }
    real Conductivity(real x) const { return u.english ? x * 0.57782L : x; }
    real Sigma(real x) const { return u.english ? x * 0.06852176L : x; }
};

// The state arguments of one call: two (indicator letter, SI value) pairs.
struct StateArgs {
    char a, b;
    real va, vb;
    std::string text;
    // At the critical point itself dP/drho is 0: the density, and with it
    // cp, is fixed only to about the square root of the rounding of the
    // converted T and P (3e-8 of cp seen).
    bool critical = false;
};

enum class Kind { T, P, H, S, V, Cp, Cv, Beta, Mu, K, Pr, Ratio, Sigma };

struct PropertyCase {
    const char* name;
    std::int32_t slot;  // 0: Cv, called after the state is solved
    Kind kind;
};

const PropertyCase kProperties[] = {
    {"Temperature", sTemperature, Kind::T}, {"Pressure", sPressure, Kind::P},
    {"Enthalpy", sEnthalpy, Kind::H},       {"Entropy", sEntropy, Kind::S},
    {"Volume", sVolume, Kind::V},           {"SpecHeat", sSpecHeat, Kind::Cp},
    {"Cv", 0, Kind::Cv},                    {"IsentropicIndex", sIsentropicIndex, Kind::Ratio},
    {"VolExpCoef", sVolExpCoef, Kind::Beta}, {"Viscosity", sViscosity, Kind::Mu},
    {"Conductivity", sConductivity, Kind::K}, {"Prandtl", sPrandtl, Kind::Pr},
};

real UserValue(const ToUnits& c, Kind kind, real si)
{
    switch (kind) {
    case Kind::T: return c.T(si);
    case Kind::P: return c.P(si);
    case Kind::H: return c.H(si);
    case Kind::S:
    case Kind::Cp:
    case Kind::Cv: return c.S(si);
    case Kind::V: return c.V(si);
    case Kind::Beta: return c.PerDegree(si);
    case Kind::Mu: return c.Viscosity(si);
    case Kind::K: return c.Conductivity(si);
    case Kind::Sigma: return c.Sigma(si);
    case Kind::Pr:
    case Kind::Ratio: return si;
    }
    return si;
}

real UserInput(const ToUnits& c, char letter, real si)
{
    switch (letter) {
    case 'T': return c.T(si);
    case 'P': return c.P(si);
    case 'H':
    case 'U': return c.H(si);
    case 'S': return c.S(si);
    case 'V': return c.V(si);
    default: return si;
    }
}

struct Answer {
    real value = 0;
    std::int32_t error = 0;
};

class HelmholtzUnitSystems : public HelmholtzSlotTest {
protected:
    Answer Call(THelmholtzFluid& f, const PropertyCase& p, const StateArgs& s, const ToUnits* c)
    {
        const real a = c ? UserInput(*c, s.a, s.va) : s.va, b = c ? UserInput(*c, s.b, s.vb) : s.vb;
        Answer r;
        if (p.slot == 0) {
            // cv of the state just solved.
            CallSlot(f, sIntEnergy, {{s.a, a}, {s.b, b}});
            if (ErrorNumber > 0) {
                r.error = ErrorNumber;
            } else {
                TPropertyArgs args{};
                args[0] = a;
                args[1] = b;
                r.value = f.Cv(args);
                r.error = ErrorNumber;
            }
        } else {
            r.value = CallSlot(f, p.slot, {{s.a, a}, {s.b, b}});
            r.error = ErrorNumber;
        }
        ErrorNumber = 0;
        return r;
    }
};

// The rows whose substance is a Helmholtz fluid, one per type (R744 and
// R600 share CarbonDioxide's and n-Butane's).
std::vector<std::int32_t> HelmholtzRows()
{
    std::vector<std::int32_t> rows;
    std::set<std::int32_t> ids;
    for (std::int32_t row = 1; row <= kBuiltinSubstanceCount; ++row) {
        auto f = MakeFluid(row);
        if (f && ids.insert(f->FluidId).second)
            rows.push_back(row);
    }
    return rows;
}

std::string Num(real x)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.12Lg", x);
    return buffer;
}

TEST_F(HelmholtzUnitSystems, EveryPropertyIsTheSameStateInEveryUnitSystem)
{
    const std::vector<std::int32_t> rows = HelmholtzRows();
    ASSERT_GE(rows.size(), 24u);
    int disagreements = 0, compared = 0, n = 0;
    std::ostringstream report;
    for (std::int32_t row : rows) {
        auto f = MakeFluid(row);
        ASSERT_TRUE(f);
        const std::string fluid = "row " + std::to_string(row);
        std::vector<StateArgs> states;
        const real Tc = f->Tc, Pc = f->Pc;
        for (real t : {0.95L, 0.99L, 0.999L, 0.9999L, 1.0L, 1.0001L, 1.001L, 1.01L, 1.05L})
            for (real p : {0.9L, 0.99L, 1.0L, 1.01L, 1.1L, 1.5L})
                states.push_back({'T', 'P', t * Tc, p * Pc, "T=" + Num(t) + "Tc P=" + Num(p) + "Pc", t == 1 && p == 1});
        for (real t : {0.7L, 0.9L, 0.99L, 0.999L})
            for (real x : {0.0L, 1.0L})
                if (t * Tc > f->Tmin)
                    states.push_back({'T', 'X', t * Tc, x, "T=" + Num(t) + "Tc x=" + Num(x)});
        for (real t : {0.6L, 1.5L, 2.0L})
            for (real p : {0.01L, 2.0L})
                if (t * Tc > f->Tmin && t * Tc < f->Tmax)
                    states.push_back({'T', 'P', t * Tc, p * Pc, "T=" + Num(t) + "Tc P=" + Num(p) + "Pc"});
        for (const StateArgs& s : states) {
            if (kSampled && n++ % 7 != 0)
                continue;
            std::vector<Answer> reference;
            for (const PropertyCase& p : kProperties)
                reference.push_back(Call(*f, p, s, nullptr));
            for (const UnitCase& u : kUnits) {
                const TUnitSystemRec saved = UnitSystem;
                UnitSystem = Units(u.english, u.molar, u.absolute, u.barOrAtm);
                const ToUnits c{u, f->M};
                std::size_t i = 0;
                for (const PropertyCase& p : kProperties) {
                    const Answer& r = reference[i++];
                    const Answer got = Call(*f, p, s, &c);
                    ++compared;
                    std::string fault;
                    if (got.error != r.error) {
                        fault = "error " + std::to_string(got.error) + " against " + std::to_string(r.error);
                    } else if (r.error == 0) {
                        const real expected = UserValue(c, p.kind, r.value);
                        // Temperatures compare in kelvin (a temperature in C or F
                        // near its zero has no relative digits of its own).
                        real diff = got.value - expected;
                        if (p.kind == Kind::T)
                            diff /= (u.english ? 1.8L : 1) * r.value;
                        else if (expected != 0)
                            diff /= expected;
                        if (!(std::fabs(diff) <= (s.critical ? 1e-7L : 1e-9L)))
                            fault = Num(got.value) + " against " + Num(expected) + " (" + Num(diff) + ")";
                    }
                    if (!fault.empty()) {
                        ++disagreements;
                        report << fluid << " " << s.text << " " << p.name << " " << u.name << ": " << fault << "\n";
                    }
                }
                UnitSystem = saved;
                HelmholtzStateBlock.fill(0);
            }
        }
    }
    std::fputs(report.str().c_str(), stdout);
    std::printf("%d disagreements of %d compared\n", disagreements, compared);
    EXPECT_EQ(disagreements, 0);
}

// cp and the conductivity of single-phase states beside the critical point,
// where differences stepped in the user's degree gave each unit system its
// own cp (up to 1 % apart), in every unit system against the equations
// evaluated apart from the program (tools/helmholtz_reference.py: Tegeler,
// Span and Wagner's argon with Younglove and Hanley's conductivity, which
// has no critical enhancement; IAPWS-95 with the IAPS 1985 conductivity),
// converted by the factors written out above.
TEST_F(HelmholtzUnitSystems, HeatCapacityAndConductivityBesideTcAgreeWithTheEquationInEveryUnitSystem)
{
    struct Case {
        std::int32_t row;      // 59 Argon, 56 Steam_IAPWS
        real T, P;             // K, kPa
        real cp, k;            // kJ/kg-K, W/m-K
        real cpTolerance;
    };
    // Argon's cp is a difference over 0.001 K of a type whose residual
    // derivatives are central differences: within 1 % of the slope (the
    // SpecHeat rule), nearer away from Tc. Steam's is the release's own
    // formula, with the type's gas constant 8.3144/18.015268 against the
    // release's 0.46151805 (the reference's), 2e-5 apart beside Tc.
    const Case cases[] = {
        {59, 152, 5000, 11.6715935398L, 0.0178403301028L, 1e-3L},
        {59, 151, 4900, 36.5470807048L, 0.019538831709L, 1e-2L},
        {59, 155, 5500, 9.13967014428L, 0.0199834336651L, 1e-3L},
        {59, 160, 4000, 1.13032093971L, 0.01182783568L, 1e-4L},
        {56, 650, 22500, 65.2575285604L, 0.300430678291L, 1e-4L},
        {56, 660, 23000, 16.3355118085L, 0.175145611906L, 1e-4L},
    };
    const UnitCase kelvin{"SI K kPa", false, false, true, false};
    std::vector<UnitCase> systems{kelvin};
    systems.insert(systems.end(), std::begin(kUnits), std::end(kUnits));
    for (const Case& c : cases) {
        auto f = MakeFluid(c.row);
        ASSERT_TRUE(f);
        const StateArgs s{'T', 'P', c.T, c.P, ""};
        for (const UnitCase& u : systems) {
            const TUnitSystemRec saved = UnitSystem;
            UnitSystem = Units(u.english, u.molar, u.absolute, u.barOrAtm);
            const ToUnits units{u, f->M};
            const Answer cp = Call(*f, kProperties[5], s, &units);
            const Answer k = Call(*f, kProperties[10], s, &units);
            UnitSystem = saved;
            HelmholtzStateBlock.fill(0);
            const std::string where = "row " + std::to_string(c.row) + " T=" + Num(c.T) + " P=" + Num(c.P) + " " + u.name;
            EXPECT_EQ(cp.error, 0) << where;
            EXPECT_EQ(k.error, 0) << where;
            const real cpExpected = UserValue(units, Kind::Cp, c.cp), kExpected = UserValue(units, Kind::K, c.k);
            EXPECT_NEAR(cp.value, cpExpected, c.cpTolerance * cpExpected) << where;
            EXPECT_NEAR(k.value, kExpected, 1e-6L * kExpected) << where;
        }
    }
}

} // namespace
} // namespace kav
