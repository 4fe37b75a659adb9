// Section 9 of a document: where each child window stands, which ones are
// open and in what order, and restoring them after a document is read.
#include "documents/document_sections.h"

#include "diagram/diagram_records.h"
#include "documents/document_io.h"
#include "documents/document_tables.h"
#include "platform/services.h"
#include "plots/plot_records.h"
#include "settings/results_record.h"
#include "solver/solver_state.h"
#include "tables/table_services.h"

#include <algorithm>
#include <array>

namespace kav {
namespace {

constexpr int kLayoutKinds = 9;  // Equations .. Plot
constexpr std::size_t kLayoutRecordSize = 19;
// The Solution window's record has no flags of its own (they were always
// written as 0): a document that stores its solution keeps there what that
// solution is of, so that it never opens as the solution of equations it
// was not found for. A file without them (every older file) opens as before.
// (An input changed after the calculation leaves no solution standing to
// store: the Diagram window's inputs clear it.)
constexpr std::int16_t kSolutionOfOtherEquations = 1;  // the equations were edited after the calculation

struct LayoutRecord : ByteRecord<kLayoutRecordSize> {
    TSmallRect Rect() const { return GetSmallRect(bytes.data()); }
    void SetRect(const TSmallRect& r) { PutSmallRect(bytes.data(), r); }
    bool Open() const { return U8(8) != 0; }
    std::int16_t Data1() const { return I16(9); }
    std::int16_t Data2() const { return I16(11); }
    std::int32_t Stacking() const { return I32(13); }
    std::int16_t Flags() const { return I16(17); }
};

// The rectangle a document stored for a window kind, and where that window
// stood once the document was read: while it stands there, the stored
// rectangle is written back unchanged (placing clamps a window outside the
// frame into it, and the Equations window is fitted to whole lines).
struct StoredRect {
    bool stored = false;
    TSmallRect rect;
    bool noted = false;      // the window existed once the document was read
    TSmallRect asRead;       // and stood there
};
std::array<StoredRect, 12> storedRects;

bool SameRect(const TSmallRect& a, const TSmallRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Describe(int kind, WindowPlacement& p)
{
    if (DocumentWindows.describeWindow)
        return DocumentWindows.describeWindow(kind, p);
    if (kind != 1)
        return false;
    // Without windows (headless): the Equations window is open, at 20, 20 in
    // the main window, 600 x 400.
    p.rect = {24, 62, 624, 462};
    p.shown = true;
    p.stackingPosition = 1;
    return true;
}

LayoutRecord DescribeWindow(int kind)
{
    LayoutRecord r;
    WindowPlacement p;
    const bool exists = Describe(kind, p);
    TSmallRect rect = exists ? p.rect : TSmallRect{20, 20, 40, 40};
    if (kind >= 1 && kind < static_cast<int>(storedRects.size())) {
        const StoredRect& s = storedRects[static_cast<std::size_t>(kind)];
        if (s.stored && (exists ? s.noted && SameRect(p.rect, s.asRead) : !s.noted))
            rect = s.rect;
    }
    r.SetRect(rect);
    bool open = exists && p.shown;
    std::int32_t stacking = exists && p.shown ? p.stackingPosition : 0;
    switch (kind) {
    case 2:  // Solution
        open = false;
        if (!LastSolveSucceeded)
            stacking = 0;
        if (stacking > 0 && SolutionIsOfOtherEquations(platform::Current().editor->Text()))
            r.SetI16(17, kSolutionOfOtherEquations);
        break;
    case 3:  // Residuals
        open = open && LastSolveSucceeded;
        stacking = 0;
        break;
    case 5:  // Formatted Equations
        open = false;
        break;
    case 4:
        if (exists) {
            r.SetI16(9, static_cast<std::int16_t>(FirstRunToSolve));
            r.SetI16(11, static_cast<std::int16_t>(LastRunToSolve));
            r.SetI16(17, SolveTableOptionFlags());
        }
        break;
    case 7:
        if (!DiagramWindows.empty()) {
            r.SetI16(9, DiagramWindows[0].BackgroundOriginX);
            r.SetI16(11, DiagramWindows[0].BackgroundOriginY);
        }
        break;
    case 9:
        r.SetI16(17, static_cast<std::int16_t>(CurrentPlotNo));
        break;
    default:
        break;
    }
    r.SetU8(8, open ? 1 : 0);
    r.SetI32(13, stacking);
    return r;
}

} // namespace

void NoteWindowLayoutAsRead()
{
    for (std::size_t kind = 1; kind < storedRects.size(); ++kind) {
        StoredRect& s = storedRects[kind];
        if (!s.stored)
            continue;
        WindowPlacement p;
        s.noted = Describe(static_cast<int>(kind), p);
        s.asRead = s.noted ? p.rect : TSmallRect{};
    }
}

void ForgetStoredWindowLayout()
{
    storedRects = {};
}

void WriteWindowLayoutSection(DocumentWriteContext& c)
{
    const int plots = static_cast<int>(PlotRecList.size());
    const int count = c.olderFormat ? 8 + plots : kLayoutKinds;
    c.out.CountI16(static_cast<std::int16_t>(count));
    for (int kind = 1; kind <= (c.olderFormat ? 8 : kLayoutKinds); ++kind)
        c.out.Record(DescribeWindow(kind));
    if (c.olderFormat) {
        // One record per plot: the plot window's place with the plot's size.
        const LayoutRecord window = DescribeWindow(9);
        for (int k = 1; k <= plots; ++k) {
            LayoutRecord r;
            const TSmallRect w = window.Rect();
            const TPlotSettingsRec& s = PlotRecList[static_cast<std::size_t>(k - 1)].Settings;
            r.SetRect({w.left, w.top, static_cast<std::int16_t>(w.left + s.WindowWidth()),
                       static_cast<std::int16_t>(w.top + s.WindowHeight())});
            if (k == CurrentPlotNo) {
                r.SetU8(8, window.U8(8));
                r.SetI32(13, window.Stacking());
            }
            c.out.Record(r);
        }
    }
    bool maximized = false;
    int active = DocumentWindows.activeWindow ? DocumentWindows.activeWindow(maximized) : 1;
    if (active < 1 || active > kLayoutKinds || (active == 9 && PlotRecList.empty()))
        active = 1;
    if (c.olderFormat && active == 9)
        active = 8 + std::max(CurrentPlotNo, 1);
    c.out.I16(static_cast<std::int16_t>(maximized ? -active : active));
}

void ReadWindowLayoutSection(DocumentReadContext& c, WindowRestoreState& restore)
{
    SetSolveTableOption(4, true);
    for (std::int32_t& s : restore.stacking)
        s = 0;
    int count = 0;
    if (c.Below(3.2))
        count = 18;
    else if (c.Below(3.9))
        count = 9;
    else
        count = c.in.I16();
    if (c.in.Failed() || !c.Expect(count, kLayoutRecordSize))
        return;
    ForgetStoredWindowLayout();
    const int plots = static_cast<int>(PlotRecList.size());
    bool plotChosen = false;
    for (int k = 1; k <= count; ++k) {
        LayoutRecord r;
        if (!c.in.Record(r))
            return;
        const int kind = std::min(k, 11);
        if (k >= 9 && plots < k - 8)
            continue;
        const TSmallRect rect = r.Rect();
        // Rectangles of the current layout only: older files size some
        // windows differently, and those are written as they now stand.
        if (k == kind && kind <= kLayoutKinds && c.hadKindLetter && !c.Below(5.507)) {
            storedRects[static_cast<std::size_t>(kind)].stored = true;
            storedRects[static_cast<std::size_t>(kind)].rect = rect;
        }
        if (c.Below(5.507) && k >= 9 && k <= 19) {
            TPlotSettingsRec& s = PlotRecList[static_cast<std::size_t>(k - 9)].Settings;
            std::int16_t width = static_cast<std::int16_t>(rect.right - rect.left);
            std::int16_t height = static_cast<std::int16_t>(rect.bottom - rect.top);
            if (height < 50) {
                const TSmallRect f = s.Frame();
                width = static_cast<std::int16_t>(f.right - f.left + 200);
                height = static_cast<std::int16_t>(f.bottom - f.top + 150);
            } else {
                height = static_cast<std::int16_t>(height + kPlotTabHeight + 10);
            }
            s.SetWindowWidth(width);
            s.SetWindowHeight(height);
        }
        WindowPlacement existing;
        const bool exists = DocumentWindows.describeWindow && DocumentWindows.describeWindow(kind, existing);
        if (exists && DocumentWindows.hideWindow)
            DocumentWindows.hideWindow(kind);
        restore.stacking[kind] = r.Stacking();
        if (kind == 2)
            restore.solutionFlags = r.Flags();

        if (kind == 4) {
            const std::int32_t rows = ParametricRowCount();
            std::int32_t first = c.Below(5.155) ? r.Flags() : r.Data1();
            if (first < 1 || first > rows)
                first = 1;
            FirstRunToSolve = first;
            if (!c.Below(5.155)) {
                std::int32_t last = r.Data2();
                if (last < first || last > rows)
                    last = rows;
                LastRunToSolve = last;
                if (exists)
                    for (int bit : {4, 2, 1})
                        SetSolveTableOption(bit, (r.Flags() & bit) != 0);
            } else {
                LastRunToSolve = rows;
            }
        }
        if (kind == 9 && !c.Below(5.507)) {
            std::int32_t current = r.Flags();
            if (current < 1 || current > plots)
                current = 1;
            CurrentPlotNo = plots > 0 ? current : 0;
            plotChosen = true;
        }
        if (kind == 7 && !DiagramWindows.empty()) {
            DiagramWindows[0].BackgroundOriginX = r.Data1();
            DiagramWindows[0].BackgroundOriginY = r.Data2();
        }
        if (exists && kind != 11 && DocumentWindows.placeWindow) {
            if (!c.hadKindLetter) {
                DocumentWindows.placeWindow(kind, 20, 20, 350, 250);
            } else {
                int width = rect.right - rect.left;
                int height = rect.bottom - rect.top;
                if (c.Below(5.507) && (kind == 4 || kind == 6)) {
                    width += 21;
                    height += 21;
                }
                if (width > 50 && height > 50)
                    DocumentWindows.placeWindow(kind, std::max(rect.left - 4, 0), std::max(rect.top - 42, 0), width,
                                                height);
            }
        }
        if (c.Below(6.086) && r.Open())
            restore.stacking[kind] = 2;
    }

    std::int16_t active = c.in.I16();
    if (c.in.Failed())
        return;
    if (c.Below(5.507)) {
        if (active >= 9 && active <= 19) {
            if (active - 8 <= plots)
                CurrentPlotNo = active - 8;
            active = 9;
        } else if (plots > 0) {
            CurrentPlotNo = 1;
        }
        plotChosen = true;
    }
    if (!plotChosen && plots > 0 && CurrentPlotNo == 0)
        CurrentPlotNo = 1;
    if (active > 10 || active < -10)
        active = 1;
    if (active < 0) {
        restore.maximized = true;
        active = static_cast<std::int16_t>(-active);
    }
    restore.activeWindow = active;
    restore.stacking[3] = 0;
    if (c.Below(6.086))
        restore.stacking[1] = 1;
    // The writer keeps the Solution window's place in the stacking only while
    // a solution stands: such a document holds its solution, and the window
    // that the restore shows again lists it.
    restore.solutionStored = restore.stacking[2] > 0;
    restore.solutionOfOtherEquations = restore.solutionStored && (restore.solutionFlags & kSolutionOfOtherEquations);
    LastSolveSucceeded = restore.solutionStored ? 1 : 0;
}

void RestoreWindowsAfterRead(const WindowRestoreState& restore, bool document)
{
    bool maximized = restore.maximized;
    bool tooBig = false;
    if (document) {
        for (int kind = 1; kind <= 11; ++kind) {
            WindowPlacement p;
            if (DocumentWindows.describeWindow && DocumentWindows.describeWindow(kind, p) && DocumentWindows.hideWindow)
                DocumentWindows.hideWindow(kind);
        }
        std::int32_t stacking[12];
        std::copy(std::begin(restore.stacking), std::end(restore.stacking), stacking);
        for (int round = 0; round < 10; ++round) {
            int best = 0;
            for (int kind = 1; kind <= 11; ++kind)
                if (stacking[kind] > 0 && (best == 0 || stacking[kind] > stacking[best]))
                    best = kind;
            if (best == 0)
                break;
            stacking[best] = 0;
            WindowPlacement p;
            if (DocumentWindows.describeWindow && DocumentWindows.describeWindow(best, p) &&
                DocumentWindows.showWindowToFront && DocumentWindows.showWindowToFront(best))
                tooBig = true;
        }
        if (tooBig)
            maximized = false;
    } else {
        maximized = false;
        if (DocumentWindows.showEquations)
            DocumentWindows.showEquations(true);
    }
    if (maximized && DocumentWindows.maximizeForemost)
        DocumentWindows.maximizeForemost();
    if (tooBig && DocumentWindows.cascade)
        DocumentWindows.cascade();
}

} // namespace kav
