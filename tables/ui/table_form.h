// The table window (kinds 4 Parametric, 6 Lookup, 8 Arrays, 10 Integral): a
// grid (QTableView over TTableModel, which reads the engine's TTableWindow)
// with its tabs, in-place editing, header and row popups, the Solve Table
// marker in the top-left cell, and the column dialogs.
#pragma once

#include "tables/table_model.h"
#include "windows/ui/gform.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class QLineEdit;
class QMenu;
class QTabBar;

namespace kav {

class TTableForm;

// The grid's data: one row per data row (and the Sum row), one column per table column.
class TTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTableModel(TTableForm& form, QObject* parent) : QAbstractTableModel(parent), form_(form) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The shape changed.
    void Reset();
    // Values changed.
    void Refresh();

private:
    TTableForm& form_;
};

// The column headers: column number, typeset name, units line, Alter Values icon.
class TTableHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TTableHeader(TTableForm& form);
    // The Alter Values icon of a section (15 x 12 pixels at its top right).
    QRect AlterIconRect(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TTableForm& form_;
};

// A cell: its background, its border line and its text right-aligned.
class TTableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TTableCellDelegate(TTableForm& form, QObject* parent) : QStyledItemDelegate(parent), form_(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Return in a cell being edited commits it and moves down.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    TTableForm& form_;
};

class TTableForm : public TGForm, public TableWindowView {
    Q_OBJECT
public:
    explicit TTableForm(TTableWindow& window, QWidget* parent = nullptr);
    ~TTableForm() override;

    // The engine's window; nullptr once the engine let go of it.
    TTableWindow* Table() const { return table_; }
    int TableKind() const { return kind_; }

    QTabBar* TabControl1 = nullptr;
    QTableView* Grid = nullptr;
    TTableModel* Model = nullptr;
    TTableHeader* Header = nullptr;
    QMenu* PopupMenu1 = nullptr;  // data cells
    QMenu* PopupMenu2 = nullptr;  // row headers
    QMenu* PopupMenu3 = nullptr;  // column headers of Parametric and Lookup tables

    // TableWindowView.
    platform::ChildWindow& Child() override { return *this; }
    void TableReset() override;
    // The caption: the table's own; the Arrays window's says whose values it holds.
    std::string Title() const;
    void Repaint() override;
    void FocusCell(std::int32_t column, std::int32_t row) override;
    void Release() override;

    // Commands the main window routes here.
    void CopytoClip();
    void Paste();
    void Cut();
    void Clear();
    void Undo();
    void SelectAll();
    void EditCut() override;
    void EditCopy() override;
    void EditPaste() override;
    void EditDelete() override;
    void EditUndo() override;
    void EditSelectAll() override;
    // Commits the in-place edit (the text of an open cell editor as typed,
    // which then closes); false when its text was refused.
    bool RegisterEdit();
    // The editor of the current cell while it is open.
    QLineEdit* OpenCellEditor() const;
    // Whether a calculation runs, which the table's inputs wait for: a
    // change asked of the table now is refused with a beep.
    bool EditsHeld() const;
    // Return: the cell below becomes current, when there is one.
    void MoveToNextRow();

    // The popup items.
    void AlterValues(int column);
    void doFormat(int column);
    // Prints the selected cells in a job of their own.
    void PrintSelection1Click();
    void InsertRowAbove();
    void InsertRowBelow();
    void DeleteRows();
    void InsertColumn(bool right);
    void DeleteColumn();
    void TabInfo(int tab);
    // Solve Table over the runs shown in the top-left cell.
    void SolveShownRuns();
    // The top-left cell's run range as shown.
    QString ShownRunRange() const;
    QRect SolveMarkerRect;

    // Sizes of the grid from the preferences' table font.
    void SetFont();
    int HeaderHeight() const { return headerHeight_; }

    // The grid's picture as the screen shows it (tests and screenshots).
    QImage Picture();

protected:
    void FormActivate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildMenus();
    void RebuildTabs();
    void SyncSelectionToEngine();
    void SelectionFromEngine();
    void GridContextPopup(const QPoint& at);
    void RowHeaderPopup(const QPoint& at);
    void ColumnHeaderPopup(int column, const QPoint& global);
    void TabControl1Change(int index);
    void FitToGrid();

    TTableWindow* table_ = nullptr;
    int kind_ = 0;
    bool changingTabs_ = false;
    // The captions the tab bar shows, as the engine last gave them.
    std::vector<std::string> tabCaptions_;
    int headerHeight_ = 48;
    bool refitPending_ = true;  // the shape changed while the window was hidden
    // The largest size the grid needs: the window's limit while it is not
    // maximised (maximised, it fills the area like any other window).
    QSize fitLimit_;
    friend class TTableModel;
    friend class TTableHeader;
    friend class TTableCellDelegate;
};

// The program's filter for a table cell being edited (every event of the
// application passes it): the menus' keys reach their commands from an open
// cell, which keeps only the keys that edit its text. True when the event is
// taken. (A command chosen by key, menu bar or tool bar commits every pending
// edit first: CommandCommitsPendingEdits of the main window.)
bool TableCellCommandFilter(QObject* watched, QEvent* event);

// The table windows' hand-over at the door for pending edits
// (CommitPendingEdits): a cell whose editor is open hands over its text as
// typed; false when a value was refused (the cell stays open).
bool CommitOpenTableCells();

// Installs the view factory of table windows into the main window's area.
void InstallTableWindows(class QMdiArea* area);
// The active table window, or none.
TTableForm* ActiveTableForm();
// The table window of a kind, or none.
TTableForm* TableFormOf(int kind);

} // namespace kav
