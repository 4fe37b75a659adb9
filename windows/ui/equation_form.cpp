/*
 * Runs the equation editor as a child frame around a single memo, which it also registers as the
 * platform's current editor. Menu and edit commands work on the memo by character offsets. Edits
 * come back through MemoChange, which marks the compiled text as out of date and, when the text
 * length changed, closes the result windows. Two flags hold that back: Loading on the memo, for
 * changes that are not edits, and EditorLocked. Font changes end in FormResize, because the layout
 * depends on the font.
 */
#include "windows/ui/equation_form.h"

#include "compiler/problem_reset.h"
#include "compiler/variable_info.h"
#include "documents/startup.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_fonts.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_search.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "windows/equations_print.h"
#include "windows/equations_text.h"
#include "windows/ui/find_dialogs.h"

#include <QMdiArea>
#include <QScrollBar>
#include <QTextBlock>

namespace kav {
namespace {

// The editor's own find: forward from an offset with the form's options.
int FindFrom(const std::string& text, int from, const std::string& search, std::uint8_t formOptions)
{
    return FindInEditorText(text, from, search, formOptions & kFormMatchCase, formOptions & kFormWholeWord);
}

// The selection holds the search text, under the form's Match case and Whole word.
bool SelectionIsMatch(const std::string& text, int start, int length, const std::string& search,
                      std::uint8_t formOptions)
{
    // Two empty strings do not count as a match, so Replace with nothing selected goes straight to
    // the search.
    if (length != static_cast<int>(search.size()) || length == 0)
        return false;
    const std::string selected = text.substr(start, length);
    const bool same = (formOptions & kFormMatchCase) ? selected == search : SameTextIgnoringCase(selected, search);
    if (!same)
        return false;
    if (formOptions & kFormWholeWord) {
        // The start and the end of the text count as word borders. With "T1" selected in "T12",
        // the character tested is the "2" at offset end.
        const int end = start + length;
        if (start > 0 && !IsWordDelimiter(text[start - 1]))
            return false;
        if (end < static_cast<int>(text.size()) && !IsWordDelimiter(text[end]))
            return false;
    }
    return true;
}

} // namespace

TEquationForm::TEquationForm(QWidget* parent) : TGForm(wkEquations, parent)
{
    setWindowTitle(QStringLiteral("Equations Window"));
    helpContext = 2;
    Memo = new TOwnerDrawMemo(this);
    setWidget(Memo);
    Memo->setContextMenuPolicy(Qt::CustomContextMenu);

    PopupMenu1 = new QMenu(this);
    Comment1 = PopupMenu1->addAction(QStringLiteral("Comment"), this, &TEquationForm::Comment1Click);
    PopupMenu1->addSeparator();
    Cut1 = PopupMenu1->addAction(QStringLiteral("Cut"), this, &TEquationForm::Cut1Click);
    Copy1 = PopupMenu1->addAction(QStringLiteral("Copy"), this, &TEquationForm::Copy1Click);
    Paste1 = PopupMenu1->addAction(QStringLiteral("Paste"), this, &TEquationForm::Paste1Click);
    PopupMenu1->addSeparator();
    // The callback is looked up at the click, so it may be assigned after the form is built.
    VariableInfo1 = PopupMenu1->addAction(QStringLiteral("Variable Info"), this, [this] {
        if (variableInformation)
            variableInformation();
    });
    PopupMenu1->addSeparator();
    Printselection1 = PopupMenu1->addAction(QStringLiteral("Print Selection"), this, &TEquationForm::Printselection1Click);
    // The popup's states are worked out just before it opens; PreparePopup can also shorten the
    // selection that the commands then use.
    connect(Memo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PreparePopup();
        PopupMenu1->exec(Memo->mapToGlobal(at));
    });

    connect(Memo, &TOwnerDrawMemo::MemoChange, this, &TEquationForm::MemoChange);
    platform::Current().editor = Memo;
    SetFontInfo();
}

TEquationForm::~TEquationForm()
{
    // Gives the registration back only if it is still this memo's, so an editor registered later
    // keeps its place. The memo is a child widget and still exists here.
    if (platform::Current().editor == Memo)
        platform::Current().editor = platform::HeadlessServices().editor;
}

void TEquationForm::FormActivate()
{
    TGForm::FormActivate();
    // Lets the next CloseResultWindows act again, as its guard returns early while this is set.
    ResultsClosed = false;
}

void TEquationForm::FormResize()
{
    const bool wrap = Preferences.WrapLongLines();
    // When wrapping, the second argument follows the memo's font: a ">" 8 pixels wide gives 12. A
    // font change therefore has to run this again.
    if (wrap)
        Memo->ApplyLayout(true, QFontMetrics(Memo->font()).horizontalAdvance(QLatin1Char('>')) + 4, 20);
    else
        Memo->ApplyLayout(false, 5, 2);
}

void TEquationForm::SetFontInfo()
{
    if (EditorLocked)
        return;
    const QFont font = qt::ProgramFont(EditorFontName, EditorFontSize);
    Memo->setVisible(false);
    QTextCharFormat face;
    face.setFontFamilies({font.family()});
    face.setFontPointSize(font.pointSizeF());
    QTextCursor all(Memo->document());
    // Merging sets only the family and size, so other character properties, such as colours,
    // survive.
    all.select(QTextCursor::Document);
    {
        // The earlier value is put back instead of false, so a call made during a load does not
        // end the loading state.
        const bool loading = Memo->Loading;
        Memo->Loading = true;  // a change of look, not of text
        all.mergeCharFormat(face);
        Memo->Loading = loading;
    }
    Memo->setFont(font);
    Memo->document()->setDefaultFont(font);
    // The user's selection is not kept: the caret goes to the start of the text.
    Memo->SetSelection(0, 0);
    Memo->SetTypingLook();
    Memo->setVisible(true);
    setFont(font);
    FormResize();
}

void TEquationForm::MemoChange()
{
    if (Memo->Loading || EditorLocked)
        return;
    // Cleared first so that the CloseResultWindows call below is not stopped by its own guard.
    ResultsClosed = false;
    CompiledTextCurrent = false;
    const int length = Memo->TextLength();
    // A change that keeps the length, such as "x=1" becoming "x=2" in one step, leaves the result
    // windows open, but the compiled text is still marked as out of date.
    if (length != Memo->LastTextLength)
        CloseResultWindows();
    const int scrollMax = Memo->horizontalScrollBar()->maximum();
    // Lays out again only when horizontal scrolling first becomes possible, not each time the
    // range grows.
    if (Memo->LastHorzScrollMax == 0 && scrollMax != 0)
        FormResize();
    Memo->LastHorzScrollMax = scrollMax;
    MarkEquationTextChanged();
    Memo->LastTextLength = length;
}

void TEquationForm::CloseResultWindows()
{
    if (ResultsClosed || EditorLocked)
        return;
    ResultsClosed = true;
    // Comes before the preference test, so the debug window is released even when the user keeps
    // the solution shown after a change.
    if (ChildWindows[wkDebug] && ReleaseDebugWindowLater)
        ReleaseDebugWindowLater();
    if (!Preferences.HideSolutionAfterChange())
        return;
    for (int kind : {wkSolution, wkResiduals, wkArraysTable, wkIntegralTable, wkFormattedEquations})
        if (platform::ChildWindow* w = ChildWindows[kind]; w && w->Shown())
            w->Hide();
}

void TEquationForm::Undo()
{
    Memo->UndoEdit();
}

void TEquationForm::Redo()
{
    Memo->RedoEdit();
}

void TEquationForm::Find(const std::string& text, std::uint8_t options)
{
    const int found = FindFrom(Memo->Text(), Memo->SelStart(), text, options);
    if (found < 0) {
        SoundBeep();
        return;
    }
    // The frame has no area when it is not inside an MDI workspace.
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
    Memo->setFocus();
    // The match is drawn selected while the Find dialog keeps the frame inactive.
    Memo->SetHideSelection(false);
    Memo->SetSelection(found, static_cast<int>(text.size()));
}

void TEquationForm::Replace(TReplaceDialog& form, bool all)
{
    // A local copy that gets the same replacements as the memo, so offsets found in it stay valid
    // there.
    std::string text = Memo->Text();
    const int findLength = static_cast<int>(form.FindText.size());
    const int replaceLength = static_cast<int>(form.ReplaceText.size());
    QTextCursor edit(Memo->document());
    // Edit blocks belong to the document, so the replacements made through the memo join into one
    // undo step.
    edit.beginEditBlock();
    int from = Memo->SelStart();
    int replaced = 0;
    // A single Replace changes only a match that is already selected; the search after it just
    // decides the beep.
    if (SelectionIsMatch(text, Memo->SelStart(), Memo->SelLength(), form.FindText, form.Options)) {
        Memo->ReplaceSelection(form.ReplaceText);
        text.replace(from, findLength, form.ReplaceText);
        from += replaceLength;
        ++replaced;
    }
    int found = FindFrom(text, from, form.FindText, form.Options);
    if (all) {
        while (found >= 0) {
            Memo->SetSelection(found, findLength);
            Memo->ReplaceSelection(form.ReplaceText);
            text.replace(found, findLength, form.ReplaceText);
            // Continues behind the inserted text. Replacing "a" with "aa" at 0 searches on from 2;
            // starting at 0 again would never end.
            found = FindFrom(text, found + replaceLength, form.FindText, form.Options);
            ++replaced;
        }
    }
    edit.endEditBlock();
    // The beep says that the text was not found, as Find's does: a single
    // Replace gives it when no further match follows, Replace All when it
    // found nothing to replace (after replacing, the end of the text is no
    // failure to report).
    if (found < 0 && !(all && replaced > 0))
        SoundBeep();
}

void TEquationForm::PreparePopup()
{
    Paste1->setEnabled(platform::Current().clipboard->HasText() && !DistributableMode);
    const std::string text = Memo->Text();
    const int start = Memo->SelStart();
    int length = Memo->SelLength();
    if (length > 0) {
        // Drops trailing control characters such as tab, CR and LF: "x=1" with CR LF shrinks from
        // 5 to 3. The cast keeps bytes above 127 from comparing as negative and being cut.
        while (length > 0 && static_cast<unsigned char>(text[start + length - 1]) < 14)
            --length;
        Memo->SetSelection(start, length);
    }
    const bool any = length > 0;
    Comment1->setEnabled(any);
    Cut1->setEnabled(any);
    Copy1->setEnabled(any);
    Printselection1->setEnabled(any);
    VariableInfo1->setEnabled(static_cast<bool>(variableInformation));
    // Testing any first keeps an empty selection from indexing the text.
    const bool braces = any && text[start] == '{' && text[start + length - 1] == '}';
    Comment1->setText(braces ? QStringLiteral("Undo Comment") : QStringLiteral("Comment"));
}

void TEquationForm::Printselection1Click()
{
    const std::string text = Memo->Text();
    // Negative values are raised to 0 before the cast, which would turn them into huge sizes. The
    // start test below keeps substr from throwing.
    const std::size_t start = static_cast<std::size_t>(std::max(0, Memo->SelStart()));
    const std::size_t length = static_cast<std::size_t>(std::max(0, Memo->SelLength()));
    if (length == 0 || start >= text.size())
        return;
    PrintEquationsSelection(text.substr(start, length), CurrentDocumentPath ? CurrentDocumentPath() : std::string());
}

void TEquationForm::Comment1Click()
{
    const int start = Memo->SelStart();
    const int length = Memo->SelLength();
    if (length == 0)
        return;
    const int end = start + length;
    const std::string text = Memo->Text();
    // The last character that is not a line break.
    int last = end - 1;
    while (last > start && (text[last] == '\r' || text[last] == '\n'))
        --last;
    // Both braces and the style change undo as one step.
    QTextCursor group(Memo->document());
    group.beginEditBlock();
    if (text[start] == '{' && text[last] == '}') {
        // The later brace goes first, since deleting at start would shift last by one; the
        // insertions below keep the same order.
        Memo->DeleteAt(last, 1);
        Memo->DeleteAt(start, 1);
        Memo->ClearCommentStyle(start, end);
    } else {
        // For "x=1" with CR LF at offset 10, last is 12: the closing brace goes in at 13, before
        // the line break, and the opening one at 10.
        Memo->InsertAt(last + 1, "}");
        Memo->InsertAt(start, "{");
        // The two braces lengthen the range by 2.
        Memo->SetCommentStyle(start, end + 2, 0);
    }
    group.endEditBlock();
}

void TEquationForm::Cut1Click()
{
    Memo->cut();
}

void TEquationForm::Copy1Click()
{
    Memo->copy();
    RecordMacroLine(CopyMacroLine(*Memo));
}

void TEquationForm::Paste1Click()
{
    Memo->paste();
}

void TEquationForm::EditCut() { Memo->cut(); }
// Goes through the popup's handler so that this copy is recorded as a macro line too.
void TEquationForm::EditCopy() { Copy1Click(); }
void TEquationForm::EditPaste() { Memo->paste(); }
// Does nothing when no text is selected.
void TEquationForm::EditDelete() { Memo->textCursor().removeSelectedText(); }
void TEquationForm::EditUndo() { Undo(); }
void TEquationForm::EditSelectAll() { Memo->selectAll(); }

} // namespace kav
