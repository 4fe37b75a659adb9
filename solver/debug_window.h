// The Debug window without its widgets: why a problem cannot be solved, as
// rows of text drawn on a DrawCanvas in three modes (DebugDisplayMode): 0 the
// variables used once and those of the equations most likely involved in a
// set that does not balance (English or French), 1 the variables at a limit
// and the equations above the residual tolerance, 2 the equations whose
// units are inconsistent. Clicks lead back to the problem.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/display_names.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kav {

// Width, height, left, top of the Debug window, kept while the program runs.
inline std::array<std::int16_t, 4> DebugWindowBounds{580, 300, 30, 60};

// The unit check of one equation; leaves ErrorNumber and ErrorText set when
// its units are inconsistent. Installed by the unit checker.
inline void (*CheckEquationUnits)(HEquation equation) = nullptr;
// The Variable Information dialog for the Debug window: the variable's row
// selected (its Lower column, else its Upper column), or, with oneList, a
// list of just those variables. Installed by that dialog.
inline void (*ShowVariableInfoForDebug)(std::int32_t variable, bool lowerColumn,
                                        const std::vector<std::int32_t>* oneList) = nullptr;

// "@7\" becomes the name of Module 7 and "\" (up to 101 times); digits that
// name no Module stay; text that does not read as a number is left as it was.
std::string ReplaceModulePrefixes(const std::string& text, std::size_t maxLength);

class TDebugView {
public:
    // Rows of the lists and where the word "Residuals" was drawn.
    std::int32_t FirstListRow = 0;
    std::int32_t SecondListRow = 0;
    CanvasRect ResidualsLinkRect{};

    // The drawing in progress.
    DrawCanvas* canvas = nullptr;
    CanvasFont font;
    int charWidth = 7;
    int lineHeight = 16;
    bool active = false;  // the window is ActiveChildWindow: mode 0 marks afresh
    std::string caption = "Debug";
    // Set by a painting.
    int horizontalRange = 0;
    int verticalRange = 0;

    // The font of the window from the screen font preferences.
    static CanvasFont WindowFont(int screenPixelsPerInch = 96);
    // Paints the mode's text (rows and ranges recomputed from the problem).
    void Paint(DrawCanvas& target);
    void WriteStr(int column, int row, int style, const std::string& text);

    // What a mouse press asks for.
    struct ClickAction {
        enum Kind {
            None,
            JumpToVariable,     // line and name: the variable's use in the Equations window
            VariableInfo,       // variable and lowerColumn
            SelectEquation,     // start and length in the Equations text
            EquationVariables,  // the equation's variables in the Variable Information dialog
            ModuleVariable,     // message 467
            ShowResiduals,
        } kind = None;
        std::int32_t line = 0;
        std::string name;
        std::int32_t variable = 0;
        bool lowerColumn = false;
        std::int32_t start = 0, length = 0;
        std::vector<std::int32_t> variables;
    };
    // A press of a button (0 left, 1 middle, 2 right) at client (x, y) with
    // the window scrolled to (scrollX, scrollY).
    ClickAction MouseDown(int button, int x, int y, int scrollX, int scrollY) const;
    // Carries out what a click asks of the Equations window (jump and select);
    // true when it did.
    static bool CarryOutInEditor(const ClickAction& action);

    std::int16_t SuspectLine(std::int32_t variable) const;
    std::int16_t SuspectBlock(std::int32_t variable) const;
    std::int32_t D() const { return d_; }

private:
    int row_ = 0;
    int firstColumn_ = 1;
    int widest_ = 50;
    int penX_ = 0;
    std::int32_t d_ = 0;
    std::vector<std::int32_t> firstList_;
    std::vector<std::int32_t> secondList_;
    std::vector<std::int32_t> constrainedList_;
    std::map<std::int32_t, std::int16_t> suspectLine_;
    std::map<std::int32_t, std::int16_t> suspectBlock_;

    void NextRow() { ++row_; }
    void Write(int k, int style, const std::string& text) { WriteStr(firstColumn_ + k, row_, style, text); }
    void GrowWidest() { widest_ = std::max(widest_, penX_ + 5); }
    void PaintAnalysis();
    void PaintConstrained();
    void PaintUnitCheck();
    void MarkOnceUsedVariables(TModuleRec& m);
    void MarkEquationVariables(TModuleRec& m, const TEquationRec& e, bool negative);
    void MarkSuspectsByBlocks(TModuleRec& m);
    void MarkUnblockedEquations(TModuleRec& m);
    void WriteCountSentence();
};

} // namespace kav
