#include "plots/plot_print.h"

#include "plots/plot_draw.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kav {
namespace {

// The screen resolution the plots are laid out at.
constexpr int kScreenPixelsPerInch = 96;

std::int16_t I16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

// Grows r to hold a text item's bounds (an unmeasured corner stands at 999).
void Extend(CanvasRect& r, const TSmallRect& b)
{
    const int right = b.right == 999 ? b.left : b.right;
    const int bottom = b.bottom == 999 ? b.top : b.bottom;
    r.left = std::min({r.left, static_cast<int>(b.left), right});
    r.top = std::min({r.top, static_cast<int>(b.top), bottom});
    r.right = std::max({r.right, static_cast<int>(b.left), right});
    r.bottom = std::max({r.bottom, static_cast<int>(b.top), bottom});
}

class PlotPrintSource : public PrintSource {
public:
    bool Exists() const override { return !PlotRecList.empty(); }
    bool Showing() const override
    {
        const platform::ChildWindow* w = ChildWindows[wkPlot];
        return w && w->Shown();
    }
    int ItemCount() const override { return static_cast<int>(PlotRecList.size()); }
    std::string ItemName(int item) const override
    {
        const TPlotRec* r = Plot(item);
        if (!r)
            return {};
        return r->Title.empty() ? "Plot " + std::to_string(item) : r->Title;
    }
    bool ItemFlag(int item) const override
    {
        const TPlotRec* r = Plot(item);
        return r && r->PrintFlag != 0;
    }
    void SetItemFlag(int item, bool on) override
    {
        if (TPlotRec* r = Plot(item))
            r->PrintFlag = on ? 1 : 0;
    }
    void SaveItemFlags() override
    {
        for (TPlotRec& r : PlotRecList)
            r.SavedPrintFlag = r.PrintFlag;
    }
    void RestoreItemFlags() override
    {
        for (TPlotRec& r : PlotRecList)
            r.PrintFlag = r.SavedPrintFlag;
    }
    int CurrentItem() const override { return std::max<int>(1, CurrentPlotNo); }
    void PrintItem(int item) override
    {
        if (!Plot(item))
            return;
        TPlotWindow& w = PlotWindow();
        if (former_ == 0)
            former_ = CurrentPlotNo;
        if (CurrentPlotNo != item) {
            w.MPRFreshen(CurrentPlotNo);
            w.PlotTabControlChange(item - 1);
        }
        w.CheckHotWire();
        PrintCurrentPlot();
    }
    void AfterPrinting() override
    {
        // The plot that was current before is made current again.
        if (former_ >= 1 && former_ <= static_cast<int>(PlotRecList.size()) && former_ != CurrentPlotNo) {
            PlotWindow().MPRFreshen(CurrentPlotNo);
            PlotWindow().PlotTabControlChange(former_ - 1);
        }
        former_ = 0;
    }

private:
    static TPlotRec* Plot(int item)
    {
        if (item < 1 || item > static_cast<int>(PlotRecList.size()))
            return nullptr;
        return &PlotRecList[static_cast<std::size_t>(item - 1)];
    }
    int former_ = 0;
};

} // namespace

void PrintCurrentPlot()
{
    TPlotWindow& w = PlotWindow();
    TPlotRec* r = w.Current();
    if (!r || !PrintState.Canvas || PrintMetrics.LineHeight <= 0)
        return;
    w.MPRFreshen(CurrentPlotNo);
    w.Printing = true;
    PlotDrawState state;
    state.SplineResolution = 205;
    state.MetafileMode = false;
    state.Printing = true;
    state.PrintPreview = PrintState.PrintPreview;
    state.PrintInColor = Preferences.PrintInColor();
    state.Subscripts = Preferences.Subscripts();

    // The drawn extent: the frame and every text item.
    const TPlotRec saved = *r;
    const CanvasRect frame = w.Frame();
    CanvasRect extent = frame;
    for (const TPlotTextRec& t : r->TextItemList)
        Extend(extent, t.Bounds());
    const int extentWidth = std::max(1, extent.right - extent.left);
    const int extentHeight = std::max(1, extent.bottom - extent.top);

    // Into the page width, but at most 8/7 of the screen size.
    const int left = PrintMetrics.LeftMargin, right = PrintMetrics.RightMargin;
    real scale = static_cast<real>(PrintState.PageWidth - 2 * left - right) / extentWidth * 0.95L;
    scale = std::min(scale, static_cast<real>(PrintMetrics.PixelsPerInch) * 8 / 7 / kScreenPixelsPerInch);
    state.PlotScale = scale;

    const int n = RoundInt(extentHeight * scale / PrintMetrics.LineHeight + 2);
    AdvancePrintLines(n);
    if (!PrintRunGoesOn()) {
        w.Printing = false;
        return;
    }
    const int top = PrintMetrics.LineHeight * (PrintState.CurrentLine - n + 2);

    auto mx = [&](int x) { return RoundInt((x - extent.left) * scale) + left + left / 2; };
    auto my = [&](int y) { return RoundInt((y - extent.top) * scale) + top; };
    CanvasRect f{mx(frame.left), my(frame.top), mx(frame.right), my(frame.bottom)};
    f.left = std::clamp(f.left, 0, PrintState.PageWidth);
    f.right = std::clamp(f.right, 0, PrintState.PageWidth);
    f.top = std::clamp(f.top, 0, PrintState.PageHeight);
    f.bottom = std::clamp(f.bottom, 0, PrintState.PageHeight);
    // Centred across the page; the items move with the frame.
    int shift = (PrintState.PageWidth + right - (f.right - f.left)) / 2 - f.left;
    // Items far to one side of the frame would leave the page when the frame
    // alone is centred: the shift keeps the whole drawn extent between the
    // margins (it fits, being scaled into the page width).
    const int extentRight = mx(extent.right) + shift;
    if (extentRight > PrintState.PageWidth - right)
        shift -= extentRight - (PrintState.PageWidth - right);
    const int extentLeft = mx(extent.left) + shift;
    if (extentLeft < left)
        shift += left - extentLeft;
    f.left += shift;
    f.right += shift;
    w.SetFrame(f);
    for (TPlotTextRec& t : r->TextItemList) {
        const TSmallRect b = t.Bounds();
        t.SetSavedBounds(b);
        t.SetBounds({I16(mx(b.left) + shift), I16(my(b.top)), 999, 999});
    }
    for (TObjectItemRec& o : r->ObjectItemList) {
        const TSmallRect p = o.Points();
        o.SetSavedPoints(p);
        o.SetPoints({I16(mx(p.left) + shift), I16(my(p.top)), I16(mx(p.right) + shift), I16(my(p.bottom))});
    }
    {
        PlotRenderer renderer(*PrintState.Canvas, *r, state);
        renderer.DisplayPlot();
    }
    PrintState.Canvas->ClearClip();
    // The items, the frame and the fonts are the screen's again.
    *r = saved;
    w.Printing = false;
    w.MakeResizeRect(false);
}

void InstallPlotPrintSource()
{
    static PlotPrintSource source;
    RegisterPrintSource(wkPlot, &source);
}

} // namespace kav
