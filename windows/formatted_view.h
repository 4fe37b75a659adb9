// The Formatted Equations window without its widgets: the compiled problem
// typeset as mathematics on a DrawCanvas. Three layers share one object:
//   - the drawing primitives (pen in layout units, fonts by size and style,
//     names with subscripts, Greek letters and accents, header lines),
//   - the typesetter, which walks an equation's postfix code with a stack of
//     box lists (doFormatEqn) and draws a list (DrawFormattedEqn),
//   - the whole window: Functions, Procedures, Modules, the main program and
//     the comments marked for display, with selection and dragging.
// The window (windows/ui) hands it the canvas, the scroll position and the
// client size; printing hands it a print target.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/display_names.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kav {

// What the window says while the equations compiled last are forgotten.
inline constexpr const char* kNotCompiledText =
    "The equations are not compiled: Check/Format (Ctrl+K) compiles them.";

struct TCommentRec;

// The name of an external function (procedure false) or procedure by its
// serial number; installed by the library loader. Without it, or for an
// unknown number, the typesetter writes "????".
inline std::string (*ExternalRoutineName)(bool procedure, std::int32_t serial) = nullptr;
struct TFunctionRec;

// Box kinds of the typesetter.
enum LayoutBoxKind : std::int32_t {
    bkText = 0,
    bkFractionLine = 1,  // -1 marks the widest line of a list (its axis)
    bkRoot = 2,
    bkOpenBracket = 3,
    bkCloseBracket = 4,
    bkOpenBracket2 = 5,
    bkCloseBracket2 = 6,
    bkBar = 7,
    bkIntegral = 8,
    bkSum = 9,
    bkProduct = 10,
    bkPi = 13,
    bkFractionGroup = 14,
    bkExponentNumber = 19,  // a number written with E: drawn as x10 with a raised power
    bkBreak = 20,           // text where a long printed equation may be broken
};

// Font styles of boxes: 0 normal, 1 bold, 2 italic, 3 bold italic, 4 underlined, 5 Symbol.
constexpr int kSymbolStyle = 5;

// Operator marks beside the operator codes (4..8): 11 inline slash, 1 fraction
// line, 12 / -12 on the first / last box of an exponent.
constexpr std::int32_t kMarkInlineSlash = 11;
constexpr std::int32_t kMarkFractionLine = 1;
constexpr std::int32_t kMarkExponentFirst = 12;
constexpr std::int32_t kMarkExponentLast = -12;

struct TLayoutBoxRec {
    std::string text;            // name notation; every "-" stored as character 150
    std::int32_t size = 0;       // font size in 1/96 inch; -1 a group box
    std::int32_t style = 0;
    std::int32_t face = 1;
    bool greekSubscript = false;
    bool greekSecondSubscript = false;
    std::int32_t kind = bkText;
    std::int32_t mark = 0;
    // A one-box exponent is its own first and last box: it carries 12 and this.
    bool exponentEnd = false;
    TLongRect rect;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool functionName = false;
    bool blockOpener = false;
    std::int32_t indent = 0;
    bool operatorEndsSubscript = false;

    bool IsGroup() const { return size == -1; }
};
using BoxList = std::vector<TLayoutBoxRec>;

// One drawn equation, header line or end line, for selection and dragging.
// It names its item by numbers, read again at each use: the next compile,
// solve or reset frees the records, the next drawing makes the hits anew.
struct TEquationHitRec {
    TLongRect rect;              // layout coordinates, without the item's drag offset
    std::int32_t equation = 0;   // > 0 an equation: its place in its list (1 the first); 0 a header or End line
    // A header +n of FunctionTable entry n, -n its End line; an equation: the
    // Function whose statement it is, 0 for an equation of a unit.
    std::int32_t function = 0;
    std::int32_t module = 0;     // equation: its unit; header +m, END line -m
};

// What a print pass needs of the print engine.
struct TFormattedPrintTarget {
    int pixelsPerInchX = 300;
    int pixelsPerInchY = 300;
    int pageHeight = 3300;       // printer pixels
    int pageWidth = 2550;
    int linesPerPage = 60;
    int lineHeight = 50;         // printer pixels of one print line
    int leftMargin = 150;
    int rightMargin = 150;
    int fontSizeCode = 0;        // the print font size preference, 0..6
    int currentLine = 0;         // print line, read and written back
    int lastPage = 9999;         // the last page requested
    int page = 1;
    bool inColor = true;
    // Starts a new page and returns the print line after its header.
    std::function<int()> newPage;
};

// Whether an equation's text holds INTEGRAL with a "/" in its third or later
// argument: the typesetter then writes divisions in line until the integral.
bool IntegralLimitHasDivision(const std::string& text);

class TFormattedView {
public:
    TFormattedView();

    // ---- targets and units ----
    DrawCanvas* canvas = nullptr;
    TFormattedPrintTarget* print = nullptr;  // the print pass in progress
    bool printing = false;
    bool copying = false;
    bool clearSelection = false;
    int LayoutUnitX = 1;
    int LayoutUnitY = 1;
    int LayoutLineStep = 13;
    int screenPixelsPerInch = 96;

    // ---- pen and fonts ----
    int penX = 0, penY = 0;
    int verticalScale = 1;
    int MaxX = 0;
    int faceNumber = 1;
    int baseSize = 13;
    int H = 15;                 // height of "Hg" in the base font
    int indentStep = 21;
    int currentSize = 13;
    int currentStyle = 0;
    int penWidth = 1;

    void MoveTOSK(int x, int y);
    void MoveSK(int dx, int dy);
    void LineToSK(int dx, int dy);
    void ShiftV(BoxList& list, int dy) const;
    void ShiftH(BoxList& list, int dx) const;
    void InverttheRect(const TLongRect& r, int dx, int dy);

    void SetupFonts();
    void TextSizeStyle(int size, int style);
    int StringWidth(const std::string& text);
    int GetFontHeight(const std::string& text);
    int GetWidth(const BoxList& list);
    int GetHeight(const BoxList& list) const;

    void DrawString(const std::string& text);
    void DrawUnderScoreString(std::string text, int size, int style, int boxKind, bool commaSpacing,
                              bool greekSubscript, bool greekSecondSubscript, bool operatorEndsSubscript);
    void DrawFuncName(std::string name, int style);
    void DrawFuncHeader(bool isHeader, int x, std::int32_t function);
    void DrawBlockHeader(bool isHeader, int x, int y);
    int LineStepCount(int dy) const;
    void AdvanceLayoutY(int dy);
    static std::string MarkSuperscripts(std::string text, std::size_t limit);
    static std::string ReplaceInName(std::string text, std::size_t limit, char old, const std::string& replacement);

    // ---- typesetting ----
    std::vector<TEquationHitRec> EquationHitList;
    std::int32_t IfDepth = 0;
    std::int32_t PendingElseLabel = 0;
    std::int32_t PendingUntilLabel = 0;
    bool inlineDivision = false;
    // The outputs of a Procedure call being collected (1..1000), and the
    // entries of a Module or external procedure call being collected.
    std::array<std::string, 1001> procedureOutputs;
    std::vector<BoxList> moduleCallEntries;
    std::vector<BoxList> externalCallEntries;

    TLayoutBoxRec NewLayoutBox(const std::string& text, int size, int style);
    // The list's vertical alignment line; marks the widest fraction line -1.
    int BoxListAxis(BoxList& list) const;
    void AlignBoxAxis(BoxList& a, BoxList& b) const;
    static void AppendBoxList(BoxList& list, BoxList tail);
    void WrapInGroup(BoxList& list) const;
    void AddBrackets(BoxList& list);
    static void ClearSpacingKind(BoxList& list);
    static bool NeedsBrackets(const BoxList& list);
    // The union of the boxes of positive size (exponents left out when asked).
    static TLongRect ListBounds(const BoxList& list, bool withoutExponents);
    // The right edge of a list: the right of its group box, or of its rightmost box
    // when boxes were appended after the group was made.
    static int RightEdge(const BoxList& list);
    static int LeftEdge(const BoxList& list) { return list.empty() ? 0 : list.front().rect.left; }

    // The equation laid out at line position y; empty when it shows nothing
    // or on an error (left in ErrorState). bodyKind: the Function or
    // Procedure whose statement it is (> 0), else 0.
    BoxList doFormatEqn(HEquation equation, int y, std::int32_t bodyKind);
    void DrawFormattedEqn(const BoxList& list, int x, HEquation equation, int& bracketCounter, int y);
    // The text of a constant as the typesetter writes it.
    static std::string FormatConstantText(real value);

    // ---- the whole window ----
    int linePosition = 5;        // the current line position (layout units)
    int lastContentHeight = 0;   // y reached by the last full paint
    TLongRect lastCommentRect{9999, 9999, 0, 0};
    bool colourComments = true;
    int pageHeight = 32000;
    int pageWidth = 999999;
    int leftMarginScreen = 0;
    int rightMarginScreen = 40;
    int clientWidth = 400, clientHeight = 300;
    int scrollX = 0, scrollY = 0;
    bool shiftHeld = false;
    // Set by a drawing.
    int verticalRange = 0;
    int horizontalRange = 0;
    bool closeRequested = false;  // an error was reported: the window closes

    // Lays out and draws everything visible in the clip rectangle (layout
    // coordinates); an empty clip lays out everything.
    void DrawFormatEqns(const TLongRect& clip);
    // The paint of the window on its canvas for the current scroll position.
    void Paint(DrawCanvas& target);
    // Two passes of a copy: the first measures (returns the picture's size),
    // the second draws the selected items into the picture and clears their selection.
    void MeasureCopy(DrawCanvas& measuring, int& width, int& height);
    void PaintCopy(DrawCanvas& target);
    // A print pass on the print engine's canvas.
    void Print(DrawCanvas& target, TFormattedPrintTarget& printTarget);

    // Selection and dragging (layout coordinates).
    struct DragState {
        bool boxDrag = false;
        bool commentDrag = false;
        std::size_t hit = 0;         // index into EquationHitList
        std::int32_t comment = 0;    // place in CommentList (1 the first)
        int startX = 0, startY = 0, lastX = 0, lastY = 0;
    } drag;
    void MouseDown(int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(int x, int y);
    // The outline of the item being dragged, moved by the drag so far.
    bool DragOutline(CanvasRect& r) const;
    // The equation (or nothing) under a right click, for the Equations window.
    HEquation EquationAt(int x, int y) const;
    // The equation a hit names, found again in its list; none for a header,
    // or when the list no longer reaches that place.
    HEquation HitEquation(const TEquationHitRec& hit) const;
    // The records drawn were freed (the problem was reset): the hits of the
    // last drawing and a drag in progress name nothing any more.
    void ForgetRecords();
    void SelectAll(int visibleTop, int visibleBottom);
    void UnselectAll();
    bool IsSelected() const;
    // Forgets the state of the last paint (the window's activation).
    void Activate();

private:
    // Layout-pass state.
    struct Pass;
    Pass* pass_ = nullptr;
    int bracketCounter_ = 0;

    void SelectStyleFont(int size, int style);
    CanvasFont MakeFont(int size, int style) const;
    int PixelsPerInchY() const;
    int PixelsPerInchX() const;

    // Layout helpers (formatted_layout.cpp / formatted_calls.cpp).
    BoxList Pop();
    void Push(BoxList list);
    BoxList NameBox(const std::string& stored, bool fromRoutine);
    BoxList LayoutBinary(std::int32_t code, BoxList left, BoxList right);
    BoxList LayoutFraction(BoxList numerator, BoxList denominator);
    BoxList LayoutPower(BoxList base, BoxList exponent);
    BoxList LayoutNegate(BoxList operand);
    BoxList LayoutAbs(BoxList operand);
    BoxList LayoutSqrt(BoxList operand);
    BoxList LayoutFunction1(const std::string& name, BoxList argument, int style = 1);
    BoxList LayoutFunction2(const std::string& name, BoxList a, BoxList b, bool separator = true);
    BoxList LayoutFunction3(const std::string& name, BoxList a, BoxList b, BoxList c);
    BoxList NameBeforeBrackets(const std::string& name, BoxList args, int style, bool functionName);
    BoxList SeparatorBox(int size);
    void PlaceAfter(BoxList& list, BoxList tail, int gap, bool align);
    bool DoOperand(std::int32_t code);
    bool DoFunction(std::int32_t code);
    bool SubCode(int& value, bool nilWhenNotNumber);
    bool TopNumber(int& value);
    bool PopCountedArguments(std::vector<BoxList>& args, int& tag);
    void StatementKeyword(const std::string& keyword, int indentTimes2);
    BoxList LayoutCall(const std::string& name, const std::string& prefix, int inputs, bool separateOutputs,
                       int outputs, bool& stop);
    void LayoutProperty(std::int32_t code);
    void LayoutListFunction();
    void LayoutArrayElement();
    void LayoutLookup(std::int32_t code);
    void LayoutInterpolate();
    void LayoutIntegral();
    void LayoutSumProduct(std::int32_t code);
    void LayoutMessageCall();
    void LayoutRelation();
    void LayoutUserFunction();
    void LayoutModuleCall(bool header);
    void LayoutExternalProcedure();
    void LayoutExternalFunction();
    void LayoutConvert();
    void LayoutTableValue();
    void AppendDuplicateRanges(BoxList& list, HEquation generated);
    void FixArrayDotDot(TLayoutBoxRec& box, std::int32_t code);
    std::string LookupTableName(int number);
    std::string LookupColumnName(int table, const std::string& text);
    std::string ConstantNumberText(const BoxList& list, bool& ok) const;

    // Window helpers (formatted_view.cpp).
    void DrawEquationList(HEquation first, std::int32_t bodyKind, const TLongRect& clip, bool everything);
    void DrawComments(std::int32_t upTo, const TLongRect& clip);
    void DrawOneComment(TCommentRec& c, int x, int y);
    void DrawCommentText(TCommentRec& c, const std::string& text, int left, int indent);
    void SetCommentFont(const TCommentRec& c, bool small);
    void DrawWrappedEquation(BoxList& list, int x, HEquation equation, int limit);

    // Per-pass state of the window drawing.
    std::string equationText_;
    std::vector<int> lineStarts_;   // offsets where the text's lines begin
    // The 0-based text line of an offset of the Equations text.
    int LineOf(std::int32_t offset) const;
    TCommentRec* commentCursor_ = nullptr;
    int leftX_ = 10;
    // Whether an equation was drawn yet in the list being drawn, the text
    // line it stands on, and its rectangle in window coordinates.
    bool previousDrawn_ = false;
    int previousLine_ = -1;
    TLongRect previousRect_;
    int previousX_ = 0;
    bool lineAdvancePending = false;
    int commentOffset_ = 0;
    int commentOnNextLine_ = -1;   // the text line of a comment drawn before its line's equation
    int besideCommentRight_ = 0;   // the right of a comment drawn beside the previous equation
};

} // namespace kav
