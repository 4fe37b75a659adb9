// A sweep of every substance family over the states users meet at its edges.
// For each substance of the catalogue: states at temperatures from its
// lowest up to 0.999 of its critical one and from 1.001 to 1.05 of it,
// liquids and supercritical states above the critical pressure up to the
// family's highest, the corners and ends of its range; the saturated states
// (x = 0 and 1) against the states 1e-5 off the saturation pressure for h,
// s, v, cp and transport, and states 1e-2 off it; round trips from (T, P)
// (and from a wet state) through every input pair the family accepts, back
// to T and P; dh = T ds + v dP along the isobar and the isotherm, cp against
// dh/dT, cp > cv > 0 and transport > 0; the saturation pressure rising with
// T; every quality -100, 100 or within 0..1 (never a wet state above Tc);
// and no valid state refused; each classic refrigerant record's answers
// and refusals against its reference equation by the record's criterion
// (the catalogue's Helmholtz fluid, or the states of
// tests/properties/data/classic_reference_states.tsv). A state either gives
// back its inputs or is refused with an error. One table of families drives
// it; a pair that a family's formulation cannot invert is skipped with the
// reason beside it.
// Slow builds (sanitizers, no optimisation) sweep a sample of the states.
#include "properties/classic/ideal_gas.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_kernels.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/water.h"
#include "properties/classic/water_correlations.h"
#include "properties/helmholtz/helmholtz_fluid.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/helmholtz/helmholtz_pairs.h"
#include "shell/engine_parts.h"
#include "tests/helmholtz/fluid_support.h"

#include "platform/testing/fakes.h"
#include "property_call_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kav {
namespace {

using namespace kav::testing;

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif

enum class Family { IdealGas, MoistAir, Water, SteamNBS, Refrigerant, Blend, Helmholtz };

const char* FamilyName(Family f)
{
    switch (f) {
    case Family::IdealGas: return "ideal gas";
    case Family::MoistAir: return "moist air";
    case Family::Water: return "Water";
    case Family::SteamNBS: return "NBS steam";
    case Family::Refrigerant: return "refrigerant";
    case Family::Blend: return "blend";
    case Family::Helmholtz: return "Helmholtz";
    }
    return "?";
}

// How closely each family gives back what it was given. A round trip ends
// where the family's iterations stop (residuals of 1e-7 for the Helmholtz
// fluids, NBS steam and Water, a relative step of 1e-5 for the refrigerant
// root finder), and the saturated states against the states beside them
// differ by the 1e-4 step in pressure and by what the saturation equations
// leave between the phases: the ancillary equations of the Helmholtz fluids
// (a few tenths of a per cent near Tc), Water's correlations (its saturated
// vapour lies up to 2 % from its superheated correlation near Tc).
struct Tolerances {
    real T;           // relative, temperature of a round trip
    real v;           // relative, volume of a round trip; pressure through the compressibility
    real hs;          // continuity of h and s, relative to |h| + 100 kJ/kg and |s| + 1 kJ/kg-K
    real volume;      // continuity of v, relative
    real heat;        // continuity of cp, relative
    real transport;   // continuity of viscosity and conductivity, relative
    real gibbs;       // dh = T ds + v dP and cp = dh/dT, relative
    real quality = 1e-6L;  // a wet state's quality given back
};

// dh = T ds + v dP holds exactly for a formulation from one fundamental
// equation (the Helmholtz fluids, NBS steam, the ideal gases); Water's
// liquid and saturated states are separate fits in T, the refrigerants'
// liquid the saturated liquid moved by J2 (P - Psat) v.
Tolerances TolerancesOf(Family f);

// Water's correlations near its critical temperature are separate fits whose
// ends part: from 0.94 Tc its saturated vapour's h lies up to 5 % from its
// superheated correlation's beside it, and the derivatives of the fits of
// the saturated states and of the liquid differ by up to 20 % from dh = T ds
// + v dP.
Tolerances TolerancesOf(Family f, real T, real Tc)
{
    Tolerances t = TolerancesOf(f);
    if (f == Family::Water && T >= 0.94L * Tc) {
        t.hs = 5e-2L;
        t.gibbs = 0.2L;
    }
    // NBS steam's saturated states from 646.3 K to Tc take the densities of
    // two fits and the correlation's pressure, not the formulation's phase
    // equilibrium: they stand off its single-phase states beside them by
    // some 0.3 % in h and s and 1 % in v, and the energy u = h - P v of a
    // wet state parts from the saturated states' own by 2e-5 in x.
    if (f == Family::SteamNBS && T > 646.3L) {
        t.T = 1e-5L;
        t.v = 1e-4L;
        t.hs = 5e-3L;
        t.volume = 2e-2L;
        t.quality = 5e-4L;
    }
    return t;
}

Tolerances TolerancesOf(Family f)
{
    switch (f) {
    case Family::Helmholtz: return {1e-6L, 1e-5L, 2e-4L, 2e-3L, 1e-2L, 1e-2L, 1e-3L};
    case Family::SteamNBS: return {1e-6L, 1e-5L, 2e-4L, 2e-3L, 1e-2L, 1e-2L, 1e-3L};
    case Family::Water: return {1e-5L, 1e-4L, 2e-2L, 2e-2L, 5e-2L, 5e-2L, 5e-2L};
    case Family::Refrigerant:
    case Family::Blend: return {1e-4L, 1e-3L, 2e-3L, 5e-3L, 2e-2L, 2e-2L, 2e-2L};
    default: return {1e-6L, 1e-6L, 0, 0, 2e-3L, 0, 1e-6L};  // cp: a central difference over 2 K
    }
}

struct Fluid {
    std::string name;
    std::int32_t row = 0;
    Family family = Family::IdealGas;
    real Tlow = 0, Tc = 0, Tmax = 0, Pc = 0, Pmax = 0;  // K, kPa
};

// How far from IAPWS-95's cp Water's and Steam's SpecHeat holds (their rows
// in data/water_range.tsv and data/nbs_steam_range.tsv).
real SpecHeatShare(const Fluid& f) { return f.family == Family::SteamNBS ? 0.02L : 0.25L; }

// One call's answer, and whether it raised an arithmetic fault (which the
// evaluator reports as error 317, 318 or 319).
struct Answer {
    real value = 0;
    std::int32_t error = 0;
    bool fault = false;
    bool Ok() const { return error == 0 && !fault && std::isfinite(value); }
};

struct State {
    real T = 0, P = 0, h = 0, u = 0, s = 0, v = 0, x = 0;
    real Value(char letter) const
    {
        switch (letter) {
        case 'T': return T;
        case 'P': return P;
        case 'H': return h;
        case 'U': return u;
        case 'S': return s;
        case 'V': return v;
        case 'X': return x;
        default: return 0;
        }
    }
};

std::string Number(real x)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.8Lg", static_cast<long double>(x));
    return text;
}

// How far NBS steam's saturation temperature of a pressure (its
// correlation's) may lie from the temperature whose saturated states have
// that pressure (its phase equilibrium): 0.025 K at 385 K, 0.008 K at 610 K.
constexpr real kNBSSaturationOffset = 0.05L;

// The checks a finding belongs to.
constexpr const char* kState = "state";            // a valid state refused
constexpr const char* kRoundTrip = "round trip";    // a pair that does not give its inputs back
constexpr const char* kQuality = "quality";         // a quality not -100, 100 or within 0..1, or wet above Tc
constexpr const char* kContinuity = "continuity";   // saturated against the states beside it
constexpr const char* kSigns = "signs";             // cp > cv > 0, transport > 0
constexpr const char* kGibbs = "dh=Tds+vdP";        // along the isobar and the isotherm, and cp = dh/dT
constexpr const char* kSaturation = "Psat";         // the saturation pressure rising with T
constexpr const char* kRange = "range";             // the ends of the range: answered within, refused beyond
constexpr const char* kStable = "stable";           // a pair's state not the stable one by the family's own equation
constexpr const char* kLimit = "limit";             // a refusal that names no limit ("did not converge")

// KNOWN FAILURES, by state: a finding is reported without failing the
// sweep only when its substance, its check and the state it names (the
// start of its text) are listed here with the reason. The list must be
// empty when the mends under way are done; a listed state that is no longer
// found fails the sweep too, so that the list cannot outlive its reason.
struct KnownFailure {
    const char* substance;
    const char* check;
    const char* state;   // the finding's text begins with this
    const char* reason;
};

const std::vector<KnownFailure> kKnownFailures = {};

const KnownFailure* KnownFailureOf(const std::string& substance, const char* check, const std::string& text)
{
    for (const KnownFailure& k : kKnownFailures)
        if (substance == k.substance && std::string_view(check) == k.check && text.rfind(k.state, 0) == 0)
            return &k;
    return nullptr;
}

class PropertySweep : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ClearSubstanceClasses();
        InstallEngineParts();
    }
    static void TearDownTestSuite()
    {
        ClearSubstanceClasses();
        BuildSubstanceTable();
    }
    void SetUp() override
    {
        saved_ = UnitSystem;
        UnitSystem = Units(false, false, true);  // K, kPa, per kg
        ResetPropertyStateBlocks();
    }
    void TearDown() override
    {
        UnitSystem = saved_;
        ErrorNumber = 0;
        PropertyConversionOn = false;
        ResetPropertyStateBlocks();
    }

    platform::testing::FakeServices fakes_;
    TUnitSystemRec saved_;

    // --- findings -------------------------------------------------------
    struct Finding {
        std::string substance;
        const char* check;
        std::string what;
    };
    std::vector<Finding> findings_;
    int checks_ = 0;
    int secondStates_ = 0;
    int ownStates_ = 0;  // pairs answered by the equation's own stable state (OwnEquationAnswer)

    void Find(const Fluid& f, const char* check, const std::string& what)
    {
        findings_.push_back({f.name, check, what});
    }

    // Findings on the known list are printed, the others fail the test; a
    // known state of the families swept that is not found fails it too
    // (a sampled sweep may miss one: only a full sweep checks that).
    void Report(Family family)
    {
        std::map<const KnownFailure*, int> met;
        for (const Finding& finding : findings_) {
            const std::string text = finding.substance + ": [" + finding.check + "] " + finding.what;
            if (const KnownFailure* k = KnownFailureOf(finding.substance, finding.check, finding.what)) {
                ++met[k];
                std::printf("[ known    ] %s (%s)\n", text.c_str(), k->reason);
            } else {
                ADD_FAILURE() << text;
            }
        }
        if (!kSampled)
            for (const KnownFailure& k : kKnownFailures)
                if (swept_.count(k.substance) && !met.count(&k))
                    ADD_FAILURE() << k.substance << ": [" << k.check << "] " << k.state
                                  << " is listed as known but was not found: take it off the list";
        (void)family;
        std::printf("[ sweep    ] %d checks, %zu findings, %zu known, %d round trips to another state of the same pair, "
                    "%d to the equation's own stable state\n",
                    checks_, findings_.size(), met.size(), secondStates_, ownStates_);
    }
    std::set<std::string> swept_;

    // --- calls ----------------------------------------------------------
    std::map<std::int32_t, std::unique_ptr<TSubstance>> objects_;

    TSubstance& Object(const Fluid& f)
    {
        auto& o = objects_[f.row];
        if (!o)
            o = MakeSubstance(f.row);
        return *o;
    }

    Answer Call(const Fluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        const Answer a = Quiet(f, slot, args);
        ++checks_;
        // A refusal says what limit the values given pass: "did not
        // converge" (210, 213) names none.
        if (a.error == 210 || a.error == 213)
            Find(f, kLimit, std::string(SlotName(slot)) + "(" + Args(args) + ") refused without naming a limit: error " +
                                std::to_string(a.error));
        return a;
    }
    static const char* SlotName(std::int32_t slot)
    {
        switch (slot) {
        case sTemperature: return "Temperature";
        case sPressure: return "Pressure";
        case sEnthalpy: return "Enthalpy";
        case sIntEnergy: return "IntEnergy";
        case sEntropy: return "Entropy";
        case sVolume: return "Volume";
        case sQuality: return "Quality";
        case sSpecHeat: return "SpecHeat";
        default: return "property";
        }
    }

    static std::string Args(std::initializer_list<Arg> args)
    {
        std::string text;
        for (const Arg& a : args)
            text += std::string(text.empty() ? "" : ", ") + a.letter + "=" + Number(a.value);
        return text;
    }

    // A value that must come without an error; false (and a finding) when not.
    bool Get(const Fluid& f, const char* name, std::int32_t slot, std::initializer_list<Arg> args, real& value)
    {
        const Answer a = Call(f, slot, args);
        if (a.Ok()) {
            value = a.value;
            return true;
        }
        Find(f, kState, std::string(name) + "(" + Args(args) + ") refused: error " + std::to_string(a.error) +
                    (a.fault ? ", arithmetic fault" : "") + ", value " + Number(a.value));
        return false;
    }

    // The state given by T and a second property (P, or x of a saturated or
    // wet state): every other state property by its slot. A refusal is a
    // finding unless quiet (a state the sweep takes only to measure its
    // neighbour's slopes).
    bool StateOf(const Fluid& f, real T, Arg second, State& st, bool report)
    {
        st = State{};
        st.T = T;
        (second.letter == 'P' ? st.P : st.x) = second.value;
        const std::pair<std::int32_t, real*> all[] = {{sPressure, &st.P}, {sEnthalpy, &st.h}, {sIntEnergy, &st.u},
                                                      {sEntropy, &st.s},  {sVolume, &st.v},   {sQuality, &st.x}};
        for (const auto& [slot, value] : all) {
            if ((slot == sPressure && second.letter == 'P') || (slot == sQuality && second.letter == 'X'))
                continue;
            const Answer a = Call(f, slot, {{'T', T}, second});
            if (!a.Ok()) {
                if (report && WaterRefusalMeasured(f, T, second, a))
                    return false;
                if (RefusedByQualityRows(f, T, second, a))
                    return false;
                if (report)
                    Find(f, kState, "state (T=" + Number(T) + ", " + second.letter + "=" + Number(second.value) +
                                ") refused: error " + std::to_string(a.error) +
                                (a.fault ? ", arithmetic fault" : "") + ", value " + Number(a.value));
                return false;
            }
            *value = a.value;
        }
        if (report)
            CheckState(f, T, second, st);
        return true;
    }
    // A classic record refuses a saturated or wet state where its quality
    // rows (measured against its reference's phases) do not hold it, with
    // 137; whether the rows are right is judged against the references'
    // phases by WetAgainstReference.
    static bool RefusedByQualityRows(const Fluid& f, real T, Arg second, const Answer& a)
    {
        if ((f.family != Family::Refrigerant && f.family != Family::Blend) || a.error != 137 || a.fault ||
            second.letter != 'X' || !(second.value >= 0 && second.value <= 1))
            return false;
        return !RefrigerantQualityHolds(1.8L * T, second.value);
    }

    // Water refuses its saturated and wet states where their fits leave
    // IAPWS-95 (137, by quality and temperature), and its liquid where that
    // leaves it (137 above a temperature, 151 above a pressure by
    // temperature; data/water_range.tsv). A refusal is measured here: the
    // record's own state (its solver without those limits, as the diagrams
    // draw it; a saturated or wet state at its own quality) must fail its
    // criterion against Steam_IAPWS, 10 % in v and, in h from each one's
    // triple-point liquid, 25 kJ/kg for a single phase or 5 % of the
    // reference's latent heat at T for a saturated or wet state (a quality
    // found from h within 0.05); true when it does, a finding (refused where
    // the record holds) when it does not.
    std::optional<Fluid> iapws_;
    // The bound in h (kJ/kg) of Water's state at T with second.
    real WaterEnthalpyBound(real T, Arg second)
    {
        if (second.letter != 'X')
            return 25;
        const Answer hf = Call(*iapws_, sEnthalpy, {{'T', T}, {'X', 0}});
        const Answer hg = Call(*iapws_, sEnthalpy, {{'T', T}, {'X', 1}});
        return hf.Ok() && hg.Ok() ? 0.05L * (hg.value - hf.value) : 0;
    }
    // How far the reference's saturated and wet states may lie from IAPWS-95's
    // phase equilibrium, against which Water's wet rows were measured (tools/
    // water_reference.py, which gives the release's own saturated states):
    // Steam_IAPWS takes its saturated densities from the 1992 saturation
    // equations, within 0.29 kJ/kg (h') of the release's table at 625 K,
    // 0.6 kJ/kg and 0.1 % in v about 637-645 K, 1.1 kJ/kg and 0.22 % at
    // 646-646.5 K, 3.1 kJ/kg and 0.56 % at 647.09 K. A wet state that close
    // to the criterion is judged neither way: h (kJ/kg) and v (fraction).
    static std::pair<real, real> WetDoubt(real T, Arg second)
    {
        if (second.letter != 'X')
            return {0, 0};
        return T < 647 ? std::pair<real, real>{1.2L, 0.0025L} : std::pair<real, real>{3.5L, 0.006L};
    }
    // The state of a family judged against IAPWS-95 (Water's correlations,
    // NBS steam) as its solver gives it without the measured limits (as the
    // property diagrams draw it): the block holding it (K, kPa, per kg in
    // the sweep's units), or nullptr on an error.
    static const PropertyStateBlock* OwnUnheldState(const Fluid& f, std::int32_t asked, std::int32_t i1, real v1,
                                                    std::int32_t i2, real v2)
    {
        ErrorNumber = 0;
        if (f.family == Family::Water)
            SolveWaterState(false, 2, asked, i1, i2, v1, v2, false);
        else
            SolveSteamNBSState(false, 2, asked, i1, i2, v1, v2, false);
        const bool ok = ErrorNumber == 0;
        ErrorNumber = 0;
        if (!ok)
            return nullptr;
        return f.family == Family::Water ? &WaterLastState : &SteamNBSLastState;
    }
    static bool HeldToIapws95(const Fluid& f) { return f.family == Family::Water || f.family == Family::SteamNBS; }

    bool WaterRefusalMeasured(const Fluid& f, real T, Arg second, const Answer& a)
    {
        if (!HeldToIapws95(f) || a.fault || (a.error != 137 && a.error != 140 && a.error != 151) || !iapws_)
            return false;
        const std::int32_t saved = ErrorNumber;
        auto own = [&](std::int32_t i2, real v2, real& v, real& h) {
            const PropertyStateBlock* b = OwnUnheldState(f, piV, piT, T, i2, v2);
            if (!b)
                return false;
            v = (*b)[5];
            h = (*b)[2];
            return true;
        };
        const Answer h0ref = Call(*iapws_, sEnthalpy, {{'T', 273.16L}, {'X', 0}});
        const PropertyStateBlock* triple = OwnUnheldState(f, piH, piT, 273.16L, piX, 0);
        const real hTriple = triple ? (*triple)[2] : 0;
        ErrorNumber = triple ? 0 : 1;
        if (ErrorNumber != 0 || !h0ref.Ok())
            return ErrorNumber = saved, false;
        // The record's state and the reference's at the same T and x, or T
        // and P.
        std::vector<std::pair<Arg, std::pair<real, real>>> states;
        for (const Arg& arg : {second}) {
            real v = 0, h = 0;
            if (own(arg.letter == 'X' ? piX : piP, arg.value, v, h)) {
                states.push_back({arg, {v, h}});
            } else if (arg.letter == 'P' && f.family == Family::Water) {
                // The vapour beyond the pressure where the superheated-steam
                // equation holds (151 by temperature, below Tc next to the
                // saturation pressure): that equation itself, in its English
                // units, h from the same triple-point liquid.
                const real TF = (T - 273.15L) * 1.8L + 32, Ppsia = arg.value / 6.894757293168361L;
                ErrorNumber = 0;
                const real vv = WaterVaporVolume(TF, Ppsia) * 0.0624279606L;
                const real hv = (WaterVaporEnthalpy(TF, Ppsia) - WaterSatLiquidEnthalpy(32.018L)) * 2.326L + hTriple;
                if (ErrorNumber == 0)
                    states.push_back({arg, {vv, hv}});
                ErrorNumber = 0;
            }
        }
        // Above the reference's critical temperature it has no saturated
        // state: the record's has nothing to hold against.
        bool fails = second.letter == 'X' && T > 647.096L;
        std::string measured;
        for (const auto& [arg, vh] : states) {
            const Answer vr = Call(*iapws_, sVolume, {{'T', T}, arg});
            const Answer hr = Call(*iapws_, sEnthalpy, {{'T', T}, arg});
            if (!vr.Ok() || !hr.Ok())
                continue;
            const real dv = vh.first / vr.value - 1, dh = (vh.second - hTriple) - (hr.value - h0ref.value);
            measured += std::string(" ") + arg.letter + "=" + Number(arg.value) + ": v " + Number(100 * dv) + " %, h " +
                        Number(dh);
            const auto [doubtH, doubtV] = WetDoubt(T, arg);
            fails = fails || std::fabs(dv) > 0.10L - doubtV || std::fabs(dh) > WaterEnthalpyBound(T, arg) - doubtH;
        }
        ErrorNumber = saved;
        if (!fails)
            Find(f, kRange, "state (T=" + Number(T) + ", " + second.letter + "=" + Number(second.value) +
                                ") refused (error " + std::to_string(a.error) + ") where the record holds:" + measured);
        return true;
    }

    // Water's answers and refusals from 560 K to Tc against Steam_IAPWS by
    // its criterion: the saturated phases and wet states of low,
    // middle and high quality, the liquid from next to
    // its saturation pressure to 1.8 times it, and the vapour below it. An
    // answer beyond the criterion is a finding; a refusal is measured as
    // WaterRefusalMeasured says. Within 2 % of either saturation pressure the
    // two formulations' phases may differ: not compared.
    void WaterAgainstReference(const Fluid& f)
    {
        if (!iapws_)
            return Find(f, kRange, "no Steam_IAPWS to measure against");
        const Answer h0 = Call(f, sEnthalpy, {{'T', 273.16L}, {'X', 0}});
        const Answer h0ref = Call(*iapws_, sEnthalpy, {{'T', 273.16L}, {'X', 0}});
        if (!h0.Ok() || !h0ref.Ok())
            return Find(f, kRange, "no triple-point liquid to measure h from");
        std::vector<real> temperatures = {560.0L, 575.0L, 578.0L, 578.1L, 590.0L, 600.0L, 600.6L, 600.8L,
                                          610.0L, 615.0L, 620.0L, 630.0L, 636.0L, 637.0L, 637.1L, 637.2L,
                                          637.5L, 640.0L, 643.0L, 645.0L, 646.0L, 647.0L, 647.09L};
        // Steam's edges: its saturated vapour of the phase equilibrium
        // (646.12-646.3 K), the fits' states next to its Tc, which lies above
        // IAPWS-95's.
        if (f.family == Family::SteamNBS)
            for (real T : {300.0L, 373.16L, 450.0L, 642.0L, 646.2L, 646.5L, 647.05L, 647.07L, 647.08L, 647.12L})
                temperatures.push_back(T);
        for (real T : temperatures) {
            const Answer PsatRec = Call(f, sPressure, {{'T', T}, {'X', 0}});
            const Answer PsatRef = Call(*iapws_, sPressure, {{'T', T}, {'X', 0}});
            std::vector<Arg> seconds;
            if (PsatRef.Ok())
                for (real x : {0.0L, 0.05L, 0.1L, 0.15L, 0.2L, 0.25L, 0.3L, 0.5L, 0.75L, 1.0L})
                    seconds.push_back({'X', x});
            const real Ps = PsatRec.Ok() ? PsatRec.value : f.Pc;
            for (real r : {0.5L, 0.9L, 1.03L, 1.05L, 1.08L, 1.1L, 1.15L, 1.2L, 1.35L, 1.5L, 1.8L}) {
                const real P = r * Ps;
                if (P > 35000 || (PsatRec.Ok() && PsatRef.Ok() &&
                                  P >= 0.98L * std::min(PsatRec.value, PsatRef.value) &&
                                  P <= 1.02L * std::max(PsatRec.value, PsatRef.value)))
                    continue;
                seconds.push_back({'P', P});
            }
            for (const Arg& second : seconds) {
                const Answer v = Call(f, sVolume, {{'T', T}, second});
                const Answer h = Call(f, sEnthalpy, {{'T', T}, second});
                const std::string at = "T=" + Number(T) + " " + second.letter + "=" + Number(second.value);
                if (v.fault || h.fault) {
                    Find(f, kRange, at + ": arithmetic fault");
                    continue;
                }
                if (!v.Ok() || !h.Ok()) {
                    if (!WaterRefusalMeasured(f, T, second, v.Ok() ? h : v))
                        Find(f, kState, at + " refused: error " + std::to_string(v.Ok() ? h.error : v.error));
                    continue;
                }
                const Answer vr = Call(*iapws_, sVolume, {{'T', T}, second});
                const Answer hr = Call(*iapws_, sEnthalpy, {{'T', T}, second});
                if (!vr.Ok() || !hr.Ok())
                    continue;
                const real dv = v.value / vr.value - 1, dh = (h.value - h0.value) - (hr.value - h0ref.value);
                const auto [doubtH, doubtV] = WetDoubt(T, second);
                if (std::fabs(dv) > 0.10L + doubtV || std::fabs(dh) > WaterEnthalpyBound(T, second) + doubtH)
                    Find(f, kRange, at + " answered beyond its criterion: v " + Number(100 * dv) + " %, h " +
                                        Number(dh) + " kJ/kg against Steam_IAPWS");
                // cp within 25 % (Steam 2 %) of IAPWS-95's of the state (a
                // saturated phase's against the reference's saturated phase),
                // or refused where it is not; a wet state's has none.
                if (second.letter == 'X' && second.value > 0.001L && second.value < 0.999L)
                    continue;
                const Answer cp = Call(f, sSpecHeat, {{'T', T}, second});
                if (!cp.Ok()) {
                    if (!WaterSpecHeatRefusalMeasured(f, {{'T', T}, second}, cp, at))
                        Find(f, kState, at + " SpecHeat refused: error " + std::to_string(cp.error));
                    continue;
                }
                const Answer cpr = Call(*iapws_, sSpecHeat, {{'T', T}, second});
                const real share = SpecHeatShare(f);
                if (cpr.Ok() && std::fabs(cp.value / cpr.value - 1) > 1.04L * share)
                    Find(f, kRange, at + " SpecHeat answered beyond " + Number(100 * share) + " %: " +
                                        Number(cp.value) + " against Steam_IAPWS " + Number(cpr.value));
            }
        }
    }

    // --- Water's states by the pair they are found from ----------------
    // A saturated or wet state of Water (or Steam) found from a pair other
    // than (T, x) and (P, x) is judged against Steam_IAPWS's state of the
    // same pair (the same values, as a user gives them): its T
    // within 2 K, its quality within 0.05 (a single phase's: its h beyond the
    // saturated phase's at its T, in latent heats) and its h within 5 % of
    // the latent heat at its T, the bands tools/water_reference.py pairs
    // measured (against the release's own phase equilibrium: Steam_IAPWS's
    // saturated states, from the 1992 saturation equations, stand off it by
    // tenths of a kJ/kg, so a state that close to the criterion is judged
    // neither way). A single phase found from a pair is judged as the (T, P)
    // state the search ended on: in IAPWS-95's phase there (not between the
    // two vapour-pressure curves), its v within 10 % and its h within
    // 25 kJ/kg.
    struct WaterZeros {
        bool known = false;
        real h = 0, u = 0, s = 0, href = 0, uref = 0, sref = 0;
    };
    WaterZeros waterZeros_;
    const WaterZeros& ZerosOf(const Fluid& f)
    {
        if (!waterZeros_.known && iapws_) {
            const Answer h = Call(f, sEnthalpy, {{'T', 273.16L}, {'X', 0}});
            const Answer u = Call(f, sIntEnergy, {{'T', 273.16L}, {'X', 0}});
            const Answer s = Call(f, sEntropy, {{'T', 273.16L}, {'X', 0}});
            const Answer hr = Call(*iapws_, sEnthalpy, {{'T', 273.16L}, {'X', 0}});
            const Answer ur = Call(*iapws_, sIntEnergy, {{'T', 273.16L}, {'X', 0}});
            const Answer sr = Call(*iapws_, sEntropy, {{'T', 273.16L}, {'X', 0}});
            if (h.Ok() && u.Ok() && s.Ok() && hr.Ok() && ur.Ok() && sr.Ok())
                waterZeros_ = {true, h.value, u.value, s.value, hr.value, ur.value, sr.value};
        }
        return waterZeros_;
    }
    // A value of the family's as a user gives it to Steam_IAPWS: the same
    // number (the pairs' bands are measured so, tools/water_reference.py
    // water_program_state: Water's s at its triple-point liquid lies 0.00115
    // kJ/kg-K from IAPWS-95's, which moves a state of low quality found from
    // h and s by kelvins).
    static real AsReference(const Fluid&, char, real value) { return value; }
    struct PairJudgement {
        bool known = false;  // Steam_IAPWS has a state of the pair's values
        real dT = 0, dx = 0, dh = 0;  // Water's less the reference's; dh in latent heats at Water's T
        std::string text;
    };
    // Water's wet state (T, x, h) against Steam_IAPWS's of the pair's values.
    PairJudgement JudgePair(const Fluid& f, const std::string& pair, const State& given, real T, real x, real h)
    {
        PairJudgement j;
        if (!iapws_ || !ZerosOf(f).known)
            return j;
        const Arg a{pair[0], AsReference(f, pair[0], given.Value(pair[0]))};
        const Arg b{pair[1], AsReference(f, pair[1], given.Value(pair[1]))};
        const bool hasT = pair.find('T') != std::string::npos, hasX = pair.find('X') != std::string::npos,
                   hasH = pair.find('H') != std::string::npos;
        const Answer Tr = hasT ? Answer{given.T} : Call(*iapws_, sTemperature, {a, b});
        const Answer xr = hasX ? Answer{given.x} : Call(*iapws_, sQuality, {a, b});
        const Answer hr = hasH ? Answer{a.letter == 'H' ? a.value : b.value} : Call(*iapws_, sEnthalpy, {a, b});
        const Answer hL = Call(*iapws_, sEnthalpy, {{'T', T}, {'X', 0}});
        const Answer hV = Call(*iapws_, sEnthalpy, {{'T', T}, {'X', 1}});
        if (!Tr.Ok() || !xr.Ok() || !hr.Ok() || !hL.Ok() || !hV.Ok()) {
            j.text = " (Steam_IAPWS gives no state of " + Args({a, b}) + ": errors " + std::to_string(Tr.error) + ", " +
                     std::to_string(xr.error) + ", " + std::to_string(hr.error) + ")";
            return j;
        }
        real quality = xr.value;
        if (std::fabs(quality) == 100) {
            // A single phase beside the dome: its h beyond the saturated
            // phase's at its T, in latent heats (none above Tc).
            const Answer l = Call(*iapws_, sEnthalpy, {{'T', Tr.value}, {'X', 0}});
            const Answer v = Call(*iapws_, sEnthalpy, {{'T', Tr.value}, {'X', 1}});
            if (!l.Ok() || !v.Ok())
                return j;
            quality = (hr.value - l.value) / (v.value - l.value);
        }
        const real L = hV.value - hL.value;
        j.known = true;
        j.dT = T - Tr.value;
        j.dx = x - quality;
        j.dh = (h - hr.value) / L;
        j.text = " against Steam_IAPWS's T=" + Number(Tr.value) + " x=" + Number(quality) + ": dT " + Number(j.dT) +
                 " K, dx " + Number(j.dx) + ", dh " + Number(100 * j.dh) + " % of the latent heat";
        return j;
    }
    // How near the criterion a judgement is judged neither way (see above):
    // more next to the critical point, where Steam_IAPWS's saturated states
    // stand furthest off the equilibrium and the latent heat is small.
    static real PairDoubt(real T) { return T < 640 ? 1 : T < 646 ? 3 : 8; }
    static bool PairFails(const PairJudgement& j, real T, real sign)
    {
        const real d = sign * PairDoubt(T);
        return std::fabs(j.dT) > 2 - 0.25L * d || std::fabs(j.dx) > 0.05L - 0.005L * d ||
               std::fabs(j.dh) > 0.05L - 0.005L * d;
    }
    // Where Steam_IAPWS gives no state of a pair's values (its own searches
    // beside its dome), the state is not judged: said, not found.
    static bool Unjudged(const PairJudgement& j, const std::string& label)
    {
        if (j.known)
            return false;
        std::printf("[ reference ] %s not judged%s\n", label.c_str(), j.text.c_str());
        return true;
    }
    // A round trip of Water's wet state st through pair refused: true when
    // the refusal is measured (the state the pair names, st, fails the
    // criterion against Steam_IAPWS), else a finding (refused where it
    // holds), also true; false for the other families and errors.
    bool WaterPairRefusalMeasured(const Fluid& f, const State& st, const std::string& pair, const Answer& r,
                                  const std::string& label)
    {
        if (!HeldToIapws95(f) || r.fault || (r.error != 137 && r.error != 140) || !(st.x >= 0 && st.x <= 1) ||
            !iapws_ || st.T < 273.16L)
            return false;
        if (pair == "TX" || pair == "PX")
            return false;
        const PairJudgement j = JudgePair(f, pair, st, st.T, st.x, st.h);
        if (!Unjudged(j, label) && !PairFails(j, st.T, 1))
            Find(f, kRange, label + " refused (error " + std::to_string(r.error) + ") where the pair holds:" + j.text);
        return true;
    }

    // Water refuses SpecHeat where its cp leaves IAPWS-95's by more than 25 %
    // (data/water_range.tsv): the saturated liquid from 620.69 K, the liquid
    // and the vapour next to saturation from 601 K. A refusal is measured
    // here: the record's own cp as SpecHeat takes it (its solver without the
    // limits, at 1.0001 of a liquid's pressure and 0.999 of a vapour's)
    // against Steam_IAPWS's of the state (a saturated phase's at T); true
    // when it fails, a finding (refused where it holds) when it does not.
    bool WaterSpecHeatRefusalMeasured(const Fluid& f, std::initializer_list<Arg> args, const Answer& cp,
                                      const std::string& where)
    {
        if (!HeldToIapws95(f) || cp.fault || (cp.error != 137 && cp.error != 140) || !iapws_ || args.size() != 2)
            return false;
        const Arg a = *args.begin(), b = *(args.begin() + 1);
        if (a.letter != 'T' || (b.letter != 'P' && b.letter != 'X'))
            return false;
        const std::int32_t saved = ErrorNumber;
        real T = a.value, P = 0, x = 0, cpOwn = 0;
        auto own = [&](std::int32_t i2, real v2, real at, real& h) {
            const PropertyStateBlock* s = OwnUnheldState(f, piH, piT, at, i2, v2);
            if (s)
                h = (*s)[2];
            return s != nullptr;
        };
        const PropertyStateBlock* st = OwnUnheldState(f, piH, piT, a.value, b.letter == 'P' ? piP : piX, b.value);
        bool ok = st != nullptr;
        if (ok) {
            P = (*st)[1];
            x = (*st)[6];
            const real P1 = (x <= 0.01L ? 1.0001L : 0.999L) * P;
            real h1 = 0, h2 = 0;
            ok = own(piP, P1, a.value, h1) && own(piP, P1, a.value - 0.001L, h2);
            cpOwn = (h1 - h2) / 0.001L;
        }
        ErrorNumber = saved;
        Answer ref;
        if (x >= 0 && x <= 1)
            ref = Call(*iapws_, sSpecHeat, {{'T', T}, {'X', x <= 0.001L ? 0.0L : 1.0L}});
        else
            ref = Call(*iapws_, sSpecHeat, {{'T', T}, {'P', P}});
        if (!ok || !ref.Ok())
            return true;
        const real d = cpOwn / ref.value - 1;
        if (!(std::fabs(d) > 0.96L * SpecHeatShare(f)))
            Find(f, kRange, where + " SpecHeat refused (error " + std::to_string(cp.error) +
                                ") where the record holds: cp " + Number(cpOwn) + " against Steam_IAPWS " +
                                Number(ref.value));
        return true;
    }

    // The pressure beside Water's saturated state at T for its continuity:
    // P (1e-5 off its saturation pressure) where that answers; where it lies
    // between Water's and IAPWS-95's vapour-pressure curves (refused, 140),
    // 1e-4 beyond IAPWS-95's on the same side (Steam_IAPWS's saturation
    // pressure, from the 1992 equation, lies some 1e-5 off the release's
    // phase equilibrium, against which the band was measured).
    real WaterBesideBand(const Fluid& f, real T, bool liquid, real P)
    {
        const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
        if (v.error != 140 || v.fault || !iapws_)
            return P;
        const Answer Pr = Call(*iapws_, sPressure, {{'T', T}, {'X', 0}});
        if (!Pr.Ok())
            return P;
        return Pr.value * (liquid ? 1 + 1e-4L : 1 - 1e-4L);
    }

    // Water's states in the dome and next to saturation through the pairs
    // (h, s), (P, v), (u, v), (h, v) and (P, h), against Steam_IAPWS: a wet
    // state answered within the criterion (PairFails with the doubt on its
    // side), refused only beyond it; a single phase next to the saturation
    // pressure, within its band of the two curves or beyond it, answered in
    // IAPWS-95's phase within the single phases' criterion or refused where
    // it is not.
    void WaterPairsAgainstReference(const Fluid& f)
    {
        if (!iapws_ || !ZerosOf(f).known)
            return Find(f, kRange, "no Steam_IAPWS to measure the pairs against");
        static const std::vector<std::string> pairs = {"HS", "PV", "UV", "HV", "PH"};
        int k = 0;
        for (real T : {280.0L, 300.0L, 320.0L, 350.0L, 400.0L, 450.0L, 480.0L, 520.0L, 550.0L, 570.0L, 580.0L,
                       590.0L, 600.0L, 610.0L, 620.0L, 630.0L, 640.0L, 645.0L}) {
            for (real x : {0.0L, 0.001L, 0.005L, 0.02L, 0.05L, 0.1L, 0.2L, 0.25L, 0.5L, 0.8L, 1.0L}) {
                if (kSampled && k++ % 5 != 0)
                    continue;
                State st;
                if (!StateTX(f, T, x, st, false))
                    continue;  // the wet rows refuse it: judged by WaterAgainstReference
                for (const std::string& pair : pairs) {
                    const Arg args[2] = {{pair[0], st.Value(pair[0])}, {pair[1], st.Value(pair[1])}};
                    const std::string at = "T=" + Number(T) + " x=" + Number(x) + " (" + pair + ")";
                    const Answer Tw = Call(f, sTemperature, {args[0], args[1]});
                    const Answer xw = Call(f, sQuality, {args[0], args[1]});
                    const Answer hw =
                        pair.find('H') != std::string::npos ? Answer{st.h} : Call(f, sEnthalpy, {args[0], args[1]});
                    if (Tw.fault || xw.fault || hw.fault) {
                        Find(f, kRange, at + ": arithmetic fault");
                        continue;
                    }
                    if (!Tw.Ok() || !xw.Ok() || !hw.Ok()) {
                        const Answer& r = !Tw.Ok() ? Tw : !xw.Ok() ? xw : hw;
                        if (!WaterPairRefusalMeasured(f, st, pair, r, at))
                            Find(f, kState, at + " refused: error " + std::to_string(r.error));
                        continue;
                    }
                    if (!(xw.value >= 0 && xw.value <= 1))
                        continue;  // a single phase: its (T, P) state is judged below
                    const PairJudgement j = JudgePair(f, pair, st, Tw.value, xw.value, hw.value);
                    if (!Unjudged(j, at) && PairFails(j, Tw.value, -1))
                        Find(f, kRange, at + " answered beyond its criterion: T=" + Number(Tw.value) + " x=" +
                                            Number(xw.value) + j.text);
                }
            }
            // Next to the saturation pressure: within the band between the
            // two curves (0.41 % at most) and beyond it.
            const Answer Ps = Call(f, sPressure, {{'T', T}, {'X', 0}});
            if (!Ps.Ok())
                continue;
            for (real r : {0.98L, 0.997L, 0.9995L, 1.0005L, 1.003L, 1.02L}) {
                if (kSampled && k++ % 5 != 0)
                    continue;
                const real P = r * Ps.value;
                WaterSinglePhaseAgainstReference(f, T, P, "next to saturation", pairs);
            }
        }
    }

    // Water's (T, P) state next to saturation and the same state through the
    // pairs: answered in IAPWS-95's phase within 10 % in v and 25 kJ/kg in
    // h, or refused where it is not.
    void WaterSinglePhaseAgainstReference(const Fluid& f, real T, real P, const std::string& tag,
                                          const std::vector<std::string>& pairs)
    {
        const std::string at = tag + " T=" + Number(T) + " P=" + Number(P);
        const Answer xr = Call(*iapws_, sQuality, {{'T', T}, {'P', P}});
        auto judged = [&](real Tw, real Pw, real xw, real vw, real hw, const std::string& label) {
            const Answer x2 = Call(*iapws_, sQuality, {{'T', Tw}, {'P', Pw}});
            const Answer v2 = Call(*iapws_, sVolume, {{'T', Tw}, {'P', Pw}});
            const Answer h2 = Call(*iapws_, sEnthalpy, {{'T', Tw}, {'P', Pw}});
            if (!x2.Ok() || !v2.Ok() || !h2.Ok())
                return;
            const WaterZeros& z = ZerosOf(f);
            const real dv = vw / v2.value - 1, dh = (hw - z.h) - (h2.value - z.href);
            // Within a part in 1e5 of the reference's saturation pressure
            // either phase may be the one.
            const bool samePhase = x2.value == xw || (std::fabs(xw) == 100 && std::fabs(x2.value) == 100 && [&] {
                                       const Answer Pr = Call(*iapws_, sPressure, {{'T', Tw}, {'X', 0}});
                                       return Pr.Ok() && std::fabs(Pw / Pr.value - 1) < 1e-5L;
                                   }());
            if (!samePhase || std::fabs(dv) > 0.1L + 0.0025L || std::fabs(dh) > 25 + 1.2L)
                Find(f, kRange, label + " answered: T=" + Number(Tw) + " P=" + Number(Pw) + " quality " +
                                    Number(xw) + " where Steam_IAPWS gives " + Number(x2.value) + ", v " +
                                    Number(100 * dv) + " %, h " + Number(dh));
        };
        State st;
        if (!StateTP(f, T, P, st, false)) {
            const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
            // Refused: measured where IAPWS-95's phase at (T, P) is the other
            // one, or its criterion fails there.
            const PropertyStateBlock* unheld = OwnUnheldState(f, piV, piT, T, piP, P);
            const bool solved = unheld != nullptr;
            const real own = solved ? (*unheld)[5] : 0, ownH = solved ? (*unheld)[2] : 0,
                       ownX = solved ? (*unheld)[6] : 0;
            const Answer v2 = Call(*iapws_, sVolume, {{'T', T}, {'P', P}});
            const Answer h2 = Call(*iapws_, sEnthalpy, {{'T', T}, {'P', P}});
            const WaterZeros& z = ZerosOf(f);
            const bool fails = !solved || !xr.Ok() || xr.value != ownX || !v2.Ok() || !h2.Ok() ||
                               std::fabs(own / v2.value - 1) > 0.1L - 0.0025L ||
                               std::fabs((ownH - z.h) - (h2.value - z.href)) > 25 - 1.2L;
            if (!fails)
                Find(f, kRange, at + " refused (error " + std::to_string(v.error) + ") where the record holds");
            return;
        }
        judged(T, P, st.x, st.v, st.h, at);
        for (const std::string& pair : pairs) {
            if (pair.find('P') != std::string::npos && pair.find('T') != std::string::npos)
                continue;
            const Arg args[2] = {{pair[0], st.Value(pair[0])}, {pair[1], st.Value(pair[1])}};
            const std::string label = at + " (" + pair + ")";
            const Answer Tw = Call(f, sTemperature, {args[0], args[1]});
            const Answer Pw = Call(f, sPressure, {args[0], args[1]});
            const Answer xw = Call(f, sQuality, {args[0], args[1]});
            const Answer vw = pair.find('V') != std::string::npos ? Answer{st.v} : Call(f, sVolume, {args[0], args[1]});
            const Answer hw = pair.find('H') != std::string::npos ? Answer{st.h} : Call(f, sEnthalpy, {args[0], args[1]});
            if (Tw.fault || Pw.fault || xw.fault || vw.fault || hw.fault) {
                Find(f, kRange, label + ": arithmetic fault");
                continue;
            }
            if (!Tw.Ok() || !Pw.Ok() || !xw.Ok() || !vw.Ok() || !hw.Ok())
                continue;  // the state itself answered: a refusal of its pair is the round trips' to judge
            if (xw.value >= 0 && xw.value <= 1) {
                const PairJudgement j = JudgePair(f, pair, st, Tw.value, xw.value, hw.value);
                if (!Unjudged(j, label) && PairFails(j, Tw.value, -1))
                    Find(f, kRange, label + " answered beyond its criterion: T=" + Number(Tw.value) + " x=" +
                                        Number(xw.value) + j.text);
                continue;
            }
            judged(Tw.value, Pw.value, xw.value, vw.value, hw.value, label);
        }
    }

    // A state's quality and volume.
    void CheckState(const Fluid& f, real T, Arg second, const State& st)
    {
        const std::string state = "state (T=" + Number(T) + ", " + second.letter + "=" + Number(second.value) + ")";
        CheckQuality(f, st.x, T, state);
        if (!(st.v > 0))
            Find(f, kSigns, state + ": volume " + Number(st.v));
    }
    bool StateTX(const Fluid& f, real T, real x, State& st, bool report = true)
    {
        return StateOf(f, T, {'X', x}, st, report);
    }
    bool StateTP(const Fluid& f, real T, real P, State& st, bool report = true)
    {
        return StateOf(f, T, {'P', P}, st, report);
    }

    static bool Near(real got, real expected, real tolerance) { return std::fabs(got - expected) <= tolerance; }

    void Compare(const Fluid& f, const char* check, const std::string& what, real got, real expected, real tolerance)
    {
        if (!Near(got, expected, tolerance))
            Find(f, check, what + ": " + Number(got) + " against " + Number(expected) + " (tolerance " + Number(tolerance) + ")");
    }

    // --- the real fluids --------------------------------------------------

    // A quality is -100 (liquid below Tc), 100 (vapour, or beyond the
    // critical temperature) or within 0..1 at a temperature up to Tc (NBS
    // steam's saturation correlation ends 0.008 K above its Tc).
    static bool QualityValid(const Fluid& f, real x, real T)
    {
        const bool belowTc = T <= f.Tc * (1 + 2e-5L);
        return x == 100 || (x == -100 && belowTc) || (x >= 0 && x <= 1 && belowTc);
    }
    void CheckQuality(const Fluid& f, real x, real T, const std::string& where)
    {
        if (!QualityValid(f, x, T))
            Find(f, kQuality, where + ": quality " + Number(x) + " at T=" + Number(T) + " (Tc " + Number(f.Tc) + ")");
    }

    // A single phase a pair gives below Tc is the stable one by the
    // family's own equation: a liquid at or above the pressure where it
    // boils at its temperature, a vapour at or below the one where it
    // condenses (by the family's saturation pressure, within 0.01 K of the
    // line or 1e-4 of P; a Helmholtz fluid's by its equation's own phase
    // equilibrium where its ancillary equation differs).
    void CheckStable(const Fluid& f, const State& st, const std::string& where)
    {
        const bool liquid = st.x == -100;
        if (!(liquid || st.x == 100) || !(st.T < f.Tc) || f.family == Family::IdealGas ||
            f.family == Family::MoistAir)
            return;
        const real x = liquid ? 0 : 1;
        auto sat = [&](real T) {
            const Answer p = Call(f, sPressure, {{'T', T}, {'X', x}});
            return p.Ok() ? p.value : std::numeric_limits<real>::quiet_NaN();
        };
        auto holds = [&](real Psat) {
            return !std::isfinite(Psat) || (liquid ? st.P >= Psat * (1 - 1e-4L) : st.P <= Psat * (1 + 1e-4L));
        };
        const real Psat = sat(st.T);
        if (!std::isfinite(Psat) || holds(Psat) || holds(sat(st.T + (liquid ? -0.01L : 0.01L))))
            return;
        if (f.family == Family::Helmholtz)
            if (const auto e = HelmholtzEquilibrium(f, st.T); e && holds(e->P))
                return;
        ++checks_;
        Find(f, kStable, where + " gave a " + (liquid ? "liquid" : "vapour") + " at T=" + Number(st.T) +
                             " P=" + Number(st.P) + ", where it " + (liquid ? "boils" : "condenses") +
                             " at P=" + Number(Psat));
    }

    // The pairs a round trip goes through, by the phase of the state. A
    // Water or refrigerant liquid has the saturated liquid's v and s at its
    // temperature, whatever its pressure (and a refrigerant liquid the
    // saturated liquid's u): only pairs with P give its pressure back, and
    // of those the ones whose other property carries the pressure.
    static std::vector<std::string> PairsOf(const Fluid& f, real x)
    {
        static const std::vector<std::string> all = {"TH", "TU", "TS", "TV", "PH", "PU", "PS",
                                                     "PV", "HS", "US", "HV", "UV", "SV"};
        static const std::vector<std::string> withX = {"TX", "PX", "HX", "UX", "SX", "VX"};
        const bool wet = x >= 0 && x <= 1;
        std::vector<std::string> pairs;
        if (wet) {
            pairs = withX;
            for (const std::string& p : all)
                pairs.push_back(p);
            return pairs;
        }
        if (x == -100 && f.family == Family::Water)
            return {"PH", "PU"};
        // The refrigerant liquid's h is the saturated liquid's moved by
        // J2 (P - Psat) v, and (P, h) takes the saturated liquid of that
        // enthalpy: its temperature is not given back.
        if (x == -100 && (f.family == Family::Refrigerant || f.family == Family::Blend))
            return {"PU"};
        return all;
    }

    // How far a round trip's T and P may lie from the state's: the family's
    // own precision, and what the solver's residuals leave (1e-7 in h, u
    // and s, 1e-7 kPa in P, 1e-9 m3/kg in v, ten times over) carried through
    // the state's slopes: a pair whose two properties change nearly alike
    // (u and s of a liquid, h of a dilute gas with T) fixes the state only
    // loosely. The slopes are taken in T and P for a single-phase state, in
    // T and x for a wet one, from states 1e-5 off in its own phase.
    struct Slopes {
        bool known = false;
        bool wet = false;
        real d1[7]{}, d2[7]{};  // d/dT and d/dP (wet: d/dx) of T, P, h, u, s, v, x (by letter index)
        real step1 = 0, step2 = 0;  // the steps in T and in P (wet: in x)
    };
    static int Index(char letter) { return static_cast<int>(std::string_view("TPHUSVX").find(letter)); }

    Slopes SlopesAt(const Fluid& f, const State& st)
    {
        Slopes sl;
        sl.wet = st.x >= 0 && st.x <= 1;
        State a, b;
        // Inward at the range's edges, into the state's own phase.
        const real dT = (st.T * (1 + 1e-5L) > std::min(f.Tmax, sl.wet ? f.Tc : f.Tmax) ? -1e-5L : 1e-5L) * st.T;
        real d2 = 0;
        if (sl.wet) {
            d2 = st.x > 0.5L ? -1e-4L : 1e-4L;
            if (!StateTX(f, st.T + dT, st.x, a, false) || !StateTX(f, st.T, st.x + d2, b, false))
                return sl;
            a.x = st.x;
            b.x = st.x + d2;
        } else {
            d2 = (st.x == -100 || st.P * (1 + 1e-5L) > f.Pmax ? -1e-5L : 1e-5L) * st.P;
            if (!StateTP(f, st.T + dT, st.P, a, false) || !StateTP(f, st.T, st.P + d2, b, false))
                return sl;
        }
        for (char c : std::string_view("TPHUSVX")) {
            sl.d1[Index(c)] = (a.Value(c) - st.Value(c)) / dT;
            sl.d2[Index(c)] = (b.Value(c) - st.Value(c)) / d2;
        }
        if (!sl.wet)
            sl.d1[Index('X')] = sl.d2[Index('X')] = 0;
        sl.step1 = dT;
        sl.step2 = d2;
        sl.known = true;
        return sl;
    }

    // What a pair routine leaves of its inputs: its iterations stop at a
    // residual of 1e-7 (in kJ/kg, kJ/kg-K, m3/kg, or kPa and relative below
    // 1 kPa); an input volume within 1e-9 m3/kg of a saturated one is taken
    // as saturated (a stiff liquid's volume then tells its pressure loosely).
    static real Residual(char letter, const std::string& pair, const State& st)
    {
        switch (letter) {
        case 'H': case 'U': case 'S': return 1e-7L;
        case 'P': return 1e-7L * std::min<real>(1, st.P);
        case 'V': return pair[1] == 'X' ? 1e-7L : 1e-9L;
        case 'X': return 1e-9L;
        default: return 1e-12L * std::fabs(st.Value(letter));
        }
    }

    // A blend's two-phase state is a mixture of its saturated liquid and
    // vapour whose pressure (at a given T) or temperature (at a given P) the
    // record interpolates by the quality between its bubble and dew lines;
    // the pairs take the phases at different points of that glide: the
    // vapour at T and the mixture's pressure ((T, x) and the pairs with T),
    // at T and the bubble pressure ((h, x), (u, x) and the searches), at
    // the dew point of P ((P, h), (P, u), (P, s), (P, v)) or at the
    // interpolated temperature and P ((P, x)); the liquid at T or at the
    // bubble temperature of P; the latent heat at T, at the bubble
    // temperature or at the interpolated one. Interpolating T by x at P and
    // P by x at T are not one another's inverses where the lines bend, so
    // the pairs' states of one quality differ, and their qualities for one
    // value of h, u, s or v differ by that value's difference over the
    // phases' span (x is ill-conditioned next to the saturation top, where
    // the span closes: R404A at 0.999 Tc gives x 0.448-0.494 for the state
    // of quality 0.5 through the pairs with P, while h and v stay within
    // 0.8 kJ/kg and 3 %). What the record's formulas leave open is measured
    // here from its own kernels: how far the mixture's h, u, s and v at the
    // state's quality move as each phase is taken at any of those points,
    // over the state's glide (its temperature and the bubble and dew
    // temperatures at its pressure; its pressure and the bubble and dew
    // pressures at its temperature). A round trip of a blend's wet state
    // must then give a wet state within the glide in T and in P, whose other
    // properties differ from the state's by no more than that spread and
    // the given property's spread carried through the lever rule (x itself
    // is judged only through them). Within the glide the record's own
    // formulas cannot be told apart; beyond it (a quality outside 0..1, a
    // wrong branch, a temperature outside the glide, a phase taken at the
    // wrong end of the dome) the answer is a finding.
    struct BlendGlide {
        bool known = false;
        real Tlow = 0, Thigh = 0;  // K: the glide in T at the state's pressure, with the state's T
        real Plow = 0, Phigh = 0;  // kPa: the dew and bubble pressures at the state's T
        real spread[7]{};          // by letter: h, u, s, v of the mixture at its quality over the glide
        real span[7]{};            // by letter: vapour less liquid at the state
    };
    BlendGlide BlendGlideAt(const Fluid& f, const State& st, bool atPressure)
    {
        BlendGlide g;
        auto* r = dynamic_cast<TRefrigerant*>(&Object(f));
        if (!r || !r->Coefs || !(st.x >= 0 && st.x <= 1))
            return g;
        // The family's factors between SI and its English working units.
        constexpr real kPsi = 6.894758L, kEnergy = 0.42992L, kEntropy = 0.238846L, kVolume = 16.01846L;
        LoadRefrigerantCoefs(r->FluidNumber, *r->Coefs);
        const std::int32_t saved = ErrorNumber;
        ErrorNumber = 0;
        const real T = 1.8L * st.T, P = st.P / kPsi, Tc = 1.8L * f.Tc, x = st.x;
        const real Pb = RefrigerantSatPressure(T), Pd = RefrigerantDewPressure(T);
        // The bubble and dew temperatures at P (both lines rise with T); a
        // line that does not reach P below Tc gives none.
        auto temperatureAt = [&](real (*line)(real), real& out) {
            real lo = 0.4L * Tc, hi = Tc;
            if (!(line(lo) <= P && line(hi) >= P))
                return false;
            for (int k = 0; k < 200 && hi - lo > 1e-13L * hi; ++k)
                ((line((lo + hi) / 2) < P) ? lo : hi) = (lo + hi) / 2;
            out = (lo + hi) / 2;
            return true;
        };
        real Tb = 0, Td = 0;
        const bool bubble = temperatureAt(RefrigerantSatPressure, Tb);
        const bool dew = temperatureAt(RefrigerantDewPressure, Td);
        // At a given pressure the pairs take the phases at P, at the
        // temperatures of the glide there; otherwise at T, at the pressures
        // of the glide there.
        std::vector<real> temperatures = {T};
        std::vector<std::pair<real, real>> vapours = {{T, P}};
        std::vector<real> pressures = {P};
        if (atPressure) {
            for (const auto& [has, Tg] : {std::pair{bubble, Tb}, std::pair{dew, Td}})
                if (has) {
                    temperatures.push_back(Tg);
                    vapours.push_back({Tg, P});
                }
        } else {
            vapours.push_back({T, Pd});
            vapours.push_back({T, Pb});
            pressures = {P, Pd, Pb};
        }
        real lo[7], hi[7];
        std::fill(std::begin(lo), std::end(lo), std::numeric_limits<real>::infinity());
        std::fill(std::begin(hi), std::end(hi), -std::numeric_limits<real>::infinity());
        for (const auto& [Tg, Pg] : vapours) {
            ErrorNumber = 0;
            // A root of the equation of state (next to Tc the volume kernel
            // gives an estimate where it finds none).
            const real vg = RefrigerantVolume(Tg, Pg);
            const real hg = RefrigerantEnthalpy(Tg, vg, Pg), sg = RefrigerantEntropy(Tg, vg);
            if (ErrorNumber > 0 || !(std::fabs(RefrigerantPressure(Tg, vg) - Pg) <= 1e-4L * Pg))
                continue;
            for (real TL : temperatures)
                for (real Tf : temperatures) {
                    const real vf = 1 / RefrigerantSatLiquidDensity(Tf);
                    const real L = RefrigerantLatentHeat(TL, vf, vg, Pg);
                    const real v = vf + x * (vg - vf), h = hg - (1 - x) * L, s = sg - (1 - x) * L / TL;
                    for (real Pu : pressures) {
                        const real values[4] = {h / kEnergy, (h - kRefrigerantJ2 * Pu * v) / kEnergy, s / kEntropy,
                                                v / kVolume};
                        for (int k = 0; k < 4; ++k) {
                            lo[Index("HUSV"[k])] = std::min(lo[Index("HUSV"[k])], values[k]);
                            hi[Index("HUSV"[k])] = std::max(hi[Index("HUSV"[k])], values[k]);
                        }
                    }
                    if (Tg == T && Pg == P && TL == T && Tf == T) {
                        g.span[Index('H')] = L / kEnergy;
                        g.span[Index('U')] = (L - kRefrigerantJ2 * P * (vg - vf)) / kEnergy;
                        g.span[Index('S')] = L / T / kEntropy;
                        g.span[Index('V')] = (vg - vf) / kVolume;
                    }
                }
        }
        const bool measured = ErrorNumber <= 0 && g.span[Index('H')] != 0 && std::isfinite(hi[Index('H')]);
        ErrorNumber = saved;
        if (!measured)
            return g;
        for (char c : std::string_view("HUSV"))
            g.spread[Index(c)] = hi[Index(c)] - lo[Index(c)];
        // Without a dew temperature at P below Tc the pairs with P take the
        // dew line's extrapolation beyond it: the glide runs up to Tc.
        g.Tlow = std::min(T, bubble ? Tb : T) / 1.8L;
        g.Thigh = std::max(T, dew ? Td : Tc) / 1.8L;
        g.Plow = std::min(Pd, Pb) * kPsi;
        g.Phigh = std::max(Pd, Pb) * kPsi;
        g.known = true;
        return g;
    }

    // Whether a state (T, P, x) that a round trip gave in place of the
    // sweep's is another state the pair names: inside the range, and giving
    // back both inputs. (T, h) of a compressed liquid names a wet state too,
    // (T, h) of a dense gas beyond the inversion of the Joule-Thomson effect
    // another gas state, (P, v) of water about its density maximum another
    // liquid, (s, x) a second wet state where s has a maximum along the line
    // of constant quality. The pair routines take one of them, as their
    // formulations say; which one is not the sweep's business. A lowest
    // temperature above 0 narrows where the other state may lie.
    bool AnotherState(const Fluid& f, const std::string& pair, const State& st, real T, real P, real x,
                      real lowestTaken = 0)
    {
        // Water's correlations go on below 32 F with ice's, down to 100 K.
        const real lowest = lowestTaken > 0 ? lowestTaken : f.family == Family::Water ? 100 : f.Tlow;
        // A refrigerant's other state may lie beyond the sweep's grid (3 Pc)
        // where the record still answers it: (T, P) itself holds it to the
        // record's range and to a stable root of its equation of state.
        const bool refrigerant = f.family == Family::Refrigerant || f.family == Family::Blend;
        // (A search may end a little below the lowest temperature, within
        // what the door allows a temperature found, a part in 1e4.)
        if (!(T >= lowest * (1 - 1e-4L) && T <= f.Tmax && (P <= f.Pmax || refrigerant)))
            return false;
        State other;
        const bool wet = x >= 0 && x <= 1;
        // A blend's wet state in place of a single-phase one, at a given
        // pressure and h, u, s or v, is the one (P, x) gives, its
        // temperature interpolated by x at P; the pair's other value comes
        // back within what the blend's formulas leave open at that state
        // (BlendGlideAt). (A wet state's own round trips are judged by that
        // already; (P, x) names one state, which (T, x) must give back.)
        const bool atPressure = wet && !(st.x >= 0 && st.x <= 1) && f.family == Family::Blend &&
                                pair.find('P') != std::string::npos && pair.find('X') == std::string::npos;
        real open[7]{};
        if (atPressure) {
            other = State{};
            other.P = P;
            other.x = x;
            const std::pair<std::int32_t, real*> all[] = {
                {sTemperature, &other.T}, {sEnthalpy, &other.h}, {sIntEnergy, &other.u},
                {sEntropy, &other.s},     {sVolume, &other.v}};
            for (const auto& [slot, value] : all) {
                const Answer r = Call(f, slot, {{'P', P}, {'X', x}});
                if (!r.Ok())
                    return false;
                *value = r.value;
            }
            if (!Near(other.T, T, TolerancesOf(f.family).T * T))
                return false;
            const BlendGlide g = BlendGlideAt(f, other, true);
            if (!g.known)
                return false;
            std::copy(std::begin(g.spread), std::end(g.spread), std::begin(open));
        } else if (!(wet ? StateTX(f, T, x, other, false) : StateTP(f, T, P, other, false))) {
            return false;
        }
        // The other state's P (wet) or phase mark (single-phase) is its own,
        // as (T, x) or (T, P) gives it.
        // A two-phase search ends at a residual of 1e-7 in the difference
        // of two qualities, which leaves h, u and s that much of their
        // change across the dome: 1e-7 of the value (with 100 kJ/kg and
        // 1 kJ/kg-K) more.
        // An NBS wet state's pressure, found from its temperature, lies up
        // to 0.15 % from the pressure whose correlation's saturation
        // temperature that is.
        const real nbsP = f.family == Family::SteamNBS && wet ? 2e-3L * std::fabs(st.P) : 0;
        // A single-phase other state's v, found again from its T and P,
        // carries the (T, P) iteration's residual (and a pair's with P) in
        // pressure through the compressibility: a gas's v that fraction of
        // it (relative below 1 kPa).
        const real byP = !wet && st.P > 0 ? 100 * Residual('P', pair, st) / st.P * std::fabs(st.v) : 0;
        for (char c : pair) {
            const real scale = c == 'T' || c == 'P' || c == 'V' ? std::fabs(st.Value(c)) : 1;
            const real unit = c == 'H' || c == 'U' ? 100 : c == 'S' ? 1 : 0;
            const real twoPhase = unit > 0 ? 1e-7L * (std::fabs(st.Value(c)) + unit) : 0;
            if (std::fabs(other.Value(c) - st.Value(c)) > 100 * Residual(c, pair, st) + 1e-9L * scale + twoPhase +
                                                             (c == 'P' ? nbsP : 0) + (c == 'V' ? byP : 0) +
                                                             open[Index(c)])
                return false;
        }
        return true;
    }

    // The pairs are the family's for the state's phase, or only those given;
    // lowestTaken narrows where another state the pair names may lie.
    void RoundTrips(const Fluid& f, const State& st, const std::string& where, const Slopes* given = nullptr,
                    const std::vector<std::string>* only = nullptr, real lowestTaken = 0)
    {
        const Tolerances tol = TolerancesOf(f.family, st.T, f.Tc);
        const Slopes sl = given ? *given : SlopesAt(f, st);
        const bool wet = st.x >= 0 && st.x <= 1;
        const bool blendWet = wet && f.family == Family::Blend;
        const BlendGlide glideAtT = blendWet ? BlendGlideAt(f, st, false) : BlendGlide{};
        const BlendGlide glideAtP = blendWet ? BlendGlideAt(f, st, true) : BlendGlide{};
        if (blendWet && !(glideAtT.known && glideAtP.known))
            Find(f, kRoundTrip, where + ": the glide of the wet state could not be measured");
        for (const std::string& pair : only ? *only : PairsOf(f, st.x)) {
            const char a = pair[0], b = pair[1];
            // NBS steam refuses (T, h) below the saturated liquid's h (206)
            // and takes the wet state above it.
            if (f.family == Family::SteamNBS && st.x == -100 && pair == "TH")
                continue;
            // A Helmholtz fluid's range begins at 1e-6 kPa: the wet states at
            // its lowest temperatures lie below it for some fluids.
            if (f.family == Family::Helmholtz && (a == 'P' || b == 'P') && st.P < 1e-6L)
                continue;
            // The tolerance of each output, from the coordinates' (T and P,
            // or T and x) through the slopes. A saturation temperature is
            // found to 0.001 K where a fluid inverts its saturation pressure
            // by the family's secant.
            real floor[7] = {tol.T * st.T, tol.v * st.P, 0, 0, 0, tol.v * st.v, tol.quality};
            if (wet && (a == 'P' || b == 'P'))
                floor[Index('T')] = std::max(floor[Index('T')], 1e-3L);
            // A blend's wet state: within its glide, x judged through v and h
            // (BlendGlideAt says why), the phases taken at the given pressure
            // or else (the pairs with x, and those of h, u, s and v, which
            // take the bubble pressure) at the state's temperature. The given value's spread
            // over the phases' span is how far the pairs' qualities for it
            // may part (none where x is given). It comes on top of what the
            // round trip's own precision leaves.
            // The pairs with T take the phases at the state's own pressure
            // (the mixture's, as (T, x) does) and give the state back: none.
            const bool withP = a == 'P' || b == 'P';
            const BlendGlide& glide = a == 'T' ? BlendGlide{} : withP ? glideAtP : glideAtT;
            real dxGiven = 0, open[7]{};
            if (glide.known) {
                for (char c : pair)
                    if ((c == 'H' || c == 'U' || c == 'S' || c == 'V') && pair.find('X') == std::string::npos)
                        dxGiven = std::max(dxGiven, glide.spread[Index(c)] / std::fabs(glide.span[Index(c)]));
                open[Index('T')] = std::max(glide.Thigh - st.T, st.T - glide.Tlow);
                open[Index('P')] = std::max(glide.Phigh - st.P, st.P - glide.Plow);
                open[Index('V')] = glide.spread[Index('V')] + std::fabs(glide.span[Index('V')]) * dxGiven;
            }
            real tolerance[7];
            std::copy(std::begin(floor), std::end(floor), tolerance);
            if (sl.known) {
                const int ia = Index(a), ib = Index(b);
                const real J00 = sl.d1[ia], J01 = sl.d2[ia], J10 = sl.d1[ib], J11 = sl.d2[ib];
                const real det = std::fabs(J00 * J11 - J01 * J10);
                const real ea = Residual(a, pair, st), eb = Residual(b, pair, st);
                const real t1 = std::max(10 * (std::fabs(J11) * ea + std::fabs(J01) * eb) / det, floor[Index('T')]);
                const real t2 = 10 * (std::fabs(J10) * ea + std::fabs(J00) * eb) / det;
                for (int k = 0; k < 7; ++k)
                    tolerance[k] = std::max(floor[k], std::fabs(sl.d1[k]) * t1 + std::fabs(sl.d2[k]) * t2) +
                                   (k == Index('V') ? floor[k] : 0);
            }
            for (int k = 0; k < 7; ++k)
                tolerance[k] += open[k];
            if (glide.known)
                tolerance[Index('X')] = std::max(st.x, 1 - st.x);  // a wet state, nothing more
            // NBS steam's saturation temperature of a pressure is its
            // correlation's, which lies up to 0.03 K from the temperature
            // whose saturated states (T, x) have that pressure (the
            // formulation's phase equilibrium): a wet state's P pairs come
            // back that far in T, and in x and v as the state moves along
            // the line.
            // A Helmholtz fluid's saturation temperature of P is its secant
            // inversion's, to 0.001 K: a wet state's P pairs move x and v as
            // far along the line.
            if (wet && (f.family == Family::SteamNBS || f.family == Family::Helmholtz) && sl.known &&
                (a == 'P' || b == 'P')) {
                const char o = a == 'P' ? b : a;
                const real dT = f.family == Family::SteamNBS ? kNBSSaturationOffset : 1e-3L;
                const real dx = o == 'X' || sl.d2[Index(o)] == 0 ? 0 : std::fabs(sl.d1[Index(o)] / sl.d2[Index(o)]) * dT;
                tolerance[Index('T')] = std::max(tolerance[Index('T')], dT);
                tolerance[Index('X')] += dx;
                tolerance[Index('V')] += std::fabs(sl.d1[Index('V')]) * dT + std::fabs(sl.d2[Index('V')]) * dx;
            }
            const Arg args[2] = {{a, st.Value(a)}, {b, st.Value(b)}};
            const std::string label = where + " (" + pair + ")";
            // The state the pair gives back: T, P, v and x.
            State back = st;
            std::vector<std::string> misses;
            bool refused = false;
            // A single-phase state's quality (its side of the saturation
            // line, which the transport correlations go by) must come back
            // too; a wet state's within the tolerance.
            for (char c : std::string_view("TPVX")) {
                if (c == a || c == b)
                    continue;
                const std::int32_t slot = c == 'T'   ? sTemperature
                                          : c == 'P' ? sPressure
                                          : c == 'V' ? sVolume
                                                     : sQuality;
                const Answer r = Call(f, slot, {args[0], args[1]});
                if (!r.Ok()) {
                    // Water refuses a state found from a pair where IAPWS-95's
                    // state of the same pair lies beyond its criterion.
                    if (!WaterPairRefusalMeasured(f, st, pair, r, label))
                        Find(f, kRoundTrip, label + " " + c + " refused: error " + std::to_string(r.error) +
                                    (r.fault ? ", arithmetic fault" : ""));
                    refused = true;
                    break;
                }
                (c == 'T' ? back.T : c == 'P' ? back.P : c == 'V' ? back.v : back.x) = r.value;
                if (!Near(r.value, st.Value(c), tolerance[Index(c)]))
                    misses.push_back(label + " " + c + ": " + Number(r.value) + " against " + Number(st.Value(c)) +
                                     " (tolerance " + Number(tolerance[Index(c)]) + ")");
            }
            if (!refused && !QualityValid(f, back.x, back.T)) {
                CheckQuality(f, back.x, back.T, label);
                continue;
            }
            if (!refused)
                CheckStable(f, back, label);
            // A blend's wet state's h (its v above), unless given.
            if (!refused && glide.known && a != 'H' && b != 'H') {
                const Answer h = Call(f, sEnthalpy, {args[0], args[1]});
                const real within = glide.spread[Index('H')] + std::fabs(glide.span[Index('H')]) * dxGiven +
                                    1e-6L * (std::fabs(st.h) + 100);
                if (!h.Ok())
                    Find(f, kRoundTrip, label + " H refused: error " + std::to_string(h.error));
                else if (!Near(h.value, st.h, within))
                    misses.push_back(label + " H: " + Number(h.value) + " against " + Number(st.h) + " (tolerance " +
                                     Number(within) + ")");
            }
            if (refused || misses.empty())
                continue;
            if (AnotherState(f, pair, st, back.T, back.P, back.x, lowestTaken)) {
                ++secondStates_;
                // Named for the classic refrigerants, whose records' second
                // states lie next to their saturation tops and beyond the
                // inversion of the Joule-Thomson effect; counted for all.
                if (f.family == Family::Refrigerant || f.family == Family::Blend)
                    std::printf("[ second   ] %s: %s gives another state of the same %c and %c: T=%s P=%s x=%s\n",
                                f.name.c_str(), label.c_str(), a, b, Number(back.T).c_str(), Number(back.P).c_str(),
                                Number(back.x).c_str());
                continue;
            }
            if (OwnEquationAnswer(f, pair, st, back)) {
                ++ownStates_;
                continue;
            }
            for (const std::string& miss : misses)
                Find(f, kRoundTrip, miss);
        }
    }

    // A Helmholtz fluid's answer to a pair whose values its ancillary
    // saturation equations put on one side of the line and its equation of
    // state on the other: the state the equation itself holds stable, which
    // gives the pair's values back, within 2 K and 5 % of the latent heat
    // of the state asked. Either a single phase on its side of the
    // equation's own phase equilibrium whose (T, v) by the equation alone
    // gives the values back (the wet state of 0.001 at 4.1768 K, Helium's
    // (T, x), is by its equation a liquid 4.8 mK warmer at that pressure;
    // n-pentane's of 0.001 at 323.345 K a liquid with 11 % less volume), or,
    // where the state asked is itself a single phase beyond the equation's
    // own equilibrium (a (T, P) state takes its phase by the ancillary
    // saturation pressure, which lies 1.2 % below Methanol's equilibrium at
    // 378.27 K and 0.6 % below Neon's at 24.56 K), the saturated or wet
    // state whose own (T, x) values give the pair back to a part in 1e3.
    bool OwnEquationAnswer(const Fluid& f, const std::string& pair, const State& st, const State& back)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || !(back.T < f.Tc) || std::fabs(back.T - st.T) > 2)
            return false;
        const auto atState = HelmholtzEquilibrium(f, st.T);
        const real latent = atState ? atState->hV - atState->hL : 0;
        auto inCriterion = [&](real hBack) { return latent <= 0 || std::fabs(hBack - st.h) <= 0.05L * latent; };
        if (back.x >= 0 && back.x <= 1) {
            const bool beyond = atState && (st.x == -100   ? st.P < atState->P * (1 - 1e-6L)
                                            : st.x == 100 ? st.P > atState->P * (1 + 1e-6L)
                                                          : false);
            if (!beyond)
                return false;
            State own = back;
            const std::pair<char, std::int32_t> slots[] = {{'H', sEnthalpy}, {'U', sIntEnergy}, {'S', sEntropy},
                                                           {'V', sVolume},   {'P', sPressure}};
            for (const auto& [letter, slot] : slots) {
                const Answer a = Call(f, slot, {{'T', back.T}, {'X', back.x}});
                if (!a.Ok())
                    return false;
                (letter == 'H' ? own.h : letter == 'U' ? own.u : letter == 'S' ? own.s : letter == 'V' ? own.v : own.P) =
                    a.value;
            }
            for (char c : pair) {
                const real given = st.Value(c), got = own.Value(c);
                const real unit = c == 'H' || c == 'U' ? 100 : c == 'S' ? 1 : 0;
                if (!(std::fabs(got - given) <= 1e-3L * (std::fabs(given) + unit)))
                    return false;
            }
            return inCriterion(own.h);
        }
        if (!(back.x == 100 || back.x == -100) || !(back.v > 0))
            return false;
        const auto e = HelmholtzEquilibrium(f, back.T);
        if (!e || (back.x == -100 ? back.P < e->P * (1 - 1e-6L) : back.P > e->P * (1 + 1e-6L)))
            return false;
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        const std::int32_t saved = ErrorNumber;
        ErrorNumber = 0;
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*h, w);
        solver.SinglePhase(f.Tc / back.T, h->vc / back.v);
        const bool ok = ErrorNumber == 0;
        ErrorNumber = saved;
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        if (!ok)
            return false;
        State own = back;
        own.P = w.P;
        own.u = w.u;
        own.h = w.u + w.P * w.v;
        own.s = w.s;
        for (char c : pair) {
            const real given = st.Value(c), got = own.Value(c);
            const real within = c == 'H' || c == 'U' ? 1e-6L * (std::fabs(given) + 100)
                                : c == 'S'          ? 1e-6L * (std::fabs(given) + 1)
                                                    : 1e-6L * std::fabs(given);
            if (!(std::fabs(got - given) <= within))
                return false;
        }
        return inCriterion(own.h);
    }

    // cp > cv > 0 and transport > 0 at a single-phase state; a transport
    // correlation may decline a state outside its own data (137, 140, 141,
    // 142, 215).
    struct Derived {
        Answer cp, k, mu, lambda;
    };
    static bool TransportDeclined(std::int32_t error)
    {
        return error == 137 || error == 140 || error == 141 || error == 142 || error == 215;
    }

    Derived DerivedAt(const Fluid& f, std::initializer_list<Arg> args, const std::string& where, bool signs)
    {
        Derived d;
        d.cp = Call(f, sSpecHeat, args);
        d.k = Call(f, sIsentropicIndex, args);
        d.mu = Call(f, sViscosity, args);
        d.lambda = Call(f, sConductivity, args);
        if (!signs)
            return d;
        // Water's cp refused beyond its measured rows, and cp/cv with it.
        const bool measuredCp = !d.cp.Ok() && WaterSpecHeatRefusalMeasured(f, args, d.cp, where);
        if (!measuredCp && (!d.cp.Ok() || !(d.cp.value > 0)))
            Find(f, kSigns, where + " SpecHeat " + Number(d.cp.value) + " error " + std::to_string(d.cp.error));
        if (!(measuredCp && d.k.error == d.cp.error) && (!d.k.Ok() || !(d.k.value > 1)))
            Find(f, kSigns, where + " IsentropicIndex " + Number(d.k.value) + " error " + std::to_string(d.k.error) +
                        (d.k.error ? " [" + MessageParams[1] + "]" : ""));
        for (const Answer* t : {&d.mu, &d.lambda}) {
            const char* name = t == &d.mu ? "Viscosity" : "Conductivity";
            if (t->error == 0 && !t->fault) {
                if (!(t->value > 0) || !std::isfinite(t->value))
                    Find(f, kSigns, where + " " + name + " " + Number(t->value));
            } else if (!TransportDeclined(t->error) || t->fault) {
                Find(f, kSigns, where + " " + name + " refused: error " + std::to_string(t->error) +
                            (t->fault ? ", arithmetic fault" : ""));
            }
        }
        return d;
    }

    // How far, as a pressure along the isotherm of one phase, the saturated
    // state of a Helmholtz fluid stands off its equation of state's own phase
    // equilibrium: the saturated states come from the ancillary equations,
    // whose stated deviations from the equation's phase equilibrium reach a
    // few per cent for some fluids. The offset of the saturation pressure,
    // and that of the saturated density through the compressibility
    // (v / |dv/dP|). 0 for the other families and where the equilibrium is
    // not found.
    real AncillaryOffset(const Fluid& f, real T, bool liquid, const State& near, real dvdP)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || T >= f.Tc)
            return 0;
        real P = 0, rhoL = h->SatLiquidDensity(T), rhoV = h->SatVaporDensity(T);
        const real ancillary = liquid ? rhoL : rhoV;
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        const bool found = EquationSaturation(*h, T, P, rhoL, rhoV);
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        if (!found)
            return 0;
        const real density = std::fabs(ancillary / (liquid ? rhoL : rhoV) - 1);
        return std::fabs(h->SatPressure(T) - P) + (dvdP != 0 ? density * near.v / std::fabs(dvdP) : 0);
    }

    // A Helmholtz fluid's saturated phase takes cp from its equation of state
    // in the equation's own phase equilibrium: its cp is the limit of the
    // single-phase cp at the equation's saturation pressure, not at the
    // ancillary one, which lies beside it by up to a few tenths of a per
    // cent (neon's 0.3 % at 0.999 Tc, where the vapour at the ancillary
    // pressure is 10 % less dense and its cp a fifth of the saturated
    // vapour's). Compared with the state 1e-5 off the equation's saturation
    // pressure on the phase's side, within the tolerance and what cp changes
    // from there to 1e-4 off; true when done (the equilibrium found, and the
    // neighbour a state of the phase), else the caller compares as for the
    // other families.
    bool HeatCapacityBesideEquilibrium(const Fluid& f, real T, bool liquid, const Answer& saturated, real relative)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || T >= f.Tc || !saturated.Ok())
            return false;
        real P = 0, rhoL = h->SatLiquidDensity(T), rhoV = h->SatVaporDensity(T);
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        const bool found = EquationSaturation(*h, T, P, rhoL, rhoV);
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        ErrorNumber = 0;
        if (!found)
            return false;
        const real away = liquid ? 1 : -1;
        const real Pnear = P * (1 + away * 1e-5L), Pbeyond = P * (1 + away * 1e-4L);
        real cpNear = 0, cpBeyond = 0;
        State near, beyond;
        if (StateTP(f, T, Pnear, near, false) && near.x == (liquid ? -100 : 100) &&
            StateTP(f, T, Pbeyond, beyond, false) && beyond.x == near.x) {
            const Answer n = Call(f, sSpecHeat, {{'T', T}, {'P', Pnear}});
            const Answer m = Call(f, sSpecHeat, {{'T', T}, {'P', Pbeyond}});
            if (!n.Ok() || !m.Ok())
                return false;
            cpNear = n.value;
            cpBeyond = m.value;
        } else {
            // The ancillary saturation pressure lies beyond the equation's on
            // the phase's side (neon's vapour at 0.999 Tc), so that (T, P)
            // there answers the other phase: the phase's own state at that
            // pressure from the equation, by Newton's method on its density
            // from the saturated phase's.
            std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
            HelmholtzWorkingState w;
            HelmholtzPairSolver solver(*h, w);
            auto cpAt = [&](real pressure) {
                real rho = liquid ? rhoL : rhoV;
                for (int k = 0; k < 50; ++k) {
                    const real slope = solver.SlopesAt(T, rho).pRho;
                    const real step = (PressureAt(*h, T, rho) - pressure) / slope;
                    rho -= step;
                    if (!(slope > 0) || !std::isfinite(rho))
                        return real(0);
                    if (std::fabs(step) < 1e-13L * rho)
                        break;
                }
                return solver.SlopesAt(T, rho).cp;
            };
            cpNear = cpAt(Pnear);
            cpBeyond = cpAt(Pbeyond);
            std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
            ErrorNumber = 0;
            if (!(cpNear > 0 && cpBeyond > 0))
                return false;
        }
        Compare(f, kContinuity,
                "T=" + Number(T) + (liquid ? " x=0" : " x=1") + " against the equation's P=" + Number(Pnear) + " cp",
                cpNear, saturated.value, relative * std::fabs(saturated.value) + std::fabs(cpBeyond - cpNear));
        return true;
    }

    // A saturated state against the state 1e-5 off its saturation pressure.
    // Each property may differ by the family's tolerance and by what the
    // ancillary offset moves it along the isotherm, or the family's step off
    // the saturation line for cp (Water's 1e-4 in P) moves it near Tc:
    // measured at a state that much further away from saturation.
    void Continuity(const Fluid& f, real T, bool liquid, real Psat)
    {
        const Tolerances tol = TolerancesOf(f.family, T, f.Tc);
        const std::string where = "T=" + Number(T) + (liquid ? " x=0" : " x=1");
        State sat, near, beyond;
        if (!StateTX(f, T, liquid ? 0 : 1, sat))
            return;
        const real away = liquid ? 1 : -1;
        real P = Psat * (1 + away * 1e-5L);
        if (f.family == Family::Helmholtz && P < 1e-6L)
            return;
        // Water's states between its vapour-pressure curve and IAPWS-95's
        // are refused (140): the neighbour is taken beyond that band.
        if (f.family == Family::Water)
            P = WaterBesideBand(f, T, liquid, P);
        if (RefusedBeyondBranch(f, T, P, liquid))
            return;
        // Water's vapour next to its saturation pressure from 606.25 K lies
        // beyond the pressure where its superheated-steam equation holds
        // (against IAPWS-95 by 10 % in v and 25 kJ/kg in h: +39 kJ/kg at
        // 614.9 K, data/water_range.tsv): it is refused there with 151, as
        // SinglePhase takes it, and has no state to compare.
        if (f.family == Family::Water && !liquid && T > 600) {
            const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
            if (v.error == 151 && !v.fault)
                return;
        }
        // A classic record's liquid beyond the liquid limit measured against
        // its reference equation (next to Tc, where it departs from it at
        // once: R407C from 0.983 Tc, R410A from 0.999 Tc), and its vapour
        // beyond the vapour limit short of the dew pressure (R407C from
        // 0.95 Tc, R410A from 0.995 Tc), are refused with 140 and have no
        // state to compare; whether they hold is judged against the
        // reference (AgainstReference).
        if (f.family == Family::Refrigerant || f.family == Family::Blend) {
            const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
            if (v.error == 140 && !v.fault)
                return;
        }
        if (!StateTP(f, T, P, near))
            return;
        const std::string beside = where + " against P=" + Number(P);
        if (near.x != (liquid ? -100 : 100))
            Find(f, kContinuity, beside + ": quality " + Number(near.x));
        real dvdP = 0;
        if (StateTP(f, T, P * (1 + away * 1e-3L), beyond, false))
            dvdP = (beyond.v - near.v) / (away * 1e-3L * P);
        const real offset = AncillaryOffset(f, T, liquid, near, dvdP);
        // Water's and NBS steam's saturated states take cp 1e-3 off the line.
        const real step = f.family == Family::Water || f.family == Family::SteamNBS ? 1e-3L : 1e-4L;
        real Pbeyond = std::clamp<real>(P + away * std::max(2 * offset, step * Psat), 1e-6L, f.Pmax);
        const bool measured = StateTP(f, T, Pbeyond, beyond, false);
        if (!measured)
            beyond = near;
        auto spread = [&](real a, real b) { return measured ? std::fabs(a - b) : 0; };
        // The saturated state's h is its u plus the saturation pressure
        // times its volume, which takes the offset once more.
        Compare(f, kContinuity, beside + " h", near.h, sat.h,
                tol.hs * (std::fabs(sat.h) + 100) + spread(beyond.h, near.h) + offset * sat.v);
        Compare(f, kContinuity, beside + " s", near.s, sat.s, tol.hs * (std::fabs(sat.s) + 1) + spread(beyond.s, near.s));
        Compare(f, kContinuity, beside + " v", near.v, sat.v, tol.volume * sat.v + spread(beyond.v, near.v));
        const Derived a = DerivedAt(f, {{'T', T}, {'X', liquid ? 0.0L : 1.0L}}, where, false);
        const Derived b = DerivedAt(f, {{'T', T}, {'P', P}}, beside, true);
        const Derived c = measured ? DerivedAt(f, {{'T', T}, {'P', Pbeyond}}, beside, false) : b;
        auto within = [&](const char* name, const Answer& s, const Answer& n, const Answer& m, real relative) {
            if (s.Ok() && n.Ok()) {
                const real extra = m.Ok() ? spread(m.value, n.value) : 0;
                Compare(f, kContinuity, beside + " " + name, n.value, s.value, relative * std::fabs(s.value) + extra);
            } else if (s.error != n.error || s.fault || n.fault) {
                // Steam's conductivity refused on both sides, the saturated
                // phase's above its top temperature (137) and the phase's
                // beside it above its pressure limit (140), the same rows.
                const bool bothDeclined = f.family == Family::SteamNBS && std::string(name) == "conductivity" &&
                                          TransportDeclined(s.error) && TransportDeclined(n.error) && !s.fault &&
                                          !n.fault;
                if (!bothDeclined)
                    Find(f, kContinuity, beside + " " + name + ": error " + std::to_string(n.error) + " against " +
                                std::to_string(s.error) + " at saturation");
            }
        };
        // Water's and Steam's cp refused where it leaves IAPWS-95's
        // (measured) on either side has nothing to compare.
        const bool waterCpRefused =
            HeldToIapws95(f) &&
            ((!a.cp.Ok() && WaterSpecHeatRefusalMeasured(f, {{'T', T}, {'X', liquid ? 0.0L : 1.0L}}, a.cp, where)) ||
             (!b.cp.Ok() && WaterSpecHeatRefusalMeasured(f, {{'T', T}, {'P', P}}, b.cp, beside)));
        if (!waterCpRefused && !HeatCapacityBesideEquilibrium(f, T, liquid, a.cp, tol.heat))
            within("cp", a.cp, b.cp, c.cp, tol.heat);
        within("viscosity", a.mu, b.mu, c.mu, tol.transport);
        within("conductivity", a.lambda, b.lambda, c.lambda, tol.transport);
    }

    // A single-phase state: its derived properties, and its round trips
    // unless it lies nearer the saturation line than the saturation
    // equations can tell (the continuity states, 1e-4 off the saturation
    // pressure, are read on either side of the line by the lever rule
    // between saturated states of the ancillary equations).
    // Whether a Helmholtz fluid's equation of state reaches P at T at all:
    // its isotherms at the lowest temperatures have a greatest pressure
    // (helium's some 12 MPa at 2.18 K, where the real fluid is solid), and
    // the range is a rectangle in T and P.
    bool EquationReaches(const Fluid& f, real T, real P)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h)
            return true;
        for (real rho = 0.01L / h->vc; rho < 6 / h->vc; rho *= 1.02L)
            if (PressureAt(*h, T, rho) >= P)
                return true;
        return false;
    }

    // Whether a Helmholtz fluid's equation of state has a root of the phase
    // at (T, P) on that phase's branch of its isotherm: the vapour's pressure
    // rising from the dilute gas to its greatest before the branch turns,
    // the liquid's falling from the saturated liquid's density to its least.
    // Near Tc the ancillary saturation pressure of some fluids lies beyond
    // the end of a branch (helium from 0.988 Tc, propane or n-butane at
    // 0.999 Tc), and a state 1e-5 off it on that side has no root of its
    // phase: the family refuses it with 140, naming the pressures that have
    // one. True for the other families.
    bool PhaseBranchReaches(const Fluid& f, real T, real P, bool liquid)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || T >= f.Tc)
            return true;
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        bool reaches = false;
        if (liquid) {
            real rho = h->SatLiquidDensity(T), last = PressureAt(*h, T, rho);
            for (int k = 0; k < 2000 && !reaches; ++k) {
                if (last <= P)
                    reaches = true;
                const real next = PressureAt(*h, T, rho / 1.001L);
                if (!(next < last))
                    break;
                rho /= 1.001L;
                last = next;
            }
            // Denser than the saturated liquid the pressure only rises.
            reaches = reaches || last <= P;
        } else {
            real rho = 1e-9L / h->vc, last = PressureAt(*h, T, rho);
            for (int k = 0; k < 5000 && !reaches; ++k) {
                if (last >= P)
                    reaches = true;
                const real next = PressureAt(*h, T, rho * 1.01L);
                if (!(next > last))
                    break;
                rho *= 1.01L;
                last = next;
            }
            reaches = reaches || last >= P;
        }
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        return reaches;
    }

    // Above the temperature to which a Helmholtz type's saturation equations
    // hold (helium's, about 0.985 Tc) its saturated and wet states are
    // refused with 137: true there, a finding if the refusal is another.
    bool RefusedBeyondSaturation(const Fluid& f, real T)
    {
        // A classic record's saturated, two-phase and liquid states end
        // next to Tc where its saturated phases part; its message names
        // that top, at which they must still answer in order.
        if ((f.family == Family::Refrigerant || f.family == Family::Blend) && T < f.Tc) {
            const real top = SaturationTop(f);
            if (!(T > top))
                return false;
            const Answer a = Call(f, sPressure, {{'T', T}, {'X', 0}});
            if (a.error != 137 || a.fault)
                Find(f, kState, "Psat at T=" + Number(T) + " above the saturation top " + Number(top) +
                                    ": error " + std::to_string(a.error) + ", not 137");
            return true;
        }
        // A Helmholtz type's where neither saturated phase holds against
        // its equation's own phase equilibrium (its measured rows).
        if (T >= f.Tc || HelmholtzSaturatedHolds(f, T, 0) || HelmholtzSaturatedHolds(f, T, 1))
            return false;
        const Answer a = Call(f, sPressure, {{'T', T}, {'X', 0}});
        if (a.error != 137 || a.fault)
            Find(f, kState, "Psat at T=" + Number(T) + " beyond the saturation equations' range: error " +
                                std::to_string(a.error) + ", not 137");
        return true;
    }

    // Whether a Helmholtz type's saturated or two-phase state of quality x
    // at T holds by its measured rows (how well the rows hold is judged by
    // HelmholtzSaturationAgainstEquilibrium); true for the other families.
    bool HelmholtzSaturatedHolds(const Fluid& f, real T, real x)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        return !h || !h->SaturationRange || h->SaturationRange->Holds(T, x);
    }

    // The highest temperature of a classic record's saturated states, as its
    // message for a state just below Tc names it (Tc where none is named);
    // the saturated states at it must have v'' > v' and h'' > h'.
    real SaturationTop(const Fluid& f)
    {
        auto known = tops_.find(f.name);
        if (known != tops_.end())
            return known->second;
        real top = f.Tc;
        const Answer a = Call(f, sPressure, {{'T', (1 - 1e-7L) * f.Tc}, {'X', 0}});
        const std::string& text = MessageParams[1];
        const auto end = text.find(" for a liquid, saturated or two-phase state");
        const auto cut = text.find(" < T [K] < ");
        if (a.error == 137 && end != std::string::npos && cut != std::string::npos) {
            top = std::stold(text.substr(cut + 11, end - cut - 11));
            State liquid, vapour;
            if (StateTX(f, top, 0, liquid) && StateTX(f, top, 1, vapour) &&
                !(vapour.v > liquid.v && vapour.h > liquid.h))
                Find(f, kState, "saturated states at the top " + Number(top) + ": v " + Number(liquid.v) + ", " +
                                    Number(vapour.v) + ", h " + Number(liquid.h) + ", " + Number(vapour.h));
        }
        tops_[f.name] = top;
        return top;
    }
    std::map<std::string, real> tops_;

    // A state refused with 140 where its phase's branch does not reach it.
    bool RefusedBeyondBranch(const Fluid& f, real T, real P, bool liquid)
    {
        if (f.family == Family::Refrigerant || f.family == Family::Blend) {
            if (liquid || MartinHouReaches(f, T, P))
                return false;
        } else if (f.family != Family::Helmholtz || PhaseBranchReaches(f, T, P, liquid)) {
            return false;
        }
        const Answer a = Call(f, sVolume, {{'T', T}, {'P', P}});
        return a.error == 140 && !a.fault;
    }

    // Whether a Helmholtz fluid's equation of state gives a stable state at
    // (T, P): a heat capacity at constant volume above zero. Methanol's
    // gives cv < 0 below about 200 K above some 400 MPa, where the real
    // fluid is solid; no sign or round trip holds there.
    bool EquationStable(const Fluid& f, real T, real P)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h)
            return true;
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*h, w);
        ErrorNumber = 0;
        solver.Run(hiT, hiP, T, P);
        const bool stable = ErrorNumber > 0 || solver.SlopesAt(T, 1 / w.v).cv > 0;
        ErrorNumber = 0;
        return stable;
    }

    // Whether (T, P) lies where a refrigerant's Martin-Hou equation of state
    // holds a vapour or supercritical fluid: its pressure within what the
    // gas branch reaches at T, coming in from the dilute gas while
    // (dP/dv)_T < 0 and cv > 0 (the family's own limit, which its message
    // 140 names). R410A's published equation gives negative pressures near
    // the critical density above Tc (its isotherm at 1.2 Tc rises to some
    // 1.6 Pc at most), Ammonia's and R141b's have a loop just above Tc, and
    // next to Tc the vapour-pressure equation of some fluids lies beyond the
    // gas branch's end. (A liquid below Tc is the saturated liquid of its
    // temperature, not a root of the equation of state.)
    bool MartinHouReaches(const Fluid& f, real T, real P)
    {
        auto* r = dynamic_cast<TRefrigerant*>(&Object(f));
        if (!r || !r->Coefs)
            return true;
        LoadRefrigerantCoefs(r->FluidNumber, *r->Coefs);
        const real TR = 1.8L * T, Ppsia = P / 6.894758L;
        if (T < f.Tc) {
            const real dew = RefrigerantKernelBlend() ? RefrigerantDewPressure(TR) : RefrigerantSatPressure(TR);
            if (Ppsia > dew)
                return true;
        }
        const bool reaches = Ppsia <= RefrigerantGasBranchLimit(TR);
        ErrorNumber = 0;
        return reaches;
    }

    // dh = T ds + v dP between a state and its neighbours in T and in P (a
    // wet state's: in T along its quality, and in x at its T), with T and v
    // taken at the middle of each step; and cp against dh/dT along the
    // isobar. Each difference may also carry what the solver's residuals
    // leave of h (1e-9 of it) over the step.
    // A Helmholtz fluid's wet state is made of its equation of state at the
    // ancillary equations' densities, whose pressures and Gibbs energies
    // stand off the phase equilibrium: dh - T ds - v dP then differs along
    // x by g_v - g_l, and along T by each phase's v (dP_i/dT - dPsat/dT).
    // Both from the equation's own equilibrium; 0 for the other families.
    struct Allowance {
        real alongT = 0, alongX = 0;
    };
    Allowance AncillaryAllowance(const Fluid& f, const State& st, const Slopes& sl)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || !sl.wet || st.T >= f.Tc)
            return {};
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        const real rhoLa = h->SatLiquidDensity(st.T), rhoVa = h->SatVaporDensity(st.T);
        real P = 0, rhoL = rhoLa, rhoV = rhoVa;
        const bool found = EquationSaturation(*h, st.T, P, rhoL, rhoV);
        Allowance a;
        if (found) {
            const real PL = PressureAt(*h, st.T, rhoLa), PV = PressureAt(*h, st.T, rhoVa);
            const real gL = (PL - P) * (1 / rhoLa + 1 / rhoL) / 2, gV = (PV - P) * (1 / rhoVa + 1 / rhoV) / 2;
            a.alongX = 2 * std::fabs(gV - gL);
            const real T2 = st.T + sl.step1;
            const real dPL = (PressureAt(*h, T2, h->SatLiquidDensity(T2)) - PL) / sl.step1;
            const real dPV = (PressureAt(*h, T2, h->SatVaporDensity(T2)) - PV) / sl.step1;
            const real dPs = sl.d1[Index('P')];
            a.alongT = 2 * std::fabs((1 - st.x) / rhoLa * (dPL - dPs) + st.x / rhoVa * (dPV - dPs));
            // Each phase's h is u + Psat v at its ancillary volume, so that
            // dh - T ds - v dPsat along T is exactly the sum over the phases
            // of their share of (Psat - P_i) dv_i/dT, P_i the equation's
            // pressure at that volume (R134a_ha's liquid at its triple
            // point: some 2 % of dh/dT).
            const real Psat = h->SatPressure(st.T);
            const real dvL = (1 / h->SatLiquidDensity(T2) - 1 / rhoLa) / sl.step1;
            const real dvV = (1 / h->SatVaporDensity(T2) - 1 / rhoVa) / sl.step1;
            a.alongT += 2 * std::fabs((1 - st.x) * (Psat - PL) * dvL + st.x * (Psat - PV) * dvV);
        }
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        ErrorNumber = 0;
        return a;
    }

    // A blend's saturated liquid is its vapour at the bubble pressure less
    // a latent heat from the blend's own correlation, and its entropy that
    // vapour's less L / T: along T, dh - T ds - v dPsat of the liquid is
    // then (L_Clapeyron - L) / T, L_Clapeyron = T (v'' - v') dPsat/dT from
    // the record's own equation. The liquid's share of that, from the
    // record's kernels (R407C at 0.6 Tc: some 4 % of dh/dT); 0 for a pure
    // fluid, whose latent heat is the Clapeyron one.
    real LatentHeatAllowance(const Fluid& f, const State& st)
    {
        auto* r = dynamic_cast<TRefrigerant*>(&Object(f));
        if (!r || !r->Coefs || st.T >= f.Tc || !(st.x == -100 || (st.x >= 0 && st.x <= 1)))
            return 0;
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        LoadRefrigerantCoefs(r->FluidNumber, *r->Coefs);
        real gap = 0;
        if (RefrigerantKernelBlend()) {
            const real TR = 1.8L * st.T, dT = 1e-3L * TR;
            const real Pb = RefrigerantSatPressure(TR);
            const real slope = (RefrigerantSatPressure(TR + dT) - RefrigerantSatPressure(TR - dT)) / (2 * dT);
            const real vf = 1 / RefrigerantSatLiquidDensity(TR), vg = RefrigerantVolume(TR, Pb);
            const real clapeyron = kRefrigerantJ1 * TR * (vg - vf) * slope;
            const real L = RefrigerantLatentHeat(TR, vf, vg, Pb);
            // Btu/lbm-R to kJ/kg-K.
            if (ErrorNumber == 0)
                gap = 4.1868L * std::fabs(clapeyron - L) / TR * (st.x == -100 ? 1 : 1 - st.x);
        }
        ErrorNumber = 0;
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        return gap;
    }

    void Consistency(const Fluid& f, const State& st, const Slopes& sl, const Answer& cp, const std::string& where)
    {
        if (!sl.known)
            return;
        const Tolerances tol = TolerancesOf(f.family, st.T, f.Tc);
        const int H = Index('H'), S = Index('S'), V = Index('V'), P = Index('P');
        const real noise = 1e-9L * (std::fabs(st.h) + 100);
        Allowance allowance = AncillaryAllowance(f, st, sl);
        allowance.alongT += 1.5L * LatentHeatAllowance(f, st);
        // Water's and the refrigerants' liquid is the saturated liquid at its
        // T moved by (P - Psat) v along the isotherm: along the isobar its h
        // gains (P - Psat) dv/dT beyond T ds.
        const bool classic = f.family == Family::Water || f.family == Family::Refrigerant || f.family == Family::Blend;
        if (classic && st.x == -100) {
            const Answer Psat = Call(f, sPressure, {{'T', st.T}, {'X', 0}});
            if (Psat.Ok())
                allowance.alongT += 1.5L * std::fabs((st.P - Psat.value) * sl.d1[V]);
        }
        // Along T (the isobar, or the saturation line at constant quality).
        const real T1 = st.T + sl.step1 / 2;
        const real v1 = st.v + sl.d1[V] * sl.step1 / 2;
        const real dh1 = sl.d1[H], rhs1 = T1 * sl.d1[S] + v1 * sl.d1[P];
        const real scale1 = std::fabs(dh1) + std::fabs(T1 * sl.d1[S]) + std::fabs(v1 * sl.d1[P]);
        if (!(std::fabs(dh1 - rhs1) <= tol.gibbs * scale1 + 2 * noise / std::fabs(sl.step1) + allowance.alongT))
            Find(f, kGibbs, where + ": dh/dT " + Number(dh1) + " against T ds/dT + v dP/dT " + Number(rhs1));
        // Along P (the isotherm), or along x at T and its saturation pressure.
        const real T2 = st.T;
        const real v2 = st.v + sl.d2[V] * sl.step2 / 2;
        const real dh2 = sl.d2[H], rhs2 = T2 * sl.d2[S] + v2 * sl.d2[P];
        const real scale2 = std::fabs(dh2) + std::fabs(T2 * sl.d2[S]) + std::fabs(v2 * sl.d2[P]);
        if (!(std::fabs(dh2 - rhs2) <= tol.gibbs * scale2 + 2 * noise / std::fabs(sl.step2) + allowance.alongX))
            Find(f, kGibbs, where + (sl.wet ? ": dh/dx " : ": dh/dP ") + Number(dh2) + " against " +
                                (sl.wet ? "T ds/dx " : "T ds/dP + v ") + Number(rhs2));
        if (sl.wet || !cp.Ok())
            return;
        // cp, which the family takes from its own differences or
        // derivatives, against the forward difference of h; where cp changes
        // fast (near the critical point) against the central one, within
        // what the two one-sided differences part.
        const real heat = std::max(tol.heat, tol.gibbs);
        if (std::fabs(cp.value - dh1) <= heat * std::fabs(dh1) + 2 * noise / std::fabs(sl.step1))
            return;
        State before;
        real central = dh1, spread = 0;
        if (StateTP(f, st.T - sl.step1, st.P, before, false)) {
            const real backward = (st.h - before.h) / sl.step1;
            central = (dh1 + backward) / 2;
            spread = std::fabs(dh1 - backward);
        }
        // Water and NBS steam take cp of a vapour below Tc at 0.999 P and of a
        // liquid at 1.0001 P, off the saturation line.
        if ((f.family == Family::Water || f.family == Family::SteamNBS) && st.T <= f.Tc && std::fabs(st.x) == 100) {
            const real P1 = st.P * (st.x > 0 ? 0.999L : 1.0001L);
            State up, down;
            if (StateTP(f, st.T + sl.step1, P1, up, false) && StateTP(f, st.T - sl.step1, P1, down, false)) {
                const real shifted = (up.h - down.h) / (2 * sl.step1);
                if (std::fabs(cp.value - shifted) <= heat * std::fabs(shifted) + spread)
                    return;
            }
        }
        if (!(std::fabs(cp.value - central) <= heat * std::fabs(central) + spread + 2 * noise / std::fabs(sl.step1)))
            Find(f, kGibbs, where + ": cp " + Number(cp.value) + " against dh/dT " + Number(central));
    }

    void SinglePhase(const Fluid& f, real T, real P, const std::string& tag, bool roundTrips = true)
    {
        // Inside the range (the Helmholtz fluids refuse P below 1e-6 kPa).
        if (P > f.Pmax || T > f.Tmax || T < f.Tlow || (f.family == Family::Helmholtz && P < 1e-6L))
            return;
        if (!EquationReaches(f, T, P) || !EquationStable(f, T, P))
            return;
        if (!MartinHouReaches(f, T, P)) {
            const Answer a = Call(f, sVolume, {{'T', T}, {'P', P}});
            if (a.error != 140)
                Find(f, kState, tag + " T=" + Number(T) + " P=" + Number(P) +
                                    ": beyond the equation of state's gas branch, not refused with 140 (error " +
                                    std::to_string(a.error) + ", value " + Number(a.value) + ")");
            return;
        }
        // Water's correlations do not reach the fluid above Tc beyond the
        // pressure where its superheated-steam equation holds (19188 kPa at
        // Tc, beyond 350 bar from 699.3 K; next to Tc that equation gives
        // the dense fluid a gas-like volume): it is refused there with 151.
        // Below Tc, from 606.25 K, its vapour next to the saturation pressure
        // is refused the same way (+39 kJ/kg in h at 614.9 K, up to 67 % too
        // large a volume at 647 K).
        if (f.family == Family::Water && T > 600) {
            const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
            if (v.error == 151 && !v.fault)
                return;
        }
        // A classic record refuses with 140 a state beyond the range measured
        // against its reference equation (a dense fluid above Tc, a
        // compressed liquid above its pressure limit): whether it holds
        // there is judged against the reference (AgainstReference).
        if (f.family == Family::Refrigerant || f.family == Family::Blend) {
            const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
            if (v.error == 140 && !v.fault)
                return;
        }
        State st;
        if (!StateTP(f, T, P, st, false)) {
            // Beside the saturation line: a state beyond its phase's branch.
            if (f.family == Family::Helmholtz && T < f.Tc) {
                const Answer Psat = Call(f, sPressure, {{'T', T}, {'X', 0}});
                if (Psat.Ok() && RefusedBeyondBranch(f, T, P, P > Psat.value))
                    return;
            }
            StateTP(f, T, P, st);
            return;
        }
        CheckState(f, T, {'P', P}, st);
        const std::string where = tag + " T=" + Number(T) + " P=" + Number(P);
        const Derived d = DerivedAt(f, {{'T', T}, {'P', P}}, where, true);
        const Slopes sl = SlopesAt(f, st);
        Consistency(f, st, sl, d.cp, where);
        if (roundTrips) {
            RoundTrips(f, st, where, &sl);
            UnfixedLiquidPairs(f, st, where);
        }
    }

    // The pairs that do not fix a Water or refrigerant liquid (its v, s and
    // (refrigerants) u are the saturated liquid's at its temperature): each
    // is refused naming what a state needs, or answers a stable state of
    // the family that gives the pair back (a wet state of the same T and h,
    // the saturated liquid of its s), never a state that does not.
    void UnfixedLiquidPairs(const Fluid& f, const State& st, const std::string& where)
    {
        if (st.x != -100 || !(f.family == Family::Water || f.family == Family::Refrigerant ||
                              f.family == Family::Blend))
            return;
        static const std::vector<std::string> all = {"TH", "TU", "TS", "TV", "PH", "PU", "PS",
                                                     "PV", "HS", "US", "HV", "UV", "SV"};
        const std::vector<std::string> fixing = PairsOf(f, st.x);
        for (const std::string& pair : all) {
            if (std::find(fixing.begin(), fixing.end(), pair) != fixing.end())
                continue;
            const Arg args[2] = {{pair[0], st.Value(pair[0])}, {pair[1], st.Value(pair[1])}};
            const std::string label = where + " (" + pair + ")";
            State back = st;
            bool refused = false;
            for (char c : std::string_view("TPX")) {
                if (pair.find(c) != std::string::npos)
                    continue;
                const Answer r = Call(f, c == 'T' ? sTemperature : c == 'P' ? sPressure : sQuality, {args[0], args[1]});
                if (!r.Ok()) {
                    if (r.fault)
                        Find(f, kRoundTrip, label + " " + c + " refused with an arithmetic fault");
                    refused = true;
                    break;
                }
                (c == 'T' ? back.T : c == 'P' ? back.P : back.x) = r.value;
            }
            if (refused)
                continue;
            if (!QualityValid(f, back.x, back.T)) {
                CheckQuality(f, back.x, back.T, label);
                continue;
            }
            CheckStable(f, back, label);
            // The same liquid within the criterion (2 K, 1 % in P), or
            // another state of the pair.
            if (std::fabs(back.T - st.T) <= 2 && std::fabs(back.P - st.P) <= 0.01L * st.P)
                continue;
            if (AnotherState(f, pair, st, back.T, back.P, back.x))
                continue;
            Find(f, kRoundTrip, label + " answered T=" + Number(back.T) + " P=" + Number(back.P) + " x=" +
                                    Number(back.x) + ", a state that does not give the pair back");
        }
    }

    // A wet state: its round trips, and dh = T ds + v dP along its quality
    // and across the dome.
    void Wet(const Fluid& f, real T, real x)
    {
        State wet;
        if (!StateTX(f, T, x, wet))
            return;
        const std::string where = "wet T=" + Number(T) + " x=" + Number(x);
        const Slopes sl = SlopesAt(f, wet);
        Consistency(f, wet, sl, Answer{}, where);
        RoundTrips(f, wet, where, &sl);
    }

    // Water's and NBS steam's wet states through the pairs with x, along the
    // saturation line from the triple point to Tc, finely next to Tc where
    // the properties at a given quality turn and the saturated states' fits
    // part: each gives its T back, or another state that the pair names on
    // the line over liquid water, where its search starts (hg has a maximum
    // near 505 K, s at x = 0.5 a minimum near 390 K); never a state over ice
    // (Water's (s, x) of 646 K gave 229 K) nor above Tc, and never a refusal.
    void WetGrid(const Fluid& f, int n)
    {
        static const std::vector<std::string> pairs = {"HX", "UX", "SX", "VX", "PX"};
        std::vector<real> temperatures;
        for (real T = f.Tlow; T < f.Tc - 10; T += 25)
            temperatures.push_back(T);
        for (real below : {10.0L, 5.0L, 2.0L, 1.0L, 0.5L, 0.2L, 0.1L, 0.05L, 0.02L, 0.01L, 0.001L, 0.0L})
            temperatures.push_back(f.Tc - below);
        int k = 0;
        for (real T : temperatures)
            for (real x : {0.0L, 0.25L, 0.5L, 0.75L, 1.0L}) {
                if (kSampled && k++ % 4 != n % 4)
                    continue;
                State st;
                if (!StateTX(f, T, x, st))
                    continue;
                const Slopes sl = SlopesAt(f, st);
                RoundTrips(f, st, "wet grid T=" + Number(T) + " x=" + Number(x), &sl, &pairs, 273.15L);
                // Water's saturated liquid through the pairs whose pressure
                // search from 100 psia ran below it (210, 213 before).
                static const std::vector<std::string> liquidPairs = {"SV", "US", "UV"};
                if (f.family == Family::Water && x == 0 && T > f.Tlow)
                    RoundTrips(f, st, "saturated liquid T=" + Number(T), &sl, &liquidPairs, 273.15L);
            }
    }

    // The saturation pressure rises with T up to Tc, the bubble pressure
    // at least the dew pressure, and the saturation temperature of the
    // bubble pressure gives T back (never above Tc).
    void SaturationRising(const Fluid& f, std::vector<real> temperatures)
    {
        for (real r : {0.9999L, 0.99999L})
            temperatures.push_back(r * f.Tc);
        std::sort(temperatures.begin(), temperatures.end());
        real lastT = 0, lastBubble = 0, lastDew = 0;
        for (real T : temperatures) {
            if (T < f.Tlow || T >= f.Tc || RefusedBeyondSaturation(f, T))
                continue;
            const Answer bubble = Call(f, sPressure, {{'T', T}, {'X', HelmholtzSaturatedHolds(f, T, 0) ? 0.0L : 1.0L}});
            const Answer dew = Call(f, sPressure, {{'T', T}, {'X', HelmholtzSaturatedHolds(f, T, 1) ? 1.0L : 0.0L}});
            if (!bubble.Ok() || !dew.Ok()) {
                Find(f, kState, "Psat at T=" + Number(T) + " refused: error " +
                                    std::to_string(bubble.Ok() ? dew.error : bubble.error));
                continue;
            }
            const std::string at = "T=" + Number(T);
            if (f.family != Family::Blend && dew.value > bubble.value * (1 + 1e-12L))
                Find(f, kSaturation, at + ": dew pressure " + Number(dew.value) + " above bubble pressure " +
                                         Number(bubble.value));
            if (lastT > 0 && !(bubble.value > lastBubble && dew.value > lastDew))
                Find(f, kSaturation, at + ": Psat " + Number(bubble.value) + ", " + Number(dew.value) + " against " +
                                         Number(lastBubble) + ", " + Number(lastDew) + " at T=" + Number(lastT));
            lastT = T;
            lastBubble = bubble.value;
            lastDew = dew.value;
            if (f.family == Family::Helmholtz && bubble.value < 1e-6L)
                continue;
            const Answer back =
                Call(f, sTemperature, {{'P', bubble.value}, {'X', HelmholtzSaturatedHolds(f, T, 0) ? 0.0L : 1.0L}});
            if (!back.Ok())
                Find(f, kState, "T(P=" + Number(bubble.value) + ", x=0) refused: error " + std::to_string(back.error));
            else if (!(std::fabs(back.value - T) <=
                       std::max<real>(f.family == Family::SteamNBS ? kNBSSaturationOffset : 1e-3L, 1e-5L * T)) ||
                     back.value > f.Tc * (1 + 2e-5L))
                Find(f, kSaturation, "T(P=" + Number(bubble.value) + ", x=0) " + Number(back.value) + " against " + at);
        }
    }

    // The states of a real fluid: at temperatures from its lowest to 0.9 of
    // the way to Tc and at 0.95, 0.99 and 0.999 Tc, the saturated states
    // against their neighbours 1e-5 off, states 1e-2 off the saturation
    // pressure, a vapour at half and a liquid at 1.5 times it, liquids above
    // Pc, a wet state; from 1.001 to 1.05 Tc states on either side of Pc up
    // to the family's highest pressure; then the corners of the range. A
    // sampled sweep takes, for the n-th fluid of its family, some of the
    // temperatures and of the other states in turn, so that each is still
    // met by some fluid.
    void RealFluid(const Fluid& f, int n)
    {
        std::vector<real> temperatures;
        for (real fraction : {0.0L, 0.3L, 0.6L, 0.9L})
            temperatures.push_back(f.Tlow + fraction * (f.Tc - f.Tlow));
        for (real reduced : {0.95L, 0.99L, 0.999L})
            if (reduced * f.Tc > temperatures[3])
                temperatures.push_back(reduced * f.Tc);
        SaturationRising(f, temperatures);
        for (std::size_t i = 0; i < temperatures.size(); ++i) {
            if (kSampled && i % 4 != static_cast<std::size_t>(n) % 4)
                continue;
            const real T = temperatures[i];
            if (RefusedBeyondSaturation(f, T))
                continue;
            // A Helmholtz type's saturated phase that its rows refuse at T
            // (its vapour at the lowest temperatures where the ancillary
            // pressure leaves the equation's) has no state to compare; the
            // saturation pressure is the other phase's.
            const bool liquidHolds = HelmholtzSaturatedHolds(f, T, 0), vapourHolds = HelmholtzSaturatedHolds(f, T, 1);
            real Pbubble = 0, Pdew = 0;
            if (!Get(f, "Pressure", sPressure, {{'T', T}, {'X', liquidHolds ? 0.0L : 1.0L}}, Pbubble) ||
                !Get(f, "Pressure", sPressure, {{'T', T}, {'X', vapourHolds ? 1.0L : 0.0L}}, Pdew))
                continue;
            if (liquidHolds)
                Continuity(f, T, true, Pbubble);
            if (vapourHolds)
                Continuity(f, T, false, Pdew);
            SinglePhase(f, T, (1 - 1e-2L) * Pdew, "vapour 1e-2 off");
            SinglePhase(f, T, (1 + 1e-2L) * Pbubble, "liquid 1e-2 off");
            SinglePhase(f, T, 0.5L * Pdew, "vapour");
            SinglePhase(f, T, 1.5L * Pbubble, "liquid");
            // Liquids above the critical pressure.
            for (real P : {1.2L * f.Pc, 3 * f.Pc, 0.999L * f.Pmax})
                if (P > 1.6L * Pbubble && P <= 0.999L * f.Pmax && (P == 0.999L * f.Pmax || P < 0.9L * f.Pmax))
                    SinglePhase(f, T, P, "liquid above Pc");
            if (HelmholtzSaturatedHolds(f, T, 0.5L))
                Wet(f, T, 0.5L);
        }
        if (f.family == Family::Water || f.family == Family::SteamNBS)
            WetGrid(f, n);
        // Beyond the critical temperature, on either side of Pc.
        int k = 0;
        for (real reduced : {1.001L, 1.01L, 1.05L}) {
            const real T = reduced * f.Tc;
            for (real P : {0.5L * f.Pc, 0.99L * f.Pc, 1.01L * f.Pc, 1.1L * f.Pc, 3 * f.Pc, 0.999L * f.Pmax}) {
                if (P > 0.999L * f.Pmax || (P == 3 * f.Pc && P > 0.9L * f.Pmax))
                    continue;
                if (!kSampled || k % 6 == n % 6)
                    SinglePhase(f, T, P, "supercritical");
                ++k;
            }
        }
        real PsatLow = 0;
        Get(f, "Pressure", sPressure, {{'T', f.Tlow}, {'X', 0}}, PsatLow);
        struct Corner {
            real T, P;
            const char* tag;
        };
        std::vector<Corner> corners = {
            {f.Tlow, 0.999L * f.Pmax, "corner"},
            {f.Tlow, 1.001L * PsatLow, "corner"},
            {f.Tmax, 0.999L * f.Pmax, "corner"},
            {std::min(f.Tmax, 1.2L * f.Tc), std::min(f.Pmax, 2 * f.Pc), "supercritical"},
            {f.Tmax, f.Pmax, "corner"},
            {f.Tlow, f.Pmax, "corner"},
        };
        if (f.family == Family::Helmholtz) {
            if (2e-6L < PsatLow)
                corners.push_back({f.Tlow, 2e-6L, "corner"});
            corners.push_back({f.Tmax, 2e-6L, "corner"});
        } else {
            corners.push_back({f.Tmax, 1, "corner"});
        }
        if (f.family == Family::SteamNBS || f.family == Family::Water)
            corners.push_back({300, 1.77L, "vapour"});
        for (std::size_t c = 0; c < corners.size(); ++c)
            if (!kSampled || c % 3 == static_cast<std::size_t>(n) % 3)
                SinglePhase(f, corners[c].T, corners[c].P, corners[c].tag);
        Beyond(f);
        RangeEnds(f);
    }

    // The ends that the families' messages name: Water's correlations hold
    // down to 100 K (ice and the vapour over it); NBS steam has its range.
    void RangeEnds(const Fluid& f)
    {
        struct End {
            Family family;
            std::int32_t slot;
            Arg a, b;
            bool answered;
        };
        const End ends[] = {
            {Family::Water, sPressure, {'T', 100}, {'X', 1}, true},
            {Family::Water, sEnthalpy, {'T', 100}, {'P', 1e-4L}, true},
            {Family::Water, sPressure, {'T', 99.99L}, {'X', 1}, false},
            {Family::Water, sEnthalpy, {'T', 99.99L}, {'P', 1e-4L}, false},
            {Family::SteamNBS, sEnthalpy, {'T', 0.5L}, {'P', 1}, false},
            {Family::SteamNBS, sEnthalpy, {'T', 5000}, {'P', 100}, false},
        };
        for (const End& e : ends) {
            if (e.family != f.family)
                continue;
            const Answer a = Call(f, e.slot, {e.a, e.b});
            const std::string call = "slot " + std::to_string(e.slot) + " (" + Args({e.a, e.b}) + ")";
            if (e.answered && !(a.Ok() && a.value > -1e6L))
                Find(f, kRange, call + " refused at the end of the range: error " + std::to_string(a.error) +
                                    (a.fault ? ", arithmetic fault" : ""));
            if (!e.answered && (a.error <= 0 || a.fault))
                Find(f, kRange, call + " beyond the range: error " + std::to_string(a.error) +
                                    (a.fault ? ", arithmetic fault" : "") + ", value " + Number(a.value));
        }
    }

    // Just beyond the range: a state is refused (an error, no arithmetic
    // fault) or answered with a valid quality, cp > cv > 0 and transport
    // that is positive or declined.
    void Beyond(const Fluid& f)
    {
        const struct {
            real T, P;
        } beyond[] = {{1.02L * f.Tmax, f.Pc}, {1.2L * f.Tc, 1.02L * f.Pmax}};
        for (const auto& b : beyond) {
            State st;
            if (!StateTP(f, b.T, b.P, st, false)) {
                const Answer a = Call(f, sEnthalpy, {{'T', b.T}, {'P', b.P}});
                if (a.fault || (a.error <= 0 && !std::isfinite(a.value)))
                    Find(f, kRange, "beyond the range T=" + Number(b.T) + " P=" + Number(b.P) +
                                        ": arithmetic fault, error " + std::to_string(a.error));
                continue;
            }
            const std::string where = "beyond the range T=" + Number(b.T) + " P=" + Number(b.P);
            CheckQuality(f, st.x, st.T, where);
            const Derived d = DerivedAt(f, {{'T', b.T}, {'P', b.P}}, where, false);
            if ((d.cp.Ok() && !(d.cp.value > 0)) || (d.k.Ok() && !(d.k.value > 1)) || d.cp.fault || d.k.fault)
                Find(f, kRange, where + ": cp " + Number(d.cp.value) + ", cp/cv " + Number(d.k.value) +
                                    " without an error");
            for (const Answer* t : {&d.mu, &d.lambda})
                if (t->fault || (t->Ok() && !(t->value > 0)))
                    Find(f, kRange, where + ": transport " + Number(t->value) + " without an error");
        }
    }

    // --- the Helmholtz fluids' saturated states against their own equation --

    // The phase equilibrium of a Helmholtz type's own equation of state at T
    // (equal pressure and Gibbs energy, the engine's Newton's method from
    // the ancillary densities, else followed from a lower temperature):
    // P, v', v'', h', h'' (h of each phase u + P v at the equilibrium
    // pressure, from the type's own reference state).
    struct Equilibrium {
        real P = 0, vL = 0, vV = 0, hL = 0, hV = 0;
    };
    std::optional<Equilibrium> HelmholtzEquilibrium(const Fluid& f, real T)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h || !(T < f.Tc))
            return std::nullopt;
        std::fexcept_t flags;
        std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
        const std::int32_t saved = ErrorNumber;
        ErrorNumber = 0;
        HelmholtzWorkingState w;
        HelmholtzPairSolver solver(*h, w);
        Equilibrium e;
        real rhoL = h->SatLiquidDensity(T), rhoV = h->SatVaporDensity(T);
        bool found = solver.EquilibriumDensities(T, rhoL, rhoV, &e.P);
        if (!found) {
            rhoL = h->SatLiquidDensity(T);
            rhoV = h->SatVaporDensity(T);
            found = solver.EquilibriumByContinuation(T, rhoL, rhoV, &e.P);
        }
        if (found) {
            solver.SinglePhase(f.Tc / T, rhoL * h->vc);
            e.vL = w.v;
            e.hL = w.u + e.P * w.v;
            solver.SinglePhase(f.Tc / T, rhoV * h->vc);
            e.vV = w.v;
            e.hV = w.u + e.P * w.v;
        }
        ErrorNumber = saved;
        std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
        if (!found || !(e.vV > e.vL) || !(e.hV > e.hL))
            return std::nullopt;
        return e;
    }

    // A Helmholtz type's saturated and two-phase states against its own
    // equation's phase equilibrium, the design's criterion: a state answered
    // has its v within 10 % of the equilibrium's mixture at the same T and x
    // and its h within 5 % of the latent heat (a little more where the
    // equilibrium itself is found only to the solver's precision next to
    // Tc); a state refused (137) is one whose own state (the type's, its
    // rows set aside) departs from it by more than half of that, unless it
    // lies next to the rows' edge, which they leave inward between rows.
    // From the lowest temperature to within 1e-6 of Tc, where the ancillary
    // equations leave the equation's phases.
    void HelmholtzSaturationAgainstEquilibrium(const Fluid& f, int n)
    {
        auto* h = dynamic_cast<THelmholtzFluid*>(&Object(f));
        if (!h)
            return;
        std::vector<real> temperatures;
        for (real fraction : {0.0L, 0.01L, 0.03L, 0.1L, 0.3L, 0.6L, 0.9L})
            temperatures.push_back(f.Tlow + fraction * (f.Tc - f.Tlow));
        for (real e : {3e-2L, 1e-2L, 3e-3L, 1e-3L, 3e-4L, 1e-4L, 3e-5L, 1e-5L, 3e-6L, 1e-6L})
            temperatures.push_back(f.Tc * (1 - e));
        int answered = 0, refused = 0, k = 0;
        for (real T : temperatures) {
            if (kSampled && k++ % 3 != n % 3)
                continue;
            const std::optional<Equilibrium> eq = HelmholtzEquilibrium(f, T);
            for (real x : {0.0L, 0.1L, 0.25L, 0.5L, 0.75L, 0.9L, 1.0L}) {
                const Answer v = Call(f, sVolume, {{'T', T}, {'X', x}});
                const Answer hx = Call(f, sEnthalpy, {{'T', T}, {'X', x}});
                const std::string at = "T=" + Number(T) + " x=" + Number(x);
                if (v.fault || hx.fault) {
                    Find(f, kRange, at + ": arithmetic fault");
                    continue;
                }
                if (!eq) {
                    // Beyond the equation's own critical temperature (a
                    // part in 10^6 below the type's Tc for some) no
                    // equilibrium holds anything; within 1e-4 of Tc the
                    // engine's Newton's method (its difference Jacobian)
                    // may not settle on the phases, which the reference
                    // tool measured the rows against.
                    if (v.Ok() && T < f.Tc * (1 - 1e-4L))
                        Find(f, kRange, at + ": no phase equilibrium of the equation found to measure against");
                    continue;
                }
                const real L = eq->hV - eq->hL;
                const real vr = eq->vL + x * (eq->vV - eq->vL), hr = eq->hL + x * L;
                if (v.Ok() && hx.Ok()) {
                    ++answered;
                    const real dv = v.value / vr - 1, dh = (hx.value - hr) / L;
                    if (std::fabs(dv) > 0.10L + 1e-4L || std::fabs(dh) > 0.05L + 1e-4L)
                        Find(f, kRange, at + " answered beyond the criterion: v " + Number(100 * dv) + " %, h " +
                                            Number(100 * dh) + " % of the latent heat, against the equation's phases");
                    continue;
                }
                ++refused;
                const std::int32_t error = v.error ? v.error : hx.error;
                if (error != 137) {
                    Find(f, kRange, at + " refused with " + std::to_string(error) + ", not 137");
                    continue;
                }
                // The type's own state there, its rows set aside: its pair
                // routine's (SI per kg, as the sweep's units).
                std::fexcept_t flags;
                std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
                HelmholtzWorkingState own;
                ErrorNumber = 0;
                HelmholtzPairSolver(*h, own).Run(hiT, hiX, T, x);
                const bool found = ErrorNumber <= 0;
                ErrorNumber = 0;
                std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
                if (!found)
                    continue;
                const real dv = own.v / vr - 1, dh = (own.h - hr) / L;
                // Beyond the rows' top nothing holds: above the temperature
                // where the qualities that hold first close (helium's from
                // 5.184 K, where its two phases meet), a state whose two
                // phases' errors cancel by chance is no range. Next to the
                // rows' edge (within 0.05 in x of where the quality holds
                // at T, or 1e-4 Tc of where it does) the lines between rows
                // keep inside what was measured.
                if (T > h->SaturationTmax)
                    continue;
                bool nearEdge = false;
                for (real dx : {-0.05L, 0.05L})
                    nearEdge = nearEdge || (x + dx >= 0 && x + dx <= 1 && HelmholtzSaturatedHolds(f, T, x + dx));
                for (real dT : {-1e-4L, 1e-4L})
                    nearEdge = nearEdge || HelmholtzSaturatedHolds(f, T * (1 + dT), x);
                if (!nearEdge && std::fabs(dv) <= 0.05L && std::fabs(dh) <= 0.025L)
                    Find(f, kRange, at + " refused (137) where the type's state holds: v " + Number(100 * dv) +
                                        " %, h " + Number(100 * dh) + " % of the latent heat");
            }
        }
        std::printf("[ wet      ] %s against its equation's phase equilibrium: %d saturated and two-phase states "
                    "answered, %d refused\n",
                    f.name.c_str(), answered, refused);
    }

    // States of a Helmholtz type next to its saturation line and in its dome
    // through (P, h), (P, v), (h, s), (h, v) and (u, v): a vapour and a liquid at
    // 0.999, 0.99 and 0.9 (1.001, 1.01 and 1.1) of the saturation pressure,
    // and wet states of low and high quality, a few kelvin above the lowest
    // temperature (where some types' ancillary saturated states stand off
    // their equation's phases by a few per cent of RT: Isobutane's vapour at
    // 118.55 K and 0.89 of its saturation pressure came back from (P, h) as
    // a wet state at 118.109 K) and along the line. Each comes back within
    // the solver's tolerance, or as another state the pair names.
    void HelmholtzNextToSaturation(const Fluid& f, int n)
    {
        static const std::vector<std::string> pairs = {"PH", "PV", "HS", "HV", "UV"};
        std::vector<real> temperatures;
        for (real above : {0.5L, 2.0L, 5.0L, 15.0L})
            temperatures.push_back(f.Tlow + above);
        for (real fraction : {0.5L, 0.9L})
            temperatures.push_back(f.Tlow + fraction * (f.Tc - f.Tlow));
        temperatures.push_back(0.99L * f.Tc);
        int k = 0;
        for (real T : temperatures) {
            if (T >= f.Tc)
                continue;
            const bool liquidHolds = HelmholtzSaturatedHolds(f, T, 0), vapourHolds = HelmholtzSaturatedHolds(f, T, 1);
            real Psat = 0;
            if (!liquidHolds && !vapourHolds)
                continue;
            if (!Get(f, "Pressure", sPressure, {{'T', T}, {'X', liquidHolds ? 0.0L : 1.0L}}, Psat))
                continue;
            for (real r : {0.999L, 0.99L, 0.9L, 1.001L, 1.01L, 1.1L}) {
                if (kSampled && k++ % 4 != n % 4)
                    continue;
                const real P = r * Psat;
                if (P < 1e-6L || P > f.Pmax)
                    continue;
                State st;
                if (!StateTP(f, T, P, st, false))
                    continue;
                const std::string where = "next to saturation T=" + Number(T) + " P=" + Number(P);
                const Slopes sl = SlopesAt(f, st);
                RoundTrips(f, st, where, &sl, &pairs);
            }
            for (real x : {0.001L, 0.01L, 0.5L, 0.99L, 0.999L}) {
                if ((kSampled && k++ % 4 != n % 4) || !HelmholtzSaturatedHolds(f, T, x))
                    continue;
                State st;
                if (!StateTX(f, T, x, st))
                    continue;
                const Slopes sl = SlopesAt(f, st);
                RoundTrips(f, st, "in the dome T=" + Number(T) + " x=" + Number(x), &sl, &pairs);
            }
        }
    }

    // --- the classic records against their reference equations -----------

    // The record's criterion: a state it answers lies within 10 % in v and
    // 25 kJ/kg in h (from the dilute gas at Tc) of its reference equation at
    // the same T and P, on both sides (too dense and too light), next to Tc
    // and far above it; a state it refuses is one where its own equation
    // (its kernels at that T and P) departs further, or gives no stable
    // fluid. The references the catalogue carries as Helmholtz fluids, on
    // their published equations: Ammonia (Tillner-Roth et al. 1993), Propane
    // (Younglove and Ely 1987), R22 (Wagner, Marx and Pruss 1993), R134a
    // (Tillner-Roth and Baehr 1994). The other records' references are
    // evaluated on the same grid by tools/classic_reference_states.py
    // (tests/properties/data/classic_reference_states.tsv).
    static const char* ReferenceOf(const std::string& name)
    {
        if (name == "Ammonia" || name == "R717")
            return "Ammonia_ha";
        if (name == "Propane" || name == "R290")
            return "Propane_ha";
        if (name == "R22")
            return "R22_ha";
        if (name == "R134a")
            return "R134a_ha";
        return nullptr;
    }

    static constexpr real kReducedT[] = {0.9L,   0.99L, 0.999L, 1.0L, 1.0005L, 1.001L, 1.005L, 1.01L,
                                         1.02L,  1.05L, 1.1L,   1.2L, 1.3L,    1.5L,   1.8L};
    static constexpr real kReducedP[] = {0.3L, 0.8L, 0.95L, 0.99L, 1.0L, 1.01L, 1.05L, 1.2L, 1.5L, 2.0L, 3.0L};

    // A reference's state at (T, P): v, and h from its dilute gas at the
    // record's Tc.
    struct ReferenceState {
        real v = 0, h = 0;
    };
    // A reference as the comparison takes it: its state at (T, P) (none
    // where it has none) and its saturation pressures at T (none where it
    // has one phase; a blend's bubble and dew pressures).
    struct Reference {
        std::string name;
        std::function<std::optional<ReferenceState>(real T, real P)> state;
        std::function<std::vector<real>(real T)> saturation;
        // A pure fluid's saturated liquid and vapour at T (its phase
        // equilibrium): v', h', v'', h''; none where it has none there.
        std::function<std::optional<std::array<real, 4>>(real T)> phases;
    };

    // The table of tools/classic_reference_states.py, by fluid: its states
    // (phase liquid, vapour or supercritical) and saturated phases (bubble,
    // dew), T in K, P in kPa, v in m3/kg, h in kJ/kg from the dilute gas at
    // the record's Tc.
    struct TableRow {
        real T = 0, P = 0, v = 0, h = 0;
        std::string phase;
    };
    using ReferenceTable = std::map<std::string, std::vector<TableRow>>;
    static const ReferenceTable& ReferenceStates()
    {
        static const ReferenceTable table = [] {
            ReferenceTable t;
            std::ifstream in(std::string(KAV_SOURCE_DIR) + "/tests/properties/data/classic_reference_states.tsv");
            std::string line;
            bool header = false;
            while (std::getline(in, line)) {
                if (line.empty() || line[0] == '#')
                    continue;
                if (!header) {
                    header = true;  // the column names
                    continue;
                }
                std::istringstream cells(line);
                std::string fluid, T, P, v, h, phase;
                if (!std::getline(cells, fluid, '\t') || !std::getline(cells, T, '\t') ||
                    !std::getline(cells, P, '\t') || !std::getline(cells, v, '\t') || !std::getline(cells, h, '\t') ||
                    !std::getline(cells, phase))
                    continue;
                t[fluid].push_back({std::strtold(T.c_str(), nullptr), std::strtold(P.c_str(), nullptr),
                                    std::strtold(v.c_str(), nullptr), std::strtold(h.c_str(), nullptr), phase});
            }
            return t;
        }();
        return table;
    }
    static bool Same(real a, real b) { return std::fabs(a / b - 1) <= 1e-9L; }

    // The saturated phases of the table's rows at T (bubble and dew).
    static std::function<std::optional<std::array<real, 4>>(real)> TablePhases(const std::vector<TableRow>* rows)
    {
        return [rows](real T) -> std::optional<std::array<real, 4>> {
            std::array<real, 4> p{};
            int found = 0;
            for (const TableRow& row : *rows)
                if ((row.phase == "bubble" || row.phase == "dew") && Same(row.T, T)) {
                    const std::size_t k = row.phase == "bubble" ? 0 : 2;
                    p[k] = row.v;
                    p[k + 1] = row.h;
                    found |= row.phase == "bubble" ? 1 : 2;
                }
            if (found != 3)
                return std::nullopt;
            return p;
        };
    }

    // The reference of a record: the catalogue's Helmholtz fluid, else the
    // table's states of the record's fluid; none for a record without
    // either (a finding for one whose range was measured).
    std::optional<Reference> ReferenceFor(const Fluid& f, const std::vector<Fluid>& all)
    {
        if (const char* name = ReferenceOf(f.name)) {
            const auto it = std::find_if(all.begin(), all.end(), [&](const Fluid& g) { return g.name == name; });
            if (it == all.end())
                return std::nullopt;
            const Fluid ref = *it;
            const Answer h0 = Call(ref, sEnthalpy, {{'T', f.Tc * (1 + 1e-9L)}, {'P', 1}});
            if (!h0.Ok()) {
                Find(f, kRange, std::string("no dilute gas of ") + name + " at Tc to measure h from");
                return std::nullopt;
            }
            Reference r;
            r.name = name;
            r.state = [this, ref, h0 = h0.value](real T, real P) -> std::optional<ReferenceState> {
                if (T > ref.Tmax)
                    return std::nullopt;
                const Answer v = Call(ref, sVolume, {{'T', T}, {'P', P}});
                const Answer h = Call(ref, sEnthalpy, {{'T', T}, {'P', P}});
                if (!v.Ok() || !h.Ok())
                    return std::nullopt;
                return ReferenceState{v.value, h.value - h0};
            };
            r.saturation = [this, ref](real T) {
                const Answer Psat = Call(ref, sPressure, {{'T', T}, {'X', 1}});
                return Psat.Ok() ? std::vector<real>{Psat.value} : std::vector<real>{};
            };
            // The phases from the table, where the catalogue's saturated
            // states follow ancillary equations rather than the equation's
            // own phase equilibrium (R22_ha at 0.4 Tc: 5 % in P).
            if (const auto* record = dynamic_cast<TRefrigerant*>(&Object(f)); record && record->Coefs) {
                const auto it = ReferenceStates().find(GetRefrigerantName(record->FluidNumber));
                if (it != ReferenceStates().end())
                    r.phases = TablePhases(&it->second);
            }
            return r;
        }
        auto* record = dynamic_cast<TRefrigerant*>(&Object(f));
        if (!record || !record->Coefs)
            return std::nullopt;
        const std::string fluid = GetRefrigerantName(record->FluidNumber);
        const auto it = ReferenceStates().find(fluid);
        if (it == ReferenceStates().end()) {
            if (record->Coefs->range.points > 0 || record->Coefs->range.liquidPoints > 0 ||
                record->Coefs->range.vapourPoints > 0)
                Find(f, kRange,
                     "the record's range was measured but its reference has no states in "
                     "classic_reference_states.tsv (tools/classic_reference_states.py)");
            return std::nullopt;
        }
        const std::vector<TableRow>* rows = &it->second;
        Reference r;
        r.name = fluid + " (classic_reference_states.tsv)";
        r.state = [rows](real T, real P) -> std::optional<ReferenceState> {
            for (const TableRow& row : *rows)
                if ((row.phase == "liquid" || row.phase == "vapour" || row.phase == "supercritical") &&
                    Same(row.T, T) && Same(row.P, P))
                    return ReferenceState{row.v, row.h};
            return std::nullopt;
        };
        r.saturation = [rows](real T) {
            std::vector<real> p;
            for (const TableRow& row : *rows)
                if ((row.phase == "bubble" || row.phase == "dew") && Same(row.T, T))
                    p.push_back(row.P);
            return p;
        };
        r.phases = TablePhases(rows);
        return r;
    }

    // The table's states of a fluid whose reference the catalogue carries
    // too (ammonia and propane: the same published equations, evaluated by
    // the tool on its own) against the catalogue's: the table's grid, units
    // and dilute gas as the sweep takes them.
    void TableAgainstCatalogue(const Fluid& f, const std::vector<Fluid>& all)
    {
        const char* name = ReferenceOf(f.name);
        auto* record = dynamic_cast<TRefrigerant*>(&Object(f));
        if (!name || !record || !record->Coefs)
            return;
        const auto it = ReferenceStates().find(GetRefrigerantName(record->FluidNumber));
        const auto ref = std::find_if(all.begin(), all.end(), [&](const Fluid& g) { return g.name == name; });
        if (it == ReferenceStates().end() || ref == all.end())
            return;
        const Fluid& catalogue = *ref;
        const Answer h0 = Call(catalogue, sEnthalpy, {{'T', f.Tc * (1 + 1e-9L)}, {'P', 1}});
        // The two agree where the table's state lies on the catalogue's
        // surface: its v at the table's (T, P) within 1e-4, or next to the
        // critical point (where a part in 1e6 of P moves v by a per cent)
        // its P at the table's (T, v) within 1e-5; h within 0.05 kJ/kg.
        // (The two evaluations' gas constants differ by 2e-5.)
        for (const TableRow& row : it->second) {
            if (row.phase == "bubble" || row.phase == "dew" || row.phase == "dilute gas" || row.T > catalogue.Tmax)
                continue;
            const Answer v = Call(catalogue, sVolume, {{'T', row.T}, {'P', row.P}});
            const Answer hP = Call(catalogue, sEnthalpy, {{'T', row.T}, {'P', row.P}});
            const Answer P = Call(catalogue, sPressure, {{'T', row.T}, {'V', row.v}});
            const Answer hv = Call(catalogue, sEnthalpy, {{'T', row.T}, {'V', row.v}});
            const bool byP = h0.Ok() && v.Ok() && hP.Ok() && std::fabs(v.value / row.v - 1) <= 1e-4L &&
                             std::fabs(hP.value - h0.value - row.h) <= 0.05L;
            const bool byV = h0.Ok() && P.Ok() && hv.Ok() && std::fabs(P.value / row.P - 1) <= 1e-5L &&
                             std::fabs(hv.value - h0.value - row.h) <= 0.05L;
            if (!byP && !byV)
                Find(f, kRange, "the table's " + row.phase + " T=" + Number(row.T) + " P=" + Number(row.P) + " v=" +
                                    Number(row.v) + " h=" + Number(row.h) + " against " + name + ": v " +
                                    Number(v.value) + ", h " + Number(hP.value - h0.value) + "; at its v, P " +
                                    Number(P.value) + ", h " + Number(hv.value - h0.value));
        }
    }

    // The records' criterion: v within 10 % of the reference's, h within
    // 25 kJ/kg (dh, both from their dilute gas at Tc); margin below 1 asks
    // that much inside it.
    static bool WithinCriterion(real v, real vRef, real dh, real margin = 1)
    {
        return std::fabs(v / vRef - 1) <= 0.10L * margin && std::fabs(dh) <= 25 * margin;
    }

    void AgainstReference(const Fluid& f, const std::vector<Fluid>& all)
    {
        const std::optional<Reference> ref = ReferenceFor(f, all);
        if (!ref)
            return;
        // The record's enthalpies from its dilute gas at Tc.
        const real Tc = f.Tc * (1 + 1e-9L);
        const Answer h0 = Call(f, sEnthalpy, {{'T', Tc}, {'P', 1}});
        if (!h0.Ok())
            return Find(f, kRange, "no dilute gas at Tc to measure h from");
        auto* record = dynamic_cast<TRefrigerant*>(&Object(f));
        int answered = 0, refused = 0, measured = 0;
        for (real rT : kReducedT) {
            const real T = rT * f.Tc;
            if (T > f.Tmax * (1 + 1e-9L))
                continue;
            // Within 2 % of the record's saturation pressures (bubble and
            // dew) and the reference's the phases may differ: not compared.
            std::vector<real> saturation = ref->saturation(T);
            if (T < f.Tc)
                for (real x : {1.0L, 0.0L}) {
                    const Answer Psat = Call(f, sPressure, {{'T', T}, {'X', x}});
                    if (Psat.Ok())
                        saturation.push_back(Psat.value);
                }
            for (real rP : kReducedP) {
                const real P = rP * f.Pc;
                if (!saturation.empty() && P >= 0.98L * *std::min_element(saturation.begin(), saturation.end()) &&
                    P <= 1.02L * *std::max_element(saturation.begin(), saturation.end()))
                    continue;
                const std::optional<ReferenceState> r = ref->state(T, P);
                if (!r)
                    continue;
                const Answer v = Call(f, sVolume, {{'T', T}, {'P', P}});
                const Answer h = Call(f, sEnthalpy, {{'T', T}, {'P', P}});
                const std::string at = "T=" + Number(T) + " P=" + Number(P);
                if (v.fault || h.fault) {
                    Find(f, kRange, at + ": arithmetic fault");
                    continue;
                }
                auto within = [&](real vv, real hh) { return WithinCriterion(vv, r->v, hh - r->h); };
                if (v.Ok() && h.Ok()) {
                    ++answered;
                    if (!within(v.value, h.value - h0.value))
                        Find(f, kRange, at + " answered beyond the record's criterion: v " + Number(v.value) +
                                            " against " + Number(r->v) + ", h " + Number(h.value - h0.value) +
                                            " against " + Number(r->h) + " (from the dilute gas at Tc; " + ref->name +
                                            ")");
                    continue;
                }
                // Refused: the record's own equation there, a stable fluid on
                // its gas branch, must be beyond the criterion. (A liquid
                // refused below Tc beyond its measured limit is no state to
                // compare.)
                ++refused;
                if (!record || !record->Coefs || T < f.Tc)
                    continue;
                // Its equation without its range's rows: a state the rows
                // refuse is measured, not taken as unstable because of them.
                TRefrigerantCoefRec own = *record->Coefs;
                own.range.points = 0;
                own.range.liquidPoints = 0;
                own.range.vapourPoints = 0;
                LoadRefrigerantCoefs(record->FluidNumber, own);
                const real TR = 1.8L * T, Ppsia = P / 6.894757293168361L;
                const std::int32_t saved = ErrorNumber;
                ErrorNumber = 0;
                const real vk = RefrigerantVolume(TR, Ppsia);
                const bool stable = ErrorNumber == 0 && std::fabs(RefrigerantPressure(TR, vk) - Ppsia) <= 1e-4L * Ppsia &&
                                    RefrigerantStableFrom(TR, vk) && Ppsia <= RefrigerantGasBranchLimit(TR);
                const real hk = ErrorNumber == 0 ? RefrigerantEnthalpy(TR, vk, Ppsia) : 0;
                const bool failed = ErrorNumber > 0;
                ErrorNumber = saved;
                if (failed || !stable)
                    continue;
                // The kernels' English units; h from the same dilute gas.
                ++measured;
                const real vSI = vk * 0.062427961L, hSI = hk * 2.326L;
                LoadRefrigerantCoefs(record->FluidNumber, *record->Coefs);
                ErrorNumber = 0;
                const real TcR = 1.8L * Tc;
                const real hk0 = RefrigerantEnthalpy(TcR, RefrigerantVolume(TcR, 1 / 6.894757293168361L),
                                                     1 / 6.894757293168361L) * 2.326L;
                ErrorNumber = saved;
                if (within(vSI, hSI - hk0))
                    Find(f, kRange, at + " refused (error " + std::to_string(v.error ? v.error : h.error) +
                                        ") where the record holds: v " + Number(vSI) + " against " + Number(r->v) +
                                        ", h " + Number(hSI - hk0) + " against " + Number(r->h) + " (" + ref->name +
                                        ")");
            }
        }
        std::printf("[ reference] %s against %s: %d states answered, %d refused (%d on the record's own stable "
                    "fluid)\n",
                    f.name.c_str(), ref->name.c_str(), answered, refused, measured);
    }

    // A record's saturated and two-phase states (of a pure fluid or an
    // azeotrope) against its
    // reference's phase equilibrium at the same T, mixed by the same quality
    // (the record's quality rows were measured so, by
    // tools/refrigerant_range.py): at the bottom of its range, where a
    // record's saturation pressure runs high (R134a at 0.4 Tc +47 %), and
    // next to Tc. An answered state lies within the criterion; a refused
    // one is refused with 137 and is a state whose own mixture (the
    // record's phases without its quality rows) lies beyond it, or within
    // 1 % in v or 2.5 kJ/kg in h of its edge (the rows' lines are held
    // inside the measured edges). A pseudo-pure equation's phases are its
    // liquid at its bubble and its vapour at its dew pressure (its ancillary
    // equations). (A blend with a glide has its wet state's vapour at the
    // mixture's pressure, which no mixture of the reference's bubble liquid
    // and dew vapour has: its rows hold each phase against the reference at
    // the record's own T and P, tested apart; so do R500's and R502's.)
    void WetAgainstReference(const Fluid& f, const std::vector<Fluid>& all)
    {
        auto* record = dynamic_cast<TRefrigerant*>(&Object(f));
        if (f.family != Family::Refrigerant || !record || !record->Coefs)
            return;
        // R500's and R502's reference, a mixture model, has a glide of its
        // own (bubble 51 % and 27 % above dew at 0.4 Tc): their rows hold
        // each phase against it at the record's T and P, as a blend's.
        const std::string fluid = GetRefrigerantName(record->FluidNumber);
        if (fluid == "R500" || fluid == "R502")
            return;
        const std::optional<Reference> ref = ReferenceFor(f, all);
        if (!ref || !ref->phases)
            return;
        const Answer h0 = Call(f, sEnthalpy, {{'T', f.Tc * (1 + 1e-9L)}, {'P', 1}});
        if (!h0.Ok())
            return;
        int answered = 0, refused = 0;
        for (real rT : {0.4L, 0.45L, 0.5L, 0.9L, 0.99L, 0.999L}) {
            const real T = rT * f.Tc;
            const std::optional<std::array<real, 4>> p = ref->phases(T);
            if (!p)
                continue;
            for (int k = 0; k <= 10; ++k) {
                const real x = k / 10.0L;
                const real vr = (*p)[0] + x * ((*p)[2] - (*p)[0]), hr = (*p)[1] + x * ((*p)[3] - (*p)[1]);
                const Answer v = Call(f, sVolume, {{'T', T}, {'X', x}});
                const Answer h = Call(f, sEnthalpy, {{'T', T}, {'X', x}});
                const std::string at = "T=" + Number(T) + " x=" + Number(x);
                if (v.fault || h.fault) {
                    Find(f, kRange, at + ": arithmetic fault");
                    continue;
                }
                if (v.Ok() && h.Ok()) {
                    ++answered;
                    if (!WithinCriterion(v.value, vr, h.value - h0.value - hr))
                        Find(f, kRange, at + " answered beyond the record's criterion: v " + Number(v.value) +
                                            " against " + Number(vr) + ", h " + Number(h.value - h0.value) +
                                            " against " + Number(hr) + " (" + ref->name + "'s phases)");
                    continue;
                }
                ++refused;
                const std::int32_t error = v.error ? v.error : h.error;
                if (error != 137) {
                    Find(f, kRange, at + " refused with " + std::to_string(error) + ", not 137");
                    continue;
                }
                // The record's own mixture there, its quality rows set aside
                // (T and x in the sweep's units, as the call gave them).
                const std::int32_t saved = ErrorNumber;
                real own[2] = {0, 0};
                bool ok = true;
                for (int d = 0; d < 2 && ok; ++d) {
                    ErrorNumber = 0;
                    SolveRefrigerantState(f.row, false, false, T, x, piT, piX, d == 0 ? piV : piH, 2, record->M, false);
                    ok = ErrorNumber <= 0;
                    own[d] = RefrigerantLastState[d == 0 ? 5 : 2];
                }
                ErrorNumber = saved;
                if (ok && WithinCriterion(own[0], vr, own[1] - h0.value - hr, 0.9L))
                    Find(f, kRange, at + " refused (137) where the record holds: v " + Number(own[0]) + " against " +
                                        Number(vr) + ", h " + Number(own[1] - h0.value) + " against " + Number(hr) +
                                        " (" + ref->name + "'s phases)");
            }
        }
        std::printf("[ wet      ] %s against %s's phases: %d saturated and two-phase states answered, %d refused\n",
                    f.name.c_str(), ref->name.c_str(), answered, refused);
    }

    // --- ideal gases and moist air ---------------------------------------

    // An ideal gas over the range its correlation and its published data
    // cover (Tlow to Tmax), its ends included: round trips through every
    // pair, cp > cv > 0, dh = T ds along the isobar, cp against dh/dT, and
    // transport; beyond both ends a state is refused or has cp > cv > 0.
    void IdealGas(const Fluid& f)
    {
        const Tolerances tol = TolerancesOf(f.family);
        std::vector<real> temperatures = {f.Tlow};
        for (real T : {250.0L, 300.0L, 600.0L, 1000.0L, 1500.0L, 2200.0L, 3000.0L, 3400.0L, 4000.0L, 5000.0L})
            if (T > f.Tlow && T < f.Tmax)
                temperatures.push_back(T);
        temperatures.push_back(f.Tmax);
        for (real T : temperatures) {
            for (real P : {100.0L, 10000.0L}) {
                const std::string where = "T=" + Number(T) + " P=" + Number(P);
                real h = 0, u = 0, s = 0, v = 0;
                if (!Get(f, "Enthalpy", sEnthalpy, {{'T', T}}, h) || !Get(f, "IntEnergy", sIntEnergy, {{'T', T}}, u) ||
                    !Get(f, "Entropy", sEntropy, {{'T', T}, {'P', P}}, s) ||
                    !Get(f, "Volume", sVolume, {{'T', T}, {'P', P}}, v))
                    continue;
                struct Trip {
                    const char* name;
                    std::int32_t slot;
                    Arg a, b;
                    int args;
                    real expected;
                };
                const Trip trips[] = {
                    {"T(h)", sTemperature, {'H', h}, {}, 1, T},       {"T(u)", sTemperature, {'U', u}, {}, 1, T},
                    {"T(P,s)", sTemperature, {'P', P}, {'S', s}, 2, T}, {"T(P,v)", sTemperature, {'P', P}, {'V', v}, 2, T},
                    {"T(s,v)", sTemperature, {'S', s}, {'V', v}, 2, T}, {"P(T,s)", sPressure, {'T', T}, {'S', s}, 2, P},
                    {"P(T,v)", sPressure, {'T', T}, {'V', v}, 2, P},   {"P(s,v)", sPressure, {'S', s}, {'V', v}, 2, P},
                };
                for (const Trip& t : trips) {
                    const Answer r = t.args == 1 ? Call(f, t.slot, {t.a}) : Call(f, t.slot, {t.a, t.b});
                    if (!r.Ok())
                        Find(f, kRoundTrip, where + " " + t.name + " refused: error " + std::to_string(r.error) +
                                                (r.fault ? ", arithmetic fault" : ""));
                    else
                        Compare(f, kRoundTrip, where + " " + t.name, r.value, t.expected, tol.T * t.expected);
                }
                const Answer cp = Call(f, sSpecHeat, {{'T', T}});
                const Answer k = Call(f, sIsentropicIndex, {{'T', T}});
                if (!cp.Ok() || !(cp.value > 0) || !k.Ok() || !(k.value > 1))
                    Find(f, kSigns, where + " cp " + Number(cp.value) + ", cp/cv " + Number(k.value) + " error " +
                                        std::to_string(cp.error ? cp.error : k.error));
                // dh = T ds at constant P, and cp = dh/dT, inward at the ends.
                const real dT = (T == f.Tmax ? -1e-5L : 1e-5L) * T;
                real h2 = 0, s2 = 0;
                if (Get(f, "Enthalpy", sEnthalpy, {{'T', T + dT}}, h2) &&
                    Get(f, "Entropy", sEntropy, {{'T', T + dT}, {'P', P}}, s2)) {
                    const real dh = h2 - h, Tds = (T + dT / 2) * (s2 - s);
                    if (!(std::fabs(dh - Tds) <= tol.gibbs * std::fabs(dh)))
                        Find(f, kGibbs, where + ": dh " + Number(dh) + " against T ds " + Number(Tds));
                    if (cp.Ok() && !(std::fabs(cp.value - dh / dT) <= tol.heat * std::fabs(dh / dT)))
                        Find(f, kGibbs, where + ": cp " + Number(cp.value) + " against dh/dT " + Number(dh / dT));
                }
                for (std::int32_t slot : {sViscosity, sConductivity}) {
                    const Answer t = Call(f, slot, {{'T', T}});
                    if (t.error == 0 ? !(t.value > 0) : !TransportDeclined(t.error))
                        Find(f, kSigns, where + " transport " + Number(t.value) + " error " + std::to_string(t.error));
                }
            }
        }
        for (real T : {0.6L * f.Tlow, 1.5L * f.Tmax}) {
            const std::string where = "beyond the range T=" + Number(T);
            const Answer cp = Call(f, sSpecHeat, {{'T', T}});
            const Answer k = Call(f, sIsentropicIndex, {{'T', T}});
            const Answer h = Call(f, sEnthalpy, {{'T', T}});
            if (cp.fault || k.fault || h.fault || (cp.Ok() && !(cp.value > 0)) || (k.Ok() && !(k.value > 1)))
                Find(f, kRange, where + ": cp " + Number(cp.value) + ", cp/cv " + Number(k.value) + ", errors " +
                                    std::to_string(cp.error) + ", " + std::to_string(k.error) +
                                    (cp.fault || k.fault || h.fault ? ", arithmetic fault" : ""));
        }
    }

    void MoistAir(const Fluid& f)
    {
        const real P = 101.325L;
        // The counts: saturated air's dew point and wet bulb are its own
        // temperature (ASHRAE), at 0 C too, where the saturation pressure
        // over ice meets the one over liquid water (air of 0.99999 there has
        // its vapour pressure between the two branches'; elsewhere its dew
        // point and wet bulb lie within 1e-3 K of T).
        for (const auto& [T, R] : {std::pair{253.15L, 1.0L}, {263.15L, 1.0L}, {273.15L, 1.0L}, {283.15L, 1.0L},
                                   {298.15L, 1.0L}, {313.15L, 1.0L}, {253.15L, 0.99999L}, {273.15L, 0.99999L},
                                   {298.15L, 0.99999L}}) {
            const Answer w = Quiet(f, sHumRat, {{'T', T}, {'P', P}, {'R', R}});
            if (!w.Ok())
                continue;
            for (const auto& [slot, name] : {std::pair<std::int32_t, const char*>{sDewPoint, "DewPoint"},
                                             std::pair<std::int32_t, const char*>{sWetBulb, "WetBulb"}}) {
                PairCounts& c = pairCounts_[FamilyName(f.family)][std::string(name) + "(T,P,w)"];
                ++c.asked;
                constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
                std::feclearexcept(FE_ALL_EXCEPT);
                Answer r;
                r.value = CallSlot(Object(f), slot, {{'T', T}, {'P', P}, {'W', w.value}});
                r.error = ErrorNumber;
                r.fault = std::fetestexcept(kFaults) != 0;
                ErrorNumber = 0;
                const std::string call = std::string(name) + "(T=" + Number(T) + ", P=" + Number(P) +
                                         ", w=" + Number(w.value) + ") of saturated air";
                if (!r.Ok()) {
                    // RelHum of the same inputs answers: the direct state.
                    ++c.refusedAnswerable;
                    pairExamples_[FamilyName(f.family)]["refused where the direct pair answers"].push_back(
                        call + ": error " + std::to_string(r.error));
                    if (NamesNoLimit(r)) {
                        ++c.noLimit;
                        pairExamples_[FamilyName(f.family)]["refused naming no limit"].push_back(
                            call + ": error " + std::to_string(r.error));
                    }
                } else if (!(std::fabs(r.value - T) <= 0.1L)) {
                    ++c.off;
                    pairExamples_[FamilyName(f.family)]["off the reference"].push_back(call + ": " + Number(r.value));
                }
            }
        }
        for (real T : {280.0L, 300.0L, 320.0L}) {
            for (real R : {0.1L, 0.5L, 0.9L}) {
                const std::string where = "T=" + Number(T) + " R=" + Number(R);
                real w = 0, h = 0, v = 0, cp = 0, dew = 0, wet = 0;
                if (!Get(f, "HumRat", sHumRat, {{'T', T}, {'P', P}, {'R', R}}, w) ||
                    !Get(f, "Enthalpy", sEnthalpy, {{'T', T}, {'P', P}, {'R', R}}, h) ||
                    !Get(f, "Volume", sVolume, {{'T', T}, {'P', P}, {'R', R}}, v) ||
                    !Get(f, "SpecHeat", sSpecHeat, {{'T', T}, {'P', P}, {'R', R}}, cp) ||
                    !Get(f, "DewPoint", sDewPoint, {{'T', T}, {'P', P}, {'R', R}}, dew) ||
                    !Get(f, "WetBulb", sWetBulb, {{'T', T}, {'P', P}, {'R', R}}, wet))
                    continue;
                if (!(v > 0) || !(cp > 0) || !(dew <= wet + 1e-6L) || !(wet <= T + 1e-6L))
                    Find(f, kSigns, where + ": v " + Number(v) + ", cp " + Number(cp) + ", dew point " + Number(dew) +
                                ", wet bulb " + Number(wet));
                real back = 0;
                if (Get(f, "RelHum", sRelHum, {{'T', T}, {'P', P}, {'W', w}}, back))
                    Compare(f, kRoundTrip, where + " R(T,P,w)", back, R, 1e-6L);
                if (Get(f, "Temperature", sTemperature, {{'H', h}, {'P', P}, {'W', w}}, back))
                    Compare(f, kRoundTrip, where + " T(h,P,w)", back, T, 1e-6L * T);
                if (Get(f, "HumRat", sHumRat, {{'T', T}, {'P', P}, {'D', dew}}, back))
                    Compare(f, kRoundTrip, where + " w(T,P,D)", back, w, 1e-5L * w);
                if (Get(f, "HumRat", sHumRat, {{'T', T}, {'P', P}, {'B', wet}}, back))
                    Compare(f, kRoundTrip, where + " w(T,P,B)", back, w, 1e-5L * w);
                for (std::int32_t slot : {sViscosity, sConductivity}) {
                    const Answer t = Call(f, slot, {{'T', T}, {'P', P}, {'R', R}});
                    if (t.error == 0 ? !(t.value > 0) : !TransportDeclined(t.error))
                        Find(f, kSigns, where + " transport " + Number(t.value) + " error " + std::to_string(t.error));
                }
            }
        }
    }

    // --- every pair against the reference: counts -------------------------
    // The states users meet every day and the saturated states every table
    // lists, given to a real fluid through every pair it accepts with the
    // values of the reference's state (Water and Steam: IAPWS-95's, through
    // Steam_IAPWS; every other family: its own direct state, (T, P) or
    // (T, x), by another call), counted by family and pair: the answers off
    // the reference at textbook tolerances (T 0.1 K; P and v 0.5 %; h 0.5 %
    // or 1 kJ/kg; s 0.5 % or 0.002 kJ/kg-K), the refusals of states the
    // family's direct pair answers, and the refusals that name no limit
    // ("did not converge", an arithmetic fault). The counts measure the
    // families (Water's correlations lie off IAPWS-95 by their own
    // accuracy); they are printed, not findings.
    struct PairCounts {
        int asked = 0, off = 0, refusedAnswerable = 0, noLimit = 0;
    };
    std::map<std::string, std::map<std::string, PairCounts>> pairCounts_;  // family, pair
    std::map<std::string, std::map<std::string, std::vector<std::string>>> pairExamples_;  // family, count

    // A refusal that says what limit the values pass names one; these do
    // not: did not converge (48, 145, 210, 213, 383), an arithmetic fault of
    // the formulation (4, 5, 6, 8, 11, 317-319), "no state with these values
    // of T and h" (206) and "not available for these conditions" (142).
    static bool NamesNoLimit(const Answer& a)
    {
        static const std::set<std::int32_t> none = {4, 5, 6, 8, 11, 48, 142, 145, 206, 210, 213, 317, 318, 319, 383};
        return a.fault || none.count(a.error) > 0;
    }

    // The answer of one call, with the arithmetic faults it raised; nothing
    // is judged or counted.
    Answer Quiet(const Fluid& f, std::int32_t slot, std::initializer_list<Arg> args)
    {
        constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
        std::feclearexcept(FE_ALL_EXCEPT);
        Answer a;
        a.value = CallSlot(Object(f), slot, args);
        a.error = ErrorNumber;
        a.fault = std::fetestexcept(kFaults) != 0;
        ErrorNumber = 0;
        return a;
    }

    // The reference's state at T and P, or T and x; false where it has none.
    bool ReferenceStateAt(const Fluid& ref, real T, Arg second, State& st)
    {
        st = State{};
        st.T = T;
        (second.letter == 'P' ? st.P : st.x) = second.value;
        const std::pair<std::int32_t, real*> all[] = {{sPressure, &st.P}, {sEnthalpy, &st.h}, {sIntEnergy, &st.u},
                                                      {sEntropy, &st.s},  {sVolume, &st.v},   {sQuality, &st.x}};
        for (const auto& [slot, value] : all) {
            if ((slot == sPressure && second.letter == 'P') || (slot == sQuality && second.letter == 'X'))
                continue;
            const Answer a = Quiet(ref, slot, {{'T', T}, second});
            if (!a.Ok())
                return false;
            *value = a.value;
        }
        return true;
    }

    // The states of a fluid the counts give through its pairs: by
    // temperature from its lowest to 0.995 Tc (each in SI: K, kPa) the
    // saturated liquid and vapour, a wet state, the liquid beside and well
    // above its saturation pressure, the vapour beside and far below it;
    // beyond Tc a few states below and above Pc.
    std::vector<std::pair<real, Arg>> CountedStates(const Fluid& f, const Fluid& ref)
    {
        const real Tc = std::min(f.Tc, ref.Tc), Pc = f.Pc;
        std::vector<real> temperatures;
        const std::vector<real> fractions = kSampled ? std::vector<real>{0.4L} : std::vector<real>{0.001L, 0.2L, 0.4L, 0.6L, 0.8L};
        for (real r : fractions)
            temperatures.push_back(f.Tlow + r * (Tc - f.Tlow));
        for (real r : kSampled ? std::vector<real>{0.95L} : std::vector<real>{0.9L, 0.95L, 0.98L, 0.995L})
            if (r * Tc > f.Tlow)
                temperatures.push_back(r * Tc);
        // Water's: the triple point, 7 C, 100 C, 200 C and next to Tc.
        if (HeldToIapws95(f) && !kSampled)
            for (real T : {273.16L, 280.15L, 373.15L, 473.15L, 643.86052L})
                temperatures.push_back(T);
        std::vector<std::pair<real, Arg>> states;
        for (real T : temperatures) {
            const Answer Ps = Quiet(ref, sPressure, {{'T', T}, {'X', 0}});
            if (!Ps.Ok())
                continue;
            const std::vector<real> qualities = kSampled ? std::vector<real>{0, 1} : std::vector<real>{0, 0.5L, 1};
            for (real x : qualities)
                states.push_back({T, {'X', x}});
            std::vector<real> pressures = {1.05L * Ps.value, 0.01L * Ps.value};
            if (!kSampled) {
                pressures.push_back(std::min(f.Pmax, Ps.value + 0.5L * Pc));
                pressures.push_back(0.95L * Ps.value);
            }
            for (real P : pressures)
                if (P <= f.Pmax)
                    states.push_back({T, {'P', P}});
        }
        for (real r : kSampled ? std::vector<real>{1.05L} : std::vector<real>{1.05L, 1.5L}) {
            const real T = r * f.Tc;
            if (T > f.Tmax)
                continue;
            for (real p : kSampled ? std::vector<real>{2.0L} : std::vector<real>{0.5L, 2.0L})
                if (p * Pc <= f.Pmax)
                    states.push_back({T, {'P', p * Pc}});
        }
        return states;
    }

    void CountPairs(const Fluid& f)
    {
        const Fluid& ref = HeldToIapws95(f) && iapws_ ? *iapws_ : f;
        const std::string family = FamilyName(f.family);
        auto example = [&](const char* count, const std::string& text) {
            std::vector<std::string>& list = pairExamples_[family][count];
            if (list.size() < (std::getenv("KAV_SWEEP_ALL_CASES") ? 1000000u : 12u))
                list.push_back(f.name + ": " + text);
        };
        static constexpr const char* kPairs[] = {"TP", "TH", "TU", "TS", "TV", "TX", "PH", "PU", "PS", "PV", "PX",
                                                 "HS", "HV", "HX", "US", "UV", "UX", "SV", "SX", "VX"};
        for (const auto& [T, second] : CountedStates(f, ref)) {
            State st;
            if (!ReferenceStateAt(ref, T, second, st))
                continue;
            const bool wet = second.letter == 'X';
            const Answer direct = Quiet(f, sVolume, {{'T', T}, second});
            const std::string state = "state T=" + Number(T) + " " + second.letter + "=" + Number(second.value);
            for (const char* pair : kPairs) {
                const char a = pair[0], b = pair[1];
                // A quality is given only of a saturated or wet state; T and
                // P do not fix one.
                if ((b == 'X' && !wet) || (wet && a == 'T' && b == 'P'))
                    continue;
                auto letter = [](char l) { return l == 'T' || l == 'P' ? l : static_cast<char>(std::tolower(l)); };
                PairCounts& c = pairCounts_[family][std::string(1, letter(a)) + ", " + letter(b)];
                ++c.asked;
                const Arg first{a, st.Value(a)}, next{b, st.Value(b)};
                const std::string call = std::string("(") + a + "=" + Number(first.value) + ", " + b + "=" +
                                         Number(next.value) + ") of the " + state;
                // A liquid's pressure is what no pair without P fixes to
                // 0.5 % (its h, u, s and v hardly move with it; the classic
                // families' liquid keeps the saturated liquid's v, u and s
                // at every P): it is not compared, its other values are.
                const bool liquidSide = st.x == -100 || st.x == 0;
                std::vector<char> outputs;
                for (char o : {'T', 'P', 'V', 'H', 'S'})
                    if (o != a && o != b && outputs.size() < 3 && !(o == 'P' && liquidSide))
                        outputs.push_back(o);
                bool refused = false, off = false;
                std::string offText;
                for (char o : outputs) {
                    const std::int32_t slot = o == 'T'   ? sTemperature
                                              : o == 'P' ? sPressure
                                              : o == 'V' ? sVolume
                                              : o == 'H' ? sEnthalpy
                                                         : sEntropy;
                    const Answer r = Quiet(f, slot, {first, next});
                    if (!r.Ok()) {
                        refused = true;
                        if (direct.Ok()) {
                            ++c.refusedAnswerable;
                            example("refused where the direct pair answers",
                                    call + ": error " + std::to_string(r.error) + (r.fault ? ", arithmetic fault" : ""));
                        }
                        if (NamesNoLimit(r)) {
                            ++c.noLimit;
                            example("refused naming no limit",
                                    call + ": error " + std::to_string(r.error) + (r.fault ? ", arithmetic fault" : ""));
                        }
                        break;
                    }
                    const real want = st.Value(o);
                    const real d = std::fabs(r.value - want);
                    const bool within = o == 'T'   ? d <= 0.1L
                                        : o == 'H' ? d <= std::max<real>(0.005L * std::fabs(want), 1)
                                        : o == 'S' ? d <= std::max<real>(0.005L * std::fabs(want), 0.002L)
                                                   : d <= 0.005L * std::fabs(want);
                    if (!within && !off) {
                        off = true;
                        offText = std::string(1, o) + " " + Number(r.value) + " against " + Number(want);
                    }
                }
                if (!refused && off) {
                    ++c.off;
                    example("off the reference", call + ": " + offText);
                }
            }
        }
    }

    // The counts of the families swept, by pair, with the first cases of
    // each count.
    void ReportCounts()
    {
        for (const auto& [family, pairs] : pairCounts_) {
            PairCounts total;
            for (const auto& [pair, c] : pairs) {
                std::printf("[ counts   ] %s (%s): %d asked, %d off the reference, %d refused where the direct pair "
                            "answers, %d refused naming no limit\n",
                            family.c_str(), pair.c_str(), c.asked, c.off, c.refusedAnswerable, c.noLimit);
                total.asked += c.asked;
                total.off += c.off;
                total.refusedAnswerable += c.refusedAnswerable;
                total.noLimit += c.noLimit;
            }
            std::printf("[ counts   ] %s, every pair: %d asked, %d off the reference, %d refused where the direct pair "
                        "answers, %d refused naming no limit\n",
                        family.c_str(), total.asked, total.off, total.refusedAnswerable, total.noLimit);
            for (const auto& [count, list] : pairExamples_[family])
                for (const std::string& text : list)
                    std::printf("[ case     ] %s, %s: %s\n", family.c_str(), count.c_str(), text.c_str());
        }
    }

    // --- the table --------------------------------------------------------

    std::vector<Fluid> Catalogue()
    {
        std::vector<Fluid> fluids;
        for (std::int32_t row = 1; row <= kBuiltinSubstanceCount; ++row) {
            Fluid f;
            f.row = row;
            f.name = SubstanceTable[static_cast<std::size_t>(row)].Name;
            TSubstance& s = Object(f);
            auto constant = [&](std::int32_t slot) { return CallSlot(s, slot, {}); };
            if (auto* h = dynamic_cast<THelmholtzFluid*>(&s)) {
                f.family = Family::Helmholtz;
                f.Tlow = h->Tmin;
                f.Tc = h->Tc;
                f.Tmax = h->Tmax;
                f.Pc = h->Pc;
                f.Pmax = h->Pmax;
            } else if (dynamic_cast<TSteamNBS*>(&s)) {
                // The formulation's range: to 1073 K and 100 MPa.
                f = {f.name, row, Family::SteamNBS, 273.16L, constant(sTcrit), 1073.15L, constant(sPcrit), 100000};
            } else if (dynamic_cast<TWater*>(&s)) {
                // Its correlations stop at 350 bar (error 151).
                f = {f.name, row, Family::Water, 273.16L, constant(sTcrit), 900, constant(sPcrit), 34000};
            } else if (auto* r = dynamic_cast<TRefrigerant*>(&s)) {
                // From the bottom of the record's range (0.4 Tc where it
                // names none; a part in 1e6 above it) to its top (1.5 Tc
                // where it names none) and 3 Pc; above Tc its density limit
                // is part of what MartinHouReaches takes.
                const real Tc = constant(sTcrit), Pc = constant(sPcrit);
                const real top = r->Coefs ? static_cast<real>(r->Coefs->range.tmaxFactor) : 1.5L;
                f = {f.name, row, r->IsBlend ? Family::Blend : Family::Refrigerant, (r->Coefs ? static_cast<real>(r->Coefs->range.tminFactor) : 0.4L) * Tc * (1 + 1e-6L), Tc, top * Tc, Pc,
                     3 * Pc};
            } else if (dynamic_cast<TMoistAir*>(&s)) {
                f.family = Family::MoistAir;
            } else if (auto* g = dynamic_cast<TIdealGas*>(&s)) {
                // From the lowest temperature its published data (or its
                // correlation, where it holds lower) reach to the top of
                // the data; Air, without data, over its correlation's range
                // from where its cp holds.
                const IdealGasCorrelation* c = FindIdealGasCorrelation(g->GasId);
                if (!c)
                    continue;
                f.family = Family::IdealGas;
                f.Tlow = c->Lowest();
                f.Tmax = c->HasPublishedData() ? c->Highest() : c->high;
            } else {
                continue;
            }
            ErrorNumber = 0;
            fluids.push_back(f);
        }
        return fluids;
    }

    // --- the saturated liquid as tables print it ------------------------
    // The saturated liquid of (T, x = 0) given back through every pair of v
    // (and (T, v)), its values as a table prints them: v to four digits,
    // rounded down and up, h and u to 0.01 kJ/kg, s to 1e-4 kJ/kg-K, P to
    // five digits; and to twelve digits, as the program gives them. Where a
    // family's liquid keeps the saturated liquid's volume at every pressure
    // (Water, the refrigerants) the printed row is that saturated liquid
    // (rounded down no liquid has the pair): T within 0.05 K (what the
    // rounding of h, u or s moves it), P within 0.3 %, the quality 0 (to
    // what a volume rounded up leaves). Where the liquid is compressible
    // (NBS steam, the Helmholtz fluids) a printed row is the state of its
    // printed values, a compressed liquid or a wet state, which the door
    // judges; the row to twelve digits is the saturated liquid, T within
    // 1e-3 K and P within 1e-4 (R134a_ha's from (h, v) came back 46 % high
    // at 243.15 K, a liquid 33 mK colder with the same h and v).
    void SaturatedLiquidFromTables(const Fluid& f, int n)
    {
        const bool fixedVolume =
            f.family == Family::Water || f.family == Family::Refrigerant || f.family == Family::Blend;
        auto digits = [](real value, int count, int direction) {
            if (value == 0)
                return value;
            const real scale = std::pow(10.0L, std::floor(std::log10(std::fabs(value))) - (count - 1));
            const real q = value / scale;
            return (direction < 0 ? std::floor(q) : direction > 0 ? std::ceil(q) : std::round(q)) * scale;
        };
        auto step = [](real value, real unit) { return std::round(value / unit) * unit; };
        int k = 0;
        for (real r : {0.5L, 0.6L, 0.7L, 0.8L, 0.9L}) {
            const real T = std::max(f.Tlow * 1.02L, r * f.Tc);
            if (!(T < 0.9L * f.Tc) && r != 0.9L)
                continue;
            if (kSampled && k++ % 2 != n % 2)
                continue;
            // Water's rows hold its saturated states from the triple point.
            if (f.family == Family::Water && T < 273.16L)
                continue;
            State st;
            if (!StateTX(f, T, 0, st, false))
                continue;
            const std::string where = "saturated liquid T=" + Number(T);
            struct Given {
                const char* how;
                real P, h, u, s, v;
                bool printed;
            };
            std::vector<Given> rows = {{"to twelve digits", digits(st.P, 12, 0), digits(st.h, 12, 0),
                                        digits(st.u, 12, 0), digits(st.s, 12, 0), digits(st.v, 12, 0), false}};
            for (int direction : {-1, 1})
                rows.push_back({direction < 0 ? "printed, v rounded down" : "printed, v rounded up",
                                digits(st.P, 5, 0), step(st.h, 0.01L), step(st.u, 0.01L), step(st.s, 1e-4L),
                                digits(st.v, 4, direction), true});
            for (const Given& g : rows) {
                for (const Arg first : {Arg{'T', T}, Arg{'P', g.P}, Arg{'H', g.h}, Arg{'U', g.u}, Arg{'S', g.s}}) {
                    const std::initializer_list<Arg> args = {first, {'V', g.v}};
                    const std::string label = where + " " + g.how + " from (" + first.letter + ", V)";
                    const Answer x = Call(f, sQuality, args);
                    if (g.printed && !fixedVolume)
                        continue;  // the state of the printed values: the door's to judge
                    // Water's saturated states found from a pair are judged
                    // against IAPWS-95's state of the same values, by its
                    // measured bands (WaterPairsAgainstReference).
                    if (f.family == Family::Water && x.error == 137 && first.letter != 'T')
                        continue;
                    if (!x.Ok()) {
                        Find(f, kState, label + " refused: error " + std::to_string(x.error));
                        continue;
                    }
                    const real Tback = Quiet(f, sTemperature, args).value, Pback = Quiet(f, sPressure, args).value;
                    ++checks_;
                    const real dT = g.printed ? 0.05L : 1e-3L, dP = g.printed ? 3e-3L : 1e-4L;
                    // P given to five digits leaves T within what that moves
                    // it; NBS steam's saturation temperature of a pressure is
                    // its correlation's, beside its phase equilibrium.
                    const real dTP = first.letter == 'P' ? dT + (g.printed ? 1e-5L * T : 0) +
                                                               (f.family == Family::SteamNBS ? kNBSSaturationOffset : 0)
                                                         : dT;
                    // A compressible liquid's saturated state may come back
                    // as the liquid beside it (its mark -100), at its T and P.
                    const bool saturated = std::fabs(x.value) <= 1e-3L || (!fixedVolume && x.value == -100);
                    if (!saturated || !(std::fabs(Tback - T) <= dTP) ||
                        !(std::fabs(Pback / st.P - 1) <= (first.letter == 'P' ? 1e-4L : dP)))
                        Find(f, kRoundTrip, label + " answered T=" + Number(Tback) + " P=" + Number(Pback) +
                                                " x=" + Number(x.value) + " (P " + Number(st.P) + ")");
                }
            }
        }
    }

    void Sweep(Family family)
    {
        int count = 0;
        const std::vector<Fluid> catalogue = Catalogue();
        for (const Fluid& g : catalogue)
            if (g.name == "Steam_IAPWS")
                iapws_ = g;
        for (const Fluid& f : catalogue) {
            if (f.family != family && !(family == Family::Refrigerant && f.family == Family::Blend))
                continue;
            switch (f.family) {
            case Family::IdealGas: IdealGas(f); break;
            case Family::MoistAir: MoistAir(f); break;
            default: RealFluid(f, count); break;
            }
            if (f.family == Family::Refrigerant || f.family == Family::Blend) {
                AgainstReference(f, catalogue);
                WetAgainstReference(f, catalogue);
                TableAgainstCatalogue(f, catalogue);
            }
            if (f.family == Family::Water && f.name == "Water") {
                WaterAgainstReference(f);
                WaterPairsAgainstReference(f);
            }
            // Steam is judged as Water is (one of its three names suffices).
            if (f.family == Family::SteamNBS && f.name == "Steam") {
                WaterAgainstReference(f);
                WaterPairsAgainstReference(f);
            }
            if (f.family != Family::IdealGas && f.family != Family::MoistAir)
                SaturatedLiquidFromTables(f, count);
            if (f.family == Family::Helmholtz) {
                HelmholtzSaturationAgainstEquilibrium(f, count);
                HelmholtzNextToSaturation(f, count);
            }
            if (f.family != Family::IdealGas && f.family != Family::MoistAir)
                CountPairs(f);
            swept_.insert(f.name);
            ++count;
        }
        EXPECT_GT(count, 0) << FamilyName(family);
        ReportCounts();
        Report(family);
    }
};

TEST_F(PropertySweep, IdealGases) { Sweep(Family::IdealGas); }
TEST_F(PropertySweep, MoistAir) { Sweep(Family::MoistAir); }
TEST_F(PropertySweep, Water) { Sweep(Family::Water); }
TEST_F(PropertySweep, SteamNBS) { Sweep(Family::SteamNBS); }
TEST_F(PropertySweep, RefrigerantsAndBlends) { Sweep(Family::Refrigerant); }
TEST_F(PropertySweep, HelmholtzFluids) { Sweep(Family::Helmholtz); }

} // namespace
} // namespace kav
