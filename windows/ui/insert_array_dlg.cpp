#include "windows/ui/insert_array_dlg.h"

#include "compiler/problem_model.h"
#include "platform/qt/qt_text.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "windows/ui/owner_draw_memo.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kav {

namespace {

constexpr int kRowHeight = 20;

QToolButton* Arrow(QWidget* parent, Qt::ArrowType type)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(type);
    b->setFixedSize(16, 11);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TInsertArrayDlg::TInsertArrayDlg(TOwnerDrawMemo* memo, QWidget* parent) : QDialog(parent), memo_(memo)
{
    setWindowTitle(QStringLiteral("setup"));
    setProperty("helpContext", 220);
    auto* top = new QWidget(this);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(6, 6, 6, 6);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Array"), top));
    ArrayNameList = new QComboBox(top);
    ArrayNameList->setEditable(true);
    ArrayNameList->setInsertPolicy(QComboBox::NoInsert);
    ArrayNameList->setMinimumWidth(180);
    nameRow->addWidget(ArrayNameList, 1);
    topLayout->addLayout(nameRow);
    auto* sizeRow = new QHBoxLayout;
    auto spin = [&](const char* label, QLineEdit*& edit, QToolButton*& up, QToolButton*& down) {
        sizeRow->addWidget(new QLabel(QString::fromLatin1(label), top));
        edit = new QLineEdit(top);
        edit->setMaxLength(3);
        edit->setValidator(new QIntValidator(0, 999, edit));
        edit->setFixedWidth(40);
        sizeRow->addWidget(edit);
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        up = Arrow(top, Qt::UpArrow);
        down = Arrow(top, Qt::DownArrow);
        arrows->addWidget(up);
        arrows->addWidget(down);
        sizeRow->addLayout(arrows);
        sizeRow->addSpacing(8);
    };
    spin("Rows", RowEdit, SpinRowUp, SpinRowDown);
    spin("Columns", ColEdit, SpinColUp, SpinColDown);
    sizeRow->addStretch(1);
    CopyButton = new QPushButton(QStringLiteral("Copy"), top);
    PasteButton = new QPushButton(QStringLiteral("Paste"), top);
    sizeRow->addWidget(CopyButton);
    sizeRow->addWidget(PasteButton);
    topLayout->addLayout(sizeRow);

    Grid = new QTableWidget(this);
    Grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->installEventFilter(this);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 6, 6, 6);
    OKBtn = new QPushButton(QStringLiteral("OK"), bottom);
    Cancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    OKBtn->setDefault(false);
    OKBtn->setAutoDefault(false);
    Cancel->setAutoDefault(false);
    bottomLayout->addWidget(OKBtn);
    bottomLayout->addStretch(1);
    bottomLayout->addWidget(Cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(Grid, 1);
    layout->addWidget(bottom);

    connect(ArrayNameList, &QComboBox::activated, this, [this] { ArrayNameListChange(); });
    connect(ArrayNameList->lineEdit(), &QLineEdit::editingFinished, this, [this] { ArrayNameListExit(); });
    connect(SpinRowUp, &QToolButton::clicked, this, &TInsertArrayDlg::SpinRowUpClick);
    connect(SpinRowDown, &QToolButton::clicked, this, &TInsertArrayDlg::SpinRowDownClick);
    connect(SpinColUp, &QToolButton::clicked, this, &TInsertArrayDlg::SpinColUpClick);
    connect(SpinColDown, &QToolButton::clicked, this, &TInsertArrayDlg::SpinColDownClick);
    connect(RowEdit, &QLineEdit::textEdited, this, &TInsertArrayDlg::RowEditChange);
    connect(ColEdit, &QLineEdit::textEdited, this, &TInsertArrayDlg::ColEditChange);
    connect(CopyButton, &QPushButton::clicked, this, &TInsertArrayDlg::CopyButtonClick);
    connect(PasteButton, &QPushButton::clicked, this, &TInsertArrayDlg::PasteButtonClick);
    connect(OKBtn, &QPushButton::clicked, this, &TInsertArrayDlg::OKBtnClick);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    resize(400, 340);
    FormActivate();
}

void TInsertArrayDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ArrayNameList->setFocus();
}

ArrayGrid TInsertArrayDlg::Cells() const
{
    ArrayGrid grid;
    grid.rows = Grid->rowCount();
    grid.columns = Grid->columnCount();
    for (int r = 0; r < grid.rows; ++r)
        for (int c = 0; c < grid.columns; ++c)
            if (const QTableWidgetItem* item = Grid->item(r, c); item && !item->text().isEmpty())
                grid.cells[{r + 1, c + 1}] = qt::FromQString(item->text());
    return grid;
}

void TInsertArrayDlg::SetGridSize(int rows, int columns)
{
    Grid->setRowCount(std::clamp(rows, 1, kMaxArrayGridSize));
    Grid->setColumnCount(std::clamp(columns, 1, kMaxArrayGridSize));
    const QSignalBlocker blockRows(RowEdit);
    const QSignalBlocker blockColumns(ColEdit);
    RowEdit->setText(QString::number(Grid->rowCount()));
    ColEdit->setText(QString::number(Grid->columnCount()));
}

void TInsertArrayDlg::FormActivate()
{
    loading_ = true;
    ArrayNameList->clear();
    std::vector<std::string> names;
    if (CurrentModule)
        names = ArrayNamesOfUnit(*CurrentModule);
    for (const std::string& name : names)
        ArrayNameList->addItem(qt::ToQString(name));
    Grid->clear();
    SetGridSize(10, 1);
    ArrayNameList->insertItem(0, QString::fromLatin1(kPlaceholder));
    int chosen = -1;
    if (!RememberedName.empty())
        chosen = ArrayNameList->findText(qt::ToQString(RememberedName), Qt::MatchFixedString);
    if (names.empty()) {
        ArrayNameList->setCurrentIndex(0);
    } else {
        if (chosen <= 0)
            chosen = 1;
        ArrayNameList->setCurrentIndex(chosen);
        LoadArrayValues();
    }
    LabelArrayGrid();
    if (RememberedGeometry.width() > 0 && RememberedGeometry.height() > 0)
        resize(RememberedGeometry.size());
    if (RememberedGeometry.x() > 0 && RememberedGeometry.y() > 0)
        move(RememberedGeometry.topLeft());
    FormResize();
    CopyButton->setEnabled(false);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    PasteButton->setEnabled(data && data->hasText());
    loading_ = false;
}

void TInsertArrayDlg::ArrayNameListChange()
{
    if (ArrayNameList->currentIndex() > 0)
        LoadArrayValues();
    else
        LabelArrayGrid();
}

void TInsertArrayDlg::ArrayNameListExit()
{
    if (ArrayNameList->currentIndex() == 0 && ArrayNameList->currentText() == QString::fromLatin1(kPlaceholder))
        LoadArrayValues();
    else
        LabelArrayGrid();
}

void TInsertArrayDlg::LoadArrayValues()
{
    if (!CurrentModule)
        return;
    ArrayGrid grid = Cells();
    grid.cells.clear();
    const std::string name = qt::FromQString(ArrayNameList->currentText());
    const bool found = kav::LoadArrayValues(*CurrentModule, name, grid);
    if (found) {
        Grid->clearContents();
        SetGridSize(grid.rows, grid.columns);
        for (const auto& [at, text] : grid.cells)
            Grid->setItem(at.first - 1, at.second - 1, new QTableWidgetItem(qt::ToQString(text)));
    }
    LabelArrayGrid();
}

void TInsertArrayDlg::LabelArrayGrid()
{
    QStringList rows;
    for (int r = 1; r <= Grid->rowCount(); ++r)
        rows << QStringLiteral("  Row %1").arg(r);
    Grid->setVerticalHeaderLabels(rows);
    QStringList columns;
    const bool placeholder = ArrayNameList->currentIndex() == 0 &&
                             ArrayNameList->currentText() == QString::fromLatin1(kPlaceholder);
    const QString name = ArrayNameList->currentIndex() > 0 ? ArrayNameList->currentText() : QString();
    for (int c = 1; c <= Grid->columnCount(); ++c) {
        if (placeholder)
            columns << QStringLiteral("Column %1").arg(c);
        else if (Grid->columnCount() == 1)
            columns << name + QStringLiteral("[i]");
        else
            columns << name + QStringLiteral("[i,%1]").arg(c);
    }
    Grid->setHorizontalHeaderLabels(columns);
    Grid->viewport()->update();
}

void TInsertArrayDlg::SpinRowUpClick()
{
    if (Grid->rowCount() >= kMaxArrayGridSize)
        return;
    SetGridSize(Grid->rowCount() + 1, Grid->columnCount());
    if (QWidget* main = parentWidget(); main && height() + kRowHeight < main->height())
        resize(width(), height() + kRowHeight);
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::SpinRowDownClick()
{
    SetGridSize(Grid->rowCount() - 1, Grid->columnCount());
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::SpinColUpClick()
{
    if (Grid->columnCount() >= kMaxArrayGridSize)
        return;
    SetGridSize(Grid->rowCount(), Grid->columnCount() + 1);
    const int columnWidth = Grid->horizontalHeader()->defaultSectionSize();
    if (QWidget* main = parentWidget(); main && x() + width() + columnWidth + 1 < main->x() + main->width())
        resize(width() + columnWidth + 1, height());
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::SpinColDownClick()
{
    SetGridSize(Grid->rowCount(), Grid->columnCount() - 1);
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::RowEditChange()
{
    if (RowEdit->text().isEmpty())
        return;
    SetGridSize(RowEdit->text().toInt(), Grid->columnCount());
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::ColEditChange()
{
    if (ColEdit->text().isEmpty())
        return;
    SetGridSize(Grid->rowCount(), ColEdit->text().toInt());
    LabelArrayGrid();
    FormResize();
}

void TInsertArrayDlg::FormResize()
{
    // Wide enough for two columns, no wider than all columns need.
    const int ppi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    Grid->horizontalHeader()->setDefaultSectionSize(ppi);
    const int header = Grid->verticalHeader()->sizeHint().width();
    const int columns = Grid->columnCount();
    const int least = header + 2 * ppi + 4;
    const int most = header + (ppi + 1) * columns + 2 + Grid->verticalScrollBar()->sizeHint().width() + 12;
    setMinimumWidth(std::min(least, 400));
    if (width() > std::max(most, 400))
        resize(std::max(most, 400), height());
}

void TInsertArrayDlg::UpdateButtons()
{
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    int cells = 0;
    for (const QTableWidgetSelectionRange& r : ranges)
        cells += r.rowCount() * r.columnCount();
    CopyButton->setEnabled(cells > 1);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    PasteButton->setEnabled(data && data->hasText());
}

void TInsertArrayDlg::CopyButtonClick() { CopyArrayCells(); }
void TInsertArrayDlg::PasteButtonClick() { PasteArrayCells(); }

void TInsertArrayDlg::CopyArrayCells()
{
    const QList<QTableWidgetSelectionRange> ranges = Grid->selectedRanges();
    if (ranges.isEmpty())
        return;
    const QTableWidgetSelectionRange r = ranges.front();
    const std::string text =
        ArrayCellsText(Cells(), r.topRow() + 1, r.leftColumn() + 1, r.bottomRow() + 1, r.rightColumn() + 1);
    QString q = qt::ToQString(text);
    QGuiApplication::clipboard()->setText(q);
    Grid->setCurrentCell(r.topRow(), r.leftColumn());
}

void TInsertArrayDlg::PasteArrayCells()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    ArrayGrid grid = Cells();
    const int row = std::max(1, Grid->currentRow() + 1);
    const int column = std::max(1, Grid->currentColumn() + 1);
    const bool complete = kav::PasteArrayCells(qt::FromQString(data->text()), grid, row, column);
    for (const auto& [at, text] : grid.cells) {
        if (at.first > Grid->rowCount() || at.second > Grid->columnCount())
            continue;
        QTableWidgetItem* item = Grid->item(at.first - 1, at.second - 1);
        if (!item)
            Grid->setItem(at.first - 1, at.second - 1, new QTableWidgetItem(qt::ToQString(text)));
        else if (item->text() != qt::ToQString(text))
            item->setText(qt::ToQString(text));
    }
    if (!complete)
        SoundBeep();
}

void TInsertArrayDlg::OKBtnClick()
{
    const std::string name = qt::FromQString(ArrayNameList->currentText().trimmed());
    RememberedName = name.substr(0, kMaxNameLength);
    RememberedGeometry = QRect(pos(), size());
    const int message = CheckArrayName(name);
    if (message != 0) {
        ShowMessageBox(LoadMessageText(message), 1, false);
        ArrayNameList->setFocus();
        return;
    }
    ArrayGrid grid = Cells();
    const int width = memo_ ? memo_->viewport()->width() : 600;
    const std::vector<std::string> block = BuildArrayBlock(name, grid, width, DefaultCharWidth + 2);
    platform::EquationEditor* editor = memo_ ? static_cast<platform::EquationEditor*>(memo_) : platform::Current().editor;
    const std::string text = editor->Text();
    const ArrayTextEdit edit = PlanArrayBlockEdit(text, name, block);
    if (memo_) {
        if (edit.removeLength > 0)
            memo_->DeleteAt(edit.start, edit.removeLength);
        if (!edit.insert.empty()) {
            memo_->InsertAt(edit.start, edit.insert);
            // The block's header and footer are comments: they look like
            // comments at once, as the compiler would colour them.
            for (std::size_t open = edit.insert.find('{'); open != std::string::npos;
                 open = edit.insert.find('{', open + 1)) {
                const std::size_t close = edit.insert.find('}', open);
                if (close == std::string::npos)
                    break;
                memo_->SetCommentStyle(edit.start + static_cast<int>(open) + 1, edit.start + static_cast<int>(close), 0);
                open = close;
            }
        }
    } else if (edit.removeLength > 0 || !edit.insert.empty()) {
        std::string changed = text;
        changed.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.removeLength), edit.insert);
        editor->SetText(changed);
    }
    accept();
}

bool TInsertArrayDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift with the arrows selects a range; any other key edits again.
        Grid->setEditTriggers(key->modifiers() & Qt::ShiftModifier ? QAbstractItemView::NoEditTriggers
                                                                    : QAbstractItemView::AllEditTriggers);
        UpdateButtons();
    }
    return QDialog::eventFilter(watched, event);
}

void TInsertArrayDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter moves to the next row.
        if (Grid->hasFocus() || Grid->isAncestorOf(QApplication::focusWidget())) {
            const int row = std::min(Grid->currentRow() + 1, Grid->rowCount() - 1);
            Grid->setCurrentCell(row, std::max(0, Grid->currentColumn()));
        }
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteArrayCells();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopyArrayCells();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kav
