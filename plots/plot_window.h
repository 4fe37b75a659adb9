// The engine side of the one plot window: the plots as tabs and the current
// plot, creating, storing and deleting plots, painting, the selection,
// moving and resizing of the frame and of text and object items, new lines
// and boxes, the keys, the cross-hair readout, alignment, the one-level undo,
// the item clipboard and the automatic update of curves from their tables.
//
// The current plot is worked on in its record (PlotRecList[CurrentPlotNo -
// 1]); MPRFreshen stores what the window itself holds (its size, the tool
// bar) into the record. All item coordinates are document coordinates: the
// window's client coordinates plus its scroll position. The Qt window shows
// this through PlotWindowView; the dialogs it opens come through
// PlotDialogHooks, so that tests can stand in for a person.
#pragma once

#include "plots/plot_draw.h"
#include "plots/plot_records.h"
#include "platform/services.h"
#include "runtime/display_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kav {

enum class PlotCursor { Arrow, Drag, SizeAll, SizeDiagonal, SizeHorizontal, SizeVertical, Cross, Hidden };

// What the Qt window does for the engine; the default does nothing (tests,
// macro runs without a window).
class PlotWindowView {
public:
    virtual ~PlotWindowView() = default;
    virtual void Invalidate() {}
    virtual void InvalidateRect(const CanvasRect& r) { Invalidate(); }
    // Paints now (the automatic update repaints at once).
    virtual void Repaint() { Invalidate(); }
    // The tabs follow PlotRecList (count and titles) and show tab index.
    virtual void TabsChanged(int currentIndex) {}
    virtual void SetCaption(const std::string& caption) {}
    virtual void ShowWindow() {}
    virtual void CloseWindow() {}
    virtual void BringToFront() {}
    // The main window activates its next child window.
    virtual void ActivateNextChild() {}
    virtual bool ToolBarVisible() const { return toolBarVisible; }
    virtual void ShowToolBar(bool visible, int left, int top)
    {
        toolBarVisible = visible;
        toolBarLeft = left;
        toolBarTop = top;
    }
    // The tool bar in document coordinates.
    virtual CanvasRect ToolBarRect() const { return {toolBarLeft, toolBarTop, toolBarLeft + 130, toolBarTop + 28}; }
    virtual void MoveToolBar(int left, int top)
    {
        toolBarLeft = left;
        toolBarTop = top;
    }
    // The part of the plot seen without scrolling, in document coordinates.
    virtual CanvasRect SeenRect() const { return {0, 0, windowWidth, windowHeight - TabHeight()}; }
    // Window size and whether it is neither maximised nor minimised.
    virtual void WindowSize(int& width, int& height, bool& normal) const
    {
        width = windowWidth;
        height = windowHeight;
        normal = true;
    }
    virtual void SetWindowSize(int width, int height)
    {
        windowWidth = width;
        windowHeight = height;
    }
    virtual int TabHeight() const { return kPlotTabHeight; }
    virtual void ScrollToOrigin() {}
    virtual void SetCursor(PlotCursor) {}
    virtual void SetAlignEnabled(bool) {}
    virtual void SetWindowColor(bool white) {}
    virtual void SetAlignButtonDown(bool) {}
    virtual void ReleaseToolButtons() {}

    bool toolBarVisible = false;
    int toolBarLeft = 0, toolBarTop = 0;
    int windowWidth = 500, windowHeight = 400;
};

// The modal dialogs the window opens; each returns true for OK. Unset
// hooks answer Cancel.
struct PlotDialogHooks {
    // The text dialog: a new item (newItem) or the item at index.
    std::function<bool(bool newItem, int index)> textDialog;
    std::function<bool()> lineDialog;
    std::function<bool()> boxDialog;
    // Modify Axis for axis index 0..3, Modify Plot.
    std::function<bool(int axisIndex)> modifyAxis;
    std::function<bool()> modifyPlot;
    // The alignment dialog for count selected items: the horizontal and
    // vertical choices 0..4.
    std::function<bool(int count, int& horizontal, int& vertical)> alignDialog;
    // The whole plot to the clipboard as pictures (the Qt side draws it).
    std::function<void()> copyPlotPicture;
    // An input box with a caption and the text proposed; false for Cancel.
    std::function<bool(const std::string& caption, std::string& text)> inputText;
};
inline PlotDialogHooks PlotDialogs;

enum class PlotDragMode { None, TextDrag, PlotMove, PlotResize, ObjectDrag, ToolBarDrag, NewObject };

// A mouse event: the point in document and client coordinates and the keys held.
struct PlotMouse {
    CanvasPoint doc;
    CanvasPoint client;
    bool shift = false;
    bool ctrl = false;
};

enum class PlotKey { Left, Up, Right, Down, Delete, Control, Other };

// The most plots the Plot window holds: each is a tab, which Qt lays out
// again at every change of the window, so each plot made costs as many
// steps as there are plots already.
constexpr std::int32_t kMaxPlots = 1000;

// The most curves a plot holds: each added curve is scaled and drawn with
// all those the plot has, so each costs as many steps as there are curves.
constexpr std::int32_t kMaxPlotCurves = 1000;

// Says why a plot or a curve was not made: to a macro run as the error of
// its line, which stops it; to a person in a box.
void RefusePlotMaking(const std::string& text);

// Whether another plot cannot be made: then it says why ("The plot was not
// made: the Plot window holds 1000 plots, as many as it may hold.").
bool PlotWindowRefusesAnother();

// Why a curve of points, each of perPoint values, may not join the plot
// (nullptr: a plot of its own): the plot holds kMaxPlotCurves already, or
// the budget of the tables and plots has no room for it; empty when it may.
// Every curve made is asked for here.
std::string NewCurveRefusal(const TPlotRec* plot, std::int64_t points, std::int64_t perPoint);

class TPlotWindow {
public:
    TPlotWindow();

    void AttachView(PlotWindowView* view) { view_ = view ? view : &nullView_; }
    PlotWindowView& View() const { return *view_; }

    // ---- Plots and tabs.

    // The current plot, or null.
    TPlotRec* Current();
    const TPlotRec* Current() const;
    bool HasPlots() const { return !PlotRecList.empty(); }
    // A new plot appended as the last tab (not made current); its number.
    // With the window full (PlotWindowRefusesAnother) nothing is made, and
    // the answer is 0.
    std::int32_t CreateMPRPtr();
    // Makes the plot of tab index current.
    void PlotTabControlChange(int tabIndex);
    // Stores the window's state (tool bar, size) into plot n.
    void MPRFreshen(std::int32_t n);
    // Deletes plot n (1-based): its undo copies, items and curves; tab 0
    // becomes current, or the window closes with the last plot.
    void DisposePlot(std::int32_t n);
    void DisposeAll();
    // "Plot Window " and the number for an empty text.
    void SetCaption(const std::string& text);
    bool X2ScaleExists() const;
    bool Y2ScaleExists() const;
    // The tab dialog's OK: title and new position (1-based); Delete.
    void RetitleAndMovePlot(std::int32_t n, const std::string& title, std::int32_t position);
    void DeletePlotFromTab(std::int32_t n);
    // The window became active / is closed by the user.
    void FormActivate();
    void FormClose();

    // ---- Painting.

    // Draws the current plot as the window shows it, with the selection and
    // the outlines of a drag, rubber band or cross-hair; records DrawnExtent.
    void Paint(DrawCanvas& canvas);
    // Draws the current plot as a picture (no selection marks).
    CanvasRect DrawPicture(DrawCanvas& canvas, const PlotDrawState& state);
    // The extent and frame of the picture of the current plot at scale 1
    // (the copy's extent: from (0, 0) to the farthest item corner, at least
    // 25 pixels above the frame).
    CanvasRect PictureExtent();
    CanvasRect DrawnExtent{};
    CanvasRect ResizeHandle{};
    // The bands below, above, left and right of the frame (lower X, upper X, left Y, right Y).
    CanvasRect AxisBand[4]{};
    void MakeResizeRect(bool screen);
    // An axis whose tick step could not be used was met in the last painting.
    bool BadAxisStepSeen = false;
    // Where the last painting drew the scale numbers of each axis (by axis
    // index; left > right for an axis without numbers).
    std::array<CanvasRect, 4> ScaleNumberBounds{{{0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, -1}, {0, 0, -1, -1}}};
    // The frame, the scale numbers drawn last and every text item of the
    // current plot (measured or estimated).
    std::vector<CanvasRect> PlotObstacles() const;
    // Whether the rectangle lies clear of all of them.
    bool ClearOfPlot(const CanvasRect& r) const;
    // While a plot is being built (its curves computed with the events served
    // in between), a painting must not place its tool bar: the title and the
    // labels that it must not cover are not there yet.
    void HoldToolBarPlacement(bool hold) { toolBarPlacementHeld_ = hold; }

    // ---- Items.

    // Hit tests (they also change the selection).
    int InTextRect(CanvasPoint p, bool shift);
    int OnObject(CanvasPoint p, bool shift);
    void UnselectAll();
    void SetFirstSelectedText();
    int NTextItemsSelected() const;
    int NObjectItemsSelected() const;
    void MapPlotText(const CanvasRect& oldFrame, bool ctrl);
    void MapObjects(const CanvasRect& oldFrame);
    void MovePlot(int dx, int dy);
    // The frame of the current plot (from its settings).
    CanvasRect Frame() const;
    void SetFrame(const CanvasRect& r);

    void FormMouseDown(const PlotMouse& m, bool rightButton);
    void FormMouseMove(const PlotMouse& m);
    void FormMouseUp(const PlotMouse& m);
    void FormDblClick();

    // New items: the next press and release draw a line (kind 0), a
    // rectangle (1) or an ellipse (2).
    void AddLine();
    void AddBox(int kind);
    // The tool bar's buttons.
    void TextButtonClick();
    void LineButtonClick();
    void BoxButtonClick();
    void CircleButtonClick();
    void AlignButtonClick();
    void DoAlign(int horizontal, int vertical);

    // A new text item appended to plot n's list (the current plot for n <= 0).
    TPlotTextRec& NewText(std::int32_t n, const std::string& text, int orientation, int legendSymbol, int fontIndex,
                          int size, int style, int color, bool opaque);

    // ---- Keys and the cross-hair.

    void FormKeyDown(PlotKey key, bool shift, bool ctrl);
    // The cross-hair: started by Ctrl alone, ended by a key-up or another key.
    bool CrossHairActive() const { return crossHair_.active; }
    void StartCrossHair(CanvasPoint client, CanvasPoint scroll);
    void MoveCrossHair(CanvasPoint client, CanvasPoint scroll);
    void EndCrossHair();
    // The caption text of the cross-hair at a point (document coordinates).
    std::string CrossHairCaption(CanvasPoint doc) const;
    CanvasPoint CrossHairPoint() const { return crossHair_.point; }

    // ---- Undo and the item clipboard.

    void MakeUndo(std::uint8_t flags);
    void ClearUndo();
    void doUndo();
    bool HasUndo() const;
    void CopytoClip();
    void CutText();
    void CutObject();
    void CuttoClip();
    void PasteText();
    void PasteObject();
    void Paste();
    std::optional<std::vector<TPlotTextRec>> TextItemClipboard;
    std::optional<std::vector<TObjectItemRec>> ObjectItemClipboard;
    bool ClipboardItemsCut = false;

    // ---- Automatic update.

    // Re-reads automatically updated curves and rescales automatically
    // scaled axes of the current plot.
    void CheckHotWire();
    // Steps of linear axes that are not above 0 (or give more than 10,000
    // ticks) are replaced by a fifth of the range, with a message; true when
    // one was replaced.
    bool RepairAxisSteps();

    // ---- State.

    TPlotSettingsRec BackupSettings;
    PlotDragMode DragMode = PlotDragMode::None;
    // 0 none, 1 text items, 2 a line, 3 a rectangle, 4 an ellipse.
    std::uint8_t GrabKind = 0;
    std::int32_t ObjectUnderMouse = -1;
    std::uint8_t GrabPart = 0;
    CanvasPoint MouseDownPoint{};
    int LastMouseX = 0, LastMouseY = 0;
    CanvasRect RubberBand{};
    CanvasRect ResizeStartFrame{};
    bool DoubleClickPending = false;
    bool RightClick = false;
    bool Printing = false;
    // A new object being drawn: its kind and whether the first point was set.
    int NewObjectKind = -1;
    bool NewObjectStarted = false;
    // The choice of the alignment dialog.
    int AlignHorizontal = 0, AlignVertical = 0;
    // The diagram window that opened the plot through a plot button.
    platform::ChildWindow* ReturnDiagram = nullptr;

private:
    void SyncTabs();
    void SelectTabOrClose();
    void RefreshAlignButton();
    void Invalidate() { view_->Invalidate(); }
    void MyInvalidate(const CanvasRect& r);
    void MarkChanged();
    void RebuildHandles(TObjectItemRec& o);
    CanvasRect TextRect(const TPlotTextRec& t) const;
    bool LineHit(const TObjectItemRec& o, CanvasPoint p, bool& beep) const;
    void MoveObject(TObjectItemRec& o, int dx, int dy);
    void DrawDragOutlines(DrawCanvas& canvas);
    void FinishNewObject(CanvasPoint end, bool shift);
    CanvasPoint ConstrainLine(CanvasPoint from, CanvasPoint to) const;

    struct CrossHairAxis {
        bool log = false;
        real perPixel = 0;
        real origin = 0;
        NumberFormat format{nfExponential, 4, 0};
    };
    struct CrossHair {
        bool active = false;
        CrossHairAxis axes[4];
        bool showUpperX = false, showRightY = false;
        std::string savedCaption;
        CanvasPoint point{};
        CanvasPoint scroll{};
    };
    CrossHairAxis AxisReadout(const TCurveRec& c, int xy) const;
    real ZAt(real x, real y) const;
    CrossHair crossHair_;
    std::string caption_;
    CanvasPoint newObjectStart_{}, newObjectEnd_{};

    PlotWindowView nullView_;
    PlotWindowView* view_ = &nullView_;
    // The plot (number) whose tool bar is placed at its first painting, where
    // it covers neither the frame, the scale numbers nor a text item.
    std::int32_t toolBarToPlace_ = 0;
    bool toolBarPlacementHeld_ = false;
    void PlaceToolBarClear(TPlotRec& r);
};

// The plot window of the program.
TPlotWindow& PlotWindow();

// Installs what the rest of the program calls of the plots (disposal at
// New, moved table columns).
void InstallPlots();

// The Diagram window's plot-access buttons after plot n was deleted: those
// for n go, those for later plots open the same plot under its new number.
void RemovePlotAccessButtons(std::int32_t n);

// The Delete Plot Window dialog's Delete: the plots of the selected tab
// indexes (0-based), last first, each with its buttons and macro line.
void DeletePlots(const std::vector<int>& selectedTabs);

} // namespace kav
