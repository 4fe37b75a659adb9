// The Formatted Equations window's content: the included files, every
// Function and Procedure with its statements, every Module, then the main
// program, with the comments marked for display between or beside them;
// selection and dragging of the drawn items.
#include "windows/formatted_view.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/text_scanning.h"
#include "compiler/unit_functions.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "settings/preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kav {

namespace {

bool Inside(const TLongRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

TLongRect Moved(const TLongRect& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// The head of the list an equation hit names: the statements of a Function,
// else the equations of its unit.
HEquation HitListHead(const TEquationHitRec& hit)
{
    if (hit.function > 0)
        return hit.function <= kMaxFunctions && FunctionTable[hit.function] ? FunctionTable[hit.function]->statements
                                                                            : nullptr;
    const TModuleRec* r = ModuleNumbered(hit.module);
    return r ? r->equationList : nullptr;
}

// Finds the equations of hits again by their places. A drawing makes the
// hits of each list in list order: one walk of a list serves all of them.
class HitEquations {
public:
    HEquation operator()(const TEquationHitRec& hit)
    {
        if (hit.equation <= 0)
            return nullptr;
        const bool sameList = started_ && hit.function == function_ && hit.module == module_;
        if (!sameList || hit.equation < place_) {
            started_ = true;
            function_ = hit.function;
            module_ = hit.module;
            at_ = HitListHead(hit);
            place_ = 1;
        }
        while (at_ && place_ < hit.equation) {
            at_ = at_->next;
            ++place_;
        }
        return place_ == hit.equation ? at_ : nullptr;
    }

private:
    bool started_ = false;
    std::int32_t function_ = 0, module_ = 0, place_ = 0;
    HEquation at_ = nullptr;
};

// The drag offset of a hit's item (e: the equation it names, found again).
void HitOffset(const TEquationHitRec& hit, HEquation e, int& dx, int& dy)
{
    dx = dy = 0;
    if (hit.equation > 0) {
        if (e) {
            dx = e->dragX;
            dy = e->dragY;
        }
    } else if (hit.function != 0) {
        const std::int32_t n = std::abs(hit.function);
        if (const TFunctionRec* r = n <= kMaxFunctions ? FunctionTable[n] : nullptr) {
            dx = hit.function > 0 ? r->headerDragX : r->endDragX;
            dy = hit.function > 0 ? r->headerDragY : r->endDragY;
        }
    } else if (hit.module != 0) {
        if (const TModuleRec* r = ModuleNumbered(std::abs(hit.module))) {
            dx = hit.module > 0 ? r->headerDragX : r->endDragX;
            dy = hit.module > 0 ? r->headerDragY : r->endDragY;
        }
    }
}

std::uint8_t* HitSelectedFlag(const TEquationHitRec& hit, HEquation e)
{
    if (hit.equation > 0)
        return e ? &e->selected : nullptr;
    if (hit.function != 0) {
        const std::int32_t n = std::abs(hit.function);
        if (TFunctionRec* r = n <= kMaxFunctions ? FunctionTable[n] : nullptr)
            return &r->selectedFlags[hit.function > 0 ? 0 : 1];
    } else if (hit.module != 0) {
        if (TModuleRec* r = ModuleNumbered(std::abs(hit.module)))
            return &r->selectedFlags[hit.module > 0 ? 0 : 1];
    }
    return nullptr;
}

// The comment at a place of CommentList (1 the first), or none.
TCommentRec* CommentAt(std::int32_t place)
{
    TCommentRec* c = place > 0 ? CommentList : nullptr;
    for (std::int32_t k = 1; c && k < place; ++k)
        c = c->next;
    return c;
}

// An equation the window does not show: the records that bind a Module's
// parameters and the copies of its equations in the main program.
bool HiddenEquation(const TEquationRec& e) { return e.fromLibrary && e.moduleNumber >= 0; }

} // namespace

int TFormattedView::LineOf(std::int32_t offset) const
{
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<int>(it - lineStarts_.begin()) - 1;
}

// ---------------------------------------------------------------- comments

void TFormattedView::SetCommentFont(const TCommentRec& c, bool small)
{
    if (!canvas)
        return;
    const int kind = c.bang ? 1 : 0;
    CanvasFont font;
    font.face = "Arial";
    GetFontName(Preferences.PrinterFont(), font.face);
    const int style = printing ? Preferences.PrintedCommentStyle(kind) : Preferences.CommentStyle(kind);
    if (printing) {
        font.bold = style == 1;
        font.italic = style == 2;
    } else {
        font.italic = style == 1;
        font.bold = style == 2;
    }
    font.underline = style == 3;
    int height = baseSize * PixelsPerInchY() / 96;
    if (small)
        height = printing ? height * 4 / 5 : static_cast<int>(std::lround(0.6 * height * 96.0 / 72.0 * 72.0 / 96.0));
    font.height = std::max(1, height);
    canvas->SetFont(font);
    canvas->SetTextColor(colourComments ? ColorIndexToRGB(Preferences.CommentColor(kind)) : kBlack);
}

void TFormattedView::DrawCommentText(TCommentRec& c, const std::string& text, int left, int indent)
{
    if (!canvas)
        return;
    const int ux = LayoutUnitX;
    const int rightLimit = printing && print ? print->pageWidth - 5 * print->rightMargin / 2
                                             : scrollX + clientWidth - rightMarginScreen;
    const int rightMargin = printing && print ? print->rightMargin : rightMarginScreen;
    int x = penX;
    int y = penY;
    int top = y, right = x, bottom = y + H;
    bool smallOpen = false;
    int shift = 0;
    SetCommentFont(c, false);
    auto endSmall = [&] {
        if (!smallOpen)
            return;
        y -= shift;
        shift = 0;
        smallOpen = false;
        SetCommentFont(c, false);
    };
    auto draw = [&](const std::string& s) {
        canvas->TextOut(x, y * verticalScale, s);
        x += canvas->TextWidth(s);
        right = std::max(right, x);
        bottom = std::max(bottom, y + H);
    };
    const int lineStep = printing ? LayoutLineStep : LayoutLineStep * 4 / 3;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' || ch == '\n') {
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endSmall();
            AdvanceLayoutY(lineStep);
            y = linePosition;
            x = left;
            continue;
        }
        if (x > rightLimit && (ch == ' ' || ch == '*' || ch == '+' || ch == '-')) {
            // Wrap unless only blanks follow within ten characters.
            bool onlyBlanks = true;
            for (std::size_t j = i + 1; j < text.size() && j <= i + 10; ++j)
                if (text[j] != ' ' && text[j] != '\t')
                    onlyBlanks = false;
            const int restWidth = canvas->TextWidth(text.substr(i));
            if (!onlyBlanks && restWidth > rightMargin) {
                endSmall();
                AdvanceLayoutY(LayoutLineStep);
                y = linePosition;
                x = left + indent;
                if (ch == ' ')
                    continue;
            }
        }
        if (ch == '\t') {
            const int tab = std::max(1, PixelsPerInchX() * 3 / 8);
            x = (x / tab + 1) * tab;
            continue;
        }
        if (ch == '^' || (ch == '[' && i > 0 && text[i - 1] != ' ')) {
            if (smallOpen) {
                draw(",");
                continue;
            }
            smallOpen = true;
            SetCommentFont(c, true);
            if (ch == '^') {
                shift = -static_cast<int>(std::lround(baseSize * LayoutUnitY / 5.0));
            } else {
                shift = static_cast<int>(std::lround(5.0 * baseSize * LayoutUnitY / 12.0));
                if (!printing)
                    x += ux;
            }
            y += shift;
            continue;
        }
        if (ch == ']') {
            endSmall();
            draw("]");
            continue;
        }
        if (smallOpen && (ch == ' ' || ch == ')' || ch == '*' || ch == '+' || ch == '-' || ch == '/' || ch == '=')) {
            endSmall();
            draw(std::string(1, ch));
            continue;
        }
        if (ch == '_') {
            const std::string rest = UpperCase(text.substr(i, 5));
            // The word before the code.
            std::size_t w = i;
            while (w > 0 && text[w - 1] != ' ' && text[w - 1] != '\r' && text[w - 1] != '\n')
                --w;
            const std::string word = text.substr(w, i - w);
            const int wordWidth = canvas->TextWidth(word);
            const int wordLeft = x - wordWidth;
            if (rest.rfind("_STAR", 0) == 0) {
                draw("*");
                i += 4;
                continue;
            }
            if (rest.rfind("_DOT", 0) == 0) {
                const int r = std::max(1, PixelsPerInchX() / 96);
                const RGBColor colour = colourComments ? ColorIndexToRGB(Preferences.CommentColor(c.bang ? 1 : 0)) : kBlack;
                const int cx = wordLeft + wordWidth / 2;
                canvas->Ellipse({cx - r, y - r, cx + r + 1, y + r + 1}, colour, colour);
                i += 3;
                continue;
            }
            if (rest.rfind("_BAR", 0) == 0) {
                DrawNameOverbar(*canvas, "Gh", wordLeft, verticalScale, wordWidth, y);
                i += 3;
                continue;
            }
            if (rest.rfind("_HAT", 0) == 0) {
                DrawNameHat(*canvas, "fg", wordLeft, verticalScale, wordWidth, y);
                i += 3;
                continue;
            }
            if (smallOpen) {
                draw(",");
                continue;
            }
            smallOpen = true;
            SetCommentFont(c, true);
            shift = static_cast<int>(std::lround(5.0 * baseSize * LayoutUnitY / 12.0));
            if (!printing)
                x += ux;
            y += shift;
            continue;
        }
        draw(std::string(1, ch));
    }
    endSmall();
    const TLongRect covered{left, top, right, std::max(bottom, y + H)};
    if (printing)
        lastCommentRect = covered;
    else
        c.displayRect = covered;
    MaxX = std::max(MaxX, right);
    penX = x;
    canvas->SetTextColor(kBlack);
    TextSizeStyle(baseSize, 0);
}

void TFormattedView::DrawOneComment(TCommentRec& c, int x, int y)
{
    std::int32_t from = c.start;
    if (c.bang && from < static_cast<std::int32_t>(equationText_.size()) && equationText_[static_cast<std::size_t>(from)] == '!')
        ++from;
    const std::int32_t to = std::min<std::int32_t>(c.end, static_cast<std::int32_t>(equationText_.size()));
    const std::string text = to > from ? equationText_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)) : std::string();
    const int dx = c.layoutX;
    const int dy = c.layoutY;
    // A comment that would overlap the one before it on the same line moves past it.
    if (!printing && y == lastCommentRect.top && x < lastCommentRect.right && x >= lastCommentRect.left)
        x = lastCommentRect.right + 12 * screenPixelsPerInch / 96 + (screenPixelsPerInch / 96) / 2;
    const int savedPosition = linePosition;
    linePosition = y;
    MoveTOSK(x + dx, y + dy);
    DrawCommentText(c, text, x + dx, 0);
    const int advanced = linePosition - y;
    linePosition = savedPosition + advanced;
    if (!printing)
        lastCommentRect = c.displayRect;
    else
        c.displayRect = lastCommentRect;
    // The drawn rectangle is kept without the drag offset.
    c.displayRect = Moved(c.displayRect, -dx, -dy);
    if (c.selected && !printing && !copying)
        InverttheRect(c.displayRect, dx, dy);
    if (copying && clearSelection)
        c.selected = 0;
}

void TFormattedView::DrawComments(std::int32_t upTo, const TLongRect&)
{
    while (commentCursor_ && commentCursor_->start < upTo) {
        TCommentRec& c = *commentCursor_;
        commentCursor_ = commentCursor_->next;
        if (!c.isTextComment)
            continue;
        if (copying && !c.selected)
            continue;
        if (!canvas) {
            continue;
        }
        const int line = LineOf(c.start);
        const int nextLine = LineOf(upTo);
        const bool onPrevious = previousDrawn_ && line == previousLine_;
        const bool onNext = !onPrevious && upTo < static_cast<std::int32_t>(equationText_.size()) && line == nextLine;
        if (onNext) {
            if (lineAdvancePending) {
                AdvanceLayoutY(LayoutLineStep);
                lineAdvancePending = false;
            }
            const int width = [&] {
                DrawOneComment(c, leftX_ + commentOffset_, linePosition);
                return c.displayRect.right - c.displayRect.left;
            }();
            commentOffset_ += width + 15 * LayoutUnitX;
            commentOnNextLine_ = line;
            continue;
        }
        if (onPrevious) {
            const int x = previousX_ + previousRect_.right + 15;
            int y = (previousRect_.top + previousRect_.bottom) / 2 - H / 4 - LayoutUnitY - 3;
            y = std::min(y, linePosition);
            if (printing && print && print->pageWidth - print->rightMargin - x < (c.end - c.start) * AverageCharWidth + 30 * LayoutUnitX) {
                AdvanceLayoutY(LayoutLineStep);
                DrawOneComment(c, print->leftMargin + leftX_, linePosition);
                continue;
            }
            const int savedPosition = linePosition;
            DrawOneComment(c, x, y);
            linePosition = std::max(savedPosition, linePosition);
            besideCommentRight_ = c.displayRect.right;
            commentOffset_ += (c.displayRect.right - c.displayRect.left) + 30 * LayoutUnitX;
            continue;
        }
        if (lineAdvancePending) {
            AdvanceLayoutY(LayoutLineStep);
            lineAdvancePending = false;
        }
        DrawOneComment(c, leftX_, linePosition);
        AdvanceLayoutY(2 * LayoutLineStep);
        previousDrawn_ = false;
        previousLine_ = -1;
    }
}

// ---------------------------------------------------------------- equations

void TFormattedView::DrawWrappedEquation(BoxList& list, int x, HEquation equation, int limit)
{
    int counter = 0;
    while (!list.empty()) {
        const int left = LeftEdge(list);
        std::size_t cut = 0;
        std::size_t previousBreak = 0;
        for (std::size_t i = 1; i < list.size(); ++i) {
            const bool last = i + 1 == list.size();
            if (list[i].kind != bkBreak && !last)
                continue;
            const int width = (last ? list[i].rect.right : list[i].rect.left) - left;
            if (width >= limit) {
                cut = previousBreak ? previousBreak : (last ? 0 : i);
                break;
            }
            if (list[i].kind == bkBreak)
                previousBreak = i;
        }
        if (cut == 0) {
            DrawFormattedEqn(list, x, equation, counter, 0);
            return;
        }
        BoxList head(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(cut));
        BoxList rest(list.begin() + static_cast<std::ptrdiff_t>(cut), list.end());
        DrawFormattedEqn(head, x, equation, counter, 0);
        const int height = ListBounds(list, false).bottom - ListBounds(list, false).top;
        const int before = linePosition;
        AdvanceLayoutY(height);
        ShiftV(rest, linePosition - before);
        const int restLeft = LeftEdge(rest);
        x = 4 * (print ? print->leftMargin : leftX_) / 3 - restLeft;
        list = std::move(rest);
        if (print && print->page > print->lastPage)
            return;
    }
}

void TFormattedView::DrawEquationList(HEquation first, std::int32_t bodyKind, const TLongRect& clip, bool everything)
{
    colourComments = !shiftHeld && (!printing || !print || print->inColor);
    previousDrawn_ = false;
    previousLine_ = -1;
    const bool complex = CurrentModule && CurrentModule->complexMode;
    std::int32_t place = 0;
    for (HEquation e = first; e && !closeRequested; e = e->next) {
        ++place;
        if (copying && !e->selected)
            continue;
        if (complex && e->imaginaryPart == kComplexCompiled && !e->fromDuplicate)
            continue;
        if (HiddenEquation(*e))
            continue;
        if (copying && clearSelection)
            e->selected = 0;
        DrawComments(e->start, clip);
        const int textLine = LineOf(e->start);
        const bool beside = previousDrawn_ && textLine == previousLine_ && e->place > 0;
        if (!beside) {
            if (lineAdvancePending && !copying)
                AdvanceLayoutY(LayoutLineStep);
            else if (lineAdvancePending)
                AdvanceLayoutY(LayoutLineStep);
            lineAdvancePending = false;
            if (commentOnNextLine_ != textLine)
                commentOffset_ = 0;
            commentOnNextLine_ = -1;
        }
        const int positionBefore = linePosition;
        if (beside)
            linePosition = previousRect_.top;
        const TLongRect last = e->layoutRect;
        const bool neverDrawn = last.top == 0 && last.bottom == 0;
        const bool nearView = (last.top >= clip.top && last.top <= clip.bottom + 64) ||
                              (last.bottom >= clip.top && last.bottom <= clip.bottom + 64);
        const bool bodyNear = bodyKind > 0 && last.bottom < linePosition + 64;
        if (!(everything || neverDrawn || nearView || bodyNear)) {
            // Far from the view: the equation keeps its place.
            const int height = last.bottom - last.top;
            previousRect_ = Moved(last, 0, linePosition - last.top);
            linePosition = beside ? std::max(positionBefore, linePosition + height) : linePosition + height;
            previousDrawn_ = true;
            previousLine_ = textLine;
            lineAdvancePending = true;
            continue;
        }
        BoxList list = doFormatEqn(e, linePosition, bodyKind);
        if (ErrorNumber > 0) {
            const int number = ErrorNumber;
            ReportEquationError(number, e->start, e->end, e->place);
            ErrorNumber = number;
            closeRequested = true;
            return;
        }
        if (list.empty()) {
            e->selected = 1;
            if (beside) {
                if (positionBefore - linePosition < pageHeight / 2)
                    linePosition = positionBefore;
            }
            continue;
        }
        TLongRect bounds = ListBounds(list, false);
        ShiftV(list, linePosition - bounds.top);
        bounds = ListBounds(list, false);
        if (beside && bounds.bottom < previousRect_.bottom) {
            ShiftV(list, previousRect_.bottom - bounds.bottom);
            bounds = ListBounds(list, false);
        }
        const int height = bounds.bottom - bounds.top;
        const int top = bounds.top;
        int x = 0;
        if (beside) {
            x = previousX_ + previousRect_.right + 10 * LayoutUnitX + commentOffset_;
            if (besideCommentRight_ > 0)
                x = std::max(x, besideCommentRight_ + 30 * LayoutUnitX);
        } else {
            x = leftX_ + commentOffset_;
            if (bodyKind > 0 || (CurrentModule && CurrentModule != MainModule))
                x += 15 * LayoutUnitX + list.front().indent;
        }
        besideCommentRight_ = 0;
        if (printing && print) {
            if (beside && x + GetWidth(list) > print->pageWidth - print->rightMargin) {
                AdvanceLayoutY(LayoutLineStep);
                x = leftX_;
            }
            const int newTop = linePosition;
            ShiftV(list, newTop - ListBounds(list, false).top);
            const int before = linePosition;
            linePosition = newTop;
            AdvanceLayoutY(height);
            if (linePosition < before) {
                // A new page began: the equation goes to its top.
                ShiftV(list, linePosition - height - ListBounds(list, false).top);
            }
            e->layoutRect = {0, 0, GetWidth(list), height};
            const int limit = print->pageWidth - print->leftMargin - print->rightMargin / 2;
            if (GetWidth(list) > limit)
                DrawWrappedEquation(list, x, e, limit);
            else {
                int counter = 0;
                DrawFormattedEqn(list, x, e, counter, 0);
            }
            if (print->page > print->lastPage) {
                closeRequested = false;
                return;
            }
        } else {
            linePosition = beside ? std::max(positionBefore, top + height) : top + height;
            bracketCounter_ = 0;
            DrawFormattedEqn(list, x, e, bracketCounter_, 0);
            if (!copying)
                e->layoutRect = bounds;
        }
        bounds = ListBounds(list, false);
        TEquationHitRec hit;
        hit.rect = {bounds.left + x - 3, bounds.top - 1, bounds.right + x + 3, bounds.bottom + 1};
        hit.equation = place;
        hit.function = bodyKind;
        hit.module = CurrentModule ? CurrentModule->moduleNumber : 0;
        EquationHitList.push_back(hit);
        if (e->selected && !printing)
            InverttheRect(hit.rect, e->dragX, e->dragY);
        previousDrawn_ = true;
        previousLine_ = textLine;
        previousRect_ = bounds;
        previousX_ = x;
        lineAdvancePending = true;
    }
    if (lineAdvancePending && !copying)
        AdvanceLayoutY(LayoutLineStep);
    lineAdvancePending = false;
}

void TFormattedView::DrawFormatEqns(const TLongRect& clip)
{
    closeRequested = false;
    // The text the equations were compiled from: their offsets and the
    // comments' point into it, whatever was typed since.
    equationText_ = LastCompiledText.empty() ? platform::Current().editor->Text() : LastCompiledText;
    lineStarts_.clear();
    lineStarts_.push_back(0);
    for (std::size_t i = 0; i < equationText_.size(); ++i)
        if (equationText_[i] == '\n')
            lineStarts_.push_back(static_cast<int>(i) + 1);
    IfDepth = 0;
    PendingElseLabel = 0;
    PendingUntilLabel = 0;
    AdvanceLayoutY(LayoutLineStep);
    ErrorNumber = 0;
    leftX_ = printing && print ? print->leftMargin : 10 * LayoutUnitX;
    EquationHitList.clear();
    commentCursor_ = CommentList;
    commentOffset_ = 0;
    commentOnNextLine_ = -1;
    besideCommentRight_ = 0;
    lineAdvancePending = false;
    previousDrawn_ = false;
    previousLine_ = -1;
    inlineDivision = false;
    moduleCallEntries.clear();
    // The equations compiled last were forgotten (a problem declined at its
    // summary): there is nothing to typeset, and the window says so.
    if (CompiledEquationsForgotten) {
        if (canvas && !copying) {
            TextSizeStyle(baseSize, 0);
            MoveTOSK(leftX_, linePosition);
            DrawString(kNotCompiledText);
        }
        AdvanceLayoutY(LayoutLineStep);
        return;
    }
    const bool everything = printing || copying || lastContentHeight == 0;
    TModuleRec* const savedModule = CurrentModule;
    CurrentModule = MainModule;

    // The included files.
    if (canvas)
        for (const TIncludedFileEntry& inc : IncludedFileList) {
            canvas->SetTextColor(kGreen);
            TextSizeStyle(baseSize, 0);
            MoveTOSK(leftX_, linePosition);
            DrawString(inc.text);
            canvas->SetTextColor(kBlack);
            AdvanceLayoutY(LayoutLineStep);
        }

    // Functions and Procedures.
    bool firstRoutine = true;
    for (std::int32_t f = 1; f <= kMaxFunctions && !closeRequested; ++f) {
        TFunctionRec* r = FunctionTable[f];
        if (!r || r->fromLibrary || !r->definedMark)
            continue;
        if (r->statements && HiddenEquation(*r->statements))
            continue;
        if (!printing && !copying && lastContentHeight != 0 && linePosition >= clip.bottom + 64)
            continue;
        if (firstRoutine) {
            DrawComments(r->headerStart, clip);
            firstRoutine = false;
        }
        AdvanceLayoutY(LayoutLineStep);
        if (!copying || r->selectedFlags[0]) {
            penY = linePosition - LayoutLineStep;
            DrawFuncHeader(true, leftX_, f);
        }
        IfDepth = 0;
        AdvanceLayoutY(LayoutLineStep);
        DrawEquationList(r->statements, f, clip, everything);
        if (closeRequested)
            break;
        if (!copying || r->selectedFlags[1]) {
            penY = linePosition;
            DrawFuncHeader(false, leftX_, f);
        }
        AdvanceLayoutY(2 * LayoutLineStep);
    }

    // Modules, in the order of their text.
    for (TModuleRec* m : ModuleList)
        m->drawnMark = 0;
    while (!closeRequested) {
        TModuleRec* next = nullptr;
        for (std::size_t k = 1; k < ModuleList.size(); ++k) {
            TModuleRec* m = ModuleList[k];
            if (m->drawnMark || m->fromLibrary || !m->definedMark)
                continue;
            if (!next || m->headerStart < next->headerStart)
                next = m;
        }
        if (!next)
            break;
        next->drawnMark = 1;
        CurrentModule = next;
        AdvanceLayoutY(LayoutLineStep);
        if (!copying || next->selectedFlags[0])
            DrawBlockHeader(true, leftX_, linePosition - LayoutLineStep);
        AdvanceLayoutY(LayoutLineStep);
        DrawEquationList(next->equationList, 0, clip, everything);
        if (closeRequested)
            break;
        if (!copying || next->selectedFlags[1])
            DrawBlockHeader(false, leftX_, linePosition);
        AdvanceLayoutY(2 * LayoutLineStep);
    }

    // The main program.
    if (!closeRequested && MainModule) {
        CurrentModule = MainModule;
        DrawEquationList(MainModule->equationList, 0, clip, everything);
        if (!closeRequested)
            DrawComments(static_cast<std::int32_t>(equationText_.size()) + 1, clip);
        if (!copying)
            AdvanceLayoutY(LayoutLineStep);
    }
    CurrentModule = savedModule ? savedModule : MainModule;
    commentCursor_ = nullptr;  // a comment list lives only until the next compile
    if (closeRequested && ErrorNumber <= 0)
        closeRequested = false;
}

// ---------------------------------------------------------------- passes

void TFormattedView::Paint(DrawCanvas& target)
{
    canvas = &target;
    if (!copying)
        linePosition = 5;
    verticalScale = 1;
    indentStep = 3 * DefaultCharWidth;
    LayoutUnitX = LayoutUnitY = 1;
    pageHeight = 32000;
    pageWidth = 999999;
    printing = false;
    print = nullptr;
    penWidth = 1;
    SetupFonts();
    TextSizeStyle(baseSize, 0);
    MaxX = 0;
    TLongRect clip{};
    if (!copying) {
        clip = {scrollX - 5, scrollY - 64, scrollX + clientWidth + 5, scrollY + clientHeight + 64};
    } else {
        clip = {-999999, -999999, 999999, 999999};
    }
    DrawFormatEqns(clip);
    verticalRange = std::max(verticalRange, linePosition * 100 / 96);
    horizontalRange = std::max(horizontalRange, MaxX + 25);
    lastContentHeight = linePosition;
    if (ErrorNumber > 0)
        closeRequested = true;
}

void TFormattedView::MeasureCopy(DrawCanvas& measuring, int& width, int& height)
{
    baseSize = 13;
    faceNumber = 1;
    MaxX = 0;
    copying = true;
    clearSelection = false;
    linePosition = -5;
    Paint(measuring);
    width = MaxX + 20;
    height = linePosition + 5;
}

void TFormattedView::PaintCopy(DrawCanvas& target)
{
    copying = true;
    clearSelection = true;
    linePosition = -5;
    Paint(target);
    clearSelection = false;
    copying = false;
}

void TFormattedView::Print(DrawCanvas& target, TFormattedPrintTarget& printTarget)
{
    canvas = &target;
    print = &printTarget;
    printing = true;
    copying = false;
    const int screen = std::max(1, screenPixelsPerInch);
    LayoutUnitX = std::max(1, printTarget.pixelsPerInchX / screen);
    LayoutUnitY = std::max(1, printTarget.pixelsPerInchY / screen);
    verticalScale = 1;
    indentStep = 30 * LayoutUnitX;
    SetupFonts();
    linePosition = printTarget.currentLine * std::max(1, LayoutLineStep);
    penWidth = std::max(1, LayoutUnitX - 1);
    MaxX = 0;
    DrawFormatEqns({});
    penWidth = 1;
    printTarget.currentLine = linePosition / std::max(1, LayoutLineStep);
    printing = false;
    print = nullptr;
    LayoutUnitX = LayoutUnitY = 1;
}

// ---------------------------------------------------------------- selection

void TFormattedView::Activate()
{
    copying = false;
    clearSelection = false;
    externalCallEntries.clear();
    lastContentHeight = 0;
    verticalRange = 0;
    horizontalRange = 0;
    lastCommentRect = {9999, 9999, 0, 0};
}

void TFormattedView::ForgetRecords()
{
    EquationHitList.clear();
    drag = {};
}

HEquation TFormattedView::HitEquation(const TEquationHitRec& hit) const
{
    HitEquations find;
    return find(hit);
}

void TFormattedView::MouseDown(int x, int y)
{
    drag = {};
    HitEquations find;
    for (std::size_t i = 0; i < EquationHitList.size(); ++i) {
        const TEquationHitRec& hit = EquationHitList[i];
        int dx = 0, dy = 0;
        HitOffset(hit, find(hit), dx, dy);
        if (Inside(Moved(hit.rect, dx, dy), x, y)) {
            drag.boxDrag = true;
            drag.hit = i;
            drag.startX = drag.lastX = x;
            drag.startY = drag.lastY = y;
            return;
        }
    }
    std::int32_t place = 0;
    for (TCommentRec* c = CommentList; c; c = c->next) {
        ++place;
        if (!c->isTextComment)
            continue;
        if (Inside(Moved(c->displayRect, c->layoutX, c->layoutY), x, y)) {
            drag.commentDrag = true;
            drag.comment = place;
            drag.startX = drag.lastX = x;
            drag.startY = drag.lastY = y;
            return;
        }
    }
    UnselectAll();
}

void TFormattedView::MouseMove(int x, int y)
{
    if (!drag.boxDrag && !drag.commentDrag)
        return;
    drag.lastX = x;
    drag.lastY = y;
}

bool TFormattedView::DragOutline(CanvasRect& r) const
{
    TLongRect rect;
    int dx = 0, dy = 0;
    const TCommentRec* comment = drag.commentDrag ? CommentAt(drag.comment) : nullptr;
    if (drag.boxDrag && drag.hit < EquationHitList.size()) {
        const TEquationHitRec& hit = EquationHitList[drag.hit];
        rect = hit.rect;
        HitOffset(hit, HitEquation(hit), dx, dy);
    } else if (comment) {
        rect = comment->displayRect;
        dx = comment->layoutX;
        dy = comment->layoutY;
    } else {
        return false;
    }
    dx += drag.lastX - drag.startX;
    dy += drag.lastY - drag.startY;
    r = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    return true;
}

void TFormattedView::MouseUp(int x, int y)
{
    const int dx = x - drag.startX;
    const int dy = (y - drag.startY) * verticalScale;
    TCommentRec* comment = drag.commentDrag ? CommentAt(drag.comment) : nullptr;
    if (drag.boxDrag && drag.hit < EquationHitList.size()) {
        const TEquationHitRec& hit = EquationHitList[drag.hit];
        const HEquation e = HitEquation(hit);
        if (std::abs(dx) > 1 || std::abs(dy) > 1) {
            if (hit.equation > 0) {
                if (e) {
                    e->dragX = static_cast<std::int16_t>(e->dragX + dx);
                    e->dragY = static_cast<std::int16_t>(e->dragY + dy);
                }
            } else if (hit.function != 0) {
                if (TFunctionRec* r = FunctionTable[std::abs(hit.function)]) {
                    (hit.function > 0 ? r->headerDragX : r->endDragX) += dx;
                    (hit.function > 0 ? r->headerDragY : r->endDragY) += dy;
                }
            } else if (hit.module != 0) {
                if (TModuleRec* r = ModuleNumbered(std::abs(hit.module))) {
                    std::int16_t& ox = hit.module > 0 ? r->headerDragX : r->endDragX;
                    std::int16_t& oy = hit.module > 0 ? r->headerDragY : r->endDragY;
                    ox = static_cast<std::int16_t>(ox + dx);
                    oy = static_cast<std::int16_t>(oy + dy);
                }
            }
        } else if (std::uint8_t* flag = HitSelectedFlag(hit, e)) {
            *flag = *flag ? 0 : 1;
        }
    } else if (comment) {
        comment->layoutX += dx;
        comment->layoutY += dy;
        if (std::abs(dx) <= 1)
            comment->selected = comment->selected ? 0 : 1;
    }
    drag = {};
}

HEquation TFormattedView::EquationAt(int x, int y) const
{
    for (const TEquationHitRec& hit : EquationHitList)
        if (Inside(hit.rect, x, y))
            return HitEquation(hit);
    return nullptr;
}

void TFormattedView::SelectAll(int visibleTop, int visibleBottom)
{
    UnselectAll();
    HitEquations find;
    for (const TEquationHitRec& hit : EquationHitList) {
        const HEquation e = find(hit);
        if (hit.rect.top < visibleTop - 5 || hit.rect.bottom > visibleBottom + 5)
            continue;
        if (std::uint8_t* flag = HitSelectedFlag(hit, e))
            *flag = 1;
    }
    for (TCommentRec* c = CommentList; c; c = c->next)
        if (c->isTextComment && c->displayRect.top >= visibleTop - 5 && c->displayRect.bottom <= visibleBottom + 5)
            c->selected = 1;
}

void TFormattedView::UnselectAll()
{
    for (std::int32_t f = 1; f <= kMaxFunctions; ++f)
        if (TFunctionRec* r = FunctionTable[f]) {
            r->selectedFlags[0] = r->selectedFlags[1] = 0;
            for (HEquation e = r->statements; e; e = e->next)
                e->selected = 0;
        }
    for (TModuleRec* m : ModuleList) {
        m->selectedFlags[0] = m->selectedFlags[1] = 0;
        for (HEquation e = m->equationList; e; e = e->next)
            e->selected = 0;
    }
    HitEquations find;
    for (const TEquationHitRec& hit : EquationHitList)
        if (std::uint8_t* flag = HitSelectedFlag(hit, find(hit)))
            *flag = 0;
    for (TCommentRec* c = CommentList; c; c = c->next)
        c->selected = 0;
}

bool TFormattedView::IsSelected() const
{
    HitEquations find;
    for (const TEquationHitRec& hit : EquationHitList)
        if (const std::uint8_t* flag = HitSelectedFlag(hit, find(hit)); flag && *flag)
            return true;
    for (const TCommentRec* c = CommentList; c; c = c->next)
        if (c->isTextComment && c->selected)
            return true;
    return false;
}

} // namespace kav
