/*
 * Turns the choices of the property plot dialog into a finished thermodynamic diagram or
 * psychrometric chart in the plot window. Picking a fluid or type refills both value groups with
 * defaults from a substance object; OK parses them, requests one line after another by numeric
 * curve code, and appends each as a curve that keeps the negated code as its source kind. Those
 * kinds later choose axis titles and let labels be placed anew without the dialog. plotNumber_,
 * template_ and displayDigits_ are running state, so order matters: lines first, then scales, then
 * labels, whose places are searched in pixels of the scaled frame.
 */
#include "plots/property_plot.h"

#include "plots/plot_autoscale.h"
#include "plots/plot_window.h"
#include "properties/plot_curves.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace kav {

namespace {

// Item bounds are 16-bit: a place beyond the range is held at its edge, where a bare cast could
// wrap it round to the opposite side of the plot.
std::int16_t I16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Strips spaces alone, not tabs; text of nothing but spaces becomes empty, which the callers take
// as an edit left blank.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// An edit's text as a number, the locale's separator taken as the point.
bool EditNumber(const std::string& text, real& value)
{
    std::string t = Trim(text);
    if (LocaleDecimalSeparator != '.')
        std::replace(t.begin(), t.end(), LocaleDecimalSeparator, '.');
    // Empty text is refused before the conversion, so a checked but blank edit counts as no
    // number. TextToExtended answers 0 for success. Where the locale's separator is a comma, "1,5"
    // arrives here as "1.5".
    return !t.empty() && TextToExtended(t, value) == 0;
}

std::string Automatic(real v, std::int16_t digits) { return FormatValueText({nfAutomatic, digits, 0}, v); }

// Counts bytes. The degree sign is the single byte B0 in this file's texts, so it counts as one
// character in the width estimates made from this.
std::int32_t CharCount(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

} // namespace

// Cuts x to a leading digit and a further ones, and above 20 on to a multiple of 5. For a = 2 and
// x = 347: c = 2, d = 1, h = 347, then (347 + 4.9) / 5 = 70.38 is cut to 70, giving 350. A value
// already on a multiple stays: 340 gives 68.98, cut to 68, so 340 again. The sign is taken off
// first and put back at the end.
real NiceRound(std::int32_t a, real x)
{
    if (x == 0)
        return 0;
    const real b = std::fabs(x);
    const auto c = static_cast<std::int32_t>(Truncate(CalcLog10(b)));
    const real d = CalcIntPower(c - a, 10);
    // The small addend keeps a quotient that should be whole, but came out a hair below it, from
    // losing a unit in the cut.
    real h = Truncate(b / d + 1E-6L) * d;
    if (h > 20)
        h = Truncate((h + 4.9L) / 5) * 5;
    const real sign = x < 0 ? -1 : 1;
    // When the cut leaves nothing the magnitude is returned unrounded, so a value other than zero
    // never turns into zero.
    return h > 0 ? sign * h : sign * b;
}

// Returns the unit in brackets with a space before it, ready to follow a title, and sets digits as
// a second result. Most callers pass displayDigits_, so the quantity asked for last decides how
// later numbers are formatted; a caller that must not disturb that passes a variable of its own.
// LabelText takes the brackets off again.
std::string PropertyPlotUnitText(PlotQuantity q, std::int16_t& digits)
{
    const bool english = UnitSystem.EnglishUnits();
    const bool molar = UnitSystem.MolarBasis();
    switch (q) {
    case pqTemperature:
        digits = 0;
        // The literal is split after the degree byte because a hex escape takes in each hex digit
        // that follows, and F and C are hex digits; written in one piece the escape would swallow
        // the letter.
        if (english)
            return UnitSystem.AbsoluteTemperature() ? " [R]" : " [\xB0"
                                                                "F]";
        return UnitSystem.AbsoluteTemperature() ? " [K]" : " [\xB0"
                                                           "C]";
    case pqPressure:
        // One flag chooses the larger unit in both systems: atm instead of psia, bar instead of
        // kPa. The digits follow the size of the unit: 2 for atm and bar, 1 for psia, 0 for kPa.
        if (english) {
            digits = UnitSystem.BarOrAtm() ? 2 : 1;
            return UnitSystem.BarOrAtm() ? " [atm]" : " [psia]";
        }
        digits = UnitSystem.BarOrAtm() ? 2 : 0;
        return UnitSystem.BarOrAtm() ? " [bar]" : " [kPa]";
    case pqEnthalpy:
        digits = 0;
        if (english)
            return molar ? " [Btu/lbmol]" : " [Btu/lb\\dm\\]";
        return molar ? " [kJ/kmol]" : " [kJ/kg]";
    case pqEntropy:
        digits = 3;
        if (english)
            return molar ? " [Btu/lbmol-R]" : " [Btu/lbm-R]";
        return molar ? " [kJ/kmol-K]" : " [kJ/kg-K]";
    // The title form carries the drawing's markup for raised and lowered characters; pqVolume
    // gives the same unit in plain characters for the dialog's labels, which would show the markup
    // as it stands.
    case pqVolumeTitle:
        digits = 3;
        if (english)
            return molar ? " [ft\\u3\\/lbmol]" : " [ft\\u3\\/lb\\dm\\]";
        return molar ? " [m\\u3\\/kmol]" : " [m\\u3\\/kg]";
    case pqVolume:
        digits = 3;
        if (english)
            return molar ? " [ft3/lbmol]" : " [ft3/lbm]";
        return molar ? " [m3/kmol]" : " [m3/kg]";
    case pqNone:
    // A quantity without units leaves digits as the caller had it, so the relative humidity group
    // goes on with the digits set before it.
    default:
        return {};
    }
}

// Finds the table row whose alphabetical rank is k by searching the whole table. Rows count from
// 1, so 0 is free to mean that no row has that rank.
std::int32_t PropertyPlotDialog::SubAlpha(std::int32_t k)
{
    for (std::int32_t row = 1; row <= SubstanceCount; ++row)
        if (SubstanceTable[static_cast<std::size_t>(row)].AlphaRank == k)
            return row;
    return 0;
}

void PropertyPlotDialog::FormCreate()
{
    FluidIndex = 0;
    PlotType = 0;
}

// Rebuilds the list in alphabetical order and brings back the choices of the last plot made. The
// steps must keep this order: the fluid index first, then the type, then ListBox1Click, which
// fills the edits with defaults, and only then the remembered texts, which would otherwise be
// overwritten.
void PropertyPlotDialog::FormActivate()
{
    ListRows.clear();
    for (std::int32_t k = 1; k <= SubstanceCount; ++k)
        ListRows.push_back(SubAlpha(k));
    const auto count = static_cast<std::int32_t>(ListRows.size());
    ListIndex = PropPlotLast.Fluid < 0 || PropPlotLast.Fluid >= count ? 0 : PropPlotLast.Fluid;
    // The psychrometric chart is not brought back as a type, since ListBox1Click sets it whenever
    // the fluid is moist air. A stored type above the last known one is ignored and the present
    // type stays.
    if (PropPlotLast.Type != pptPsychrometric && PropPlotLast.Type <= pptTh)
        TypeClick(PropPlotLast.Type);
    ListBox1Click();
    // A negative fluid index means there is nothing to bring back, so the defaults just filled in
    // stay.
    if (PropPlotLast.Fluid < 0)
        return;
    for (int k = 1; k <= 6; ++k) {
        First.Checked[k] = PropPlotLast.FirstChecked[k] != 0;
        // The text of a line that was unchecked is dropped, not shown greyed or kept: the edit
        // comes up blank, and GroupBoxClick will then pass it over.
        First.Text[k] = First.Checked[k] ? PropPlotLast.FirstTexts[k] : std::string();
        Second.Checked[k] = PropPlotLast.SecondChecked[k] != 0;
        Second.Text[k] = Second.Checked[k] ? PropPlotLast.SecondTexts[k] : std::string();
    }
}

void PropertyPlotDialog::TypeClick(std::uint8_t type)
{
    if (type == pptPh)
        Second.Visible = true;
    PlotType = type;
    ListBox1Click();
}

// Writes the same caption and unit beside all six edits. Its side effect matters as much:
// displayDigits_ takes the digits of q, so of two calls in a row the second decides how the
// defaults are formatted.
void PropertyPlotDialog::SetUnitLabels(PropPlotGroup& g, const std::string& caption, PlotQuantity q)
{
    const std::string units = PropertyPlotUnitText(q, displayDigits_);
    for (int k = 1; k <= 6; ++k) {
        g.Caption[k] = caption;
        g.Units[k] = units;
    }
}

// Positions are 1-based in values as in the group. The first count positions are checked and
// filled with rounded values; the rest are cleared and unchecked, so nothing of the fluid or type
// chosen before stays behind.
void PropertyPlotDialog::FillGroupDefaults(PropPlotGroup& g, const PlotCurveValues& values, std::int32_t count,
                                           std::int32_t a, std::int16_t digits)
{
    for (int k = 1; k <= 6; ++k) {
        if (k <= count) {
            g.Checked[k] = true;
            g.Text[k] = Automatic(NiceRound(a, values[static_cast<std::size_t>(k)]), digits);
        } else {
            g.Checked[k] = false;
            g.Text[k].clear();
        }
    }
}

// Runs after each change of fluid or type. It first forces the type to one the fluid allows, then
// asks a substance object for typical values, and last writes captions, units, titles and default
// texts. Anything typed into the edits is lost here, which is why FormActivate restores texts only
// after calling it.
void PropertyPlotDialog::ListBox1Click()
{
    if (ListRows.empty())
        return;
    // An index outside the list, such as -1 for no selection, is brought to the nearest row; the
    // empty list has been turned away above.
    FluidIndex = std::clamp<std::int32_t>(ListIndex, 0, static_cast<std::int32_t>(ListRows.size()) - 1);
    const std::int32_t row = ListRows[static_cast<std::size_t>(FluidIndex)];
    const std::int32_t kind = SubstanceTable[static_cast<std::size_t>(row)].Kind;
    // An ideal gas offers neither the T-h diagram nor the psychrometric chart, so either choice
    // falls back to T-s. It has no two-phase region, hence no quality lines.
    if (kind == skIdealGas) {
        FluidClass = pfIdealGas;
        if (PlotType == pptPsychrometric || PlotType == pptTh)
            PlotType = pptTs;
        TypeEnabled[pptTh] = false;
        QualityVisible = false;
        Second.Visible = true;
    } else if (kind == skMoistAir) {
        // Moist air has the one chart, so the type is overridden whatever was chosen before.
        // Moving on to another fluid turns it back to T-s in the other branches.
        PlotType = pptPsychrometric;
        FluidClass = pfMoistAir;
        QualityVisible = false;
        Second.Visible = false;
    } else {
        FluidClass = pfRealFluid;
        TypeEnabled[pptTh] = kind == skHelmholtzFluid;
        if ((PlotType == pptTh && kind != skHelmholtzFluid) || PlotType == pptPsychrometric)
            PlotType = pptTs;
        QualityVisible = true;
        QualityChecked = PropPlotLast.ShowQualityLines;
    }

    // ErrorNumber is shared by the whole program: it is cleared first so that the test after the
    // creation sees only what the creation reported.
    ErrorNumber = 0;
    std::unique_ptr<TSubstance> s(CreateSubstanceObject(row));
    if (!s || ErrorNumber > 0) {
        SoundBeep();
        return;
    }
    // Curve codes are ten times the type's place counted from 1, plus a digit for the kind of
    // line. P-v is type 2, so n is 3: 30 asks for its default values and 35 for those of its
    // second group.
    const std::int32_t n = PlotType + 1;
    // The array is handed over by reference with the fractions 1/7 to 6/7 in it, evenly spread
    // between 0 and 1. What stands in it after the call, together with firstCount, is what the
    // first group shows.
    for (int k = 1; k <= 6; ++k)
        FirstValues[static_cast<std::size_t>(k)] = real(k) / 7;
    std::int32_t firstCount = 0, nPoints = 0;
    std::vector<real> x, y;
    s->MakePlotCurve(PlotType == pptPsychrometric ? pcChartDefaults : 10 * n, firstCount, FirstValues, nPoints, x, y);

    PlotCurveValues second{};
    std::int32_t secondCount = 6;
    PlotQuantity firstQuantity = pqPressure;
    std::string firstCaption = "P =";
    // Fills the second group from curve code code. SetUnitLabels for that group must have run
    // before, because the texts are formatted with the digits it leaves in displayDigits_. The
    // lambda uses the substance object, so it cannot be called once s is reset below.
    auto secondDefaults = [&](std::int32_t code) {
        secondCount = 6;
        second = {};
        s->MakePlotCurve(code, secondCount, second, nPoints, x, y);
        for (int k = 1; k <= 6; ++k)
            second[static_cast<std::size_t>(k)] = NiceRound(2, second[static_cast<std::size_t>(k)]);
        FillGroupDefaults(Second, second, secondCount, 0, displayDigits_);
        // NiceRound(2) was applied above; shown as rounded.
        for (int k = 1; k <= std::min<std::int32_t>(secondCount, 6); ++k)
            Second.Text[k] = Automatic(second[static_cast<std::size_t>(k)], displayDigits_);
    };

    PsychrometricControlsVisible = false;
    TypeGroupVisible = true;
    switch (PlotType) {
    case pptTs:
        firstQuantity = pqPressure;
        SetUnitLabels(First, "P =", pqPressure);
        SetUnitLabels(Second, "v=", pqVolume);
        Second.Title = " [X] Include lines of constant v";
        secondDefaults(15);
        break;
    case pptPv:
    case pptPh:
        firstQuantity = pqTemperature;
        firstCaption = "T =";
        SetUnitLabels(First, "T =", pqTemperature);
        SetUnitLabels(Second, "s=", pqEntropy);
        Second.Title = " [X] Include lines of constant s";
        secondDefaults(PlotType == pptPv ? 35 : 45);
        break;
    // The chart takes three more inputs, which travel in the spare places of the same array: 8 and
    // 9 are the lowest and highest temperature, 10 is the pressure. OKBtnClick writes them back to
    // the same places.
    case pptPsychrometric: {
        TypeGroupVisible = false;
        PsychrometricControlsVisible = true;
        PressureUnits = PropertyPlotUnitText(pqPressure, displayDigits_);
        std::string t = PropertyPlotUnitText(pqTemperature, displayDigits_);
        // The unit stands alone in its own label here, so the space meant to part it from a title
        // is taken off.
        if (!t.empty() && t[0] == ' ')
            t.erase(0, 1);
        TempUnits1 = TempUnits2 = t;
        TLowText = FormatValueText({nfFixed, 1, 0}, FirstValues[8]);
        THighText = FormatValueText({nfFixed, 1, 0}, FirstValues[9]);
        PressureText = FormatValueText({nfFixed, 1, 0}, FirstValues[10]);
        firstQuantity = pqTemperature;
        firstCaption = "wb=";
        SetUnitLabels(First, "wb=", pqTemperature);
        SetUnitLabels(Second, "rh=", pqNone);
        Second.Title = " [X] Include lines of constant relative humidity";
        Second.Visible = true;
        // Relative humidity has fixed proposals, not ones from the substance: 0.2, 0.4, 0.6 and
        // 0.8, with the last two edits left blank and unchecked.
        for (int k = 1; k <= 6; ++k) {
            Second.Checked[k] = k <= 4;
            Second.Text[k] = k <= 4 ? Automatic(0.2L * k, displayDigits_) : std::string();
        }
        break;
    }
    default:  // T-v, h-s, T-h
        firstQuantity = pqPressure;
        SetUnitLabels(First, "P =", pqPressure);
        // The h-s diagram has no second group; it is hidden and no values are asked for it. T-v
        // and T-h show the entropy group and both take the default values of code 25.
        if (PlotType == pptHs) {
            Second.Visible = false;
            secondCount = 0;
        } else {
            Second.Visible = true;
            SetUnitLabels(Second, "s =", pqEntropy);
            Second.Title = " [X] Include lines of constant s";
            secondDefaults(25);
        }
        break;
    }
    s.reset();
    First.Title = std::string(" [X] Include lines of constant ") +
                  (firstQuantity == pqTemperature ? (PlotType == pptPsychrometric ? "wet-bulb temperature" : "T") : "P");
    // The defaults in the digits the unit text chosen last has set.
    const std::int16_t digits = displayDigits_;
    // The digits of this lookup are thrown away so that displayDigits_, and with it the format of
    // the first group's numbers, stays as the second group left it.
    std::int16_t ignored = 0;
    const std::string units = PropertyPlotUnitText(firstQuantity, ignored);
    for (int k = 1; k <= 6; ++k) {
        First.Caption[k] = firstCaption;
        First.Units[k] = units;
    }
    // At most six values fit the edits, whatever number the substance reports. They are rounded
    // with a = 1, one digit coarser than the second group's.
    FillGroupDefaults(First, FirstValues, std::min<std::int32_t>(firstCount, 6), 1, digits);
}

void PropertyPlotDialog::GroupBoxMouseDown(int group, int y)
{
    (group == 1 ? GroupBox1ClickY : GroupBox2ClickY) = y;
}

// A click on the group's title line checks or clears the whole group. The click itself brings no
// position, so the height stored by GroupBoxMouseDown is used, and a click lower than 10 pixels
// does nothing.
void PropertyPlotDialog::GroupBoxClick(int group)
{
    if ((group == 1 ? GroupBox1ClickY : GroupBox2ClickY) > 10)
        return;
    PropPlotGroup& g = group == 1 ? First : Second;
    // The first edit with text decides for all: if it is checked the group is cleared, otherwise
    // each filled edit is checked. With texts at 2 and 3 and only 2 checked, both end up
    // unchecked. Blank edits are never checked, and a group of blanks is left alone.
    int firstFilled = 0;
    for (int k = 1; k <= 6 && firstFilled == 0; ++k)
        if (!Trim(g.Text[k]).empty())
            firstFilled = k;
    if (firstFilled == 0)
        return;
    const bool s = g.Checked[firstFilled];
    for (int k = 1; k <= 6; ++k)
        g.Checked[k] = Trim(g.Text[k]).empty() ? false : !s;
    // The title begins with a space and a bracket, so index 2 is the mark between the brackets. A
    // title changed to another beginning would have the wrong character overwritten.
    if (g.Title.size() >= 3)
        g.Title[2] = s ? ' ' : 'X';
}

void PropertyPlotDialog::EditMouseDown(int group, int position)
{
    if (position >= 1 && position <= 6)
        (group == 1 ? First : Second).Checked[position] = true;
}

// Leaving a blank edit unchecks it, because OK refuses a checked edit that holds no number.
// EditMouseDown is the counterpart: a click into an edit checks its line.
void PropertyPlotDialog::EditExit(int group, int position)
{
    PropPlotGroup& g = group == 1 ? First : Second;
    if (position >= 1 && position <= 6 && Trim(g.Text[position]).empty())
        g.Checked[position] = false;
}

// The choice is stored at once, not on OK, so it outlasts a cancelled dialog. ListBox1Click reads
// it back, and the macro line is written from the stored value.
void PropertyPlotDialog::doQualityBClick() { PropPlotLast.ShowQualityLines = QualityChecked; }

// Packs the checked lines together: SecondTags lists their positions, while SecondValues stays
// indexed by position. With 2 and 5 checked, SecondCount is 2 and the tags are 2 and 5. At the
// first text that is no number it names the edit in out and stops, leaving the count at the lines
// read so far.
bool PropertyPlotDialog::ReadSecondGroupValues(PropPlotOutcome& out)
{
    SecondCount = 0;
    SecondTags = {};
    for (int k = 1; k <= 6; ++k) {
        if (!Second.Checked[k])
            continue;
        real v = 0;
        if (!EditNumber(Second.Text[k], v)) {
            out.field = PropPlotField::SecondEdit;
            out.position = k;
            return false;
        }
        // The number drawn is the rounded one, so a typed 347 is computed and labelled as 350
        // although the edit keeps its text. First-group values are used as typed.
        SecondValues[static_cast<std::size_t>(k)] = NiceRound(2, v);
        SecondTags[static_cast<std::size_t>(++SecondCount)] = k;
    }
    return true;
}

// Appends one line to the plot being built, creating the plot with the first. Answers false, with
// nothing added, when there are no points or the window takes no further plot; callers make a
// label anchor only after true, as AnchorFor takes the plot's last curve for its own.
bool PropertyPlotDialog::AddPropertyCurve(std::int32_t code, const std::vector<real>& x, const std::vector<real>& y,
                                          int lineStyle, int color, bool spline, real value, bool logX, bool logY)
{
    // The shorter of the two arrays sets the length, so each point has both coordinates.
    const auto count = static_cast<std::int32_t>(std::min(x.size(), y.size()));
    if (count < 1)
        return false;
    TPlotWindow& w = PlotWindow();
    // Starting from the template gives the lines common settings; what follows then overrides
    // whatever a table curve would need, such as a source table, columns and error bars.
    TCurveRec c = template_;
    c.SetCurveKind(1);
    c.SetLogScale(0, logX);
    c.SetLogScale(1, logY);
    c.SetSymbol(0);
    c.SetSymbolSize(6);
    c.SetSymbolEvery(1);
    c.SetAutoUpdate(false);
    c.SetFirstRow(1);
    c.SetLastRow(count);
    c.SetPointCount(count);
    c.XValues.assign(x.begin(), x.begin() + count);
    c.YValues.assign(y.begin(), y.begin() + count);
    c.SourceTable = nullptr;
    c.SetSourceTableNumber(0);
    c.SetGridLines(0, false);
    c.SetGridLines(1, false);
    c.SetXColumn(0);
    c.SetYColumn(0);
    c.SetZeroLine(0, 0);
    c.SetZeroLine(1, 0);
    c.SetMinorTicks(0, 1);
    c.SetMinorTicks(1, 1);
    c.SetLogTicks(0, false);
    c.SetLogTicks(1, false);
    c.SetErrorBars(0, false);
    c.SetErrorBars(1, false);
    c.HasXErrors = c.HasYErrors = false;
    c.SetXAxis(1);
    // The negated code is the line's lasting mark: AddAxisTitles, IsQualityLine, LineFamilies,
    // IsPropertyPlot and PlacePropertyLabelsAgain all read it. A change to the codes or the sign
    // must be carried through each of them.
    c.SetSourceTableKind(static_cast<std::int16_t>(-code));
    c.SetLineStyle(static_cast<std::int16_t>(lineStyle));
    c.SetColor(static_cast<std::int16_t>(color));
    c.SetSplineFit(spline);
    c.SetLineValue(value);
    // The template remembers the logarithm flags of the latest line. logOf reads them for P-v
    // lines that have no setting of their own, and ScalePropertyAxis uses them to choose between
    // decades and linear steps.
    template_.SetLogScale(0, logX);
    template_.SetLogScale(1, logY);

    TPlotRec* plot = plotNumber_ >= 1 && plotNumber_ <= static_cast<std::int32_t>(PlotRecList.size())
                         ? &PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)]
                         : nullptr;
    if (!plot) {
        // The first curve makes the plot.
        c.SetYAxis(1);
        c.SetCurveNumber(1);
        plotNumber_ = w.CreateMPRPtr();
        // A full window answers 0. plotNumber_ then stays below 1, and OKBtnClick reports that no
        // plot was made.
        if (plotNumber_ < 1)
            return false;
        plot = &PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
        // Automatic scaling is turned off on all four axes, because ScalePropertyAxis sets one
        // common range for all lines at the end and a later rescale would undo it.
        for (int axis = 0; axis < 4; ++axis)
            plot->Settings.SetAutoScale(axis, false);
        plot->Settings.SetSubstanceRow(static_cast<std::int16_t>(row_));
        plot->Settings.SetWhiteBackground(0);
        plot->Curves.push_back(std::move(c));
        CurrentPlotNo = plotNumber_;
        w.PlotTabControlChange(plotNumber_ - 1);
        return true;
    }
    plot->Settings.SetSubstanceRow(static_cast<std::int16_t>(row_));
    // Lines after the first belong to the second Y axis. The scale format given here is
    // overwritten when ScalePropertyAxis copies the template to all curves, so FinishPlot sets it
    // once more on the second curve.
    c.SetYAxis(2);
    c.SetScaleFormat(1, 2);
    c.SetCurveNumber(static_cast<std::int16_t>(plot->Curves.empty() ? 1 : plot->Curves.back().CurveNumber() + 1));
    plot->Curves.push_back(std::move(c));
    return true;
}

// Builds the plot in stages: read the first group, draw the lines in the order of the diagram,
// then scale, title and label them, show the window, and last remember the settings and record a
// macro line. Inputs read before the first line can be refused freely; the second group is read
// while lines exist already, so a bad value there means deleting the plot. The outcome names the
// edit to correct, or tells whether a plot was made.
PropPlotOutcome PropertyPlotDialog::OKBtnClick()
{
    PropPlotOutcome out;
    // Names the edit at fault for the caller. The beep is left out while a macro runs.
    auto refuse = [&](PropPlotField f, int position) {
        out.field = f;
        out.position = position;
        if (!MacroActive())
            SoundBeep();
        return out;
    };
    if (ListRows.empty())
        return out;
    // A full window makes no plot: said once, before any curve is computed.
    if (plotNumber_ < 1 && PlotWindowRefusesAnother())
        return out;
    // The new plot's tool bar is placed once the plot is whole.
    struct PlacementHold {
        // The destructor releases the hold on each way out of the method, early returns included.
        // A hold left on would keep the tool bar of later plots from being placed as well.
        PlacementHold() { PlotWindow().HoldToolBarPlacement(true); }
        ~PlacementHold() { PlotWindow().HoldToolBarPlacement(false); }
    } hold;
    FluidIndex = std::clamp<std::int32_t>(ListIndex, 0, static_cast<std::int32_t>(ListRows.size()) - 1);
    row_ = ListRows[static_cast<std::size_t>(FluidIndex)];
    const std::string fluidName = SubstanceTable[static_cast<std::size_t>(row_)].Name;

    // First group.
    int firstChecked = 0;
    // The first group is checked as a whole before any plot exists, so a refusal here has nothing
    // to clean up.
    for (int k = 1; k <= 6; ++k) {
        if (!First.Checked[k])
            continue;
        real v = 0;
        if (!EditNumber(First.Text[k], v))
            return refuse(PropPlotField::FirstEdit, k);
        FirstValues[static_cast<std::size_t>(k)] = v;
        ++firstChecked;
    }
    std::string macro = "PropPlot " + fluidName.substr(0, std::min<std::size_t>(fluidName.size(), 30)) + " ";

    const bool psychrometric = PlotType == pptPsychrometric;
    if (psychrometric) {
        real p = 0, lo = 0, hi = 0;
        if (!EditNumber(PressureText, p))
            return refuse(PropPlotField::Pressure, 0);
        if (!EditNumber(TLowText, lo))
            return refuse(PropPlotField::TLow, 0);
        // The upper temperature must lie above the lower one, as the chart's temperature axis runs
        // exactly from one to the other and would otherwise have no width. The three values are
        // stored only after all have passed.
        if (!EditNumber(THighText, hi) || hi <= lo)
            return refuse(PropPlotField::THigh, 0);
        FirstValues[10] = p;
        FirstValues[8] = lo;
        FirstValues[9] = hi;
    }

    // The lines, in the order of the diagram.
    plotNumber_ = 0;
    // A fresh template keeps the logarithm flags and scales of the plot made before from leaking
    // into this one.
    template_ = TCurveRec{};
    firstLabels_ = {};
    secondLabels_ = {};
    qualityLabels_ = {};
    secondDrawn_ = {};
    QualityCount = 0;
    SecondCount = 0;
    ErrorNumber = 0;
    std::unique_ptr<TSubstance> s(CreateSubstanceObject(row_));
    if (!s || ErrorNumber > 0) {
        SoundBeep();
        return out;
    }
    const std::int32_t n = PlotType + 1;
    const bool ideal = FluidClass == pfIdealGas;
    const bool quality = QualityChecked && QualityVisible;
    // Counts the lines asked for, including some that yield no points. A plot counts as made only
    // if this is above zero and a line has really created it.
    int K = 0;
    std::vector<real> x, y;
    std::int32_t nPoints = 0;
    // Every line comes through here. The arrays are emptied before the call and cut to the
    // reported number of points after it, a negative number counting as none. ErrorNumber is
    // cleared so that it speaks of this line alone. For a Mollier chart X and Y are exchanged
    // here, so all that follows sees the swapped axes.
    auto request = [&](std::int32_t code, std::int32_t index, PlotCurveValues& values) {
        x.clear();
        y.clear();
        nPoints = 0;
        ErrorNumber = 0;
        s->MakePlotCurve(code, index, values, nPoints, x, y);
        x.resize(static_cast<std::size_t>(std::max(0, nPoints)));
        y.resize(static_cast<std::size_t>(std::max(0, nPoints)));
        if (psychrometric && MollierChecked)
            std::swap(x, y);
    };
    // The axes on logarithms by code: T-v X; P-v both (its quality and
    // second-group lines keep the setting of the line before them); P-h Y.
    auto logOf = [&](std::int32_t code, bool& lx, bool& ly) {
        // Both flags start from the line before, so a P-v line whose last code digit is above 3
        // passes through the switch unchanged. Code 34 therefore keeps the logarithms of the P-v
        // line drawn before it.
        lx = template_.LogScale(0);
        ly = template_.LogScale(1);
        switch (code / 10) {
        case ptTv: lx = true; ly = false; break;
        case ptPv:
            if (code % 10 <= 3) {
                lx = true;
                ly = true;
            }
            break;
        case ptPh: lx = false; ly = true; break;
        default: lx = false; ly = false; break;
        }
    };
    auto line = [&](std::int32_t code, int style, int color, bool spline, real value) {
        bool lx = false, ly = false;
        logOf(code, lx, ly);
        return AddPropertyCurve(code, x, y, style, color, spline, value, lx, ly);
    };
    PlotCurveValues scratch{};
    std::int32_t scratchIndex = 0;

    auto saturation = [&]() {
        // An ideal gas has no saturation lines, so its plot begins with the first group;
        // AddAxisTitles has to reckon with either kind as the first curve.
        if (ideal)
            return;
        // P-v and P-h pass a work array: the P-h liquid line hands its
        // critical end to the vapour line in entry 10.
        PlotCurveValues work = FirstValues;
        PlotCurveValues& values = PlotType == pptPv || PlotType == pptPh ? work : FirstValues;
        request(10 * n + plSatLiquid, 0, values);
        ++K;
        line(10 * n + plSatLiquid, 3, 0, PlotType == pptPh || PlotType == pptHs, -999);
        request(10 * n + plSatVapour, 0, values);
        ++K;
        line(10 * n + plSatVapour, 3, 0, false, -999);
    };
    auto firstGroup = [&]() {
        for (int k = 1; k <= 6; ++k) {
            if (!First.Checked[k])
                continue;
            request(10 * n + plFirstGroup, k, FirstValues);
            ++K;
            // Too short a P-v isotherm is left out altogether and gets no label anchor, so
            // AddLabels has only the default anchor for it.
            if (PlotType == pptPv && nPoints <= 4)
                continue;
            // The anchor is worked out at once: the next request overwrites x and y, and AnchorFor
            // takes the plot's last curve as the one it belongs to.
            if (line(10 * n + plFirstGroup, 1, 0, false, FirstValues[static_cast<std::size_t>(k)]))
                firstLabels_[static_cast<std::size_t>(k)] = AnchorFor(1, k, x, y);
        }
    };
    auto qualityLines = [&]() {
        if (!quality)
            return;
        PlotCurveValues q{};
        for (int k = 1; k <= 4; ++k) {
            // Four qualities are drawn: 0.2, 0.4, 0.6 and 0.8 in general, 0.05, 0.1, 0.2 and 0.5
            // on T-v and P-v, and 0.4, 0.6, 0.8 and 0.9 on h-s. q goes to the substance by
            // reference, while QualityValues keeps the numbers for the line's value and its label.
            real v = 0.2L * k;
            if (PlotType == pptTv || PlotType == pptPv)
                v = std::array<real, 4>{0.05L, 0.1L, 0.2L, 0.5L}[static_cast<std::size_t>(k - 1)];
            else if (PlotType == pptHs)
                v = std::array<real, 4>{0.4L, 0.6L, 0.8L, 0.9L}[static_cast<std::size_t>(k - 1)];
            QualityValues[static_cast<std::size_t>(k)] = v;
            q[static_cast<std::size_t>(k)] = v;
        }
        QualityCount = 4;
        for (int k = 1; k <= 4; ++k) {
            request(10 * n + plQuality, k, q);
            ++K;
            if (line(10 * n + plQuality, 1, 14, false, QualityValues[static_cast<std::size_t>(k)]))
                qualityLabels_[static_cast<std::size_t>(k)] = AnchorFor(2, k, x, y);
        }
    };
    // Answers false only for a checked edit that holds no number. With always set the group is
    // read and drawn even while hidden; without it a hidden group counts as done.
    auto secondGroup = [&](bool always) -> bool {
        if (!always && !Second.Visible)
            return true;
        if (!ReadSecondGroupValues(out))
            return false;
        PlotCurveValues values{};
        for (int i = 1; i <= SecondCount; ++i) {
            const std::int32_t k = SecondTags[static_cast<std::size_t>(i)];
            // The array is filled anew for each line, since the call before had it by reference
            // and may have changed it.
            values = {};
            for (int j = 1; j <= 6; ++j)
                values[static_cast<std::size_t>(j)] = NiceRound(2, SecondValues[static_cast<std::size_t>(j)]);
            request(10 * n + plSecondGroup, k, values);
            // A P-v line that failed or has fewer than five points is passed over and not counted.
            // On P-h a line with fewer than three points is counted but unchecked in the dialog,
            // so it is remembered as unchecked. secondDrawn_ stays false for both, which keeps
            // AddLabels from labelling them.
            if (PlotType == pptPv) {
                if (ErrorNumber != 0 || nPoints < 5)
                    continue;
                ++K;
            } else {
                ++K;
                if (PlotType == pptPh && nPoints < 3) {
                    Second.Checked[k] = false;
                    continue;
                }
            }
            if (line(10 * n + plSecondGroup, 1, 12, false, SecondValues[static_cast<std::size_t>(k)])) {
                secondLabels_[static_cast<std::size_t>(k)] = AnchorFor(3, k, x, y);
                secondDrawn_[static_cast<std::size_t>(k)] = true;
            }
        }
        return true;
    };

    // Indexed by the type, so the order of the words must follow the values of the type constants.
    // They become the type word of the macro line.
    static constexpr const char* kTypeWords[] = {"TS ", "TV ", "PV ", "PH ", "PSY ", "HS ", "TH "};
    std::string typeWord = kTypeWords[PlotType];
    bool ok = true;
    if (psychrometric) {
        // The saturation line comes first because ScalePropertyAxis takes the chart's ranges from
        // the first curve alone, and AddAxisTitles reads that curve's code. Its titles are made
        // here; FinishPlot skips them for this chart.
        request(pcSaturation, 0, FirstValues);
        ++K;
        if (line(pcSaturation, 3, 0, true, -999))
            AddAxisTitles();
        // The chart's pressure, in the corner the saturation line leaves free.
        if (plotNumber_ > 0) {
            const std::string u = PropertyPlotUnitText(pqPressure, displayDigits_);
            TPlotWindow& w = PlotWindow();
            const TSmallRect F = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Settings.Frame();
            TPlotTextRec& t = w.NewText(plotNumber_,
                                        "Pressure = " + FormatValueText({nfFixed, 1, 0}, FirstValues[10]) + u + "       ",
                                        0, 0, 1, 10, 1, 0, true);
            const int left = MollierChecked ? F.right + F.top - 170 : F.left + 10;
            const int top = MollierChecked ? F.bottom - 25 : F.top + w.View().TabHeight() + 10;
            t.SetBounds({I16(left), I16(top), 999, 999});
            t.SetSavedBounds(t.Bounds());
        }
        ok = ReadSecondGroupValues(out);
        if (ok) {
            for (int i = 1; i <= SecondCount; ++i) {
                const std::int32_t k = SecondTags[static_cast<std::size_t>(i)];
                // The copy keeps the temperature range and pressure in places 8 to 10, which the
                // substance needs for each line, and replaces only place k by the humidity. The
                // wet-bulb temperatures in FirstValues stay intact for the loop after this one.
                PlotCurveValues work = FirstValues;
                work[static_cast<std::size_t>(k)] = NiceRound(2, SecondValues[static_cast<std::size_t>(k)]);
                request(pcRelativeHumidity, k, work);
                ++K;
                if (line(pcRelativeHumidity, 1, 0, true, SecondValues[static_cast<std::size_t>(k)])) {
                    secondLabels_[static_cast<std::size_t>(k)] = AnchorFor(3, k, x, y);
                    secondDrawn_[static_cast<std::size_t>(k)] = true;
                }
            }
            for (int k = 1; k <= 6; ++k) {
                if (!First.Checked[k])
                    continue;
                request(pcWetBulb, k, FirstValues);
                ++K;
                if (line(pcWetBulb, 1, 12, false, FirstValues[static_cast<std::size_t>(k)]))
                    firstLabels_[static_cast<std::size_t>(k)] = AnchorFor(1, k, x, y);
            }
        }
    } else {
        // A setup request goes out before the lines, except for an ideal gas on P-h. Whatever
        // points it returns are not added as a curve, and the next request clears them.
        if (!(PlotType == pptPh && ideal))
            request(kPlotSetupCode, scratchIndex, scratch);
        // The order of the calls sets the order of the curves, and with it which line comes first
        // and names the axes. On P-v the quality and second-group lines must follow one that sets
        // the logarithms. A failed second group on T-s skips the quality lines, as the plot is
        // thrown away anyway.
        switch (PlotType) {
        case pptTs:
            saturation();
            firstGroup();
            ok = secondGroup(false);
            if (ok)
                qualityLines();
            break;
        case pptPv:
            saturation();
            firstGroup();
            qualityLines();
            ok = secondGroup(true);
            break;
        case pptHs:
            saturation();
            firstGroup();
            qualityLines();
            break;
        default:  // T-v, P-h, T-h
            saturation();
            firstGroup();
            qualityLines();
            ok = secondGroup(PlotType == pptPh);
            break;
        }
    }
    s.reset();
    if (!ok) {
        // A second-group value that is no number: what was made goes.
        if (plotNumber_ > 0)
            PlotWindow().DisposePlot(plotNumber_);
        plotNumber_ = 0;
        return refuse(out.field, out.position);
    }
    // No line had points, or the window took no plot; nothing is remembered or recorded in that
    // case.
    if (K == 0 || plotNumber_ == 0) {
        out.plotMade = false;
        return out;
    }

    // The plot is completed before it is shown. MPRFreshen follows ShowWindow and BringToFront
    // because it stores the window's own state, its size and tool bar, in the record.
    FinishPlot();
    MarkDocumentChanged();
    TPlotWindow& w = PlotWindow();
    CurrentPlotNo = plotNumber_;
    w.PlotTabControlChange(plotNumber_ - 1);
    w.View().ShowWindow();
    w.View().BringToFront();
    w.MPRFreshen(plotNumber_);
    w.View().Invalidate();
    out.plotMade = true;

    // Only a plot that was made is remembered, with texts cut to 30 characters; FormActivate
    // offers them the next time.
    for (int k = 1; k <= 6; ++k) {
        PropPlotLast.FirstTexts[static_cast<std::size_t>(k)] = First.Text[k].substr(0, 30);
        PropPlotLast.FirstChecked[static_cast<std::size_t>(k)] = First.Checked[k];
        PropPlotLast.SecondTexts[static_cast<std::size_t>(k)] = Second.Text[k].substr(0, 30);
        PropPlotLast.SecondChecked[static_cast<std::size_t>(k)] = Second.Checked[k];
    }
    PropPlotLast.Fluid = FluidIndex;
    PropPlotLast.Type = PlotType;

    // Writes the type word, the number of first-group values and those values, then the same for
    // the second group. Water on T-s with pressures 100 and 500, volume 0.1 and quality lines
    // gives "PropPlot Water TS 2 100 500 1 0.1 DoQLines". The texts go in as typed, not as
    // rounded, and trailing spaces are cut.
    macro += typeWord + std::to_string(firstChecked) + " ";
    for (int k = 1; k <= 6; ++k)
        if (First.Checked[k])
            macro += Trim(First.Text[k]) + " ";
    macro += std::to_string(SecondCount) + " ";
    for (int i = 1; i <= SecondCount; ++i)
        macro += Trim(Second.Text[SecondTags[static_cast<std::size_t>(i)]]) + " ";
    if (PropPlotLast.ShowQualityLines && QualityVisible)
        macro += "DoQLines";
    while (!macro.empty() && macro.back() == ' ')
        macro.pop_back();
    macroLine_ = macro;
    RecordMacroLine(macro);
    return out;
}

// ---- Axes, titles and labels.

namespace {

// A curve's point in pixels of the frame, by the curve's own axes.
int CurvePixel(const TSmallRect& F, const TCurveRec& c, int axis, real v)
{
    // Maps a value linearly, or by its logarithm, from the curve's range to the frame. With X from
    // 0 to 200 and a frame from 100 to 500, the value 50 lands at 100 + 0.25 * 400 = 200. On Y the
    // factor top - bottom is negative, so larger values stand higher. A range of no width puts the
    // point on the left or bottom edge.
    const bool log = c.LogScale(axis - 1);
    real lo = axis == 1 ? c.XMin() : c.YMin();
    real hi = axis == 1 ? c.XMax() : c.YMax();
    if (log) {
        v = CalcLog10(v);
        lo = CalcLog10(lo);
        hi = CalcLog10(hi);
    }
    const real span = hi - lo;
    real p = 0;
    if (axis == 1)
        p = F.left + (span != 0 ? RoundHalfEven((v - lo) / span * (F.right - F.left)) : 0);
    else
        p = F.bottom + (span != 0 ? RoundHalfEven((v - lo) / span * (F.top - F.bottom)) : 0);
    // The logarithm of a value that has none gives no finite pixel; such a point goes to the far
    // limit. Clamping keeps the conversion to int defined, and such points stay outside any usual
    // frame.
    if (!std::isfinite(static_cast<double>(p)))
        p = 32766;
    return static_cast<int>(std::clamp<real>(p, -32766, 32766));
}

// Lines of constant quality carry the curve codes -14, -24, -34, -44.
bool IsQualityLine(const TPlotRec& plot, std::int32_t curve)
{
    // The remainder keeps the sign of the dividend in C++, so -34 % 10 is -4. The range test lets
    // callers pass -1 for a label without a line.
    return curve >= 0 && curve < static_cast<std::int32_t>(plot.Curves.size()) &&
           plot.Curves[static_cast<std::size_t>(curve)].SourceTableKind() % 10 == -4;
}

// The family of each of the plot's lines: its curve code and colour.
std::vector<std::int32_t> LineFamilies(const TPlotRec& plot)
{
    std::vector<std::int32_t> families;
    // Code and colour are packed into one number: code -14 with colour 14 gives -1400 + 14 =
    // -1386. Entry k belongs to curve k, and LabelRoom relies on that match.
    for (const TCurveRec& curve : plot.Curves)
        families.push_back(curve.SourceTableKind() * 100 + curve.Color());
    return families;
}

} // namespace

int PropertyPlotDialog::ValueToPixel(const TCurveRec& c, int axis, real v) const
{
    return CurvePixel(PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Settings.Frame(), c, axis, v);
}

// Finds one range for all lines on axis 1 (X) or 2 (Y) and copies it to each curve, so they share
// a scale. It must run for both axes before anything is placed by value, because the pixel
// conversions read the ranges stored in the curves.
void PropertyPlotDialog::ScalePropertyAxis(int axis)
{
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    const int xy = axis - 1;
    const bool psychrometric = PlotType == pptPsychrometric;
    real mn = 1E60L, mx = -1E60L;
    for (std::size_t i = 0; i < plot.Curves.size(); ++i) {
        // The saturation line alone sets the range of the psychrometric chart; the other lines are
        // drawn within it.
        if (psychrometric && i > 0)
            break;
        const std::vector<real>& v = axis == 1 ? plot.Curves[i].XValues : plot.Curves[i].YValues;
        for (real value : v) {
            mn = std::min(mn, value);
            mx = std::max(mx, value);
        }
    }
    const real dataMin = mn, dataMax = mx;
    std::int32_t intervals = template_.XIntervals();
    if (axis == 2)
        intervals = template_.YIntervals();
    std::uint8_t format = template_.ScaleFormat(xy);
    std::int16_t digits = template_.ScaleDigits(xy);
    if (template_.LogScale(xy)) {
        intervals = 5;
        template_.SetMinorTicks(xy, 1);
        if (dataMin > 0) {
            // Finds the decades that enclose the data. For data from 3.5 to 350, mn starts at 0.01
            // and is raised to 1, since 10 would exceed 3.5, and mx goes from 1 to 1000. A largest
            // value of 0.04 brings mx down from 1 to 0.1. The slack of 1E-9 keeps a value on a
            // decade from taking one more, and the guards end the loops for values no decade can
            // enclose.
            const real t = CalcLog10(dataMin);
            const real s = t >= 1 ? 1 : -1;
            mn = CalcPower(10, s * Truncate(std::fabs(t) + 0.99L) - 1);
            for (int guard = 0; mn * 10 <= dataMin + 1E-9L && guard < 400; ++guard)
                mn *= 10;
            for (int guard = 0; mn > dataMin && guard < 400; ++guard)
                mn /= 10;
            mx = 1;
            for (int guard = 0; mx < dataMax - 1E-9L && guard < 400; ++guard)
                mx *= 10;
            for (int guard = 0; mx / 10 >= dataMax - 1E-9L && guard < 400; ++guard)
                mx /= 10;
            format = nfExponential;
            digits = 0;
        }
    } else if (mx - mn > 0) {
        // The size of the span decides the number format: a span of 300 has e = 2 and gets fixed
        // digits, one of 2,500,000 has e = 6 and is written with exponents. ScaleLinear changes
        // its arguments to round ends and a number of intervals, and its result is used as the
        // number of digits.
        const auto e = static_cast<std::int32_t>(Truncate(CalcLog10(mx - mn)));
        real lo = mn, hi = mx;
        std::int32_t n = 5;
        const std::int32_t d = ScaleLinear(lo, hi, n, 0);
        mn = lo;
        mx = hi;
        intervals = n;
        if (std::abs(e) < 5) {
            digits = static_cast<std::int16_t>(d);
            format = nfFixed;
        } else {
            digits = 0;
            format = nfExponential;
        }
        // Temperature lies on X in the ordinary chart and on Y in the Mollier form, so the test is
        // true for just one axis in either.
        const bool temperatureAxis = psychrometric && ((axis == 1) != MollierChecked);
        if (temperatureAxis) {
            // The chart's temperature range stays as given.
            mn = dataMin;
            mx = dataMax;
            real a = dataMin, b = dataMax;
            std::int32_t count = 5;
            const std::int32_t dd = ScaleLinear(a, b, count, 0);
            // The count fits the given range only if ScaleLinear left both ends alone; the digits
            // are taken either way.
            if (a == dataMin && b == dataMax)
                intervals = count;
            if (std::abs(e) < 5)
                digits = static_cast<std::int16_t>(dd);
        }
    }
    // The steps below divide by this number, so it must be at least 1.
    if (intervals < 1)
        intervals = 5;
    if (axis == 1) {
        template_.SetXMin(mn);
        template_.SetXMax(mx);
        template_.SetXIntervals(static_cast<std::int16_t>(intervals));
        template_.SetXStep((mx - mn) / intervals);
    } else {
        template_.SetYMin(mn);
        template_.SetYMax(mx);
        template_.SetYIntervals(static_cast<std::int16_t>(intervals));
        template_.SetYStep((mx - mn) / intervals);
    }
    template_.SetScaleFormat(xy, format);
    template_.SetScaleDigits(xy, digits);
    // The ranges of both axes are copied in each call. After the call for X the curves still carry
    // the template's earlier Y values, which the call for Y then puts right.
    for (TCurveRec& c : plot.Curves) {
        c.SetXMin(template_.XMin());
        c.SetXMax(template_.XMax());
        c.SetYMin(template_.YMin());
        c.SetYMax(template_.YMax());
        c.SetXIntervals(template_.XIntervals());
        c.SetYIntervals(template_.YIntervals());
        c.SetXStep(template_.XStep());
        c.SetYStep(template_.YStep());
        for (int k = 0; k < 2; ++k) {
            c.SetScaleFormat(k, template_.ScaleFormat(k));
            c.SetScaleDigits(k, template_.ScaleDigits(k));
        }
        c.SetMinorTicks(xy, template_.MinorTicks(xy));
        c.SetXAxis(1);
        c.SetContourTableNumber(0);
    }
    plot.Settings.SetWhiteBackground(0);
}

// Names the axes after the code of the plot's first curve, which may be a saturation line, a
// first-group line for an ideal gas, or another where those yielded nothing. The units' digits go
// to a local variable and are not used.
void PropertyPlotDialog::AddAxisTitles()
{
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    if (plot.Curves.empty())
        return;
    const TCurveRec& first = plot.Curves.front();
    std::string xTitle, yTitle;
    std::int16_t d = 0;
    switch (first.SourceTableKind()) {
    case -11: case -13:
        xTitle = "s" + PropertyPlotUnitText(pqEntropy, d);
        yTitle = "T" + PropertyPlotUnitText(pqTemperature, d);
        break;
    case -21: case -23:
        xTitle = "v" + PropertyPlotUnitText(pqVolumeTitle, d);
        yTitle = "T" + PropertyPlotUnitText(pqTemperature, d);
        break;
    case -31: case -33:
        xTitle = "v" + PropertyPlotUnitText(pqVolumeTitle, d);
        yTitle = "P" + PropertyPlotUnitText(pqPressure, d);
        break;
    case -41: case -43: case -46:
        xTitle = "h" + PropertyPlotUnitText(pqEnthalpy, d);
        yTitle = "P" + PropertyPlotUnitText(pqPressure, d);
        break;
    case -51: {
        const std::string t = "T" + PropertyPlotUnitText(pqTemperature, d);
        xTitle = MollierChecked ? "Humidity Ratio" : t;
        yTitle = MollierChecked ? t : "Humidity Ratio";
        break;
    }
    case -61: case -63:
        xTitle = "s" + PropertyPlotUnitText(pqEntropy, d);
        yTitle = "h" + PropertyPlotUnitText(pqEnthalpy, d);
        break;
    case -71:
        xTitle = "h" + PropertyPlotUnitText(pqEnthalpy, d);
        yTitle = "T" + PropertyPlotUnitText(pqTemperature, d);
        break;
    case -14: case -24: case -34: case -44:
        xTitle = yTitle = "Quality";
        break;
    default: break;
    }
    TPlotWindow& w = PlotWindow();
    const TSmallRect F = plot.Settings.Frame();
    const int xSize = Preferences.AxisFontSize(paLowerX);
    // The title is a quarter larger than the axis numbers: size 12 gives 15. It is centred by
    // moving left half the estimated width, and stands far enough below the frame for the scale
    // numbers.
    TPlotTextRec& tx = w.NewText(plotNumber_, xTitle, 0, 0, 1, xSize * 5 / 4, 1, 0, false);
    tx.SetBounds({I16((F.left + F.right + 1) / 2 - CharCount(xTitle) * DefaultCharWidth / 2), I16(F.bottom + 15 + xSize),
                  999, 999});
    tx.SetSavedBounds(tx.Bounds());

    const int ySize = Preferences.AxisFontSize(paLeftY);
    const TCurveRec& c = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Curves.front();
    // The left title must clear the scale numbers, whose width is estimated from the line's last Y
    // value written in the scale's format. With the frame at 100, numbers 40 wide and size 12 it
    // stands at 100 - (40 + 15 + 12) = 33, and never closer than 5 to the edge.
    const real lastY = c.YValues.empty() ? 0 : c.YValues.back();
    const NumberFormat yFormat{c.ScaleFormat(1) == nfFixed ? nfFixed : nfExponential, c.ScaleDigits(1), 0};
    displayDigits_ = c.ScaleDigits(1);
    const int wNumber = CharCount(FormatValueText(yFormat, lastY)) * DefaultCharWidth;
    TPlotTextRec& ty = w.NewText(plotNumber_, yTitle, 1, 0, 1, ySize * 5 / 4, 1, 0, false);
    ty.SetBounds({I16(std::max(5, F.left - (wNumber + 15 + ySize))),
                  I16((F.bottom + F.top) / 2 - CharCount(yTitle) * DefaultCharWidth / 2), 999, 999});
    ty.SetSavedBounds(ty.Bounds());
}

// Chooses where on its line a label would best stand, in data coordinates. Group 1 is the first
// group, 2 the quality lines and 3 the second group. point records the nearest point counted from
// 1, from which PlaceAlongLine starts when the place is taken. Orientation 0 is level, 1 upright
// and 2 along the line.
PropertyPlotDialog::LineLabel PropertyPlotDialog::AnchorFor(int group, std::int32_t k, const std::vector<real>& x,
                                                            const std::vector<real>& y) const
{
    LineLabel l;
    const auto n = static_cast<std::int32_t>(std::min(x.size(), y.size()));
    if (n < 1)
        return l;
    // Points numbered from 1; an anchor never reads past the line's ends.
    auto X = [&](std::int32_t i) { return x[static_cast<std::size_t>(std::clamp(i, 1, n) - 1)]; };
    auto Y = [&](std::int32_t i) { return y[static_cast<std::size_t>(std::clamp(i, 1, n) - 1)]; };
    // Made right after its line, the plot's last curve.
    if (plotNumber_ >= 1 && plotNumber_ <= static_cast<std::int32_t>(PlotRecList.size()))
        l.curve = static_cast<std::int32_t>(PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Curves.size()) - 1;
    auto at = [&](std::int32_t i) {
        l.x1 = X(i);
        l.y1 = Y(i);
        l.orientation = 0;
        l.point = std::clamp(i, 1, n);
    };
    auto inclined = [&](std::int32_t i) {
        // Toward the next point; at the end of the line along its last segment.
        i = std::clamp(i, 1, std::max(1, n - 1));
        l.x1 = X(i);
        l.y1 = Y(i);
        l.x2 = X(i + 1);
        l.y2 = Y(i + 1);
        l.orientation = n >= 2 ? 2 : 0;
        l.point = i;
    };
    const std::int32_t m1 = (n / 4) * k - n / 8;
    const bool ideal = FluidClass == pfIdealGas;
    const bool english = UnitSystem.EnglishUnits();
    if (group == 2) {  // quality lines
        at(n - 1);
        return l;
    }
    switch (PlotType) {
    case pptTs:
        if (group == 1) {
            if (ideal) {
                inclined(n / 2 + k);
            } else {
                at(1);
                // Midway between the first two points, which lets the label sit on the segment and
                // not on its corner. The linear axis calls for the plain mean.
                l.x1 = (X(1) + X(2)) / 2;
            }
        } else {
            inclined(3);
        }
        break;
    case pptTv:
        if (group == 1) {
            if (ideal) {
                at(m1);
            } else {
                at(1);
                // X is logarithmic on T-v, so the middle of the segment on the screen is the
                // geometric mean: between 1 and 100 it is 10. P-v does the same further down,
                // while P-h with its linear X takes the plain mean.
                l.x1 = std::sqrt(X(1) * X(2));
            }
        } else {
            inclined(1);
        }
        break;
    case pptPv:
    case pptPh:
        if (group == 1) {
            if (ideal && PlotType == pptPv) {
                at(m1);
                l.y1 = Y((n / 4) * (k - 1) + 2);
            } else if (ideal) {
                // The enthalpy of an ideal gas depends on temperature alone, so its isotherms are
                // vertical on P-h. The label stands upright at half the line's points.
                at(1);
                l.y1 = Y(n / 2);
                l.orientation = 1;
            } else {
                at(9);
                l.x1 = PlotType == pptPv ? std::sqrt(X(9) * X(10)) : (X(9) + X(10)) / 2;
            }
        } else {
            inclined(ideal ? n / 2 : k);
        }
        break;
    case pptHs:
        if (group == 1) {
            if (ideal) {
                at(m1);
            } else {
                at(k);
                l.x1 = (X(k) + X(k + 1)) / 2;
            }
        }
        break;
    case pptTh:
        if (group == 1) {
            if (ideal) {
                at(m1);
            } else {
                at(1);
                l.x1 = (X(1) + X(2)) / 2;
            }
        } else {
            inclined(1);
        }
        break;
    case pptPsychrometric:
        if (group == 1) {
            // The offsets are in data units and move the label off the line's beginning: 3 degrees
            // F or 2 degrees C to the left and 0.002 in humidity ratio upwards, or the matching
            // shift with the axes exchanged.
            if (MollierChecked) {
                l.x1 = X(1) + 0.001L;
                l.y1 = Y(1) - (english ? 2.5L : 1.5L);
            } else {
                l.x1 = X(1) - (english ? 3 : 2);
                l.y1 = Y(1) + 0.002L;
            }
            l.orientation = 0;
        } else {
            at(n - 1);
            if (!MollierChecked)
                l.y1 += 0.0005L;
        }
        break;
    default:
        break;
    }
    return l;
}

// Adds up rough character widths in em and converts from points to pixels at 96 per inch. "100" at
// size 9 is 3 * 0.56 = 1.68 em of 12 pixels, 20.16, rounded up to 21. Characters are read as
// unsigned so that the degree sign compares as B0 and not as a negative number.
int EstimatedTextWidth(const std::string& text, int size)
{
    real em = 0;
    for (unsigned char ch : text) {
        if (ch == ' ' || ch == '.' || ch == ',' || ch == '/' || ch == 'i' || ch == 'l' || ch == 'j' || ch == 't' ||
            ch == 'f')
            em += 0.28L;
        else if (ch == '-')
            em += 0.34L;
        else if (ch == 0xB0)
            em += 0.4L;
        else if (ch >= 'A' && ch <= 'Z')
            em += 0.67L;
        else if (ch == 'm' || ch == 'w')
            em += 0.83L;
        else
            em += 0.56L;
    }
    return static_cast<int>(std::ceil(em * size * 96 / 72));
}

namespace {

// Whether two convex quadrilaterals overlap (separating axes).
bool BoxesMeet(const std::array<CanvasPoint, 4>& a, const std::array<CanvasPoint, 4>& b)
{
    // Projects both boxes on the normal of each side of either one. A single direction in which
    // the projections do not overlap proves them apart; boxes that merely touch count as apart.
    for (const auto* q : {&a, &b})
        for (int i = 0; i < 4; ++i) {
            const CanvasPoint p = (*q)[static_cast<std::size_t>(i)], r = (*q)[static_cast<std::size_t>((i + 1) % 4)];
            const real nx = -(r.y - p.y), ny = r.x - p.x;
            real minA = 1e30L, maxA = -1e30L, minB = 1e30L, maxB = -1e30L;
            for (const CanvasPoint& c : a) {
                minA = std::min(minA, nx * c.x + ny * c.y);
                maxA = std::max(maxA, nx * c.x + ny * c.y);
            }
            for (const CanvasPoint& c : b) {
                minB = std::min(minB, nx * c.x + ny * c.y);
                maxB = std::max(maxB, nx * c.x + ny * c.y);
            }
            if (maxA <= minB || maxB <= minA)
                return false;
        }
    return true;
}

// Whether a point lies inside a convex quadrilateral (its corners in order).
bool InsideBox(const CanvasPoint& p, const std::array<CanvasPoint, 4>& box)
{
    // The point is inside when it lies on the same side of all four edges, whichever way the
    // corners run. A zero product, for a point in line with an edge, is passed over, so the border
    // counts as inside. The products are taken in 64 bits because pixels may reach 32766.
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const CanvasPoint a = box[static_cast<std::size_t>(i)], b = box[static_cast<std::size_t>((i + 1) % 4)];
        const long long cross = static_cast<long long>(b.x - a.x) * (p.y - a.y) - static_cast<long long>(b.y - a.y) * (p.x - a.x);
        if (cross == 0)
            continue;
        const int s = cross > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return true;
}

// Whether two segments cross or touch.
bool SegmentsMeet(CanvasPoint a, CanvasPoint b, CanvasPoint c, CanvasPoint d)
{
    auto orient = [](CanvasPoint p, CanvasPoint q, CanvasPoint r) {
        const long long v = static_cast<long long>(q.x - p.x) * (r.y - p.y) - static_cast<long long>(q.y - p.y) * (r.x - p.x);
        return v > 0 ? 1 : v < 0 ? -1 : 0;
    };
    auto within = [](CanvasPoint p, CanvasPoint q, CanvasPoint r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    // Segments cross when each has its ends on different sides of the other. The second test
    // catches what this leaves: a point in line with the other segment that also lies within its
    // extent, as with overlapping or single-point segments.
    const int o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    if (o1 != o2 && o3 != o4)
        return true;
    return (o1 == 0 && within(a, b, c)) || (o2 == 0 && within(a, b, d)) || (o3 == 0 && within(c, d, a)) ||
           (o4 == 0 && within(c, d, b));
}

// Whether a line (its points joined) passes through a label's box.
bool PolylineMeetsBox(const std::vector<CanvasPoint>& line, const std::array<CanvasPoint, 4>& box)
{
    // The upright rectangle round the box is used to pass over far segments quickly, as this runs
    // for each line at each place tried.
    int left = box[0].x, right = box[0].x, top = box[0].y, bottom = box[0].y;
    for (const CanvasPoint& q : box) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        // The last point is paired with itself, so a line of one point is tested too.
        const CanvasPoint a = line[i], b = i + 1 < line.size() ? line[i + 1] : line[i];
        if (std::max(a.x, b.x) < left || std::min(a.x, b.x) > right || std::max(a.y, b.y) < top ||
            std::min(a.y, b.y) > bottom)
            continue;
        if (InsideBox(a, box) || InsideBox(b, box))
            return true;
        for (int k = 0; k < 4; ++k)
            if (SegmentsMeet(a, b, box[static_cast<std::size_t>(k)], box[static_cast<std::size_t>((k + 1) % 4)]))
                return true;
    }
    return false;
}

} // namespace

// A label's item place (the corner the drawing takes), its orientation and
// angle, and the corners of its text.
struct LabelPlacement {
    TSmallRect bounds{};
    int orientation = 0, angle = 0;
    std::array<CanvasPoint, 4> box{};
};

namespace {

using LabelBox = std::array<CanvasPoint, 4>;

// PlacePropertyLabelsAgain recognises the labels of a finished plot by this size. With another
// value here, labels made at the old size would no longer be found.
constexpr int kLabelSize = 9;

// The label's text size: a line of text is about 1.15 em high; the width is
// an estimate, given two pixels more so that the text drawn stays inside it.
int LabelTextWidth(const std::string& text) { return EstimatedTextWidth(text, kLabelSize) + 2; }
// Rounds up in whole numbers: size 9 is 12 pixels, times 1.15 is 13.8, rounded up to 14, plus 1
// makes 15.
int LabelTextHeight() { return (kLabelSize * 96 * 23 + 72 * 20 - 1) / (72 * 20) + 1; }

// The corners of a label's text from its item's corner: the text turns about
// its top-left corner (vertical text about its bottom-left one),
// counterclockwise by its angle.
LabelBox LabelCorners(const TSmallRect& bounds, int orientation, int angle, int textWidth, int textHeight)
{
    // The drawing takes a corner that depends on the way the text stands, so the turning point is
    // worked back from it: down by the width for upright text, right by the height for text turned
    // clockwise. centred in PlaceAlongLine does the reverse, and the two must stay in step. Pixels
    // grow downwards, hence the minus before the sine.
    real a = 0;
    real ox = bounds.left, oy = bounds.top;
    if (orientation == 1) {
        a = 90;
        oy += textWidth;
    } else if (orientation == 2) {
        a = angle;
        if (angle < 0)
            ox += textHeight;
    }
    const real r = a * 3.14159265359L / 180;
    const real ux = std::cos(r), uy = -std::sin(r), vx = std::sin(r), vy = std::cos(r);
    auto corner = [&](real s, real t) {
        return CanvasPoint{static_cast<int>(std::lround(ox + s * ux + t * vx)),
                           static_cast<int>(std::lround(oy + s * uy + t * vy))};
    };
    return {corner(0, 0), corner(textWidth, 0), corner(textWidth, textHeight), corner(0, textHeight)};
}

// Whether the box lies wholly inside the frame (on no edge of it).
bool InsideFrame(const LabelBox& box, const TSmallRect& F)
{
    return std::all_of(box.begin(), box.end(), [&F](const CanvasPoint& q) {
        return q.x > F.left && q.x < F.right && q.y > F.top && q.y < F.bottom;
    });
}

// What a label keeps clear of: the frame (it stands inside it, or wholly in
// the margin right of it, where the right axis of a property plot shows no
// numbers), the labels placed, and every line but its own, which it may cover.
struct LabelRoom {
    // Both users fill the first five fields by position, so frame, placed, lines, ownLine and
    // family must keep their order. The pointers refer to the caller's containers, which have to
    // outlive the room.
    TSmallRect frame{};
    const std::vector<LabelBox>* placed = nullptr;
    const std::vector<std::vector<CanvasPoint>>* lines = nullptr;
    std::int32_t ownLine = -1;
    // The family of each line (its curve code), and whether the label may
    // lie over lines of its own line's family.
    const std::vector<std::int32_t>* family = nullptr;
    bool sharing = false;
    // A label that stands but is being moved: it keeps nothing clear.
    std::int32_t ignored = -1;
    // Whether the label may stand beyond an end of its line where lines of
    // its family end beside it: not for a line of constant quality, whose
    // ends meet the other quality lines' at the critical point, where a
    // label would be any of theirs (its other end, apart from theirs, may).
    bool beyondSharedEnds = true;
    // How far beyond its end a label may stand, from the end to its centre
    // (0: just touching the end). The psychrometric chart's lines of wet-bulb
    // temperature end on the saturation curve, beyond which the chart holds
    // nothing: their labels stand off their ends as far as needed.
    bool farBeyondEnds = false;

    // Tests one place against the frame, then the other labels, then the lines. A box across the
    // right edge is neither inside nor in the margin and is refused. Touching a label is allowed,
    // touching a foreign line is not.
    bool Fits(const LabelPlacement& p) const
    {
        constexpr int rightMargin = 60;
        const TSmallRect F = frame;
        const bool inside = InsideFrame(p.box, F);
        const bool beside = std::all_of(p.box.begin(), p.box.end(), [&F](const CanvasPoint& q) {
            return q.x > F.right + 2 && q.x < F.right + rightMargin && q.y > F.top && q.y < F.bottom;
        });
        if (!inside && !beside)
            return false;
        for (std::size_t k = 0; k < placed->size(); ++k)
            if (static_cast<std::int32_t>(k) != ignored && BoxesMeet(p.box, (*placed)[k]))
                return false;
        for (std::size_t k = 0; k < lines->size(); ++k) {
            if (static_cast<std::int32_t>(k) == ownLine)
                continue;
            if (sharing && family && ownLine >= 0 && k < family->size() &&
                (*family)[k] == (*family)[static_cast<std::size_t>(ownLine)])
                continue;
            if (PolylineMeetsBox((*lines)[k], p.box))
                return false;
        }
        return true;
    }
};

// Where a label has no room at its place it moves along its own line, to
// the nearest place that has room, centred on the line (which it covers) and
// turned along it as at its anchor; else to the nearest place beside the
// line; else it lies on its line over neighbours of its own family; else
// just beyond one of its ends, touching it. False where its line has no
// room at all.
bool PlaceAlongLine(const LabelRoom& room, int orientation, std::int32_t point, int textWidth, int textHeight,
                    LabelPlacement& chosen)
{
    const std::vector<CanvasPoint>* line =
        room.ownLine >= 0 && room.ownLine < static_cast<std::int32_t>(room.lines->size())
            ? &(*room.lines)[static_cast<std::size_t>(room.ownLine)]
            : nullptr;
    if (!line || line->empty())
        return false;
    const std::size_t n = line->size();
    // Arc length along the line's pixels.
    std::vector<real> along(n, 0);
    // Distances are measured in pixels along the drawn line, so the search moves evenly however
    // unevenly the points are spaced. along never decreases, and repeated points share a value.
    for (std::size_t i = 1; i < n; ++i)
        along[i] = along[i - 1] + std::hypot(real((*line)[i].x - (*line)[i - 1].x), real((*line)[i].y - (*line)[i - 1].y));
    const real length = along.back();
    // The place at arc length s (beyond the ends: on the end segment's
    // extension) and the line's direction there. A point repeated (a wet-bulb
    // line starts with its first point twice) has no direction: the nearest
    // segment of some length gives it.
    auto at = [&](real s, real& x, real& y, real& dx, real& dy) {
        if (n < 2) {
            x = (*line)[0].x;
            y = (*line)[0].y;
            dx = dy = 0;
            return;
        }
        std::size_t i = 1;
        // Stops at the segment that reaches s. A distance before the start stays with the first
        // segment and one past the end with the last; f is then below 0 or above 1 and extends the
        // segment.
        while (i + 1 < n && along[i] < s)
            ++i;
        std::size_t k = i;
        while (k + 1 < n && along[k] == along[k - 1])
            ++k;
        if (along[k] == along[k - 1])
            for (k = i; k > 1 && along[k] == along[k - 1];)
                --k;
        const CanvasPoint a = (*line)[k - 1], b = (*line)[k];
        const real segment = along[k] - along[k - 1];
        dx = b.x - a.x;
        dy = b.y - a.y;
        const real f = segment > 0 ? (s - along[k - 1]) / segment : 0;
        x = a.x + f * dx;
        y = a.y + f * dy;
    };
    // A label of the kind centred at (x, y), turned along (dx, dy) when
    // inclined; with a side (1 or -1) moved off the line, across it, until
    // its edge is a pixel clear of the place.
    auto centred = [&](real x, real y, real dx, real dy, int kind, int side) {
        LabelPlacement p;
        real a = 0;
        if (kind == 1) {
            a = 90;
            // A line that is vertical at this place has no slope to divide by, and the label stays
            // level. The minus in the angle turns pixel direction into the usual one: 10 to the
            // right and 10 up, dy = -10, gives 45 degrees.
            p.orientation = 1;
        } else if (kind == 2 && std::lround(dx) != 0) {
            p.angle = static_cast<int>(RoundHalfEven(std::atan(-dy / dx) * 180 / 3.14159265359L));
            a = p.angle;
            p.orientation = 2;
        }
        const real r = a * 3.14159265359L / 180;
        const real ux = std::cos(r), uy = -std::sin(r), vx = std::sin(r), vy = std::cos(r);
        if (side != 0) {
            // Half the extent of the turned text across the line, plus a pixel. For a level text
            // 15 high beside a horizontal line this is 15 / 2 + 1 = 8.5. tryAt passes no side
            // without a direction, so d is not zero here.
            const real d = std::hypot(dx, dy);
            const real nx = -dy / d, ny = dx / d;
            const real off =
                (textWidth * std::fabs(ux * nx + uy * ny) + textHeight * std::fabs(vx * nx + vy * ny)) / 2 + 1;
            x += side * off * nx;
            y += side * off * ny;
        }
        const real ox = x - textWidth * ux / 2 - textHeight * vx / 2, oy = y - textWidth * uy / 2 - textHeight * vy / 2;
        auto corner = [&](real s, real t) {
            return CanvasPoint{static_cast<int>(std::lround(ox + s * ux + t * vx)),
                               static_cast<int>(std::lround(oy + s * uy + t * vy))};
        };
        p.box = {corner(0, 0), corner(textWidth, 0), corner(textWidth, textHeight), corner(0, textHeight)};
        // The item's corner as the drawing takes it: the text's top-left,
        // for vertical text its bottom-left, for text turned clockwise its
        // top-left less its height.
        const int left = static_cast<int>(std::lround(ox)), top = static_cast<int>(std::lround(oy));
        if (p.orientation == 1)
            p.bounds = {I16(left), I16(top - textWidth), 999, 999};
        else if (p.orientation == 2 && p.angle < 0)
            p.bounds = {I16(left - textHeight), I16(top), 999, 999};
        else
            p.bounds = {I16(left), I16(top), 999, 999};
        return p;
    };
    // An end where another line of the family ends within a text height.
    auto shared = [&](const CanvasPoint& end) {
        if (room.beyondSharedEnds || !room.family)
            return false;
        const std::int32_t own = (*room.family)[static_cast<std::size_t>(room.ownLine)];
        for (std::size_t k = 0; k < room.lines->size() && k < room.family->size(); ++k) {
            const auto& other = (*room.lines)[k];
            if (static_cast<std::int32_t>(k) == room.ownLine || (*room.family)[k] != own || other.empty())
                continue;
            for (const CanvasPoint& q : {other.front(), other.back()})
                if (std::hypot(real(q.x - end.x), real(q.y - end.y)) < textHeight)
                    return true;
        }
        return false;
    };
    const bool firstShared = shared(line->front()), lastShared = shared(line->back());
    const bool lastEnd = !lastShared, firstEnd = !firstShared;
    // Near such an end a label, wherever it stands, is any of those lines'.
    auto nearShared = [&](const LabelPlacement& p) {
        real cx = 0, cy = 0;
        for (const CanvasPoint& q : p.box) {
            cx += q.x / 4.0L;
            cy += q.y / 4.0L;
        }
        const real keep = textWidth / 2.0L + textHeight;
        return (firstShared && std::hypot(cx - line->front().x, cy - line->front().y) < keep) ||
               (lastShared && std::hypot(cx - line->back().x, cy - line->back().y) < keep);
    };
    // The anchor counts points from 1; one outside the line is brought to its nearest end.
    const std::size_t from = static_cast<std::size_t>(std::clamp<std::int32_t>(point, 1, static_cast<std::int32_t>(n)) - 1);
    const real start = along[from];
    constexpr real step = 3;
    bool found = false;
    // Tries a single place and sets chosen and found only when all tests pass. The loops below go
    // outwards from the anchor in steps of 3 pixels and stop at the first success, so the earliest
    // pass with room wins, and within it the place nearest the anchor.
    auto tryAt = [&](real s, int kind, int side) {
        real x = 0, y = 0, dx = 0, dy = 0;
        at(s, x, y, dx, dy);
        if (side != 0 && dx == 0 && dy == 0)
            return;
        const LabelPlacement p = centred(x, y, dx, dy, kind, side);
        // Beyond its line's ends a label stands inside the frame: in the
        // margin, away from its line, it would pass for a scale number.
        if ((s < 0 || s > length) && !InsideFrame(p.box, room.frame))
            return;
        if (nearShared(p))
            return;
        if (room.Fits(p)) {
            chosen = p;
            found = true;
        }
    };
    // Its own way first, then turned along the line, which leaves the most
    // room between lines that cross it.
    for (const int kind : {orientation, 2})
        for (real d = 0; d <= length && !found; d += step)
            for (const real s : {start + d, start - d})
                if (!found && s >= 0 && s <= length && (kind == orientation || orientation != 2))
                    tryAt(s, kind, 0);
    // Then the nearest place, going both ways from the anchor, beside the
    // line, its edge a pixel off it, on either side (a line with another
    // kind of line close on one side often has room on the other). A label
    // beside its line never lies over its family.
    for (real d = 0; d <= length && !found; d += step)
        for (const real s : {start + d, start - d})
            if (s >= 0 && s <= length && !room.sharing)
                for (const int kind : {orientation, 2})
                    for (const int way : {1, -1})
                        if (!found && (kind == orientation || orientation != 2))
                            tryAt(s, kind, way);
    if (found)
        return true;
    // Lines of one family that run close together (the isentropes of a P-h
    // diagram) leave no room clear of each other: the label then stands on
    // its line, turned along it, over its neighbours of the same family,
    // never over another kind of line or another label.
    if (room.family && !room.sharing) {
        // The copy has sharing set, which stops the second run from calling itself again and makes
        // it skip both the places beside the line and those beyond its ends. It starts straight
        // away with text turned along the line.
        LabelRoom sharing = room;
        sharing.sharing = true;
        if (PlaceAlongLine(sharing, 2, point, textWidth, textHeight, chosen))
            return true;
    }
    // Last, on its way on just beyond one of its ends, touching the end
    // (level or as it stands): farther off, a label reads as another line's
    // or as nobody's.
    if (room.sharing)
        return false;
    // Counted from the line's end to the label's centre, so half the width plus 3 brings the text
    // just up to the end. For the psychrometric chart the frame's diagonal is the limit, which
    // covers any place inside it.
    const real touch = room.farBeyondEnds
                           ? std::hypot(real(room.frame.right - room.frame.left), real(room.frame.bottom - room.frame.top))
                           : textWidth / 2.0L + 3;
    // A distance above zero lies past the last point, one below zero before the first, and each is
    // tried only if that end is not shared. d = 0 is skipped, as the ends themselves were tried on
    // the line.
    for (real d = 0; d <= touch && !found; d += step)
        for (const real s : {length + d, -d})
            if (d > 0 && (s > 0 ? lastEnd : firstEnd))
                for (const int kind : {orientation, 0})
                    if (!found)
                        tryAt(s, kind, 0);
    return found;
}

} // namespace

std::string PropertyPlotDialog::LabelText(const LineLabel& label, const std::string& unitText) const
{
    // The unit text loses its brackets, and the degree sign moves up to the number: 100 with "
    // [kPa]" gives " 100 kPa ", with degrees C " 100°C ". The number must stay in front, because
    // PlacePropertyLabelsAgain reads the value back from the text. displayDigits_ has to hold the
    // digits wanted before the call.
    std::string u;
    for (char ch : unitText)
        if (ch != '[' && ch != ']')
            u += ch;
    if (u.size() >= 2 && u[0] == ' ' && u[1] == '\xB0')
        u.erase(0, 1);
    return " " + Automatic(label.value, displayDigits_) + u + " ";
}

// Tries the place at the anchor and, if that is taken, searches along the line. ignored is the
// number of a placed label treated as absent, or -1 for none. chosen is a usable place only when
// the answer is true.
bool PropertyPlotDialog::FindLabelPlace(const LineLabel& label, const std::string& text, std::int32_t ignored,
                                        LabelPlacement& chosen) const
{
    // The first curve can stand for all in the pixel conversion, since ScalePropertyAxis has given
    // every curve the same ranges.
    const TCurveRec& c = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Curves.front();
    const TSmallRect F = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Settings.Frame();
    constexpr int size = kLabelSize;
    const int textWidth = LabelTextWidth(text);
    const int textHeight = LabelTextHeight();
    // The item's place and the corners of its text for an anchor pixel and,
    // for an inclined label, the next point along its line.
    auto place = [&](int px1, int py1, int px2, int py2, int kind) {
        LabelPlacement p;
        if (kind == 1) {
            px1 += 8;
            p.orientation = 1;
        } else if (kind == 2 && px1 != px2) {
            p.angle = static_cast<int>(
                RoundHalfEven(std::atan(real(py2 - py1) / real(px1 - px2)) * 180 / 3.14159265359L));
            px1 -= size / 2;
            p.orientation = 2;
        }
        p.bounds = {I16(px1 - CharCount(text) * DefaultCharWidth / 4), I16(py1 - DefaultLineHeight / 4), 999, 999};
        if (p.orientation == 2)
            p.bounds = {I16(px1), I16(py1), 999, 999};
        p.box = LabelCorners(p.bounds, p.orientation, p.angle, textWidth, textHeight);
        return p;
    };
    const std::vector<std::int32_t> families = LineFamilies(PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)]);
    LabelRoom room{F, &placedLabels_, &curvePixels_, label.curve, &families};
    room.ignored = ignored;
    room.beyondSharedEnds = !IsQualityLine(PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)], label.curve);
    room.farBeyondEnds = PlotType == pptPsychrometric;
    chosen = place(ValueToPixel(c, 1, label.x1), ValueToPixel(c, 2, label.y1), ValueToPixel(c, 1, label.x2),
                   ValueToPixel(c, 2, label.y2), label.orientation);
    return room.Fits(chosen) || PlaceAlongLine(room, label.orientation, label.point, textWidth, textHeight, chosen);
}

// Changes the text item and the stored box together. placedLabels_ and placedInfo_ run in
// parallel, and a box left behind would make later labels avoid a place that is empty.
void PropertyPlotDialog::SetLabelPlace(std::size_t j, const std::string& text, const LabelPlacement& p)
{
    TPlotTextRec& t = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].TextItemList[placedInfo_[j].text];
    t.SetText(text);
    t.SetOrientation(static_cast<std::uint8_t>(p.orientation));
    t.SetAngle(static_cast<std::int16_t>(p.angle));
    t.SetBounds(p.bounds);
    t.SetSavedBounds(p.bounds);
    placedLabels_[j] = p.box;
}

// Places one label and adds it as a text item; false when there is no room even after moving
// another label, or when the anchor still holds 9999. displayDigits_ must already suit the value.
bool PropertyPlotDialog::AddLineLabel(const LineLabel& label, const std::string& unitText, int color)
{
    if (label.x1 == 9999 && label.y1 == 9999)
        return false;
    const std::string text = LabelText(label, unitText);
    LabelPlacement chosen;
    bool found = FindLabelPlace(label, text, -1, chosen);
    // No room: a label made before it that stands in its way makes room
    // where that one has room elsewhere (the latest such label moves).
    for (std::size_t j = placedLabels_.size(); !found && j-- > 0;) {
        // Asks whether the new label would fit if label j were away; if not, moving j cannot help
        // and the one before it is tried.
        if (!FindLabelPlace(label, text, static_cast<std::int32_t>(j), chosen))
            continue;
        // The new box is entered for the moment so that label j, searching for its new place,
        // keeps clear of it; j's own old box is ignored. It comes out again in either case, and j
        // moves only if a place was found.
        placedLabels_.push_back(chosen.box);
        LabelPlacement moved;
        const std::string movedText =
            PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].TextItemList[placedInfo_[j].text].Text();
        found = FindLabelPlace(placedInfo_[j].label, movedText, static_cast<std::int32_t>(j), moved);
        placedLabels_.pop_back();
        if (found)
            SetLabelPlace(j, movedText, moved);
    }
    if (!found)
        return false;
    placedLabels_.push_back(chosen.box);
    // The number of text items before the new one is added is the index it will have. The record
    // must therefore be made before NewText is called.
    placedInfo_.push_back({PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].TextItemList.size(), label});
    TPlotTextRec& t = PlotWindow().NewText(plotNumber_, text, chosen.orientation, 0, 1, kLabelSize, 0, color, true);
    t.SetAngle(static_cast<std::int16_t>(chosen.angle));
    t.SetBounds(chosen.bounds);
    t.SetSavedBounds(chosen.bounds);
    return true;
}

bool IsPropertyPlot(const TPlotRec& plot)
{
    // Its lines carry their diagram's curve codes (-11 and below) as their source.
    return !plot.Curves.empty() && plot.Curves.front().SourceTableKind() <= -10;
}

// Finds new places for the line labels of a finished plot whose frame or scales have changed, from
// the plot's record alone: the dialog and its anchors are not needed. A label that still has room
// stays, and so does one for which no better place is found. Returns the number moved, 0 also for
// a plot number out of range or another kind of plot.
int PlacePropertyLabelsAgain(std::int32_t plotNumber)
{
    if (plotNumber < 1 || plotNumber > static_cast<std::int32_t>(PlotRecList.size()))
        return 0;
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber - 1)];
    if (!IsPropertyPlot(plot))
        return 0;
    const TSmallRect F = plot.Settings.Frame();
    std::vector<std::vector<CanvasPoint>> lines;
    // One pixel line per curve, even for a curve without points, so that lines, families and
    // curves can be indexed alike.
    for (const TCurveRec& curve : plot.Curves) {
        std::vector<CanvasPoint>& pixels = lines.emplace_back();
        const std::size_t n = std::min(curve.XValues.size(), curve.YValues.size());
        for (std::size_t i = 0; i < n; ++i)
            pixels.push_back({CurvePixel(F, curve, 1, curve.XValues[i]), CurvePixel(F, curve, 2, curve.YValues[i])});
    }
    const std::vector<std::int32_t> families = LineFamilies(plot);
    // The line labels: plain opaque texts of the labels' size.
    std::vector<std::size_t> labels;
    for (std::size_t k = 0; k < plot.TextItemList.size(); ++k) {
        const TPlotTextRec& t = plot.TextItemList[k];
        if (t.Size() == kLabelSize && t.Style() == 0 && t.Opaque())
            labels.push_back(k);
    }
    const int textHeight = LabelTextHeight();
    auto boxOf = [&](const TPlotTextRec& t) {
        return LabelCorners(t.Bounds(), t.Orientation(), t.Angle(), LabelTextWidth(t.Text()), textHeight);
    };
    int moved = 0;
    for (std::size_t k : labels) {
        TPlotTextRec& t = plot.TextItemList[k];
        const LabelBox box = boxOf(t);
        // Its own line: a line of the diagram of its value, the nearest.
        const real value = std::strtold(t.Text().c_str(), nullptr);
        // The centre serves only to find the nearest line, so the loss of a few pixels in the
        // whole-number quarters does not matter.
        CanvasPoint centre{0, 0};
        for (const CanvasPoint& q : box) {
            centre.x += q.x / 4;
            centre.y += q.y / 4;
        }
        std::int32_t own = -1, nearestPoint = 1;
        long long best = std::numeric_limits<long long>::max();
        for (std::size_t c = 0; c < plot.Curves.size(); ++c) {
            const TCurveRec& curve = plot.Curves[c];
            // The text shows a rounded number, so the line's value may differ by half a percent: a
            // label of 500 accepts 497.5 to 502.5. The tiny addend lets zero match zero.
            if (curve.SourceTableKind() > -10 ||
                std::abs(curve.LineValue() - value) > 5e-3L * std::abs(value) + 1e-9L)
                continue;
            for (std::size_t i = 0; i < lines[c].size(); ++i) {
                const long long dx = lines[c][i].x - centre.x, dy = lines[c][i].y - centre.y;
                // Among lines of matching value the one with the nearest point wins, the earlier
                // one on a tie. Its point, counted from 1, is where the search along the line
                // begins.
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    own = static_cast<std::int32_t>(c);
                    nearestPoint = static_cast<std::int32_t>(i + 1);
                }
            }
        }
        // Gathered anew for each label, so those already moved in this run count at their new
        // places. The label itself is left out, which is why the room needs no ignored entry.
        std::vector<LabelBox> others;
        for (std::size_t j : labels)
            if (j != k)
                others.push_back(boxOf(plot.TextItemList[j]));
        LabelRoom room{F, &others, &lines, own, &families};
        room.beyondSharedEnds = !IsQualityLine(plot, own);
        room.farBeyondEnds = plot.Curves.front().SourceTableKind() == -51;
        LabelPlacement here;
        here.bounds = t.Bounds();
        here.orientation = t.Orientation();
        here.angle = t.Angle();
        here.box = box;
        // Where it stands it may keep lying over lines of its own family.
        LabelRoom stay = room;
        stay.sharing = true;
        // A text that matches no line, for instance one a person has written in the same style, is
        // never moved.
        if (own < 0 || stay.Fits(here))
            continue;
        // The label keeps its way of standing (level, upright or along its line).
        LabelPlacement chosen;
        // With no place to be had the label stays where it is.
        if (!PlaceAlongLine(room, here.orientation, nearestPoint, LabelTextWidth(t.Text()), textHeight, chosen))
            continue;
        t.SetAngle(static_cast<std::int16_t>(chosen.angle));
        t.SetOrientation(static_cast<std::uint8_t>(chosen.orientation));
        // Right and bottom are measured again where it is drawn.
        t.SetBounds(chosen.bounds);
        t.SetSavedBounds(chosen.bounds);
        ++moved;
    }
    return moved;
}

// Labels the first group, then the quality lines, then the second group. Earlier labels get the
// first choice of place, though AddLineLabel may still move one to make room. The scales must be
// final by now, because all lines are turned into pixels once at the beginning.
void PropertyPlotDialog::AddLabels()
{
    placedLabels_.clear();
    placedInfo_.clear();
    curvePixels_.clear();
    {
        const TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
        const TCurveRec& first = plot.Curves.front();
        for (const TCurveRec& curve : plot.Curves) {
            std::vector<CanvasPoint>& pixels = curvePixels_.emplace_back();
            const std::size_t n = std::min(curve.XValues.size(), curve.YValues.size());
            for (std::size_t i = 0; i < n; ++i)
                pixels.push_back({ValueToPixel(first, 1, curve.XValues[i]), ValueToPixel(first, 2, curve.YValues[i])});
        }
    }
    const bool psychrometric = PlotType == pptPsychrometric;
    PlotQuantity firstQ = pqPressure, secondQ = pqNone;
    switch (PlotType) {
    case pptPv: case pptPh: case pptPsychrometric: firstQ = pqTemperature; break;
    default: firstQ = pqPressure; break;
    }
    switch (PlotType) {
    case pptTs: secondQ = pqVolume; break;
    case pptTv: case pptPv: case pptPh: case pptTh: secondQ = pqEntropy; break;
    default: secondQ = pqNone; break;
    }
    const TCurveRec& c = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Curves.front();
    for (int k = 1; k <= 6; ++k) {
        if (!First.Checked[k])
            continue;
        LineLabel l = firstLabels_[static_cast<std::size_t>(k)];
        l.value = FirstValues[static_cast<std::size_t>(k)];
        // A wet-bulb anchor outside the chart's X range is skipped. Written as a negated
        // condition, the test also skips an anchor that is not a number.
        if (psychrometric && !(l.x1 >= c.XMin() && l.x1 <= c.XMax()))
            continue;
        // Looked up for each label because the call also sets displayDigits_, by which LabelText
        // writes the value.
        const std::string u = PropertyPlotUnitText(firstQ, displayDigits_);
        AddLineLabel(l, u, psychrometric ? 12 : 0);
    }
    if (QualityChecked && QualityVisible)
        for (int k = 1; k <= QualityCount; ++k) {
            LineLabel l = qualityLabels_[static_cast<std::size_t>(k)];
            l.value = QualityValues[static_cast<std::size_t>(k)];
            // Dark, to be read: the silver of the quality lines is too pale for text.
            AddLineLabel(l, "", 0);
        }
    if (Second.Visible && SecondCount > 0) {
        // The group's labels that stand, by their places among the labels.
        std::vector<std::size_t> standing;
        for (int i = 1; i <= SecondCount; ++i) {
            const std::int32_t k = SecondTags[static_cast<std::size_t>(i)];
            if (!secondDrawn_[static_cast<std::size_t>(k)])
                continue;
            LineLabel l = secondLabels_[static_cast<std::size_t>(k)];
            l.value = SecondValues[static_cast<std::size_t>(k)];
            if (FluidClass == pfMoistAir) {
                AddLineLabel(l, "", 0);
                continue;
            }
            const bool last = i == SecondCount;
            if (!last) {
                // A label just made is the last in the list. Its index stays valid, since labels
                // that make room are changed in place and never taken out.
                if (AddLineLabel(l, std::string(), 12))
                    standing.push_back(placedLabels_.size() - 1);
                continue;
            }
            const std::string units = PropertyPlotUnitText(secondQ, displayDigits_);
            if (AddLineLabel(l, units, 12))
                continue;
            // The group's units ride on its last line's label; where that
            // line has no room for one, it keeps its value alone and the
            // units go to the nearest label before it that has room for
            // them, or stay off where none has.
            AddLineLabel(l, std::string(), 12);
            // Goes from the newest label back to the oldest. The text is rebuilt with the units,
            // which makes it wider, so it needs a place of its own; the label's present box is
            // ignored while searching. One success ends the loop, so the units appear once.
            for (auto j = standing.rbegin(); j != standing.rend(); ++j) {
                const std::string text = LabelText(placedInfo_[*j].label, units);
                LabelPlacement p;
                if (FindLabelPlace(placedInfo_[*j].label, text, static_cast<std::int32_t>(*j), p)) {
                    SetLabelPlace(*j, text, p);
                    break;
                }
            }
        }
    }
}

// Puts the substance's name centred above the frame and names the tab, for example "T-s: " before
// the name. The tabs are told last, because they take their titles from the record set here.
void PropertyPlotDialog::AddPlotTitle()
{
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    const std::string name = SubstanceTable[static_cast<std::size_t>(row_)].Name;
    const TSmallRect F = plot.Settings.Frame();
    TPlotTextRec& t = PlotWindow().NewText(plotNumber_, name, 0, 0, 1, 14, 1, 0, false);
    // A substance's name is no variable name: its "_" is drawn as it stands.
    t.SetLiteral(true);
    t.SetBounds({I16((F.left + F.right + 1) / 2 - CharCount(name) * DefaultCharWidth / 2), I16(F.top - 20), 999, 999});
    t.SetSavedBounds(t.Bounds());
    // Indexed by the type like kTypeWords; the empty entry belongs to the psychrometric chart,
    // which has a fixed title instead.
    static constexpr const char* kPrefix[] = {"T-s: ", "T-v: ", "P-v: ", "P-h: ", "", "h-s: ", "T-h: "};
    plot.Title = (PlotType == pptPsychrometric ? std::string("Psychrometric Plot") : kPrefix[PlotType] + name).substr(0, 80);
    PlotWindow().SetCaption(plot.Title);
    PlotWindow().View().TabsChanged(plotNumber_ - 1);
}

// Both axes come first: the left title reads the scale format to estimate the width of the
// numbers, and the labels are placed by pixels. The psychrometric chart already has its axis
// titles from OKBtnClick. The labels go before the plot title, which they do not take into
// account.
void PropertyPlotDialog::FinishPlot()
{
    ScalePropertyAxis(1);
    ScalePropertyAxis(2);
    if (PlotType != pptPsychrometric)
        AddAxisTitles();
    AddLabels();
    AddPlotTitle();
    TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    // Scaling copied the template's format to all curves, so the one AddPropertyCurve gave the
    // first line on the second Y axis is set again here.
    if (plot.Curves.size() >= 2)
        plot.Curves[1].SetScaleFormat(1, 2);
}

} // namespace kav
