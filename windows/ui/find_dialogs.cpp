/*
 * Runs the Find and Replace forms over the Equations editor, and hands the search of Find to
 * residualFind when TargetKind is 3. The forms are reused: each show loads the controls from the
 * values kept in the form, and a search or replace click reads the controls back before it acts.
 * FirstSearch steers the editor searches: while it is true the Start at choice counts, afterwards
 * the work goes on from the caret. The two forms hand each other the search text, while options
 * and start position stay with each form. Steps that need the editor or the other form are skipped
 * when that pointer is null.
 */
#include "windows/ui/find_dialogs.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/text_search.h"
#include "windows/ui/equation_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kav {
namespace {

// The limit counts chars of the converted string: 300 of them leave the first 255, and an empty
// field gives an empty string.
std::string EditText(const QLineEdit* edit)
{
    return qt::FromQString(edit->text()).substr(0, 255);
}

// Each ticked box adds its own bit, which FormActivate tests to set the boxes again; with neither
// ticked the result is 0.
std::uint8_t OptionsOf(const QCheckBox* wholeWord, const QCheckBox* matchCase)
{
    return static_cast<std::uint8_t>((wholeWord->isChecked() ? kFormWholeWord : 0) |
                                     (matchCase->isChecked() ? kFormMatchCase : 0));
}

// The shared parent makes the two buttons exclusive, so checking one clears the other. Neither is
// checked here: FormActivate does that from FromCursor.
QGroupBox* StartAtGroup(QWidget* parent, QRadioButton*& cursorPos, QRadioButton*& top)
{
    auto* group = new QGroupBox(QStringLiteral("Start at"), parent);
    cursorPos = new QRadioButton(QStringLiteral("Cursor position"), group);
    top = new QRadioButton(QStringLiteral("Top of file"), group);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(cursorPos);
    layout->addWidget(top);
    return group;
}

// Alt with a letter is a command key: one that no mnemonic of the form
// takes is refused with a beep, not typed into the text searched for.
class AltKeysAreNoText : public QObject {
public:
    using QObject::QObject;

protected:
    // Alt together with Ctrl passes, since AltGr characters can arrive with both modifiers. Keys
    // without printable text pass too, such as Alt with an arrow. Returning true ends the event
    // here, before the line edit can insert the letter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & Qt::AltModifier) && !(key->modifiers() & Qt::ControlModifier) &&
                !key->text().isEmpty() && key->text().at(0).isPrint()) {
                SoundBeep();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void RefuseAltKeys(QDialog* dialog, std::initializer_list<QLineEdit*> edits)
{
    // One filter serves all the fields given; its parent, the dialog, deletes it.
    auto* filter = new AltKeysAreNoText(dialog);
    for (QLineEdit* edit : edits)
        edit->installEventFilter(filter);
}

} // namespace

// Only one character is stepped over, not the whole match: with "aa" found at 0 in "aaa", the
// caret goes to 1 and the next search still finds the overlapping match there.
void StepPastSelectionStart(TEquationForm& equations)
{
    TOwnerDrawMemo& memo = *equations.Memo;
    if (memo.SelLength() > 0)
        memo.SetSelection(memo.SelStart() + 1, 0);
}

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 31);  // the command's page
    setWindowTitle(QStringLiteral("Find"));
    setModal(true);
    FindWhatLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    FindWhat = new QLineEdit(this);
    FindWhatLabel->setBuddy(FindWhat);
    WholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    GroupBox1 = StartAtGroup(this, CursorPosRB, TopRB);
    FindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    FindNext->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(FindWhatLabel, 0, 0);
    grid->addWidget(FindWhat, 0, 1, 1, 2);
    grid->addWidget(FindNext, 0, 3);
    grid->addWidget(WholeWord, 1, 0, 1, 2);
    grid->addWidget(Cancel, 1, 3);
    grid->addWidget(MatchCase, 2, 0, 1, 2);
    grid->addWidget(GroupBox1, 1, 2, 2, 1);

    connect(FindNext, &QPushButton::clicked, this, &TFindDialog::FindNextClick);
    connect(Cancel, &QPushButton::clicked, this, &TFindDialog::CancelClick);
    // The clicked signal comes from the user only, so the setChecked calls in FormActivate do not
    // fire it. A click on "Top of file" between two searches sets FirstSearch again, and the next
    // search starts at the top.
    connect(TopRB, &QRadioButton::clicked, this, &TFindDialog::TopRBClick);
    RefuseAltKeys(this, {FindWhat});
    FromCursor = true;
}

void TFindDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TFindDialog::FormActivate()
{
    Cancel->setText(QStringLiteral("Cancel"));
    FirstSearch = true;
    FindWhat->setText(qt::ToQString(FindText));
    FindWhat->selectAll();
    FindWhat->setFocus();
    // A checked exclusive button cannot be unchecked directly, so the call that passes true does
    // the work and clears the other button. Both calls are needed because either value may be the
    // true one.
    CursorPosRB->setChecked(FromCursor);
    TopRB->setChecked(!FromCursor);
    WholeWord->setChecked(Options & kFormWholeWord);
    MatchCase->setChecked(Options & kFormMatchCase);
    // The Residuals search offers no start position and begins with whole words; this comes after
    // the boxes were loaded from Options, to override them.
    if (TargetKind == 3) {
        GroupBox1->hide();
        TopRB->setChecked(true);
        WholeWord->setChecked(true);
    } else {
        GroupBox1->show();
    }
}

void TFindDialog::FindNextClick()
{
    Options = OptionsOf(WholeWord, MatchCase);
    // Only the first search obeys the form. Without this, "Top of file" would send every click
    // back to the first match. A first Residuals search starts at the top.
    if (!FirstSearch)
        FromCursor = true;
    else if (TargetKind == 3)
        FromCursor = false;
    else
        FromCursor = CursorPosRB->isChecked();
    if (equations) {
        // The caret is placed before Find runs, because Find starts at the selection start. A
        // selection of 4 characters at 10 becomes a caret at 11, also on the first search.
        if (FromCursor)
            StepPastSelectionStart(*equations);
        else
            equations->Memo->SetSelection(0, 0);
    }
    FindText = EditText(FindWhat);
    if (replaceForm)
        replaceForm->FindText = FindText;
    if (TargetKind == 3) {
        // FirstSearch goes by reference: here the callback decides when the first search is over,
        // while the editor branch clears it itself.
        if (residualFind)
            residualFind(FindText, FromCursor, FirstSearch, Options & kFormWholeWord, Options & kFormMatchCase);
    } else if (equations) {
        equations->Find(FindText, Options);
        FirstSearch = false;
    }
    Cancel->setText(QStringLiteral("Done"));
}

void TFindDialog::CancelClick()
{
    if (equations)
        equations->Memo->Repaint();
    reject();
}

TReplaceDialog::TReplaceDialog(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 32);
    setWindowTitle(QStringLiteral("Replace"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Label1 = new QLabel(QStringLiteral("Fi&nd what:"), this);
    FindWhat = new QLineEdit(this);
    Label1->setBuddy(FindWhat);
    Label2 = new QLabel(QStringLiteral("Re&place with:"), this);
    ReplaceWith = new QLineEdit(this);
    Label2->setBuddy(ReplaceWith);
    WholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    GroupBox1 = StartAtGroup(this, CursorPosRB, TopRB);
    FindNext = new QPushButton(QStringLiteral("Find Next"), this);
    Replace = new QPushButton(QStringLiteral("&Replace"), this);
    ReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    FindNext->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(FindWhat, 0, 1, 1, 2);
    grid->addWidget(FindNext, 0, 3);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(ReplaceWith, 1, 1, 1, 2);
    grid->addWidget(Replace, 1, 3);
    grid->addWidget(WholeWord, 2, 0, 1, 2);
    grid->addWidget(ReplaceAll, 2, 3);
    grid->addWidget(MatchCase, 3, 0, 1, 2);
    grid->addWidget(Cancel, 3, 3);
    grid->addWidget(GroupBox1, 2, 2, 2, 1);

    connect(FindNext, &QPushButton::clicked, this, &TReplaceDialog::FindNextClick);
    connect(Replace, &QPushButton::clicked, this, &TReplaceDialog::ReplaceClick);
    connect(ReplaceAll, &QPushButton::clicked, this, &TReplaceDialog::ReplaceAllClick);
    connect(Cancel, &QPushButton::clicked, this, &TReplaceDialog::CancelClick);
    connect(TopRB, &QRadioButton::clicked, this, &TReplaceDialog::TopRBClick);
    RefuseAltKeys(this, {FindWhat, ReplaceWith});
    FromCursor = true;
}

void TReplaceDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Loads the form anew at each show. Text typed before a Cancel without a search or replace is
// gone, since only GetInfo stores it.
void TReplaceDialog::FormActivate()
{
    Cancel->setText(QStringLiteral("Cancel"));
    FirstSearch = true;
    FindWhat->setText(qt::ToQString(FindText));
    if (findForm)
        findForm->FindText = FindText;
    ReplaceWith->setText(qt::ToQString(ReplaceText));
    FindWhat->selectAll();
    FindWhat->setFocus();
    CursorPosRB->setChecked(FromCursor);
    TopRB->setChecked(!FromCursor);
    WholeWord->setChecked(Options & kFormWholeWord);
    MatchCase->setChecked(Options & kFormMatchCase);
}

// Must run first in each click handler: it moves the caret to the top when asked, and stores the
// texts and options that the search and Replace then use.
void TReplaceDialog::GetInfo()
{
    Options = OptionsOf(WholeWord, MatchCase);
    FromCursor = FirstSearch ? CursorPosRB->isChecked() : true;
    if (!FromCursor && equations)
        equations->Memo->SetSelection(0, 0);
    FindText = EditText(FindWhat);
    if (findForm)
        findForm->FindText = FindText;
    ReplaceText = EditText(ReplaceWith);
}

void TReplaceDialog::FindNextClick()
{
    GetInfo();
    if (!equations)
        return;
    // Unlike in the Find form, a first search does not step: a match already selected when the
    // form opens is found again and can be replaced.
    if (!FirstSearch)
        StepPastSelectionStart(*equations);
    equations->Find(FindText, Options);
    FirstSearch = false;
    Cancel->setText(QStringLiteral("Done"));
}

// Replaces the selected match, then selects the next one. On a first click with "Top of file",
// GetInfo has dropped the selection, so nothing is replaced yet and the click only finds the first
// match; the second click replaces it.
void TReplaceDialog::ReplaceClick()
{
    GetInfo();
    ReplacingAll = false;
    if (!equations)
        return;
    equations->Replace(*this, false);
    // Later clicks go on from the cursor, also after "Top of file".
    FirstSearch = false;
    StepPastSelectionStart(*equations);
    equations->Find(FindText, Options);
    Cancel->setText(QStringLiteral("Done"));
}

// Starts from the caret unless a first click has "Top of file" set, so matches before the caret
// stay. No search follows, as no later match is left to select.
void TReplaceDialog::ReplaceAllClick()
{
    GetInfo();
    ReplacingAll = true;
    if (!equations)
        return;
    equations->Replace(*this, true);
    FirstSearch = false;
    equations->Memo->Repaint();
    Cancel->setText(QStringLiteral("Done"));
}

void TReplaceDialog::CancelClick()
{
    if (equations)
        equations->Memo->Repaint();
    reject();
}

} // namespace kav
