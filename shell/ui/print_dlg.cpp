#include "shell/ui/print_dlg.h"

#include "compiler/variable_info.h"
#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/print_engine.h"
#include "shell/print_job.h"
#include "shell/ui/print_devices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPageSize>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kav {
namespace {

std::string DocumentTitle()
{
    return CurrentDocumentPath ? CurrentDocumentPath() : std::string();
}

} // namespace

// ---- progress

TPrintProgressDlg::TPrintProgressDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PrintProgressDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* panel = new QLabel(QStringLiteral("Printing in progress..."), this);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setMinimumSize(220, 40);
    layout->addWidget(panel);
    OKBtn = new QPushButton(QStringLiteral("Abort"), this);
    layout->addWidget(OKBtn, 0, Qt::AlignCenter);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        QApplication::beep();
        abort_ = true;
    });
}

bool TPrintProgressDlg::Aborted()
{
    if (!isVisible())
        abort_ = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool stop = abort_;
    abort_ = false;
    return stop;
}

void TPrintProgressDlg::keyPressEvent(QKeyEvent* event)
{
    abort_ = true;
    event->accept();
}

void TPrintProgressDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    QDialog::changeEvent(event);
}

// ---- selection

TPrintSelectDlg::TPrintSelectDlg(int kind, QWidget* parent) : QDialog(parent), kind_(kind)
{
    setObjectName(QStringLiteral("PrintSelectDlg"));
    setProperty("helpContext", 206);
    auto* layout = new QVBoxLayout(this);
    ListBox = new qt::MultiSelectList(this);
    layout->addWidget(ListBox);
    auto* buttons = new QHBoxLayout;
    AllButton = new QPushButton(QStringLiteral("All"), this);
    NoneButton = new QPushButton(QStringLiteral("None"), this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    for (QPushButton* b : {AllButton, NoneButton, OKBtn, CancelBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    OKBtn->setDefault(true);
    connect(AllButton, &QPushButton::clicked, this, &TPrintSelectDlg::AllButtonClick);
    connect(NoneButton, &QPushButton::clicked, this, &TPrintSelectDlg::NoneButtonClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPrintSelectDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPrintSelectDlg::CancelBtnClick);
    FormActivate();
}

void TPrintSelectDlg::FormActivate()
{
    PrintSource* source = PrintSourceOf(kind_);
    ListBox->clear();
    selectedAtOpening_ = 0;
    switch (kind_) {
    case wkParametricTable:
        setWindowTitle(QStringLiteral("Select Parametric Tables to print"));
        setProperty("helpContext", 0);
        break;
    case wkLookupTable:
        setWindowTitle(QStringLiteral("Select Lookup Tables to print"));
        setProperty("helpContext", 174);
        break;
    case wkDiagram: setWindowTitle(QStringLiteral("Select Diagram Windows to print")); break;
    default: setWindowTitle(QStringLiteral("Select Plots to print")); break;
    }
    if (!source)
        return;
    source->SaveItemFlags();
    for (int i = 1; i <= source->ItemCount(); ++i) {
        std::string name = source->ItemName(i);
        if (kind_ == wkDiagram && i == 1)
            name = "Main Diagram Window";
        else if (kind_ == wkPlot && name.empty())
            name = "Plot " + std::to_string(i);
        auto* item = new QListWidgetItem(qt::ToQString(name), ListBox);
        if (source->ItemFlag(i)) {
            item->setSelected(true);
            ++selectedAtOpening_;
        }
    }
}

int TPrintSelectDlg::State(int selected) const
{
    return selected == 0 ? 0 : selected == ListBox->count() ? 1 : 2;
}

void TPrintSelectDlg::AllButtonClick()
{
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSelected(true);
}

void TPrintSelectDlg::NoneButtonClick()
{
    for (int i = 0; i < ListBox->count(); ++i)
        ListBox->item(i)->setSelected(false);
}

void TPrintSelectDlg::OKBtnClick()
{
    PrintSource* source = PrintSourceOf(kind_);
    int selected = 0;
    for (int i = 0; i < ListBox->count(); ++i) {
        const bool on = ListBox->item(i)->isSelected();
        selected += on ? 1 : 0;
        if (source)
            source->SetItemFlag(i + 1, on);
    }
    Result = State(selected);
    accept();
}

void TPrintSelectDlg::CancelBtnClick()
{
    if (PrintSource* source = PrintSourceOf(kind_))
        source->RestoreItemFlags();
    Result = State(selectedAtOpening_);
    reject();
}

// ---- the Print dialog

TPrintDlg::TPrintDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintDlg"));
    setWindowTitle(QStringLiteral("Print"));
    setProperty("helpContext", 18);
    auto* layout = new QVBoxLayout(this);
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("Printer:"), this));
    PrinterListBox = new QComboBox(this);
    PrinterListBox->setMinimumWidth(240);
    printerRow->addWidget(PrinterListBox, 1);
    layout->addLayout(printerRow);

    auto* group = new QGroupBox(QStringLiteral("Print"), this);
    auto* grid = new QGridLayout(group);
    auto box = [this, grid](const char* caption, int tag, int row, int column) {
        auto* b = new QCheckBox(QString::fromLatin1(caption), this);
        b->setProperty("Tag", tag);
        grid->addWidget(b, row, column);
        return b;
    };
    // Created in the order the job visits them.
    Diagram = box("Diagram", wkDiagram, 0, 0);
    Equations = box("Equations", wkEquations, 1, 0);
    FormattedEquations = box("Formatted Equations", wkFormattedEquations, 2, 0);
    Solution = box("Solution", wkSolution, 3, 0);
    Arrays = box("Arrays", wkArraysTable, 4, 0);
    Residuals = box("Residuals", wkResiduals, 0, 1);
    ParametricTbl = box("Parametric Tables", wkParametricTable, 1, 1);
    LookupTbl = box("Lookup Tables", wkLookupTable, 2, 1);
    IntegralTbl = box("Integral Tables", wkIntegralTable, 3, 1);
    Plots = box("Plots", wkPlot, 4, 1);
    layout->addWidget(group);
    for (QCheckBox* b : {Diagram, ParametricTbl, LookupTbl, Plots}) {
        b->setTristate(true);
        const int kind = b->property("Tag").toInt();
        connect(b, &QCheckBox::clicked, this, [this, kind] { MultiItemClick(kind); });
    }

    auto* options = new QHBoxLayout;
    PageB = new QCheckBox(QStringLiteral("Page breaks"), this);
    PrintColorCB = new QCheckBox(QStringLiteral("Print in color"), this);
    options->addWidget(PageB);
    options->addWidget(PrintColorCB);
    options->addStretch();
    options->addWidget(new QLabel(QStringLiteral("Copies:"), this));
    SpinCopy = new QSpinBox(this);
    SpinCopy->setRange(1, 999);
    options->addWidget(SpinCopy);
    layout->addLayout(options);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("Print"), this);
    PreviewButton = new QPushButton(QStringLiteral("Preview"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OKBtn->setDefault(true);
    for (QPushButton* b : {OKBtn, PreviewButton, CancelBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &TPrintDlg::OKBtnClick);
    connect(PreviewButton, &QPushButton::clicked, this, &TPrintDlg::PreviewButtonClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPrintDlg::CancelBtnClick);
    Progress = new TPrintProgressDlg(this);

    // FormCreate.
    PrintState.PageCount = 0;
    refreshChoices_ = true;
    remembered_ = ActiveChildWindow;
    SpinCopy->setValue(1);
    PrintColorCB->setChecked(Preferences.PrintInColor());
    PrintState.ZoomOnStart = false;
}

TPrintDlg::~TPrintDlg()
{
    PrintMetrics.PrintFonts = {};
}

std::array<QCheckBox*, 10> TPrintDlg::Boxes() const
{
    return {Diagram, Equations, FormattedEquations, Solution, Arrays, Residuals, ParametricTbl, LookupTbl, IntegralTbl, Plots};
}

QCheckBox* TPrintDlg::BoxOf(int kind) const
{
    for (QCheckBox* b : Boxes())
        if (b->property("Tag").toInt() == kind)
            return b;
    return nullptr;
}

void TPrintDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TPrintDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

namespace {

void SetBoxState(QCheckBox* box, int state)
{
    box->setCheckState(state == 0 ? Qt::Unchecked : state == 1 ? Qt::Checked : Qt::PartiallyChecked);
}

} // namespace

void TPrintDlg::FormActivate()
{
    PrintState.SkipToPage = 0;
    const QString current = qt::ToQString(ThePrinter().Name());
    PrinterListBox->clear();
    PrinterListBox->addItems(PrinterNames());
    PrinterListBox->setCurrentIndex(std::max(0, PrinterListBox->findText(current)));
    activating_ = true;
    PrintState.PrintPreview = false;
    if (refreshChoices_) {
        for (QCheckBox* box : Boxes()) {
            const int kind = box->property("Tag").toInt();
            const PrintBoxState state = RefreshPrintBox(kind);
            box->setEnabled(state.enabled);
            SetBoxState(box, state.enabled ? state.state : 0);
            if (kind == wkIntegralTable)
                box->setText(state.caption.empty() ? QStringLiteral("Integral Tables") : qt::ToQString(state.caption));
        }
        // The choices stand until a job is done (or Cancel): a return from
        // the selection dialog keeps what the user ticked.
        refreshChoices_ = false;
    }
    activating_ = false;
}

void TPrintDlg::MultiItemClick(int kind)
{
    QCheckBox* box = BoxOf(kind);
    PrintSource* source = PrintSourceOf(kind);
    const std::uint32_t now = platform::Current().clock->TickCount();
    if (activating_ || !box || !source || (anyClickHandled_ && now - lastClickTick_ < 100)) {
        // The box shows the flags, not the click.
        if (box)
            SetBoxState(box, PrintItemsState(kind));
        return;
    }
    anyClickHandled_ = true;
    lastClickTick_ = now;
    int state = 0;
    if (source->ItemCount() <= 1) {
        state = TogglePrintItem(kind);
    } else {
        TPrintSelectDlg dialog(kind, this);
        ModalDialogOpen = true;
        dialog.exec();
        ModalDialogOpen = false;
        state = dialog.Result;
    }
    SetBoxState(box, state);
    lastClickTick_ = platform::Current().clock->TickCount();
}

bool TPrintDlg::RunJob(bool preview)
{
    SelectPrinter(PrinterListBox->currentText());
    if (PrintMetrics.Printing)
        return false;
    const std::string document = DocumentTitle();
    if (!preview && !PreparePrinterForJob(document))
        return false;
    Progress->show();
    PrintState.Copies = SpinCopy->value();
    Preferences.SetFlag(PreferencesRec::kPrintInColor, PrintColorCB->isChecked());
    PrintJobRequest request;
    for (QCheckBox* box : Boxes()) {
        const int state = box->checkState() == Qt::Unchecked ? 0 : box->checkState() == Qt::Checked ? 1 : 2;
        request.boxes.push_back({box->property("Tag").toInt(), box->isEnabled() ? state : 0});
    }
    request.pageBreaks = PageB->isChecked();
    request.copies = preview ? 1 : SpinCopy->value();
    request.preview = preview;
    request.aborted = [this] { return Progress->Aborted(); };
    std::string macro;
    const bool done = RunPrintJob(request, document, macro);
    Progress->hide();
    // The progress dialog had the keyboard (a key aborts the job); gone, it
    // leaves the keyboard to the window manager unless the dialog takes it back.
    activateWindow();
    PrintMetrics.Printing = false;
    PrintState.JobActive = false;
    // The window that was active comes back to the front.
    if (remembered_ && remembered_->Shown())
        remembered_->Refocus();
    if (done)
        refreshChoices_ = true;
    return done;
}

void TPrintDlg::OKBtnClick()
{
    if (RunJob(false))
        accept();
}

void TPrintDlg::PreviewButtonClick()
{
    PrintState.Copies = 1;
    RunJob(true);
    refreshChoices_ = false;
}

void TPrintDlg::CancelBtnClick()
{
    refreshChoices_ = true;
    reject();
}

// ---- print setup

namespace {

const QPageSize::PageSizeId kPapers[] = {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3,
                                         QPageSize::A5, QPageSize::Tabloid};

} // namespace

TPrintSetupDlg::TPrintSetupDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintSetupDlg"));
    setWindowTitle(QStringLiteral("Print Setup"));
    setProperty("helpContext", 19);
    QPrinter& printer = ThePrinter().printer;
    auto* layout = new QGridLayout(this);
    PrinterBox = new QComboBox(this);
    PrinterBox->addItems(PrinterNames());
    PrinterBox->setCurrentIndex(std::max(0, PrinterBox->findText(qt::ToQString(ThePrinter().Name()))));
    PaperBox = new QComboBox(this);
    for (QPageSize::PageSizeId id : kPapers)
        PaperBox->addItem(QPageSize::name(id), static_cast<int>(id));
    PaperBox->setCurrentIndex(std::max(0, PaperBox->findData(static_cast<int>(printer.pageLayout().pageSize().id()))));
    OrientationBox = new QComboBox(this);
    OrientationBox->addItems({QStringLiteral("Portrait"), QStringLiteral("Landscape")});
    OrientationBox->setCurrentIndex(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
    CopiesSpin = new QSpinBox(this);
    CopiesSpin->setRange(1, 999);
    CopiesSpin->setValue(std::max(1, printer.copyCount()));
    layout->addWidget(new QLabel(QStringLiteral("Printer:"), this), 0, 0);
    layout->addWidget(PrinterBox, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Paper:"), this), 1, 0);
    layout->addWidget(PaperBox, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Orientation:"), this), 2, 0);
    layout->addWidget(OrientationBox, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Copies:"), this), 3, 0);
    layout->addWidget(CopiesSpin, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OKBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 4, 0, 1, 2);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TPrintSetupDlg::OKBtnClick()
{
    SelectPrinter(PrinterBox->currentText());
    QPrinter& printer = ThePrinter().printer;
    printer.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(PaperBox->currentData().toInt())));
    printer.setPageOrientation(OrientationBox->currentIndex() == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(CopiesSpin->value());
}

} // namespace kav
