// The property-plot lines of Water and NBS steam. Both follow one scheme,
// code for code; they differ in working units (F, psia, Btu/lbm for Water;
// K, kPa, kJ/kg for steam), state solver, constants, some point counts and
// the way a few lines close near the critical point, where the older
// saturation correlations fail and fixed points stand in for them.
#include "properties/classic/steam_nbs.h"
#include "properties/classic/steam_nbs_formulation.h"
#include "properties/classic/water.h"
#include "properties/classic/water_correlations.h"
#include "properties/plot_curves.h"

#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

#include <cmath>

namespace kav {

namespace {

struct FixedPoint {
    real x, y;
};

class WaterPlotter {
public:
    WaterPlotter(bool steam, std::int32_t plotType) : steam_(steam), axes_(PlotAxesOf(plotType))
    {
        if (steam) {
            Tlo = 280;
            Tc = 647.134L;
            Plo = 5;
            Pc = 22064;
            Phs1 = 19857.6L;
            Phs2 = 1;
            Ptop = 81500;
            vc = 0.0031059L;
            sc = 4.4298L;
            hcHs = 2100;
        } else {
            Tlo = 40;
            Tc = 705.44L;
            Plo = 1;
            Pc = 3200;
            Phs1 = 2880;
            Phs2 = 0.1L;
            Ptop = 4800;
            vc = 0.05078L;
            sc = 1.058L;
            hcHs = 890;
        }
        Ttop = Tc + 0.8L * (Tc - Tlo);
        Tsc = Tc - 0.05L * (Tc - Tlo);
        Tq = 0.95L * Tc;
        Pq = Plo + 0.9L * (Pc - Plo);
    }

    // Constants in working units.
    real Tlo, Tc, Plo, Pc, Ttop, Tsc, Tq, Pq, Phs1, Phs2, Ptop, vc, sc;
    real hcHs;  // the critical enthalpy that closes the h-s dome

    // A working value in the user's units.
    real User(std::int32_t kind, real x) const
    {
        if (steam_) {
            PropertyConversionOn = true;
            ConvertPropertyFromSI(kind, x);
        } else {
            ConvertOldFluidOutput(-kind, x, kWaterMolarMass);
        }
        return x;
    }
    // A fixed per-mass entropy or enthalpy of steam: the SI converter never
    // applies the molar basis.
    real UserFixed(std::int32_t kind, real x) const
    {
        x = User(kind, x);
        if (steam_ && (kind == piH || kind == piS) && UnitSystem.MolarBasis())
            x = x * kWaterMolarMass;
        return x;
    }
    // A user's value in working units.
    real Working(std::int32_t kind, real x) const
    {
        if (steam_) {
            PropertyConversionOn = true;
            ConvertPropertyToSI(kind, x);
        } else {
            ConvertOldFluidInput(-kind, x, kWaterMolarMass);
        }
        return x;
    }
    real SatPressure(real T) const { return steam_ ? 1000 * SteamNBSSatPressure(T) : WaterSatPressure(T); }
    real SatTemperature(real P) const { return steam_ ? SteamNBSSatTemperature(P) : WaterSatTemperature(P); }

    // One state from two user values; true when it succeeded.
    bool State(std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        const std::int32_t dependent = PlotDependentProperty(i1, i2);
        if (steam_)
            SolveSteamNBSState(false, 2, dependent, i1, i2, v1, v2, false);
        else
            SolveWaterState(false, 2, dependent, i1, i2, v1, v2, false);
        return ErrorNumber <= 0;
    }
    real Last(std::int32_t k) const
    {
        return (steam_ ? SteamNBSLastState : WaterLastState)[static_cast<std::size_t>(k - 1)];
    }

    // A point of a line without checks: the error cleared, Escape polled,
    // the state's two axis values stored (the previous point again when the
    // state failed).
    void Unchecked(PlotLine& line, std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        ErrorNumber = 0;
        CheckForUserBreak();
        if (State(i1, v1, i2, v2))
            line.Add(Last(axes_.x), Last(axes_.y));
        else
            line.RepeatLast();
    }
    // A point of a checked line: appended only when its state succeeded.
    void Checked(PlotLine& line, std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        ErrorNumber = 0;
        CheckForUserBreak();
        if (State(i1, v1, i2, v2))
            line.Add(Last(axes_.x), Last(axes_.y));
    }
    void Fixed(PlotLine& line, std::int32_t xKind, std::int32_t yKind, const FixedPoint& p) const
    {
        line.Add(UserFixed(xKind, p.x), UserFixed(yKind, p.y));
    }

    bool steam_;
    PlotAxisProperties axes_;
};

void MakeWaterPlotCurve(bool steam, std::int32_t code, std::int32_t& index, PlotCurveValues& values,
                        std::int32_t& nPoints, std::vector<real>& xOut, std::vector<real>& yOut)
{
    const WaterPlotter w(steam, code / 10);
    const PlotAxisProperties axes = w.axes_;
    const auto T = [&w](real working) { return w.User(piT, working); };
    const auto P = [&w](real working) { return w.User(piP, working); };
    PlotLine line;
    const auto lineValue = [&]() { return values[static_cast<std::size_t>(index)]; };
    const auto suggestionsOnly = [&]() {
        xOut.clear();
        yOut.clear();
    };
    // The rounded grid of suggested entropies over count entries.
    const auto roundedGrid = [&](real first, real last, int count) {
        values[1] = RoundHalfEven(10 * first) / 10;
        const real step = RoundHalfEven(10 * (last - values[1]) / count) / 10;
        for (int k = 1; k < count; ++k)
            values[k + 1] = values[k] + step;
    };

    switch (code) {
    case kPlotSetupCode:
        index = 4;
        values[1] = 18;
        values[2] = T(w.Tc);
        values[3] = P(w.Pc);
        values[4] = w.User(piV, w.vc);
        return;

    // ---- Suggested values ----
    case 10:
    case 20:
        index = 4;
        for (int i = 1; i <= 4; ++i)
            values[i] = P(w.SatPressure(w.Tc - (w.Tc - w.Tlo) * values[i]));
        suggestionsOnly();
        return;
    case 60:
        index = 4;
        values[1] = P(w.Phs1);
        values[4] = P(w.Phs2);
        for (int k = 2; k <= 3; ++k)
            values[k] = LogFraction(values[1], values[4], real(k - 1) / 3);
        suggestionsOnly();
        return;
    case 30:
    case 40:
        index = 4;
        for (int i = 1; i <= 4; ++i)
            values[i] = T(w.SatTemperature(w.Pc * std::pow(w.Plo / w.Pc, values[i])));
        suggestionsOnly();
        return;
    case 15: {
        index = 6;
        ErrorNumber = 0;
        w.State(piT, T(w.Tlo), piX, steam ? 0 : 0.0001L);
        values[1] = w.Last(piV);
        w.State(piT, T(w.Tlo), piX, 1);
        const real vg = w.Last(piV);
        for (int k = 1; k <= 5; ++k)
            values[k + 1] = LogFraction(values[1], vg, real(k) / 6);
        suggestionsOnly();
        return;
    }
    case 25:
    case 35: {
        index = 4;
        const real s1 = w.UserFixed(piS, steam ? 5.0L : 1.195L);
        const real s4 = code == 25 ? w.UserFixed(piS, steam ? 6.5L : 1.553L) : w.UserFixed(piS, steam ? 9.5L : 2.63L);
        roundedGrid(s1, s4, 4);
        suggestionsOnly();
        return;
    }
    case 45: {
        index = 6;
        for (int i = 1; i <= 6; ++i) {
            ErrorNumber = 0;
            w.State(piP, P(w.Pc * std::pow(w.Plo / w.Pc, (i - 0.5L) / 6)), piX, 1);
            values[i] = w.Last(piS);
        }
        roundedGrid(values[1], values[6], 6);
        suggestionsOnly();
        return;
    }

    // ---- Saturated liquid ----
    case 11:
    case 61: {
        const int n = steam ? 14 : 12;
        for (int i = 1; i <= n; ++i) {
            const real t = code == 11 ? w.Tlo + real(i - 1) / n * (w.Tc - w.Tlo)
                           : steam    ? (w.Tc + w.Tlo) / 2 + real(i) / n * (w.Tc - w.Tlo) / 2
                                      : 400 + real(i) / n * (w.Tc - 400);
            w.Unchecked(line, piT, T(t), piX, 0);
        }
        const std::int32_t yKind = code == 11 ? piT : piH;
        if (steam) {
            for (int k = -3; k <= -1; ++k)
                w.Unchecked(line, piS, w.UserFixed(piS, w.sc + 0.15L * k), piX, 0);
            w.Fixed(line, piS, yKind, {w.sc, code == 11 ? w.Tc : w.hcHs});
        } else if (code == 11) {
            for (const FixedPoint& p : {FixedPoint{0.9365L, 680}, {0.9719L, 695}, {1.058L, 705.44L}})
                w.Fixed(line, piS, piT, p);
        } else {
            w.Fixed(line, piS, piH, {1.058L, 890});
        }
        break;
    }
    case 21: {
        const int n = steam ? 10 : 12;
        for (int i = 1; i <= n; ++i)
            w.Unchecked(line, piT, T(w.Tlo + real(i - 1) / n * (w.Tc - w.Tlo)), piX, 0);
        if (steam) {
            for (int i = 11; i <= 13; ++i)
                w.Unchecked(line, piT, T(w.Tc - 3.0L * (i - 13) * (i - 13)), piX, 0);
        } else {
            for (const FixedPoint& p : {FixedPoint{0.03204L, 688}, {0.03662L, 700}, {0.05078L, 705.44L}})
                w.Fixed(line, piV, piT, p);
        }
        break;
    }
    case 31:
    case 41: {
        if (steam) {
            for (int i = 1; i <= 10; ++i)
                w.Unchecked(line, piP, P(LogFraction(w.Plo, w.Pc, real(i - 1) / 10)), piX, 0);
            for (int i = 11; i <= 14; ++i)
                w.Unchecked(line, piP, P(w.Pc - 600.0L * (i - 14) * (i - 14)), piX, 0);
        } else {
            for (int i = 1; i <= 12; ++i)
                w.Unchecked(line, piP, P(std::pow(w.Pc, real(i - 1) / 12)), piX, 0);
            const real xs[] = {code == 31 ? 0.03037L : 758.5L, code == 31 ? 0.03662L : 822.4L,
                               code == 31 ? 0.05078L : 906};
            const real ps[] = {2708.6L, 3094.3L, 3200};
            for (int k = 0; k < 3; ++k)
                w.Fixed(line, axes.x, piP, {xs[k], ps[k]});
        }
        break;
    }

    // ---- Saturated vapour ----
    case 12:
    case 62: {
        const std::int32_t yKind = code == 12 ? piT : piH;
        if (steam) {
            w.Fixed(line, piS, yKind, {w.sc, code == 12 ? w.Tc : w.hcHs});
            for (int k = 1; k <= 3; ++k)
                w.Unchecked(line, piS, w.UserFixed(piS, w.sc + 0.2L * k), piX, 1);
            for (int i = 1; i <= 10; ++i)
                w.Unchecked(line, piT, T(w.Tlo + real(10 - i) / 10 * (w.Tc - w.Tlo)), piX, 1);
        } else {
            const real ss[] = {1.058L, 1.1063L, 1.163L, 1.2086L};
            const real ts[] = {705.44L, 704, 695, 680};
            const real hs[] = {890, 951.37L, 1020.344L, 1067.078L};
            for (int k = 0; k < 4; ++k)
                w.Fixed(line, piS, yKind, {ss[k], code == 12 ? ts[k] : hs[k]});
            for (int i = 1; i <= 12; ++i)
                w.Unchecked(line, piT, T(w.Tlo + real(12 - i) / 12 * (w.Tc - w.Tlo)), piX, 1);
        }
        break;
    }
    case 22: {
        if (steam) {
            for (int i = 1; i <= 3; ++i)
                w.Unchecked(line, piT, T(w.Tc - 3.0L * (i - 1) * (i - 1)), piX, 1);
            for (int i = 1; i <= 10; ++i)
                w.Unchecked(line, piT, T(w.Tlo + real(10 - i) / 10 * (w.Tc - w.Tlo)), piX, 1);
        } else {
            for (const FixedPoint& p : {FixedPoint{0.05078L, 705.44L}, {0.07519L, 700}, {0.09799L, 688}})
                w.Fixed(line, piV, piT, p);
            for (int i = 1; i <= 12; ++i)
                w.Unchecked(line, piT, T(w.Tlo + real(12 - i) / 12 * (w.Tc - w.Tlo)), piX, 1);
        }
        break;
    }
    case 32:
    case 42: {
        if (steam) {
            for (int i = 1; i <= 4; ++i)
                w.Unchecked(line, piP, P(w.Pc - 600.0L * (i - 1) * (i - 1)), piX, 1);
            for (int i = 1; i <= 10; ++i)
                w.Unchecked(line, piP, P(LogFraction(w.Plo, w.Pc, real(10 - i) / 10)), piX, 1);
        } else {
            const real xs[] = {code == 32 ? 0.05078L : 906, code == 32 ? 0.07519L : 995.2L,
                               code == 32 ? 0.11117L : 1068.5L};
            const real ps[] = {3200, 3094.3L, 2708.6L};
            for (int k = 0; k < 3; ++k)
                w.Fixed(line, axes.x, piP, {xs[k], ps[k]});
            for (int i = 1; i <= 12; ++i)
                w.Unchecked(line, piP, P(std::pow(w.Pc, real(12 - i) / 12)), piX, 1);
        }
        break;
    }

    // ---- First group: isobars and isotherms ----
    case 13:
    case 63: {
        const int N = steam ? 22 : 12;
        const real p = lineValue();
        if (code == 13 && p <= P(w.Pc)) {
            w.Unchecked(line, piP, p, piX, 0);
            w.Unchecked(line, piP, p, piX, 1);
            const real s2 = w.Last(piS);
            ErrorNumber = 0;
            w.State(piP, p, piT, T(w.Ttop));
            const real shi = w.Last(piS);
            for (int i = 3; i <= N; ++i)
                w.Unchecked(line, piP, p, piS, LinearFraction(s2, shi, real(i - 2) / (N - 2)));
        } else {
            ErrorNumber = 0;
            if (p > P(w.Pc))
                w.State(piT, T(w.Tsc), piX, 0);
            else
                w.State(piP, p, piX, 0.4L);
            const real slo = w.Last(piS);
            ErrorNumber = 0;
            w.State(piP, p, piT, T(w.Ttop));
            const real shi = w.Last(piS);
            for (int i = 1; i <= N; ++i)
                w.Checked(line, piP, p, piS, slo + real(i - 1) / (N - 1) * (shi - slo) * 1.001L);
        }
        break;
    }
    case 23: {
        const int N = steam ? 12 : 18;
        const real p = lineValue();
        if (p <= P(w.Pc)) {
            w.Unchecked(line, piP, p, piX, 0);
            w.Unchecked(line, piP, p, piX, 1);
            const real v2 = w.Last(piV);
            ErrorNumber = 0;
            w.State(piP, p, piT, T(w.Ttop));
            const real vhi = w.Last(piV);
            for (int i = 3; i <= N; ++i)
                w.Unchecked(line, piP, p, piV, LinearFraction(v2, vhi, real(i - 2) / (N - 2)));
        } else {
            ErrorNumber = 0;
            w.State(piT, T(w.Tsc), piX, 0);
            const real vlo = w.Last(piV);
            ErrorNumber = 0;
            w.State(piP, p, piT, T(w.Ttop));
            const real vhi = w.Last(piV);
            for (int i = 1; i <= N; ++i)
                w.Checked(line, piP, p, piV, vlo + real(i - 1) / (N - 1) * (vhi - vlo) * 1.001L);
        }
        break;
    }
    case 33:
    case 43: {
        const real t = lineValue();
        if (t <= T(w.Tc)) {
            ErrorNumber = 0;
            w.State(piT, t, piX, 0);
            const real Psat = w.Working(piP, w.Last(piP));
            for (int i = 1; i <= 8; ++i) {
                const real f = real(i - 1) / 8;
                const real pi = code == 33 && !steam ? LinearFraction(w.Pc, Psat, f) : LogFraction(w.Ptop, Psat, f);
                w.Unchecked(line, piT, t, piP, P(pi));
            }
            w.Unchecked(line, piT, t, piX, 0);
            w.Unchecked(line, piT, t, piX, 1);
            for (int i = 11; i <= 19; ++i) {
                const real c = i == 11 ? 0.3L / 8 : real(i - 11) / 8;
                w.Unchecked(line, piT, t, piP, P(LogFraction(Psat, w.Plo, c)));
            }
        } else if (code == 33) {
            ErrorNumber = 0;
            if (steam)
                w.State(piP, P(w.Pc - 10), piX, 1);
            else
                w.State(piP, P(w.Pc), piX, 0);
            const real va = w.Last(piV);
            ErrorNumber = 0;
            w.State(piP, P(w.Plo), piX, 1);
            const real vb = w.Last(piV);
            for (int i = 1; i <= 19; ++i)
                w.Checked(line, piT, t, piV, LogFraction(vb, va, real(19 - i) / 18));
        } else {
            for (int i = 1; i <= 19; ++i) {
                const real pi = steam ? LogFraction(32416, w.Plo, real(i) / 19) : 1 + real(19 - i) / 18 * (4704 - 1);
                w.Checked(line, piT, t, piP, P(pi));
            }
        }
        break;
    }

    // ---- Quality lines ----
    case 14:
    case 24:
    case 34:
    case 44:
    case 64: {
        const real q = lineValue();
        for (int i = 0; i <= 21; ++i) {
            const real f = real(i) / 21;
            if (code == 14 || code == 24)
                w.Checked(line, piT, T(LinearFraction(w.Tq, w.Tlo, f)), piX, q);
            else if (code == 64)
                w.Checked(line, piP, P(LogFraction(w.Phs1, w.Phs2, f)), piX, q);
            else
                w.Checked(line, piP, P(LogFraction(w.Pq, w.Plo, f)), piX, q);
        }
        break;
    }

    // ---- Second group: isochores and isentropes ----
    case 16: {
        const real v = lineValue();
        real Tsat = w.Ttop;
        int n = 24;
        ErrorNumber = 0;
        if (w.State(piV, v, piX, 1)) {
            Tsat = w.Working(piT, w.Last(piT));
            n = 12;
            for (int i = 1; i <= n; ++i)
                w.Checked(line, piT, T(w.Ttop + real(i - 1) / (n - 1) * (Tsat - w.Ttop)), piV, v);
        }
        for (int i = 1; i <= n; ++i)
            w.Checked(line, piT, T(Tsat + real(i) / n * (w.Tlo - Tsat)), piV, v);
        break;
    }
    case 26:
    case 36:
    case 46: {
        const real s = lineValue();
        for (int i = 0; i <= 21; ++i) {
            const real f = real(i) / 21;
            if (code == 26 && steam)
                w.Checked(line, piT, T(LinearFraction(920, 300, f)), piS, s);
            else
                w.Checked(line, piP, P(LogFraction(w.Ptop, w.Plo, f)), piS, s);
        }
        break;
    }
    default:
        return;
    }
    line.Hand(nPoints, xOut, yOut);
}

} // namespace

void TWater::MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values, std::int32_t& nPoints,
                           std::vector<real>& x, std::vector<real>& y)
{
    ValidateOnly = 0;
    PropertyConversionOn = true;
    MakeWaterPlotCurve(false, code, index, values, nPoints, x, y);
}

void TSteamNBS::MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values,
                              std::int32_t& nPoints, std::vector<real>& x, std::vector<real>& y)
{
    ValidateOnly = 0;
    PropertyConversionOn = true;
    MakeWaterPlotCurve(true, code, index, values, nPoints, x, y);
}

} // namespace kav
