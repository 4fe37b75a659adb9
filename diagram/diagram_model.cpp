/*
 * Holds the editing operations on a diagram: its texts, objects, buttons, hot areas and the record
 * kept for each window. Window 0 is the main window and window k belongs to entry k - 1 of
 * HotAreaList, so a window index is a position in that list plus one. DiagramWindows runs parallel
 * with one extra entry in front, and SyncDiagramWindows brings it to the right length before it is
 * indexed. The functions work on shared global lists whose order doubles as stacking order and,
 * for input fields, as tab order, so inserting or erasing shifts the positions callers hold. Many
 * of the edits end by marking the document as changed.
 */
#include "diagram/diagram_model.h"

#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_draw.h"
#include "diagram/diagram_services.h"
#include "runtime/arithmetic.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "solver/solver_state.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kav {
namespace {

int RoundInt(real x)
{
    return static_cast<int>(RoundToInt64(x));
}

// Stored coordinates are 16 bits wide. The cast does not clamp: a value outside -32768 to 32767
// wraps, so 40000 would become -25536.
std::int16_t S16(int v)
{
    return static_cast<std::int16_t>(v);
}

TSmallRect Offset(TSmallRect r, int dx, int dy)
{
    return {S16(r.left + dx), S16(r.top + dy), S16(r.right + dx), S16(r.bottom + dy)};
}

// Bounds of a text item moved, keeping the "not measured" marks.
TSmallRect OffsetBounds(TSmallRect r, int dx, int dy)
{
    r.left = S16(r.left + dx);
    r.top = S16(r.top + dy);
    // Adding an offset to the mark would turn it into an ordinary coordinate, and the item would
    // then pass for measured.
    if (r.right != TDiagramTextRec::kNotMeasured)
        r.right = S16(r.right + dx);
    if (r.bottom != TDiagramTextRec::kNotMeasured)
        r.bottom = S16(r.bottom + dy);
    return r;
}

// The corners are rebuilt straight after the points change, so the two stay in step.
void MoveObject(TObjectItemRec& o, int dx, int dy)
{
    o.SetPoints(Offset(o.Points(), dx, dy));
    MakeCorners(o);
}

// Falls back to converting the name when the record carries no upper case form.
std::string UpperName(const TVariableRec& v)
{
    return v.upperName.empty() ? UpperCase(v.name) : v.upperName;
}

// The windows each list entry belongs to.
int TextWindow(const TDiagramTextRec& t)
{
    return t.WindowIndex();
}

} // namespace

// ---- Windows and hot areas.

void SyncDiagramWindows()
{
    // One entry for the main window plus one for each hot area.
    const std::size_t wanted = HotAreaList.size() + 1;
    while (DiagramWindows.size() < wanted) {
        const auto index = static_cast<std::int16_t>(DiagramWindows.size());
        TDiagramWindowRec w;
        // Entries that exist already are left alone; the defaults go just to the new ones, chosen
        // by window index.
        w.CalculateButton = DefaultCalculateButton(index);
        w.HelpButton = DefaultHelpButton(index);
        DiagramWindows.push_back(std::move(w));
    }
    // Surplus entries are cut from the end. Removing a window from the middle therefore has to
    // shift the entries itself, as DeleteHotAreaTree does, or the remaining windows would get
    // their neighbours' records.
    if (DiagramWindows.size() > wanted)
        DiagramWindows.resize(wanted);
}

int DiagramWindowCount()
{
    return static_cast<int>(HotAreaList.size()) + 1;
}

bool DiagramWindowExists(int windowIndex)
{
    return windowIndex >= 0 && windowIndex < DiagramWindowCount();
}

// The flag has two homes: the framed mark of the Calculate button record for window 0, and the
// framed mark of the hot area record for the others. In distributable mode the answer is false
// whatever is stored.
bool DiagramToolBarVisible(int windowIndex)
{
    if (DistributableMode || !DiagramWindowExists(windowIndex))
        return false;
    if (windowIndex == 0) {
        SyncDiagramWindows();
        return DiagramWindows[0].CalculateButton.Framed();
    }
    return HotAreaList[static_cast<std::size_t>(windowIndex - 1)].Record.Framed();
}

void SetDiagramToolBarVisible(int windowIndex, bool visible)
{
    if (!DiagramWindowExists(windowIndex))
        return;
    // A request to show the bar in distributable mode is stored as hidden, not ignored.
    visible = visible && !DistributableMode;
    if (windowIndex == 0) {
        SyncDiagramWindows();
        DiagramWindows[0].CalculateButton.SetFramed(visible);
    } else {
        THotAreaRec& h = HotAreaList[static_cast<std::size_t>(windowIndex - 1)];
        h.Record.SetFramed(visible);
        // Both records of a hot area carry the flag, so they are written together.
        h.HomeUp.SetFramed(visible);
    }
}

void DiagramToolBarPosition(int windowIndex, int& left, int& top)
{
    // These values are what the caller gets for a window that does not exist.
    left = 325;
    top = 15;
    if (!DiagramWindowExists(windowIndex))
        return;
    if (windowIndex == 0) {
        SyncDiagramWindows();
        const TSmallRect r = DiagramWindows[0].CalculateButton.SavedBounds();
        left = r.left;
        top = r.top;
    } else {
        const THotAreaRec& h = HotAreaList[static_cast<std::size_t>(windowIndex - 1)];
        left = h.ToolBarLeft();
        top = h.ToolBarTop();
    }
}

void SetDiagramToolBarPosition(int windowIndex, int left, int top)
{
    if (!DiagramWindowExists(windowIndex))
        return;
    if (windowIndex == 0) {
        SyncDiagramWindows();
        TDiagramTextRec& c = DiagramWindows[0].CalculateButton;
        // Just a point is needed, so both corners of the saved rectangle are set to it.
        c.SetSavedBounds({S16(left), S16(top), S16(left), S16(top)});
    } else {
        THotAreaRec& h = HotAreaList[static_cast<std::size_t>(windowIndex - 1)];
        // The same position goes into the Record and the HomeUp header of the hot area, so the two
        // agree.
        h.Record.SetHeaderI16(55, S16(left));
        h.Record.SetHeaderI16(57, S16(top));
        h.HomeUp.SetHeaderI16(55, S16(left));
        h.HomeUp.SetHeaderI16(57, S16(top));
    }
}

int AddHotArea(const std::string& name, const TLongRect& area, int parentIndex)
{
    HotAreaList.push_back(NewHotArea(name.substr(0, 255), area, parentIndex));
    SyncDiagramWindows();
    MarkDocumentChanged();
    // After the append the list size equals the new area's position plus one, which is its window
    // index.
    return static_cast<int>(HotAreaList.size());
}

// Returns the window index of the hot area under the point, or -1. The loop does not stop at the
// first hit, so where areas overlap the later one in the list wins. Left and top edges belong to
// the area, right and bottom do not: an area from 10 to 20 is hit at 10 and 19 but not at 20.
int HotAreaAt(int windowIndex, int x, int y, bool includeDisabled)
{
    int found = -1;
    for (std::size_t k = 0; k < HotAreaList.size(); ++k) {
        const THotAreaRec& h = HotAreaList[k];
        if (h.ParentIndex() != windowIndex || (!h.Enabled() && !includeDisabled))
            continue;
        const TLongRect a = h.Area();
        if (x >= a.left && x < a.right && y >= a.top && y < a.bottom)
            found = static_cast<int>(k) + 1;
    }
    return found;
}

// Collects the windows below the given one by following parent links, children of children
// included. If window 1 and 3 have parent 0 and window 2 has parent 1, starting from 1 gives 2,
// and starting from 0 gives 1, 2, 3.
std::vector<int> WindowsReachedFrom(int windowIndex)
{
    std::vector<int> reached;
    // The start counts as seen, so it never appears in its own result, and a ring of parent links
    // still ends.
    std::set<int> seen{windowIndex};
    std::vector<int> queue{windowIndex};
    while (!queue.empty()) {
        const int w = queue.back();
        queue.pop_back();
        for (std::size_t k = 0; k < HotAreaList.size(); ++k) {
            const int child = static_cast<int>(k) + 1;
            if (HotAreaList[k].ParentIndex() == w && seen.insert(child).second) {
                reached.push_back(child);
                queue.push_back(child);
            }
        }
    }
    // The walk takes the newest entry first, so the order found is not the index order; sorting
    // makes the result predictable.
    std::sort(reached.begin(), reached.end());
    return reached;
}

// Deletes window k with everything reached from it, then closes the gaps in the numbering. Texts,
// objects, buttons, link targets, parents and the window records all hold window indexes, so each
// has to be filtered and renumbered with the same table. The main window cannot be deleted: a k
// below 1 is ignored.
void DeleteHotAreaTree(int k)
{
    const int count = static_cast<int>(HotAreaList.size());
    if (k < 1 || k > count)
        return;
    std::vector<bool> gone(static_cast<std::size_t>(count) + 1, false);
    gone[static_cast<std::size_t>(k)] = true;
    for (int w : WindowsReachedFrom(k))
        if (w >= 1)
            gone[static_cast<std::size_t>(w)] = true;
    // Each window's new index, -1 for the deleted ones.
    std::vector<int> renumbered(static_cast<std::size_t>(count) + 1, 0);
    // With four windows, deleting 2 whose child is 4 marks both as gone. The table then reads 0,
    // 1, -1, 2, -1: window 1 keeps its number and window 3 becomes 2.
    int removed = 0;
    for (int w = 1; w <= count; ++w) {
        if (gone[static_cast<std::size_t>(w)]) {
            renumbered[static_cast<std::size_t>(w)] = -1;
            ++removed;
        } else {
            renumbered[static_cast<std::size_t>(w)] = w - removed;
        }
    }
    // An index outside 0 to count comes back unchanged, so a negative one also tests as deleted
    // below.
    auto remap = [&](int w) { return w >= 0 && w <= count ? renumbered[static_cast<std::size_t>(w)] : w; };

    // Erasing comes before renumbering, and each record is renumbered once. The table is indexed
    // by old numbers, so looking up an already changed index would give a wrong window.
    std::erase_if(DiagramTextItems, [&](const TDiagramTextRec& t) { return remap(TextWindow(t)) < 0; });
    for (TDiagramTextRec& t : DiagramTextItems)
        t.SetWindowIndex(S16(remap(t.WindowIndex())));
    std::erase_if(DiagramObjectItems, [&](const TObjectItemRec& o) { return remap(o.WindowNumber()) < 0; });
    for (TObjectItemRec& o : DiagramObjectItems)
        o.SetWindowNumber(S16(remap(o.WindowNumber())));
    std::erase_if(DiagramButtonList, [&](const TDiagramTextRec& b) {
        if (remap(ButtonWindow(b)) < 0)
            return true;
        // A link to a child window keeps the target's index as its second text. Such a button goes
        // when its target is deleted, out of range or not a number, even if the button's own
        // window stays.
        if (b.Kind() == dbLink && ButtonTag(b) == lkChildWindow) {
            bool ok = false;
            const int target = TextToInteger(RecordSecondText(b), ok);
            return !ok || target < 1 || target > count || renumbered[static_cast<std::size_t>(target)] < 0;
        }
        return false;
    });
    for (TDiagramTextRec& b : DiagramButtonList) {
        b.SetDropDownChoice(S16(remap(ButtonWindow(b))));
        if (b.Kind() == dbLink && ButtonTag(b) == lkChildWindow) {
            bool ok = false;
            const int target = TextToInteger(RecordSecondText(b), ok);
            // The erase above left just child links with a valid target that is kept, so the table
            // can be indexed without another check. The caption is written back unchanged.
            SetRecordTexts(b, RecordCaption(b), std::to_string(renumbered[static_cast<std::size_t>(target)]));
        }
    }

    std::vector<THotAreaRec> areas;
    std::vector<TDiagramWindowRec> windows;
    // Done while HotAreaList still has its old length, so that DiagramWindows has an entry for
    // each old index up to count.
    SyncDiagramWindows();
    windows.push_back(std::move(DiagramWindows[0]));
    for (int w = 1; w <= count; ++w) {
        if (gone[static_cast<std::size_t>(w)])
            continue;
        THotAreaRec h = HotAreaList[static_cast<std::size_t>(w - 1)];
        const int parent = remap(h.ParentIndex());
        // A kept area cannot have a deleted parent, since it would then have been reached from k.
        // A negative result can just come from a negative parent index, and such an area is hung
        // under the main window.
        h.Record.SetVariableNumber(S16(parent < 0 ? 0 : parent));
        h.HomeUp.SetVariableNumber(S16(parent < 0 ? 0 : parent));
        areas.push_back(std::move(h));
        TDiagramWindowRec win = std::move(DiagramWindows[static_cast<std::size_t>(w)]);
        const auto index = S16(renumbered[static_cast<std::size_t>(w)]);
        // These two records carry the index of their own window and have to follow the new
        // numbering.
        win.CalculateButton.SetWindowIndex(index);
        win.HelpButton.SetWindowIndex(index);
        windows.push_back(std::move(win));
    }
    // Both lists are replaced together, which keeps DiagramWindows one entry longer than
    // HotAreaList.
    HotAreaList = std::move(areas);
    DiagramWindows = std::move(windows);
    MarkDocumentChanged();
}

// Empties the window of texts, objects and background. The window itself, its buttons and the hot
// areas placed in it remain.
void ClearHotAreaWindow(int windowIndex)
{
    std::erase_if(DiagramTextItems, [&](const TDiagramTextRec& t) { return t.WindowIndex() == windowIndex; });
    std::erase_if(DiagramObjectItems, [&](const TObjectItemRec& o) { return o.WindowNumber() == windowIndex; });
    SyncDiagramWindows();
    if (DiagramWindowExists(windowIndex)) {
        TDiagramWindowRec& w = DiagramWindows[static_cast<std::size_t>(windowIndex)];
        w.HasBackground = false;
        w.Background = TMetafilePicture{};
    }
    MarkDocumentChanged();
}

void ClearAllDiagramWindows()
{
    for (int w = DiagramWindowCount() - 1; w >= 1; --w)
        ClearHotAreaWindow(w);
    ClearHotAreaWindow(0);
    // Also catches items whose window index matched no existing window and so survived the loop.
    DiagramTextItems.clear();
    DiagramObjectItems.clear();
    // Buttons of the main window are kept; the others would point to windows that are about to
    // vanish.
    std::erase_if(DiagramButtonList, [](const TDiagramTextRec& b) { return ButtonWindow(b) != 0; });
    HotAreaList.clear();
    // With no hot areas left this cuts the list down to the main window's record, which keeps its
    // Calculate and Help buttons.
    SyncDiagramWindows();
    ShowEmptyDiagramHint = true;
    MarkDocumentChanged();
}

// ---- Text items.

bool ItemInWindow(const TDiagramTextRec& item, int windowIndex)
{
    return item.WindowIndex() == windowIndex;
}

// Appends a text and returns its position. The look is copied from the last item of the same kind
// in the same window, else from the last item in the list, else from built-in defaults. The fields
// that belong to one particular item are then reset.
int NewDiagramText(const std::string& text, int kind, int windowIndex)
{
    const TDiagramTextRec* q = DiagramTextItems.empty() ? nullptr : &DiagramTextItems.back();
    const TDiagramTextRec* p = nullptr;
    for (const TDiagramTextRec& t : DiagramTextItems)
        if (t.Kind() == kind && t.WindowIndex() == windowIndex && windowIndex >= 0)
            p = &t;
    TDiagramTextRec r;
    TSmallRect b{25, 50, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured};
    if (p) {
        r = *p;
        b.top = S16(q->Bounds().top + 2 * p->FontSize());
        b.left = q->Bounds().left;
    } else if (q) {
        r = *q;
        if (q->WindowIndex() == windowIndex) {
            // Places the new text two font sizes below the last one: with that at top 50 and font
            // size 12, the new top is 74.
            b.top = S16(q->Bounds().top + 2 * q->FontSize());
            b.left = q->Bounds().left;
        }
    } else {
        // The record is zeroed first, so the fields not set here start from a known state.
        r.bytes.fill(0);
        r.SetSavedBounds({25, 50, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
        r.SetOpaque(true);
        r.SetFontSize(12);
        r.SetMovable(true);
        r.SetShowUnits(true);
        r.SetShowName(true);
        r.SetFillColour(StoredColorFromRGB(kWhite));
        r.SetTextColour(StoredColorFromRGB(kBlack));
    }
    // The copied size fitted the other item's text, so it is dropped and just the top left corner
    // is kept.
    b.right = TDiagramTextRec::kNotMeasured;
    b.bottom = TDiagramTextRec::kNotMeasured;
    r.SetBounds(b);
    r.SetText(text);
    r.SetKind(kind);
    // From here on the copy is cut loose from its model: no variable, no drop-down entries and no
    // selection.
    r.SetVariableNumber(0);
    r.SetI32(69, 0);
    r.SetWindowIndex(S16(windowIndex));
    r.SetHasDropDown(false);
    r.dropDownItems.clear();
    r.SetDropDownChoice(0);
    r.SetSelected(false);
    // New texts start hidden, and SelectAllItems passes over them until that changes.
    r.SetHidden(true);
    DiagramTextItems.push_back(std::move(r));
    MarkDocumentChanged();
    return static_cast<int>(DiagramTextItems.size()) - 1;
}

// ---- Selection and moves.

int SelectedTextCount(int windowIndex)
{
    return static_cast<int>(std::count_if(DiagramTextItems.begin(), DiagramTextItems.end(), [&](const TDiagramTextRec& t) {
        return t.WindowIndex() == windowIndex && t.Selected();
    }));
}

int SelectedObjectCount(int windowIndex)
{
    return static_cast<int>(std::count_if(DiagramObjectItems.begin(), DiagramObjectItems.end(),
                                          [&](const TObjectItemRec& o) {
                                              return o.WindowNumber() == windowIndex && o.Selected();
                                          }));
}

// Objects lose their selection in all windows, texts just in the given one.
void UnselectAllItems(int windowIndex)
{
    for (TObjectItemRec& o : DiagramObjectItems)
        o.SetSelected(false);
    for (TDiagramTextRec& t : DiagramTextItems)
        if (t.WindowIndex() == windowIndex)
            t.SetSelected(false);
}

// Hidden texts stay unselected, so a later move or alignment of the selection does not touch them.
void SelectAllItems(int windowIndex)
{
    for (TObjectItemRec& o : DiagramObjectItems)
        if (o.WindowNumber() == windowIndex)
            o.SetSelected(true);
    for (TDiagramTextRec& t : DiagramTextItems)
        if (t.WindowIndex() == windowIndex && !t.Hidden())
            t.SetSelected(true);
}

// Shifts the selection; the two flags choose which kinds take part. Texts are stopped at the left
// and top edge of the window, objects are not.
void MoveSelectedItems(int windowIndex, int dx, int dy, bool objects, bool texts)
{
    if (objects)
        for (TObjectItemRec& o : DiagramObjectItems)
            if (o.WindowNumber() == windowIndex && o.Selected())
                MoveObject(o, dx, dy);
    if (texts)
        for (TDiagramTextRec& t : DiagramTextItems) {
            if (t.WindowIndex() != windowIndex || !t.Selected())
                continue;
            TSmallRect b = OffsetBounds(t.Bounds(), dx, dy);
            if (b.left < 0) {
                // The right edge is corrected before left is set to 0, because the correction
                // needs the negative value. A text from 10 to 50 moved by -15 gives -5 to 35,
                // which becomes 0 to 40, so the width of 40 is kept.
                if (b.right != TDiagramTextRec::kNotMeasured)
                    b.right = S16(b.right - b.left);
                b.left = 0;
            }
            if (b.top < 0) {
                if (b.bottom != TDiagramTextRec::kNotMeasured)
                    b.bottom = S16(b.bottom - b.top);
                b.top = 0;
            }
            t.SetBounds(b);
        }
    MarkDocumentChanged();
}

// Shifts everything placed in the window, selected or not, along with the background. Texts,
// objects and hot areas may end up at negative coordinates; buttons are held at the edge.
void MoveWindowContents(int windowIndex, int dx, int dy)
{
    for (TDiagramTextRec& t : DiagramTextItems)
        if (t.WindowIndex() == windowIndex)
            t.SetBounds(OffsetBounds(t.Bounds(), dx, dy));
    for (TObjectItemRec& o : DiagramObjectItems)
        if (o.WindowNumber() == windowIndex)
            MoveObject(o, dx, dy);
    // The areas moved are those whose parent is this window, in other words the ones lying in it,
    // not the area that opens it.
    for (THotAreaRec& h : HotAreaList)
        if (h.ParentIndex() == windowIndex)
            h.Record.SetBounds(Offset(h.Record.Bounds(), dx, dy));
    // Pushes a button back to 0 with its size unchanged when the shift would take it past the left
    // or top edge.
    auto moveButton = [&](TDiagramTextRec& b) {
        TSmallRect r = Offset(b.Bounds(), dx, dy);
        if (r.left < 0) {
            r.right = S16(r.right - r.left);
            r.left = 0;
        }
        if (r.top < 0) {
            r.bottom = S16(r.bottom - r.top);
            r.top = 0;
        }
        b.SetBounds(r);
    };
    for (TDiagramTextRec& b : DiagramButtonList)
        if (ButtonWindow(b) == windowIndex)
            moveButton(b);
    SyncDiagramWindows();
    if (DiagramWindowExists(windowIndex)) {
        TDiagramWindowRec& w = DiagramWindows[static_cast<std::size_t>(windowIndex)];
        // Hidden buttons keep their stored place.
        if (!w.CalculateButton.Hidden())
            moveButton(w.CalculateButton);
        if (!w.HelpButton.Hidden())
            moveButton(w.HelpButton);
        w.BackgroundOriginX = S16(w.BackgroundOriginX + dx);
        w.BackgroundOriginY = S16(w.BackgroundOriginY + dy);
    }
    // The Save and Load buttons exist once and move with the main window.
    if (windowIndex == 0) {
        if (!DiagramSaveButton.Hidden())
            moveButton(DiagramSaveButton);
        if (!DiagramLoadButton.Hidden())
            moveButton(DiagramLoadButton);
    }
    MarkDocumentChanged();
}

namespace {

// The end of the list is the front. An invalid position changes nothing and does not mark the
// document. The template serves texts and objects alike, as their stacks are separate lists.
template <typename List>
void MoveInStack(List& list, int position, StackMove move)
{
    const int n = static_cast<int>(list.size());
    if (position < 0 || position >= n)
        return;
    const auto at = [&](int k) { return list.begin() + k; };
    switch (move) {
    case StackMove::Forward:
        // The item already in front has no neighbour to swap with and stays where it is.
        if (position + 1 < n)
            std::iter_swap(at(position), at(position + 1));
        break;
    case StackMove::Backward:
        if (position > 0)
            std::iter_swap(at(position), at(position - 1));
        break;
    case StackMove::ToFront:
        // Rotation keeps the order of the other items. With A B C D and position 1, moving to the
        // front gives A C D B, and moving to the back gives B A C D. A plain swap with the end
        // would also displace D.
        std::rotate(at(position), at(position + 1), list.end());
        break;
    case StackMove::ToBack:
        std::rotate(list.begin(), at(position), at(position + 1));
        break;
    }
    MarkDocumentChanged();
}

} // namespace

void MoveTextInStack(int position, StackMove move)
{
    MoveInStack(DiagramTextItems, position, move);
}

void MoveObjectInStack(int position, StackMove move)
{
    MoveInStack(DiagramObjectItems, position, move);
}

namespace {

// One selected item as the alignment sees it.
struct AlignEntry {
    // Tells which list position refers to: the text items when true, the object items when false.
    bool text = false;
    int position = 0;
    // Working copy of the bounds, updated with each move so that later steps see where the item is
    // now.
    CanvasRect r;
    bool movable = true;
    bool placed = false;
};

// Halves rounding down on both sides of zero: 7 gives 3 and -7 gives -4. Plain division would give
// -3, so items with a negative sum would be rounded the other way from the rest.
int FloorHalf(int sum)
{
    return sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
}

} // namespace

// Aligns the selected items of a window to a reference item. For both directions 1 means the near
// edge, 2 the far edge, 3 the centre and 4 even spacing; other values leave that direction alone.
// A negative referencePosition takes the first selected item of the wanted kind.
void AlignSelectedItems(int windowIndex, int horizontal, int vertical, int referencePosition, bool referenceIsText)
{
    std::vector<AlignEntry> items;
    struct Swap {
        int position;
        bool x, y;
    };
    std::vector<Swap> lineSwaps;
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
        const TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() == windowIndex && t.Selected())
            items.push_back({true, static_cast<int>(k), SmallRectToRect(t.Bounds()), true, false});
    }
    for (std::size_t k = 0; k < DiagramObjectItems.size(); ++k) {
        TObjectItemRec& o = DiagramObjectItems[k];
        if (o.WindowNumber() != windowIndex || !o.Selected())
            continue;
        // Keeps the points as they were before the swaps and moves below.
        o.SetSavedPoints(o.Points());
        TSmallRect p = o.Points();
        // Points may run from right to left or upwards, but the edge arithmetic needs left below
        // right and top below bottom. A line from (80, 10) to (20, 50) is stored as 20 to 80 for
        // the time being, and the swap is noted because a line's direction must come back.
        const bool sx = p.right < p.left, sy = p.bottom < p.top;
        if (sx)
            std::swap(p.left, p.right);
        if (sy)
            std::swap(p.top, p.bottom);
        o.SetPoints(p);
        if (o.ObjectKind() == okLine && (sx || sy))
            lineSwaps.push_back({static_cast<int>(k), sx, sy});
        items.push_back({false, static_cast<int>(k), SmallRectToRect(p), !o.Fixed(), false});
    }
    const int n = static_cast<int>(items.size());
    const bool anyText = std::any_of(items.begin(), items.end(), [](const AlignEntry& e) { return e.text; });
    const bool anyObject = std::any_of(items.begin(), items.end(), [](const AlignEntry& e) { return !e.text; });
    const AlignEntry* reference = nullptr;
    // A reference of a kind that is not in the selection cannot be found, so the first item of the
    // other kind takes its place.
    if (!anyObject && !referenceIsText) {
        referenceIsText = true;
        referencePosition = -1;
    } else if (!anyText && referenceIsText) {
        referenceIsText = false;
        referencePosition = -1;
    }
    // If both kinds are selected but the named position is not among them, reference stays null
    // and nothing is moved. The pointer remains valid because items does not grow after this.
    for (const AlignEntry& e : items)
        if (e.text == referenceIsText && (referencePosition < 0 || e.position == referencePosition)) {
            reference = &e;
            break;
        }

    auto move = [&](AlignEntry& e, int dx, int dy) {
        // Fixed objects can serve as reference and be measured, but they are not moved.
        if (!e.text && !e.movable)
            return;
        if (e.text) {
            TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(e.position)];
            t.SetBounds(OffsetBounds(t.Bounds(), dx, dy));
        } else {
            MoveObject(DiagramObjectItems[static_cast<std::size_t>(e.position)], dx, dy);
        }
        // Keeps the entry in step with the record, which the spacing below relies on when it reads
        // edges.
        e.r = {e.r.left + dx, e.r.top + dy, e.r.right + dx, e.r.bottom + dy};
    };
    // Spaces the left or top edges evenly; the gaps between items of different size therefore
    // differ.
    auto distribute = [&](bool alongX) {
        if (n < 2)
            return;
        int first = alongX ? items[0].r.left : items[0].r.top;
        int lastEdge = alongX ? items[0].r.right : items[0].r.bottom;
        int last = first;
        for (const AlignEntry& e : items) {
            first = std::min(first, alongX ? e.r.left : e.r.top);
            const int edge = alongX ? e.r.right : e.r.bottom;
            // The last slot is the near edge of the item that reaches farthest, not the largest
            // near edge. On a tie the later entry counts.
            if (edge >= lastEdge) {
                lastEdge = edge;
                last = alongX ? e.r.left : e.r.top;
            }
        }
        // With left edges 0, 30 and 100, the item at 100 reaching farthest, the step is 100 / 2 =
        // 50 and the targets are 0, 50 and 100. The division drops any remainder, so the last item
        // can land a few units short.
        const int step = (last - first) / (n - 1);
        for (AlignEntry& e : items)
            e.placed = false;
        // Each round takes the unplaced item with the smallest edge, so the items keep their
        // present order; on equal edges a text goes before an object. The placed mark is needed
        // because moved items would otherwise be picked again. A fixed object uses up a slot but
        // stays where it is.
        for (int k = 0; k < n; ++k) {
            AlignEntry* next = nullptr;
            for (AlignEntry& e : items) {
                if (e.placed)
                    continue;
                const int v = alongX ? e.r.left : e.r.top;
                const int best = next ? (alongX ? next->r.left : next->r.top) : 0;
                if (!next || v < best || (v == best && e.text && !next->text))
                    next = &e;
            }
            const int target = first + k * step;
            if (alongX)
                move(*next, target - next->r.left, 0);
            else
                move(*next, 0, target - next->r.top);
            next->placed = true;
        }
    };

    if (n > 1 && reference) {
        const CanvasRect ref = reference->r;
        if (horizontal == 4) {
            distribute(true);
        } else if (horizontal >= 1 && horizontal <= 3) {
            for (AlignEntry& e : items) {
                int dx = 0;
                if (horizontal == 1)
                    dx = ref.left - e.r.left;
                else if (horizontal == 2)
                    dx = ref.right - e.r.right;
                else
                    dx = FloorHalf(ref.left + ref.right) - FloorHalf(e.r.left + e.r.right);
                move(e, dx, 0);
            }
        }
        if (vertical == 4) {
            distribute(false);
        } else if (vertical >= 1 && vertical <= 3) {
            const CanvasRect r2 = reference->r;
            for (AlignEntry& e : items) {
                int dy = 0;
                if (vertical == 1)
                    dy = r2.top - e.r.top;
                else if (vertical == 2)
                    dy = r2.bottom - e.r.bottom;
                else
                    dy = FloorHalf(r2.top + r2.bottom) - FloorHalf(e.r.top + e.r.bottom);
                move(e, 0, dy);
            }
        }
    }
    // Gives lines their direction back after the moves. Both ends moved alike, so exchanging them
    // again restores the original slant; without this, a line swapped in one direction alone would
    // end up mirrored.
    for (const Swap& s : lineSwaps) {
        TObjectItemRec& o = DiagramObjectItems[static_cast<std::size_t>(s.position)];
        TSmallRect p = o.Points();
        if (s.x)
            std::swap(p.left, p.right);
        if (s.y)
            std::swap(p.top, p.bottom);
        o.SetPoints(p);
        MakeCorners(o);
    }
    MarkDocumentChanged();
}

// Scales one window's contents so that extent fits the client area and starts at 0, 0. With
// pictureOnly just the background changes. An empty extent is refused, as it would mean dividing
// by zero. Otherwise windowIndex must name an existing window, because its hot area is looked up
// below.
void FitDiagramToScreen(int windowIndex, const CanvasRect& extent, int clientWidth, int clientHeight, bool pictureOnly)
{
    const int width = extent.right - extent.left, height = extent.bottom - extent.top;
    if (width <= 0 || height <= 0)
        return;
    // One factor for both directions keeps the proportions, so the smaller ratio decides; 15 units
    // are left free. An extent of 400 by 200 in a client area of 815 by 615 gives ratios 2 and 3,
    // so everything is doubled.
    const real s = std::min(static_cast<real>(clientWidth - 15) / width, static_cast<real>(clientHeight - 15) / height);
    const int left = RoundInt(extent.left * s), top = RoundInt(extent.top * s);
    // Subtracting the scaled corner of the extent moves the contents to the origin: with left edge
    // 10 and factor 2, a point at 10 goes to 20 - 20 = 0.
    auto x = [&](int v) { return S16(RoundInt(v * s) - left); };
    auto y = [&](int v) { return S16(RoundInt(v * s) - top); };
    auto scaleRect = [&](TSmallRect r) { return TSmallRect{x(r.left), y(r.top), x(r.right), y(r.bottom)}; };
    SyncDiagramWindows();
    TDiagramWindowRec& win = DiagramWindows[static_cast<std::size_t>(std::clamp(windowIndex, 0, DiagramWindowCount() - 1))];
    if (win.HasBackground) {
        // Extents are sizes and are just scaled. The origins are positions, so they are shifted as
        // well.
        win.Background.XExtent = S16(RoundInt(win.Background.XExtent * s));
        win.Background.YExtent = S16(RoundInt(win.Background.YExtent * s));
        win.BackgroundOriginX = S16(RoundInt(win.BackgroundOriginX * s) - left);
        win.BackgroundOriginY = S16(RoundInt(win.BackgroundOriginY * s) - top);
    }
    if (!pictureOnly) {
        for (TDiagramTextRec& t : DiagramTextItems) {
            if (t.WindowIndex() != windowIndex)
                continue;
            const TSmallRect b = t.Bounds();
            // A text changes size through its font, so the old measured size no longer applies.
            t.SetBounds({x(b.left), y(b.top), TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
            // The font never goes below 6: size 12 at factor 0.4 rounds to 5 and is raised to 6.
            t.SetFontSize(S16(std::max(6, RoundInt(t.FontSize() * s))));
        }
        for (TObjectItemRec& o : DiagramObjectItems) {
            if (o.WindowNumber() != windowIndex)
                continue;
            o.SetPoints(scaleRect(o.Points()));
            if (o.ObjectKind() == okLine)
                o.SetRounding(S16(std::clamp(RoundInt(o.Rounding() * s), 1, 10)));
            MakeCorners(o);
        }
        for (THotAreaRec& h : HotAreaList)
            if (h.ParentIndex() == windowIndex)
                h.Record.SetBounds(scaleRect(h.Record.Bounds()));
        auto scaleButton = [&](TDiagramTextRec& b) {
            const TSmallRect r = b.Bounds();
            // Width and height are scaled on their own. Rounding the far edges separately could
            // make buttons of equal size differ by one unit.
            const int w = RoundInt((r.right - r.left) * s), h = RoundInt((r.bottom - r.top) * s);
            b.SetBounds({x(r.left), y(r.top), S16(x(r.left) + w), S16(y(r.top) + h)});
        };
        scaleButton(win.CalculateButton);
        scaleButton(win.HelpButton);
        if (windowIndex == 0) {
            scaleButton(DiagramSaveButton);
            scaleButton(DiagramLoadButton);
        } else {
            TDiagramTextRec& homeUp = HotAreaList[static_cast<std::size_t>(windowIndex - 1)].HomeUp;
            // HomeUp holds two rectangles, one in its bounds and one in its saved bounds. Either
            // is left alone while its left edge is 0.
            const TSmallRect home = homeUp.Bounds(), up = homeUp.SavedBounds();
            if (home.left != 0)
                homeUp.SetBounds(scaleRect(home));
            if (up.left != 0)
                homeUp.SetSavedBounds(scaleRect(up));
        }
        for (TDiagramTextRec& b : DiagramButtonList)
            if (ButtonWindow(b) == windowIndex)
                scaleButton(b);
    }
    MarkDocumentChanged();
}

// ---- Tab order.

int InputTabPosition(int position)
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return 0;
    const int w = DiagramTextItems[static_cast<std::size_t>(position)].WindowIndex();
    int count = 0;
    for (int k = 0; k <= position; ++k) {
        const TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(k)];
        if (t.WindowIndex() == w && t.Kind() == dtInput)
            ++count;
    }
    return count;
}

int InputCount(int windowIndex)
{
    return static_cast<int>(std::count_if(DiagramTextItems.begin(), DiagramTextItems.end(), [&](const TDiagramTextRec& t) {
        return t.WindowIndex() == windowIndex && t.Kind() == dtInput;
    }));
}

// Moves the item to the place of the input that now has tabPosition and returns its new position,
// or the old one if there is no such input. As the list is also the stacking order, the item's
// depth among the texts changes with it.
int SetInputTabPosition(int position, int tabPosition)
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return position;
    const int w = DiagramTextItems[static_cast<std::size_t>(position)].WindowIndex();
    int count = 0, target = -1;
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
        const TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() == w && t.Kind() == dtInput && ++count == tabPosition) {
            target = static_cast<int>(k);
            break;
        }
    }
    if (target < 0 || target == position)
        return position;
    TDiagramTextRec item = std::move(DiagramTextItems[static_cast<std::size_t>(position)]);
    DiagramTextItems.erase(DiagramTextItems.begin() + position);
    // The target found before the erase is right in both directions. With inputs at 0, 2 and 5,
    // moving 0 to tab position 3 erases it, the old third slides to 4, and inserting at 5 lands
    // behind it. Moving 5 to tab position 1 inserts at 0, ahead of the old first.
    DiagramTextItems.insert(DiagramTextItems.begin() + target, std::move(item));
    MarkDocumentChanged();
    return target;
}

// ---- Input fields.

DiagramInputCheck CheckDiagramInput(const TDiagramTextRec& item, const std::string& typed)
{
    DiagramInputCheck result;
    TVariableRec* v = DiagramItemVariable(item);
    if (!v) {
        result.ok = true;
        result.value = item.Value();
        return result;
    }
    const std::string text = typed.substr(0, 255);
    if (v->stringVariable) {
        // The value of a string variable is a number that stands for the stored text;
        // GetStringValue turns it back into text.
        result.value = StoreStringValue(text);
        v->guess = result.value;
        result.ok = true;
        return result;
    }
    bool ok = false;
    const real value = ParseNumberText(text, ok);
    if (!ok) {
        result.message = 437;
        result.params[0] = v->name.substr(0, 120);
        return result;
    }
    // Both limits are allowed values: with limits 0 and 10, typing 10 passes and 10.5 gives
    // message 438. The message gets the limits formatted the way the variable itself is shown.
    if (value < v->lowerLimit || value > v->upperLimit) {
        result.message = 438;
        result.params[0] = v->name.substr(0, 120);
        result.params[1] = FormatValueText(v->Format(), v->lowerLimit);
        result.params[2] = FormatValueText(v->Format(), v->upperLimit);
        return result;
    }
    result.ok = true;
    result.value = value;
    return result;
}

void CommitDiagramInput(TDiagramTextRec& item, real value)
{
    TVariableRec* v = DiagramItemVariable(item);
    if (!v)
        return;
    item.SetValue(value);
    // A value that differs from the one the calculation used leaves its
    // results standing for other inputs.
    if (v->value != value)
        MarkResultsOutOfDate();
    // Has to come after the comparison, which needs the old value.
    v->value = value;
    // Replaces what was typed by the value in the variable's own format.
    item.SetText(DiagramValueText(*v, value));
}

// Brings the input fields of a window up to date with their variables and removes those whose
// variable is gone. A true result means positions in the list have shifted.
bool RefreshWindowInputs(int windowIndex)
{
    bool deleted = false;
    // Runs backwards so that an erase moves just items that were already handled.
    for (std::size_t k = DiagramTextItems.size(); k-- > 0;) {
        TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() != windowIndex || t.Kind() != dtInput)
            continue;
        TVariableRec* v = DiagramItemVariable(t);
        if (!v) {
            DiagramTextItems.erase(DiagramTextItems.begin() + static_cast<std::ptrdiff_t>(k));
            deleted = true;
            continue;
        }
        // A drop-down shows the entry that was picked, which is handled by UpdateDiagramInputs and
        // ChooseDropDownEntry.
        if (t.HasDropDown())
            continue;
        if (v->stringVariable) {
            t.SetText(GetStringValue(RoundToInt64(v->value)));
        } else {
            // A variable that has no value yet shows its guess.
            const real shown = IsNotSet(v->value) ? real(v->guess) : v->value;
            t.SetText(FormatValueText(v->Format(), shown));
            t.SetValue(shown);
        }
    }
    return deleted;
}

// ---- Drop-downs.

void ApplyChoiceMarkers(const std::string& entry, bool toInput)
{
    const auto slashes = entry.find("//");
    if (slashes == std::string::npos)
        return;
    std::string rest = entry.substr(slashes + 2);
    while (!rest.empty()) {
        const auto first = rest.find_first_not_of(' ');
        // A rest of blanks becomes empty, and the loop then ends because no marker is found in it.
        rest = first == std::string::npos ? std::string() : rest.substr(first);
        const auto sep = rest.find(EquationSeparator);
        std::string part = sep == std::string::npos ? rest : rest.substr(0, sep);
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
        RemoveBlanks(part);
        const auto marker = part.find("=?");
        if (marker == std::string::npos)
            continue;
        const std::string name = UpperCase(part.substr(0, marker));
        // Handles the first item whose variable has the name and then stops; further items showing
        // the same variable keep their kind.
        for (TDiagramTextRec& t : DiagramTextItems) {
            TVariableRec* v = DiagramItemVariable(t);
            if (!v || UpperName(*v) != name)
                continue;
            if (toInput && t.Kind() == dtOutput) {
                t.SetKind(dtInput);
                // An output turned into an input needs a starting value: the variable's value, or
                // its guess if it has none yet.
                t.SetText(DiagramValueText(*v, IsNotSet(v->value) ? real(v->guess) : v->value));
                t.SetValue(IsNotSet(v->value) ? real(v->guess) : v->value);
            } else if (!toInput && t.Kind() == dtInput) {
                t.SetKind(dtOutput);
            }
            // The measured size belonged to the former kind of field, so the corner alone is kept.
            t.SetBounds({t.Bounds().left, t.Bounds().top, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
            break;
        }
    }
}

// Makes an entry the current one and switches the fields its markers name. The result is true when
// the old or the new entry had markers, so that the caller knows items may have changed between
// input and output.
bool ChooseDropDownEntry(int position, int choice)
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return false;
    TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(position)];
    if (choice < 0 || choice >= static_cast<int>(item.dropDownItems.size()))
        return false;
    // Taken before anything changes, because the old entry's markers are still needed to undo its
    // effect.
    const std::string previous = item.Text();
    const std::string chosen = item.dropDownItems[static_cast<std::size_t>(choice)];
    LastSolveSucceeded = 0;
    if (chosen != previous)
        MarkResultsOutOfDate();
    const bool before = previous.find("//") != std::string::npos;
    const bool after = chosen.find("//") != std::string::npos;
    // The old entry is undone before the new one is applied. A variable named in both thus ends as
    // an input; in the other order it would be turned back into an output.
    if (before)
        ApplyChoiceMarkers(previous, false);
    if (after)
        ApplyChoiceMarkers(chosen, true);
    TDiagramTextRec& again = DiagramTextItems[static_cast<std::size_t>(position)];
    again.SetDropDownChoice(static_cast<std::int16_t>(choice));
    again.SetText(chosen);
    again.SetValue(StoreStringValue(chosen));
    MarkDocumentChanged();
    return before || after;
}

// Loads the items from the variables' guesses. Drop-downs that no longer show the right entry are
// reported, not switched; the position and entry of each report fit the arguments of
// ChooseDropDownEntry.
std::vector<DropDownChange> UpdateDiagramInputs()
{
    std::vector<DropDownChange> changes;
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
        TDiagramTextRec& t = DiagramTextItems[k];
        if (t.Kind() != dtInput && t.Kind() != dtOutput)
            continue;
        TVariableRec* v = DiagramItemVariable(t);
        if (!v)
            continue;
        if (v->stringVariable) {
            t.SetValue(v->value);
        } else {
            t.SetValue(v->guess);
            // A numeric variable's value is overwritten by its guess. String variables keep their
            // value, which the drop-down lookup below reads.
            v->value = v->guess;
        }
        if (t.Kind() != dtInput)
            continue;
        if (!t.HasDropDown()) {
            t.SetText(DiagramValueText(*v, t.Value()));
            continue;
        }
        std::string s = GetStringValue(RoundToInt64(v->value));
        // Just the marker part is converted, so that it can match the entries of the list; the
        // text before the slashes may hold commas or points of its own.
        if (const auto slashes = s.find("//"); slashes != std::string::npos)
            s = s.substr(0, slashes + 2) + ConvertNumberSeparators(s.substr(slashes + 2));
        const auto found = std::find(t.dropDownItems.begin(), t.dropDownItems.end(), s);
        // A string that matches no entry leaves the drop-down as it was.
        if (found == t.dropDownItems.end())
            continue;
        const int entry = static_cast<int>(found - t.dropDownItems.begin());
        if (entry != t.DropDownChoice())
            changes.push_back({static_cast<int>(k), entry});
    }
    return changes;
}

// ---- Button records.

CalculateButtonInfo GetCalculateButton(int windowIndex)
{
    SyncDiagramWindows();
    const TDiagramTextRec& r =
        DiagramWindows[static_cast<std::size_t>(std::clamp(windowIndex, 0, DiagramWindowCount() - 1))].CalculateButton;
    CalculateButtonInfo info;
    info.action = std::clamp<int>(r.VariableNumber(), 0, 3);
    info.tableChoice = r.DropDownChoice();
    // Stored the other way round: bit 0 set means the confirmations are shown. A zeroed byte
    // therefore reads as skipping them.
    info.skipConfirmations = (r.U8(68) & 1) == 0;
    info.glyph = !r.Movable();
    return info;
}

void SetCalculateButton(int windowIndex, const CalculateButtonInfo& info)
{
    SyncDiagramWindows();
    TDiagramTextRec& r =
        DiagramWindows[static_cast<std::size_t>(std::clamp(windowIndex, 0, DiagramWindowCount() - 1))].CalculateButton;
    r.SetVariableNumber(S16(info.action));
    r.SetDropDownChoice(S16(info.tableChoice));
    r.SetU8(68, info.skipConfirmations ? 0 : 1);
    r.SetMovable(!info.glyph);
}

// A button keeps two texts in one field, divided by a character of code 1. "Next", the mark and
// "3" give the caption "Next" and the second text "3". Without a mark the whole text is the
// caption.
std::string RecordCaption(const TDiagramTextRec& r)
{
    const std::string t = r.Text();
    return t.substr(0, t.find('\x01'));
}

std::string RecordSecondText(const TDiagramTextRec& r)
{
    const std::string t = r.Text();
    const auto mark = t.find('\x01');
    // No mark and a mark with nothing after it give the same empty result.
    return mark == std::string::npos ? std::string() : t.substr(mark + 1);
}

void SetRecordTexts(TDiagramTextRec& r, const std::string& caption, const std::string& second)
{
    // Link and help buttons keep the mark even when the second text is empty; other kinds then
    // store the caption alone.
    if (second.empty() && r.Kind() != dbLink && r.Kind() != dbHelp)
        r.SetText(caption);
    else
        r.SetText(caption + '\x01' + second);
}

// Builds a record and returns it; adding it to DiagramButtonList is left to the caller. Kind 0
// gives a plot button, 1 a link and any other number a print button.
TDiagramTextRec NewProgramButton(int buttonKind, int windowIndex)
{
    TDiagramTextRec b;
    b.bytes.fill(0);
    b.SetKind(buttonKind == 0 ? dbPlotAccess : buttonKind == 1 ? dbLink : dbPrint);
    b.SetDropDownChoice(S16(windowIndex));
    b.SetBounds({10, 10, 85, 35});
    b.SetFramed(true);
    b.SetMovable(true);
    return b;
}

// Buttons in DiagramButtonList keep their window in the drop-down choice, not in the window index
// that texts use. Calculate buttons differ: there the drop-down choice holds the table choice, so
// this must not be used on them.
int ButtonWindow(const TDiagramTextRec& b)
{
    return b.DropDownChoice();
}

// The tag shares the variable number field; for links it tells the sort of link, such as one to a
// child window.
int ButtonTag(const TDiagramTextRec& b)
{
    return b.VariableNumber();
}

void SetButtonTag(TDiagramTextRec& b, int tag)
{
    b.SetVariableNumber(S16(tag));
}

int ButtonImage(const TDiagramTextRec& b)
{
    return b.FormattedChoices();
}

void SetButtonImage(TDiagramTextRec& b, int image)
{
    b.SetFormattedChoices(S16(image));
}

// Returns the width a button needs for its caption in a fixed bold font. Four blanks give room at
// the sides, and a glyph takes 20 more.
int SizeButtonCaption(DrawCanvas& canvas, const std::string& caption, bool glyph)
{
    // The canvas belongs to the caller, so its font is put back after measuring.
    const CanvasFont saved = canvas.Font();
    CanvasFont f;
    f.face = "MS Sans Serif";
    f.height = 11;
    f.bold = true;
    canvas.SetFont(f);
    const int width = canvas.TextWidth(caption + "    ") + (glyph ? 20 : 0);
    canvas.SetFont(saved);
    return width;
}

// ---- Macro arguments.

MacroTarget ParseMacroTarget(const std::string& target)
{
    MacroTarget result;
    const std::string upper = UpperCase(target);
    const auto at = upper.find(".KMF");
    if (at == std::string::npos) {
        result.message = 625;
        return result;
    }
    result.file = upper.substr(0, at + 4);
    TrimBlanks(result.file, 4096);
    std::string rest = upper.substr(at + 4);
    TrimBlanks(rest, 4096);
    // Other settings of ArgumentSeparator leave the blank as the one divider.
    const bool separatorCounts = ArgumentSeparator == ',' || ArgumentSeparator == ';';
    std::string current;
    int brackets = 0;
    auto finish = [&]() {
        // Empty pieces are dropped, so a comma followed by a blank divides once and not twice.
        if (!current.empty())
            result.arguments.push_back(current);
        current.clear();
    };
    for (char c : rest) {
        // Parentheses stop the parsing with message 16. The piece being read is thrown away, while
        // arguments finished earlier stay in the result.
        if (c == '(' || c == ')') {
            result.message = 16;
            current.clear();
            break;
        }
        if (c == '[')
            ++brackets;
        else if (c == ']' && brackets > 0)
            --brackets;
        // Inside brackets the separator belongs to the argument, so X[1,2] stays whole; a blank
        // divides even there.
        if (c == ' ' || (separatorCounts && c == ArgumentSeparator && brackets == 0)) {
            finish();
            continue;
        }
        current += c;
    }
    finish();
    TModuleRec* saved = CurrentModule;
    // Names are meant to be found in the main module whichever module is current, so that one is
    // put in place for the lookup and the old one restored afterwards.
    CurrentModule = MainModule;
    for (std::string& a : result.arguments) {
        // Just arguments starting with a letter can be names; the check for capitals suffices
        // because the text was converted above. Numbers, and names that are not found, are passed
        // on as they stand.
        if (a.empty() || a[0] < 'A' || a[0] > 'Z' || !MainModule)
            continue;
        const int n = FindVariableByName(a);
        if (n >= 1 && n <= MainModule->variableCount) {
            const TVariableRec* v = MainModule->Variable(n);
            a = FormatValueText(v->Format(), v->value);
        }
    }
    CurrentModule = saved;
    return result;
}

} // namespace kav
