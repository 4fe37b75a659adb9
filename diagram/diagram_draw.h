// Drawing of a diagram window's text items, input and output fields,
// drop-down choices and drawn objects on a canvas, with the measuring that
// hit tests, the in-place edit and the window's extent rely on. The same code
// draws on the screen, a printed page, a picture for the clipboard and the
// recording canvas of the tests; only the drawing state differs.
//
// Round means the nearest integer with halves to the even neighbour; integer
// divisions truncate toward zero.
#pragma once

#include "compiler/problem_model.h"
#include "diagram/diagram_records.h"
#include "runtime/display_names.h"

#include <cstdint>
#include <functional>
#include <string>

namespace kav {

// How diagrams are drawn now: the program-wide drawing scale (1 on the
// screen and in pictures, the printer multiple while printing) and the modes.
struct DiagramDrawState {
    real PictureScale = 1;
    bool Printing = false;
    bool PrintPreview = false;
    // Drawing into a picture: drop-downs are drawn as text, no selection marks.
    bool PictureMode = false;
    // Measuring without drawing.
    bool LayoutPass = false;
};
inline DiagramDrawState DiagramDraw;

// Whether text is drawn with its mark-up (the "Display subscripts and Greek
// symbols" preference).
bool DiagramFormattedDisplay();
// Whether the variables hold the results of the last complete calculation.
bool DiagramSolutionCurrent();

// One diagram window being drawn.
struct DiagramTarget {
    DrawCanvas* canvas = nullptr;
    std::int16_t windowIndex = 0;
    bool designMode = false;
    int scrollX = 0, scrollY = 0;
    // Bounding rectangle of everything drawn (grown by SetMinMax).
    CanvasRect extent{};
    // The part a window's paint draws: a picture object wholly outside it
    // is not drawn (it still counts in the extent). Empty: all of it.
    CanvasRect visible{};
    // The width of an item's drop-down control (0 when the window has none).
    std::function<int(const TDiagramTextRec&)> dropDownWidth;
    // Places the item's drop-down control at (x, y) in client coordinates.
    std::function<void(const TDiagramTextRec&, int x, int y)> placeDropDown;

    // Grows the extent to include the point (not while printing); a
    // negative left or top becomes 0.
    void SetMinMax(int x, int y);
};

// The colour of a stored colour value, black while printing without colour.
RGBColor DiagramInk(std::uint32_t storedColour);

// The variable of an input or output field, null when its number is outside
// 1 to the main program's variable count.
TVariableRec* DiagramItemVariable(const TDiagramTextRec& item);

// The text of a value in a variable's display format (a string variable's string).
std::string DiagramValueText(const TVariableRec& v, real value);

// The units text of a field: a string variable's name resolved to its text,
// "^" written as a superscript with the mark-up on.
std::string DiagramUnitsText(const TVariableRec& v);

// The text an output field shows: the formatted value ("????" without a
// valid variable, or for a variable not in the equations after a
// calculation); grey markers (character 1) round it while no solution is
// current; units and name as the item asks.
std::string OutputFieldText(const TDiagramTextRec& item);

// Width and height of a text in the canvas's font; the width leaves out the
// mark-up characters when the mark-up is drawn.
int DiagramTextWidth(DrawCanvas& canvas, const std::string& text);
int DiagramTextHeight(DrawCanvas& canvas, const std::string& text);

// Selects an item's font (at the drawing scale) and its text colour.
void SelectItemFont(DrawCanvas& canvas, const TDiagramTextRec& item, real scale);

// Draws and measures one text item: rewrites its Bounds right and bottom,
// NameWidth and UnitsWidth, and grows the target's extent.
void DrawTextItem(DiagramTarget& target, TDiagramTextRec& item);

// Fills an opaque item's rectangle (enlarged by 2) with its fill colour.
void FillText(DrawCanvas& canvas, const TDiagramTextRec& item);
// The frame 2 pixels outside an item's rectangle.
void BoxText(DrawCanvas& canvas, const TDiagramTextRec& item);

// Draws one drop-down entry with its mark-up from (left, top): the part
// from "//" on is never shown. Returns the drawn width + 2. grey draws in
// grey (a window in design mode).
int DrawChoiceText(DrawCanvas& canvas, const std::string& text, int left, int top, RGBColor colour, bool grey);

// ---- Drawn objects (lines, rectangles, ellipses, pictures).

// Rebuilds an object's grab squares from its points.
void MakeCorners(TObjectItemRec& o);
// Draws the objects of a window (only the selected ones when asked), in
// list order; dragging hides the grab squares.
void DrawDiagramObjects(DiagramTarget& target, bool selectedOnly, bool dragging);

// The selection frame: a red dotted rectangle round r (normalised, widened
// to at least 4 by 5 pixels).
void FrameSelectedText(DrawCanvas& canvas, CanvasRect r);

} // namespace kav
