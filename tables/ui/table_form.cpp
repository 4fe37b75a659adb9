#include "tables/ui/table_form.h"

#include "tables/table_printing.h"
#include "tables/table_text_files.h"

#include "platform/qt/qt_text.h"
#include "runtime/display_names.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "solver/solve_table.h"
#include "solver/solver_state.h"
#include "tables/table_commands.h"
#include "tables/table_header_layout.h"
#include "tables/table_variables.h"
#include "tables/ui/table_dialogs.h"
#include "settings/child_windows.h"
#include "windows/ui/painter_canvas.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHash>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <utility>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

QMdiArea* TableArea = nullptr;

// The tab bar of a table window. Qt measures every tab again whenever one
// tab comes or goes (each measure shapes the tab's text): with thousands of
// tables that made each new table cost thousands of measures. A tab's size
// depends on its text and on whether it is first or last, so each is
// measured once, until the font or the style changes.
class TTableTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        // The key shares the tab's text: Qt lays out every tab on each
        // insert, so this is asked n times per tab added.
        const std::pair<int, QString> key((index == 0 ? 1 : 0) + (index == count() - 1 ? 2 : 0), tabText(index));
        if (const auto known = sizes_.constFind(key); known != sizes_.constEnd())
            return *known;
        const QSize size = QTabBar::tabSizeHint(index);
        sizes_.insert(key, size);
        return size;
    }
    void initStyleOption(QStyleOptionTab* option, int index) const override
    {
        // Qt's paint asks this of every tab and shapes each tab's text to
        // elide it, then skips the tabs outside the bar: with hundreds of
        // tables every line of a macro paid for all of them. A tab that is
        // not drawn gets what the paint looks at without its text measured.
        const QRect r = tabRect(index);
        if (r.right() >= 0 && r.left() <= width()) {
            QTabBar::initStyleOption(option, index);
            return;
        }
        option->initFrom(this);
        option->rect = r;
        option->shape = shape();
        option->text = tabText(index);
        if (!isTabEnabled(index))
            option->state &= ~QStyle::State_Enabled;
    }
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            sizes_.clear();
        QTabBar::changeEvent(event);
    }

private:
    mutable QHash<std::pair<int, QString>, QSize> sizes_;
};

QColor TableQColor(int code)
{
    const TableColor c = TableColors[static_cast<std::size_t>(std::clamp(code, 0, 7))];
    return QColor(c.r, c.g, c.b);
}

// The style codes of table values: 0 plain, 1 italic, 2 bold.
QFont StyledFont(QFont font, int style)
{
    font.setItalic(style == 1);
    font.setBold(style == 2);
    return font;
}

bool NumericColumn(const TTableWindow& w, const TTableColumnRec& c)
{
    if (w.TableKind == tkLookup)
        return c.FormatKind != nfString;
    TableVariableInfo info;
    return !(c.IsString || (GetTableVariable(c.VarIndex, info) && info.isString));
}

} // namespace

// ---- The model.

int TTableModel::rowCount(const QModelIndex& parent) const
{
    const TTableWindow* w = form_.table_;
    return parent.isValid() || !w ? 0 : std::max(0, w->GridRowCount() - 1);
}

int TTableModel::columnCount(const QModelIndex& parent) const
{
    const TTableWindow* w = form_.table_;
    return parent.isValid() || !w ? 0 : w->Current().Columns();
}

QVariant TTableModel::data(const QModelIndex& index, int role) const
{
    const TTableWindow* w = form_.table_;
    if (!w || !index.isValid())
        return {};
    const std::int32_t row = index.row() + 1, column = index.column() + 1;
    const TTableColumnRec* c = w->Current().Column(column);
    if (!c)
        return {};
    const bool sumRow = row > w->Current().Rows;
    switch (role) {
    case Qt::DisplayRole: {
        std::string text;
        std::uint8_t flag = 0;
        const std::int32_t saved = ErrorNumber;
        const bool isString = c->IsString || (w->TableKind == tkLookup && c->FormatKind == nfString);
        w->GetMyCell(0, row, column, text, 255, flag, isString ? 1 : 0);
        ErrorNumber = saved;
        return ToQString(text);
    }
    case Qt::EditRole: return ToQString(w->GridGetEditText(column, row));
    case Qt::UserRole: return static_cast<double>(c->Value(row));  // the number, for sorting views
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::BackgroundRole: {
        const auto& info = w->Current().RowInfo;
        const int rowColor = static_cast<std::size_t>(row) <= info.size() ? info[static_cast<std::size_t>(row - 1)].BackColor : -1;
        return QBrush(TableQColor(rowColor >= 0 && rowColor <= 7 ? rowColor : (c->BackColor >= 0 && c->BackColor <= 7 ? c->BackColor : 0)));
    }
    case Qt::ForegroundRole: {
        if (sumRow)
            return QBrush(Qt::black);
        const bool entered = w->TableKind == tkParametric && c->Flag(row) == 1;
        return QBrush(ToQColor(ColorIndexToRGB(entered ? Preferences.EnteredTableColor() : Preferences.CalculatedTableColor())));
    }
    case Qt::FontRole: {
        const bool entered = w->TableKind == tkParametric && c->Flag(row) == 1;
        const int style = sumRow ? 0 : (entered ? Preferences.EnteredTableStyle() : Preferences.CalculatedTableStyle());
        return StyledFont(form_.Grid->font(), style);
    }
    default: return {};
    }
}

bool TTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TTableWindow* w = form_.table_;
    if (!w || role != Qt::EditRole || !index.isValid())
        return false;
    // A running calculation reads the table: its inputs do not change under it.
    if (form_.EditsHeld())
        return false;
    w->GridSetEditText(index.column() + 1, index.row() + 1, FromQString(value.toString()));
    if (w->RegisterEdit()) {
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return true;
    }
    // Refused: the user stays in the cell with what was typed.
    const QPersistentModelIndex again(index);
    QTimer::singleShot(0, &form_, [this, again] {
        if (again.isValid() && form_.Grid) {
            form_.Grid->setCurrentIndex(again);
            form_.Grid->edit(again);
        }
    });
    return false;
}

Qt::ItemFlags TTableModel::flags(const QModelIndex& index) const
{
    const TTableWindow* w = form_.table_;
    if (!w || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled;
    if (!w->CellSelectable(index.column() + 1, index.row() + 1))
        return f;
    f |= Qt::ItemIsSelectable;
    // No cell opens for editing while a calculation runs (it reads the tables).
    if (w->HasTabs() && !ProgramBusy())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const TTableWindow* w = form_.table_;
    if (!w || role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return ToQString(RowLabel(w->TableKind, section + 1, w->Current().Rows, ArraysFirstIndex));
    const TTableColumnRec* c = w->Current().Column(section + 1);
    if (!c)
        return {};
    std::string name, units;
    w->HeaderInfo(*c, name, units);
    return ToQString(units.empty() ? name : name + "\n[" + units + "]");
}

void TTableModel::Reset()
{
    beginResetModel();
    endResetModel();
}

void TTableModel::Refresh()
{
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---- The column headers.

TTableHeader::TTableHeader(TTableForm& form) : QHeaderView(Qt::Horizontal, &form), form_(form)
{
    setSectionsClickable(true);
    setHighlightSections(true);
    setMouseTracking(true);
    setDefaultAlignment(Qt::AlignCenter);
}

QSize TTableHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.setHeight(form_.HeaderHeight());
    return s;
}

QRect TTableHeader::AlterIconRect(int logicalIndex) const
{
    const int x = sectionViewportPosition(logicalIndex);
    return QRect(x + sectionSize(logicalIndex) - 15, 1, 15, 12);
}

void TTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // The base drawing wrote the plain caption; the header is drawn over it.
    painter->fillRect(rect.adjusted(1, 1, -1, -1), palette().button());
    const TTableWindow* w = form_.table_;
    const TTableColumnRec* c = w ? w->Current().Column(logicalIndex + 1) : nullptr;
    if (!c)
        return;
    painter->save();
    PainterCanvas canvas(*painter);
    CanvasFont font{"Arial", std::max(10, form_.Grid->fontMetrics().height() - 3)};
    canvas.SetFont(font);
    // The column number in green, 7 points.
    CanvasFont small = font;
    small.height = 9;
    canvas.SetFont(small);
    canvas.SetTextColor(kGreen);
    canvas.TextOut(rect.left() + 2, rect.top() + 2, std::to_string(logicalIndex + 1));
    canvas.SetTextColor(kBlack);
    canvas.SetFont(font);
    std::string name, units;
    w->HeaderInfo(*c, name, units);
    if (w->TableKind == tkLookup || w->TableKind == tkArrays)
        name = c->Title();
    HeaderLayout layout;
    layout.formattedNames = Preferences.Subscripts();
    layout.lineHeight = form_.Grid->fontMetrics().height();
    const CanvasRect r{rect.left(), rect.top(), rect.right(), rect.bottom()};
    if (layout.formattedNames) {
        DrawHeaderName(canvas, r, name, layout);
    } else {
        const int width = canvas.TextWidth(name);
        canvas.TextOut(std::max(rect.left() + 1, rect.left() + (rect.width() - width) / 2), rect.top() + rect.height() / 4, name);
    }
    if (!units.empty())
        DrawHeaderUnits(canvas, r, "[" + units + "]", layout);
    if (w->HasTabs() && NumericColumn(*w, *c)) {
        // The Alter Values icon: three rising bars.
        const QRect icon = QRect(rect.right() - 14, rect.top() + 1, 12, 10);
        painter->setPen(Qt::darkBlue);
        for (int k = 0; k < 3; ++k)
            painter->fillRect(icon.left() + 1 + 4 * k, icon.bottom() - 3 - 3 * k, 3, 4 + 3 * k, QColor(0, 0, 160));
    }
    painter->restore();
}

void TTableHeader::mousePressEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    TTableWindow* w = form_.table_;
    if (!w || section < 0) {
        QHeaderView::mousePressEvent(event);
        return;
    }
    const TTableColumnRec* c = w->Current().Column(section + 1);
    if (event->button() == Qt::LeftButton && c && w->HasTabs() && NumericColumn(*w, *c) &&
        AlterIconRect(section).contains(event->position().toPoint())) {
        form_.AlterValues(section + 1);
        return;
    }
    if (event->button() == Qt::RightButton) {
        form_.ColumnHeaderPopup(section + 1, event->globalPosition().toPoint());
        return;
    }
    if (!form_.RegisterEdit())
        return;
    QHeaderView::mousePressEvent(event);
}

void TTableHeader::mouseMoveEvent(QMouseEvent* event)
{
    const int section = logicalIndexAt(event->position().toPoint());
    if (section >= 0 && AlterIconRect(section).contains(event->position().toPoint()))
        QToolTip::showText(event->globalPosition().toPoint(), QStringLiteral("Alter Values"), this);
    QHeaderView::mouseMoveEvent(event);
}

// ---- Cells.

bool TTableCellDelegate::eventFilter(QObject* editor, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(editor);
    if (widget && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Committed at once (not after the event), so that the move
            // follows only a value that was taken.
            emit commitData(widget);
            emit closeEditor(widget, QAbstractItemDelegate::NoHint);
            if (form_.table_ && !form_.table_->EditRefused)
                form_.MoveToNextRow();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}

void TTableCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const bool manySelected = form_.Grid->selectionModel() && form_.Grid->selectionModel()->selectedIndexes().size() > 1;
    if (!(o.state & QStyle::State_Selected) || !manySelected) {
        painter->fillRect(o.rect, index.data(Qt::BackgroundRole).value<QBrush>());
        o.state &= ~QStyle::State_Selected;
    } else {
        painter->fillRect(o.rect, o.palette.highlight());
    }
    painter->save();
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    painter->setPen((o.state & QStyle::State_Selected) ? o.palette.highlightedText().color()
                                                       : index.data(Qt::ForegroundRole).value<QBrush>().color());
    const QString text = index.data(Qt::DisplayRole).toString();
    const int width = painter->fontMetrics().horizontalAdvance(text);
    const int x = std::max(o.rect.left(), o.rect.right() - width - 8);
    painter->drawText(QRect(x, o.rect.top(), o.rect.right() - x, o.rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
    // A row border: a black line two pixels wide along the bottom.
    if (const TTableWindow* w = form_.Table()) {
        const auto& info = w->Current().RowInfo;
        if (static_cast<std::size_t>(index.row()) < info.size() && info[static_cast<std::size_t>(index.row())].Border)
            painter->fillRect(QRect(o.rect.left(), o.rect.bottom() - 1, o.rect.width(), 2), Qt::black);
    }
    if (TTableColumnRec* c = form_.Table() ? form_.Table()->Current().Column(index.column() + 1) : nullptr)
        c->UncertWidth = std::max(c->UncertWidth, width);
}

// ---- The window.

TTableForm::TTableForm(TTableWindow& window, QWidget* parent)
    : TGForm(window.WindowKind(), parent), table_(&window), kind_(window.TableKind)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    helpContext = kind_ == tkParametric ? 6 : kind_ == tkLookup ? 8 : kind_ == tkArrays ? 4 : 319;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    TabControl1 = new TTableTabBar(content);
    TabControl1->setExpanding(false);
    TabControl1->setFocusPolicy(Qt::NoFocus);
    TabControl1->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(TabControl1);
    Grid = new QTableView(content);
    Model = new TTableModel(*this, this);
    Header = new TTableHeader(*this);
    Grid->setHorizontalHeader(Header);
    Grid->setModel(Model);
    Grid->setItemDelegate(new TTableCellDelegate(*this, Grid));
    Grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Grid->setCursor(Qt::IBeamCursor);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Grid->setEditTriggers(table_->HasTabs() ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                                  QAbstractItemView::AnyKeyPressed
                                            : QAbstractItemView::NoEditTriggers);
    Grid->installEventFilter(this);
    layout->addWidget(Grid);
    setWidget(content);
    // The keys of the window go to its grid.
    content->setFocusProxy(Grid);
    setWindowTitle(ToQString(Title()));
    SetFont();
    BuildMenus();

    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SyncSelectionToEngine(); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SyncSelectionToEngine(); });
    connect(Grid, &QWidget::customContextMenuRequested, this, &TTableForm::GridContextPopup);
    connect(Grid->verticalHeader(), &QWidget::customContextMenuRequested, this, &TTableForm::RowHeaderPopup);
    connect(Header, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (table_)
            if (TTableColumnRec* c = table_->Current().Column(logical + 1))
                c->Width = size;
    });
    connect(TabControl1, &QTabBar::currentChanged, this, &TTableForm::TabControl1Change);
    connect(TabControl1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const int tab = TabControl1->tabAt(at);
        if (tab >= 0 && kind_ != tkIntegral)
            TabInfo(tab + 1);
    });
    // The top-left cell of the Parametric window: the Solve Table marker.
    if (auto* corner = Grid->findChild<QAbstractButton*>()) {
        corner->installEventFilter(this);
        corner->setToolTip(kind_ == tkParametric ? QStringLiteral("Solve Table") : QString());
    }
    // The tabs left while the content was out of sight are made as it shows.
    content->installEventFilter(this);
    if (TableArea)
        TableArea->addSubWindow(this);
    TableReset();
    resize(std::min(640, maximumWidth()), std::min(360, maximumHeight()));
    hide();
}

TTableForm::~TTableForm()
{
    if (table_)
        table_->AttachView(nullptr);
}

void TTableForm::SetFont()
{
    CanvasFont face{"Arial", 13};
    QFont font = ToQFont(face);
    font.setPointSize(10);
    Grid->setFont(font);
    const QFontMetrics m(font);
    const int rowHeight = std::max(m.height() + 2, 19);
    const int average = std::max(1, m.averageCharWidth());
    headerHeight_ = 2 * rowHeight + 8;
    Grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    Grid->horizontalHeader()->setDefaultSectionSize(13 * average);
    Grid->horizontalHeader()->setMinimumHeight(headerHeight_);
    const int labelWidth = (kind_ == tkArrays ? 8 : (kind_ == tkIntegral ? 12 : 11)) * average;
    Grid->verticalHeader()->setFixedWidth(labelWidth);
}

void TTableForm::RebuildTabs()
{
    // Out of sight (a hidden program, a hidden or minimised window) the bar
    // is left as it is and made when its window's content is shown: Qt lays
    // out every tab again for each tab added, so a macro making thousands of
    // tables cost the square of their number.
    QWidget* content = TabControl1->parentWidget();
    if (!content || !content->isVisible())
        return;
    changingTabs_ = true;
    std::vector<std::string> wanted;
    int current = -1;
    if (table_) {
        if (kind_ == tkIntegral) {
            wanted = table_->IntegralTabs;
            current = table_->IntegralTabIndex;
        } else {
            wanted.reserve(static_cast<std::size_t>(table_->TabCount()));
            for (std::int32_t t = 1; t <= table_->TabCount(); ++t)
                wanted.push_back(table_->Table(t)->Name);
            current = table_->CurrentTable - 1;
        }
    }
    // Only what changed is changed, a tab at a time: the tabs that lead and
    // end both lists stay, those between go and come. Taking every tab down
    // and adding them again on each reset made a window of n tables cost n
    // squared per change, and making n tables n cubed.
    std::vector<std::string>& shown = tabCaptions_;
    std::size_t lead = 0;
    while (lead < shown.size() && lead < wanted.size() && shown[lead] == wanted[lead])
        ++lead;
    std::size_t tail = 0;
    while (tail < shown.size() - lead && tail < wanted.size() - lead &&
           shown[shown.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
        ++tail;
    const std::size_t oldMiddle = shown.size() - lead - tail, newMiddle = wanted.size() - lead - tail;
    const std::size_t renamed = std::min(oldMiddle, newMiddle);
    // A shown bar lays out all its tabs at each change: many changes at once
    // (the tables made while the window was out of sight) are made with the
    // bar hidden, and it lays out once when shown again.
    const bool many = std::max(oldMiddle, newMiddle) > 1 && TabControl1->isVisible();
    if (many)
        TabControl1->hide();
    for (std::size_t i = 0; i < renamed; ++i)
        TabControl1->setTabText(static_cast<int>(lead + i), ToQString(wanted[lead + i]));
    for (std::size_t i = oldMiddle; i > renamed; --i)
        TabControl1->removeTab(static_cast<int>(lead + i - 1));
    for (std::size_t i = renamed; i < newMiddle; ++i)
        TabControl1->insertTab(static_cast<int>(lead + i), ToQString(wanted[lead + i]));
    shown = std::move(wanted);
    if (current >= 0 && current < TabControl1->count() && TabControl1->currentIndex() != current)
        TabControl1->setCurrentIndex(current);
    TabControl1->setVisible(TabControl1->count() > 0);
    changingTabs_ = false;
}

std::string TTableForm::Title() const
{
    if (!table_)
        return {};
    if (kind_ == tkArrays)
        return ArraysCaption(table_->Caption, table_->BuiltFrom);
    // Rows a failed calculation left are its last iteration values.
    if (kind_ == tkIntegral && table_->BuiltFrom.kind == ResultsKind::LastIteration)
        return table_->Caption + " (Last Iteration Values" + table_->BuiltFrom.where + ")";
    return table_->Caption;
}

void TTableForm::TableReset()
{
    if (!table_)
        return;
    setWindowTitle(ToQString(Title()));
    Model->Reset();
    for (const auto& c : table_->Columns())
        Grid->setColumnWidth(c->ColumnNumber - 1, c->Width);
    RebuildTabs();
    SelectionFromEngine();
    // Keys typed into a new table start at its first cell.
    if (!Grid->currentIndex().isValid() && Model->rowCount() > 0 && Model->columnCount() > 0)
        Grid->selectionModel()->setCurrentIndex(Model->index(0, 0), QItemSelectionModel::NoUpdate);
    FitToGrid();
    if (!isVisible())
        refitPending_ = true;
}

void TTableForm::Repaint()
{
    if (!table_)
        return;
    Model->Refresh();
    Grid->viewport()->update();
    Header->viewport()->update();
}

void TTableForm::FocusCell(std::int32_t column, std::int32_t row)
{
    const QModelIndex index = Model->index(row - 1, column - 1);
    if (!index.isValid())
        return;
    Grid->setCurrentIndex(index);
    Grid->scrollTo(index);
}

void TTableForm::Release()
{
    table_ = nullptr;
    Model->Reset();
    hide();
    if (ChildWindows[static_cast<std::size_t>(Tag())] == this)
        ChildWindows[static_cast<std::size_t>(Tag())] = nullptr;
    if (ActiveChildWindow == this)
        ActiveChildWindow = nullptr;
    deleteLater();
}

void TTableForm::FitToGrid()
{
    // The window never grows beyond its grid.
    int width = Grid->verticalHeader()->width() + 2 * Grid->frameWidth() + 8;
    for (int c = 0; c < Model->columnCount(); ++c)
        width += Grid->columnWidth(c);
    int height = headerHeight_ + 2 * Grid->frameWidth() + 8;
    height += Model->rowCount() * Grid->verticalHeader()->defaultSectionSize();
    if (TabControl1->isVisible())
        height += TabControl1->sizeHint().height();
    const int frameW = QMdiSubWindow::width() - (widget() ? widget()->width() : 0);
    const int frameH = QMdiSubWindow::height() - (widget() ? widget()->height() : 0);
    const int scroll = Grid->verticalScrollBar()->sizeHint().width();
    const QSize most(std::max(200, width + frameW + scroll), std::max(120, height + frameH + scroll));
    fitLimit_ = most;
    // A maximised window keeps filling the area; its limit returns with its
    // normal size.
    if (isMaximized())
        return;
    setMaximumSize(most);
    // A new shape is shown whole, as far as the main window's area allows.
    QSize room(800, 600);
    if (QMdiArea* area = mdiArea())
        room = QSize(std::max(200, area->width() - x()), std::max(120, area->height() - y()));
    resize(std::min(most.width(), room.width()), std::min(most.height(), room.height()));
}

void TTableForm::resizeEvent(QResizeEvent* event) { TGForm::resizeEvent(event); }

void TTableForm::changeEvent(QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange) {
        TGForm::changeEvent(event);
        return;
    }
    // The area lays a maximised window over its whole client area, within
    // the window's maximum size: the grid's limit goes first, or the table
    // stands at its corner with the other windows showing around it.
    if (windowState() & Qt::WindowMaximized)
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    TGForm::changeEvent(event);
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) && fitLimit_.isValid())
        setMaximumSize(fitLimit_);
}

void TTableForm::showEvent(QShowEvent* event)
{
    TGForm::showEvent(event);
    if (refitPending_) {
        refitPending_ = false;
        FitToGrid();
    }
}

void TTableForm::FormActivate()
{
    TGForm::FormActivate();
    SetActivationTick();
    if (!table_)
        return;
    if (kind_ == tkParametric) {
        table_->ShownFirstRun = FirstRunToSolve;
        table_->ShownLastRun = LastRunToSolve;
    }
    for (auto& c : table_->Columns())
        c->UncertWidth = 25;
}

void TTableForm::SyncSelectionToEngine()
{
    if (!table_)
        return;
    const QModelIndexList selected = Grid->selectionModel()->selectedIndexes();
    TGridRect s;
    if (selected.isEmpty()) {
        const QModelIndex current = Grid->currentIndex();
        if (current.isValid())
            s = {current.column() + 1, current.row() + 1, current.column() + 1, current.row() + 1};
    } else {
        s = {INT32_MAX, INT32_MAX, 0, 0};
        for (const QModelIndex& i : selected) {
            s.Left = std::min(s.Left, i.column() + 1);
            s.Right = std::max(s.Right, i.column() + 1);
            s.Top = std::min(s.Top, i.row() + 1);
            s.Bottom = std::max(s.Bottom, i.row() + 1);
        }
    }
    table_->Selection = s;
    if (kind_ == tkParametric && QApplication::keyboardModifiers() & Qt::ShiftModifier && s.Top >= 1) {
        table_->ShownFirstRun = s.Top;
        table_->ShownLastRun = std::min(s.Bottom, table_->Current().Rows);
    }
    if (auto* corner = Grid->findChild<QAbstractButton*>())
        corner->update();
}

void TTableForm::SelectionFromEngine()
{
    if (!table_)
        return;
    const TGridRect s = table_->Selection;
    QSignalBlocker block(Grid->selectionModel());
    Grid->selectionModel()->clearSelection();
    if (s.Top < 1 || s.Left < 1)
        return;
    const QModelIndex a = Model->index(s.Top - 1, s.Left - 1);
    const QModelIndex b = Model->index(std::min(s.Bottom, Model->rowCount()) - 1, std::min(s.Right, Model->columnCount()) - 1);
    if (a.isValid() && b.isValid())
        Grid->selectionModel()->select(QItemSelection(a, b), QItemSelectionModel::Select);
}

QLineEdit* TTableForm::OpenCellEditor() const
{
    if (!Grid)
        return nullptr;
    // (The view names the editor of a cell as its index widget.)
    if (auto* line = qobject_cast<QLineEdit*>(Grid->indexWidget(Grid->currentIndex())); line && line->isVisible())
        return line;
    return nullptr;
}

bool TTableForm::RegisterEdit()
{
    if (!table_)
        return true;
    // A cell editor still open hands its text over first, as typed.
    QLineEdit* editor = OpenCellEditor();
    if (editor) {
        const QModelIndex at = Grid->currentIndex();
        table_->GridSetEditText(at.column() + 1, at.row() + 1, FromQString(editor->text()));
    }
    const bool ok = table_->RegisterEdit();
    if (editor && table_) {
        if (ok) {
            // Taken: the cell closes, as Return closes it, so that what is
            // typed next goes where the command sends it, not into the cell.
            emit Grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        } else {
            editor->setFocus(Qt::OtherFocusReason);
        }
    }
    Repaint();
    return ok;
}

bool TTableForm::EditsHeld() const
{
    if (!ProgramBusy())
        return false;
    SoundBeep();
    return true;
}

void TTableForm::TabControl1Change(int index)
{
    if (changingTabs_ || !table_)
        return;
    // A running calculation works on the current table: a click on another
    // tab does not take it away.
    if (EditsHeld() || !table_->SelectTable(index + 1)) {
        changingTabs_ = true;
        TabControl1->setCurrentIndex(table_->CurrentTable - 1);
        changingTabs_ = false;
        FocusCell(table_->EditCol, table_->EditRow);
        return;
    }
    TableReset();
}

// ---- Commands.

void TTableForm::CopytoClip()
{
    if (!table_)
        return;
    SyncSelectionToEngine();
    table_->CopytoClip();
    SelectionFromEngine();
}

void TTableForm::Paste()
{
    if (!table_ || EditsHeld() || !RegisterEdit())
        return;
    SyncSelectionToEngine();
    table_->Paste();
    Repaint();
}

void TTableForm::Cut()
{
    if (!table_ || !table_->HasTabs() || EditsHeld())
        return;
    SyncSelectionToEngine();
    table_->Cut();
    Repaint();
}

void TTableForm::Clear()
{
    if (!table_ || EditsHeld())
        return;
    SyncSelectionToEngine();
    TTableWindow* w = table_;
    const int kind = kind_;
    w->Clear();
    // The window may be gone with its last table.
    if (TableWindowOf(kind) == w && table_)
        TableReset();
}

void TTableForm::Undo()
{
    if (table_ && !EditsHeld())
        table_->Undo();
}

void TTableForm::SelectAll()
{
    if (!table_)
        return;
    table_->SelectAll();
    SelectionFromEngine();
}

void TTableForm::AlterValues(int column)
{
    if (!table_ || !table_->HasTabs() || EditsHeld())
        return;
    table_->MakeUndo();
    if (!RegisterEdit())
        return;
    const TTableColumnRec* c = table_->Current().Column(column);
    if (!c || !NumericColumn(*table_, *c))
        return;
    SyncSelectionToEngine();
    std::string name, units;
    table_->HeaderInfo(*c, name, units);
    TTableChgDlg dialog(*table_, column, units, table_->Selection, this);
    dialog.setWindowTitle(ToQString(name + ":  Column " + std::to_string(column)));
    table_->ClearSelection();
    ModalDialogOpen = true;
    dialog.exec();
    ModalDialogOpen = false;
    Repaint();
}

void TTableForm::doFormat(int column)
{
    if (!table_ || EditsHeld() || !RegisterEdit())
        return;
    table_->ClickedColumn = column;
    table_->MakeUndo();
    SyncSelectionToEngine();
    TFormatTableDlg dialog(*table_, column, table_->Selection, this);
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    if (!table_)
        return;
    if (result == QDialog::Accepted) {
        ApplyColumnFormat(*table_, column, dialog.Choice(), table_->Selection);
    } else if (result == TFormatTableDlg::DeleteResult) {
        TTableWindow* w = table_;
        const int kind = kind_;
        w->DeleteColumn(column);
        if (TableWindowOf(kind) != w)
            return;
    }
    MarkDocumentChanged();
    if (table_) {
        table_->MultipleTableRefresh();
        TableReset();
    }
}

void TTableForm::InsertRowAbove()
{
    if (!table_ || EditsHeld())
        return;
    SyncSelectionToEngine();
    table_->InsertTableRows(std::max(1, table_->Selection.Top) - 1, 1);
}

void TTableForm::InsertRowBelow()
{
    if (!table_ || !table_->HasTabs() || EditsHeld())
        return;
    SyncSelectionToEngine();
    table_->InsertTableRows(std::max(0, table_->Selection.Bottom), 1);
}

void TTableForm::DeleteRows()
{
    if (!table_ || !table_->HasTabs() || EditsHeld())
        return;
    SyncSelectionToEngine();
    const TGridRect s = table_->Selection;
    const bool allRows = s.Top <= 1 && s.Bottom >= table_->GridRowCount() - 1;
    if (!allRows) {
        table_->Selection.Left = 1;
        table_->Selection.Right = table_->Current().Columns();
        Clear();
        return;
    }
    if (ShowMessageBox("This action will delete the entire table.  Continue?", 5, false) == platform::MsgButton::Yes)
        table_->DeleteCurrentTable();
}

void TTableForm::InsertColumn(bool right)
{
    if (!table_ || EditsHeld())
        return;
    SyncSelectionToEngine();
    const int position = right ? table_->Selection.Right : table_->Selection.Left - 1;
    if (kind_ == tkParametric) {
        OpenNewTableDialog(true, std::max(0, position));
        if (table_) {
            table_->MultipleTableRefresh();
            TableReset();
        }
        return;
    }
    table_->MakeUndo();
    if (InsertLookupColumns(std::max(0, position), 1) != 1 && table_)
        table_->Undo();
}

void TTableForm::DeleteColumn()
{
    if (!table_ || EditsHeld())
        return;
    SyncSelectionToEngine();
    TGridRect& s = table_->Selection;
    const bool wholeColumns = s.Top <= 1 && s.Bottom >= table_->GridRowCount() - 1;
    if (!wholeColumns) {
        const int c = std::max(1, table_->ClickedColumn);
        s = {c, 1, c, table_->GridRowCount() - 1};
    }
    Clear();
}

void TTableForm::TabInfo(int tab)
{
    if (!table_ || !table_->HasTabs() || EditsHeld() || !RegisterEdit())
        return;
    if (!table_->SelectTable(tab))
        return;
    TableReset();
    static const char* const words[] = {"", "Parametric ", "Lookup ", "Arrays ", "Integral "};
    TTabInfoDlg dialog(this);
    dialog.setWindowTitle(ToQString(std::string("Information for ") + words[kind_] + "Table " + std::to_string(tab)));
    dialog.SetTitle(table_->TableName);
    dialog.SetPosition(tab, table_->TabCount());
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    if (!table_)
        return;
    if (result == QDialog::Accepted) {
        table_->RenameAndMoveTable(dialog.Title(), dialog.Position());
    } else if (result == TTabInfoDlg::DeleteResult) {
        DeleteTables(kind_, {tab});
        return;
    }
    TableReset();
}

QString TTableForm::ShownRunRange() const
{
    if (!table_)
        return {};
    return QString::number(table_->ShownFirstRun) + QStringLiteral("..") + QString::number(table_->ShownLastRun);
}

void TTableForm::SolveShownRuns()
{
    if (!table_ || kind_ != tkParametric || EditsHeld())
        return;
    ErrorNumber = 0;
    UserStopFlag = false;
    if (!RegisterEdit())
        return;
    if (ChildWindows[wkFormattedEquations])
        ChildWindows[wkFormattedEquations]->Hide();
    MinMaxRequested = false;
    const std::int32_t first = FirstRunToSolve, last = LastRunToSolve;
    FirstRunToSolve = std::max(1, table_->ShownFirstRun);
    LastRunToSolve = std::min(table_->ShownLastRun, table_->Current().Rows);
    CalculatingMark = true;
    DoSolveTableCommand(FirstRunToSolve, LastRunToSolve);
    CalculatingMark = false;
    FirstRunToSolve = first;
    LastRunToSolve = last;
    Repaint();
}

QImage TTableForm::Picture() { return grab().toImage(); }

// ---- Menus.

void TTableForm::BuildMenus()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("Cut"), this, [this] { Cut(); });
    PopupMenu1->addAction(QStringLiteral("Copy"), this, [this] { CopytoClip(); });
    PopupMenu1->addAction(QStringLiteral("Paste"), this, [this] { Paste(); });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Alter Values"), this, [this] {
        if (table_)
            AlterValues(table_->ClickedColumn);
    });
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Print Selection"), this, [this] { PrintSelection1Click(); });

    PopupMenu2 = new QMenu(this);
    PopupMenu2->addAction(QStringLiteral("Add Border"), this, [this] {
        if (table_) {
            table_->ToggleBorder();
            SelectionFromEngine();
        }
    });
    QMenu* colors = PopupMenu2->addMenu(QStringLiteral("Background Color"));
    auto colorItem = [this, colors](int code) {
        QPixmap swatch(40, 14);
        swatch.fill(code < 0 ? QColor(Qt::transparent) : TableQColor(code));
        {
            QPainter p(&swatch);
            p.setPen(Qt::gray);
            p.drawRect(0, 0, 39, 13);
            if (code < 0)
                p.drawText(swatch.rect(), Qt::AlignCenter, QStringLiteral("None"));
        }
        colors->addAction(QIcon(swatch), QString(), this, [this, code] {
            if (table_) {
                table_->SetRowColor(static_cast<std::int16_t>(code));
                SelectionFromEngine();
            }
        });
    };
    for (int code = -1; code <= 7; ++code)
        colorItem(code);
    PopupMenu2->addSeparator();
    PopupMenu2->addAction(QStringLiteral("Insert Row Above"), this, [this] { InsertRowAbove(); });
    PopupMenu2->addAction(QStringLiteral("Insert Row Below"), this, [this] { InsertRowBelow(); });
    PopupMenu2->addAction(QStringLiteral("Delete Row(s)"), this, [this] { DeleteRows(); });

    PopupMenu3 = new QMenu(this);
    PopupMenu3->addAction(QStringLiteral("Alter Values"), this, [this] {
        if (table_)
            AlterValues(table_->ClickedColumn);
    });
    PopupMenu3->addAction(QStringLiteral("Properties"), this, [this] {
        if (table_)
            doFormat(table_->ClickedColumn);
    });
    PopupMenu3->addSeparator();
    PopupMenu3->addAction(QStringLiteral("Insert Column to the Left"), this, [this] { InsertColumn(false); });
    PopupMenu3->addAction(QStringLiteral("Insert Column to the Right"), this, [this] { InsertColumn(true); });
    PopupMenu3->addAction(QStringLiteral("Delete column"), this, [this] { DeleteColumn(); });
}

void TTableForm::PrintSelection1Click()
{
    if (!table_ || !RegisterEdit())
        return;
    SyncSelectionToEngine();
    PrintTableSelection(*table_, CurrentDocumentName ? CurrentDocumentName() : std::string());
}

void TTableForm::GridContextPopup(const QPoint& at)
{
    if (!table_ || EditsHeld())
        return;
    const QModelIndex index = Grid->indexAt(at);
    if (!index.isValid())
        return;
    if (QWidget* focus = QApplication::focusWidget(); focus && Grid->viewport()->isAncestorOf(focus))
        return;  // an open cell editor: its own menu applies
    if (!Grid->selectionModel()->isSelected(index))
        Grid->setCurrentIndex(index);
    SyncSelectionToEngine();
    table_->ClickedColumn = index.column() + 1;
    table_->PopupRow = 0;
    const bool several = Grid->selectionModel()->selectedIndexes().size() > 1;
    const QList<QAction*> items = PopupMenu1->actions();
    items[0]->setEnabled(several && table_->HasTabs());
    items[1]->setEnabled(several);
    items[2]->setEnabled(platform::Current().clipboard->HasText() && !DistributableMode && table_->HasTabs());
    items[4]->setEnabled(table_->SelectionWithinOneNumericColumn());
    items[6]->setEnabled(true);
    PopupMenu1->exec(Grid->viewport()->mapToGlobal(at));
}

void TTableForm::RowHeaderPopup(const QPoint& at)
{
    // (An open cell is committed first: the items change the table's shape.)
    if (!table_ || EditsHeld() || !RegisterEdit())
        return;
    const int row = Grid->verticalHeader()->logicalIndexAt(at);
    if (row < 0)
        return;
    SyncSelectionToEngine();
    if (row + 1 < table_->Selection.Top || row + 1 > table_->Selection.Bottom) {
        Grid->selectRow(row);
        SyncSelectionToEngine();
    }
    table_->PopupRow = row + 1;
    const QList<QAction*> items = PopupMenu2->actions();
    items[0]->setText(table_->BottomRowHasBorder() ? QStringLiteral("Remove Border") : QStringLiteral("Add Border"));
    items[4]->setEnabled(table_->HasTabs());
    items[5]->setEnabled(table_->HasTabs());
    PopupMenu2->exec(Grid->verticalHeader()->mapToGlobal(at));
}

void TTableForm::ColumnHeaderPopup(int column, const QPoint& global)
{
    if (!table_ || EditsHeld() || !RegisterEdit())
        return;
    table_->ClickedColumn = column;
    SyncSelectionToEngine();
    if (column < table_->Selection.Left || column > table_->Selection.Right || table_->Selection.Top > 1)
        Grid->selectColumn(column - 1);
    SyncSelectionToEngine();
    if (!table_->HasTabs()) {
        doFormat(column);
        return;
    }
    const TTableColumnRec* c = table_->Current().Column(column);
    PopupMenu3->actions()[0]->setEnabled(c && NumericColumn(*table_, *c) && table_->Selection.Left == table_->Selection.Right);
    PopupMenu3->exec(global);
}

void TTableForm::MoveToNextRow()
{
    const QModelIndex at = Grid->currentIndex();
    if (!at.isValid())
        return;
    const QModelIndex below = Model->index(at.row() + 1, at.column());
    if (below.isValid() && (Model->flags(below) & Qt::ItemIsSelectable))
        Grid->setCurrentIndex(below);
}

bool TTableForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* corner = Grid ? Grid->findChild<QAbstractButton*>() : nullptr;
    if (watched == corner && kind_ == tkParametric && table_) {
        if (event->type() == QEvent::Paint) {
            QPainter painter(corner);
            painter.fillRect(corner->rect(), palette().button());
            PainterCanvas canvas(painter);
            const CanvasRect r = DrawSolveMarker(canvas, {0, 0, corner->width(), corner->height()},
                                                 table_->ShownFirstRun, table_->ShownLastRun);
            SolveMarkerRect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && SolveMarkerRect.contains(mouse->position().toPoint()) &&
                platform::Current().clock->TickCount() - ActivationTick() >= 100)
                SolveShownRuns();
            return true;
        }
    }
    if (watched == Grid && event->type() == QEvent::KeyPress && table_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            MoveToNextRow();
            return true;
        }
        if (key->key() == Qt::Key_Delete && Grid->selectionModel()->selectedIndexes().size() > 1) {
            Clear();
            return true;
        }
        if (key->key() == Qt::Key_Shift && kind_ == tkParametric) {
            SyncSelectionToEngine();
            if (corner)
                corner->update();
        }
    }
    if (watched == Grid && event->type() == QEvent::KeyRelease && table_ && kind_ == tkParametric) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
            table_->ShownFirstRun = FirstRunToSolve;
            table_->ShownLastRun = LastRunToSolve;
            if (corner)
                corner->update();
        }
    }
    if (watched == TabControl1->parentWidget() && event->type() == QEvent::Show && table_)
        RebuildTabs();
    return TGForm::eventFilter(watched, event);
}

// ---- Commands from an open cell.

namespace {

// Whether the widget is the editor of a table cell.
bool IsCellEditor(QObject* watched)
{
    auto* line = qobject_cast<QLineEdit*>(watched);
    if (!line)
        return false;
    for (int kind : {tkParametric, tkLookup})
        if (TTableForm* form = TableFormOf(kind); form && form->Grid && form->Grid->viewport()->isAncestorOf(line))
            return true;
    return false;
}

// The keys that edit the text of the open cell itself: those of the Edit
// menu's Undo, Redo, Cut, Copy, Paste and Select All, which act on the cell's
// text while it is open. (Not the platform's own editing keys: under the
// Windows keyboard scheme Ctrl+Y redoes, and it opens the Arrays window.)
bool EditsCellText(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers mods =
        key.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier)
        return key.key() == Qt::Key_Z || key.key() == Qt::Key_X || key.key() == Qt::Key_C || key.key() == Qt::Key_V ||
               key.key() == Qt::Key_A;
    return mods == (Qt::ControlModifier | Qt::ShiftModifier) && key.key() == Qt::Key_Z;
}

} // namespace

bool TableCellCommandFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // The line editor of a cell claims Ctrl+U (delete the line), Ctrl+E
        // (end of line) and the like for itself; here they are the menus'
        // keys. Only the keys that edit the cell's text stay with it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) || EditsCellText(*key) ||
            !IsCellEditor(watched))
            return false;
        event->ignore();
        return true;
    }
    case QEvent::KeyPress: {
        // A menu key whose command is off does nothing in the cell either:
        // it never empties or moves in it unseen.
        const auto* key = static_cast<QKeyEvent*>(event);
        return (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) && key->key() >= Qt::Key_A &&
               key->key() <= Qt::Key_Z && !EditsCellText(*key) && IsCellEditor(watched);
    }
    default: return false;
    }
}

bool CommitOpenTableCells()
{
    bool taken = true;
    for (int kind : {tkParametric, tkLookup})
        if (TTableForm* form = TableFormOf(kind); form && form->OpenCellEditor() && !form->RegisterEdit())
            taken = false;
    return taken;
}

// ---- Installation.

void InstallTableWindows(QMdiArea* area)
{
    TableArea = area;
    CreateTableWindowView = [](TTableWindow& window) -> TableWindowView* { return new TTableForm(window); };
}

TTableForm* ActiveTableForm()
{
    for (int kind = tkParametric; kind <= tkIntegral; ++kind)
        if (TTableForm* f = TableFormOf(kind); f && ActiveChildWindow == f)
            return f;
    return nullptr;
}

TTableForm* TableFormOf(int kind)
{
    TTableWindow* w = TableWindowOf(kind);
    return w ? dynamic_cast<TTableForm*>(w->View()) : nullptr;
}

void TTableForm::EditCut() { Cut(); }
void TTableForm::EditCopy() { CopytoClip(); }
void TTableForm::EditPaste() { Paste(); }
void TTableForm::EditDelete() { Clear(); }
void TTableForm::EditUndo() { Undo(); }
void TTableForm::EditSelectAll() { SelectAll(); }

} // namespace kav
