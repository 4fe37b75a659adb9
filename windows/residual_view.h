// The Residuals window without its widgets: one line per equation with its
// block, relative and absolute residual and text, in the order the equations
// were solved, with the variables each block determines in bold and
// integration variables in red; the inputs of the Diagram window or of the
// table run as lines of their own; Find, Copy and the jump to an equation.
#pragma once

#include "windows/solution_view.h"

#include <map>
#include <set>
#include <utility>

namespace kav {

// Inline codes of a line's text: bold on/off, red on/off.
constexpr char kBoldMark = '\x01';
constexpr char kRedMark = '\x03';
// The residuals block mark of a variable that no block has marked yet.
constexpr std::int16_t kNoBlockMark = 32766;

// What the window says while no calculation's residuals stand for the
// compiled equations.
inline constexpr const char* kNoResidualsText =
    "No residuals: the equations as they stand have not been solved since they were compiled.";

// The summary line of a program unit: "There are a total of 5 equations in 3
// blocks." ("is", "equation" for one; a blank for the last "s" when no
// Newton block exists).
std::string ResidualSummaryText(const TModuleRec& unit);
// "@" number "\" becomes the Module's name and "\" (at most 100 times).
std::string ResolveModuleNames(const std::string& text);
// The referenced variables of compiled code, each once, in order.
std::vector<std::int32_t> ReferencedVariables(const std::vector<std::int32_t>& code);
// An equation the window lists, with its place in its unit's list (from 1),
// the number the window keeps of it.
struct ListedEquation {
    HEquation equation;
    std::int32_t place;
};
// The equations of a unit in the order the window lists them: compile-time
// assignments, those solved singly in turn, block 0, then Newton blocks.
std::vector<ListedEquation> ResidualListingOrder(const TModuleRec& unit);
// Copy: tab-separated lines of every listed equation (CR LF line ends).
std::string BuildResidualText();

class TResidualView : public TSolutionView {
public:
    std::int32_t WidestColumn = 10;
    bool LayoutMeasured = false;
    std::vector<int> BlockEnds;          // per Newton block (1-based), the last line of the block
    std::vector<std::string> LineTexts;  // entry n - 1 for line n; "\x01" for lines without text
    std::int32_t FoundLine = 0;
    bool RedUsed = false;
    std::int32_t SavedSelStart = 0, SavedSelLength = 0;

    // As the paint event draws (line counter -1, TopOffset 5).
    void PaintResiduals(DrawCanvas& target);
    void DisplayResiduals();
    // Draws the listing on the print engine's canvas from its current line.
    void Print();
    bool OktoPrint() const override;
    void WriteSpecialStr(int column, int row, const std::string& text);

    // Activation: block marks reset, line texts emptied, layout to measure.
    void Activate();
    // The equation drawn on the line under the click (drawing y), or none.
    HEquation EquationAtY(int y) const;
    // Searches the line texts; the new found line, or 0 with a beep.
    // The scroll position that shows it goes to scrollTo (-1: unchanged).
    void Find(const std::string& text, bool fromLastMatch, bool& firstSearch, bool wholeWord, bool matchCase,
              int& scrollTo);

    // The residuals block mark of variable number n of the unit.
    std::int16_t BlockMark(const TModuleRec& unit, std::int32_t n) const;
    // The records drawn were freed: the lines the equations were drawn on
    // go, with wholeProblem the variables' block marks too.
    void ForgetRecords(bool wholeProblem);

private:
    // Records are named by numbers (unit, then the variable's number or the
    // equation's place in the unit's list), never by address: a compile,
    // solve or reset frees them while the window stands open.
    using RecordKey = std::pair<std::int32_t, std::int32_t>;
    std::map<RecordKey, std::int16_t> blockMarks_;
    std::set<std::int32_t> integrationVariables_;  // of the unit being listed
    std::map<RecordKey, int> equationLines_;
    int blockColumn_ = 1, relColumn_ = 7, absColumn_ = 21, equationColumn_ = 35;
    bool stopped_ = false;

    void ListUnitResiduals(TModuleRec& unit);
    void WriteResidualLine(TModuleRec& unit, HEquation e, std::int32_t place, int block);
    void WriteInputLines();
    void StoreLineText(const std::string& text);
    std::string EquationDisplayText(TModuleRec& unit, HEquation e, int block);
};

} // namespace kav
