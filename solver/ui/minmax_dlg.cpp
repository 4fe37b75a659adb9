#include "solver/ui/minmax_dlg.h"

#include "compiler/check_solve.h"
#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"
#include "solver/blocking.h"
#include "solver/minmax.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "variables/ui/var_info_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace kav {

using qt::FromQString;
using qt::ToQString;

TMinMaxDlg::TMinMaxDlg(bool tableForm, QWidget* parent) : QDialog(parent), tableForm_(tableForm)
{
    setWindowTitle(QStringLiteral("Find Minimum or Maximum"));
    setProperty("helpContext", tableForm ? 47 : 46);

    MinimizeB = new QRadioButton(QStringLiteral("Minimize"), this);
    MaximizeB = new QRadioButton(QStringLiteral("Maximize"), this);
    Select = new QLabel(QStringLiteral("Select 1"), this);
    Label2 = new QLabel(QStringLiteral("independent variables"), this);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox2 = new qt::MultiSelectList(this);
    MaxItV = new QLineEdit(QStringLiteral("200"), this);
    TolV = new QLineEdit(QStringLiteral("1.000E-04"), this);
    Method = new QGroupBox(QStringLiteral("Method"), this);
    Algorithm1 = new QRadioButton(QStringLiteral("Golden Section search"), Method);
    Algorithm2 = new QRadioButton(QStringLiteral("Quadratic approximations"), Method);
    auto* methodLayout = new QVBoxLayout(Method);
    methodLayout->addWidget(Algorithm1);
    methodLayout->addWidget(Algorithm2);
    BoundsB = new QPushButton(QStringLiteral("Bounds"), this);
    TableGroupBox = new QGroupBox(this);
    TableIDBox = new QLabel(TableGroupBox);
    TableIDBox->setFrameShape(QFrame::Panel);
    TableIDBox->setFrameShadow(QFrame::Sunken);
    SpinFirst = new QSpinBox(TableGroupBox);
    SpinLast = new QSpinBox(TableGroupBox);
    SpinFirst->setRange(1, 99999);
    SpinLast->setRange(1, 99999);
    Update = new QCheckBox(QStringLiteral("Update guesses"), TableGroupBox);
    auto* tableLayout = new QGridLayout(TableGroupBox);
    tableLayout->addWidget(TableIDBox, 0, 0, 1, 4);
    tableLayout->addWidget(new QLabel(QStringLiteral("First"), TableGroupBox), 1, 0);
    tableLayout->addWidget(SpinFirst, 1, 1);
    tableLayout->addWidget(new QLabel(QStringLiteral("Last"), TableGroupBox), 1, 2);
    tableLayout->addWidget(SpinLast, 1, 3);
    tableLayout->addWidget(Update, 2, 0, 1, 4);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    OKBtn->setDefault(true);

    auto* grid = new QGridLayout(this);
    auto* sense = new QHBoxLayout;
    sense->addWidget(MinimizeB);
    sense->addWidget(MaximizeB);
    sense->addStretch();
    grid->addLayout(sense, 0, 0, 1, 2);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral(" "), this));
    left->addWidget(ListBox1);
    auto* right = new QVBoxLayout;
    auto* heading = new QHBoxLayout;
    heading->addWidget(Select);
    heading->addWidget(Label2);
    heading->addStretch();
    right->addLayout(heading);
    right->addWidget(ListBox2);
    grid->addLayout(left, 1, 0);
    grid->addLayout(right, 1, 1);
    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Max. function calls"), this), 0, 0);
    fields->addWidget(MaxItV, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Rel. conv. tolerance"), this), 1, 0);
    fields->addWidget(TolV, 1, 1);
    grid->addLayout(fields, 2, 0);
    grid->addWidget(Method, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BoundsB);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addWidget(TableGroupBox, 3, 0, 1, 2);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(ListBox1, &QListWidget::itemSelectionChanged, this, &TMinMaxDlg::ListBox1Click);
    // A choice by the keys (Space, Ctrl+A) is held to the degrees of freedom
    // as a click is; the changes made here are not choices of their own.
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, [this] {
        const QSignalBlocker own(ListBox2);
        ListBox2Click(ListBox2->currentItem());
    });
    connect(BoundsB, &QPushButton::clicked, this, &TMinMaxDlg::BoundsBClick);
    connect(OKBtn, &QPushButton::clicked, this, &TMinMaxDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TMinMaxDlg::CancelBtnClick);
    FormActivate();
}

void TMinMaxDlg::FormActivate()
{
    CurrentModule = MainModule;
    if (tableForm_) {
        setProperty("helpContext", 47);
        TableGroupBox->setVisible(true);
        const TTableWindow* w = TableWindowOf(tkParametric);
        const TTableRec* t = w ? w->Table(w->CurrentTable) : nullptr;
        const std::string name = " " + (t ? t->Name : (w ? w->TableName : std::string()));
        TableIDBox->setText(ToQString(name));
        setWindowTitle(ToQString("Minimize or Maximize Table " + name));
        SpinFirst->setValue(FirstRunToSolve);
        SpinLast->setValue(LastRunToSolve);
        Update->setChecked(TableUpdateGuesses);
    } else {
        setProperty("helpContext", 46);
        TableGroupBox->setVisible(false);
    }
    const bool one = EquationCountDifference == 1;
    Algorithm1->setText(one ? QStringLiteral("Golden Section search") : QStringLiteral("Direct search method"));
    Algorithm2->setText(one ? QStringLiteral("Quadratic approximations") : QStringLiteral("Variable metric method"));
    Label2->setText(one ? QStringLiteral("independent variable") : QStringLiteral("independent variables"));

    Candidates = BuildMinMaxCandidates(tableForm_);
    SortCandidatesByName(Candidates);
    ListBox1->blockSignals(true);
    const QSignalBlocker filling(ListBox2);
    ListBox1->clear();
    ListBox2->clear();
    for (std::int32_t n : Candidates) {
        const TVariableRec* v = MainModule ? MainModule->Variable(n) : nullptr;
        const QString text = ToQString(ExpandModuleNames(v ? v->name : std::string()));
        ListBox1->addItem(text);
        ListBox2->addItem(text);
    }

    (MinMaxSettings.Maximize() ? MaximizeB : MinimizeB)->setChecked(true);
    (MinMaxSettings.Method() == 1 ? Algorithm1 : Algorithm2)->setChecked(true);
    MaxItV->setText(QString::number(MinMaxSettings.MaxFunctionCalls()));
    TolV->setText(ToQString(FormatNumberText({nfExponential, 3, 0}, MinMaxSettings.ConvergenceTolerance())));
    Select->setText(ToQString("Select " + std::to_string(EquationCountDifference)));

    const auto objective = std::find(Candidates.begin(), Candidates.end(), MinMaxSettings.ObjectiveVariable());
    if (!Candidates.empty())
        ListBox1->setCurrentRow(objective == Candidates.end() ? 0 : static_cast<int>(objective - Candidates.begin()));
    ListBox1->blockSignals(false);
    const std::int32_t count =
        std::clamp<std::int32_t>(std::min<std::int32_t>(MinMaxSettings.IndependentCount(), EquationCountDifference), 0,
                                 kMaxIndependent);
    MinMaxSettings.SetIndependentCount(static_cast<std::int16_t>(count));
    for (std::int32_t k = 1; k <= count; ++k) {
        const auto at = std::find(Candidates.begin(), Candidates.end(), MinMaxSettings.IndependentVariable(k));
        if (at != Candidates.end())
            ListBox2->item(static_cast<int>(at - Candidates.begin()))->setSelected(true);
    }
}

std::vector<std::int32_t> TMinMaxDlg::SelectedIndependents() const
{
    std::vector<std::int32_t> chosen;
    for (int i = 0; i < ListBox2->count(); ++i)
        if (ListBox2->item(i)->isSelected() && static_cast<std::size_t>(i) < Candidates.size())
            chosen.push_back(Candidates[static_cast<std::size_t>(i)]);
    return chosen;
}

void TMinMaxDlg::ListBox1Click()
{
    const int row = ListBox1->currentRow();
    if (row >= 0 && row < ListBox2->count() && ListBox2->item(row)->isSelected())
        ListBox2->item(row)->setSelected(false);
}

void TMinMaxDlg::ListBox2Click(QListWidgetItem* clicked)
{
    auto selectedCount = [this] {
        int n = 0;
        for (int i = 0; i < ListBox2->count(); ++i)
            n += ListBox2->item(i)->isSelected() ? 1 : 0;
        return n;
    };
    // More than the degrees of freedom: the earliest other selections give way.
    int excess = selectedCount() - EquationCountDifference;
    for (int i = 0; i < ListBox2->count() && excess > 0; ++i)
        if (ListBox2->item(i) != clicked && ListBox2->item(i)->isSelected()) {
            ListBox2->item(i)->setSelected(false);
            --excess;
        }
    const int objective = ListBox1->currentRow();
    if (objective >= 0 && objective < ListBox2->count() && ListBox2->item(objective)->isSelected()) {
        SoundBeep();
        ListBox2->item(objective)->setSelected(false);
    }
    const std::vector<std::int32_t> chosen = SelectedIndependents();
    const std::int32_t count = std::min<std::int32_t>(static_cast<std::int32_t>(chosen.size()), kMaxIndependent);
    MinMaxSettings.SetIndependentCount(static_cast<std::int16_t>(count));
    for (std::int32_t k = 1; k <= count; ++k)
        MinMaxSettings.SetIndependentVariable(k, static_cast<std::int16_t>(chosen[static_cast<std::size_t>(k - 1)]));
}

void TMinMaxDlg::BoundsBClick()
{
    const std::int32_t count = std::clamp<std::int32_t>(MinMaxSettings.IndependentCount(), 0, kMaxIndependent);
    if (count <= 0 || !MainModule)
        return;
    TModuleRec& m = *MainModule;
    const std::vector<std::int16_t> saved = m.firstUseList;
    m.firstUseList.clear();
    for (std::int32_t k = 1; k <= count; ++k)
        m.firstUseList.push_back(MinMaxSettings.IndependentVariable(k));
    MinMaxRequested = true;
    CurrentModule = MainModule;
    for (;;) {
        ErrorNumber = 0;
        if (editBounds) {
            editBounds(this);
        } else {
            TVarInfoDlg dialog(this, true);
            dialog.exec();
        }
        CurrentModule = MainModule;
        for (std::int32_t k = 1; k <= count && ErrorNumber <= 0; ++k)
            CheckVariableGuessInLimits(MinMaxSettings.IndependentVariable(k));
        if (ErrorNumber <= 0)
            break;
        // The first sentence says what is wrong; the rest is about the Equations window.
        const auto end = ErrorText.find(".  ");
        if (end != std::string::npos)
            ErrorText = ErrorText.substr(0, end + 1);
        ReportEquationError(ErrorNumber, 0, 0, 0);
    }
    ErrorNumber = 0;
    m.firstUseList = saved;
}

bool TMinMaxDlg::CheckIndependentBounds()
{
    for (;;) {
        if (IndependentBoundsSet())
            return true;
        if (ShowMessageBox(LoadMessageText(240), 5, true) != platform::MsgButton::Yes)
            return false;
        BoundsBClick();
    }
}

void TMinMaxDlg::RefocusEdit(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
    SoundBeep();
}

void TMinMaxDlg::OKBtnClick()
{
    // The settings the document keeps: a change of them is the user's.
    const TMinMaxSettingsRec settingsBefore = MinMaxSettings;
    const bool updateBefore = TableUpdateGuesses;
    const std::int32_t firstBefore = FirstRunToSolve, lastBefore = LastRunToSolve;
    MinMaxRequested = false;
    if (tableForm_) {
        TableUpdateGuesses = Update->isChecked();
        const std::int32_t rows = TableRowCounts[tkParametric];
        FirstRunToSolve = SpinFirst->value() > rows ? 1 : SpinFirst->value();
        LastRunToSolve = SpinLast->value() < FirstRunToSolve ? FirstRunToSolve : std::min(SpinLast->value(), rows);
    }
    MinMaxSettings.SetMaximize(!MinimizeB->isChecked());
    MinMaxSettings.SetMethod(Algorithm1->isChecked() ? 1 : 2);
    bool ok = false;
    const std::int32_t calls = TextToInteger(FromQString(MaxItV->text()), ok);
    if (!ok || calls < 1) {
        RefocusEdit(MaxItV);
        return;
    }
    MinMaxSettings.SetMaxFunctionCalls(static_cast<std::int16_t>(std::min(calls, 32767)));
    const real tolerance = ParseNumberText(FromQString(TolV->text()), ok);
    if (!ok) {
        RefocusEdit(TolV);
        return;
    }
    MinMaxSettings.SetConvergenceTolerance(tolerance);
    const int objective = ListBox1->currentRow();
    if (objective >= 0 && static_cast<std::size_t>(objective) < Candidates.size())
        MinMaxSettings.SetObjectiveVariable(static_cast<std::int16_t>(Candidates[static_cast<std::size_t>(objective)]));
    const std::vector<std::int32_t> chosen = SelectedIndependents();
    const std::int32_t count = static_cast<std::int32_t>(chosen.size());
    if (count < EquationCountDifference || objective < 0) {
        const std::int32_t needed = EquationCountDifference;
        ShowMessageBox("Select " + std::to_string(needed) + " independent variable" + (needed > 1 ? "s" : ""), 0, true);
        return;
    }
    MinMaxSettings.SetIndependentCount(static_cast<std::int16_t>(std::min(count, kMaxIndependent)));
    for (std::int32_t k = 1; k <= count && k <= kMaxIndependent; ++k)
        MinMaxSettings.SetIndependentVariable(k, static_cast<std::int16_t>(chosen[static_cast<std::size_t>(k - 1)]));
    if (!CheckIndependentBounds())
        return;
    MinMaxRequested = true;
    if (MinMaxSettings.bytes != settingsBefore.bytes || TableUpdateGuesses != updateBefore ||
        FirstRunToSolve != firstBefore || LastRunToSolve != lastBefore)
        MarkDocumentChanged();
    accept();
}

void TMinMaxDlg::CancelBtnClick() { reject(); }

void TMinMaxDlg::reject()
{
    MinMaxRequested = false;
    QDialog::reject();
}

} // namespace kav
