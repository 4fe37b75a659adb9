#include "plots/plot_modify.h"

#include "plots/plot_draw.h"
#include "plots/plot_tables.h"
#include "plots/plot_window.h"
#include "runtime/arithmetic.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"
#include "shell/macro_words.h"
#include "tables/table_variables.h"
#include "variables/unit_system.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

std::int16_t I16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }

TPlotRec* CurrentPlot() { return PlotWindow().Current(); }

NumberFormat FormatOfCode(int code, int digits)
{
    return {static_cast<std::uint8_t>(code == 0 ? nfExponential : code == 1 ? nfFixed : nfAutomatic),
            static_cast<std::int16_t>(digits), 0};
}

} // namespace

// ---- Modify Axis.

TCurveRec* ModifyAxis::EditedCurve(int axisIndex, int& xy)
{
    TPlotRec* plot = CurrentPlot();
    if (!plot || plot->Curves.empty())
        return nullptr;
    xy = axisIndex == paUpperX || axisIndex == paLowerX ? 0 : 1;
    if (axisIndex == paLowerX || axisIndex == paLeftY)
        return &plot->Curves.front();
    for (std::size_t i = 1; i < plot->Curves.size(); ++i) {
        TCurveRec& c = plot->Curves[i];
        if ((axisIndex == paRightY && c.YAxis() == 2) || (axisIndex == paUpperX && c.XAxis() == 2))
            return &c;
    }
    return nullptr;
}

bool ModifyAxis::Open(int axisIndex)
{
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return false;
    w.MPRFreshen(CurrentPlotNo);
    w.ClearUndo();
    w.MakeUndo(1 | 2 | 4);
    plot = CurrentPlot();
    backupCurves_ = plot->Curves;
    const TPlotSettingsRec& s = plot->Settings;
    for (int a = 0; a < 4; ++a) {
        backupColor_[a] = s.AxisColor(a);
        backupStyle_[a] = s.AxisStyle(a);
        backupFont_[a] = s.AxisFont(a);
        backupSize_[a] = s.AxisFontSize(a);
        backupAuto_[a] = s.AutoScale(a);
    }
    rightAxisPresent = sharedYRange = false;
    if (!plot->Curves.empty()) {
        const TCurveRec& first = plot->Curves.front();
        for (std::size_t i = 1; i < plot->Curves.size(); ++i) {
            const TCurveRec& c = plot->Curves[i];
            if (c.YAxis() == 2)
                rightAxisPresent = true;
            if (c.ScaleFormat(1) == 2 && c.YMin() == first.YMin() && c.YMax() == first.YMax())
                sharedYRange = true;
            if (c.YAxis() == 2)
                break;
        }
        oldXMin_ = first.XMin();
        oldXMax_ = first.XMax();
        oldYMin_ = first.YMin();
        oldYMax_ = first.YMax();
        oldXLog_ = first.LogScale(0);
        oldYLog_ = first.LogScale(1);
    }
    axis = axisIndex;
    return true;
}

bool ModifyAxis::SetDefaults(int axisIndex, AxisFields& f)
{
    TPlotRec* plot = CurrentPlot();
    int xy = 0;
    TCurveRec* c = EditedCurve(axisIndex, xy);
    if (!plot || !c) {
        SoundBeep();
        return false;
    }
    axis = axisIndex;
    const TPlotSettingsRec& s = plot->Settings;
    f = AxisFields{};
    f.autoScale = s.AutoScale(axisIndex);
    f.logTicks = axisIndex == paRightY ? false : c->LogTicks(xy);
    int code = c->ScaleFormat(xy);
    int digits = c->ScaleDigits(xy);
    if (code == 2) {
        const TCurveRec& first = plot->Curves.front();
        code = first.ScaleFormat(xy) == 0 ? 0 : first.ScaleFormat(xy) == 1 ? 1 : 3;
        digits = first.ScaleDigits(xy);
    }
    const NumberFormat format = FormatOfCode(code, digits);
    const real min = xy == 0 ? c->XMin() : c->YMin(), max = xy == 0 ? c->XMax() : c->YMax();
    const real step = xy == 0 ? c->XStep() : c->YStep();
    int n = xy == 0 ? c->XIntervals() : c->YIntervals();
    if (n < 1)
        n = 5;
    f.min = FormatValueText(format, min);
    f.max = FormatValueText(format, max);
    f.interval = FormatValueText(format, step != 0 ? step : (max - min) / n);
    f.linear = !c->LogScale(xy);
    f.ticksMode = true;
    f.grid = c->GridLines(xy);
    if (f.grid && c->MinorTicks(xy) < 0) {
        f.ticksMode = false;
        c->SetMinorTicks(xy, static_cast<std::int16_t>(-c->MinorTicks(xy)));
    }
    f.zeroLine = c->ZeroLine(xy) != 0;
    f.minorTicks = c->MinorTicks(xy) < 1 ? "0" : std::to_string(c->MinorTicks(xy));
    f.showScale = c->ScaleFormat(xy) != 2;
    f.style = code == 0 ? 'E' : code == 1 ? 'F' : 'A';
    f.digits = digits;
    f.font = s.AxisFont(axisIndex);
    f.size = std::to_string(s.AxisFontSize(axisIndex));
    bool underline = false;
    UnpackStyleCode(s.AxisStyle(axisIndex), f.bold, f.italic, underline);
    f.color = s.AxisColor(axisIndex);
    f.bands = plot->Curves.front().CurveKind() == ckColourBands;
    return true;
}

AxisField ModifyAxis::Apply(const AxisFields& f, bool recordMacro)
{
    TPlotRec* plot = CurrentPlot();
    int xy = 0;
    TCurveRec* c = EditedCurve(axis, xy);
    if (!plot || !c)
        return AxisField::None;
    auto setMin = [&](real v) { xy == 0 ? c->SetXMin(v) : c->SetYMin(v); };
    auto setMax = [&](real v) { xy == 0 ? c->SetXMax(v) : c->SetYMax(v); };
    auto min = [&] { return xy == 0 ? c->XMin() : c->YMin(); };
    auto max = [&] { return xy == 0 ? c->XMax() : c->YMax(); };
    if (f.minEdited) {
        bool ok = false;
        const real v = ParseNumberText(f.min, ok);
        if (!ok) {
            SoundBeep();
            return AxisField::Min;
        }
        setMin(v);
    }
    if (f.maxEdited) {
        bool ok = false;
        const real v = ParseNumberText(f.max, ok);
        if (!ok || !(v > min())) {
            SoundBeep();
            return AxisField::Max;
        }
        setMax(v);
    }
    if (f.linear) {
        bool ok = false;
        const real d = ParseNumberText(f.interval, ok);
        if (!ok || !(d > 0) || !(d < max() - min())) {
            SoundBeep();
            return AxisField::Interval;
        }
        if (xy == 0) {
            c->SetXStep(d);
            c->SetXIntervals(I16(RoundInt((max() - min()) / d)));
        } else {
            c->SetYStep(d);
            c->SetYIntervals(I16(RoundInt((max() - min()) / d)));
        }
        c->SetLogScale(xy, false);
    } else {
        c->SetLogScale(xy, true);
        c->SetLogTicks(xy, f.logTicks);
    }
    if (!f.linear && min() <= 0) {
        // Said in words: the refusal alone left the user guessing.
        ShowMessageBox(LoadMessageText(663), 4, true);
        return AxisField::Min;
    }
    c->SetGridLines(xy, f.grid);
    c->SetZeroLine(xy, f.linear && f.zeroLine ? 1 : 0);
    bool ok = false;
    const std::int32_t ticks = TextToInteger(f.minorTicks.empty() ? std::string("0") : f.minorTicks, ok);
    if (!ok || ticks < 0) {
        SoundBeep();
        return AxisField::MinorTicks;
    }
    c->SetMinorTicks(xy, I16(f.ticksMode ? ticks : -ticks));
    if (f.showScale) {
        c->SetScaleFormat(xy, f.style == 'A' ? 3 : f.style == 'E' ? 0 : 1);
        c->SetScaleDigits(xy, static_cast<std::int16_t>(f.digits));
    } else {
        c->SetScaleFormat(xy, 2);
    }
    TPlotSettingsRec& s = plot->Settings;
    s.SetAxisFont(axis, static_cast<std::int16_t>(f.font));
    const std::int32_t size = TextToInteger(f.size, ok);
    if (!ok || size <= 0) {
        SoundBeep();
        return AxisField::Size;
    }
    s.SetAxisFontSize(axis, I16(size));
    s.SetAxisStyle(axis, PackStyleCode(f.bold, f.italic, false));
    s.SetAxisColor(axis, static_cast<std::int16_t>(f.color));

    // The other curves follow the axis.
    std::vector<TCurveRec>& curves = plot->Curves;
    if (axis == paUpperX || axis == paLowerX) {
        const TCurveRec& first = curves.front();
        const TCurveRec* reference = nullptr;
        for (std::size_t i = 1; i < curves.size(); ++i) {
            TCurveRec& k = curves[i];
            if (k.XAxis() == 1) {
                k.SetXMin(first.XMin());
                k.SetXMax(first.XMax());
                k.SetLogScale(0, first.LogScale(0));
                k.SetZeroLine(0, first.ZeroLine(0));
            } else if (!reference) {
                reference = &k;
            } else {
                k.SetXMin(reference->XMin());
                k.SetXMax(reference->XMax());
                k.SetLogScale(0, reference->LogScale(0));
                k.SetZeroLine(0, reference->ZeroLine(0));
                k.SetXIntervals(reference->XIntervals());
            }
        }
    } else {
        const TCurveRec* reference = c;
        for (TCurveRec& k : curves) {
            if (&k == reference || !(k.YAxis() == reference->YAxis() || sharedYRange))
                continue;
            k.SetYMin(reference->YMin());
            k.SetYMax(reference->YMax());
            k.SetLogScale(1, reference->LogScale(1));
            k.SetZeroLine(1, reference->ZeroLine(1));
            k.SetYIntervals(reference->YIntervals());
        }
    }
    s.SetAutoScale(axis, f.autoScale);
    MarkDocumentChanged(recordMacro && MacroRecording ? MacroLine(f) : std::string());
    return AxisField::None;
}

std::string ModifyAxis::MacroLine(const AxisFields& f) const
{
    // The macro language names the lower X, left Y and right Y axes only.
    const char* word = axis == paLowerX ? "X" : axis == paLeftY ? "Y" : axis == paRightY ? "Y2" : nullptr;
    if (!word)
        return {};
    std::string line = std::string("ModifyAxis ") + word + " Plot=" + std::to_string(CurrentPlotNo);
    if (f.autoScale)
        line += " AutoScale";
    else
        line += " Min=" + f.min + " Max=" + f.max + " Int=" + f.interval;
    line += " Size=" + f.size;
    line += " Style=";
    if (!f.bold && !f.italic)
        line += "None";
    else
        line += std::string(f.bold ? "Bold" : "") + (f.italic ? "Italic" : "");
    line += " Color=" + GetColorName(f.color);
    line += f.linear ? " Linear" : " Log";
    if (!f.linear && f.logTicks)
        line += " Ticks239";
    if (f.grid)
        line += " Gridlines";
    if (f.showScale)
        line += std::string(" Format=") + f.style + std::to_string(f.digits);
    else
        line += " ShowScale=OFF";
    return line;
}

AxisField ModifyAxis::ChangeAxis(const AxisFields& f, int newAxis, AxisFields& shown)
{
    const AxisField refused = Apply(f, false);
    if (refused != AxisField::None)
        return refused;
    AxisFields next;
    if (SetDefaults(newAxis, next))
        shown = next;
    return AxisField::None;
}

void ModifyAxis::MapItems()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot || plot->Curves.empty())
        return;
    const TCurveRec& first = plot->Curves.front();
    const CanvasRect f = PlotWindow().Frame();
    // An item's pixel is read on the axis as it was (old range, old scale)
    // and drawn on the axis as it is: a switch from linear 0..300 to log
    // 1..300 must not take the old minimum 0 through a logarithm.
    struct Axis {
        real oldMin, oldMax, newMin, newMax;
        bool oldLog, log;
        int origin;
        real span;
    };
    const Axis ax{oldXMin_, oldXMax_, first.XMin(), first.XMax(), oldXLog_, first.LogScale(0), f.left,
                  static_cast<real>(f.right - f.left)};
    const Axis ay{oldYMin_, oldYMax_, first.YMin(), first.YMax(), oldYLog_, first.LogScale(1), f.bottom,
                  static_cast<real>(f.top - f.bottom)};
    auto remap = [](const Axis& a, int pixel) {
        if (a.span == 0)
            return pixel;
        real v;
        if (a.oldLog) {
            const real lo = CalcLog10(a.oldMin), hi = CalcLog10(a.oldMax);
            v = CalcPower(10, lo + (hi - lo) * (pixel - a.origin) / a.span);
        } else {
            v = a.oldMin + (pixel - a.origin) * (a.oldMax - a.oldMin) / a.span;
        }
        real ratio;
        if (a.log) {
            const real lo = CalcLog10(a.newMin), hi = CalcLog10(a.newMax);
            if (hi == lo)
                return pixel;
            ratio = (CalcLog10(v) - lo) / (hi - lo);
        } else {
            if (a.newMax == a.newMin)
                return pixel;
            ratio = (v - a.newMin) / (a.newMax - a.newMin);
        }
        const real p = a.span * ratio;
        if (!std::isfinite(static_cast<double>(p)) || std::fabs(p) > 32600)
            return p > 0 ? 32600 : -32600;
        return std::clamp(a.origin + RoundInt(p), -32600, 32600);
    };
    auto inside = [&](int x, int y) { return f.left <= x && x <= f.right && f.top <= y && y <= f.bottom; };
    for (TPlotTextRec& t : plot->TextItemList) {
        TSmallRect b = t.Bounds();
        if (!inside(b.left, b.top))
            continue;
        const int left = std::max(0, remap(ax, b.left)), top = std::max(0, remap(ay, b.top));
        const int dx = left - b.left, dy = top - b.top;
        b.left = I16(left);
        b.top = I16(top);
        if (b.right != 999)
            b.right = I16(b.right + dx);
        if (b.bottom != 999)
            b.bottom = I16(b.bottom + dy);
        t.SetBounds(b);
    }
    for (TObjectItemRec& o : plot->ObjectItemList) {
        TSmallRect p = o.Points();
        if (!inside(p.left, p.top))
            continue;
        const int dx = std::max(0, remap(ax, p.left)) - p.left, dy = std::max(0, remap(ay, p.top)) - p.top;
        OffsetSmallRect(p, dx, dy);
        o.SetPoints(p);
        for (int k = 0; k < 4; ++k) {
            TSmallRect h = o.Handle(k);
            if (h.right > h.left)
                OffsetSmallRect(h, dx, dy);
            o.SetHandle(k, h);
        }
    }
}

AxisField ModifyAxis::OK(const AxisFields& f)
{
    const AxisField refused = Apply(f);
    if (refused != AxisField::None)
        return refused;
    backupCurves_.clear();
    MapItems();
    PlotWindow().View().ShowWindow();
    PlotWindow().View().Repaint();
    return AxisField::None;
}

void ModifyAxis::Cancel()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return;
    for (std::size_t i = 0; i < plot->Curves.size() && i < backupCurves_.size(); ++i) {
        TCurveRec& c = plot->Curves[i];
        const TCurveRec& b = backupCurves_[i];
        for (int xy = 0; xy < 2; ++xy) {
            c.SetLogScale(xy, b.LogScale(xy));
            c.SetGridLines(xy, b.GridLines(xy));
            c.SetMinorTicks(xy, b.MinorTicks(xy));
            c.SetLogTicks(xy, b.LogTicks(xy));
            c.SetZeroLine(xy, b.ZeroLine(xy));
            c.SetScaleDigits(xy, b.ScaleDigits(xy));
            c.SetScaleFormat(xy, b.ScaleFormat(xy));
        }
        c.SetXMin(b.XMin());
        c.SetXMax(b.XMax());
        c.SetYMin(b.YMin());
        c.SetYMax(b.YMax());
        c.SetXStep(b.XStep());
        c.SetYStep(b.YStep());
        c.SetXIntervals(b.XIntervals());
        c.SetYIntervals(b.YIntervals());
    }
    TPlotSettingsRec& s = plot->Settings;
    for (int a = 0; a < 4; ++a) {
        s.SetAxisColor(a, backupColor_[a]);
        s.SetAxisStyle(a, backupStyle_[a]);
        s.SetAxisFont(a, backupFont_[a]);
        s.SetAxisFontSize(a, backupSize_[a]);
        s.SetAutoScale(a, backupAuto_[a]);
    }
    backupCurves_.clear();
    PlotWindow().ClearUndo();
    PlotWindow().View().Repaint();
}

// ---- The curve list.

std::string DescribeCurve(const TCurveRec& c)
{
    int code = c.SourceTableKind();
    int fit = 0;
    while (code < -500) {
        code += 1000;
        ++fit;
    }
    static const char* const kFits[6] = {"", "Poly fit of ", "Exp fit of ", "Power fit of ", "Log fit of ", "User fit of "};
    std::string text = std::to_string(c.CurveNumber()) + ".  " + (fit >= 0 && fit <= 5 ? kFits[fit] : "");
    const TUnitSystemRec& u = UnitSystem;
    const bool english = u.EnglishUnits();
    auto value = [&](int decimals) { return FormatNumberText({nfFixed, static_cast<std::int16_t>(decimals), 0}, c.LineValue()); };
    auto temperature = [&] {
        const char* units = english ? (u.AbsoluteTemperature() ? " [R]" : " [F]") : (u.AbsoluteTemperature() ? " [K]" : " [C]");
        return value(0) + units;
    };
    auto pressure = [&] {
        if (english)
            return u.BarOrAtm() ? value(2) + " [atm]" : value(1) + " [psia]";
        return u.BarOrAtm() ? value(2) + " [bar]" : value(0) + " [kPa]";
    };
    auto enthalpy = [&] {
        const char* units = english ? (u.MolarBasis() ? " [Btu/lbmol]" : " [Btu/lb\\dm\\]")
                                    : (u.MolarBasis() ? " [kJ/kmol]" : " [kJ/kg]");
        return value(0) + units;
    };
    auto entropy = [&] {
        const char* units = english ? (u.MolarBasis() ? " [Btu/lbmol-R]" : " [Btu/lb\\dm\\-R]")
                                    : (u.MolarBasis() ? " [kJ/kmol-K]" : " [kJ/kg-K]");
        return value(3) + units;
    };
    if (code >= 1 && code <= 4) {
        if (c.CurveKind() == ckColourBands) {
            text += "Contour plot of ";
            TableVariableInfo v;
            if (c.ContourTableNumber() >= 1 && GetTableVariable(c.ContourTableNumber(), v)) {
                text += v.name.substr(0, 46);
            } else {
                static const char* const kTables[5] = {"", "Parametric ", "Lookup ", "Arrays ", "Integral "};
                text += std::string(kTables[code]) + "table";
            }
        } else {
            text += c.YName() + (c.YAxis() == 2 ? " (Y2)" : "") + " vs " + c.XName() + (c.XAxis() == 2 ? " (X2)" : "");
            if (code == 4 && c.SourceTableNumber() >= 1 && c.SourceTableNumber() <= 32765)
                text += "   (Run=" + std::to_string(c.SourceTableNumber()) + ")";
        }
        return text;
    }
    switch (code) {
    case -11: case -21: case -31: case -41: case -61: case -71: return text + LoadMessageText(449);
    case -12: case -22: case -32: case -42: case -62: case -72: return text + LoadMessageText(450);
    case -13: case -23: case -73: return text + "P=" + pressure();
    case -14: case -24: case -34: case -44: case -64: case -74: return text + "x=" + value(2);
    case -16: return text + "v=" + value(2);
    case -26: case -36: case -46: case -76: return text + "s=" + entropy();
    case -33: case -43: case -63: return text + "T=" + temperature();
    case -51: return text + LoadMessageText(451);
    case -52: return text + "Rel. Humidity=" + value(2);
    case -53: return text + "Wetbulb=" + enthalpy();
    default: return text;
    }
}

// ---- Modify Plot.

TCurveRec* ModifyPlot::Selected()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot || selected < 0 || selected >= static_cast<int>(plot->Curves.size()))
        return nullptr;
    return &plot->Curves[static_cast<std::size_t>(selected)];
}

bool ModifyPlot::Open()
{
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return false;
    w.MPRFreshen(CurrentPlotNo);
    const CanvasRect f = w.Frame();
    plot->OldFrameRight = f.right;
    plot->OldFrameBottom = f.bottom;
    w.ClearUndo();
    plot = CurrentPlot();
    upperXExists = rightYExists = false;
    auto scale = [](const TCurveRec& c, int xy) {
        Scale s;
        s.min = xy == 0 ? c.XMin() : c.YMin();
        s.max = xy == 0 ? c.XMax() : c.YMax();
        s.step = xy == 0 ? c.XStep() : c.YStep();
        s.digits = c.ScaleDigits(xy);
        s.format = c.ScaleFormat(xy);
        return s;
    };
    if (!plot->Curves.empty()) {
        lowerX_ = scale(plot->Curves.front(), 0);
        leftY_ = scale(plot->Curves.front(), 1);
    }
    for (const TCurveRec& c : plot->Curves) {
        if (c.XAxis() == 2) {
            upperX_ = scale(c, 0);
            upperXExists = true;
        }
        if (c.YAxis() == 2) {
            rightY_ = scale(c, 1);
            rightYExists = true;
        }
    }
    for (std::size_t i = 0; i < plot->Curves.size(); ++i)
        plot->Curves[i].SetCurveNumber(static_cast<std::int16_t>(i + 1));
    textBackup_ = plot->TextItemList;
    for (TPlotTextRec& t : textBackup_)
        t.SetState(0);
    whiteAtOpen_ = plot->Settings.WhiteBackground();
    w.MakeUndo(1 | 2 | 4);
    changes_.clear();
    selected = static_cast<int>(plot->Curves.size()) - 1;
    return true;
}

std::vector<std::string> ModifyPlot::CurveList() const
{
    std::vector<std::string> lines;
    if (const TPlotRec* plot = PlotWindow().Current())
        for (const TCurveRec& c : plot->Curves)
            lines.push_back(DescribeCurve(c));
    return lines;
}

CurveFields ModifyPlot::ShowCurve(int position)
{
    selected = position;
    CurveFields f;
    TCurveRec* c = Selected();
    if (!c)
        return f;
    f.bands = c->CurveKind() == ckColourBands;
    const int kind = c->SourceTableKind();
    const bool fromTable = kind >= 1 && kind <= 4;
    const bool windowExists = fromTable && TableWindowOf(kind) != nullptr;
    f.upperX = c->XAxis() == 2;
    f.rightY = c->YAxis() == 2;
    if (!f.bands && windowExists) {
        f.autoUpdateEnabled = true;
        f.autoUpdate = c->AutoUpdate();
        f.dataEnabled = c->AutoUpdate();
        f.axesEnabled = true;
    }
    f.lineStyle = c->LineStyle();
    f.color = c->Color();
    f.symbolSize = c->SymbolSize();
    f.symbolEvery = c->SymbolEvery();
    f.spline = c->SplineFit();
    f.symbol = c->Symbol();
    f.errorXEnabled = c->HasXErrors;
    f.errorYEnabled = c->HasYErrors;
    f.errorX = c->HasXErrors && c->ErrorBars(0);
    f.errorY = c->HasYErrors && c->ErrorBars(1);
    // A spline needs three points whose X values move strictly one way.
    const std::size_t n = c->XValues.size();
    bool monotone = n >= 3;
    if (monotone) {
        const bool up = c->XValues[1] > c->XValues[0];
        for (std::size_t i = 1; i < n && monotone; ++i)
            monotone = up ? c->XValues[i] > c->XValues[i - 1] : c->XValues[i] < c->XValues[i - 1];
    }
    f.splineEnabled = monotone;
    if (!monotone)
        f.spline = false;
    return f;
}

int PlotFrameRoom(int from) { return std::max(0, 32767 - from); }

PlotFields ModifyPlot::ShowPlot(bool english) const
{
    PlotFields f;
    const TPlotRec* plot = PlotWindow().Current();
    if (!plot)
        return f;
    const CanvasRect r = PlotWindow().Frame();
    const real ppi = 96;
    const real width = (r.right - r.left) / ppi / 0.875L, height = (r.bottom - r.top) / ppi / 0.875L;
    if (english) {
        f.width = FormatNumberText({nfFixed, 2, 0}, width);
        f.height = FormatNumberText({nfFixed, 2, 0}, height);
    } else {
        f.width = FormatNumberText({nfFixed, 1, 0}, width * 2.54L);
        f.height = FormatNumberText({nfFixed, 1, 0}, height * 2.54L);
    }
    f.title = plot->Title;
    const TPlotSettingsRec& s = plot->Settings;
    f.borderColor = s.BorderColor();
    f.whiteBackground = s.WhiteBackground() == 1;
    f.gridColor = s.GridColor();
    f.gridStyle = std::max<int>(0, s.GridStyle());
    f.thickBorder = s.ThickBorder();
    f.exchangeShown = !plot->Curves.empty() && plot->Curves.back().CurveKind() != ckColourBands;
    for (const TCurveRec& c : plot->Curves) {
        if (c.YMin() != plot->Curves.front().YMin() || c.YMax() != plot->Curves.front().YMax())
            f.exchangeShown = false;
        if (c.GridLines(0) || c.GridLines(1))
            f.gridShown = true;
    }
    f.bandedLegendShown = !plot->Curves.empty() && plot->Curves.back().CurveKind() == ckColourBands;
    f.bandedLegend = s.BandedLegend();
    return f;
}

void ModifyPlot::SelectCurve(int position)
{
    DropDataChange(true);
    selected = position;
}

CurveSource ModifyPlot::CurrentSource() const
{
    CurveSource s;
    const TPlotRec* plot = PlotWindow().Current();
    if (!plot || selected < 0 || selected >= static_cast<int>(plot->Curves.size()))
        return s;
    const TCurveRec& c = plot->Curves[static_cast<std::size_t>(selected)];
    s.tableKind = c.SourceTableKind();
    s.firstRow = c.FirstRow();
    s.lastRow = c.LastRow();
    const TTableWindow* w = TableWindowOf(s.tableKind);
    const std::int32_t tabs = w ? (w->HasTabs() ? w->TabCount() : static_cast<std::int32_t>(w->IntegralTabs.size())) : 0;
    s.tableNumber = c.SourceTableNumber() >= 1 && c.SourceTableNumber() <= tabs ? c.SourceTableNumber() : 0;
    s.table = (s.tableKind == tkParametric || s.tableKind == tkLookup) ? c.SourceTable : nullptr;
    s.xColumn = c.XColumn();
    s.yColumn = c.YColumn();
    s.xName = c.XName();
    s.yName = c.YName();
    return s;
}

bool ModifyPlot::HasPendingChange() const
{
    return std::any_of(changes_.begin(), changes_.end(),
                       [&](const DataChange& d) { return static_cast<int>(d.curve) == selected; });
}

void ModifyPlot::SetDataChange(const CurveSource& source)
{
    TCurveRec* c = Selected();
    if (!c)
        return;
    auto it = std::find_if(changes_.begin(), changes_.end(),
                           [&](const DataChange& d) { return static_cast<int>(d.curve) == selected; });
    if (it == changes_.end()) {
        DataChange d;
        d.curve = static_cast<std::size_t>(selected);
        d.kind = c->SourceTableKind();
        d.tableNumber = c->SourceTableNumber();
        d.table = c->SourceTable;
        d.firstRow = c->FirstRow();
        d.lastRow = c->LastRow();
        d.lineValue = c->LineValue();
        d.pointCount = c->PointCount();
        d.x = c->XValues;
        d.y = c->YValues;
        d.xColumn = c->XColumn();
        d.yColumn = c->YColumn();
        d.xName = c->XName();
        d.yName = c->YName();
        changes_.push_back(std::move(d));
        it = changes_.end() - 1;
    }
    it->next = source;
    it->applied = false;
    c->SetFirstRow(source.firstRow);
    c->SetLastRow(source.lastRow);
    c->SetSourceTableNumber(source.tableNumber);
    c->SourceTable = source.table;
}

void ModifyPlot::RestoreSource(TCurveRec& c, const DataChange& d, bool points)
{
    c.SetFirstRow(d.firstRow);
    c.SetLastRow(d.lastRow);
    c.SetSourceTableKind(d.kind);
    c.SetLineValue(d.lineValue);
    c.SetSourceTableNumber(d.tableNumber);
    c.SourceTable = d.table;
    c.SetXColumn(d.xColumn);
    c.SetYColumn(d.yColumn);
    c.SetXName(d.xName);
    c.SetYName(d.yName);
    c.SetPointCount(d.pointCount);
    if (points) {
        c.XValues = d.x;
        c.YValues = d.y;
    }
}

void ModifyPlot::DropDataChange(bool putBack)
{
    auto it = std::find_if(changes_.begin(), changes_.end(),
                           [&](const DataChange& d) { return static_cast<int>(d.curve) == selected; });
    if (it == changes_.end())
        return;
    if (putBack && !it->applied)
        if (TCurveRec* c = Selected())
            RestoreSource(*c, *it, false);
    changes_.erase(it);
}

bool ModifyPlot::ApplyDataChange()
{
    TCurveRec* c = Selected();
    auto it = std::find_if(changes_.begin(), changes_.end(),
                           [&](const DataChange& d) { return static_cast<int>(d.curve) == selected; });
    if (!c || it == changes_.end())
        return true;
    DataChange& d = *it;
    d.applied = true;
    const CurveSource& n = d.next;
    TTableWindow* w = TableWindowOf(n.tableKind);
    if (!w)
        return true;
    PlotTable t;
    t.kind = n.tableKind;
    t.window = w;
    if (n.tableKind == tkParametric || n.tableKind == tkLookup) {
        for (const auto& table : w->Tables)
            if (table.get() == n.table)
                t.table = table.get();
        if (t.table) {
            t.columns = &t.table->ColumnList;
            t.rows = t.table->Rows;
        }
    } else {
        t = CurrentPlotTable(n.tableKind);
        if (n.tableKind == tkIntegral && w->IntegralTabs.size() > 1) {
            const std::int32_t tab = n.tableNumber - w->IntegralFirstRun + 1;
            if (tab >= 1 && tab <= static_cast<std::int32_t>(w->IntegralTabs.size()))
                t.integralTab = tab;
        }
    }
    const TTableColumnRec* xc = t ? FindColumnById(*t.columns, n.xColumn) : nullptr;
    const TTableColumnRec* yc = t ? FindColumnById(*t.columns, n.yColumn) : nullptr;
    if (!xc || !yc) {
        ShowMessageBox(LoadMessageText(482), 4, true);
        return false;
    }
    c->SetSourceTableKind(static_cast<std::int16_t>(n.tableKind));
    c->SetFirstRow(n.firstRow);
    c->SetLastRow(n.lastRow);
    if (n.tableKind != tkArrays)
        c->SetSourceTableNumber(n.tableNumber);
    c->SourceTable = t.table;
    c->SetXColumn(static_cast<std::int16_t>(n.xColumn));
    c->SetYColumn(static_cast<std::int16_t>(n.yColumn));
    c->SetXName(n.xName.substr(0, 30));
    c->SetYName(n.yName.substr(0, 30));
    std::vector<real> x, y;
    std::vector<std::int32_t> rowsUsed;
    for (std::int32_t r = n.firstRow; r <= n.lastRow; ++r) {
        const real xv = t.Value(*xc, r), yv = t.Value(*yc, r);
        if (xv == NotSetValue || yv == NotSetValue)
            continue;
        x.push_back(xv);
        y.push_back(yv);
        rowsUsed.push_back(r);
    }
    c->SetPointCount(static_cast<std::int32_t>(x.size()));
    // The error amounts follow the new points (from the columns when they come from a Parametric table).
    for (int xy = 0; xy < 2; ++xy) {
        const bool has = xy == 0 ? c->HasXErrors : c->HasYErrors;
        if (!has)
            continue;
        std::vector<real>& e = xy == 0 ? c->XErrors : c->YErrors;
        e.assign(x.size(), 0);
        if (n.tableKind == tkParametric)
            for (std::size_t k = 0; k < x.size(); ++k)
                e[k] = PlotErrorAmount(t, xy == 0 ? *xc : *yc, rowsUsed[k], xy == 0 ? x[k] : y[k]);
    }
    c->XValues = std::move(x);
    c->YValues = std::move(y);
    return true;
}

PlotField ModifyPlot::ApplyChanges(const CurveFields& cf, PlotFields& pf, bool english)
{
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return PlotField::None;
    if (TCurveRec* c = Selected()) {
        if (upperXExists) {
            const Scale& s = cf.upperX ? upperX_ : lowerX_;
            c->SetXAxis(cf.upperX ? 2 : 1);
            c->SetXMin(s.min);
            c->SetXMax(s.max);
            c->SetXStep(s.step);
            c->SetScaleDigits(0, s.digits);
            c->SetScaleFormat(0, s.format);
        }
        if (rightYExists) {
            const Scale& s = cf.rightY ? rightY_ : leftY_;
            c->SetYAxis(cf.rightY ? 2 : 1);
            c->SetYMin(s.min);
            c->SetYMax(s.max);
            c->SetYStep(s.step);
            c->SetScaleDigits(1, s.digits);
            c->SetScaleFormat(1, s.format);
        }
        if (!cf.bands) {
            c->SetLineStyle(static_cast<std::int16_t>(cf.lineStyle));
            c->SetSymbol(static_cast<std::int16_t>(cf.symbol));
            c->SetColor(static_cast<std::int16_t>(cf.color));
            c->SetSymbolSize(static_cast<std::int16_t>(cf.symbolSize));
            c->SetSymbolEvery(static_cast<std::int16_t>(cf.symbolEvery));
            c->SetSplineFit(cf.spline);
            c->SetAutoUpdate(cf.autoUpdate);
        }
        if (!ApplyDataChange())
            return PlotField::Data;
        c = Selected();
        c->SetErrorBars(0, cf.errorX && c->HasXErrors);
        c->SetErrorBars(1, cf.errorY && c->HasYErrors);
    }
    plot = CurrentPlot();
    TPlotSettingsRec& s = plot->Settings;
    s.SetWhiteBackground(pf.whiteBackground ? 1 : 0);
    w.View().SetWindowColor(pf.whiteBackground);
    s.SetBorderColor(static_cast<std::int16_t>(pf.borderColor));
    s.SetGridColor(static_cast<std::int16_t>(pf.gridColor));
    s.SetGridStyle(static_cast<std::int16_t>(pf.gridStyle));
    s.SetThickBorder(pf.thickBorder);
    const CanvasRect before = w.Frame();
    auto length = [&](const std::string& text, real& inches, int from) {
        real v = 0;
        if (!TryTextToExtended(text, v))
            return false;
        inches = v * 0.875L / (english ? 1 : 2.54L);
        return inches >= 0.5L && 96 * inches <= PlotFrameRoom(from);
    };
    real width = 0, height = 0;
    if (!length(pf.width, width, before.left)) {
        SoundBeep();
        return PlotField::Width;
    }
    CanvasRect f = before;
    f.right = f.left + RoundInt(96 * width);
    w.SetFrame(f);
    if (!length(pf.height, height, before.top)) {
        SoundBeep();
        return PlotField::Height;
    }
    f.bottom = f.top + RoundInt(96 * height);
    w.SetFrame(f);
    if (!(f == before)) {
        plot->OldFrameRight = before.right;
        plot->OldFrameBottom = before.bottom;
        w.MapPlotText(before, false);
        w.MapObjects(before);
    }
    if (pf.exchangeShown && pf.exchange) {
        ExchangeXAndY();
        // Once: a later Apply or the OK after it must not exchange them back.
        pf.exchange = false;
    }
    w.View().Invalidate();
    return PlotField::None;
}

void ModifyPlot::ExchangeXAndY()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return;
    for (TCurveRec& c : plot->Curves) {
        std::swap(c.XValues, c.YValues);
        std::swap(c.XErrors, c.YErrors);
        std::swap(c.HasXErrors, c.HasYErrors);
        auto swapFlag = [&](auto get, auto set) {
            const auto x = get(0), y = get(1);
            set(0, y);
            set(1, x);
        };
        swapFlag([&](int i) { return c.ErrorBars(i); }, [&](int i, bool v) { c.SetErrorBars(i, v); });
        swapFlag([&](int i) { return c.LogScale(i); }, [&](int i, bool v) { c.SetLogScale(i, v); });
        swapFlag([&](int i) { return c.GridLines(i); }, [&](int i, bool v) { c.SetGridLines(i, v); });
        swapFlag([&](int i) { return c.ScaleDigits(i); }, [&](int i, std::int16_t v) { c.SetScaleDigits(i, v); });
        swapFlag([&](int i) { return c.MinorTicks(i); }, [&](int i, std::int16_t v) { c.SetMinorTicks(i, v); });
        swapFlag([&](int i) { return c.ZeroLine(i); }, [&](int i, std::int16_t v) { c.SetZeroLine(i, v); });
        const std::uint8_t fx = c.ScaleFormat(0), fy = c.ScaleFormat(1);
        c.SetScaleFormat(0, fy);
        c.SetScaleFormat(1, fy == 2 ? 2 : fx);
        const real xmin = c.XMin(), xmax = c.XMax(), xstep = c.XStep();
        c.SetXMin(c.YMin());
        c.SetYMin(xmin);
        c.SetXMax(c.YMax());
        c.SetYMax(xmax);
        c.SetXStep(c.YStep());
        c.SetYStep(xstep);
        const std::int16_t xcol = c.XColumn();
        c.SetXColumn(c.YColumn());
        c.SetYColumn(xcol);
        const std::string xname = c.XName();
        c.SetXName(c.YName());
        c.SetYName(xname);
        const std::int16_t xi = c.XIntervals();
        c.SetXIntervals(c.YIntervals());
        c.SetYIntervals(xi);
    }
    std::vector<TPlotTextRec>& items = plot->TextItemList;
    if (items.size() >= 2) {
        const std::string first = items[0].Text();
        items[0].SetText(items[1].Text());
        items[1].SetText(first);
    }
    const CanvasRect f = PlotWindow().Frame();
    const real fw = f.right - f.left, fh = f.bottom - f.top;
    if (fw <= 0 || fh <= 0)
        return;
    for (std::size_t i = 2; i < items.size(); ++i) {
        TPlotTextRec& t = items[i];
        TSmallRect b = t.Bounds();
        if (!(b.left > f.left && b.left < f.right && b.top > f.top && b.top < f.bottom))
            continue;
        const real fx = (b.left - f.left) / fw, fy = (b.top - f.top) / fh;
        int left = f.left + RoundInt((1 - fy) * fw);
        int top = f.top + RoundInt((1 - fx) * fh);
        const int chars = static_cast<int>(t.Text().size());
        if (t.Orientation() == 0) {
            t.SetOrientation(1);
            top -= DefaultCharWidth * chars * t.Size() / 16;
            left -= DefaultLineHeight * t.Size() / 16;
        } else {
            t.SetOrientation(0);
            left -= DefaultCharWidth * chars * t.Size() / 16;
            top -= DefaultLineHeight * t.Size() / 16;
        }
        t.SetBounds({I16(left), I16(top), 999, 999});
    }
}

void ModifyPlot::DeleteCurve()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot || plot->Curves.empty() || selected < 0 || selected >= static_cast<int>(plot->Curves.size()))
        return;
    const int k = selected + 1;
    std::vector<TPlotTextRec> kept;
    for (TPlotTextRec& t : plot->TextItemList) {
        if (t.LegendSymbol() == k)
            continue;  // its legend goes with it (the undo copy keeps it for Cancel)
        if (t.LegendSymbol() > k)
            t.SetLegendSymbol(static_cast<std::int16_t>(t.LegendSymbol() - 1));
        t.SetState(0);
        kept.push_back(t);
    }
    plot->TextItemList = std::move(kept);
    // Pending data changes follow the curves' positions.
    changes_.erase(std::remove_if(changes_.begin(), changes_.end(),
                                  [&](const DataChange& d) { return static_cast<int>(d.curve) == selected; }),
                   changes_.end());
    for (DataChange& d : changes_)
        if (static_cast<int>(d.curve) > selected)
            --d.curve;
    plot->Curves.erase(plot->Curves.begin() + selected);
    CheckX2Y2Scales();
    for (std::size_t i = 0; i < plot->Curves.size(); ++i)
        plot->Curves[i].SetCurveNumber(static_cast<std::int16_t>(i + 1));
    selected = static_cast<int>(plot->Curves.size()) - 1;
    PlotWindow().View().Invalidate();
}

void ModifyPlot::CheckX2Y2Scales()
{
    TPlotRec* plot = CurrentPlot();
    if (!plot || plot->Curves.empty())
        return;
    std::vector<TCurveRec>& curves = plot->Curves;
    TPlotSettingsRec& s = plot->Settings;
    if (std::none_of(curves.begin(), curves.end(), [](const TCurveRec& c) { return c.XAxis() == 1; })) {
        s.SetAxisOffset(paUpperX, 0);
        for (TCurveRec& c : curves)
            c.SetXAxis(1);
    }
    if (std::none_of(curves.begin(), curves.end(), [](const TCurveRec& c) { return c.YAxis() == 1; })) {
        s.SetAxisOffset(paRightY, 0);
        for (TCurveRec& c : curves)
            c.SetYAxis(1);
    }
    if (curves.front().XAxis() != 1) {
        s.SetAxisOffset(paUpperX, 0);
        for (TCurveRec& c : curves)
            c.SetXAxis(c.XAxis() == 1 ? 2 : 1);
    }
    if (curves.front().YAxis() != 1) {
        s.SetAxisOffset(paRightY, 0);
        for (TCurveRec& c : curves)
            c.SetYAxis(c.YAxis() == 1 ? 2 : 1);
    }
}

PlotField ModifyPlot::OK(const CurveFields& cf, PlotFields& pf, bool english)
{
    const PlotField refused = ApplyChanges(cf, pf, english);
    if (refused != PlotField::None)
        return refused;
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return PlotField::None;
    plot->UndoFlags = static_cast<std::uint8_t>(plot->UndoFlags | 1 | 2 | 4);
    if (plot->Curves.empty()) {
        w.MPRFreshen(CurrentPlotNo);
        w.DisposePlot(CurrentPlotNo);
        if (PlotRecList.empty()) {
            w.View().CloseWindow();
            w.View().ActivateNextChild();
            MarkDocumentChanged();
            return PlotField::None;
        }
        w.PlotTabControlChange(0);
        pf.title = PlotRecList.front().Title;
    }
    plot = CurrentPlot();
    plot->Title = pf.title.substr(0, 80);
    w.SetCaption(plot->Title);
    w.View().TabsChanged(CurrentPlotNo - 1);
    CheckX2Y2Scales();
    w.MPRFreshen(CurrentPlotNo);
    MarkDocumentChanged(MacroRecording ? MacroLine(pf, english) : std::string());
    changes_.clear();
    return PlotField::None;
}

std::string ModifyPlot::MacroLine(const PlotFields& pf, bool english) const
{
    const std::string u = english ? "in" : "cm";
    return "ModifyPlot " + std::to_string(CurrentPlotNo) + " Width=" + pf.width + " " + u + " Height=" + pf.height + " " + u;
}

void ModifyPlot::Cancel()
{
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = CurrentPlot();
    if (!plot)
        return;
    // Everything comes back from the copies made at opening.
    if (plot->UndoFlags & 1)
        plot->TextItemList = plot->UndoTextItemList;
    else
        plot->TextItemList = textBackup_;
    if (plot->UndoFlags & 2)
        plot->ObjectItemList = plot->UndoObjectItemList;
    if (plot->UndoFlags & 4) {
        plot->Settings = w.BackupSettings;
        plot->Curves = plot->UndoCurves;
    }
    plot->Settings.SetWhiteBackground(whiteAtOpen_);
    w.View().SetWindowColor(whiteAtOpen_ == 1);
    w.SetFrame(w.Frame());
    plot->UndoTextItemList.clear();
    plot->UndoObjectItemList.clear();
    plot->UndoCurves.clear();
    plot->UndoFlags = 0;
    changes_.clear();
    w.MPRFreshen(CurrentPlotNo);
    w.View().Invalidate();
}

std::int32_t CheckDataColumn(int kind, std::int32_t tableNumber, int position, std::int32_t first, std::int32_t last,
                             std::int32_t& id, std::string& name)
{
    PlotTable t = CurrentPlotTable(kind);
    if ((kind == tkParametric || kind == tkLookup) && t.window && tableNumber >= 1 && tableNumber <= t.window->TabCount()) {
        t.table = t.window->Tables[static_cast<std::size_t>(tableNumber - 1)].get();
        t.columns = &t.table->ColumnList;
        t.rows = t.table->Rows;
    }
    if (!t || position < 0 || position >= static_cast<int>(t.columns->size()))
        return -1;
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(t, names, ids);
    id = ids[static_cast<std::size_t>(position)];
    name = names[static_cast<std::size_t>(position)];
    if (kind == tkIntegral)
        return 0;
    const TTableColumnRec& column = *(*t.columns)[static_cast<std::size_t>(position)];
    for (std::int32_t r = first; r <= last; ++r)
        if (t.Value(column, r) == NotSetValue)
            return r;
    return 0;
}

} // namespace kav
