// The property-plot lines of the refrigerant family, one scheme for every
// fluid: all numbers come from the fluid's coefficient record, every state
// from SolveRefrigerantState in the family's working units (R, psia, Btu/lbm,
// Btu/lbm-R, ft^3/lbm). Near the critical point the saturation lines close on
// the critical point itself and on points a little below it; a saturation
// state that fails is tried again a little further from it.
#include "properties/classic/refrigerant.h"
#include "properties/classic/refrigerant_solver.h"
#include "properties/plot_curves.h"

#include "runtime/error_state.h"
#include "variables/property_units.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

// Computes the saturation lines, isobars, isotherms, quality lines, isochores and isentropes of a
// refrigerant's property plots, along with the suggested values to draw them for. The plotter
// derives the plot's limits from the coefficient record in working units, while the states it
// solves take and return user units, so values pass through User and Working on the way. State
// solves one point, and Last reads its results until the next solve replaces them. The point
// helpers differ in what they do with a failed state. MakePlotCurve picks the points for a line
// code, gathers them in a PlotLine and hands that over at the end.
class RefrigerantPlotter {
public:
    // RefrigerantSatPressure reads the current-fluid block, so the fluid has to be loaded before a
    // plotter is built.
    RefrigerantPlotter(TRefrigerant& fluid, std::int32_t plotType, const TRefrigerantCoefRec& record)
        : axes(PlotAxesOf(plotType)), f_(fluid)
    {
        Tc = record.e[rcTc];
        Pc = record.e[rcPc];
        vc = record.e[rcVc];
        Rgas = record.e[rcR];
        // The 420 R cap takes effect once Tc exceeds about 646 R: a Tc of 600 R gives 390 R, a Tc
        // of 700 R gives 420 R.
        Tlo = std::min<real>(420, 0.65L * Tc);
        Plo = std::min<real>(RefrigerantSatPressure(Tlo), 14.7L);
        // The upper temperatures scale with the span from Tlo to Tc. With Tc = 600 and Tlo = 390
        // the span is 210, so Tb is 652.5 R and Ta is 663 R.
        Tb = Tc + 0.25L * (Tc - Tlo);
        Ta = Tc + 0.3L * (Tc - Tlo);
        Tv = 1.25L * Tc;
        Ptop = 2.5L * Pc;
    }

    real Tc, Pc, vc, Rgas, Tlo, Plo, Tb, Ta, Tv, Ptop;
    PlotAxisProperties axes;

    // The conversion changes its argument in place, so x is taken by value. As used here, kind 1
    // is temperature, 2 pressure and 6 volume.
    real User(std::int32_t kind, real x) const
    {
        ConvertOldFluidOutput(kind, x, f_.M);
        return x;
    }
    real Working(std::int32_t kind, real x) const
    {
        ConvertOldFluidInput(kind, x, f_.M);
        return x;
    }
    // Temperatures spaced from T_lo to T_c, and pressures spaced on
    // logarithms from P_lo to just below P_c.
    real Lin(real a, int n) const { return Tlo + a / n * (Tc - Tlo); }
    real LogP(int a, int n) const { return a == n ? 0.998L * Pc : LogFraction(Plo, Pc, real(a) / n); }

    // Negative error numbers count as success; positive ones are failures. ErrorNumber is not
    // cleared here, so callers reset it first and an old failure cannot be taken for this state's.
    bool State(std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        SolveRefrigerantState(f_.SubstanceNo, false, f_.IsBlend != 0, v1, v2, i1, i2, PlotDependentProperty(i1, i2), 2,
                              f_.M, false);
        return ErrorNumber <= 0;
    }
    // Entry codes count from 1 and the array from 0. A value needed later must be copied before
    // another state is solved.
    real Last(std::int32_t k) const { return RefrigerantLastState[static_cast<std::size_t>(k - 1)]; }
    // Gives the entry whether or not the solve succeeded; ErrorNumber still tells the caller which
    // it was.
    real At(std::int32_t k, std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        ErrorNumber = 0;
        PendingHelpContext = 0;
        State(i1, v1, i2, v2);
        return Last(k);
    }

    // A failed state repeats the line's last point, where Checked leaves the point out.
    void Unchecked(PlotLine& line, std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        CheckForUserBreak();
        ErrorNumber = 0;
        PendingHelpContext = 0;
        if (State(i1, v1, i2, v2))
            line.Add(Last(axes.x), Last(axes.y));
        else
            line.RepeatLast();
    }
    bool Checked(PlotLine& line, std::int32_t i1, real v1, std::int32_t i2, real v2) const
    {
        CheckForUserBreak();
        ErrorNumber = 0;
        PendingHelpContext = 0;
        if (!State(i1, v1, i2, v2))
            return false;
        line.Add(Last(axes.x), Last(axes.y));
        return true;
    }

    // A saturation point at a temperature in the user's units, of quality x,
    // storing the block entries kx and ky. A failed state is tried again one
    // user temperature unit lower; the tries end when the temperature falls
    // below half the plot's lowest temperature (or after 10000 tries, or on
    // Escape), and the point is then left out.
    bool SatAtUserT(PlotLine& line, std::int32_t kx, std::int32_t ky, real x, real T) const
    {
        // The floor is converted to user units because T steps in them; the size of a step
        // therefore depends on the user's temperature scale.
        const real floor = User(1, 0.5L * Tlo);
        for (int tries = 0; tries < 10000; ++tries) {
            CheckForUserBreak();
            if (UserStopFlag)
                return false;
            // Clearing on each try lets a retry that succeeds leave no error behind from the tries
            // before it.
            ErrorNumber = 0;
            PendingHelpContext = 0;
            if (State(piT, T, piX, x)) {
                line.Add(Last(kx), Last(ky));
                return true;
            }
            T = T - 1;
            if (T < floor)
                return false;
        }
        return false;
    }
    bool SatAtT(PlotLine& line, std::int32_t kx, std::int32_t ky, real x, real T) const
    {
        return SatAtUserT(line, kx, ky, x, User(1, T));
    }
    // The same at a pressure (working units), stepping 5 user pressure units
    // lower after a failure, down to half the plot's lowest pressure (at most
    // 10000 tries, none after Escape).
    bool SatAtP(PlotLine& line, real x, real P) const
    {
        real p = User(2, P);
        const real floor = User(2, 0.5L * Plo);
        for (int tries = 0; tries < 10000; ++tries) {
            CheckForUserBreak();
            if (UserStopFlag)
                return false;
            ErrorNumber = 0;
            PendingHelpContext = 0;
            if (State(piP, p, piX, x)) {
                // The y value is the pressure entry whatever the axes say, so a line drawn through
                // this helper needs pressure as its y axis.
                line.Add(Last(axes.x), Last(piP));
                return true;
            }
            p = p - 5;
            if (p < floor)
                return false;
        }
        return false;
    }

private:
    TRefrigerant& f_;
};

// Quiets the subcooled-liquid warning while a plot computes its states.
struct QuietWarnings {
    // The destructor ends the quiet on every way out of the plot routine. It sets the flag to
    // false and does not restore an earlier value, so nested use would end the quiet early.
    QuietWarnings() { SetRefrigerantWarningsQuiet(true); }
    ~QuietWarnings() { SetRefrigerantWarningsQuiet(false); }
};

// The line codes the family answers (T-s, T-v, P-v, P-h and h-s).
bool IsLineCode(std::int32_t code)
{
    // The tens digit is the plot and the units digit the line. Codes ending in 0 or 5 ask for
    // suggested values and are absent here, so they hand over no points.
    switch (code) {
    case 11: case 12: case 13: case 14: case 16:
    case 21: case 22: case 23: case 24: case 26:
    case 31: case 32: case 33: case 34: case 36:
    case 41: case 42: case 43: case 44: case 46:
    case 61: case 62: case 63: case 64:
        return true;
    default:
        return false;
    }
}

} // namespace

// index works both ways: for suggested values it returns how many were written, and for lines with
// a parameter it selects the entry of values that holds it. Entries count from 1.
void TRefrigerant::MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values,
                                 std::int32_t& nPoints, std::vector<real>& xOut, std::vector<real>& yOut)
{
    PropertyConversionOn = true;
    if (!Load()) {
        if (IsLineCode(code)) {
            nPoints = 0;
            xOut.clear();
            yOut.clear();
        }
        return;
    }
    const QuietWarnings quiet;
    // Dividing by 10 leaves the plot number, so code 42 takes the axes of plot 4. Coefs is
    // dereferenced here, which is why a failed Load returns earlier.
    const RefrigerantPlotter r(*this, code / 10, *Coefs);
    const auto T = [&r](real working) { return r.User(1, working); };
    const auto P = [&r](real working) { return r.User(2, working); };
    const auto lineValue = [&]() { return values[static_cast<std::size_t>(index)]; };
    const auto suggestionsOnly = [&]() {
        xOut.clear();
        yOut.clear();
    };
    // Needs index set beforehand, as it is the divisor and the count. From 0.2 to 0.32 with index
    // 4, the step in tenths rounds from 0.3 to 0, so hundredths are used: 0.03, giving 0.2, 0.23,
    // 0.26 and 0.29.
    const auto roundedGrid = [&](real first, real last) {
        values[1] = RoundHalfEven(10 * first) / 10;
        real step = RoundHalfEven(10 * (last - values[1]) / index) / 10;
        if (step == 0)
            step = RoundHalfEven(100 * (last - values[1]) / index) / 100;
        for (int k = 1; k < index; ++k)
            values[k + 1] = values[k] + step;
    };
    // For a blend, the points closing the saturation lines in T-s and h-s lie a further 1 R below
    // Tc.
    const real blendShift = IsBlend ? 1 : 0;
    PlotLine line, scratch;

    switch (code) {
    case kPlotSetupCode:
        index = 4;
        values[1] = M;
        values[2] = T(r.Tc);
        values[3] = P(r.Pc);
        // The critical compressibility factor is dimensionless, so it needs no conversion.
        values[4] = r.Pc * r.vc / (r.Rgas * r.Tc);
        break;

    // ---- Suggested values ----
    case 10:
    case 20:
        index = 4;
        // The temperatures fall in quarters of the span, the last one being Tlo. With Tc = 600 and
        // Tlo = 390 they are 547.5, 495, 442.5 and 390 R.
        for (int i = 1; i <= 4; ++i)
            values[i] = P(RefrigerantSatPressure(r.Tc - real(i) / 4 * (r.Tc - r.Tlo)));
        suggestionsOnly();
        break;
    case 60:
        index = 6;
        values[1] = P(0.9L * r.Pc);
        values[6] = P(std::min<real>(1.0L, RefrigerantSatPressure(r.Tlo)));
        for (int k = 2; k <= 5; ++k)
            values[k] = LogFraction(values[1], values[6], real(k - 1) / 5);
        suggestionsOnly();
        break;
    case 30:
    case 40:
        index = 4;
        for (int i = 1; i <= 4; ++i) {
            // On entry values holds fractions of the logarithmic distance from Pc down to Plo, and
            // each is replaced by a temperature. With Pc = 600 and Plo = 6, a fraction of 0.5
            // means 60 psia.
            const real p = std::exp(std::log(r.Pc) - values[i] * (std::log(r.Pc) - std::log(r.Plo)));
            // Within 1 psia of Pc the critical temperature is used directly, because
            // RefrigerantSatTemperature fails for pressures at or above the saturation pressure
            // just below Tc.
            values[i] = T(std::fabs(p - r.Pc) < 1 ? r.Tc : RefrigerantSatTemperature(p));
        }
        suggestionsOnly();
        break;
    case 15: {
        index = 6;
        values[1] = r.At(piV, piT, T(r.Tlo), piX, 0.01L);
        const real vg = r.At(piV, piT, T(r.Tlo), piX, 1);
        // The fraction stops at 5/6, so the largest suggestion stays short of the saturated-vapour
        // volume.
        for (int k = 1; k <= 5; ++k)
            values[k + 1] = LogFraction(values[1], vg, real(k) / 6);
        suggestionsOnly();
        break;
    }
    case 25: {
        index = 4;
        const real s1 = r.At(piS, piP, P(0.5L * r.Pc), piX, 0.9L);
        const real s4 = r.At(piS, piT, T(r.Tc), piP, P(0.5L * r.Pc));
        roundedGrid(s1, s4);
        suggestionsOnly();
        break;
    }
    case 35: {
        index = 4;
        const real s1 = r.At(piS, piP, P(0.9L * r.Pc), piX, 1);
        // The vapour end: 1.4 times the saturated-vapour volume at P_lo.
        const real vg = r.At(piV, piP, P(r.Plo), piX, 1);
        const real s4 = r.At(piS, piP, P(r.Plo), piV, 1.4L * vg);
        roundedGrid(s1, s4);
        suggestionsOnly();
        break;
    }
    case 45: {
        index = 5;
        real p[6] = {};
        real h1 = 0;
        for (int i = 1; i <= 5; ++i) {
            // The pressures sit at the middles of five equal logarithmic steps. With Pc = 1000 and
            // Plo = 10 they are about 631, 251, 100, 40 and 16.
            p[i] = P(r.Pc * std::pow(r.Plo / r.Pc, (i - 0.5L) / 5));
            values[i] = r.At(piS, piP, p[i], piX, 1);
            if (i == 1)
                h1 = r.Last(piH);
        }
        // Last still holds the fifth state here; the solves below would replace it.
        const real h5 = r.Last(piH);
        // When saturated vapour at the lowest pressure has less enthalpy than at the highest, the
        // entropies are taken again at higher enthalpies. With h1 = 120 and h5 = 100 the fifth
        // uses 104, which is superheated. roundedGrid then keeps just the range from values[1] to
        // values[5] and overwrites the entries between.
        if (h5 < h1)
            for (int i = 2; i <= 5; ++i)
                values[i] = r.At(piS, piP, p[i], piH, h1 + real(i - 1) / 5 * (h5 - h1));
        roundedGrid(values[1], values[5]);
        suggestionsOnly();
        break;
    }

    // ---- Saturated liquid ----
    case 11:
    case 61: {
        const std::int32_t ky = code == 11 ? piT : piH;
        // The h-s line covers the upper half of the temperature span, starting 1/17 of that half
        // above its middle; the T-s line starts at Tlo.
        const real m = (r.Tlo + r.Tc) / 2;
        for (int i = 1; i <= 14; ++i)
            r.SatAtT(line, piS, ky, 0, code == 11 ? r.Lin(i - 1, 14) : m + real(i) / 17 * (r.Tc - m));
        r.SatAtT(line, piS, ky, 0, r.Tlo + 0.96L * (r.Tc - r.Tlo));
        r.SatAtT(line, piS, ky, 0, r.Tlo + 0.98L * (r.Tc - r.Tlo));
        r.SatAtT(line, piS, ky, 0, r.Tc - 0.001L - blendShift);
        break;
    }
    case 21:
        for (int i = 1; i <= 16; ++i)
            r.SatAtT(line, piV, piT, 0, r.Lin(i - 1, 16));
        r.SatAtT(line, piV, piT, 0, 0.99L * r.Tc);
        // The critical point comes from the record, not from a solved state.
        line.Add(r.User(6, r.vc), T(r.Tc));
        break;
    case 31:
    case 41:
        for (int i = 1; i <= 16; ++i)
            r.SatAtP(line, 0, r.LogP(i - 1, 16));
        r.SatAtP(line, 0, 0.985L * r.Pc);
        if (code == 31) {
            line.Add(r.User(6, r.vc), P(r.Pc));
        } else if (r.SatAtP(line, 1, 0.995L * r.Pc)) {
            // The vapour line of the same plot starts at this enthalpy.
            values[10] = r.Last(piH);
        }
        break;

    // ---- Saturated vapour ----
    case 12:
    case 62: {
        const std::int32_t ky = code == 12 ? piT : piH;
        // The vapour line opens with a saturated-liquid point, which joins it to the end of the
        // liquid line. T1 is the temperature that was solved, possibly lower than asked after
        // retries.
        if (r.SatAtT(line, piS, ky, 0, r.Tc - 0.0001L - blendShift)) {
            const real T1 = r.Last(piT);
            if (code == 12) {
                // This point goes to scratch and is not drawn; it supplies T2. With T1 = 600 and
                // T2 = 580 the two points added are at 595 and 590.
                if (r.SatAtT(scratch, piS, ky, 1, r.Lin(9, 10))) {
                    const real T2 = r.Last(piT);
                    for (int k = 2; k <= 3; ++k)
                        r.SatAtUserT(line, piS, ky, 1, T1 + 0.25L * (k - 1) * (T2 - T1));
                }
            } else {
                r.SatAtUserT(line, piS, ky, 1, T1);
                r.SatAtUserT(line, piS, ky, 1, T(r.Working(1, T1) - 0.001L));
            }
        }
        for (int i = 1; i <= 10; ++i)
            r.SatAtT(line, piS, ky, 1, r.Lin(10 - i, 10));
        break;
    }
    case 22: {
        const real vcUser = r.User(6, r.vc);
        line.Add(vcUser, T(r.Tc));
        if (r.SatAtT(scratch, piV, piT, 1, r.Lin(15, 16)))
            r.Unchecked(line, piV, (r.Last(piV) + vcUser) / 2, piX, 1);
        for (int i = 1; i <= 16; ++i)
            r.SatAtT(line, piV, piT, 1, r.Lin(16 - i, 16));
        break;
    }
    case 32:
    case 42: {
        // For P-h the start is the enthalpy that code 41 left in values[10], so the liquid line
        // must be computed first with the same values array.
        const real X1 = code == 32 ? r.User(6, r.vc) : values[10];
        const real Pc = P(r.Pc);
        line.Add(X1, Pc);
        if (r.SatAtP(scratch, 1, r.LogP(31, 32))) {
            const real X2 = r.Last(r.axes.x), P2 = r.Last(piP);
            for (int k = 1; k <= 2; ++k) {
                const real target = X1 - real(k) / 3 * (X1 - X2);
                if (code == 32) {
                    r.Checked(line, piV, target, piX, 1);
                    continue;
                }
                real p = 0.9999L * Pc;
                bool ok = false;
                // Ten steps reach P2; the count ends it whatever P2 is.
                int steps = 0;
                // Marches the pressure down from just below Pc until the saturated vapour's
                // enthalpy passes the target. With Pc = 600 and P2 = 560 the step is 4, so the
                // first try is at 595.94. The last state solved is added even if the target was
                // not passed.
                do {
                    p = p - 0.1L * (Pc - P2);
                    ErrorNumber = 0;
                    ok = r.State(piP, p, piX, 1);
                } while (!(ok && r.Last(piH) > target) && p > P2 && ++steps < 12);
                if (ok)
                    line.Add(r.Last(piH), r.Last(piP));
            }
        }
        for (int j = 1; j <= 32; ++j)
            r.SatAtP(line, 1, r.LogP(32 - j, 32));
        break;
    }

    // ---- First group: isobars and isotherms ----
    case 13:
    case 63: {
        const real p = lineValue();
        if (code == 13 && p <= P(r.Pc)) {
            r.Unchecked(line, piP, p, piX, 0);
            r.Unchecked(line, piP, p, piX, 1);
            // Saved at once, because the two At calls below replace the last state.
            const real s2 = r.Last(piS);
            const real shi = std::max(r.At(piS, piP, P(0.9L * r.Pc), piT, T(r.Ta)), r.At(piS, piT, T(r.Tlo), piX, 1));
            for (int i = 3; i <= 14; ++i)
                r.Unchecked(line, piP, p, piS, s2 + real(i - 2) / 12 * (shi - s2));
        } else {
            // Reached by T-s isobars above Pc and by every h-s isobar. Entropy falls from the
            // superheated end towards saturated vapour near Tc, or towards quality 0.4 for a
            // pressure up to Pc, stopping one fourteenth short.
            const bool super = p > P(r.Pc);
            const real xe = super ? 1 : 0.4L;
            real send = 0;
            if (super) {
                r.SatAtT(scratch, piS, piT, 1, r.Tc - 0.0001L);
                send = r.Last(piS);
            } else {
                send = r.At(piS, piP, p, piX, 0.4L);
            }
            r.SatAtT(scratch, piS, piT, xe, r.Tlo);
            const real sLow = r.Last(piS);
            const real sstart = std::max(sLow, r.At(piS, piP, p, piT, T(r.Tb)));
            for (int i = 1; i <= 14; ++i)
                r.Checked(line, piP, p, piS, sstart + real(i - 1) / 14 * (send - sstart));
        }
        break;
    }
    case 23: {
        const real p = lineValue();
        if (p <= P(r.Pc)) {
            r.Unchecked(line, piP, p, piX, 0);
            r.Unchecked(line, piP, p, piX, 1);
            const real Tsat = line.Count() >= 2 ? line.Y(1) : r.Last(piT);
            for (int i = 3; i <= 12; ++i)
                r.Unchecked(line, piP, p, piT, Tsat + real(i - 2) / 10 * (T(r.Tb) - Tsat));
        } else {
            // The temperatures fall from Tb + 5 to Tc + 5, keeping 5 R clear of the critical
            // temperature. With Tc = 600 and Tb = 652.5 they run from 657.5 to 605 R.
            for (int i = 1; i <= 12; ++i)
                r.Checked(line, piP, p, piT, T(r.Tc + 5 + real(12 - i) / 11 * (r.Tb - r.Tc)));
        }
        break;
    }
    case 33:
    case 43: {
        const real t = lineValue();
        if (r.Working(1, t) <= r.Tc) {
            // Converted back to working units because the logarithmic spacing below mixes it with
            // Ptop and Plo.
            const real Psat = r.Working(2, r.At(piP, piT, t, piX, 0));
            for (int i = 1; i <= 8; ++i)
                r.Unchecked(line, piT, t, piP, P(LogFraction(r.Ptop, Psat, real(i - 1) / 8)));
            r.Unchecked(line, piT, t, piX, 0);
            r.Unchecked(line, piT, t, piX, 1);
            for (int i = 11; i <= 20; ++i) {
                // A fraction of 0 would repeat the saturation pressure already covered by the two
                // quality points, so the first vapour point moves 1/30 of the way towards Plo.
                const real c = i == 11 ? 0.3L / 9 : real(i - 11) / 9;
                r.Unchecked(line, piT, t, piP, P(LogFraction(Psat, r.Plo, c)));
            }
        } else {
            // Above Tc there is no saturation state, so the vapour volumes at Pc - 1 psia and at
            // Plo bound the isotherm. The P-h form spaces pressures instead, its fraction falling
            // from 1.2 to 0, so it starts above Pc and ends at Plo.
            r.SatAtP(scratch, 1, r.Pc - 1);
            const real va = r.Last(piV);
            r.SatAtP(scratch, 1, r.Plo);
            const real vb = r.Last(piV);
            for (int i = 1; i <= 20; ++i) {
                if (code == 33)
                    r.Checked(line, piT, t, piV, LogFraction(vb, va, real(20 - i) / 19));
                else
                    r.Checked(line, piT, t, piP, P(LogFraction(r.Plo, r.Pc, real(20 - i) / 19 * 1.2L)));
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
        // The h-s quality lines span the same pressures as the isobars suggested by code 60, from
        // 0.9 Pc down to 1 psia or less.
        const real Pq = code == 64 ? 0.9L * r.Pc : r.Plo + 0.9L * (r.Pc - r.Plo);
        const real Pend = code == 64 ? std::min<real>(1.0L, RefrigerantSatPressure(r.Tlo)) : r.Plo;
        for (int i = 0; i <= 21; ++i) {
            const real f = real(i) / 21;
            if (code == 14 || code == 24)
                r.Checked(line, piT, T(LinearFraction(0.95L * r.Tc, r.Tlo, f)), piX, q);
            else
                r.Checked(line, piP, P(LogFraction(Pq, Pend, f)), piX, q);
        }
        break;
    }

    // ---- Second group: isochores and isentropes ----
    case 16: {
        PlotTHigh = r.Tv;
        const real v = lineValue();
        real Tsat = r.Tv;
        int n = 24;
        ErrorNumber = 0;
        // If the volume has a saturated-vapour state, the line is split there into 12 points from
        // Tv down to Tsat and 12 below it, so the kink falls on a point. Otherwise 24 points run
        // straight from Tv to Tlo.
        if (r.State(piV, v, piX, 1)) {
            Tsat = r.Working(1, r.Last(piT));
            n = 12;
            for (int i = 1; i <= n; ++i)
                r.Checked(line, piT, T(r.Tv + real(i - 1) / (n - 1) * (Tsat - r.Tv)), piV, v);
        }
        // Starting at i = 1 avoids repeating Tsat. With Tsat = 500, Tlo = 380 and n = 12 the
        // points are 490, 480 and so on down to 380.
        for (int i = 1; i <= n; ++i)
            r.Checked(line, piT, T(Tsat + real(i) / n * (r.Tlo - Tsat)), piV, v);
        break;
    }
    case 26:
    case 36:
    case 46: {
        const real s = lineValue();
        // Follows the entropy through 22 pressures from 2.5 Pc down to Plo; a pressure without a
        // solution leaves no point.
        for (int i = 0; i <= 21; ++i)
            r.Checked(line, piP, P(LogFraction(r.Ptop, r.Plo, real(i) / 21)), piS, s);
        break;
    }
    default:
        break;
    }
    if (IsLineCode(code))
        line.Hand(nPoints, xOut, yOut);
    // Negative numbers are not failures and are dropped here, while a positive error stays set for
    // the caller.
    if (ErrorNumber < 0) {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    }
}

} // namespace kav
