/*
 * Draws one of three views that help explain why a set of equations does not solve: variables used
 * once with likely suspects, variables at their limits with equations of large residual, or
 * equations that fail the unit check. Paint chooses the view, and the view records the row of each
 * list and equation while it writes. MouseDown turns a click back into a variable or equation from
 * those records, so they must match what was last painted. It only describes the action;
 * CarryOutInEditor performs the kinds that concern the equation editor.
 */
#include "solver/debug_window.h"

#include "compiler/compile_summary.h"
#include "compiler/compiled_code.h"
#include "compiler/integrals.h"
#include "platform/services.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_search.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "solver/solve_sequence.h"
#include "solver/tolerances.h"

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

// The variables of compiled code up to a Module call's arguments, as the
// Debug window reads them: every OperandVariable, each word else singly.
template <typename Visit>
void ForEachOperandVariable(const std::vector<std::int32_t>& code, Visit visit)
{
    // A visited variable takes two words, so the index steps over its number; otherwise that
    // number could be taken for a code word itself. The bound check drops an OperandVariable that
    // is the last word, as it has no number after it.
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] == ModuleArgumentsBegin)
            return;
        if (code[i] == OperandVariable && i + 1 < code.size())
            visit(code[++i]);
    }
}

// Text of an equation as the lists show it. The '~' has to go before the test for '@', so that
// "~@2\X" also gets its module name; prefixes are replaced only when the text then starts with
// '@'.
std::string StoredText(const TEquationRec& e)
{
    std::string text = e.text.substr(0, 255);
    if (!text.empty() && text[0] == '~')
        text.erase(0, 1);
    if (!text.empty() && text[0] == '@')
        text = ReplaceModulePrefixes(text, 255);
    return text;
}

std::string Cut30(const std::string& text)
{
    return text.substr(0, 30);
}

} // namespace

// Replaces each "@number\" by the module's name and keeps the backslash: with module 2 named Pump,
// "@2\X" becomes "Pump\X". A number without a module loses just its '@' and gives "2\X". The
// length limit is applied after each replacement, so a text without a prefix is returned uncut.
std::string ReplaceModulePrefixes(const std::string& input, std::size_t maxLength)
{
    std::string text = input;
    // The search restarts from the beginning each round, so a module name that itself contains '@'
    // could be found again; the fixed number of rounds makes the loop end.
    for (int round = 0; round < 101; ++round) {
        const std::size_t at = text.find('@');
        if (at == std::string::npos)
            break;
        const std::size_t backslash = text.find('\\', at + 1);
        if (backslash == std::string::npos)
            break;
        bool ok = false;
        // When the part between '@' and the backslash is not a number, the input comes back as it
        // was, and replacements made in earlier rounds are dropped too.
        const std::int32_t number = TextToInteger(text.substr(at + 1, backslash - at - 1), ok);
        if (!ok)
            return input;
        const std::string replacement = number >= 0 && static_cast<std::size_t>(number) < ModuleList.size() &&
                                                ModuleList[static_cast<std::size_t>(number)]
                                            ? ModuleList[static_cast<std::size_t>(number)]->name
                                            : text.substr(at + 1, backslash - at - 1);
        text = (text.substr(0, at) + replacement + text.substr(backslash)).substr(0, maxLength);
    }
    return text;
}

// Font from the preferences; a face number outside 0 to 7 falls back to the first face, an unknown
// size to 10 points.
CanvasFont TDebugView::WindowFont(int screenPixelsPerInch)
{
    static const char* const kFaces[8] = {"Arial", "Arial", "Times New Roman", "Courier New", "MS Sans Serif",
                                          "Century SchoolBook", "Bookman Old Style", "System"};
    CanvasFont f;
    const int number = Preferences.ScreenFont();
    f.face = number >= 0 && number <= 7 ? kFaces[number] : kFaces[0];
    int points = 10;
    switch (Preferences.ScreenFontSize()) {
    case 1: points = 8; break;
    case 3: points = 12; break;
    case 4: points = 14; break;
    case 5: points = 16; break;
    case 6: points = 18; break;
    default: points = 10; break;
    }
    // The window counts 96 pixels per inch whatever the screen's.
    const int size = points * 96 / std::max(1, screenPixelsPerInch);
    // The resolution nearly cancels out: 10 points at 96 pixels per inch give size 10 and height
    // 13, and at 120 they give size 8 and again height 13. The integer division above can lose a
    // little, as at 144, where size 6 gives height 12.
    f.height = static_cast<int>(RoundToInt64(static_cast<real>(size) * screenPixelsPerInch / 72));
    return f;
}

// The sign carries the meaning: above 0 it is the line of a suspect equation, below 0 the negated
// number of a block already accounted for, and 0 means the variable is unmarked.
std::int16_t TDebugView::SuspectLine(std::int32_t variable) const
{
    const auto found = suspectLine_.find(variable);
    return found == suspectLine_.end() ? 0 : found->second;
}

std::int16_t TDebugView::SuspectBlock(std::int32_t variable) const
{
    const auto found = suspectBlock_.find(variable);
    return found == suspectBlock_.end() ? 0 : found->second;
}

void TDebugView::WriteStr(int column, int row, int style, const std::string& text)
{
    const std::string shown = text.substr(0, 255);
    const int x = column * charWidth;
    const int y = row * lineHeight;
    // Without a canvas nothing is drawn, but the pen still advances by an estimate of one
    // charWidth per character, because callers take the page width and the link position from
    // penX_.
    if (!canvas) {
        penX_ = x + static_cast<int>(shown.size()) * charWidth;
        return;
    }
    CanvasFont f = font;
    f.bold = f.italic = f.underline = false;
    RGBColor color = kBlack;
    switch (style) {
    case 2: color = kRed; f.underline = true; break;
    case 3: color = kBlue; break;
    case 4: color = kGreen; break;
    case 21: f.underline = true; break;
    default: break;
    }
    canvas->SetFont(f);
    canvas->SetTextColor(color);
    canvas->SetTextBackground(false, kWhite);
    canvas->TextOut(x, y, shown);
    penX_ = x + canvas->TextWidth(shown);
}

// Draws the current view and derives the scroll ranges from the rows and width it used. The canvas
// pointer is held only during the call, so later writes cannot reach a target that may be gone.
void TDebugView::Paint(DrawCanvas& target)
{
    canvas = &target;
    row_ = 0;
    firstColumn_ = 1;
    widest_ = 50;
    switch (DebugDisplayMode) {
    case 1:
        caption = "Constrained Variable Information";
        PaintConstrained();
        break;
    case 2:
        caption = "Check Units";
        PaintUnitCheck();
        break;
    default:
        caption = "Debug";
        PaintAnalysis();
        break;
    }
    row_ += 2;
    horizontalRange = std::max(0, widest_ + 10);
    verticalRange = std::max(0, (row_ + 1) * lineHeight);
    canvas = nullptr;
}

// Finds variables that occur once, using the variables' blockNumber as a scratch field: 0 is
// unseen, a positive number is the place of the single use, -1 means several uses. Whatever
// blockNumber held before is overwritten. It also empties the suspect maps, so it has to run
// before the marking methods.
void TDebugView::MarkOnceUsedVariables(TModuleRec& m)
{
    for (int n = 1; n <= m.variableCount; ++n)
        if (TVariableRec* v = m.Variable(n))
            v->blockNumber = 0;
    suspectLine_.clear();
    suspectBlock_.clear();
    // A module's inputs and outputs start with the defining line as their first use. One use in an
    // equation then turns them to -1, while a parameter that no equation uses keeps the line and
    // is listed.
    if (&m != MainModule)
        for (int k = 1; k <= m.inputCount + m.outputCount && k <= kMaxModuleParameters; ++k)
            if (TVariableRec* v = m.Variable(m.parameters[static_cast<std::size_t>(k)]))
                v->blockNumber = static_cast<std::int16_t>(m.definingLine);
    auto mark = [](TVariableRec* v, const TEquationRec& e) {
        if (!v)
            return;
        // Occurrences count, not equations: a variable found twice in the equation at place 4 goes
        // from 0 to 4 to -1 and is not listed.
        v->blockNumber = v->blockNumber == 0 ? static_cast<std::int16_t>(e.place) : static_cast<std::int16_t>(-1);
    };
    for (HEquation e = m.equationList; e; e = e->next) {
        ForEachOperandVariable(e->code, [&](std::int32_t v) { mark(m.Variable(v), *e); });
        // The integration variable is counted once more through the integral's own record, in
        // addition to its uses in the code.
        for (const TIntegralRec* integral = e->integrals; integral; integral = integral->next)
            mark(m.Variable(integral->variable), *e);
    }
}

void TDebugView::MarkEquationVariables(TModuleRec& m, const TEquationRec& e, bool negative)
{
    ForEachOperandVariable(e.code, [&](std::int32_t n) {
        const TVariableRec* v = m.Variable(n);
        // The first mark stands: a variable marked earlier, with either sign, is not changed. The
        // callers rely on this, so the order in which they pass equations decides the result.
        if (!v || SuspectLine(n) != 0 || v->listPosition <= 0)
            return;
        if (negative) {
            suspectLine_[n] = static_cast<std::int16_t>(-e.blockNumber);
        } else {
            suspectLine_[n] = static_cast<std::int16_t>(e.place);
            suspectBlock_[n] = static_cast<std::int16_t>(e.blockNumber);
        }
    });
}

// Finds suspects when equations are missing, from the first gap in the block numbers. With blocks
// 1, 2, 4 and 5 and a BlockCount of 5, blocks 1 and 2 give negative marks, the gap is 3, the
// equations of block 4 give the first suspects, and block 5 joins if it shares one of them.
void TDebugView::MarkSuspectsByBlocks(TModuleRec& m)
{
    const std::int32_t blocks = m.BlockCount;
    std::int32_t k = 1;
    while (k <= blocks) {
        HEquation first = nullptr;
        for (HEquation e = m.equationList; e && !first; e = e->next)
            if (e->blockNumber == k)
                first = e;
        if (!first)
            break;
        MarkEquationVariables(m, *first, true);
        ++k;
    }
    // Each block number has an equation, so there is no gap to start from and no variable becomes
    // a suspect.
    if (k > blocks)
        return;
    for (HEquation e = m.equationList; e; e = e->next)
        if (e->blockNumber == k + 1)
            MarkEquationVariables(m, *e, false);
    for (std::int32_t b = k + 2; b <= blocks; ++b)
        for (HEquation e = m.equationList; e; e = e->next) {
            if (e->blockNumber != b)
                continue;
            bool suspect = false;
            // Only positive marks spread. An equation that shares nothing but variables of the
            // blocks before the gap, whose marks are negative, stays out.
            ForEachOperandVariable(e->code, [&](std::int32_t n) { suspect = suspect || SuspectLine(n) > 0; });
            if (suspect)
                MarkEquationVariables(m, *e, false);
        }
}

// Used when no equations are missing: the suspects are the variables of equations that belong to
// no block, except fixed assignments.
void TDebugView::MarkUnblockedEquations(TModuleRec& m)
{
    for (HEquation e = m.equationList; e; e = e->next)
        if (e->blockNumber == 0 && !e->fixedAssignment)
            MarkEquationVariables(m, *e, false);
}

// Words the heading of the suspect list from d_: 2 means two equations are missing, -2 means two
// too many. At 0 it writes nothing, and the list follows without a sentence.
void TDebugView::WriteCountSentence()
{
    const bool french = UseFrenchTexts();
    if (d_ > 0) {
        NextRow();
        if (french) {
            Write(0, 3, "Il manque probablement \xE0 votre probl\xE8me " + std::to_string(d_) +
                            "\xE9quation(s), utilisant " + " la ou les");
            NextRow();
            Write(0, 3, "variable(s) suivante(s) :");
        } else {
            const std::string p = d_ == 1 ? std::string("one equation that likely involves")
                                          : std::to_string(d_) + " equations that likely involve";
            Write(0, 3, "Your problem definition is missing " + p + " one or more ");
            NextRow();
            Write(0, 3, "of the following variables.");
        }
    } else if (d_ < 0) {
        if (french) {
            const std::string s = d_ == -1 ? "L'\xE9quation suspect\xE9" "e contient la ou les "
                                           : "Les \xE9quations suspect\xE9" "es contiennent la ou les  ";
            Write(0, 3, "Votre probl\xE8me contient " + std::to_string(-d_) + " \xE9quation(s) de trop. " + s);
            NextRow();
            Write(0, 3, "variable(s) suivante(s) :");
        } else {
            Write(0, 3, "Your problem definition contains " + std::to_string(-d_) +
                            " too many equations.  The extraneous");
            NextRow();
            Write(0, 3, std::string(d_ == -1 ? "equation likely involves " : "equations likely involve ") +
                            "the following variables.");
        }
    }
}

void TDebugView::PaintAnalysis()
{
    firstList_.clear();
    secondList_.clear();
    // Cleared first because the method can return before the link is drawn, and a rectangle from
    // an earlier paint would still react to clicks.
    ResidualsLinkRect = {};
    TModuleRec* m = DebugModule ? DebugModule : MainModule;
    if (!m)
        return;
    const bool isModule = m != MainModule;
    // A module's inputs are given by its caller, so they are not unknowns: 7 variables with 2
    // inputs and 4 equations give 5 - 4 = 1, one equation missing.
    const std::int32_t unknowns = isModule ? static_cast<std::int32_t>(m->firstUseList.size()) - m->inputCount
                                           : static_cast<std::int32_t>(m->unknownsList.size());
    d_ = unknowns - m->equationCount;

    // The marks are rebuilt only while the window is active; otherwise the lists show those of an
    // earlier paint, although d_ is always computed anew.
    if (active) {
        MarkOnceUsedVariables(*m);
        if (d_ > 0)
            MarkSuspectsByBlocks(*m);
        else
            MarkUnblockedEquations(*m);
    }

    for (std::int16_t n : m->firstUseList) {
        const TVariableRec* v = m->Variable(n);
        if (!v || v->blockNumber <= 0)
            continue;
        if (firstList_.empty()) {
            Write(0, 3, LoadMessageText(545));
            NextRow();
            Write(0, 2, LoadMessageText(546));
            Write(30, 2, LoadMessageText(547));
            // Each entry moves to a new row before it writes, so the first one stands one row
            // below the headings. MouseDown subtracts this row to get the index in the list.
            FirstListRow = row_ + 1;
        }
        firstList_.push_back(n);
        NextRow();
        Write(1, 1, MakeQualifiedDisplayName(v->name));
        Write(31, 1, std::to_string(v->blockNumber));
    }

    NextRow();
    for (std::int16_t n : m->firstUseList) {
        const TVariableRec* v = m->Variable(n);
        if (!v || SuspectLine(n) <= 0)
            continue;
        if (secondList_.empty()) {
            WriteCountSentence();
            NextRow();
            Write(0, 2, LoadMessageText(546));
            Write(30, 2, LoadMessageText(547));
            if (d_ > 0)
                Write(40, 2, LoadMessageText(552));
            SecondListRow = row_ + 1;
        }
        secondList_.push_back(n);
        NextRow();
        Write(1, 1, MakeQualifiedDisplayName(v->name));
        Write(31, 1, std::to_string(SuspectLine(n)));
        if (d_ > 0)
            Write(42, 1, std::to_string(SuspectBlock(n)));
    }

    row_ += 2;
    if (secondList_.empty()) {
        Write(0, 3, LoadMessageText(548));
        return;
    }
    Write(0, 3, LoadMessageText(549));
    row_ += 2;
    if (UseFrenchTexts()) {
        Write(0, 3, LoadMessageText(553));
        return;
    }
    // The sentence is drawn in three pieces, since the link begins where the measured text ends
    // and not at a character column. Both branches move penX_, so the rectangle exists even
    // without a canvas.
    Write(0, 3, "The blocking order in the ");
    const int linkLeft = penX_;
    if (canvas) {
        CanvasFont f = font;
        canvas->SetFont(f);
        canvas->SetTextColor(kGreen);
        canvas->TextOut(linkLeft, row_ * lineHeight, "Residuals");
        penX_ = linkLeft + canvas->TextWidth("Residuals");
    } else {
        penX_ = linkLeft + 9 * charWidth;
    }
    ResidualsLinkRect = {linkLeft, row_ * lineHeight, penX_, row_ * lineHeight + lineHeight};
    const std::string rest = " window may also help identify the problem.";
    if (canvas) {
        canvas->SetTextColor(kBlue);
        canvas->TextOut(penX_, row_ * lineHeight, rest);
        penX_ += canvas->TextWidth(rest);
    } else {
        penX_ += static_cast<int>(rest.size()) * charWidth;
    }
    widest_ = penX_ + 5;
}

void TDebugView::PaintConstrained()
{
    constrainedList_.clear();
    firstColumn_ = 1;
    TModuleRec* m = DebugModule ? DebugModule : MainModule;
    if (!m)
        return;
    for (std::int16_t n : m->firstUseList) {
        const TVariableRec* v = m->Variable(n);
        if (!v)
            continue;
        // Keeps variables that lie on or beyond a limit. The slack matters only for values at or
        // extremely near zero; for a value of 5 it vanishes in rounding and the test is a plain
        // comparison. A NaN value fails both comparisons and is skipped.
        if (!(v->lowerLimit >= v->value - 1E-99L || v->upperLimit <= v->value + 1E-99L))
            continue;
        if (constrainedList_.empty()) {
            Write(20, 2, LoadMessageText(550));
            NextRow();
            Write(0, 21, LoadMessageText(539));
            Write(20, 21, LoadMessageText(551));
            Write(35, 21, LoadMessageText(541));
            Write(50, 21, LoadMessageText(542));
            FirstListRow = row_ + 1;
        }
        constrainedList_.push_back(n);
        NextRow();
        const std::string name = !v->name.empty() && v->name[0] == '@' ? ReplaceModulePrefixes(v->name, 255) : v->name;
        Write(0, 1, name);
        const NumberFormat format = v->Format();
        Write(20, 1, Cut30(FormatNumberText(format, v->value)));
        Write(35, 1, Cut30(FormatNumberText(format, v->lowerLimit)));
        Write(50, 1, Cut30(FormatNumberText(format, v->upperLimit)));
    }
    row_ += 2;
    Write(20, 2, LoadMessageText(554));
    NextRow();
    const real tolerance = StopCriteria.ResidualTolerance();
    for (HEquation e = m->equationList; e; e = e->next) {
        // Rows from an earlier paint are cleared for all equations, listed or not. MouseDown
        // rejects negative rows, so -1 matches no click.
        e->debugRow = -1;
        const real r = e->relativeResidual;
        // A NaN residual compares false with the tolerance, so it needs its own test to be listed.
        if (std::fabs(r) > tolerance || std::isnan(r)) {
            Write(0, 1, StoredText(*e));
            if (penX_ > widest_)
                widest_ = penX_ + 5;
            e->debugRow = row_;
            NextRow();
        }
    }
    row_ += 2;
    Write(0, 3, LoadMessageText(555));
    NextRow();
    Write(0, 3, LoadMessageText(556));
}

// Checks the main module's equations and lists each failure with its message below it. It makes
// the main module both the debug and the current module, and leaves ErrorNumber at 0.
void TDebugView::PaintUnitCheck()
{
    DebugModule = MainModule;
    CurrentModule = MainModule;
    firstColumn_ = 1;
    if (!MainModule)
        return;
    bool listed = false;
    for (HEquation e = MainModule->equationList; e; e = e->next) {
        // The outcome is read from ErrorNumber, so it is cleared before each check; otherwise one
        // failure would be reported again for the equations after it.
        ErrorNumber = 0;
        e->debugRow = -1;
        if (CheckEquationUnits)
            CheckEquationUnits(e);
        if (ErrorNumber == 0)
            continue;
        listed = true;
        NextRow();
        ErrorNumber = 0;
        Write(0, 1, StoredText(*e));
        if (penX_ > widest_)
            widest_ = penX_ + 5;
        e->debugRow = row_;
        NextRow();
        Write(0, 3, ReplaceModulePrefixes(ErrorText, std::string::npos));  // the message whole
        if (penX_ > widest_)
            widest_ = penX_ + 5;
        NextRow();
    }
    ErrorNumber = 0;
    NextRow();
    if (listed) {
        Write(0, 4, LoadMessageText(556));
        NextRow();
        Write(0, 4, LoadMessageText(462));
    } else {
        Write(0, 4, LoadMessageText(461));
    }
}

// Works out what a click means without changing anything. The tests run from the link to the lists
// to the equation rows, and the first match decides.
TDebugView::ClickAction TDebugView::MouseDown(int button, int x, int y, int scrollX, int scrollY) const
{
    ClickAction action;
    // Window and scroll position are turned into rows separately and added: with a line height of
    // 16, y = 50 and scrollY = 32 give 44/16 = 2 plus 42/16 = 2, row 4.
    const int row = (y - 6) / lineHeight + (scrollY + 10) / lineHeight;
    if (row < 0)
        return action;
    const int mode = DebugDisplayMode;
    const int limit = mode == 0 ? 25 : mode == 1 ? 75 : 255;
    TModuleRec* m = DebugModule ? DebugModule : MainModule;
    if (!m)
        return action;

    // Tested before the column limit because the text ahead of the link is 26 characters long,
    // which can put the link to the right of the 25 columns that accept clicks in this view.
    if (mode == 0 && ResidualsLinkRect.right > ResidualsLinkRect.left &&
        ResidualsLinkRect.Contains(x + scrollX, y + scrollY)) {
        action.kind = ClickAction::ShowResiduals;
        return action;
    }
    if (x > limit * charWidth)
        return action;

    if (mode == 0) {
        auto jump = [&](std::int32_t n, int line) {
            action.kind = ClickAction::JumpToVariable;
            action.line = std::max(1, line);
            action.variable = n;
            if (const TVariableRec* v = m->Variable(n))
                action.name = v->name;
        };
        const int first = row - FirstListRow;
        // The test for an empty list is needed because FirstListRow is set only when a list gets
        // an entry, and may still hold the row of an earlier paint.
        if (!firstList_.empty() && first >= 0 && first < static_cast<int>(firstList_.size())) {
            const std::int32_t n = firstList_[static_cast<std::size_t>(first)];
            if (const TVariableRec* v = m->Variable(n))
                jump(n, v->blockNumber);
            return action;
        }
        const int second = row - SecondListRow;
        if (!secondList_.empty() && second >= 0 && second < static_cast<int>(secondList_.size())) {
            const std::int32_t n = secondList_[static_cast<std::size_t>(second)];
            jump(n, SuspectLine(n));
        }
        return action;
    }

    if (mode == 1) {
        const int index = row - FirstListRow;
        if (!constrainedList_.empty() && index >= 0 && index < static_cast<int>(constrainedList_.size())) {
            const std::int32_t n = constrainedList_[static_cast<std::size_t>(index)];
            const TVariableRec* v = m->Variable(n);
            action.kind = ClickAction::VariableInfo;
            action.variable = n;
            // Tells which limit the variable touches, with the same slack as in PaintConstrained;
            // when it touches both, the lower one wins.
            action.lowerColumn = v && v->lowerLimit >= v->value - 1E-99L;
            return action;
        }
    }
    for (HEquation e = m->equationList; e; e = e->next) {
        if (e->debugRow != row)
            continue;
        if (button != 2) {
            action.kind = ClickAction::SelectEquation;
            action.start = e->start;
            action.length = e->end - e->start;
            return action;
        }
        // Collects each variable once, in order of first use. This scan runs through the whole
        // code, so it also takes in the arguments of a Module call, where ForEachOperandVariable
        // stops.
        for (std::size_t i = 0; i < e->code.size(); ++i) {
            if (e->code[i] != OperandVariable || i + 1 >= e->code.size())
                continue;
            const std::int32_t n = e->code[++i];
            if (std::find(action.variables.begin(), action.variables.end(), n) == action.variables.end())
                action.variables.push_back(n);
        }
        action.kind = ClickAction::EquationVariables;
        // One variable with a module prefix is enough to change the kind for the whole click.
        for (std::int32_t n : action.variables)
            if (const TVariableRec* v = m->Variable(n); v && !v->name.empty() && v->name[0] == '@')
                action.kind = ClickAction::ModuleVariable;
        return action;
    }
    return action;
}

// Carries out the two kinds that act on the editor; true means done. False covers no editor, a
// name that was not found, and the other kinds, which are left to the caller.
bool TDebugView::CarryOutInEditor(const ClickAction& action)
{
    platform::EquationEditor* editor = platform::Current().editor;
    if (!editor)
        return false;
    if (action.kind == ClickAction::JumpToVariable) {
        if (platform::ChildWindow* equations = ChildWindows[wkEquations])
            equations->Refocus();
        const int from = action.line <= 1 ? 0 : std::max(0, editor->LineIndex(action.line - 1) - 1);
        editor->SetSelection(from, 0);
        const int found = FindInEditorText(editor->Text(), from, action.name, false, true);
        // By now the equations window has been refocused and the caret moved to the start of the
        // search, and both stay so when the name is not found.
        if (found < 0)
            return false;
        editor->SetFocus();
        editor->SetSelection(found, static_cast<int>(action.name.size()));
        return true;
    }
    if (action.kind == ClickAction::SelectEquation) {
        editor->SetSelection(action.start, action.length);
        if (platform::ChildWindow* equations = ChildWindows[wkEquations])
            equations->Refocus();
        editor->SetFocus();
        return true;
    }
    return false;
}

} // namespace kav
