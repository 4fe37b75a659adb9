#include "plots/contour_setup.h"

#include "plots/plot_setup.h"
#include "plots/plot_tables.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_model.h"
#include "tables/table_services.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace kav {

namespace {

std::int16_t I16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A field's text as a number, the locale's separator taken as the point.
bool FieldNumber(const std::string& text, real& value)
{
    std::string t = Trim(text);
    if (LocaleDecimalSeparator != '.')
        std::replace(t.begin(), t.end(), LocaleDecimalSeparator, '.');
    return !t.empty() && TextToExtended(t, value) == 0;
}

bool FieldInteger(const std::string& text, std::int32_t& value)
{
    real v = 0;
    if (!FieldNumber(text, v) || v != Truncate(v) || std::fabs(v) > 1e9L)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

std::uint8_t StyleFormat(char style)
{
    switch (style) {
    case 'E': return nfExponential;
    case 'F': return nfFixed;
    default: return nfAutomatic;
    }
}

} // namespace

std::vector<int> ContourSetup::TableKinds()
{
    std::vector<int> kinds;
    for (int kind = tkParametric; kind <= tkIntegral; ++kind)
        if (TableWindowOf(kind))
            kinds.push_back(kind);
    return kinds;
}

int ContourSetup::ProposedKind()
{
    int kind = 1;
    const TPlotRec* plot = PlotWindow().Current();
    if (plot && !plot->Curves.empty() && plot->Curves.back().SourceTableKind() >= 1)
        kind = plot->Curves.back().SourceTableKind();
    const std::vector<int> kinds = TableKinds();
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end())
        return kind;
    return kinds.empty() ? 1 : kinds.front();
}

std::vector<std::string> ContourSetup::TableNames(int kind)
{
    std::vector<std::string> names;
    const TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return names;
    if (kind == tkParametric || kind == tkLookup) {
        for (const auto& t : w->Tables)
            names.push_back(t->Name);
    } else if (kind == tkIntegral && w->IntegralTabs.size() >= 2) {
        names = w->IntegralTabs;
    }
    return names;
}

int ContourSetup::ProposedTab(int kind)
{
    const std::vector<std::string> names = TableNames(kind);
    const TPlotRec* plot = PlotWindow().Current();
    if (plot && !plot->Curves.empty() && plot->Curves.back().SourceTableKind() == kind) {
        std::int32_t n = plot->Curves.back().SourceTableNumber();
        if (kind == tkIntegral)
            if (const TTableWindow* w = TableWindowOf(kind))
                n = n - w->IntegralFirstRun + 1;
        if (n >= 1 && n <= static_cast<std::int32_t>(names.size()))
            return n - 1;
    }
    return 0;
}

void ContourSetup::ChooseTable(int kind, int tab)
{
    ChosenKind = kind;
    if (kind >= 1 && kind <= 4)
        TableChoice[static_cast<std::size_t>(kind)] = tab;
    RowOffset = PlotRowOffset(kind);
    TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return;
    if (!TableNames(kind).empty())
        w->SelectTable(tab + 1);
}

void ContourSetup::ColumnNames(std::vector<std::string>& names, std::vector<std::int32_t>& ids) const
{
    PlotColumnNames(CurrentPlotTable(ChosenKind), names, ids);
}

std::int32_t ContourSetup::RowCount() const { return CurrentPlotTable(ChosenKind).rows; }

std::int32_t ContourSetup::ColumnCount() const
{
    const PlotTable t = CurrentPlotTable(ChosenKind);
    return t ? static_cast<std::int32_t>(t.columns->size()) : 0;
}

void ContourSetup::ProposedRows(std::int32_t& first, std::int32_t& last) const
{
    const std::int32_t rows = RowCount();
    if (ChosenKind == tkParametric) {
        first = FirstRunToSolve;
        last = LastRunToSolve;
    } else if (ChosenKind == tkArrays) {
        first = ArraysFirstIndex;
        last = rows + ArraysFirstIndex - 1;
    } else {
        first = 1;
        last = rows;
    }
}

AxisScaleProposal ContourSetup::ProposeRange(int axis, int position, bool twoDimensional, bool logarithmic) const
{
    const PlotTable t = CurrentPlotTable(ChosenKind);
    DataRange range;
    NumberFormat format{nfAutomatic, 4, 0};
    if (!t)
        return ScaleMinMax(range, false, format, 0);
    const auto& columns = *t.columns;
    bool formatTaken = false;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!(axis == 3 && twoDimensional) && static_cast<int>(c) != position)
            continue;
        if (!formatTaken && !(axis == 3 && twoDimensional)) {
            format = PlotColumnFormat(t, *columns[c]);
            formatTaken = true;
        }
        for (std::int32_t r = 1; r <= t.rows; ++r)
            range.Add(t.Value(*columns[c], r));
    }
    return ScaleMinMax(range, axis != 3 && logarithmic, format, 0);
}

ContourSetupFields ContourSetup::ProposedFields() const
{
    ContourSetupFields f;
    f.smoothing = ContourSmoothing;
    f.resolution = ContourResolution;
    f.bands = ContourBands;
    f.legend = ContourLabels;
    f.twoDimensional = ContourFromTable2D;
    f.gridX = f.gridY = !f.bands && Preferences.GridStyle() >= 0;
    f.title = "Plot " + std::to_string(PlotRecList.size() + 1);
    std::int32_t first = 1, last = 1;
    ProposedRows(first, last);
    f.firstRow = std::to_string(first);
    f.lastRow = std::to_string(last);
    f.firstColumn = "1";
    f.lastColumn = std::to_string(ColumnCount());
    f.xPosition = 0;
    f.yPosition = 1;
    f.zPosition = 2;
    auto show = [](const AxisScaleProposal& p, std::string& mn, std::string& mx, std::string& step) {
        if (p.NoData()) {
            mn = LoadMessageText(425);
            mx.clear();
            step.clear();
            return;
        }
        mn = FormatValueText(p.Format, p.Min);
        mx = FormatValueText(p.Format, p.Max);
        step = FormatValueText(p.Format, p.Step());
    };
    if (f.twoDimensional) {
        const std::int32_t columns = ColumnCount(), rows = RowCount();
        f.minX = "1";
        f.maxX = std::to_string(columns);
        f.intervalX = std::to_string(std::max(1, columns / 10));
        f.minY = "1";
        f.maxY = std::to_string(rows);
        f.intervalY = std::to_string(std::max(1, rows / 10));
    } else {
        show(ProposeRange(1, f.xPosition, false, false), f.minX, f.maxX, f.intervalX);
        show(ProposeRange(2, f.yPosition, false, false), f.minY, f.maxY, f.intervalY);
    }
    show(ProposeRange(3, f.zPosition, f.twoDimensional, false), f.minZ, f.maxZ, f.intervalZ);
    return f;
}

void ContourSetup::AbandonPlot()
{
    if (plotNumber_ >= 1 && plotNumber_ <= static_cast<std::int32_t>(PlotRecList.size()))
        PlotWindow().DisposePlot(plotNumber_);
    plotNumber_ = 0;
}

void ContourSetup::NoteDataZRange()
{
    for (std::int32_t k = 0; k < Points.Count(); ++k) {
        DataZLeast = k == 0 ? Points.Z[k] : std::min(DataZLeast, Points.Z[k]);
        DataZMost = k == 0 ? Points.Z[k] : std::max(DataZMost, Points.Z[k]);
    }
}

bool ContourSetup::CollectColumnPoints(std::int32_t firstRow, std::int32_t lastRow)
{
    const PlotTable t = CurrentPlotTable(ChosenKind);
    Points = {};
    TTableColumnRec* cx = t ? FindColumnById(*t.columns, XColumnId) : nullptr;
    TTableColumnRec* cy = t ? FindColumnById(*t.columns, YColumnId) : nullptr;
    TTableColumnRec* cz = t ? FindColumnById(*t.columns, ZColumnId) : nullptr;
    if (!cx || !cy || !cz) {
        ShowMessageBox(LoadMessageText(414), 0, true);
        ErrorNumber = 414;
        return false;
    }
    for (std::int32_t r = firstRow; r <= lastRow; ++r) {
        const real x = t.Value(*cx, r), y = t.Value(*cy, r), z = t.Value(*cz, r);
        if (x == NotSetValue || y == NotSetValue || z == NotSetValue) {
            SetMessageParam(1, std::to_string(r - RowOffset));
            ShowMessageBox(LoadMessageText(429), 0, true);
            ErrorNumber = 429;
            return false;
        }
        Points.Add(x, y, z);
    }
    NoteDataZRange();
    const ContourRange range{Template.XMin(), Template.XMax(), Template.YMin(), Template.YMax()};
    return ClusterContourPoints(Points, range, ContourResolution);
}

bool ContourSetup::CollectTableGridPoints(std::int32_t firstRow, std::int32_t lastRow)
{
    Points = {};
    const std::int64_t count = std::int64_t(lastRow - firstRow + 1) * (LastColumn - FirstColumn + 1);
    if (count <= 19) {
        ShowMessageBox(LoadMessageText(433), 0, true);
        ErrorNumber = 100;
        SetErrorText(LoadMessageText(433));
        return false;
    }
    const PlotTable t = CurrentPlotTable(ChosenKind);
    for (std::int32_t c = FirstColumn; c <= LastColumn; ++c) {
        const TTableColumnRec* column = (*t.columns)[static_cast<std::size_t>(c - 1)].get();
        for (std::int32_t r = firstRow; r <= lastRow; ++r) {
            const real z = t.Value(*column, r);
            if (z == NotSetValue) {
                SetMessageParam(1, std::to_string(r - RowOffset));
                ShowMessageBox(LoadMessageText(429), 0, true);
                ErrorNumber = 429;
                return false;
            }
            const real x = Template.XMin() + real(c - FirstColumn) / (LastColumn - FirstColumn) *
                                                 (Template.XMax() - Template.XMin());
            const real y = Template.YMin() + real(r - firstRow) / (lastRow - firstRow) * (Template.YMax() - Template.YMin());
            Points.Add(x, y, z);
        }
    }
    NoteDataZRange();
    const ContourRange range{Template.XMin(), Template.XMax(), Template.YMin(), Template.YMax()};
    return ClusterContourPoints(Points, range, ContourResolution);
}

void ContourSetup::AddAxisTitles(const std::string& xName, const std::string& yName)
{
    TPlotWindow& w = PlotWindow();
    const TSmallRect F = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)].Settings.Frame();
    const PlotTable t = CurrentPlotTable(ChosenKind);
    auto label = [&](const std::string& name, std::int32_t id) {
        if (TwoDimensional)
            return std::string();
        std::string text = FixedVarName(name);
        if (ChosenKind == tkParametric && t)
            if (const TTableColumnRec* c = FindColumnById(*t.columns, id)) {
                const std::string units = PlotColumnUnits(t, *c);
                if (!units.empty())
                    text += "  [" + units + "]";
            }
        return text;
    };
    const std::string xText = TwoDimensional ? std::string("Column") : label(xName, XColumnId);
    const std::string yText = TwoDimensional ? std::string("Row") : label(yName, YColumnId);
    TPlotTextRec& tx = w.NewText(plotNumber_, xText, 0, 0, Preferences.AxisFont(paLowerX),
                                 Preferences.AxisFontSize(paLowerX), 1, 0, false);
    tx.SetBounds({I16((F.left + F.right + 1) / 2 - GetNameDisplayWidth(xText) / 2),
                  I16(F.bottom + DefaultLineHeight * 6 / 5), 999, 999});
    tx.SetSavedBounds(tx.Bounds());
    NumberFormat yFormat{Template.ScaleFormat(1), Template.ScaleDigits(1), 0};
    const int wMin = static_cast<int>(FormatValueText(yFormat, Template.YMin()).size()) * DefaultCharWidth + 20;
    const int wMax = static_cast<int>(FormatValueText(yFormat, Template.YMax()).size()) * DefaultCharWidth + 20;
    TPlotTextRec& ty = w.NewText(plotNumber_, yText, 1, 0, Preferences.AxisFont(paLeftY),
                                 Preferences.AxisFontSize(paLeftY), 1, 0, false);
    ty.SetBounds({I16(std::max(5, F.left - std::max(wMin, wMax) - 5)),
                  I16((F.top + F.bottom) / 2 - GetNameDisplayWidth(yText) / 2), 999, 999});
    ty.SetSavedBounds(ty.Bounds());
}

void ContourSetup::AddContourLabel(const TCurveRec& c, real level)
{
    const TPlotRec& plot = PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    const std::int32_t k = c.PointCount() / 2;
    if (k < 1)
        return;
    const real x = c.XValues[static_cast<std::size_t>(k - 1)], y = c.YValues[static_cast<std::size_t>(k - 1)];
    const int size = Preferences.AxisFontSize(paLowerX) - 1;
    const real left = plot.FrameLeft + RoundHalfEven((x - c.XMin()) / (c.XMax() - c.XMin()) * (plot.FrameRight - plot.FrameLeft));
    const real top = plot.FrameBottom +
                     RoundHalfEven((y - c.YMin()) / (c.YMax() - c.YMin()) * (plot.FrameTop - plot.FrameBottom)) - size / 2 - 1;
    const std::string text = FormatValueText({nfAutomatic, 3, 0}, level);
    // The label stands inside the frame: at its edge it would cover the
    // scale numbers beside it.
    const real width = EstimatedTextWidth(text, size) + 2, height = std::ceil(size * 96 * 1.15L / 72) + 1;
    const real fitLeft = std::clamp<real>(left, plot.FrameLeft + 2, std::max<real>(plot.FrameLeft + 2, plot.FrameRight - 2 - width));
    const real fitTop = std::clamp<real>(top, plot.FrameTop + 2, std::max<real>(plot.FrameTop + 2, plot.FrameBottom - 2 - height));
    TPlotTextRec& t = PlotWindow().NewText(plotNumber_, text, 0, 0, Preferences.AxisFont(paLowerX), size, 0, 0, true);
    t.SetBounds({I16(static_cast<long long>(fitLeft)), I16(static_cast<long long>(fitTop)), 999, 999});
    t.SetSavedBounds(t.Bounds());
}

std::string ContourSetup::MakeMacroLine(const ContourSetupFields& f, const std::vector<std::string>& names) const
{
    auto word = [](const std::string& s) {
        std::string t;
        for (char c : s)
            if (c != ' ')
                t += c;
        return t;
    };
    auto name = [&](int position) {
        return position >= 0 && position < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(position)]
                                                                          : std::string();
    };
    std::string line = "NEWCONTOURPLOT  TABLE=" + PlotTableWord(ChosenKind);
    if (f.twoDimensional) {
        line += "  DATA=2D  ROWS=" + word(f.firstRow) + ".." + word(f.lastRow) + "  COLUMNS=" + word(f.firstColumn) +
                ".." + word(f.lastColumn);
    } else {
        line += "  X=" + name(f.xPosition) + "  Y=" + name(f.yPosition) + "  Z=" + name(f.zPosition) + "  ROWS=" +
                word(f.firstRow) + ".." + word(f.lastRow);
    }
    line += "  XMIN=" + word(f.minX) + "  XMAX=" + word(f.maxX) + "  XINT=" + word(f.intervalX);
    line += "  YMIN=" + word(f.minY) + "  YMAX=" + word(f.maxY) + "  YINT=" + word(f.intervalY);
    line += "  ZMIN=" + word(f.minZ) + "  ZMAX=" + word(f.maxZ) + "  ZINT=" + word(f.intervalZ);
    line += std::string("  XFORMAT=") + f.xStyle + std::to_string(f.xDigits) + "  YFORMAT=" + f.yStyle +
            std::to_string(f.yDigits);
    line += std::string("  XSCALE=") + (f.logX ? "LOG" : "LINEAR") + "  YSCALE=" + (f.logY ? "LOG" : "LINEAR");
    line += std::string("  GRIDS=") + (f.gridX ? "X" : "") + (f.gridY ? "Y" : "") + (!f.gridX && !f.gridY ? "OFF" : "");
    line += std::string("  STYLE=") + (f.bands ? "BANDS" : "LINES") + "  LABELS=" + (f.legend ? "ON" : "OFF");
    line += "  SMOOTHING=" + std::to_string(f.smoothing) + "  RESOLUTION=" + std::to_string(f.resolution);
    line += "  TITLE=" + f.title.substr(0, 80);
    return line;
}

ContourField ContourSetup::OK(const ContourSetupFields& f, ContourProgress& progress)
{
    // A plot that a refusal or a failure leaves without curves goes again:
    // the next OK makes its own.
    const ContourField stop = MakePlot(f, progress);
    if (stop != ContourField::None)
        AbandonPlot();
    return stop;
}

ContourField ContourSetup::MakePlot(const ContourSetupFields& f, ContourProgress& progress)
{
    TPlotWindow& w = PlotWindow();
    macroLine_.clear();
    const PlotTable table = CurrentPlotTable(ChosenKind);
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    PlotColumnNames(table, names, ids);
    TwoDimensional = f.twoDimensional;

    // 1. The new plot (none in a full window: the box said why).
    plotNumber_ = w.CreateMPRPtr();
    if (plotNumber_ < 1)
        return ContourField::Failed;
    CurrentPlotNo = plotNumber_;
    w.PlotTabControlChange(plotNumber_ - 1);
    ErrorNumber = 0;
    RowOffset = PlotRowOffset(ChosenKind);
    const std::int32_t rows = table ? table.rows : 0;

    // 2. and 3. Columns and rows.
    std::int32_t first = 0, last = 0;
    if (f.twoDimensional) {
        std::int32_t a = 1, b = 0;
        FirstColumn = FieldInteger(f.firstColumn, a) ? std::max(1, a) : 1;
        const std::int32_t count = table ? static_cast<std::int32_t>(table.columns->size()) : 0;
        LastColumn = FieldInteger(f.lastColumn, b) ? b : count;
        if (LastColumn < FirstColumn || LastColumn > count)
            LastColumn = count;
        if (FirstColumn >= LastColumn)
            return ContourField::LastColumn;
    }
    if (!FieldInteger(f.firstRow, first) || first + RowOffset < 1 || first + RowOffset > rows)
        return ContourField::FirstRow;
    if (!FieldInteger(f.lastRow, last) || last < first)
        return ContourField::LastRow;
    last = std::min(last, rows - RowOffset) + RowOffset;
    first += RowOffset;
    FirstRunToSolve = first;
    LastRunToSolve = last;
    if (first >= last)
        return ContourField::LastRow;

    // 4. The template.
    ContourLabels = f.legend;
    Template = TCurveRec{};
    auto idAt = [&](int position) {
        return position >= 0 && position < static_cast<int>(ids.size()) ? ids[static_cast<std::size_t>(position)] : 0;
    };
    auto nameAt = [&](int position) {
        return position >= 0 && position < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(position)]
                                                                          : std::string();
    };
    XColumnId = idAt(f.xPosition);
    YColumnId = idAt(f.yPosition);
    ZColumnId = f.twoDimensional ? -99 : idAt(f.zPosition);
    Template.SetXName(nameAt(f.xPosition).substr(0, 30));
    Template.SetYName(nameAt(f.yPosition).substr(0, 30));

    // 5. The axes.
    real xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    Template.SetScaleFormat(0, StyleFormat(f.xStyle));
    Template.SetScaleDigits(0, static_cast<std::int16_t>(f.xDigits));
    Template.SetScaleFormat(1, StyleFormat(f.yStyle));
    Template.SetScaleDigits(1, static_cast<std::int16_t>(f.yDigits));
    Template.SetLogScale(0, f.logX);
    Template.SetLogScale(1, f.logY);
    Template.SetGridLines(0, f.gridX && !f.bands);
    Template.SetGridLines(1, f.gridY && !f.bands);
    if (!FieldNumber(f.minX, xmin) || (f.logX && xmin <= 0))
        return ContourField::MinX;
    if (!FieldNumber(f.maxX, xmax) || xmax <= xmin || (f.logX && xmax <= 0))
        return ContourField::MaxX;
    if (!FieldNumber(f.minY, ymin) || (f.logY && ymin <= 0))
        return ContourField::MinY;
    if (!FieldNumber(f.maxY, ymax) || ymax <= ymin || (f.logY && ymax <= 0))
        return ContourField::MaxY;
    Template.SetXMin(xmin);
    Template.SetXMax(xmax);
    Template.SetYMin(ymin);
    Template.SetYMax(ymax);

    // 6. The levels.
    if (!FieldNumber(f.minZ, ContourMin))
        return ContourField::MinZ;
    if (!FieldNumber(f.maxZ, ContourMax) || ContourMax <= ContourMin)
        return ContourField::MaxZ;
    if (!FieldNumber(f.intervalZ, ContourInterval) || ContourInterval <= 0)
        return ContourField::IntervalZ;
    const int limit = f.bands ? 250 : 25;
    if (RoundHalfEven((ContourMax - ContourMin) / ContourInterval + 1) > limit) {
        ContourInterval = (ContourMax - ContourMin) / (limit - 1);
        SetMessageParam(1, FormatValueText({nfAutomatic, 4, 0}, ContourInterval));
        ShowMessageBox(LoadMessageText(436), 4, true);
        return ContourField::IntervalZ;
    }

    // 7. Divisions and the remaining fields.
    auto divisions = [](const std::string& text, real span, std::int16_t& count, real& step) {
        real v = 0;
        if (!FieldNumber(text, v) || v <= 0 || v > span) {
            count = 5;
            step = span / 5;
        } else {
            count = I16(static_cast<long long>(RoundHalfEven(span / v)));
            step = v;
        }
    };
    std::int16_t xIntervals = 5, yIntervals = 5;
    real xStep = 0, yStep = 0;
    divisions(f.intervalX, xmax - xmin, xIntervals, xStep);
    divisions(f.intervalY, ymax - ymin, yIntervals, yStep);
    Template.SetXIntervals(xIntervals);
    Template.SetXStep(xStep);
    Template.SetYIntervals(yIntervals);
    Template.SetYStep(yStep);
    Template.SetCurveKind(f.bands ? ckColourBands : ckContourLines);
    Template.SetSourceTableKind(static_cast<std::int16_t>(ChosenKind));
    Template.SetContourTableNumber(I16(ZColumnId));
    Template.SetFirstRow(first);
    Template.SetLastRow(last);
    Template.SetLineStyle(1);
    Template.SetMinorTicks(0, 1);
    Template.SetMinorTicks(1, 1);
    Template.SetYAxis(1);
    Template.SetXAxis(1);
    Template.SetCurveNumber(1);
    w.MPRFreshen(plotNumber_);

    // 8. The macro line.
    macroLine_ = MakeMacroLine(f, names);
    RecordMacroLine(macroLine_);

    // 9. The grid's size.
    const std::int32_t n = f.bands ? f.resolution * 20 / 32 + 30 : f.resolution * 50 / 32 + 50;

    // 10. The data and the grid.
    const std::int32_t savedResolution = ContourResolution;
    ContourResolution = f.resolution;
    const bool collected = f.twoDimensional ? CollectTableGridPoints(first, last) : CollectColumnPoints(first, last);
    if (!collected) {
        ContourResolution = savedResolution;
        return ContourField::Failed;
    }
    TPlotRec* plot = &PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    plot->Curves.clear();
    plot->Curves.push_back(Template);
    AddAxisTitles(nameAt(f.xPosition), nameAt(f.yPosition));
    ContourSmoothing = f.smoothing;
    ContourFromTable2D = f.twoDimensional;
    ContourBands = f.bands;
    ShapeParameter = real(ContourSmoothing) / 50;
    ContourGrid grid;
    const ContourRange range{Template.XMin(), Template.XMax(), Template.YMin(), Template.YMax()};
    if (!ComputeContourGrid(0, Points, range, n, ShapeParameter, grid, progress))
        return ErrorNumber > 0 ? ContourField::Failed : ContourField::Aborted;

    plot = &PlotRecList[static_cast<std::size_t>(plotNumber_ - 1)];
    if (f.bands) {
        // 11. The grid in one record.
        TCurveRec& c = plot->Curves.front();
        const std::size_t count = static_cast<std::size_t>((n + 1) * (n + 1) + 3);
        c.XValues.assign(count, 0);
        c.YValues.assign(count, 0);
        c.XValues[0] = c.YValues[0] = n;
        c.XValues[1] = Template.XMin();
        c.YValues[1] = Template.YMin();
        c.XValues[2] = Template.XMax();
        c.YValues[2] = Template.YMax();
        c.YValues[3] = ContourMin;
        c.YValues[4] = ContourMax;
        c.YValues[5] = ContourInterval;
        for (std::int32_t i = 0; i <= n; ++i)
            for (std::int32_t j = 0; j <= n; ++j)
                c.XValues[static_cast<std::size_t>(3 + i * (n + 1) + j)] = grid.Nodes[i][j];
        c.SetPointCount(static_cast<std::int32_t>(count));
        c.SetCurveNumber(1);
        plot->Settings.SetBandedLegend(ContourLabels);
    } else {
        // 12. One record per level that gives more than one segment. A level
        // the data only touch (their least or greatest value) or never reach
        // is not traced: the interpolant between the points dips past it and
        // rises back, and its line would be fragments of that dipping (along
        // an edge of zeros, say). The data as collected count, before
        // thinning dropped any, and a value within rounding of an extreme
        // (a computed zero of 1E-19) touches it.
        const real touch = 1E-9L * (DataZMost - DataZLeast);
        std::vector<TCurveRec> kept;
        for (real L = ContourMin; L <= ContourMax; L += ContourInterval) {
            if (L <= DataZLeast + touch || L >= DataZMost - touch)
                continue;
            TCurveRec c = Template;
            TraceContourLevel(grid, L, c.XValues, c.YValues);
            c.SetPointCount(static_cast<std::int32_t>(c.XValues.size()));
            c.SetCurveNumber(I16(static_cast<long long>(kept.size() + 1)));
            c.SetLineValue(L);
            if (c.PointCount() > 2)
                kept.push_back(std::move(c));
        }
        plot->Curves = std::move(kept);
        if (ContourLabels)
            for (const TCurveRec& c : plot->Curves)
                AddContourLabel(c, c.LineValue());
    }

    // 13. and 14. The plot, or none.
    if (plot->Curves.empty()) {
        AbandonPlot();
        return ContourField::None;
    }
    MarkDocumentChanged();
    plot->Title = f.title.substr(0, 80);
    CurrentPlotNo = plotNumber_;
    w.PlotTabControlChange(plotNumber_ - 1);
    w.SetCaption("Plot " + std::to_string(plotNumber_) + ": " + plot->Title);
    w.View().TabsChanged(plotNumber_ - 1);
    w.View().ShowWindow();
    w.View().BringToFront();
    w.MPRFreshen(plotNumber_);
    w.View().Invalidate();
    return ContourField::None;
}

// ---- The macro line read back.

bool RunContourPlotMacroLine(const std::string& line)
{
    std::istringstream in(line);
    std::string token;
    in >> token;
    if (Upper(token) != "NEWCONTOURPLOT") {
        SetError(371, line);
        return false;
    }
    ContourSetup setup;
    ContourSetupFields f;
    std::string tableWord, xName, yName, zName;
    auto range = [](const std::string& value, std::string& a, std::string& b) {
        const auto dots = value.find("..");
        if (dots == std::string::npos)
            return false;
        a = value.substr(0, dots);
        b = value.substr(dots + 2);
        return true;
    };
    auto format = [](const std::string& value, char& style, int& digits) {
        style = value.empty() ? 'A' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (style != 'E' && style != 'F')
            style = 'A';
        std::int32_t d = 3;
        digits = value.size() > 1 && FieldInteger(value.substr(1), d) ? d : 3;
    };
    bool grids = false;
    while (in >> token) {
        const auto eq = token.find('=');
        const std::string key = Upper(token.substr(0, eq));
        std::string value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
        if (key == "TITLE") {
            std::string rest;
            std::getline(in, rest);
            f.title = Trim(value + rest);
            break;
        }
        bool ok = true;
        if (key == "TABLE") tableWord = Upper(value);
        else if (key == "X") xName = value;
        else if (key == "Y") yName = value;
        else if (key == "Z") zName = value;
        else if (key == "DATA") f.twoDimensional = Upper(value) == "2D";
        else if (key == "ROWS") ok = range(value, f.firstRow, f.lastRow);
        else if (key == "COLUMNS") ok = range(value, f.firstColumn, f.lastColumn);
        else if (key == "XMIN") f.minX = value;
        else if (key == "XMAX") f.maxX = value;
        else if (key == "XINT") f.intervalX = value;
        else if (key == "YMIN") f.minY = value;
        else if (key == "YMAX") f.maxY = value;
        else if (key == "YINT") f.intervalY = value;
        else if (key == "ZMIN") f.minZ = value;
        else if (key == "ZMAX") f.maxZ = value;
        else if (key == "ZINT") f.intervalZ = value;
        else if (key == "XFORMAT") format(value, f.xStyle, f.xDigits);
        else if (key == "YFORMAT") format(value, f.yStyle, f.yDigits);
        else if (key == "XSCALE") f.logX = Upper(value) == "LOG";
        else if (key == "YSCALE") f.logY = Upper(value) == "LOG";
        else if (key == "GRIDS") {
            grids = true;
            f.gridX = Upper(value).find('X') != std::string::npos;
            f.gridY = Upper(value).find('Y') != std::string::npos;
        } else if (key == "STYLE") f.bands = Upper(value) == "BANDS";
        else if (key == "LABELS") f.legend = Upper(value) != "OFF";
        else if (key == "SMOOTHING") {
            std::int32_t v = 1;
            ok = FieldInteger(value, v) && v >= 0 && v <= 5;
            f.smoothing = v;
        } else if (key == "RESOLUTION") {
            std::int32_t v = 15;
            ok = FieldInteger(value, v) && v >= 12 && v <= 32;
            f.resolution = v;
        } else ok = false;
        if (!ok) {
            SetError(371, token);
            return false;
        }
    }
    if (!grids)
        f.gridX = f.gridY = !f.bands;

    // The table: PAR n, LOOK n, ARR or INT n, as the plot lines name them.
    int kind = 0, tab = 0;
    auto number = [&](std::size_t from) {
        std::int32_t v = 1;
        return from < tableWord.size() && FieldInteger(tableWord.substr(from), v) ? v : 1;
    };
    if (tableWord.rfind("PAR", 0) == 0) {
        kind = tkParametric;
        tab = number(3) - 1;
    } else if (tableWord.rfind("LOOK", 0) == 0) {
        kind = tkLookup;
        tab = number(4) - 1;
    } else if (tableWord == "ARR") {
        kind = tkArrays;
    } else if (tableWord.rfind("INT", 0) == 0) {
        kind = tkIntegral;
        tab = number(3) - 1;
    } else {
        SetError(371, "TABLE=" + tableWord);
        return false;
    }
    static constexpr const char* kKindNames[] = {"", "Parametric", "Lookup", "Arrays", "Integral"};
    if (!TableWindowOf(kind)) {
        SetError(373, kKindNames[kind]);
        return false;
    }
    setup.ChooseTable(kind, tab);
    std::vector<std::string> names;
    std::vector<std::int32_t> ids;
    setup.ColumnNames(names, ids);
    auto position = [&](const std::string& name, int& out) {
        for (std::size_t k = 0; k < names.size(); ++k)
            if (Upper(names[k]) == Upper(name)) {
                out = static_cast<int>(k);
                return true;
            }
        SetError(372, name, kKindNames[kind]);
        return false;
    };
    if (!f.twoDimensional &&
        (!position(xName, f.xPosition) || !position(yName, f.yPosition) || !position(zName, f.zPosition)))
        return false;
    ContourProgress quiet;
    if (setup.OK(f, quiet) != ContourField::None) {
        if (ErrorNumber <= 0)
            SetError(371, line);
        return false;
    }
    return true;
}

} // namespace kav
