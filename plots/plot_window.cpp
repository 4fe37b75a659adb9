#include "plots/plot_window.h"

#include "diagram/diagram_records.h"
#include "plots/plot_autoscale.h"
#include "plots/plot_services.h"
#include "plots/plot_tables.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/value_budget.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

CanvasRect Normalized(CanvasRect r)
{
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top)
        std::swap(r.top, r.bottom);
    return r;
}

bool Inside(const CanvasRect& r, CanvasPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

bool InSmallRect(const TSmallRect& r, CanvasPoint p)
{
    return r.right > r.left && p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

TSmallRect Square(int x, int y) { return {static_cast<std::int16_t>(x - 3), static_cast<std::int16_t>(y - 3), static_cast<std::int16_t>(x + 3), static_cast<std::int16_t>(y + 3)}; }

std::int16_t I16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

TSmallRect ToSmall(const CanvasRect& r) { return {I16(r.left), I16(r.top), I16(r.right), I16(r.bottom)}; }

// The kind of grab of an object: 2 line, 3 rectangle, 4 ellipse.
std::uint8_t GrabKindOf(const TObjectItemRec& o) { return static_cast<std::uint8_t>(o.ObjectKind() + 2); }

} // namespace

TPlotWindow& PlotWindow()
{
    static TPlotWindow window;
    return window;
}

TPlotWindow::TPlotWindow() = default;

TPlotRec* TPlotWindow::Current()
{
    if (CurrentPlotNo < 1 || CurrentPlotNo > static_cast<std::int32_t>(PlotRecList.size()))
        return nullptr;
    return &PlotRecList[static_cast<std::size_t>(CurrentPlotNo - 1)];
}

const TPlotRec* TPlotWindow::Current() const
{
    return const_cast<TPlotWindow*>(this)->Current();
}

void TPlotWindow::MarkChanged()
{
    MarkDocumentChanged();
}

void TPlotWindow::MyInvalidate(const CanvasRect& r)
{
    const CanvasRect n = Normalized(r);
    view_->InvalidateRect({n.left - 4, n.top - 4, n.right + 4, n.bottom + 4});
}

void TPlotWindow::SyncTabs()
{
    for (std::size_t i = 0; i < PlotRecList.size(); ++i)
        PlotRecList[i].PlotNumber = static_cast<std::int32_t>(i) + 1;
    view_->TabsChanged(CurrentPlotNo - 1);
}

// ---- Plots and tabs.

void RefusePlotMaking(const std::string& text)
{
    if (MacroActive()) {
        ErrorNumber = 100;
        SetErrorText(text);
    } else {
        ShowMessageBox(text, 0, true);
    }
}

bool PlotWindowRefusesAnother()
{
    if (static_cast<std::int64_t>(PlotRecList.size()) < kMaxPlots)
        return false;
    RefusePlotMaking("The plot was not made: the Plot window holds " + std::to_string(PlotRecList.size()) +
                     " plots, as many as it may hold.");
    return true;
}

std::string NewCurveRefusal(const TPlotRec* plot, std::int64_t points, std::int64_t perPoint)
{
    if (plot && plot->Curves.size() >= static_cast<std::size_t>(kMaxPlotCurves))
        return "the plot holds " + std::to_string(plot->Curves.size()) + " curves, as many as a plot may hold";
    return CurveBudgetRefusal(points, perPoint);
}

std::int32_t TPlotWindow::CreateMPRPtr()
{
    if (PlotWindowRefusesAnother())
        return 0;
    const std::int32_t count = static_cast<std::int32_t>(PlotRecList.size()) + 1;
    PlotRecList.push_back(NewPlotRecord(count));
    const TPlotSettingsRec& s = PlotRecList.back().Settings;
    view_->ScrollToOrigin();
    view_->ShowToolBar(true, s.ToolBarLeft(), s.ToolBarTop());
    view_->TabsChanged(CurrentPlotNo - 1);
    toolBarToPlace_ = count;
    return count;
}

void TPlotWindow::PlotTabControlChange(int tabIndex)
{
    if (tabIndex < 0 || tabIndex >= static_cast<int>(PlotRecList.size()))
        return;
    CurrentPlotNo = tabIndex + 1;
    TPlotRec& r = PlotRecList[static_cast<std::size_t>(tabIndex)];
    BackupSettings = r.Settings;
    SetFrame(Frame());
    DragMode = PlotDragMode::None;
    crossHair_.active = false;
    view_->ShowToolBar(r.Settings.ToolBarVisible(), r.Settings.ToolBarLeft(), r.Settings.ToolBarTop());
    int w = 0, h = 0;
    bool normal = true;
    view_->WindowSize(w, h, normal);
    if (normal && r.Settings.WindowWidth() > 50 && r.Settings.WindowHeight() > 50)
        view_->SetWindowSize(r.Settings.WindowWidth(), r.Settings.WindowHeight());
    view_->TabsChanged(tabIndex);
    SetCaption(r.Title);
    view_->SetWindowColor(r.Settings.WhiteBackground() == 1);
    RepairAxisSteps();
    CheckHotWire();
    Invalidate();
}

void TPlotWindow::MPRFreshen(std::int32_t n)
{
    if (n < 1 || n > static_cast<std::int32_t>(PlotRecList.size()))
        return;
    TPlotRec& r = PlotRecList[static_cast<std::size_t>(n - 1)];
    r.PlotNumber = n;
    if (r.Title.size() > 80)
        r.Title.resize(80);
    if (n != CurrentPlotNo)
        return;
    const CanvasRect bar = view_->ToolBarRect();
    r.Settings.SetToolBarVisible(view_->ToolBarVisible());
    r.Settings.SetToolBarLeft(I16(bar.left));
    r.Settings.SetToolBarTop(I16(bar.top));
    int w = 0, h = 0;
    bool normal = true;
    view_->WindowSize(w, h, normal);
    r.Settings.SetWindowWidth(I16(w));
    r.Settings.SetWindowHeight(I16(h));
}

void TPlotWindow::SelectTabOrClose()
{
    if (PlotRecList.empty()) {
        CurrentPlotNo = 0;
        SyncTabs();
        view_->CloseWindow();
        return;
    }
    CurrentPlotNo = 1;
    SyncTabs();
    PlotTabControlChange(0);
}

void TPlotWindow::DisposePlot(std::int32_t n)
{
    if (n < 1 || n > static_cast<std::int32_t>(PlotRecList.size()))
        return;
    DragMode = PlotDragMode::None;
    crossHair_.active = false;
    // The record owns its curves with their point and error arrays, its
    // items and its undo copies: all go with it.
    PlotRecList.erase(PlotRecList.begin() + (n - 1));
    SelectTabOrClose();
}

void TPlotWindow::DisposeAll()
{
    while (!PlotRecList.empty())
        DisposePlot(static_cast<std::int32_t>(PlotRecList.size()));
    PlotRecList.clear();
    CurrentPlotNo = 0;
    ReturnDiagram = nullptr;
    SyncTabs();
}

void TPlotWindow::SetCaption(const std::string& text)
{
    caption_ = text.empty() ? LoadMessageText(559) + std::to_string(CurrentPlotNo) : text;
    view_->SetCaption(caption_);
}

bool TPlotWindow::X2ScaleExists() const
{
    const TPlotRec* r = Current();
    if (!r)
        return false;
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].XAxis() == 2)
            return true;
    return false;
}

bool TPlotWindow::Y2ScaleExists() const
{
    const TPlotRec* r = Current();
    if (!r)
        return false;
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].YAxis() == 2)
            return true;
    return false;
}

void TPlotWindow::RetitleAndMovePlot(std::int32_t n, const std::string& title, std::int32_t position)
{
    const std::int32_t count = static_cast<std::int32_t>(PlotRecList.size());
    if (n < 1 || n > count)
        return;
    PlotRecList[static_cast<std::size_t>(n - 1)].Title = title.substr(0, 80);
    SetCaption(PlotRecList[static_cast<std::size_t>(n - 1)].Title);
    if (position != n && position >= 1 && position <= count) {
        for (std::size_t i = 0; i < PlotRecList.size(); ++i)
            PlotRecList[i].PlotNumber = static_cast<std::int32_t>(i) + 1;
        TPlotRec moved = std::move(PlotRecList[static_cast<std::size_t>(n - 1)]);
        PlotRecList.erase(PlotRecList.begin() + (n - 1));
        PlotRecList.insert(PlotRecList.begin() + (position - 1), std::move(moved));
        // Each plot-access button is renumbered once, after the plot it opened.
        std::vector<bool> renumbered(DiagramButtonList.size(), false);
        for (std::size_t k = 0; k < PlotRecList.size(); ++k) {
            const std::int32_t old = PlotRecList[k].PlotNumber;
            for (std::size_t b = 0; b < DiagramButtonList.size(); ++b) {
                TDiagramTextRec& button = DiagramButtonList[b];
                if (button.U8(0) == dbPlotAccess && !renumbered[b] && button.I16(1) == old) {
                    button.SetI16(1, static_cast<std::int16_t>(k + 1));
                    renumbered[b] = true;
                }
            }
            PlotRecList[k].PlotNumber = static_cast<std::int32_t>(k) + 1;
        }
        if (PlotAccessButtonsChanged)
            PlotAccessButtonsChanged();
        CurrentPlotNo = position;
        SyncTabs();
        PlotTabControlChange(position - 1);
    } else {
        SyncTabs();
    }
    MarkChanged();
}

void TPlotWindow::DeletePlotFromTab(std::int32_t n)
{
    DisposePlot(n);
    RemovePlotAccessButtons(n);
    if (PlotRecList.empty())
        view_->ActivateNextChild();
    MarkChanged();
}

void TPlotWindow::FormActivate()
{
    if (TPlotRec* r = Current()) {
        r->Settings.SetResolutionX(96);
        r->Settings.SetResolutionY(96);
        view_->SetWindowColor(r->Settings.WhiteBackground() == 1);
    }
    if (HasPlots() && CurrentPlotNo >= 1 && CurrentPlotNo <= static_cast<std::int32_t>(PlotRecList.size()))
        PlotTabControlChange(CurrentPlotNo - 1);
}

void TPlotWindow::FormClose()
{
    MPRFreshen(CurrentPlotNo);
}

// ---- Painting.

CanvasRect TPlotWindow::Frame() const
{
    const TPlotRec* r = Current();
    if (!r)
        return {};
    const TSmallRect f = r->Settings.Frame();
    return {f.left, f.top, f.right, f.bottom};
}

void TPlotWindow::SetFrame(const CanvasRect& f)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    r->Settings.SetFrame(ToSmall(f));
    r->FrameLeft = I16(f.left);
    r->FrameTop = I16(f.top);
    r->FrameRight = I16(f.right);
    r->FrameBottom = I16(f.bottom);
}

void TPlotWindow::MakeResizeRect(bool screen)
{
    const CanvasRect f = Frame();
    const int half = screen ? 10 : 5;
    ResizeHandle = {f.right - half, f.bottom - half, f.right + half, f.bottom + half};
    AxisBand[0] = {f.left, f.bottom, f.right, f.bottom + 25};
    AxisBand[1] = {f.left, f.top - 25, f.right, f.top};
    AxisBand[2] = {f.left - 40, f.top, f.left, f.bottom};
    AxisBand[3] = {f.right, f.top, f.right + 40, f.bottom};
}

void TPlotWindow::Paint(DrawCanvas& canvas)
{
    if (Printing)
        return;
    TPlotRec* r = Current();
    if (!r) {
        if (PlotRecList.empty())
            view_->CloseWindow();
        return;
    }
    SetFrame(Frame());
    MakeResizeRect(true);
    PlotDrawState state;
    state.PlotScale = 1;
    state.Subscripts = Preferences.Subscripts();
    state.PrintInColor = Preferences.PrintInColor();
    PlotRenderer renderer(canvas, *r, state);
    renderer.DisplayPlot();
    DrawnExtent = renderer.DrawnExtent;
    BadAxisStepSeen = renderer.BadAxisStep;
    ScaleNumberBounds = renderer.ScaleNumberBounds;
    if (toolBarToPlace_ == CurrentPlotNo && !toolBarPlacementHeld_) {
        toolBarToPlace_ = 0;
        PlaceToolBarClear(*r);
    }
    DrawDragOutlines(canvas);
}

std::vector<CanvasRect> TPlotWindow::PlotObstacles() const
{
    std::vector<CanvasRect> obstacles{Frame()};
    for (const CanvasRect& b : ScaleNumberBounds)
        if (b.left <= b.right)
            obstacles.push_back(b);
    if (const TPlotRec* r = Current())
        for (const TPlotTextRec& t : r->TextItemList) {
            const TSmallRect b = t.Bounds();
            if (b.right == 999 || b.bottom == 999 || t.State() < 0)
                continue;
            obstacles.push_back(TextRect(t));
        }
    return obstacles;
}

bool TPlotWindow::ClearOfPlot(const CanvasRect& q) const
{
    for (const CanvasRect& b : PlotObstacles())
        if (q.left < b.right && b.left < q.right && q.top < b.bottom && b.top < q.bottom)
            return false;
    return true;
}

void TPlotWindow::PlaceToolBarClear(TPlotRec& r)
{
    // A new plot's tool bar would stand on the frame's top-left corner, over
    // the first legend entry. It goes above the frame where that is free;
    // otherwise (a title above the frame) to the free place nearest to that
    // one that is seen without scrolling; only when there is none, below
    // everything drawn.
    if (!view_->ToolBarVisible())
        return;
    const CanvasRect bar = view_->ToolBarRect();
    const int w = bar.right - bar.left, h = bar.bottom - bar.top;
    const CanvasRect f = Frame();
    const CanvasRect seen = view_->SeenRect();
    const std::vector<CanvasRect> obstacles = PlotObstacles();
    // The bar keeps a few pixels from everything it stands beside.
    constexpr int kGap = 4;
    auto clear = [&](int x, int y, int gap) {
        if (x < 0 || y < 2)
            return false;
        const CanvasRect q{x - gap, y - gap, x + w + gap, y + h + gap};
        for (const CanvasRect& b : obstacles)
            if (q.left < b.right && b.left < q.right && q.top < b.bottom && b.top < q.bottom)
                return false;
        return true;
    };
    auto inSight = [&](int x, int y) {
        return seen.left <= x && x + w <= seen.right && seen.top <= y && y + h <= seen.bottom;
    };
    auto place = [&](int x, int y) {
        view_->MoveToolBar(x, y);
        r.Settings.SetToolBarLeft(I16(x));
        r.Settings.SetToolBarTop(I16(y));
    };
    const int above = f.top - h - 6, below = DrawnExtent.bottom + 6;
    const CanvasPoint candidates[] = {{f.right - w, above}, {f.left, above}, {f.right - w, below}, {f.left, below}};
    for (int k = 0; k < 2; ++k)
        if (clear(candidates[k].x, candidates[k].y, 0) && inSight(candidates[k].x, candidates[k].y))
            return place(candidates[k].x, candidates[k].y);
    // The nearest free place touches an obstacle or the seen part's edge in
    // each direction, or keeps the preferred place's coordinate.
    std::vector<int> xs{candidates[0].x, seen.left, seen.right - w}, ys{above, seen.top, seen.bottom - h};
    for (const CanvasRect& b : obstacles) {
        xs.push_back(b.right + kGap);
        xs.push_back(b.left - kGap - w);
        ys.push_back(b.bottom + kGap);
        ys.push_back(b.top - kGap - h);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    bool found = false;
    CanvasPoint best{};
    long long bestDistance = 0;
    for (const int y : ys)
        for (const int x : xs) {
            if (!inSight(x, y) || !clear(x, y, kGap - 1))
                continue;
            const long long dx = x - candidates[0].x, dy = y - candidates[0].y;
            const long long distance = dx * dx + dy * dy;
            if (!found || distance < bestDistance) {
                found = true;
                best = {x, y};
                bestDistance = distance;
            }
        }
    if (found)
        return place(best.x, best.y);
    for (const CanvasPoint& p : candidates)
        if (clear(p.x, p.y, 0))
            return place(p.x, p.y);
}

void TPlotWindow::DrawDragOutlines(DrawCanvas& canvas)
{
    const CanvasPen dotted{kBlack, 1, PenStyle::Dotted};
    auto rect = [&](const CanvasRect& r, const CanvasPen& pen) {
        canvas.PenLine(r.left, r.top, r.right, r.top, pen);
        canvas.PenLine(r.right, r.top, r.right, r.bottom, pen);
        canvas.PenLine(r.right, r.bottom, r.left, r.bottom, pen);
        canvas.PenLine(r.left, r.bottom, r.left, r.top, pen);
    };
    if (DragMode == PlotDragMode::PlotMove || DragMode == PlotDragMode::PlotResize)
        rect(Normalized(RubberBand), dotted);
    if (DragMode == PlotDragMode::NewObject && NewObjectStarted) {
        const CanvasPen pen{kBlack, 1, PenStyle::Solid};
        if (NewObjectKind == okLine)
            canvas.PenLine(newObjectStart_.x, newObjectStart_.y, newObjectEnd_.x, newObjectEnd_.y, pen);
        else if (NewObjectKind == okEllipse)
            canvas.PenEllipse(Normalized({newObjectStart_.x, newObjectStart_.y, newObjectEnd_.x, newObjectEnd_.y}), pen, {});
        else
            rect(Normalized({newObjectStart_.x, newObjectStart_.y, newObjectEnd_.x, newObjectEnd_.y}), pen);
    }
    if (crossHair_.active) {
        const CanvasRect f = Frame();
        const CanvasPen red{kRed, 1, PenStyle::Solid};
        const CanvasPoint p = crossHair_.point;
        canvas.PenLine(f.left, p.y, f.right, p.y, red);
        canvas.PenLine(p.x, f.top, p.x, f.bottom, red);
    }
}

CanvasRect TPlotWindow::PictureExtent()
{
    const TPlotRec* r = Current();
    CanvasRect extent{0, 0, 0, 0};
    if (!r)
        return extent;
    for (const TPlotTextRec& t : r->TextItemList) {
        const TSmallRect b = t.Bounds();
        extent.right = std::max<int>(extent.right, std::max(b.left, b.right == 999 ? b.left : b.right));
        extent.bottom = std::max<int>(extent.bottom, std::max(b.top, b.bottom == 999 ? b.top : b.bottom));
    }
    for (const TObjectItemRec& o : r->ObjectItemList) {
        const TSmallRect p = o.Points();
        extent.right = std::max<int>(extent.right, std::max(p.left, p.right));
        extent.bottom = std::max<int>(extent.bottom, std::max(p.top, p.bottom));
    }
    const CanvasRect f = Frame();
    extent.right = std::max(extent.right, f.right);
    extent.bottom = std::max(extent.bottom, f.bottom);
    if (f.top - 25 < extent.top)
        extent.top = f.top - 25;
    return extent;
}

CanvasRect TPlotWindow::DrawPicture(DrawCanvas& canvas, const PlotDrawState& state)
{
    TPlotRec* r = Current();
    if (!r)
        return {};
    // The frame and the items are mapped onto the picture and put back afterwards.
    const TPlotRec saved = *r;
    const CanvasRect extent = PictureExtent();
    const real scale = state.PlotScale;
    auto mx = [&](int x) { return RoundInt((x - extent.left) * scale); };
    auto my = [&](int y) { return RoundInt((y - extent.top) * scale) + 5; };
    const CanvasRect f = Frame();
    SetFrame({mx(f.left), my(f.top), mx(f.right), my(f.bottom)});
    for (TPlotTextRec& t : r->TextItemList) {
        TSmallRect b = t.Bounds();
        t.SetSavedBounds(b);
        t.SetBounds({I16(mx(b.left)), I16(my(b.top)), 999, 999});
    }
    for (TObjectItemRec& o : r->ObjectItemList) {
        const TSmallRect p = o.Points();
        o.SetSavedPoints(p);
        o.SetPoints({I16(mx(p.left)), I16(my(p.top)), I16(mx(p.right)), I16(my(p.bottom))});
    }
    PlotRenderer renderer(canvas, *r, state);
    renderer.DisplayPlot();
    const CanvasRect frame = Frame();
    // The picture keeps a margin of a blank 10 pixels beyond the frame's corner.
    CanvasRect drawn{0, 0, frame.right + 10 + 4, frame.bottom + 10 + 16};
    auto extend = [&](int x, int y) {
        drawn.right = std::max(drawn.right, x);
        drawn.bottom = std::max(drawn.bottom, y);
    };
    extend(renderer.DrawnExtent.right, renderer.DrawnExtent.bottom);
    for (const TPlotTextRec& t : r->TextItemList) {
        const CanvasRect b = Normalized(SmallRectToRect(t.Bounds()));
        extend(b.right + 2, b.bottom + 2);
    }
    for (const TObjectItemRec& o : r->ObjectItemList) {
        const CanvasRect b = Normalized(SmallRectToRect(o.Points()));
        extend(b.right + 2, b.bottom + 2);
    }
    *r = saved;
    return drawn;
}

// ---- Items.

CanvasRect TPlotWindow::TextRect(const TPlotTextRec& t) const
{
    CanvasRect r = SmallRectToRect(t.Bounds());
    if (r.right < r.left)
        std::swap(r.left, r.right);
    if (r.bottom < r.top) {
        std::swap(r.top, r.bottom);
        r.top += t.Size();
        r.bottom += t.Size();
    }
    return r;
}

int TPlotWindow::InTextRect(CanvasPoint p, bool shift)
{
    TPlotRec* r = Current();
    if (!r)
        return -1;
    int hit = -1;
    for (std::size_t i = 0; i < r->TextItemList.size(); ++i) {
        if (!TextRect(r->TextItemList[i]).Contains(p.x, p.y))
            continue;
        TPlotTextRec& t = r->TextItemList[i];
        if (shift) {
            t.SetSelected(!t.Selected());
        } else if (!t.Selected()) {
            UnselectAll();
            r->TextItemList[i].SetSelected(true);
        }
        hit = static_cast<int>(i);
    }
    return hit;
}

bool TPlotWindow::LineHit(const TObjectItemRec& o, CanvasPoint p, bool& beep) const
{
    beep = false;
    const TSmallRect pts = o.Points();
    CanvasRect box = Normalized(SmallRectToRect(pts));
    if (box.right - box.left < 4) {
        box.left -= 2;
        box.right += 2;
    }
    if (box.bottom == box.top) {
        box.top -= 2;
        box.bottom += 2;
    }
    if (!Inside(box, p))
        return false;
    const int x1 = pts.left, y1 = pts.top, x2 = pts.right, y2 = pts.bottom;
    if (std::abs(x2 - x1) < 3) {
        if (std::abs(p.x - x1) <= 2)
            return true;
        beep = true;
        return false;
    }
    const int y = y1 + static_cast<int>(static_cast<long long>(p.x - x1) * (y2 - y1) / (x2 - x1));
    return std::abs(y - p.y) <= 4;
}

int TPlotWindow::OnObject(CanvasPoint p, bool shift)
{
    ObjectUnderMouse = -1;
    TPlotRec* r = Current();
    if (!r)
        return -1;
    auto deselectOthers = [&](std::size_t keep) {
        for (std::size_t k = 0; k < r->ObjectItemList.size(); ++k)
            if (k != keep)
                r->ObjectItemList[k].SetSelected(false);
    };
    for (std::size_t n = r->ObjectItemList.size(); n-- > 0;) {
        TObjectItemRec& o = r->ObjectItemList[n];
        const int kind = o.ObjectKind();
        int part = -1;
        if (kind == okLine) {
            if (InSmallRect(o.Handle(0), p)) {
                part = 1;
                deselectOthers(n);
            } else if (InSmallRect(o.Handle(1), p)) {
                part = 2;
                deselectOthers(n);
            } else {
                bool beep = false;
                if (LineHit(o, p, beep)) {
                    part = 0;
                    if (!o.Selected() && !shift)
                        UnselectAll();
                } else if (beep) {
                    SoundBeep();
                }
            }
        } else if (kind == okRectangle || kind == okEllipse) {
            o.SetPoints(ToSmall(Normalized(SmallRectToRect(o.Points()))));
            for (int side = 0; side < 4 && part < 0; ++side)
                if (InSmallRect(o.Handle(side), p)) {
                    part = 4 + side;
                    deselectOthers(n);
                }
            if (part < 0) {
                const CanvasRect b = SmallRectToRect(o.Points());
                const real cx = (b.left + b.right) / 2.0L, cy = (b.top + b.bottom) / 2.0L;
                bool inside = false;
                if (kind == okEllipse) {
                    const real a = (b.right - b.left) / 2.0L, c = (b.bottom - b.top) / 2.0L;
                    if (a > 0 && c > 0) {
                        const real u = (p.x - cx) / a, v = (p.y - cy) / c;
                        inside = u * u + v * v <= 1;
                    }
                } else if (b.Contains(p.x, p.y)) {
                    inside = true;
                    // The rounded corners: a quarter ellipse of the rounding's size.
                    const real rad = o.Rounding() / 2.0L;
                    if (rad > 0) {
                        const real qx = p.x < b.left + rad ? b.left + rad : p.x > b.right - rad ? b.right - rad : p.x;
                        const real qy = p.y < b.top + rad ? b.top + rad : p.y > b.bottom - rad ? b.bottom - rad : p.y;
                        inside = (p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy) <= rad * rad;
                    }
                }
                if (inside) {
                    part = kind == okEllipse ? 8 : 3;
                    if (!o.Selected() && !shift)
                        UnselectAll();
                }
            }
        }
        if (part >= 0) {
            TObjectItemRec& hit = r->ObjectItemList[n];
            hit.SetSelected(shift ? !hit.Selected() : true);
            ObjectUnderMouse = static_cast<std::int32_t>(n);
            GrabPart = static_cast<std::uint8_t>(part);
            return static_cast<int>(n);
        }
    }
    return -1;
}

void TPlotWindow::UnselectAll()
{
    TPlotRec* r = Current();
    if (r) {
        for (TPlotTextRec& t : r->TextItemList)
            if (t.Selected()) {
                t.SetSelected(false);
                MyInvalidate(TextRect(t));
            }
        for (TObjectItemRec& o : r->ObjectItemList)
            if (o.Selected()) {
                o.SetSelected(false);
                CanvasRect b = Normalized(SmallRectToRect(o.Points()));
                MyInvalidate({b.left - 1, b.top - 1, b.right + 1, b.bottom + 1});
            }
        r->AnchorIndex = -1;
        r->AnchorKind = 0;
        r->FirstSelectedText = -1;
    }
    GrabKind = 0;
    DragMode = PlotDragMode::None;
    view_->SetAlignEnabled(false);
    Invalidate();
    view_->SetCursor(PlotCursor::Arrow);
}

void TPlotWindow::SetFirstSelectedText()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    const int first = r->FirstSelectedText;
    if (first >= 0 && first < static_cast<int>(r->TextItemList.size()) && r->TextItemList[static_cast<std::size_t>(first)].Selected() &&
        NTextItemsSelected() > 1)
        return;
    r->FirstSelectedText = -1;
    for (std::size_t i = 0; i < r->TextItemList.size(); ++i)
        if (r->TextItemList[i].Selected())
            r->FirstSelectedText = static_cast<std::int32_t>(i);
}

int TPlotWindow::NTextItemsSelected() const
{
    const TPlotRec* r = Current();
    return r ? static_cast<int>(std::count_if(r->TextItemList.begin(), r->TextItemList.end(),
                                              [](const TPlotTextRec& t) { return t.Selected(); }))
             : 0;
}

int TPlotWindow::NObjectItemsSelected() const
{
    const TPlotRec* r = Current();
    return r ? static_cast<int>(std::count_if(r->ObjectItemList.begin(), r->ObjectItemList.end(),
                                              [](const TObjectItemRec& o) { return o.Selected(); }))
             : 0;
}

void TPlotWindow::RefreshAlignButton()
{
    view_->SetAlignEnabled(NTextItemsSelected() + NObjectItemsSelected() > 1);
}

void TPlotWindow::RebuildHandles(TObjectItemRec& o)
{
    const TSmallRect p = o.Points();
    if (o.ObjectKind() == okLine) {
        o.SetHandle(0, Square(p.left, p.top));
        o.SetHandle(1, Square(p.right, p.bottom));
        o.SetHandle(2, {});
        o.SetHandle(3, {});
        return;
    }
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    o.SetHandle(0, Square(p.left, cy));
    o.SetHandle(1, Square(cx, p.top));
    o.SetHandle(2, Square(p.right, cy));
    o.SetHandle(3, Square(cx, p.bottom));
}

void TPlotWindow::MoveObject(TObjectItemRec& o, int dx, int dy)
{
    TSmallRect p = o.Points();
    OffsetSmallRect(p, dx, dy);
    o.SetPoints(p);
    for (int k = 0; k < 4; ++k) {
        TSmallRect h = o.Handle(k);
        if (h.right > h.left)
            OffsetSmallRect(h, dx, dy);
        o.SetHandle(k, h);
    }
}

void TPlotWindow::MapPlotText(const CanvasRect& old, bool ctrl)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    const CanvasRect f = Frame();
    const long long L = f.left, T = f.top, R = f.right, B = f.bottom;
    const long long oR = old.right, oB = old.bottom;
    const real newArea = static_cast<real>((R - L) * (B - T));
    const real oldArea = static_cast<real>((r->OldFrameRight - L) * (r->OldFrameBottom - T));
    const real factor = newArea > 0 && oldArea > 0 ? std::sqrt(newArea / oldArea) : 1;
    if (!ctrl)
        for (int axis = 0; axis < 4; ++axis)
            r->Settings.SetAxisFontSize(axis, I16(RoundInt(r->Settings.AxisFontSize(axis) * factor)));
    for (TPlotTextRec& t : r->TextItemList) {
        TSmallRect b = t.Bounds();
        // A frame of no width or height gives no place to map from.
        if (oR != L)
            b.left = I16(static_cast<int>((R - L) * (b.left - L) / (oR - L) + L));
        if (oB != T)
            b.top = I16(static_cast<int>((B - T) * (b.top - T) / (oB - T) + T));
        b.right = 999;
        b.bottom = 999;
        t.SetBounds(b);
        if (!ctrl)
            t.SetSize(I16(RoundInt(t.Size() * factor)));
    }
}

void TPlotWindow::MapObjects(const CanvasRect& old)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    const CanvasRect f = Frame();
    const long long L = f.left, T = f.top, R = f.right, B = f.bottom;
    const long long oR = old.right, oB = old.bottom;
    const real newArea = static_cast<real>((R - L) * (B - T));
    const real oldArea = static_cast<real>((oR - L) * (oB - T));
    auto mx = [&](long long x) { return oR != L ? I16(static_cast<int>(L + (x - L) * (R - L) / (oR - L))) : I16(static_cast<int>(x)); };
    auto my = [&](long long y) { return oB != T ? I16(static_cast<int>(T + (y - T) * (B - T) / (oB - T))) : I16(static_cast<int>(y)); };
    for (TObjectItemRec& o : r->ObjectItemList) {
        const TSmallRect p = o.Points();
        o.SetPoints({mx(p.left), my(p.top), mx(p.right), my(p.bottom)});
        RebuildHandles(o);
        if (o.ObjectKind() == okLine && newArea > 0 && oldArea > 0)
            o.SetRounding(I16(std::clamp(RoundInt(o.Rounding() * std::sqrt(newArea / oldArea)), 1, 10)));
    }
}

void TPlotWindow::MovePlot(int dx, int dy)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    CanvasRect f = Frame();
    SetFrame({f.left + dx, f.top + dy, f.right + dx, f.bottom + dy});
    for (TPlotTextRec& t : r->TextItemList) {
        TSmallRect b = t.Bounds();
        b.left = I16(b.left + dx);
        b.top = I16(b.top + dy);
        if (b.right != 999)
            b.right = I16(b.right + dx);
        if (b.bottom != 999)
            b.bottom = I16(b.bottom + dy);
        t.SetBounds(b);
    }
    for (TObjectItemRec& o : r->ObjectItemList)
        MoveObject(o, dx, dy);
    DragMode = PlotDragMode::None;
    Invalidate();
}

void TPlotWindow::FormMouseDown(const PlotMouse& m, bool rightButton)
{
    if (Printing)
        return;
    TPlotRec* r = Current();
    if (!r)
        return;
    const CanvasPoint p = m.doc;
    if (rightButton) {
        MouseDownPoint = p;
        RightClick = true;
        FormDblClick();
        return;
    }
    if (DragMode == PlotDragMode::NewObject) {
        newObjectStart_ = newObjectEnd_ = p;
        NewObjectStarted = true;
        LastMouseX = m.client.x;
        LastMouseY = m.client.y;
        return;
    }
    if (!DoubleClickPending) {
        MouseDownPoint = p;
        const CanvasRect f = Frame();
        r->OldFrameRight = f.right;
        r->OldFrameBottom = f.bottom;
        r->TextUnderMouse = InTextRect(p, m.shift);
        LastMouseX = m.client.x;
        LastMouseY = m.client.y;
        MakeResizeRect(true);
        int objectHit = -1;
        if (view_->ToolBarVisible() && Inside(view_->ToolBarRect(), p)) {
            UnselectAll();
            DragMode = PlotDragMode::ToolBarDrag;
            view_->SetCursor(PlotCursor::Drag);
        } else if (Inside(ResizeHandle, p)) {
            UnselectAll();
            ResizeStartFrame = RubberBand = f;
            DragMode = PlotDragMode::PlotResize;
            ClearUndo();
            MakeUndo(1 | 2 | 4);
            view_->SetCursor(PlotCursor::SizeDiagonal);
        } else if (r->TextUnderMouse >= 0) {
            if (r->AnchorIndex < 0) {
                r->AnchorIndex = r->TextUnderMouse;
                r->AnchorKind = 1;
                ClearUndo();
                MakeUndo(1 | 2);
            }
            if (NTextItemsSelected() == 0) {
                Invalidate();
            } else {
                GrabKind = 1;
                SetFirstSelectedText();
                DragMode = PlotDragMode::TextDrag;
                view_->SetCursor(PlotCursor::Drag);
                Invalidate();
            }
        } else if ((objectHit = OnObject(p, m.shift)) >= 0) {
            if (r->AnchorIndex < 0) {
                r->AnchorIndex = objectHit;
                r->AnchorKind = 2;
                ClearUndo();
                MakeUndo(1 | 2);
            }
            const TObjectItemRec& o = r->ObjectItemList[static_cast<std::size_t>(objectHit)];
            GrabKind = GrabKindOf(o);
            DragMode = PlotDragMode::ObjectDrag;
            switch (GrabPart) {
            case 1:
            case 2: view_->SetCursor(PlotCursor::SizeAll); break;
            case 4:
            case 6: view_->SetCursor(PlotCursor::SizeHorizontal); break;
            case 5:
            case 7: view_->SetCursor(PlotCursor::SizeVertical); break;
            default: view_->SetCursor(PlotCursor::Drag); break;
            }
            if (o.Fixed() && NObjectItemsSelected() == 1)
                DragMode = PlotDragMode::None;
            Invalidate();
        } else if (Inside(f, p)) {
            UnselectAll();
            ClearUndo();
            MakeUndo(1 | 2 | 4);
            DragMode = PlotDragMode::PlotMove;
            view_->SetCursor(PlotCursor::SizeAll);
        } else {
            UnselectAll();
            view_->SetCursor(PlotCursor::Arrow);
        }
    }
    if (DragMode != PlotDragMode::PlotResize)
        RubberBand = Frame();
    DoubleClickPending = false;
    RefreshAlignButton();
}

CanvasPoint TPlotWindow::ConstrainLine(CanvasPoint from, CanvasPoint to) const
{
    const int dx = to.x - from.x, dy = to.y - from.y;
    if (2 * std::abs(dy) < std::abs(dx))
        return {to.x, from.y};
    if (2 * std::abs(dx) < std::abs(dy))
        return {from.x, to.y};
    return {to.x, from.y + std::abs(dx) * SignOfInteger(dy)};
}

void TPlotWindow::FormMouseMove(const PlotMouse& m)
{
    TPlotRec* r = Current();
    const int dx = m.client.x - LastMouseX, dy = m.client.y - LastMouseY;
    bool dragged = true;
    switch (DragMode) {
    case PlotDragMode::ToolBarDrag: {
        const CanvasRect bar = view_->ToolBarRect();
        view_->MoveToolBar(std::max(0, bar.left + dx), std::max(0, bar.top + dy));
        break;
    }
    case PlotDragMode::PlotMove: {
        const int w = RubberBand.right - RubberBand.left, h = RubberBand.bottom - RubberBand.top;
        RubberBand.left = std::max(0, RubberBand.left + dx);
        RubberBand.top = std::max(0, RubberBand.top + dy);
        RubberBand.right = RubberBand.left + w;
        RubberBand.bottom = RubberBand.top + h;
        Invalidate();
        break;
    }
    case PlotDragMode::PlotResize: {
        int x = m.doc.x, y = m.doc.y;
        const int w = RubberBand.right - RubberBand.left, h = RubberBand.bottom - RubberBand.top;
        if (m.shift && w != 0)
            y = RoundInt(static_cast<real>(h) / w * (x - RubberBand.left) + RubberBand.top);
        RubberBand.right = x;
        RubberBand.bottom = y;
        Invalidate();
        break;
    }
    case PlotDragMode::TextDrag:
        if (r)
            for (TPlotTextRec& t : r->TextItemList) {
                if (!t.Selected())
                    continue;
                TSmallRect b = t.Bounds();
                const int width = b.right - b.left, height = b.bottom - b.top;
                int left = b.left + dx, top = b.top + dy;
                if (left < 0)
                    left = 0;
                if (top < 0)
                    top = 0;
                b.left = I16(left);
                b.top = I16(top);
                b.right = b.right == 999 ? 999 : I16(left + width);
                b.bottom = b.bottom == 999 ? 999 : I16(top + height);
                t.SetBounds(b);
            }
        Invalidate();
        break;
    case PlotDragMode::ObjectDrag:
        if (r) {
            const bool all = NObjectItemsSelected() > 1 || r->AnchorKind == 1;
            if (all) {
                for (TObjectItemRec& o : r->ObjectItemList)
                    if (o.Selected())
                        MoveObject(o, dx, dy);
            } else if (ObjectUnderMouse >= 0 && ObjectUnderMouse < static_cast<int>(r->ObjectItemList.size())) {
                TObjectItemRec& o = r->ObjectItemList[static_cast<std::size_t>(ObjectUnderMouse)];
                TSmallRect p = o.Points();
                const CanvasPoint mp = m.doc;
                switch (GrabPart) {
                case 1:
                case 2: {
                    CanvasPoint moved = mp;
                    const CanvasPoint other = GrabPart == 1 ? CanvasPoint{p.right, p.bottom} : CanvasPoint{p.left, p.top};
                    if (m.shift)
                        moved = ConstrainLine(other, mp);
                    if (GrabPart == 1) {
                        p.left = I16(moved.x);
                        p.top = I16(moved.y);
                    } else {
                        p.right = I16(moved.x);
                        p.bottom = I16(moved.y);
                    }
                    o.SetPoints(p);
                    break;
                }
                case 4:
                case 6:
                    (GrabPart == 4 ? p.left : p.right) = I16(mp.x);
                    if (m.shift)
                        p.bottom = I16(p.top + (p.right - p.left));
                    o.SetPoints(p);
                    break;
                case 5:
                case 7:
                    (GrabPart == 5 ? p.top : p.bottom) = I16(mp.y);
                    if (m.shift)
                        p.right = I16(p.left + (p.bottom - p.top));
                    o.SetPoints(p);
                    break;
                default: MoveObject(o, dx, dy); break;
                }
            }
        }
        Invalidate();
        break;
    case PlotDragMode::NewObject:
        dragged = false;
        if (NewObjectStarted) {
            newObjectEnd_ = m.doc;
            if (m.shift && NewObjectKind == okLine)
                newObjectEnd_ = ConstrainLine(newObjectStart_, m.doc);
            Invalidate();
        }
        break;
    case PlotDragMode::None:
        dragged = false;
        MakeResizeRect(true);
        view_->SetCursor(Inside(ResizeHandle, m.doc) ? PlotCursor::SizeDiagonal : PlotCursor::Arrow);
        break;
    }
    if (dragged)
        MarkChanged();
    LastMouseX = m.client.x;
    LastMouseY = m.client.y;
}

void TPlotWindow::FinishNewObject(CanvasPoint end, bool shift)
{
    TPlotRec* r = Current();
    DragMode = PlotDragMode::None;
    NewObjectStarted = false;
    const int kind = NewObjectKind;
    NewObjectKind = -1;
    view_->SetCursor(PlotCursor::Arrow);
    view_->ReleaseToolButtons();
    if (!r || kind < 0)
        return;
    // A new item takes the style of the last one of its kind.
    TObjectItemRec o;
    bool copied = false;
    for (std::size_t k = r->ObjectItemList.size(); k-- > 0;)
        if (r->ObjectItemList[k].ObjectKind() == kind) {
            o = r->ObjectItemList[k];
            copied = true;
            break;
        }
    if (!copied) {
        o.SetObjectKind(static_cast<std::uint8_t>(kind));
        o.SetLineWidth(1);
        o.SetLineColor(StoredColorFromRGB(kBlack));
        o.SetRounding(kind == okLine ? 3 : 0);
        o.SetSingleArrow(true);
    }
    o.SetSelected(false);
    CanvasPoint a = newObjectStart_, b = end;
    if (kind == okLine) {
        if (shift)
            b = ConstrainLine(a, b);
    } else if (shift) {
        const int dx = b.x - a.x, dy = b.y - a.y;
        if (std::abs(dx) < std::abs(dy))
            b.y = a.y + dx;
        else
            b.x = a.x + dy;
    }
    o.SetPoints({I16(a.x), I16(a.y), I16(b.x), I16(b.y)});
    RebuildHandles(o);
    r->ObjectItemList.push_back(o);
    Invalidate();
    MarkChanged();
}

void TPlotWindow::FormMouseUp(const PlotMouse& m)
{
    RightClick = false;
    TPlotRec* r = Current();
    switch (DragMode) {
    case PlotDragMode::ToolBarDrag: break;
    case PlotDragMode::PlotMove: {
        const CanvasRect f = Frame();
        const int dx = RubberBand.left - f.left, dy = RubberBand.top - f.top;
        if (!(std::abs(dx) < 1 && std::abs(dy) <= 1))
            MovePlot(dx, dy);
        break;
    }
    case PlotDragMode::PlotResize: {
        if (!r)
            break;
        const CanvasRect f = Frame();
        const CanvasRect resized{f.left, f.top, RubberBand.right, RubberBand.bottom};
        // A frame without width or height cannot hold a plot: the resize is refused.
        if (resized.right - resized.left < 1 || resized.bottom - resized.top < 1) {
            SoundBeep();
            Invalidate();
            break;
        }
        SetFrame(resized);
        MapPlotText(ResizeStartFrame, m.ctrl);
        MapObjects(ResizeStartFrame);
        const real ratio = (static_cast<real>(resized.right - resized.left) / (ResizeStartFrame.right - ResizeStartFrame.left)) *
                           (static_cast<real>(resized.bottom - resized.top) / (ResizeStartFrame.bottom - ResizeStartFrame.top));
        for (TCurveRec& c : r->Curves)
            if (ratio > 0 && std::isfinite(static_cast<double>(ratio)))
                c.SetSymbolSize(I16(std::clamp(RoundInt(std::sqrt(ratio) * c.SymbolSize()), 4, 18)));
        MarkChanged();
        Invalidate();
        break;
    }
    case PlotDragMode::TextDrag:
    case PlotDragMode::ObjectDrag:
        if (r)
            for (TObjectItemRec& o : r->ObjectItemList)
                if (o.Selected())
                    RebuildHandles(o);
        Invalidate();
        break;
    case PlotDragMode::NewObject:
        if (NewObjectStarted) {
            FinishNewObject(m.doc, m.shift);
            MPRFreshen(CurrentPlotNo);
        }
        return;
    case PlotDragMode::None: break;
    }
    DragMode = PlotDragMode::None;
    view_->SetCursor(PlotCursor::Arrow);
    MPRFreshen(CurrentPlotNo);
}

void TPlotWindow::FormDblClick()
{
    DoubleClickPending = true;
    TPlotRec* r = Current();
    if (!r)
        return;
    if (NTextItemsSelected() > 0 && NObjectItemsSelected() > 0) {
        if (RightClick)
            DoubleClickPending = false;
        return;
    }
    const CanvasPoint p = MouseDownPoint;
    // 1. The first text item under the point.
    for (std::size_t i = 0; i < r->TextItemList.size(); ++i)
        if (TextRect(r->TextItemList[i]).Contains(p.x, p.y)) {
            if (GrabKind != 1)
                for (TPlotTextRec& t : r->TextItemList)
                    t.SetSelected(false);
            r->TextItemList[i].SetSelected(true);
            MyInvalidate(TextRect(r->TextItemList[i]));
            r->TextUnderMouse = static_cast<std::int32_t>(i);
            break;
        }
    ClearUndo();
    r = Current();
    bool handled = false;
    if (NTextItemsSelected() > 0 && r->TextUnderMouse >= 0) {
        MakeUndo(1);
        const bool ok = PlotDialogs.textDialog && PlotDialogs.textDialog(false, r->TextUnderMouse);
        if (!Current())
            return;
        if (ok)
            Current()->UndoFlags = 1;
        else
            ClearUndo();
        UnselectAll();
        handled = true;
    } else {
        MakeUndo(2);
        int found = -1;
        for (std::size_t k = 0; k < r->ObjectItemList.size(); ++k) {
            const TObjectItemRec& o = r->ObjectItemList[k];
            CanvasRect b = Normalized(SmallRectToRect(o.Points()));
            if (b.right == b.left || b.bottom == b.top)
                b = {b.left - 1, b.top - 1, b.right + 1, b.bottom + 1};
            bool hit = Inside(b, p);
            if (o.ObjectKind() == okLine) {
                bool beep = false;
                hit = LineHit(o, p, beep);
            }
            if (hit && o.ObjectKind() <= okEllipse) {
                found = static_cast<int>(k);
                break;
            }
        }
        if (found >= 0) {
            const bool noneSelected = NObjectItemsSelected() == 0;
            TObjectItemRec& o = r->ObjectItemList[static_cast<std::size_t>(found)];
            for (TObjectItemRec& other : r->ObjectItemList)
                if (&other != &o && GrabKindOf(other) != GrabKind)
                    other.SetSelected(false);
            o.SetSelected(true);
            if (noneSelected)
                ObjectUnderMouse = found;
            if (o.ObjectKind() == okLine) {
                if (PlotDialogs.lineDialog)
                    PlotDialogs.lineDialog();
            } else if (PlotDialogs.boxDialog) {
                PlotDialogs.boxDialog();
            }
            if (Current())
                UnselectAll();
            handled = true;
        }
    }
    if (!handled && Current()) {
        MakeResizeRect(false);
        const CanvasRect f = Frame();
        int axis = -1;
        if (Inside(AxisBand[0], p))
            axis = paLowerX;
        else if (Inside(AxisBand[2], p))
            axis = paLeftY;
        else if (Inside(AxisBand[1], p) && X2ScaleExists())
            axis = paUpperX;
        else if (Inside(AxisBand[3], p) && Y2ScaleExists())
            axis = paRightY;
        if (axis >= 0) {
            if (PlotDialogs.modifyAxis && PlotDialogs.modifyAxis(axis))
                CheckHotWire();
        } else if (Inside(f, p)) {
            if (PlotDialogs.modifyPlot)
                PlotDialogs.modifyPlot();
            if (HasPlots())
                CheckHotWire();
        } else {
            const bool visible = !view_->ToolBarVisible();
            const CanvasRect bar = view_->ToolBarRect();
            view_->ShowToolBar(visible, bar.left, bar.top);
        }
        if (Current())
            UnselectAll();
        Invalidate();
    }
    if (RightClick)
        DoubleClickPending = false;
}

void TPlotWindow::AddLine()
{
    if (Printing || !Current())
        return;
    view_->SetCursor(PlotCursor::Cross);
    NewObjectKind = okLine;
    NewObjectStarted = false;
    DragMode = PlotDragMode::NewObject;
}

void TPlotWindow::AddBox(int kind)
{
    if (Printing || !Current())
        return;
    view_->SetCursor(PlotCursor::Cross);
    NewObjectKind = kind == 2 ? okEllipse : okRectangle;
    NewObjectStarted = false;
    DragMode = PlotDragMode::NewObject;
}

void TPlotWindow::TextButtonClick()
{
    if (!Current())
        return;
    if (NTextItemsSelected() + NObjectItemsSelected() > 0)
        UnselectAll();
    ClearUndo();
    MakeUndo(1);
    const bool ok = PlotDialogs.textDialog && PlotDialogs.textDialog(true, -1);
    if (!ok)
        ClearUndo();
    Invalidate();
}

void TPlotWindow::LineButtonClick()
{
    if (!Current())
        return;
    if (NTextItemsSelected() + NObjectItemsSelected() > 0)
        UnselectAll();
    ClearUndo();
    MakeUndo(2);
    AddLine();
}

void TPlotWindow::BoxButtonClick()
{
    if (!Current())
        return;
    if (NTextItemsSelected() + NObjectItemsSelected() > 0)
        UnselectAll();
    ClearUndo();
    MakeUndo(2);
    AddBox(1);
}

void TPlotWindow::CircleButtonClick()
{
    if (!Current())
        return;
    if (NTextItemsSelected() + NObjectItemsSelected() > 0)
        UnselectAll();
    ClearUndo();
    MakeUndo(2);
    AddBox(2);
}

void TPlotWindow::AlignButtonClick()
{
    TPlotRec* r = Current();
    if (!r || r->AnchorKind == 0)
        return;
    ClearUndo();
    MakeUndo(1 | 2);
    view_->SetAlignButtonDown(true);
    int h = 0, v = 0;
    const int count = NTextItemsSelected() + NObjectItemsSelected();
    if (PlotDialogs.alignDialog && PlotDialogs.alignDialog(count, h, v)) {
        AlignHorizontal = h;
        AlignVertical = v;
        DoAlign(h, v);
        MarkChanged();
    }
    view_->SetAlignButtonDown(false);
    UnselectAll();
    Invalidate();
}

void TPlotWindow::DoAlign(int horizontal, int vertical)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    // Selected objects are normalised; lines remember which ends were swapped.
    struct Swapped {
        std::size_t index;
        bool x, y;
    };
    std::vector<Swapped> swapped;
    for (std::size_t k = 0; k < r->ObjectItemList.size(); ++k) {
        TObjectItemRec& o = r->ObjectItemList[k];
        if (!o.Selected())
            continue;
        TSmallRect p = o.Points();
        o.SetSavedPoints(p);
        const bool sx = p.right < p.left, sy = p.bottom < p.top;
        if (sx)
            std::swap(p.left, p.right);
        if (sy)
            std::swap(p.top, p.bottom);
        o.SetPoints(p);
        if (o.ObjectKind() == okLine && (sx || sy))
            swapped.push_back({k, sx, sy});
    }
    CanvasRect anchor{};
    bool haveAnchor = false;
    if (r->AnchorKind == 1 && r->AnchorIndex >= 0 && r->AnchorIndex < static_cast<int>(r->TextItemList.size())) {
        anchor = Normalized(SmallRectToRect(r->TextItemList[static_cast<std::size_t>(r->AnchorIndex)].Bounds()));
        haveAnchor = true;
    } else if (r->AnchorKind == 2 && r->AnchorIndex >= 0 && r->AnchorIndex < static_cast<int>(r->ObjectItemList.size())) {
        anchor = SmallRectToRect(r->ObjectItemList[static_cast<std::size_t>(r->AnchorIndex)].Points());
        haveAnchor = true;
    }
    auto textRect = [](const TPlotTextRec& t) { return Normalized(SmallRectToRect(t.Bounds())); };
    auto moveText = [](TPlotTextRec& t, int dx, int dy) {
        TSmallRect b = t.Bounds();
        OffsetSmallRect(b, dx, dy);
        t.SetBounds(b);
    };
    if (haveAnchor) {
        auto target = [](const CanvasRect& a, int mode, bool horizontal) {
            if (horizontal)
                return mode == 1 ? a.left : mode == 2 ? a.right : (a.left + a.right) / 2;
            return mode == 1 ? a.top : mode == 2 ? a.bottom : (a.top + a.bottom) / 2;
        };
        for (int pass = 0; pass < 2; ++pass) {
            const bool hor = pass == 0;
            const int mode = hor ? horizontal : vertical;
            if (mode < 1 || mode > 3)
                continue;
            const int ref = target(anchor, mode, hor);
            for (TPlotTextRec& t : r->TextItemList)
                if (t.Selected()) {
                    const int d = ref - target(textRect(t), mode, hor);
                    moveText(t, hor ? d : 0, hor ? 0 : d);
                }
            for (TObjectItemRec& o : r->ObjectItemList)
                if (o.Selected() && !o.Fixed()) {
                    const int d = ref - target(SmallRectToRect(o.Points()), mode, hor);
                    MoveObject(o, hor ? d : 0, hor ? 0 : d);
                }
        }
    }
    // Space equally: the items from the first to the last at equal steps.
    for (int pass = 0; pass < 2; ++pass) {
        const bool hor = pass == 0;
        if ((hor ? horizontal : vertical) != 4)
            continue;
        auto lead = [&](const CanvasRect& a) { return hor ? a.left : a.top; };
        auto tail = [&](const CanvasRect& a) { return hor ? a.right : a.bottom; };
        int n = 0, l0 = 0, l1 = 0, farthest = 0;
        bool any = false;
        auto consider = [&](const CanvasRect& a) {
            if (!any || lead(a) < l0)
                l0 = lead(a);
            if (!any || tail(a) > farthest) {
                farthest = tail(a);
                l1 = lead(a);
            }
            any = true;
            ++n;
        };
        for (TPlotTextRec& t : r->TextItemList)
            if (t.Selected()) {
                consider(textRect(t));
                t.SetAlignMark(false);
            }
        for (TObjectItemRec& o : r->ObjectItemList)
            if (o.Selected()) {
                consider(SmallRectToRect(o.Points()));
                o.SetAlignMark(0);
            }
        if (n < 2)
            continue;
        const int step = (l1 - l0) / (n - 1);
        int position = l0;
        for (int k = 0; k < n; ++k) {
            int bestText = -1, bestObject = -1, best = 0;
            for (std::size_t i = 0; i < r->TextItemList.size(); ++i) {
                const TPlotTextRec& t = r->TextItemList[i];
                if (t.Selected() && !t.AlignMark() && (bestText < 0 || lead(textRect(t)) < best)) {
                    bestText = static_cast<int>(i);
                    best = lead(textRect(t));
                }
            }
            for (std::size_t i = 0; i < r->ObjectItemList.size(); ++i) {
                const TObjectItemRec& o = r->ObjectItemList[i];
                const int at = lead(SmallRectToRect(o.Points()));
                if (o.Selected() && o.AlignMark() == 0 && ((bestText < 0 && bestObject < 0) || at < best)) {
                    bestObject = static_cast<int>(i);
                    best = at;
                }
            }
            if (bestObject >= 0) {
                TObjectItemRec& o = r->ObjectItemList[static_cast<std::size_t>(bestObject)];
                const int d = position - best;
                MoveObject(o, hor ? d : 0, hor ? 0 : d);
                o.SetAlignMark(1);
            } else if (bestText >= 0) {
                TPlotTextRec& t = r->TextItemList[static_cast<std::size_t>(bestText)];
                const int d = position - best;
                moveText(t, hor ? d : 0, hor ? 0 : d);
                t.SetAlignMark(true);
            } else {
                break;
            }
            position += step;
        }
    }
    for (const Swapped& s : swapped) {
        TObjectItemRec& o = r->ObjectItemList[s.index];
        TSmallRect p = o.Points();
        if (s.x)
            std::swap(p.left, p.right);
        if (s.y)
            std::swap(p.top, p.bottom);
        o.SetPoints(p);
        RebuildHandles(o);
    }
}

TPlotTextRec& TPlotWindow::NewText(std::int32_t n, const std::string& text, int orientation, int legendSymbol,
                                   int fontIndex, int size, int style, int color, bool opaque)
{
    static TPlotTextRec nowhere;
    TPlotRec* target = nullptr;
    if (n >= 1 && n <= static_cast<std::int32_t>(PlotRecList.size()))
        target = &PlotRecList[static_cast<std::size_t>(n - 1)];
    else
        target = Current();
    if (!target) {
        nowhere = TPlotTextRec{};
        return nowhere;
    }
    TPlotTextRec t;
    t.SetText(text.substr(0, 80));
    t.SetOrientation(static_cast<std::uint8_t>(orientation));
    t.SetLegendSymbol(static_cast<std::int16_t>(legendSymbol));
    t.SetFontIndex(static_cast<std::int16_t>(fontIndex));
    t.SetSize(static_cast<std::int16_t>(size));
    t.SetStyle(static_cast<std::int16_t>(style));
    t.SetColor(static_cast<std::int16_t>(color));
    t.SetOpaque(opaque);
    TSmallRect b{25, 50, 999, 999};
    if (Current()) {
        const CanvasRect f = Frame();
        b.left = I16((f.left + f.right) / 2 - 25);
        b.top = I16(f.top + 15);
    }
    t.SetBounds(b);
    t.SetSavedBounds(b);
    t.SetState(0);
    t.SetShowVarName(true);
    t.SetShowVarUnits(true);
    target->TextItemList.push_back(t);
    return target->TextItemList.back();
}

// ---- Keys and the cross-hair.

void TPlotWindow::FormKeyDown(PlotKey key, bool shift, bool ctrl)
{
    if (Printing)
        return;
    TPlotRec* r = Current();
    if (!r)
        return;
    const int dx = key == PlotKey::Left ? -1 : key == PlotKey::Right ? 1 : 0;
    const int dy = key == PlotKey::Up ? -1 : key == PlotKey::Down ? 1 : 0;
    if (dx != 0 || dy != 0) {
        if (NTextItemsSelected() > 0) {
            if (r->UndoFlags != 1) {
                ClearUndo();
                MakeUndo(1);
            }
            for (TPlotTextRec& t : Current()->TextItemList)
                if (t.Selected()) {
                    TSmallRect b = t.Bounds();
                    OffsetSmallRect(b, dx, dy);
                    t.SetBounds(b);
                    MyInvalidate(TextRect(t));
                }
            MarkChanged();
        } else if (NObjectItemsSelected() > 0) {
            for (TObjectItemRec& o : r->ObjectItemList)
                if (o.Selected()) {
                    MoveObject(o, dx, dy);
                    MyInvalidate(SmallRectToRect(o.Points()));
                }
            MarkChanged();
        } else if (ctrl) {
            const CanvasRect f = Frame();
            if (dy != 0 && X2ScaleExists()) {
                const int offset = r->Settings.AxisOffset(0) + dy;
                r->Settings.SetAxisOffset(0, I16(offset));
                MPRFreshen(CurrentPlotNo);
                view_->InvalidateRect({f.left, f.top + offset - 50, f.right, f.top + offset + 1});
                Invalidate();
            } else if (dx != 0 && Y2ScaleExists()) {
                const int offset = r->Settings.AxisOffset(3) + dx;
                r->Settings.SetAxisOffset(3, I16(offset));
                MPRFreshen(CurrentPlotNo);
                view_->InvalidateRect({f.right + offset - 1, f.top, f.right + offset + 100, f.bottom});
                Invalidate();
            }
        }
        return;
    }
    if (key == PlotKey::Delete) {
        if (NTextItemsSelected() > 0) {
            ClearUndo();
            MakeUndo(1);
            CutText();
        } else if (NObjectItemsSelected() > 0) {
            ClearUndo();
            MakeUndo(2);
            CutObject();
        }
    }
    (void)shift;
}

TPlotWindow::CrossHairAxis TPlotWindow::AxisReadout(const TCurveRec& c, int xy) const
{
    const CanvasRect f = Frame();
    const real span = xy == 0 ? f.right - f.left : f.top - f.bottom;
    const real min = xy == 0 ? c.XMin() : c.YMin(), max = xy == 0 ? c.XMax() : c.YMax();
    CrossHairAxis a;
    a.log = c.LogScale(xy);
    if (span == 0)
        return a;
    if (a.log) {
        a.perPixel = (PlotLog10(max) - PlotLog10(min)) / span;
        a.origin = PlotLog10(min);
        a.format = {nfExponential, 4, 0};
        return a;
    }
    a.perPixel = (max - min) / span;
    a.origin = min;
    const real v = std::fabs(a.perPixel);
    const int d = v > 0 ? TruncInt(5 - std::log(v) / 2.3025L) : -1;
    if (v > 0.0001L && d >= 0 && d <= 5)
        a.format = {nfFixed, static_cast<std::int16_t>(d), 0};
    else
        a.format = {nfExponential, 4, 0};
    return a;
}

void TPlotWindow::StartCrossHair(CanvasPoint client, CanvasPoint scroll)
{
    const TPlotRec* r = Current();
    if (!r || r->Curves.empty() || crossHair_.active)
        return;
    CrossHair& h = crossHair_;
    h = CrossHair{};
    const TCurveRec& first = r->Curves.front();
    h.axes[1] = AxisReadout(first, 0);
    h.axes[2] = AxisReadout(first, 1);
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].XAxis() == 2) {
            h.axes[0] = AxisReadout(r->Curves[i], 0);
            h.showUpperX = true;
            break;
        }
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].YAxis() == 2) {
            const CrossHairAxis a = AxisReadout(r->Curves[i], 1);
            if (a.perPixel != h.axes[2].perPixel || a.origin != h.axes[2].origin) {
                h.axes[3] = a;
                h.showRightY = true;
                break;
            }
        }
    h.savedCaption = caption_;
    h.active = true;
    view_->SetCursor(PlotCursor::Hidden);
    MoveCrossHair(client, scroll);
}

void TPlotWindow::MoveCrossHair(CanvasPoint client, CanvasPoint scroll)
{
    if (!crossHair_.active)
        return;
    const CanvasRect f = Frame();
    CanvasPoint doc{client.x + scroll.x, client.y + scroll.y};
    doc.x = std::clamp(doc.x, f.left, f.right);
    doc.y = std::clamp(doc.y, f.top, f.bottom);
    crossHair_.point = doc;
    crossHair_.scroll = scroll;
    view_->SetCaption(CrossHairCaption(doc));
    Invalidate();
}

void TPlotWindow::EndCrossHair()
{
    if (!crossHair_.active)
        return;
    crossHair_.active = false;
    view_->SetCursor(PlotCursor::Arrow);
    caption_ = crossHair_.savedCaption;
    view_->SetCaption(caption_);
    Invalidate();
}

real TPlotWindow::ZAt(real x, real y) const
{
    const TPlotRec* r = Current();
    if (!r || r->Curves.empty())
        return NotSetValue;
    const TCurveRec& c = r->Curves.front();
    if (c.XValues.size() < 4 || c.YValues.size() < 3)
        return NotSetValue;
    const int n = TruncInt(c.XValues[0]);
    if (n < 1 || c.XValues.size() < 3 + static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1))
        return NotSetValue;
    const real xmin = c.XValues[1], xmax = c.XValues[2], ymin = c.YValues[1], ymax = c.YValues[2];
    if (xmax == xmin || ymax == ymin)
        return NotSetValue;
    auto nodeX = [&](int i) { return xmin + static_cast<real>(i) / n * (xmax - xmin); };
    auto nodeY = [&](int j) { return ymin + static_cast<real>(j) / n * (ymax - ymin); };
    auto value = [&](int i, int j) {
        return c.XValues[3 + static_cast<std::size_t>(i) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(j)];
    };
    // The nearest node, then one step toward the point along X and along Y,
    // kept inside the grid.
    const int i = std::clamp(RoundInt((x - xmin) / (xmax - xmin) * n), 0, n);
    const int j = std::clamp(RoundInt((y - ymin) / (ymax - ymin) * n), 0, n);
    int vi = x <= nodeX(i) ? i - 1 : i + 1;
    if (vi < 0 || vi > n)
        vi = i == 0 ? 1 : i - 1;
    int uj = y <= nodeY(j) ? j - 1 : j + 1;
    if (uj < 0 || uj > n)
        uj = j == 0 ? 1 : j - 1;
    // The plane through N, V and U: z = zN + b (x - xN) + c (y - yN).
    const real zN = value(i, j), zV = value(vi, j), zU = value(vi, uj);
    const real b = (zV - zN) / (nodeX(vi) - nodeX(i));
    const real cy = (zU - zV) / (nodeY(uj) - nodeY(j));
    return zN + b * (x - nodeX(i)) + cy * (y - nodeY(j));
}

std::string TPlotWindow::CrossHairCaption(CanvasPoint doc) const
{
    const CanvasRect f = Frame();
    const CrossHair& h = crossHair_;
    auto valueAt = [&](const CrossHairAxis& a, int pixels) {
        const real v = pixels * a.perPixel + a.origin;
        return a.log ? CalcPower(10, v) : v;
    };
    auto text = [](const CrossHairAxis& a, real v) { return FormatValueText(a.format, v); };
    const real x1 = valueAt(h.axes[1], doc.x - f.left);
    const real y1 = valueAt(h.axes[2], doc.y - f.bottom);
    std::string caption;
    if (h.showUpperX)
        caption = "X1=" + text(h.axes[1], x1) + "   " + "X2=" + text(h.axes[0], valueAt(h.axes[0], doc.x - f.left)) + "    ";
    else
        caption = "X=" + text(h.axes[1], x1) + "   ";
    caption += (h.showRightY ? "Y1=" : "Y=") + text(h.axes[2], y1);
    if (h.showRightY)
        caption += "   Y2=" + text(h.axes[3], valueAt(h.axes[3], doc.y - f.bottom));
    const TPlotRec* r = Current();
    if (r && !r->Curves.empty() && r->Curves.front().CurveKind() == ckColourBands) {
        const real z = ZAt(x1, y1);
        if (z == NotSetValue)
            return "";
        caption += "   Z=" + FormatValueText({nfAutomatic, 4, 0}, z);
    }
    return caption;
}

// ---- Undo and the item clipboard.

void TPlotWindow::MakeUndo(std::uint8_t flags)
{
    TPlotRec* r = Current();
    if (!r)
        return;
    if (flags & 1)
        for (TPlotTextRec& t : r->TextItemList) {
            t.SetState(0);
            r->UndoTextItemList.push_back(t);
        }
    if (flags & 2)
        r->UndoObjectItemList.insert(r->UndoObjectItemList.end(), r->ObjectItemList.begin(), r->ObjectItemList.end());
    if (flags & 4) {
        BackupSettings = r->Settings;
        // The undo copy has its own point and error arrays: the live curves
        // may change or go without touching it.
        r->UndoCurves = r->Curves;
    }
    r->UndoFlags = static_cast<std::uint8_t>(r->UndoFlags | flags);
}

void TPlotWindow::ClearUndo()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    r->UndoTextItemList.clear();
    r->UndoObjectItemList.clear();
    r->UndoCurves.clear();
    r->UndoFlags = 0;
    MPRFreshen(CurrentPlotNo);
}

bool TPlotWindow::HasUndo() const
{
    const TPlotRec* r = Current();
    return r && r->UndoFlags != 0;
}

void TPlotWindow::doUndo()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    if (r->UndoFlags & 1) {
        std::swap(r->TextItemList, r->UndoTextItemList);
        UnselectAll();
    }
    if (r->UndoFlags & 2) {
        std::swap(r->ObjectItemList, r->UndoObjectItemList);
        UnselectAll();
    }
    if (r->UndoFlags & 4) {
        std::swap(r->Settings, BackupSettings);
        std::swap(r->Curves, r->UndoCurves);
        SetFrame(Frame());
        UnselectAll();
    }
    MarkChanged();
    MPRFreshen(CurrentPlotNo);
    Invalidate();
}

void TPlotWindow::CopytoClip()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    if (NTextItemsSelected() > 0) {
        std::vector<TPlotTextRec> copies;
        for (const TPlotTextRec& t : r->TextItemList)
            if (t.Selected())
                copies.push_back(t);
        TextItemClipboard = std::move(copies);
        ObjectItemClipboard.reset();
        ClipboardItemsCut = false;
        return;
    }
    if (NObjectItemsSelected() > 0) {
        TextItemClipboard.reset();
        std::vector<TObjectItemRec> copies;
        for (const TObjectItemRec& o : r->ObjectItemList)
            if (o.Selected()) {
                copies.push_back(o);
                copies.back().SetFixed(false);
            }
        ObjectItemClipboard = std::move(copies);
        return;
    }
    ObjectItemClipboard.reset();
    ClipboardItemsCut = false;
    if (PlotDialogs.copyPlotPicture)
        PlotDialogs.copyPlotPicture();
    RecordMacroLine("Copy PlotWindow " + std::to_string(CurrentPlotNo));
}

void TPlotWindow::CutText()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    if (NTextItemsSelected() > 0 && GrabKind == 1) {
        std::vector<TPlotTextRec> cut, kept;
        for (TPlotTextRec& t : r->TextItemList)
            (t.Selected() ? cut : kept).push_back(t);
        r->TextItemList = std::move(kept);
        TextItemClipboard = std::move(cut);
        MarkChanged();
    }
    ClipboardItemsCut = true;
    UnselectAll();
    Invalidate();
}

void TPlotWindow::CutObject()
{
    TPlotRec* r = Current();
    if (!r)
        return;
    if (NObjectItemsSelected() > 0) {
        std::vector<TObjectItemRec> cut, kept;
        for (TObjectItemRec& o : r->ObjectItemList)
            (o.Selected() ? cut : kept).push_back(o);
        r->ObjectItemList = std::move(kept);
        ObjectItemClipboard = std::move(cut);
        MarkChanged();
    }
    UnselectAll();
    Invalidate();
}

void TPlotWindow::CuttoClip()
{
    if (NTextItemsSelected() > 0)
        CutText();
    if (NObjectItemsSelected() > 0)
        CutObject();
}

void TPlotWindow::PasteText()
{
    TPlotRec* r = Current();
    if (!r || !TextItemClipboard)
        return;
    for (TPlotTextRec t : *TextItemClipboard) {
        if (!ClipboardItemsCut) {
            TSmallRect b = t.Bounds();
            b.top = I16(b.top + 15);
            if (b.bottom != 999)
                b.bottom = I16(b.bottom + 15);
            t.SetBounds(b);
        }
        r->TextItemList.push_back(t);
    }
    MarkChanged();
    UnselectAll();
    Invalidate();
}

void TPlotWindow::PasteObject()
{
    TPlotRec* r = Current();
    if (!r || !ObjectItemClipboard)
        return;
    for (TObjectItemRec& o : *ObjectItemClipboard)
        MoveObject(o, 0, 15);
    for (const TObjectItemRec& o : *ObjectItemClipboard)
        r->ObjectItemList.push_back(o);
    MarkChanged();
    UnselectAll();
    Invalidate();
}

void TPlotWindow::Paste()
{
    if (TextItemClipboard)
        PasteText();
    else if (ObjectItemClipboard)
        PasteObject();
}

// ---- Automatic update.

bool TPlotWindow::RepairAxisSteps()
{
    TPlotRec* r = Current();
    if (!r || r->Curves.empty())
        return false;
    bool repaired = false;
    std::string axes;
    auto check = [&](TCurveRec& c, int xy, const char* name) {
        if (c.LogScale(xy))
            return;
        const real min = xy == 0 ? c.XMin() : c.YMin(), max = xy == 0 ? c.XMax() : c.YMax();
        const real step = xy == 0 ? c.XStep() : c.YStep();
        const real ticks = step > 0 ? (max - min) / step : 0;
        if (step > 0 && std::isfinite(static_cast<double>(ticks)) && std::fabs(ticks) <= 10000)
            return;
        std::int16_t n = xy == 0 ? c.XIntervals() : c.YIntervals();
        if (n < 1)
            n = 5;
        const real fixed = (max - min) / n;
        if (!(fixed > 0) || !std::isfinite(static_cast<double>(fixed)))
            return;
        if (xy == 0) {
            c.SetXStep(fixed);
            c.SetXIntervals(n);
        } else {
            c.SetYStep(fixed);
            c.SetYIntervals(n);
        }
        repaired = true;
        axes += axes.empty() ? name : std::string(", ") + name;
    };
    check(r->Curves.front(), 0, "X");
    check(r->Curves.front(), 1, "Y");
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].XAxis() == 2) {
            check(r->Curves[i], 0, "X2");
            break;
        }
    for (std::size_t i = 1; i < r->Curves.size(); ++i)
        if (r->Curves[i].YAxis() == 2) {
            check(r->Curves[i], 1, "Y2");
            break;
        }
    if (repaired) {
        SetMessageParam(1, axes);
        SetMessageParam(2, r->Title);
        ShowMessageBox(LoadMessageText(452), 4, true);
        MarkChanged();
    }
    return repaired;
}

void TPlotWindow::CheckHotWire()
{
    if (Printing)
        return;
    TPlotRec* r = Current();
    if (!r)
        return;
    const TPlotSettingsRec& s = r->Settings;
    bool any = s.AutoScale(1) || s.AutoScale(2) || s.AutoScale(3);
    for (const TCurveRec& c : r->Curves)
        any = any || c.AutoUpdate();
    if (!any)
        return;
    DataRange ranges[3];
    int carriers[3] = {-1, -1, -1};
    bool changed = false;
    for (std::size_t ci = 0; ci < r->Curves.size(); ++ci) {
        TCurveRec& c = r->Curves[ci];
        if (c.XValues.empty())
            continue;
        const int ySlot = c.YAxis() == 2 ? 2 : 1;
        if (carriers[0] < 0)
            carriers[0] = static_cast<int>(ci);
        if (carriers[ySlot] < 0)
            carriers[ySlot] = static_cast<int>(ci);
        const int kind = c.SourceTableKind();
        if (kind < tkParametric || kind > tkIntegral)
            continue;
        PlotTable t = CurveTable(c);
        if (!t)
            continue;
        const TTableColumnRec* xc = FindColumnById(*t.columns, c.XColumn());
        const TTableColumnRec* yc = FindColumnById(*t.columns, c.YColumn());
        const std::int32_t first = c.FirstRow(), last = c.LastRow();
        if (!xc || !yc || t.rows < last || last < first)
            continue;
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, c.PointCount())),
                                                        std::min(c.XValues.size(), c.YValues.size()));
        std::size_t k = 0;
        for (std::int32_t row = first; row <= last && k < count; ++row) {
            const real xv = t.Value(*xc, row), yv = t.Value(*yc, row);
            if (xv == NotSetValue || yv == NotSetValue)
                continue;
            if (c.AutoUpdate()) {
                if (c.XValues[k] != xv) {
                    changed = true;
                    c.XValues[k] = xv;
                }
                if (c.YValues[k] != yv) {
                    changed = true;
                    c.YValues[k] = yv;
                }
                if (c.ErrorBars(0) && c.HasXErrors) {
                    if (k < c.XErrors.size())
                        c.XErrors[k] = PlotErrorAmount(t, *xc, row, xv);
                    else
                        c.SetErrorBars(0, false);
                }
                if (c.ErrorBars(1) && c.HasYErrors) {
                    if (k < c.YErrors.size())
                        c.YErrors[k] = PlotErrorAmount(t, *yc, row, yv);
                    else
                        c.SetErrorBars(1, false);
                }
            }
            ranges[0].Add(c.XValues[k]);
            ranges[ySlot].Add(c.YValues[k]);
            ++k;
        }
    }
    TPlotSettingsRec& settings = r->Settings;
    for (int slot = 0; slot < 3; ++slot) {
        if (!settings.AutoScale(slot + 1) || !ranges[slot].HasData() || carriers[slot] < 0)
            continue;
        TCurveRec& carrier = r->Curves[static_cast<std::size_t>(carriers[slot])];
        const int xy = slot == 0 ? 0 : 1;
        real min = ranges[slot].Min, max = ranges[slot].Max;
        std::int32_t intervals = 5;
        if (carrier.LogScale(xy)) {
            ScaleLogarithmic(min, max, intervals);
            carrier.SetScaleFormat(xy, 0);
            carrier.SetScaleDigits(xy, 0);
        } else {
            if (max == min) {
                // A constant is not rounded: it gets a range around it, lower bound first.
                if (std::fabs(min) <= 1E-15L) {
                    min -= 1;
                    max += 1;
                } else {
                    const real a = 0.9L * min, b = 1.1L * max;
                    min = std::min(a, b);
                    max = std::max(a, b);
                }
                intervals = 5;
            } else {
                ScaleLinear(min, max, intervals);
            }
            carrier.SetScaleFormat(xy, 3);
            const real step = (max - min) / intervals;
            if (xy == 0)
                carrier.SetXStep(step);
            else
                carrier.SetYStep(step);
        }
        if (xy == 0) {
            carrier.SetXMin(min);
            carrier.SetXMax(max);
            carrier.SetXIntervals(static_cast<std::int16_t>(intervals));
        } else {
            carrier.SetYMin(min);
            carrier.SetYMax(max);
            carrier.SetYIntervals(static_cast<std::int16_t>(intervals));
        }
        // The other curves on the axis follow its carrier.
        for (std::size_t ci = 0; ci < r->Curves.size(); ++ci) {
            if (static_cast<int>(ci) == carriers[slot])
                continue;
            TCurveRec& c = r->Curves[ci];
            if (slot == 0 && ci > 0 && c.XAxis() == 1) {
                c.SetXMin(carrier.XMin());
                c.SetXMax(carrier.XMax());
                c.SetLogScale(0, carrier.LogScale(0));
                c.SetZeroLine(0, carrier.ZeroLine(0));
            } else if (slot > 0 && c.YAxis() == carrier.YAxis()) {
                c.SetYMin(carrier.YMin());
                c.SetYMax(carrier.YMax());
                c.SetLogScale(1, carrier.LogScale(1));
                c.SetZeroLine(1, carrier.ZeroLine(1));
                c.SetYIntervals(carrier.YIntervals());
            }
        }
        // Following the table's values is no change of the user's: the
        // document is as saved as the calculation left it.
        changed = true;
    }
    if (changed) {
        view_->Repaint();
        ClearUndo();
        MPRFreshen(CurrentPlotNo);
    }
}

// ---- Deleting plots.

void InstallPlots()
{
    DisposeAllPlots = [] { PlotWindow().DisposeAll(); };
    PlotValuesHeld = [] {
        std::int64_t held = 0;
        for (const TPlotRec& plot : PlotRecList)
            for (const TCurveRec& c : plot.Curves)
                held += static_cast<std::int64_t>(c.XValues.size() + c.YValues.size() + c.XErrors.size() +
                                                  c.YErrors.size());
        return held;
    };
    PlotCurvesHeld = [] {
        std::int64_t held = 0;
        for (const TPlotRec& plot : PlotRecList)
            held += static_cast<std::int64_t>(plot.Curves.size());
        return held;
    };
    RenumberPlotColumns = RenumberPlotCurveColumns;
}

void RemovePlotAccessButtons(std::int32_t n)
{
    for (std::size_t k = DiagramButtonList.size(); k-- > 0;) {
        TDiagramTextRec& b = DiagramButtonList[k];
        if (b.U8(0) != dbPlotAccess)
            continue;
        const std::int16_t tag = b.I16(1);
        if (tag == n)
            DiagramButtonList.erase(DiagramButtonList.begin() + static_cast<std::ptrdiff_t>(k));
        else if (tag > n)
            b.SetI16(1, static_cast<std::int16_t>(tag - 1));
    }
    if (PlotAccessButtonsChanged)
        PlotAccessButtonsChanged();
}

void DeletePlots(const std::vector<int>& selectedTabs)
{
    TPlotWindow& w = PlotWindow();
    std::vector<int> lines = selectedTabs;
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const std::int32_t b = *it + 1;
        if (b < 1 || b > static_cast<std::int32_t>(PlotRecList.size()))
            continue;
        w.DisposePlot(b);
        RemovePlotAccessButtons(b);
        RecordMacroLine("DeletePlot " + std::to_string(b));
    }
    MarkDocumentChanged();
    if (!PlotRecList.empty()) {
        w.PlotTabControlChange(0);
    } else {
        w.View().CloseWindow();
        w.View().ActivateNextChild();
    }
}

} // namespace kav
