#include "solver/ui/uncert_dlg.h"

#include "compiler/problem_model.h"
#include "platform/qt/qt_lists.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/shell_state.h"
#include "solver/analysis_settings.h"
#include "solver/uncertainty.h"
#include "tables/table_model.h"
#include "tables/table_services.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

QString VariableName(std::int32_t n)
{
    const TVariableRec* v = MainModule ? MainModule->Variable(n) : nullptr;
    return v ? ToQString(v->name) : QString();
}

} // namespace

// ---------------------------------------------------------------- TUncert

TUncert::TUncert(bool tableForm, QWidget* parent) : QDialog(parent), tableForm_(tableForm)
{
    setWindowTitle(QStringLiteral("Determine Propagation of Uncertainty"));
    Label1 = new QLabel(QStringLiteral("Calculated variable"), this);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Label2 = new QLabel(QStringLiteral("Measured variable(s)"), this);
    ListBox2 = new qt::MultiSelectList(this);
    SetUncertB = new QPushButton(QStringLiteral("Set uncertainties"), this);
    OK = new QPushButton(QStringLiteral("OK"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    OK->setDefault(true);
    TableIDBox = new QComboBox(this);
    FirstL = new QLabel(QStringLiteral("First run"), this);
    LastL = new QLabel(QStringLiteral("Last run"), this);
    SpinFirst = new QSpinBox(this);
    SpinLast = new QSpinBox(this);
    SpinFirst->setRange(1, 99999);
    SpinLast->setRange(1, 99999);

    auto* grid = new QGridLayout(this);
    grid->addWidget(TableIDBox, 0, 0, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Label2, 1, 1);
    grid->addWidget(ListBox1, 2, 0);
    grid->addWidget(ListBox2, 2, 1);
    auto* runs = new QHBoxLayout;
    runs->addWidget(FirstL);
    runs->addWidget(SpinFirst);
    runs->addWidget(LastL);
    runs->addWidget(SpinLast);
    runs->addStretch();
    grid->addLayout(runs, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SetUncertB);
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(ListBox2, &QListWidget::itemSelectionChanged, this, &TUncert::ListBox2Click);
    connect(TableIDBox, qOverload<int>(&QComboBox::activated), this, &TUncert::TableIDBoxChange);
    connect(SetUncertB, &QPushButton::clicked, this, &TUncert::SetUncertBClick);
    connect(OK, &QPushButton::clicked, this, &TUncert::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    FormActivate();
}

void TUncert::FillLists()
{
    const TUncertaintyLists lists = UncertaintyCandidates(tableForm_);
    CalculatedItems = lists.calculated;
    MeasuredItems = lists.measured;
    ListBox1->clear();
    for (std::int32_t n : CalculatedItems)
        ListBox1->addItem(VariableName(n));
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(lists.calculatedSelected);
    ListBox2->blockSignals(true);
    ListBox2->clear();
    for (std::size_t i = 0; i < MeasuredItems.size(); ++i) {
        ListBox2->addItem(VariableName(MeasuredItems[i]));
        ListBox2->item(static_cast<int>(i))->setSelected(lists.measuredSelected[i]);
    }
    ListBox2->blockSignals(false);
    ListBox2Click();
}

void TUncert::FormActivate()
{
    SetUncertB->setEnabled(false);
    OK->setEnabled(false);
    CurrentModule = MainModule;
    const bool table = tableForm_;
    TableIDBox->setVisible(table);
    for (QWidget* w : std::initializer_list<QWidget*>{FirstL, LastL, SpinFirst, SpinLast})
        w->setVisible(table);
    if (table) {
        setProperty("helpContext", 204);
        TableIDBox->clear();
        const TTableWindow* w = TableWindowOf(tkParametric);
        for (std::int32_t t = 1; w && t <= w->TabCount(); ++t)
            TableIDBox->addItem(ToQString(w->Table(t)->Name));
        TableIDBox->setCurrentIndex(w ? w->CurrentTable - 1 : 0);
        TableIDBox->setEnabled(TableIDBox->count() > 1);
        SpinFirst->setValue(FirstRunToSolve);
        SpinLast->setValue(LastRunToSolve);
    } else {
        setProperty("helpContext", 203);
    }
    FillLists();
}

std::vector<std::pair<std::int32_t, std::int32_t>> TUncert::SelectedMeasured() const
{
    std::vector<std::pair<std::int32_t, std::int32_t>> selected;
    for (int i = 0; i < ListBox2->count(); ++i)
        if (ListBox2->item(i)->isSelected() && static_cast<std::size_t>(i) < MeasuredItems.size())
            selected.push_back({MeasuredItems[static_cast<std::size_t>(i)], i});
    return selected;
}

void TUncert::ListBox2Click()
{
    const bool any = !SelectedMeasured().empty();
    SetUncertB->setEnabled(any);
    // Without a variable to calculate there is nothing to propagate to.
    OK->setEnabled(any && ListBox1->count() > 0);
}

void TUncert::TableIDBoxChange(int index)
{
    if (TTableWindow* w = TableWindowOf(tkParametric))
        w->SelectTable(index + 1);
    SpinFirst->setEnabled(true);
    SpinLast->setEnabled(true);
    SpinFirst->setValue(FirstRunToSolve);
    SpinLast->setValue(LastRunToSolve);
    FillLists();
}

void TUncert::SetUncertBClick()
{
    MarkMeasuredVariables(SelectedMeasured());
    TMeasuredUncertainties grid(tableForm_, this);
    grid.exec();
}

void TUncert::OKClick()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || static_cast<std::size_t>(row) >= CalculatedItems.size())
        return;
    // The roles and rows the document keeps: a change of them is the user's.
    const auto settingsBefore = UncertaintySettings.bytes;
    const std::int32_t firstBefore = FirstRunToSolve, lastBefore = LastRunToSolve;
    const auto markIfChosenAnew = [&] {
        if (UncertaintySettings.bytes != settingsBefore || FirstRunToSolve != firstBefore ||
            LastRunToSolve != lastBefore)
            MarkDocumentChanged();
    };
    const UncertaintyRoles roles = AssignUncertaintyRoles(CalculatedItems[static_cast<std::size_t>(row)], SelectedMeasured());
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    if (roles == UncertaintyRoles::NoUncertaintyOffered)
        SetUncertBClick();
    if (roles != UncertaintyRoles::Assigned) {
        // What the roles were before stays shown: the choice is the dialog's.
        ListBox1->setCurrentRow(row);
        return;
    }
    if (tableForm_) {
        FirstRunToSolve = std::max(1, SpinFirst->value());
        LastRunToSolve = std::min(std::max(SpinLast->value(), FirstRunToSolve), TableRowCounts[tkParametric]);
        markIfChosenAnew();
        accept();
        return;
    }
    markIfChosenAnew();
    accept();
    PropagateUncertainty();
}

// ---------------------------------------------------------------- the grid

void TMeasuredDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* line = qobject_cast<QLineEdit*>(editor);
    const TVariableRec* v = dialog_.Variable(index.row());
    if (line && v)
        line->setText(ToQString(MeasuredEditText(*v, index.column())));
    else
        QStyledItemDelegate::setEditorData(editor, index);
}

void TMeasuredDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        dialog_.GridSetEditText(index.row(), index.column(), line->text());
}

TMeasuredUncertainties::TMeasuredUncertainties(bool tableForm, QWidget* parent) : QDialog(parent), tableForm_(tableForm)
{
    setWindowTitle(QStringLiteral("Uncertainties of Measured Variables"));
    setProperty("helpContext", tableForm ? 204 : 203);
    Grid = new QTableWidget(this);
    Grid->setColumnCount(5);
    Grid->setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value"), QStringLiteral("Units"),
                                     QStringLiteral("Absolute\nUncertainty"), QStringLiteral("Relative\nUncertainty")});
    QFont bold = Grid->horizontalHeader()->font();
    bold.setBold(true);
    Grid->horizontalHeader()->setFont(bold);
    Grid->verticalHeader()->setVisible(false);
    Grid->setItemDelegate(new TMeasuredDelegate(*this));
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < 5; ++c)
        Grid->setColumnWidth(c, 100);
    OK = new QPushButton(QStringLiteral("OK"), this);
    Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    OK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    layout->addLayout(buttons);
    connect(Grid, &QTableWidget::cellClicked, this, &TMeasuredUncertainties::GridMouseDown);
    connect(OK, &QPushButton::clicked, this, &TMeasuredUncertainties::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TMeasuredUncertainties::CancelClick);
    FormActivate();
}

TVariableRec* TMeasuredUncertainties::Variable(int row) const
{
    if (row < 0 || static_cast<std::size_t>(row) >= copies_.size() || !MainModule)
        return nullptr;
    return MainModule->Variable(copies_[static_cast<std::size_t>(row)].variable);
}

void TMeasuredUncertainties::FormActivate()
{
    copies_.clear();
    const std::int32_t count = std::clamp(UncertaintySettings.MeasuredCount(), 0, kMaxMeasuredVariables);
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::int32_t n = UncertaintySettings.MeasuredVariable(k);
        if (const TVariableRec* v = MainModule ? MainModule->Variable(n) : nullptr)
            copies_.push_back({n, v->uncertainty, v->uncertaintyRelative});
    }
    Grid->setRowCount(static_cast<int>(copies_.size()));
    Refill();
    const int shown = std::min<int>(static_cast<int>(copies_.size()), 8);
    const int rowHeight = Grid->verticalHeader()->defaultSectionSize();
    Grid->horizontalHeader()->setMinimumHeight(rowHeight + 14);
    Grid->setMinimumSize(5 * 100 + 4, rowHeight + 14 + shown * rowHeight + 4);
    if (!copies_.empty()) {
        const TVariableRec* first = Variable(0);
        Grid->setCurrentCell(0, first && first->uncertaintyRelative ? 4 : 3);
    }
}

void TMeasuredUncertainties::Refill()
{
    filling_ = true;
    for (int r = 0; r < Grid->rowCount(); ++r) {
        const TVariableRec* v = Variable(r);
        for (int c = 0; c < 5; ++c) {
            QString text = v ? ToQString(MeasuredCellText(*v, c)) : QString();
            // A variable without a value yet (a table's column takes it run by
            // run) shows no number: "table" in the table form, else nothing.
            if (v && c == 1 && IsNotSet(v->value))
                text = tableForm_ ? QStringLiteral("table") : QString();
            auto* item = new QTableWidgetItem(text);
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (c >= 2)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            Grid->setItem(r, c, item);
        }
    }
    filling_ = false;
}

bool TMeasuredUncertainties::GridSetEditText(int row, int column, const QString& text)
{
    TVariableRec* v = Variable(row);
    if (!v)
        return true;
    rejectedRow_ = rejectedColumn_ = -1;
    if (!SetMeasuredEditText(*v, column, FromQString(text))) {
        rejectedRow_ = row;
        rejectedColumn_ = column;
        Grid->setCurrentCell(row, column);
        return false;
    }
    Refill();
    return true;
}

void TMeasuredUncertainties::GridMouseDown(int row, int column)
{
    if (rejectedRow_ >= 0 && (row != rejectedRow_ || column != rejectedColumn_)) {
        SoundBeep();
        Grid->setCurrentCell(rejectedRow_, rejectedColumn_);
        return;
    }
    TVariableRec* v = Variable(row);
    if (!v || (column != 3 && column != 4))
        return;
    SwitchUncertaintyKind(*v, column);
    Refill();
}

void TMeasuredUncertainties::OKClick()
{
    MarkDocumentChanged();
    for (int r = 0; r < static_cast<int>(copies_.size()); ++r) {
        const TVariableRec* v = Variable(r);
        if (v && UncertaintyMissing(*v)) {
            SoundBeep();
            Grid->setCurrentCell(r, v->uncertaintyRelative ? 4 : 3);
            Grid->setFocus();
            return;
        }
    }
    accept();
}

void TMeasuredUncertainties::CancelClick() { reject(); }

void TMeasuredUncertainties::reject()
{
    for (const Copy& c : copies_)
        if (TVariableRec* v = MainModule ? MainModule->Variable(c.variable) : nullptr) {
            v->uncertainty = c.uncertainty;
            v->uncertaintyRelative = c.relative;
        }
    QDialog::reject();
}

} // namespace kav
