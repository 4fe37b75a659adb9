// The property-plot lines of the ideal gases: every point from the gas's own
// Temperature, Enthalpy, Entropy and Volume operations, called with a local
// argument block in the user's units.
#include "properties/classic/ideal_gas.h"
#include "properties/plot_curves.h"

#include "runtime/error_state.h"
#include "variables/property_units.h"
#include "variables/unit_system.h"

namespace kav {

namespace {

// Temperature and pressure span of the lines, SI.
constexpr real kTmin = 273.15L, kTmax = 1500;
// A low and a high pressure; kPa is a value here, not the unit.
constexpr real kPa = 10, kPb = 1000;

// The conversion changes its argument in place; taking x by value lets constants be passed. The
// calls below use kind 1 for temperatures, 2 for pressures and 6 for volumes.
real FromSI(std::int32_t kind, real x)
{
    ConvertPropertyFromSI(kind, x);
    return x;
}

// The six suggested isentropes: a first value rounded to one decimal and a
// step rounded to one decimal, or to two when that rounds to nothing.
void RoundedEntropies(PlotCurveValues& values, real first, real stepSpan, real fallbackEnd)
{
    // A first value of 5.234 becomes 52 / 10 = 5.2, and a span of 2.4 gives a step of 4 / 10 =
    // 0.4.
    values[1] = RoundHalfEven(10 * first) / 10;
    real step = RoundHalfEven(10 * stepSpan / 6) / 10;
    // A span of 0.2 gives 0.33, which rounds to 0 and would make all six values equal. With a
    // fallback end of 5.5 and a first value of 5.2 the step becomes 5 / 100 = 0.05.
    if (step == 0)
        step = RoundHalfEven(100 * (fallbackEnd - values[1]) / 6) / 100;
    for (int k = 1; k <= 5; ++k)
        values[k + 1] = values[k] + step;
}

} // namespace

// Codes ending in 0 or 5 suggest values and set index to their count. For codes ending in 3 or 6
// index is an input, picking the value held along the line, and the points go out through x and y.
void TIdealGas::MakePlotCurve(std::int32_t code, std::int32_t& index, PlotCurveValues& values,
                              std::int32_t& nPoints, std::vector<real>& x, std::vector<real>& y)
{
    // The operations called below return early while ValidateOnly is set, so it is cleared first.
    ValidateOnly = 0;
    PropertyConversionOn = true;
    // Pressure span of the isotherms and isentropes, in the user's unit.
    real Plo = 10, Phi = 1000;
    if (UnitSystem.BarOrAtm()) {
        Plo = 0.1L;
        Phi = 10;
    } else if (UnitSystem.EnglishUnits()) {
        Plo = 1;
        Phi = 100;
    }
    const real Tmin = FromSI(1, kTmin), Tmax = FromSI(1, kTmax);
    // The operations read their letters from this object, so this must run before a call whose
    // letters differ from the last ones set.
    auto use = [this](std::int32_t count, std::int32_t i1, std::int32_t i2) {
        ArgCount = count;
        Indicators = {i1, i2, 0};
    };
    // Keeps an error at one point from being taken for an error at the next.
    auto clearErrors = [] {
        ErrorNumber = 0;
        PendingHelpContext = 0;
    };
    TPropertyArgs a{};
    PlotLine line;

    switch (code) {
    case kPlotSetupCode:
        index = 4;
        values[1] = M;
        values[2] = values[3] = values[4] = 0;
        return;
    case 10:
    case 20:
    case 60: {
        index = 4;
        const real P[] = {100, 200, 500, 1000};
        for (int k = 1; k <= 4; ++k)
            values[k] = FromSI(2, P[k - 1]);
        x.clear();
        y.clear();
        return;
    }
    case 30:
    case 40: {
        index = 4;
        const real T[] = {300, 500, 1000, 1500};
        for (int k = 1; k <= 4; ++k)
            values[k] = FromSI(1, T[k - 1]);
        x.clear();
        y.clear();
        return;
    }
    case 11: case 12: case 21: case 22: case 31: case 32: case 41: case 42: case 61: case 62:
        // These codes have no line here: the count is zeroed and both vectors emptied, so no
        // earlier points remain.
        nPoints = 0;
        x.clear();
        y.clear();
        return;
    case 13:
    case 23:
    case 63: {
        const real P = values[static_cast<std::size_t>(index)];
        for (int i = 1; i <= 18; ++i) {
            // 18 points make 17 steps, so the fractions run from 0 to 1 with both ends included.
            // The spacing is even in SI, before conversion.
            const real T = FromSI(1, LinearFraction(kTmin, kTmax, real(i - 1) / 17));
            use(2, piT, piP);
            a = {T, P, 0};
            if (code == 13) {
                line.Add(Entropy(a), T);
            } else if (code == 23) {
                line.Add(Volume(a), T);
            } else {
                const real s = Entropy(a);
                // Enthalpy gets the temperature alone; the next pass sets the two letters again.
                use(1, piT, 0);
                a = {T, 0, 0};
                line.Add(s, Enthalpy(a));
            }
        }
        break;
    }
    case 15: {
        index = 6;
        // Cold gas at high pressure gives the smallest volume and hot gas at low pressure the
        // largest. The four between lie at fractions 1/5 to 4/5.
        use(2, piT, piP);
        a = {Tmin, FromSI(2, kPb), 0};
        values[1] = Volume(a);
        a = {Tmax, FromSI(2, kPa), 0};
        values[6] = Volume(a);
        for (int k = 2; k <= 5; ++k)
            values[k] = LogFraction(values[1], values[6], real(k - 1) / 5);
        x.clear();
        y.clear();
        return;
    }
    case 16:
    case 26: {
        // Isochores (T-s) and isentropes (T-v), from the hot end down.
        const real held = values[static_cast<std::size_t>(index)];
        for (int i = 1; i <= 24; ++i) {
            const real T = FromSI(1, LinearFraction(kTmax, kTmin, real(i - 1) / 23));
            clearErrors();
            if (code == 16) {
                use(2, piV, piT);
                a = {held, T, 0};
                line.Add(Entropy(a), T);
            } else {
                use(2, piS, piT);
                a = {held, T, 0};
                line.Add(Volume(a), T);
            }
        }
        break;
    }
    case 25: {
        index = 6;
        use(2, piT, piV);
        a = {Tmin, FromSI(6, 1000), 0};
        const real sa = Entropy(a);
        a = {Tmax, FromSI(6, 0.001L), 0};
        const real sb = Entropy(a);
        // Starts half a sixth above the low end: from 5 to 8 this is 5.25, rounded to 5.2. The
        // step is then taken from 5.2, giving 0.5 and values up to 7.7.
        const real first = sa + 0.5L * (sb - sa) / 6;
        values[1] = RoundHalfEven(10 * first) / 10;
        RoundedEntropies(values, first, sb - values[1], sb);
        x.clear();
        y.clear();
        return;
    }
    case 33:
    case 43: {
        const real T = values[static_cast<std::size_t>(index)];
        for (int i = 1; i <= 18; ++i) {
            const real f = real(i - 1) / 17;
            const real P = code == 33 ? LogFraction(Plo, Phi, f) : LinearFraction(Plo, Phi, f);
            clearErrors();
            if (code == 33) {
                use(2, piT, piP);
                a = {T, P, 0};
                line.Add(Volume(a), P);
            } else {
                // Enthalpy depends on T alone here, so the points differ only in P.
                use(1, piT, 0);
                a = {T, 0, 0};
                line.Add(Enthalpy(a), P);
            }
        }
        break;
    }
    case 35:
    case 45: {
        index = 6;
        use(2, piT, piP);
        a = {Tmin, FromSI(2, 500), 0};
        const real sa = Entropy(a);
        a = {Tmax, FromSI(2, kPb), 0};
        const real sb = Entropy(a);
        // Starts one and a half sixths up: from 6 to 9 this is 6.75, rounded to 6.8, with a step
        // of 0.5.
        RoundedEntropies(values, sa + 1.5L * (sb - sa) / 6, sb - sa, sb);
        x.clear();
        y.clear();
        return;
    }
    case 36:
    case 46: {
        const real s = values[static_cast<std::size_t>(index)];
        for (int i = 1; i <= 24; ++i) {
            const real f = real(i - 1) / 23;
            const real P = code == 36 ? LinearFraction(Plo, Phi, f) : LogFraction(Plo, Phi, f);
            clearErrors();
            use(2, piS, piP);
            a = {s, P, 0};
            if (code == 46) {
                line.Add(Enthalpy(a), P);
                continue;
            }
            const real v = Volume(a);
            // A failed point is left out, so the line may have fewer than 24.
            if (ErrorNumber > 0)
                continue;
            // Called only for its error; the value is dropped.
            Temperature(a);
            if (ErrorNumber > 0)
                continue;
            line.Add(v, P);
        }
        break;
    }
    default:
        return;
    }
    // Reached only by the codes that collected points; the others have returned.
    line.Hand(nPoints, x, y);
}

} // namespace kav
