/*
 * Runs the modal dialogs that edit a diagram window's buttons, hot areas, alignment and drawn
 * objects, and carries out three services: showing a help file, starting a linked program and
 * printing a diagram. The button dialogs load a caller's values structure into widgets at the end
 * of construction, write it back on OK, and the matching Run function turns the exit code into a
 * result. Hot areas are edited in place in HotAreaList by their 1-based number, where 0 as a
 * parent means the main window. Program links pass through a shared list of agreed file
 * identities, filled both by the link dialog and by the question asked at start. Printing goes
 * through a registered print source that numbers the main window 1 and the hot area windows from
 * 2.
 */
#include "diagram/ui/diagram_dialogs.h"

#include "compiler/problem_model.h"
#include "diagram/diagram_draw.h"
#include "diagram/diagram_model.h"
#include "diagram/ui/diagram_form.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_items.h"
#include "plots/plot_records.h"
#include "plots/ui/plot_dialogs.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "tables/table_model.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QButtonGroup>
#include <QPointer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

// Works on a copy of the application font, so making it bold leaves other windows unchanged.
QFont BoldDialogFont()
{
    QFont f = QApplication::font();
    f.setBold(true);
    return f;
}

// Returns the text before the last slash: "/data/runs/a.KAV" gives "/data/runs". A name without a
// slash gives an empty string.
std::string FolderPart(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void SetButtonColour(QPushButton* b, std::uint32_t stored)
{
    const QColor c = ToQColor(RGBFromStoredColor(stored));
    b->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(c.name()));
}

} // namespace

// Holds ModalDialogOpen at true while the dialog's own event loop runs. The earlier value is put
// back rather than false, so a dialog opened from within another one leaves the flag true for the
// outer one. Returns the dialog's exit code unchanged.
int RunModal(QDialog& dialog)
{
    const bool was = ModalDialogOpen;
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = was;
    return result;
}

// ---------------------------------------------------------------- Plot button

TDiagPlotButtonDlg::TDiagPlotButtonDlg(QWidget* parent, PlotButtonValues& values) : QDialog(parent), values_(values)
{
    setWindowTitle(QStringLiteral("Show Plot Window Button"));
    setFont(BoldDialogFont());
    setProperty("helpContext", 246);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Button Caption")), 0, 0);
    Edit1 = new QLineEdit(QStringLiteral("Show plot"));
    grid->addWidget(Edit1, 0, 1);
    ShowBitmapB = new QCheckBox(QStringLiteral("Show bitmap"));
    grid->addWidget(ShowBitmapB, 1, 0, 1, 2);
    PlotNameList = new QComboBox;
    grid->addWidget(PlotNameList, 2, 0, 1, 2);
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(DeleteBtn);
    grid->addLayout(row, 3, 0, 1, 2);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        done(QDialog::Accepted);
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Exit code 2 stands for Delete. It has to differ from Rejected (0) and Accepted (1), because
    // RunPlotButtonDialog tells the three outcomes apart by this number alone.
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { done(2); });
    // Runs last because it fills widgets that the lines above have to create first.
    FormActivate();
}

// Decides between editing and creating by plotNumber, which counts from 1. A number that names an
// existing plot shows the stored caption and the Delete button; another number, such as 0 or one
// past the end of PlotRecList, is treated as a new button with the default caption and no Delete.
void TDiagPlotButtonDlg::FormActivate()
{
    ShowBitmapB->setChecked(values_.showBitmap);
    PlotNameList->clear();
    for (std::size_t n = 0; n < PlotRecList.size(); ++n)
        PlotNameList->addItem(ToQString((std::to_string(n + 1) + ". " + PlotRecList[n].Title).substr(0, 255)));
    const int plots = static_cast<int>(PlotRecList.size());
    if (values_.plotNumber >= 1 && values_.plotNumber <= plots) {
        DeleteBtn->setVisible(true);
        Edit1->setText(ToQString(values_.caption));
        // Plot numbers start at 1 and combo rows at 0, so plot 3 selects row 2. OKBtnClick adds
        // the 1 back.
        PlotNameList->setCurrentIndex(values_.plotNumber - 1);
    } else {
        DeleteBtn->setVisible(false);
        Edit1->setText(QStringLiteral("Show plot"));
        // With no plots the list has no row to select, and index -1 makes OKBtnClick store plot
        // number 0.
        PlotNameList->setCurrentIndex(plots > 0 ? 0 : -1);
    }
}

// Copies the widgets into the caller's values, with the caption cut to 255 bytes. It does not
// close the dialog; the OK handler does that with done() afterwards.
void TDiagPlotButtonDlg::OKBtnClick()
{
    values_.caption = FromQString(Edit1->text()).substr(0, 255);
    values_.showBitmap = ShowBitmapB->isChecked();
    MarkDocumentChanged();
    values_.plotNumber = PlotNameList->currentIndex() + 1;
}

// Maps the exit code to a result. The edited values are in the caller's structure by the time OK
// is returned; Delete and Cancel skip OKBtnClick.
ButtonDialogResult RunPlotButtonDialog(TDiagramForm& form, PlotButtonValues& values)
{
    TDiagPlotButtonDlg dialog(&form, values);
    const int result = RunModal(dialog);
    return result == QDialog::Accepted ? ButtonDialogResult::OK : result == 2 ? ButtonDialogResult::Delete
                                                                              : ButtonDialogResult::Cancel;
}

// ---------------------------------------------------------------- Link button

TDiagLinkButtonDlg::TDiagLinkButtonDlg(QWidget* parent, LinkButtonValues& values) : QDialog(parent), values_(values)
{
    // The flag is raised here and lowered in the destructor, so it also covers the filling of the
    // widgets. That is why RunLinkButtonDialog calls exec() directly instead of RunModal.
    ModalDialogOpen = true;
    setWindowTitle(QStringLiteral("Link Button Properties"));
    setProperty("helpContext", 320);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Button Caption")), 0, 0);
    Edit1 = new QLineEdit;
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Button Bitmap")), 1, 0);
    ImageBox = new QComboBox;
    // The 28 entries, 0 to 27, have row equal to image number. FormActivate clamps to the same
    // range, so both must change together.
    for (int n = 0; n <= 27; ++n)
        ImageBox->addItem(QString::number(n));
    ImageBox->setMaxVisibleItems(10);
    grid->addWidget(ImageBox, 1, 1);
    auto* group = new QGroupBox;
    auto* g = new QGridLayout(group);
    ExternalRB = new QRadioButton(QStringLiteral("Start External Program"));
    ExternalEdit = new QLineEdit;
    BrowseExt = new QPushButton(QStringLiteral("Browse"));
    OpenKAVRB = new QRadioButton(QStringLiteral("Open KAV File"));
    OpenKAVEdit = new QLineEdit(QStringLiteral("*.KAV"));
    BrowseKAV = new QPushButton(QStringLiteral("Browse"));
    DistributableRB = new QRadioButton(QStringLiteral("Open Distributable File"));
    DistribEdit = new QSpinBox;
    // The range also governs loading: a stored target that is not a number converts to 0, and the
    // spin box raises it to 1.
    DistribEdit->setRange(1, 5);
    ChildWindowRB = new QRadioButton(QStringLiteral("Open Child Window"));
    ChildNameList = new QComboBox;
    PlayRB = new QRadioButton(QStringLiteral("Play Macro (adapted)"));
    MacroInfoEdit = new QLineEdit(QStringLiteral("*.KMF : Par1, Par2, ...."));
    g->addWidget(ExternalRB, 0, 0);
    g->addWidget(ExternalEdit, 0, 1);
    g->addWidget(BrowseExt, 0, 2);
    g->addWidget(OpenKAVRB, 1, 0);
    g->addWidget(OpenKAVEdit, 1, 1);
    g->addWidget(BrowseKAV, 1, 2);
    g->addWidget(DistributableRB, 2, 0);
    g->addWidget(DistribEdit, 2, 1);
    g->addWidget(ChildWindowRB, 3, 0);
    g->addWidget(ChildNameList, 3, 1);
    g->addWidget(PlayRB, 4, 0);
    g->addWidget(MacroInfoEdit, 4, 1);
    grid->addWidget(group, 2, 0, 1, 3);
    BrowseExt->setEnabled(false);
    BrowseKAV->setEnabled(false);
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(DeleteBtn);
    grid->addLayout(row, 3, 0, 1, 3);
    OKBtn->setDefault(true);
    // A radio button's position in this array plus one is passed on as the link kind. The order
    // must therefore follow the numbering of the lk constants that RadioClick compares with.
    const QRadioButton* radios[] = {ExternalRB, OpenKAVRB, DistributableRB, ChildWindowRB, PlayRB};
    for (int k = 0; k < 5; ++k)
        connect(radios[k], &QRadioButton::toggled, this, [this, k](bool on) {
            // Choosing another radio button emits toggled twice, once for the button going off and
            // once for the one going on. Reacting to the first as well could leave the kind of the
            // deselected button in place.
            if (on)
                RadioClick(k + 1);
        });
    connect(BrowseExt, &QPushButton::clicked, this, &TDiagLinkButtonDlg::BrowseExtClick);
    // Both Browse buttons share one handler, which picks the file type and the target field from
    // the current link kind.
    connect(BrowseKAV, &QPushButton::clicked, this, &TDiagLinkButtonDlg::BrowseExtClick);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        done(QDialog::Accepted);
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { done(2); });
    // The toggled connections are already made here, so checking a radio button while loading also
    // runs RadioClick.
    FormActivate();
}

TDiagLinkButtonDlg::~TDiagLinkButtonDlg()
{
    ModalDialogOpen = false;
}

// Loads the stored link, or sets up a new one when linkKind lies outside 0 to 10. Each kind keeps
// its target as text, so the number kinds are converted on the way in, and OKBtnClick converts
// them back.
void TDiagLinkButtonDlg::FormActivate()
{
    ChildNameList->clear();
    // The hot area's 1-based number is attached to its row as item data. OKBtnClick stores that
    // number, not the name, as the link target.
    for (std::size_t k = 0; k < HotAreaList.size(); ++k)
        ChildNameList->addItem(ToQString(HotAreaList[k].Name()), static_cast<int>(k) + 1);
    // Without hot areas there is no child window to open, so that choice is switched off.
    if (HotAreaList.empty()) {
        ChildWindowRB->setEnabled(false);
        ChildWindowRB->setChecked(false);
    } else {
        ChildNameList->setCurrentIndex(0);
    }
    if (values_.linkKind < 0 || values_.linkKind > 10) {
        DeleteBtn->setVisible(false);
        // A new button starts as a program link. Setting the kind here replaces the out-of-range
        // marker before RadioClick enables the matching fields.
        values_.linkKind = 1;
        ExternalRB->setChecked(true);
        RadioClick(1);
        Edit1->setText(QStringLiteral("Link"));
    } else {
        const QString target = ToQString(values_.target);
        switch (values_.linkKind) {
        case lkProgram:
            ExternalRB->setChecked(true);
            ExternalEdit->setText(target);
            break;
        case lkDocument:
            OpenKAVRB->setChecked(true);
            OpenKAVEdit->setText(target);
            break;
        case lkPrepared:
            DistributableRB->setChecked(true);
            DistribEdit->setValue(target.toInt());
            break;
        case lkChildWindow:
            if (ChildWindowRB->isEnabled()) {
                ChildWindowRB->setChecked(true);
                // Target "3" selects row 2. A target that is not a number converts to 0, giving
                // -1, which is clamped to row 0; a number beyond the list gives the last row. The
                // list has at least one row here, since the radio button is enabled only then.
                ChildNameList->setCurrentIndex(std::clamp(target.toInt() - 1, 0, ChildNameList->count() - 1));
            }
            break;
        case lkMacro:
            PlayRB->setChecked(true);
            MacroInfoEdit->setText(target);
            break;
        default: break;
        }
        // Called explicitly because a kind without a radio button, such as 0 or 7, checks nothing
        // and so triggers no signal. For such a kind every target field ends up disabled and the
        // kind itself is kept.
        RadioClick(values_.linkKind);
        DeleteBtn->setVisible(true);
        Edit1->setText(ToQString(values_.caption));
    }
    ImageBox->setCurrentIndex(std::clamp(values_.image, 0, 27));
}

// Enables the input fields of one link kind and disables the others. The kind is stored at once
// rather than on OK, because BrowseExtClick and OKBtnClick both branch on values_.linkKind.
void TDiagLinkButtonDlg::RadioClick(int kind)
{
    ExternalEdit->setEnabled(kind == lkProgram);
    BrowseExt->setEnabled(kind == lkProgram);
    OpenKAVEdit->setEnabled(kind == lkDocument);
    BrowseKAV->setEnabled(kind == lkDocument);
    DistribEdit->setEnabled(kind == lkPrepared);
    ChildNameList->setEnabled(kind == lkChildWindow);
    MacroInfoEdit->setEnabled(kind == lkMacro);
    values_.linkKind = kind;
}

void TDiagLinkButtonDlg::BrowseExtClick()
{
    platform::CalculationHost::FileRequest request;
    if (values_.linkKind == lkProgram) {
        request.defaultExtension = "EXE";
        request.filter = "Applications (.EXE)|*.EXE|All files (*.*)|*.*";
    } else if (values_.linkKind == lkDocument) {
        request.defaultExtension = "KAV";
        request.filter = "KAV files (.KAV)|*.KAV";
    } else {
        // The other kinds have no file to browse for, so no file chooser is opened.
        return;
    }
    const std::string chosen = platform::Current().host->ChooseFile(request);
    if (chosen.empty())
        return;
    // The folder of the chosen file joins the include directories, and the full path goes into the
    // field of the current kind. An empty answer from the chooser has already returned, leaving
    // both untouched.
    AddIncludeDirectory(FolderPart(chosen));
    (values_.linkKind == lkProgram ? ExternalEdit : OpenKAVEdit)->setText(ToQString(chosen));
}

// Writes caption, target and image back. The target is taken from the one field that belongs to
// the current kind; text typed into the other fields is dropped.
void TDiagLinkButtonDlg::OKBtnClick()
{
    values_.caption = FromQString(Edit1->text()).substr(0, 255);
    switch (values_.linkKind) {
    case lkProgram:
    {
        values_.target = FromQString(ExternalEdit->text());
        // The user named this program: the file it names now may start
        // without a question.
        std::string resolved;
        // The identity is taken from the target cut to 255 bytes because the stored target is cut
        // the same way below. StartLinkedProgram later resolves that stored text, and the two
        // identities have to compare equal for the question to be skipped.
        TrustedProgramTargets.push_back(LinkedProgramIdentity(values_.target.substr(0, 255), resolved));
        break;
    }
    case lkDocument: values_.target = FromQString(OpenKAVEdit->text()); break;
    case lkPrepared: values_.target = std::to_string(DistribEdit->value()); break;
    case lkChildWindow: values_.target = std::to_string(ChildNameList->currentData().toInt()); break;
    case lkMacro: values_.target = FromQString(MacroInfoEdit->text()); break;
    default: break;
    }
    // One cut after the switch covers every kind, including those that leave the old target in
    // place.
    values_.target = values_.target.substr(0, 255);
    values_.image = ImageBox->currentIndex();
}

ButtonDialogResult RunLinkButtonDialog(TDiagramForm& form, LinkButtonValues& values)
{
    TDiagLinkButtonDlg dialog(&form, values);
    const int result = dialog.exec();
    return result == QDialog::Accepted ? ButtonDialogResult::OK : result == 2 ? ButtonDialogResult::Delete
                                                                              : ButtonDialogResult::Cancel;
}

// ---------------------------------------------------------------- Help button

THelpButtonInfoDlg::THelpButtonInfoDlg(QWidget* parent, HelpButtonValues& values) : QDialog(parent), values_(values)
{
    setWindowTitle(QStringLiteral("Help Button Information"));
    setFont(BoldDialogFont());
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Button Caption:")), 0, 0);
    Edit1 = new QLineEdit(QStringLiteral("Help"));
    grid->addWidget(Edit1, 0, 1);
    CheckBox1 = new QCheckBox(QStringLiteral("Show bitmap"));
    grid->addWidget(CheckBox1, 1, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Help File Name:")), 2, 0);
    Edit2 = new QLineEdit;
    grid->addWidget(Edit2, 2, 1);
    Browse = new QPushButton(QStringLiteral("Browse"));
    grid->addWidget(Browse, 2, 2);
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(DeleteBtn);
    grid->addLayout(row, 3, 0, 1, 3);
    // Connected before FormActivate, so that each later change of the file name, typed or browsed,
    // updates the OK button.
    connect(Edit2, &QLineEdit::textChanged, this, &THelpButtonInfoDlg::Edit2Change);
    connect(Browse, &QPushButton::clicked, this, &THelpButtonInfoDlg::BrowseClick);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, &THelpButtonInfoDlg::DeleteBtnClick);
    FormActivate();
}

void THelpButtonInfoDlg::FormActivate()
{
    Edit1->setText(ToQString(values_.caption));
    Edit2->setText(ToQString(values_.helpFile));
    CheckBox1->setChecked(values_.showBitmap);
    // Called directly because setText emits no signal when the text does not change: an empty
    // stored file name in the still empty field would otherwise leave OK enabled.
    Edit2Change();
}

// Keeps OK disabled while the help file name is empty. This is what lets an empty helpFile in an
// accepted result stand for deletion.
void THelpButtonInfoDlg::Edit2Change()
{
    OKBtn->setEnabled(!Edit2->text().isEmpty());
}

void THelpButtonInfoDlg::BrowseClick()
{
    platform::CalculationHost::FileRequest request;
    request.title = "Browse for help file";
    request.defaultExtension = "hlp";
    request.filter = "Help files (*.hlp)|*.hlp|Text files (*.txt)|*.txt|HTML files (*.htm)|*.htm|All files (*.*)|*.*";
    const std::string chosen = platform::Current().host->ChooseFile(request);
    if (chosen.empty())
        return;
    // Setting the text fires Edit2Change, so OK becomes available as soon as a file is chosen.
    Edit2->setText(ToQString(chosen));
    AddIncludeDirectory(FolderPart(chosen));
}

void THelpButtonInfoDlg::OKBtnClick()
{
    values_.caption = FromQString(Edit1->text()).substr(0, 255);
    values_.helpFile = FromQString(Edit2->text()).substr(0, 255);
    values_.showBitmap = CheckBox1->isChecked();
}

// Reports deletion through the values instead of a separate exit code: caption and helpFile are
// emptied and the dialog is accepted. OK cannot produce an empty helpFile, so the two cases stay
// distinguishable.
void THelpButtonInfoDlg::DeleteBtnClick()
{
    values_.caption.clear();
    values_.helpFile.clear();
    accept();
}

// Returns OK for deletion too, and never ButtonDialogResult::Delete. A caller recognises deletion
// by the empty helpFile.
ButtonDialogResult RunHelpButtonDialog(TDiagramForm& form, HelpButtonValues& values)
{
    THelpButtonInfoDlg dialog(&form, values);
    return RunModal(dialog) == QDialog::Accepted ? ButtonDialogResult::OK : ButtonDialogResult::Cancel;
}

// ---------------------------------------------------------------- Calculate button

TCalcButtonDlg::TCalcButtonDlg(QWidget* parent, CalcButtonValues& values) : QDialog(parent), values_(values)
{
    // Raised for the whole life of the dialog and lowered in the destructor, as in the link
    // dialog, so RunCalcButtonDialog also uses exec() directly.
    ModalDialogOpen = true;
    setWindowTitle(QStringLiteral("Calculate Button Characteristics"));
    setProperty("helpContext", 249);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Caption")), 0, 0);
    Edit1 = new QLineEdit;
    grid->addWidget(Edit1, 0, 1);
    ShowBitmapB = new QCheckBox(QStringLiteral("Show bitmap"));
    grid->addWidget(ShowBitmapB, 1, 0, 1, 2);
    auto* group = new QGroupBox(QStringLiteral("Action"));
    auto* g = new QGridLayout(group);
    const char* captions[] = {"Solve", "Solve Table", "Min/Max", "Min/Max Table"};
    for (int k = 0; k < 4; ++k) {
        RadioButton[k] = new QRadioButton(QString::fromLatin1(captions[k]));
        RadioButton[k]->setProperty("tag", k);
        g->addWidget(RadioButton[k], k, 0);
        // The clicked signal fires for the user's choice but not for setChecked. Loading the
        // dialog therefore leaves the action flags exactly as FormActivate set them.
        connect(RadioButton[k], &QRadioButton::clicked, this, [this, k] { RadioButton1Click(k); });
    }
    TableIDBox = new QComboBox;
    g->addWidget(TableIDBox, 1, 1);
    grid->addWidget(group, 2, 0, 1, 2);
    SkipConfirmsCB = new QCheckBox(QStringLiteral("Skip confirmations"));
    grid->addWidget(SkipConfirmsCB, 3, 0, 1, 2);
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    DeleteBtn = new QPushButton(QStringLiteral("Delete"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(DeleteBtn);
    grid->addLayout(row, 4, 0, 1, 2);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { done(2); });
    FormActivate();
}

TCalcButtonDlg::~TCalcButtonDlg()
{
    ModalDialogOpen = false;
}

// Fills the widgets and marks the stored action in actionFlags, where one entry is true at a time.
// Row 0 of the table list is a heading for all tables or for none, so row n names parametric table
// n.
void TCalcButtonDlg::FormActivate()
{
    ShowBitmapB->setChecked(values_.showBitmap);
    SkipConfirmsCB->setChecked(values_.skipConfirmations);
    Edit1->setText(ToQString(values_.caption));
    for (bool& f : actionFlags)
        f = false;
    // Five actions are accepted although there are four radio buttons. Action 4 shows the last
    // radio button as checked, yet flag 4 stays set and OK stores 4 again unless the user clicks a
    // radio button.
    actionFlags[std::clamp(values_.action, 0, 4)] = true;
    TableIDBox->clear();
    TTableWindow* table = TableWindowOf(tkParametric);
    if (table && table->TabCount() > 0) {
        TableIDBox->addItem(QStringLiteral("All Parametric Tables"));
    } else {
        TableIDBox->addItem(QStringLiteral("No Parametric Table"));
        TableIDBox->setCurrentIndex(0);
    }
    if (table) {
        for (std::int32_t t = 1; t <= table->TabCount(); ++t)
            TableIDBox->addItem(ToQString(table->Table(t)->Name));
        // The stored choice is shown (and kept by OK) while it names a tab;
        // the current tab only stands in for a choice that no longer exists.
        const int stored = values_.tableChoice;
        // A stored 0 is valid and means the first row. With two tables the list has three rows, so
        // a stored 2 is kept, while a stored 5 falls back to the current table.
        TableIDBox->setCurrentIndex(stored >= 0 && stored < TableIDBox->count()
                                        ? stored
                                        : std::clamp<int>(table->CurrentTable, 0, TableIDBox->count() - 1));
    }
    // With one table the list has two rows that come to the same thing, so a choice is offered
    // from two tables on.
    TableIDBox->setEnabled(TableIDBox->count() > 2);
    RadioButton[std::clamp(values_.action, 0, 3)]->setChecked(true);
    // The table list matters for the two table actions, 1 and 3. RadioButton1Click applies the
    // same test when the user switches.
    TableIDBox->setVisible(values_.action == 1 || values_.action == 3);
}

// Clears the flags before setting the clicked one, which keeps a single action marked and also
// drops a loaded action 4.
void TCalcButtonDlg::RadioButton1Click(int tag)
{
    for (bool& f : actionFlags)
        f = false;
    actionFlags[tag] = true;
    TableIDBox->setVisible(tag == 1 || tag == 3);
}

void TCalcButtonDlg::OKBtnClick()
{
    values_.caption = FromQString(Edit1->text()).substr(0, 255);
    values_.showBitmap = ShowBitmapB->isChecked();
    values_.skipConfirmations = SkipConfirmsCB->isChecked();
    // The table choice is the entry chosen now; the action does not change it.
    values_.tableChoice = std::max(0, TableIDBox->currentIndex());
    // Turns the marked flag back into a number. Exactly one flag is set by FormActivate or
    // RadioButton1Click, so the direction of the search does not affect the result.
    for (int k = 4; k >= 0; --k)
        if (actionFlags[k]) {
            values_.action = k;
            break;
        }
}

ButtonDialogResult RunCalcButtonDialog(TDiagramForm& form, CalcButtonValues& values)
{
    TCalcButtonDlg dialog(&form, values);
    const int result = dialog.exec();
    return result == QDialog::Accepted ? ButtonDialogResult::OK : result == 2 ? ButtonDialogResult::Delete
                                                                              : ButtonDialogResult::Cancel;
}

// ---------------------------------------------------------------- Hot area

TModifyHotAreaDlg::TModifyHotAreaDlg(QWidget* parent, int hotArea) : QDialog(parent), hotArea_(hotArea)
{
    setWindowTitle(QStringLiteral("Modify Hot Area Information"));
    setProperty("helpContext", 222);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Name")), 0, 0);
    NameBox = new QLineEdit;
    grid->addWidget(NameBox, 0, 1);
    EnabledRB = new QCheckBox(QStringLiteral("Enabled"));
    grid->addWidget(EnabledRB, 1, 0, 1, 2);
    auto* group = new QGroupBox(QStringLiteral("Position"));
    auto* g = new QGridLayout(group);
    LeftBox = new QLineEdit;
    TopBox = new QLineEdit;
    WidthBox = new QLineEdit;
    HeightBox = new QLineEdit;
    g->addWidget(new QLabel(QStringLiteral("Left")), 0, 0);
    g->addWidget(LeftBox, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Top")), 0, 2);
    g->addWidget(TopBox, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Width")), 1, 0);
    g->addWidget(WidthBox, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Height")), 1, 2);
    g->addWidget(HeightBox, 1, 3);
    grid->addWidget(group, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Accessed from:")), 3, 0);
    AccessedFromBox = new QComboBox;
    grid->addWidget(AccessedFromBox, 3, 1);
    auto* row = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    Delete = new QPushButton(QStringLiteral("Delete"));
    row->addWidget(OKBtn);
    row->addWidget(CancelBtn);
    row->addWidget(Delete);
    grid->addLayout(row, 4, 0, 1, 2);
    // Connected straight to the handler, without closing here, because OKBtnClick must be able to
    // refuse bad input and keep the dialog open.
    connect(OKBtn, &QPushButton::clicked, this, &TModifyHotAreaDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(Delete, &QPushButton::clicked, this, &TModifyHotAreaDlg::DeleteClick);
    FormActivate();
}

// Shows the hot area's record. hotArea_ counts from 1 and must name an existing entry, which
// RunHotAreaDialog checks before it constructs the dialog.
void TModifyHotAreaDlg::FormActivate()
{
    const THotAreaRec& h = HotAreaList[static_cast<std::size_t>(hotArea_ - 1)];
    EnabledRB->setFocus();
    NameBox->setText(ToQString(h.Name()));
    EnabledRB->setChecked(h.Enabled());
    const TLongRect a = h.Area();
    LeftBox->setText(QString::number(a.left));
    TopBox->setText(QString::number(a.top));
    // The record holds edges, the dialog shows sizes: left 10 and right 210 appear as width 200.
    // OKBtnClick adds the left edge back.
    WidthBox->setText(QString::number(a.right - a.left));
    HeightBox->setText(QString::number(a.bottom - a.top));
    AccessedFromBox->clear();
    AccessedFromBox->addItem(QStringLiteral("Main Diagram Window"), 0);
    // A window reached from this one cannot lead to it: that would close a
    // circle of windows.
    const std::vector<int> below = WindowsReachedFrom(hotArea_);
    for (std::size_t k = 0; k < HotAreaList.size(); ++k) {
        const int index = static_cast<int>(k) + 1;
        // The area itself is left out along with the windows below it. If area 1 leads to 2 and 2
        // leads to 3, editing 1 offers neither 1, 2 nor 3.
        if (index == hotArea_ || std::find(below.begin(), below.end(), index) != below.end())
            continue;
        AccessedFromBox->addItem(ToQString(HotAreaList[k].Name()), index);
    }
    // Rows are found by the attached number, since skipped areas make row and number differ. A
    // parent that is not in the list gives -1, which becomes row 0, the main window.
    AccessedFromBox->setCurrentIndex(std::max(0, AccessedFromBox->findData(h.ParentIndex())));
}

// Converts the four position fields first, then writes the record and closes. The order matters:
// an early return must leave the hot area untouched.
void TModifyHotAreaDlg::OKBtnClick()
{
    bool ok[4] = {};
    const int left = LeftBox->text().trimmed().toInt(&ok[0]);
    const int top = TopBox->text().trimmed().toInt(&ok[1]);
    const int width = WidthBox->text().trimmed().toInt(&ok[2]);
    const int height = HeightBox->text().trimmed().toInt(&ok[3]);
    QLineEdit* boxes[] = {LeftBox, TopBox, WidthBox, HeightBox};
    // Stops at the first bad field, names its text in the message and selects it for retyping. An
    // empty field counts as bad too, since it does not convert.
    for (int k = 0; k < 4; ++k)
        if (!ok[k]) {
            // Nothing is stored until every field is a whole number.
            ShowMessageBox("'" + FromQString(boxes[k]->text()) + "' is not a valid integer value", 0, true);
            boxes[k]->setFocus();
            boxes[k]->selectAll();
            return;
        }
    THotAreaRec& h = HotAreaList[static_cast<std::size_t>(hotArea_ - 1)];
    h.Record.SetSelected(EnabledRB->isChecked());
    h.Record.SetText(FromQString(NameBox->text()).substr(0, 255));
    // Right and bottom are stored as sums: left 10 and width 200 give a right edge of 210.
    h.Record.SetBounds({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                        static_cast<std::int16_t>(left + width), static_cast<std::int16_t>(top + height)});
    const int parent = AccessedFromBox->currentData().toInt();
    // The parent number is kept in both Record and HomeUp, so both are changed together. An
    // unchanged parent leaves them alone.
    if (parent != h.ParentIndex()) {
        h.Record.SetVariableNumber(static_cast<std::int16_t>(parent));
        h.HomeUp.SetVariableNumber(static_cast<std::int16_t>(parent));
    }
    MarkDocumentChanged();
    accept();
}

// The deleted flag is what separates this from OK, as both accept the dialog. After the deletion
// hotArea_ may no longer name this area, so nothing here indexes HotAreaList with it again.
void TModifyHotAreaDlg::DeleteClick()
{
    DeleteHotAreaTree(hotArea_);
    deleted = true;
    accept();
}

// Rejects a number outside 1 to the list size, because the dialog's constructor indexes
// HotAreaList without a check of its own.
HotAreaDialogResult RunHotAreaDialog(TDiagramForm& form, int hotArea)
{
    if (hotArea < 1 || hotArea > static_cast<int>(HotAreaList.size()))
        return HotAreaDialogResult::Cancelled;
    TModifyHotAreaDlg dialog(&form, hotArea);
    if (RunModal(dialog) != QDialog::Accepted)
        return HotAreaDialogResult::Cancelled;
    return dialog.deleted ? HotAreaDialogResult::Deleted : HotAreaDialogResult::Changed;
}

// ---------------------------------------------------------------- Align

bool RunAlignDialog(int itemCount, int& horizontal, int& vertical)
{
    TAllignDlg dialog(itemCount, QApplication::activeWindow());
    if (RunModal(dialog) != QDialog::Accepted)
        return false;
    horizontal = dialog.AlignHorizontal;
    vertical = dialog.AlignVertical;
    return true;
}

// Opens the line dialog for okLine and the box dialog for every other kind. The object passed in
// is used just for this choice; the dialogs receive the scope and the form, not the object.
bool EditObjectItem(TDiagramForm& form, TObjectItemRec& object)
{
    // The plot window's line and box dialogs, on this window's objects.
    const int window = form.WindowIndex;
    ObjectItemScope scope;
    scope.list = &DiagramObjectItems;
    // The filter limits the shared object list to this window. It captures the window number by
    // value, so it holds no reference to the form.
    scope.belongs = [window](const TObjectItemRec& o) { return o.WindowNumber() == window; };
    scope.diagram = true;
    if (object.ObjectKind() == okLine) {
        TPlotLineDlg dialog(scope, &form);
        return RunModal(dialog) == QDialog::Accepted;
    }
    TPlotBoxDlg dialog(scope, &form);
    return RunModal(dialog) == QDialog::Accepted;
}

// ---------------------------------------------------------------- Services

void ShowDiagramHelpFile(TDiagramForm& form, const std::string& path, const std::string& title)
{
    const std::string upper = UpperCase(path);
    const bool page = upper.ends_with(".HTM") || upper.ends_with(".HTML") || upper.ends_with(".PDF");
    if (page) {
        platform::Current().desktop->OpenDocument(path);
        return;
    }
    // One window is kept and reused between calls. QPointer turns null when the window is
    // destroyed, for instance along with its parent form, and the next call then creates a new one
    // instead of using a dangling pointer.
    static QPointer<TAddHelpDlg> window;
    if (!window)
        window = new TAddHelpDlg(&form);
    window->helpFile = path;
    window->topic = title;
    window->listing = true;
    // SetupWindow takes no arguments, so the file, topic and mode are put into the window's fields
    // before it is called.
    window->SetupWindow();
    window->setWindowTitle(ToQString(title));
    if (!window->isVisible())
        window->show();
}

// Builds a text that identifies one state of a file, and hands back the path found in resolved.
// Equal texts mean the same path, device, inode, size and modification time; StartLinkedProgram
// and the link dialog compare and store these texts.
std::string LinkedProgramIdentity(const std::string& target, std::string& resolved)
{
    // Starting from the target gives resolved a value even if the lookup leaves it alone.
    resolved = target;
    FindIncludeFile(target, resolved);
    struct stat st {};
    std::error_code ec;
    // Symbolic links are followed, so a link and its destination give the same path part. If that
    // fails, ec is set and the path as found is used instead.
    const std::string real = std::filesystem::weakly_canonical(resolved, ec).string();
    // A file that cannot be examined gets a "?" prefix. Agreement recorded for a missing file
    // therefore does not match once a file appears there, since that identity has no prefix and
    // carries the file details.
    if (::stat(resolved.c_str(), &st) != 0)
        return "?" + (ec ? resolved : real);
    // The result looks like "/opt/calc|2049:77:5120:1700000000.0". Rewriting the program changes
    // at least its time or size in the ordinary case, and with it the whole text.
    return (ec ? resolved : real) + "|" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

// Starts the program at once if its present identity is on the agreed list; otherwise it asks
// first, and an answer other than Yes ends the call with nothing started or recorded.
void StartLinkedProgram(const std::string& target)
{
    // Resolved first: the question names the file that would start, and the
    // file agreed to is the one that starts; another file under the name (a
    // changed include path, a replaced program) is asked about again.
    std::string found;
    const std::string identity = LinkedProgramIdentity(target, found);
    const bool trusted = std::find(TrustedProgramTargets.begin(), TrustedProgramTargets.end(), identity) !=
                         TrustedProgramTargets.end();
    if (!trusted) {
        // The document names a program: it starts only when the user agrees.
        // The whole path is named (a message parameter holds 120 characters).
        std::string question = MessageTemplate(667) ? *MessageTemplate(667) : std::string("%%1");
        if (const std::size_t at = question.find("%%1"); at != std::string::npos)
            question.replace(at, 3, found);
        if (ShowMessageBox(question, 6, false) != platform::MsgButton::Yes)
            return;
        // Recorded only after Yes, so the next start of the unchanged file skips the question.
        TrustedProgramTargets.push_back(identity);
    }
    // Uses the resolved path shown in the question, not the target text, so the lookup is not
    // repeated with a possibly different outcome.
    RunExternalProgram(found);
}

// Draws one diagram window onto the current print page at the current line, then moves the print
// position past it. The shared painter and DiagramDraw are changed on the way and put back before
// the position is advanced.
void PrintDiagramWindow(TDiagramForm& form)
{
    // The cast gives null for a missing canvas as well as for one of another type. The line height
    // is checked here because it is a divisor further down.
    auto* canvas = dynamic_cast<PainterCanvas*>(PrintState.Canvas);
    if (!canvas || PrintMetrics.LineHeight <= 0)
        return;
    // Measuring pass on the screen.
    if (!DiagramTextItems.empty() || !DiagramObjectItems.empty())
        ShowEmptyDiagramHint = false;
    // Measured after the empty-diagram hint has been switched off, so the measuring and the
    // drawing below work from the same setting.
    const CanvasRect extent = form.MeasureExtent();
    // An empty extent counts as one unit each way, which keeps the scale factors above zero.
    const int width = std::max(1, extent.right - extent.left), height = std::max(1, extent.bottom - extent.top);
    const int ppi = PrintMetrics.PixelsPerInch;
    // Diagram units are taken as 96 to the inch, so a 600 pixel per inch page gives a scale of
    // 6.25.
    real scale = static_cast<real>(ppi) / 96;
    AdvancePrintLines(1);
    // Checked after the advance and before the painter is touched, so a stopped run needs no
    // cleanup.
    if (!PrintRunGoesOn())
        return;
    // Read after AdvancePrintLines, since that call may move the current line.
    const int y0 = PrintState.CurrentLine * PrintMetrics.LineHeight;
    // Shrunk to fit the page when larger, centred across it.
    const real sx = width * scale / std::max(1, PrintState.PageWidth - PrintMetrics.LeftMargin - PrintMetrics.RightMargin);
    const real sy = height * scale / std::max<real>(1, PrintState.PageHeight - 1.2L * ppi);
    // sx and sy are the scaled size divided by the room available, so a value above 1 means too
    // large. A width of 1000 at scale 6.25 takes 6250 pixels; with 5000 available sx is 1.25, and
    // if sy is smaller the scale becomes 5. One factor serves both directions, which keeps the
    // proportions.
    if (sx > 1 || sy > 1)
        scale *= 1 / std::max(sx, sy);
    // Centred on the full page width after shrinking: a drawing 5000 pixels wide on a page of 5600
    // starts at 300.
    const int x0 = (PrintState.PageWidth - static_cast<int>(std::lround(static_cast<double>(width * scale)))) / 2;
    QPainter& painter = canvas->Painter();
    painter.save();
    painter.translate(x0, y0);
    painter.scale(static_cast<double>(scale), static_cast<double>(scale));
    // The three steps combine so that a diagram point x lands at x0 + scale * (x - extent.left).
    // The diagram's left edge, even a negative one, therefore falls exactly on x0; another order
    // would scale the page offset as well.
    painter.translate(-extent.left, -extent.top);
    {
        PainterCanvas page(painter);
        // DiagramDraw is shared drawing state, so a copy is kept for the time of the print drawing
        // and restored right after it.
        const DiagramDrawState saved = DiagramDraw;
        DiagramDraw.Printing = true;
        DiagramDraw.PrintPreview = PrintState.PrintPreview;
        DiagramDraw.PictureMode = false;
        // The painter's transform scales the drawing onto the page.
        DiagramDraw.PictureScale = 1;
        form.DrawDiagram(page, false, true);
        DiagramDraw = saved;
    }
    // Buttons as faces: a silver rounded rectangle with the caption.
    for (QPushButton* b : form.Page->findChildren<QPushButton*>())
        if (b->isVisibleTo(form.Page) && b->parentWidget() == form.Page) {
            // findChildren also returns nested buttons, hence the test for direct children.
            // isVisibleTo asks whether a button would show if the page did, so buttons still print
            // from a window that is itself hidden. The geometry is relative to the page widget,
            // and the transform above places it.
            const QRect r = b->geometry();
            painter.setPen(Qt::black);
            painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
            painter.drawRoundedRect(r, 5, 5);
            QFont f(QStringLiteral("Liberation Sans"));
            // The size is in diagram units and grows with the transform: at scale 5 the caption is
            // 55 page pixels high.
            f.setPixelSize(11);
            f.setBold(true);
            painter.setFont(f);
            painter.drawText(r, Qt::AlignCenter, b->text());
        }
    // Undoes the transform, pen, brush and font set since save(), so later items print in page
    // coordinates.
    painter.restore();
    // A diagram taller than the rest of the page ends it.
    const int n = static_cast<int>(std::lround(static_cast<double>(height * scale))) / PrintMetrics.LineHeight;
    if (PrintState.LinesPerPage - 8 < n + 3)
        NewPrintPage();
    else
        AdvancePrintLines(n + 3);
}

namespace {

// The main diagram window (item 1) and the child window of each hot area
// (item k + 1), each with its print flag.
class DiagramPrintSource : public PrintSource {
public:
    bool Exists() const override
    {
        // A main window that shows nothing but the hint for an empty diagram does not count as
        // something to print.
        return TDiagramForm::MainDiagram() &&
               (!ShowEmptyDiagramHint || !DiagramTextItems.empty() || !DiagramObjectItems.empty());
    }
    bool Showing() const override
    {
        const TDiagramForm* main = TDiagramForm::MainDiagram();
        return main && main->isVisible();
    }
    // The main window is always counted, so there is at least one item even without hot areas.
    int ItemCount() const override { return 1 + static_cast<int>(HotAreaList.size()); }
    std::string ItemName(int item) const override
    {
        if (item == 1)
            return "Main Diagram Window";
        // Item 2 is the first hot area, at list position 0. A number out of range gives an empty
        // name.
        return item >= 2 && item <= ItemCount() ? HotAreaList[static_cast<std::size_t>(item - 2)].Name() : std::string();
    }
    bool ItemFlag(int item) const override
    {
        Fit();
        return item >= 1 && item <= ItemCount() && flags_[static_cast<std::size_t>(item - 1)] != 0;
    }
    void SetItemFlag(int item, bool on) override
    {
        Fit();
        if (item >= 1 && item <= ItemCount())
            flags_[static_cast<std::size_t>(item - 1)] = on ? 1 : 0;
    }
    void SaveItemFlags() override
    {
        Fit();
        saved_ = flags_;
    }
    void RestoreItemFlags() override
    {
        // The saved flags may come from a time with more or fewer hot areas, so the size is
        // adjusted after the copy. Without an earlier save the flags all become 0.
        flags_ = saved_;
        Fit();
    }
    void PrintItem(int item) override
    {
        // Window numbers start at 0 for the main window, one below the item number. An item
        // without a window prints nothing.
        if (TDiagramForm* form = TDiagramForm::WindowOf(item - 1))
            PrintDiagramWindow(*form);
    }

private:
    // Matches the flag list to the present number of hot areas before it is read or written. Added
    // items start with the flag off, and surplus ones are dropped from the end.
    void Fit() const { flags_.resize(static_cast<std::size_t>(ItemCount()), 0); }
    // Mutable because ItemFlag is const but still has to resize the list through Fit.
    mutable std::vector<std::uint8_t> flags_;
    std::vector<std::uint8_t> saved_;
};

} // namespace

void InstallDiagramPrintSource()
{
    // A static object keeps the registered pointer valid after this function returns, and lets the
    // print flags last from one print job to the next.
    static DiagramPrintSource source;
    RegisterPrintSource(wkDiagram, &source);
}

} // namespace kav
