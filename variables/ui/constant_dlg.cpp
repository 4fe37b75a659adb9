#include "variables/ui/constant_dlg.h"

#include "documents/file_io.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "settings/child_windows.h"
#include "shell/user_folders.h"
#include "variables/ui/new_const_dlg.h"
#include "variables/unit_system.h"
#include "windows/ui/equation_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kav {

TConstantDlg::TConstantDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Constants"));
    setProperty("helpContext", 306);
    setMinimumSize(350, 200);
    Grid = new QTableWidget(0, 4, this);
    Grid->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Value"), QStringLiteral("Units")});
    QFont bold = Grid->horizontalHeader()->font();
    bold.setBold(true);
    Grid->horizontalHeader()->setFont(bold);
    Grid->horizontalHeader()->setSectionsClickable(true);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 6);
    Grid->setWordWrap(false);
    // The Units column takes what the other three leave of the grid's width.
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);

    PasteBtn = new QPushButton(QStringLiteral("Paste"), this);
    PasteBtn->setDefault(true);
    AddBtn = new QPushButton(QStringLiteral("Add"), this);
    CancelBtn = new QPushButton(QStringLiteral("Done"), this);
    StoreBtn = new QPushButton(QStringLiteral("Store"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(PasteBtn);
    buttons->addWidget(StoreBtn);
    buttons->addStretch();
    buttons->addWidget(AddBtn);
    buttons->addStretch();
    buttons->addWidget(CancelBtn);
    buttons->addSpacing(30);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    layout->addLayout(buttons);

    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TConstantDlg::GridMouseDown);
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { PasteBtnClick(); });
    connect(PasteBtn, &QPushButton::clicked, this, &TConstantDlg::PasteBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TConstantDlg::AddBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TConstantDlg::CancelBtnClick);
    connect(StoreBtn, &QPushButton::clicked, this, &TConstantDlg::StoreBtnClick);
    FormCreate();
}

TConstantDlg::~TConstantDlg()
{
    // The size and column widths of this closing serve the next opening.
    savedWidth_ = width();
    savedHeight_ = height();
    for (int c = 0; c < 3; ++c)
        savedColumns_[c] = Grid->columnWidth(c);
}

void TConstantDlg::FormCreate()
{
    if (savedWidth_ > 0) {
        resize(savedWidth_, savedHeight_);
        for (int c = 0; c < 3; ++c)
            Grid->setColumnWidth(c, savedColumns_[c]);
    } else {
        const qreal dpi = QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInch() : 96;
        auto scaled = [dpi](int pixels) { return static_cast<int>(pixels * dpi / 96); };
        resize(scaled(620), scaled(320));
        Grid->setColumnWidth(0, scaled(100));
        Grid->setColumnWidth(1, scaled(280));
        Grid->setColumnWidth(2, scaled(95));
    }
    backup_ = SaveConstantListState();
    PasteBtn->setVisible(true);
    StoreBtn->setVisible(false);
    lastSortedColumn_ = 1;
    ConstantSortDirection = 1;
    AddBtn->setEnabled(true);
    StoreBtn->setEnabled(true);
    FillGrid();
}

void TConstantDlg::FillGrid()
{
    const bool english = UnitSystem.EnglishUnits();
    const std::vector<int>& order = ConstantsInOrder();
    Grid->setRowCount(static_cast<int>(order.size()));
    for (int r = 0; r < static_cast<int>(order.size()); ++r) {
        const TConstantRec& c = *ConstantList[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])];
        const std::string name = !c.Name.empty() && c.Name.back() == '#' ? c.Name : c.Name + "#";
        const std::string cells[4] = {name, c.Description, c.ValueText(english), c.Units(english)};
        for (int k = 0; k < 4; ++k) {
            auto* item = new QTableWidgetItem(qt::ToQString(cells[k]));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            Grid->setItem(r, k, item);
        }
    }
}

void TConstantDlg::GridMouseDown(int column)
{
    ConstantSortDirection = column != lastSortedColumn_ ? 1 : -ConstantSortDirection;
    SortConstants(column);
    lastSortedColumn_ = column;
    FillGrid();
}

void TConstantDlg::PasteBtnClick()
{
    backup_ = SaveConstantListState();
    const int row = Grid->currentRow();
    if (TConstantRec* c = row >= 0 ? ConstantAt(static_cast<std::size_t>(row)) : nullptr) {
        if (CopyTextToClipboard(c->Name))
            if (auto* equations = dynamic_cast<TEquationForm*>(ChildWindows[wkEquations]))
                equations->Memo->paste();
    }
    accept();
}

void TConstantDlg::AddBtnClick()
{
    TNewConstDlg dialog(this);
    const bool ok = runNewConstant ? runNewConstant(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok || !dialog.NewRecord)
        return;
    const int position = AppendConstant(std::move(dialog.NewRecord));
    FillGrid();
    const std::vector<int>& order = ConstantsInOrder();
    for (int r = 0; r < static_cast<int>(order.size()); ++r)
        if (order[static_cast<std::size_t>(r)] == position)
            Grid->selectRow(r);
    PasteBtn->setVisible(false);
    StoreBtn->setVisible(true);
    CancelBtn->setText(QStringLiteral("Cancel"));
}

void TConstantDlg::StoreBtnClick()
{
    backup_ = SaveConstantListState();
    const std::string folder = UserConfigFolder();
    std::string bytes;
    for (const std::string& line : ConstantsFileLines())
        bytes += line + "\r\n";
    int code = 5;
    if (!EnsureFolder(folder) ||
        !WriteFileAtomically(JoinPath(folder, kConstantsFileName), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), code))
        ReportIOError(code);
    else
        ConstantsFileFound = true;
    accept();
}

void TConstantDlg::CancelBtnClick()
{
    RestoreConstantListState(backup_);
    QDialog::reject();
}

void TConstantDlg::reject() { CancelBtnClick(); }

} // namespace kav
