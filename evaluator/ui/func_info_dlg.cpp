#include "evaluator/ui/func_info_dlg.h"

#include "compiler/problem_model.h"
#include "evaluator/function_info.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_text.h"
#include "properties/substance_table.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "windows/ui/owner_draw_memo.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kav {

TFuncInfoDlg::TFuncInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Function Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setProperty("helpContext", 36);
    auto* Bevel1 = new QFrame(this);
    Bevel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* radios = new QGridLayout(Bevel1);
    Mathfunctions = new QRadioButton(QStringLiteral("Math functions"), Bevel1);
    ThermoFunctions = new QRadioButton(QStringLiteral("Thermophysical properties"), Bevel1);
    Userlibrary = new QRadioButton(QStringLiteral("User library routines"), Bevel1);
    Externalfunctions = new QRadioButton(QStringLiteral("External routines"), Bevel1);
    radios->addWidget(Mathfunctions, 0, 0);
    radios->addWidget(ThermoFunctions, 1, 0);
    radios->addWidget(Userlibrary, 0, 1);
    radios->addWidget(Externalfunctions, 1, 1);
    auto* group = new QButtonGroup(this);
    int tag = 1;
    for (QRadioButton* b : {Mathfunctions, ThermoFunctions, Userlibrary, Externalfunctions})
        group->addButton(b, tag++);

    HelpBtn = new QPushButton(QStringLiteral("Function Info"), this);
    HelpBtn->setProperty("helpContext", 36);
    FluidInfo = new QPushButton(QStringLiteral("Fluid Info"), this);
    FluidInfo->setProperty("helpContext", 36);
    ListBox1 = new QListWidget(this);
    ListBox1->setSortingEnabled(false);  // the items come sorted as the catalogue orders them
    ListBox2 = new QListWidget(this);
    View = new QPushButton(QStringLiteral("View"), ListBox2);
    View->hide();
    Example = new QLineEdit(this);
    OKBtn = new QPushButton(QStringLiteral("Paste"), this);
    OKBtn->setDefault(true);
    OKBtn->setProperty("helpContext", 502);
    CancelBtn = new QPushButton(QStringLiteral("Done"), this);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Bevel1, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(HelpBtn);
    buttons->addWidget(FluidInfo);
    top->addLayout(buttons);
    layout->addLayout(top);
    auto* lists = new QHBoxLayout;
    lists->addWidget(ListBox1, 1);
    lists->addWidget(ListBox2, 1);
    layout->addLayout(lists, 1);
    auto* example = new QHBoxLayout;
    example->addWidget(new QLabel(QStringLiteral("Ex:"), this));
    example->addWidget(Example, 1);
    layout->addLayout(example);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(OKBtn);
    bottom->addStretch(1);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);
    resize(397, 277);

    connect(Mathfunctions, &QRadioButton::clicked, this, [this] { MathfunctionsClick(); });
    connect(ThermoFunctions, &QRadioButton::clicked, this, [this] { ThermoFunctionsClick(); });
    connect(Userlibrary, &QRadioButton::clicked, this, [this] { UserlibraryClick(); });
    connect(Externalfunctions, &QRadioButton::clicked, this, [this] { ExternalfunctionsClick(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { ListBox2Click(); });
    connect(OKBtn, &QPushButton::clicked, this, &TFuncInfoDlg::PasteClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TFuncInfoDlg::HelpBtnClick);
    connect(View, &QPushButton::clicked, this, &TFuncInfoDlg::ViewClick);
    connect(FluidInfo, &QPushButton::clicked, this, &TFuncInfoDlg::FluidInfoClick);
    FormCreate();
}

void TFuncInfoDlg::FormCreate()
{
    ListKind = 0;
    SavedItemIndex.fill(0);
    SavedSubstanceIndex = 0;
}

void TFuncInfoDlg::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void TFuncInfoDlg::FormActivate()
{
    setProperty("helpContext", 36);
    Userlibrary->setEnabled(LibraryRoutinesLoaded());
    const bool externals = ExternalRoutineNames &&
                           (!ExternalRoutineNames(false).empty() || !ExternalRoutineNames(true).empty());
    Externalfunctions->setEnabled(externals);
    const int kind = ListKind <= 1 ? 1 : ListKind;
    ListKind = 0;
    ShowKind(kind);
    QRadioButton* buttons[] = {Mathfunctions, ThermoFunctions, Userlibrary, Externalfunctions};
    buttons[kind - 1]->setChecked(true);
}

void TFuncInfoDlg::ShowKind(int kind)
{
    if (ListKind == kind)
        return;
    ListBox2->setVisible(kind == fiProperty);
    FluidInfo->setVisible(kind == fiProperty);
    ListKind = kind;
    const QSignalBlocker block1(ListBox1);
    const QSignalBlocker block2(ListBox2);
    ListBox1->clear();
    for (const TFuncInfoItem& item : FunctionInfoItems(kind, &ExternalFunctionItems)) {
        auto* row = new QListWidgetItem(qt::ToQString(item.text), ListBox1);
        row->setData(Qt::UserRole, item.number);
    }
    if (kind == fiProperty) {
        ListBox2->clear();
        for (const std::string& name : SubstanceListItems())
            ListBox2->addItem(qt::ToQString(name));
    }
    const std::int32_t saved = SavedItemIndex[static_cast<std::size_t>(kind)];
    ListBox1->setCurrentRow(saved < ListBox1->count() ? saved : -1);
    if (kind == fiProperty)
        ListBox2->setCurrentRow(SavedSubstanceIndex < ListBox2->count() ? SavedSubstanceIndex : -1);
    SetExample();
}

std::int32_t TFuncInfoDlg::ChosenItemNumber() const
{
    const QListWidgetItem* item = ListBox1->currentItem();
    return item && ListBox1->currentRow() >= 0 ? item->data(Qt::UserRole).toInt() : -1;
}

void TFuncInfoDlg::ListBox1Click()
{
    if (ListKind >= 1 && ListKind <= 4)
        SavedItemIndex[static_cast<std::size_t>(ListKind)] = ListBox1->currentRow();
    SetExample();
}

void TFuncInfoDlg::ListBox2Click() { SetExample(); }

void TFuncInfoDlg::SetExample()
{
    View->hide();
    ViewFile.clear();
    if (ListKind == fiProperty)
        SavedSubstanceIndex = ListBox2->currentRow();
    const std::int32_t saved = ListKind >= 1 && ListKind <= 4 ? SavedItemIndex[static_cast<std::size_t>(ListKind)] : -1;
    const std::int32_t item = saved < 0 || ListBox1->currentRow() < 0 ? -1 : ChosenItemNumber();
    const std::int32_t substance = ListKind == fiProperty ? SavedSubstanceIndex : -1;
    bool changed = true;
    const std::string example = FunctionInfoExample(ListKind, item, substance, ViewFile, changed);
    if (!changed)
        return;
    Example->setText(qt::ToQString(example));
    if (ListKind == fiLibrary && item >= 0) {
        View->move(ListBox2->width() > 0 ? 4 : 0, 4);
        View->setVisible(true);
    }
}

void TFuncInfoDlg::PasteClick()
{
    Example->selectAll();
    QGuiApplication::clipboard()->setText(Example->text());
    if (memo) {
        memo->paste();
    }
    accept();
}

void TFuncInfoDlg::ShowHelpText(const std::string& file, const std::string& topic, bool topicBlocks, bool joinLines,
                                bool listing)
{
    TAddHelpDlg dialog(this);
    dialog.helpFile = file;
    dialog.topic = topic;
    dialog.topicBlocks = topicBlocks;
    dialog.joinLines = joinLines;
    dialog.listing = listing;
    dialog.SetupWindow();
    if (!dialog.shownOutside)
        dialog.exec();
}

void TFuncInfoDlg::HelpBtnClick()
{
    const std::int32_t item = ListBox1->currentRow() >= 0 ? ChosenItemNumber() : -1;
    switch (ListKind) {
    case fiMath:
    case fiProperty: {
        const std::int32_t saved = SavedItemIndex[static_cast<std::size_t>(ListKind)];
        const int context = FunctionInfoHelpContext(ListKind, saved < 0 ? -1 : item);
        if (OpenHelpContext)
            OpenHelpContext(context);
        else
            SoundBeep();
        break;
    }
    case fiLibrary: {
        if (item <= 0)
            break;
        if (item <= kMaxFunctions) {
            const TFunctionRec* r = FunctionTable[item];
            if (!r || r->libraryFile.empty())
                break;
            if (r->helpFile.size() >= 3)
                ShowHelpText(r->helpFile, UpperCase(r->name), false, true, false);
            else
                ShowHelpText(r->libraryFile, UpperCase(r->name), true, true, false);
        } else {
            const std::size_t k = static_cast<std::size_t>(item - kMaxFunctions);
            if (k < 1 || k >= ModuleList.size())
                break;
            const TModuleRec& m = *ModuleList[k];
            if (m.helpFile.size() >= 3)
                ShowHelpText(m.helpFile, UpperCase(m.name), false, true, false);
            else
                ShowHelpText(m.origin, UpperCase(m.name), true, true, false);
        }
        break;
    }
    case fiExternal: {
        if (item <= 0 || !ExternalRoutineNames || !ExternalRoutineHelpFile)
            break;
        const bool procedure = item > ExternalFunctionItems;
        const std::int32_t index = procedure ? item - ExternalFunctionItems : item;
        const std::vector<std::string> names = ExternalRoutineNames(procedure);
        if (index < 1 || static_cast<std::size_t>(index) > names.size())
            break;
        ShowHelpText(ExternalRoutineHelpFile(procedure, index), names[static_cast<std::size_t>(index) - 1], false,
                     true, false);
        break;
    }
    default:
        break;
    }
}

void TFuncInfoDlg::ViewClick()
{
    if (ViewFile.empty())
        return;
    ShowHelpText(ViewFile, ViewFile, false, false, true);
}

void TFuncInfoDlg::FluidInfoClick()
{
    if (SavedSubstanceIndex < 0 || SavedSubstanceIndex > SubstanceCount)
        return;
    const std::int32_t row = SubAlpha(SavedSubstanceIndex + 1);
    if (row <= 0 || static_cast<std::size_t>(row) >= SubstanceTable.size())
        return;
    const std::int32_t h = SubstanceTable[static_cast<std::size_t>(row)].HelpContext;
    if (h > 0) {
        if (OpenHelpContext)
            OpenHelpContext(h);
        else
            SoundBeep();
    } else if (h < 0 && SubstanceDescriptionList.size() >= static_cast<std::size_t>(-h)) {
        ShowMessageBox(SubstanceDescriptionList[static_cast<std::size_t>(-h) - 1].substr(0, 255), 1, false);
    }
}

} // namespace kav
