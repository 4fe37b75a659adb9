// The Solution window without its widgets: what it lists of the last
// calculation and where, drawn on a DrawCanvas; the selection of variables
// by mouse; copying, saving and the format undo. The window (windows/ui)
// hands it the canvas, the scroll position and the client size.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/display_names.h"
#include "windows/display_fonts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// What the Solution window says while nothing calculated stands for the
// problem (before a calculation, after a compile of other equations, after
// one that never ran).
inline constexpr const char* kNoResultsText = "No calculation has been made for the equations as they stand.";

// Ticks at the start and the end of the last calculation; the Calculate
// commands set them around the solve.
inline std::uint32_t CalculationStartTick = 0;
inline std::uint32_t CalculationEndTick = 0;
// A dialog that a calculation waits on (the Min/Max and uncertainty
// settings) stops the clock of the calculation time: the wait moves
// CalculationStartTick on by its length. Resuming when not paused does nothing.
void PauseCalculationClock();
void ResumeCalculationClock();

// What the results windows read of a minimisation or maximisation; the
// Min/Max analysis fills it (done is cleared by every Solve).
struct MinMaxResultInfo {
    bool done = false;
    bool maximized = false;
    std::int32_t variable = 0;
    std::vector<std::int32_t> independents;
};
inline MinMaxResultInfo MinMaxResults;

// What the results windows read of an uncertainty propagation; the analysis
// fills it (shown is cleared by every Solve).
struct UncertaintyResultInfo {
    bool shown = false;
    std::int32_t calculated = 0;
    std::vector<std::int32_t> measured;
    std::vector<real> partials;  // one per measured variable
};
inline UncertaintyResultInfo UncertaintyResults;

// One entry of the format undo: a variable's style code and number format
// before Format Selected Variables changed them. The variable is named by
// numbers, its unit's and its own, and found again by the undo.
struct FormatUndoEntry {
    std::int32_t unit = 0;
    std::int32_t variable = 0;
    std::int16_t code = 0;
    NumberFormat format;
};

// Whether complex mode is on for the problem.
bool ComplexModeOn();
// A variable that the Arrays window lists (an element of an array).
bool IsArrayElement(const TVariableRec& v);
// "@" module "\" instance "." name: false for any other name.
bool ParseInstanceName(const std::string& name, std::int32_t& module, std::int32_t& instance);
// "Unit Settings: [C]/[kPa]/[kg]/[degrees]", or the angle line of complex mode.
std::string UnitSettingsText();
// Tenths of a second with the locale's separator and " sec": 2345 ms gives "2.3 sec".
std::string CalculationTimeText(std::uint32_t elapsedMs);
// The value of a complex variable: rectangular "1 + 2 i" or polar with the
// angle sign stored as "<" (form 1 degrees, 2 radians).
std::string ComplexValueText(real re, NumberFormat reFormat, real im, NumberFormat imFormat, int complexForm);
// Whether the Solution window has anything to show.
bool VarinSolution();

// The print engine's six fonts as a display font set.
DisplayFontSet PrintFontSet();

class TSolutionView {
public:
    TSolutionView();
    virtual ~TSolutionView() = default;

    // Fields of the window.
    std::int32_t TabState = -1;
    std::uint32_t LastTextWidth = 0;
    std::int32_t LastTextY = 0;
    std::int32_t UncertaintyIndex = 0;
    bool Copying = false;
    bool SelectAllPending = false;
    int ClickX = 0, ClickY = 0;
    std::int32_t LastSelectedVariable = 0;
    std::int32_t LastSelectedUnit = 0;
    std::string SelectedTab = "Main";
    bool UnitListed = false;
    real Scale = 1;
    std::int32_t TopOffset = 5;
    bool ColoursOn = true;
    std::vector<FormatUndoEntry> FormatUndoList;

    // The drawing in progress.
    DrawCanvas* canvas = nullptr;
    DisplayFontSet fonts;
    int LinePitch = 18;
    int lineCounter = -1;      // the current line (the print engine's counter on the screen)
    bool printing = false;
    int printRunState = 0;     // above 1: a cancelled preview ends the listing loops
    bool shiftHeld = false;
    bool ctrlHeld = false;
    int scrollX = 0, scrollY = 0;
    int clientWidth = 400, clientHeight = 300;
    int panelHeight = 27;
    bool panelVisible = false;
    std::string tabCaption = "Main";  // the caption of the selected tab
    // Set by a drawing.
    int verticalRange = 0;
    int horizontalRange = 0;
    bool arraysLeft = false;

    // Draws everything as the paint event does, for a client area at that
    // scroll position.
    void Paint(DrawCanvas& target);
    // Lays out and draws everything for a width of W characters.
    void DisplaySolution(int widthChars);
    // Whether the current line is drawn (lines outside the view are only counted).
    virtual bool OktoPrint() const;
    // Moves down n lines; while printing the print engine counts them (and
    // starts new pages).
    void AdvanceLines(int n);
    // The listing goes on: not stopped by a cancelled preview.
    bool RunGoesOn() const;
    // Draws the listing on the print engine's canvas from its current line.
    void Print();
    // Draws one string at a column and a line in a style (Algorithms).
    // The partial-derivative sign of the uncertainty results.
    void PartialSign(int column, int row);
    void WriteStr(int column, int row, int foreground, int background, int style, const std::string& text);
    int TextWidthP(const std::string& text);

    // The text of Copy: one line per listed variable (CR LF line ends).
    std::string CopyText() const;
    // Writes the solution as text; false with the system's message in error
    // when the file cannot be written (nothing is then left half-written).
    bool SaveSolution(const std::string& path, bool append, std::string& error) const;

    // The variable whose hit rectangle holds the point (drawing coordinates),
    // searched in each Module first when the local values are shown, then in
    // the main program.
    TVariableRec* HitVariable(int x, int y, std::int32_t& unit, std::int32_t& number) const;
    // A left-button press at the point: toggles the selection of the variable
    // there, or unselects everything.
    void ToggleSelectionAt(int x, int y);
    // The variable the format dialog opens for after a double click (0 none),
    // with its unit.
    std::int32_t VariableForFormat(std::int32_t& unit) const;
    // Enter: the last selected variable when still selected, else the first
    // selected variable of CurrentModule.
    std::int32_t VariableForEnter(std::int32_t& unit) const;
    void Unselect();
    // The next drawing selects every variable it lists.
    void SelectAll();
    // Exchanges each saved format with the variable's (a second undo redoes).
    void doUndo();
    // After the Preferences dialog: scroll positions and counters reset.
    void ResetDisplay();
    // The records drawn were freed; with wholeProblem the variables the
    // format undo names are gone with them.
    void ForgetRecords(bool wholeProblem);

    // The captions of the tabs: "Main", the Functions and Procedures with
    // local variables, the listed Modules.
    static std::vector<std::string> TabCaptions();

protected:
    int leftColumn_ = 2;
    int charWidth_ = 7;       // the width of a column: the screen's or the printer's character
    int xOrigin_ = 0;
    int hitHeight_ = 18;
    int columnWidth_ = 1;
    int columnCount_ = 1;

    const CanvasFont& FontForStyle(int style) const;
    void ListLocalVariables(int widthChars);
    // Lists the variables of a unit (or of one instance of a Module); true
    // when something was listed.
    bool ListUnitVariables(TModuleRec& unit, int widthChars, TModuleRec* instanceModule, int instance);
    // Draws one variable at a column; the column after it is returned.
    void DrawItem(TModuleRec& unit, std::int32_t number, TVariableRec& v, int column, int measured);
    int DrawVariableName(int column, int row, const std::string& name, int foreground, int background, int style);
    int DrawUnitsText(int column, int row, const std::string& units);
    std::string ItemValueText(const TModuleRec& unit, const TVariableRec& v) const;
    std::string ItemName(const TModuleRec& unit, const TVariableRec& v) const;
    bool Eligible(const TModuleRec& unit, const TVariableRec& v, TModuleRec* instanceModule, int instance,
                  bool& arrayElement);
};

} // namespace kav
