#include "diagram/diagram_records.h"

#include "diagram/diagram_services.h"
#include "runtime/picture_decoder.h"

#include <algorithm>

namespace kav {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

TDiagramTextRec ButtonRecord(std::uint8_t kind, const char* caption, std::int16_t left, std::int16_t top,
                             std::int16_t windowIndex)
{
    TDiagramTextRec b;
    b.bytes.fill(0);
    b.SetKind(kind);
    b.SetBounds({left, top, static_cast<std::int16_t>(left + 75), static_cast<std::int16_t>(top + 25)});
    b.SetWindowIndex(windowIndex);
    b.SetHidden(true);
    b.SetText(caption);
    return b;
}

} // namespace

TDiagramTextRec::TDiagramTextRec()
{
    // What a new record holds before its maker sets it: the scratch bounds
    // of the in-memory record, not measured.
    SetSavedBounds({25, 50, kNotMeasured, kNotMeasured});
}

void TDiagramTextRec::SetText(std::string_view s)
{
    SetShortString(75, 255, s);
    SetTextLength(static_cast<std::int16_t>(U8(75)));
}

TDiagramTextRec NewDiagramTextItem(std::int32_t kind, std::int16_t windowIndex)
{
    TDiagramTextRec t;
    t.SetKind(kind);
    t.SetBounds({25, 50, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
    t.SetValue(NotSetValue);
    t.SetColourIndex(0);
    t.SetFontSize(12);
    t.SetFontNumber(1);
    t.SetMovable(true);
    t.SetWindowIndex(windowIndex);
    t.SetTextColour(0);
    t.SetFillColour(kWhite);
    return t;
}

TLongRect THotAreaRec::Area() const
{
    const TSmallRect r = Record.Bounds();
    return {r.left, r.top, r.right, r.bottom};
}

std::string THotAreaRec::HomeCaption() const
{
    const std::string t = HomeUp.Text();
    return t.substr(0, t.find('\x01'));
}

std::string THotAreaRec::UpCaption() const
{
    const std::string t = HomeUp.Text();
    const auto mark = t.find('\x01');
    return mark == std::string::npos ? std::string() : t.substr(mark + 1);
}

void PlaceHomeUpButtons(THotAreaRec& area)
{
    const int clientRight = std::max(area.WindowWidth() - 8, 160);
    const int clientBottom = std::max(area.WindowHeight() - 27, 60);
    TSmallRect home = area.HomeUp.Bounds(), up = area.HomeUp.SavedBounds();
    auto rect = [](int l, int t, int r, int b) {
        return TSmallRect{static_cast<std::int16_t>(l), static_cast<std::int16_t>(t), static_cast<std::int16_t>(r),
                          static_cast<std::int16_t>(b)};
    };
    if (home.left == 0 && home.top == 0)
        home = rect(clientRight - 80, clientBottom - 30, clientRight - 5, clientBottom - 5);
    if (up.left == 0 && up.top == 0)
        up = rect(home.left - 85, home.top, home.left - 5, home.bottom);
    area.HomeUp.SetBounds(home);
    area.HomeUp.SetSavedBounds(up);
}

THotAreaRec NewHotArea(const std::string& name, const TLongRect& area, std::int32_t parentIndex)
{
    THotAreaRec h;
    h.Record.bytes.fill(0);
    h.Record.SetText(name);
    h.Record.SetBounds({static_cast<std::int16_t>(area.left), static_cast<std::int16_t>(area.top),
                        static_cast<std::int16_t>(area.right), static_cast<std::int16_t>(area.bottom)});
    h.Record.SetVariableNumber(static_cast<std::int16_t>(parentIndex));
    h.Record.SetDropDownChoice(-1);
    h.Record.SetWindowIndex(drHotArea);
    h.Record.SetSelected(true);
    // The child window: 400 x 200 client area, tool bar at 325, 15, hidden.
    h.Record.SetHeaderI16(27, 20);
    h.Record.SetHeaderI16(29, 20);
    h.Record.SetHeaderI16(31, 408);
    h.Record.SetHeaderI16(33, 227);
    h.Record.SetHeaderI16(55, 325);
    h.Record.SetHeaderI16(57, 15);
    h.HomeUp.bytes.fill(0);
    h.HomeUp.SetVariableNumber(static_cast<std::int16_t>(parentIndex));
    h.HomeUp.SetWindowIndex(drHomeUp);
    h.HomeUp.SetHeaderI16(55, 325);
    h.HomeUp.SetHeaderI16(57, 15);
    h.HomeUp.SetText(std::string("Home") + '\x01' + "Up a Level");
    PlaceHomeUpButtons(h);
    return h;
}

TDiagramTextRec DefaultCalculateButton(std::int16_t windowIndex)
{
    TDiagramTextRec b = ButtonRecord(dbCalculate, "Calculate", 140, 80, windowIndex);
    // The window's tool bar (left, top, right, bottom) at 325, 15.
    PutSmallRect(b.bytes.data() + 27, {325, 15, 325, 15});
    return b;
}

TDiagramTextRec DefaultHelpButton(std::int16_t windowIndex)
{
    return ButtonRecord(dbHelp, "Help", 60, 80, windowIndex);
}

TDiagramTextRec DefaultSaveButton()
{
    return ButtonRecord(dbSave, "Save", 10, 80, 0);
}

TDiagramTextRec DefaultLoadButton()
{
    return ButtonRecord(dbLoad, "Load", 10, 110, 0);
}

void ClearDiagramModel()
{
    DiagramTextItems.clear();
    DiagramObjectItems.clear();
    HotAreaList.clear();
    DiagramButtonList.clear();
    DiagramWindows.assign(1, TDiagramWindowRec{});
    DiagramWindows[0].CalculateButton = DefaultCalculateButton(0);
    DiagramWindows[0].HelpButton = DefaultHelpButton(0);
    DiagramSaveButton = DefaultSaveButton();
    DiagramLoadButton = DefaultLoadButton();
    ShowEmptyDiagramHint = true;
    // A new document's pictures are decoded against a budget of their own.
    DocumentPictures().Reset();
}

bool DiagramHasInput()
{
    for (const TDiagramTextRec& item : DiagramTextItems)
        if (item.Kind() == dtInput)
            return true;
    return false;
}

void ResetDiagram()
{
    ClearDiagramModel();
    if (ResetDiagramWindow)
        ResetDiagramWindow();
}

} // namespace kav
