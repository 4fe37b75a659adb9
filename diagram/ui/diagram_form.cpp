/*
 * Runs the diagram windows: a main window with index 0 and a child window for every entry of
 * HotAreaList, along with the page they draw on and the boxes, buttons and tool bar standing on
 * it. The global lists of texts, objects, hot areas, buttons and windows hold the state; widgets
 * are made from them and find their record by list position, so a change of a list has to be
 * followed by a rebuild. Events go from the page or a widget to the form, which selects, drags and
 * opens dialogs in design mode, and edits inputs and starts actions in run mode. An edit takes its
 * undo copy before the records change and refreshes the widgets afterwards. Drawing also measures
 * the extent, which in turn sizes the scrolled page.
 */
#include "diagram/ui/diagram_form.h"

#include "compiler/problem_model.h"
#include "compiler/variable_info.h"
#include "diagram/diagram_services.h"
#include "diagram/diagram_transfer.h"
#include "diagram/ui/diagram_dialogs.h"
#include "shell/print_engine.h"
#include "documents/distributable.h"
#include "platform/qt/qt_in_use.h"
#include "platform/qt/qt_text.h"
#include "plots/plot_records.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "runtime/text_utils.h"
#include "compiler/check_solve.h"
#include "runtime/metafile_pictures.h"
#include "runtime/picture_decoder.h"
#include "settings/shell_state.h"
#include "solver/solver_state.h"
#include "settings/child_windows.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QGridLayout>

#include <algorithm>
#include <set>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

// The window with index 0. Its constructor sets the pointer and its destructor clears it, so code
// that may run before or after that window's life has to test for null.
TDiagramForm* gMain = nullptr;
// An entry can be null: a child destroyed on its own clears its slot instead of closing the gap,
// which would renumber the windows behind it. SyncChildWindows makes a new window for such a slot.
std::vector<TDiagramForm*> gChildren;  // window k at k - 1

// One level of undo over the whole diagram.
struct DiagramSnapshot {
    std::vector<TDiagramTextRec> texts;
    std::vector<TObjectItemRec> objects;
    std::vector<THotAreaRec> hotAreas;
    std::vector<TDiagramTextRec> buttons;
    std::vector<TDiagramWindowRec> windows;
    // These two records stand outside the lists, as the diagram has one Save and one Load button,
    // so they have to be copied separately.
    TDiagramTextRec save, load;
};
// Null when there is nothing to undo. SaveUndo replaces it before a change and Undo exchanges it
// with the present state; an edit that came to nothing, or a newly read document, resets it.
std::unique_ptr<DiagramSnapshot> gUndo;

// Copies the whole state by value. The braces fill the fields in the order of their declaration,
// and texts and buttons have the same type, so two of them swapped here would still compile and
// would restore the wrong list.
DiagramSnapshot TakeSnapshot()
{
    return {DiagramTextItems, DiagramObjectItems, HotAreaList, DiagramButtonList, DiagramWindows, DiagramSaveButton,
            DiagramLoadButton};
}

// Replaces the lists as a whole, so positions and references into them that were taken earlier no
// longer hold. Undo therefore drops the item positions and rebuilds the windows right after this
// call.
void RestoreSnapshot(DiagramSnapshot& s)
{
    DiagramTextItems = s.texts;
    DiagramObjectItems = s.objects;
    HotAreaList = s.hotAreas;
    DiagramButtonList = s.buttons;
    DiagramWindows = s.windows;
    DiagramSaveButton = s.save;
    DiagramLoadButton = s.load;
}

// The ticks are unsigned 32-bit numbers, so a difference stays right when the counter wraps round:
// a start at 4294967291 and a present tick of 5 give 5 - 4294967291 = 10.
std::uint32_t Now()
{
    return platform::Current().clock->TickCount();
}

bool CtrlHeld(Qt::KeyboardModifiers m)
{
    return m & Qt::ControlModifier;
}
bool ShiftHeld(Qt::KeyboardModifiers m)
{
    return m & Qt::ShiftModifier;
}

// The records' right and bottom edges lie just outside the rectangle, while the corner points of a
// QRect belong to it, hence the - 1: left 10 and right 85 become 10 to 84, 75 wide. An empty
// record gives an invalid QRect, and one drawn backwards has to be normalized by the caller.
QRect ToQRect(const TSmallRect& r)
{
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// The reverse of ToQRect: the 1 taken off there is added again, so a place survives the way from
// record to widget and back. The casts do not check, so the coordinates must fit 16 bits.
TSmallRect FromQRect(const QRect& r)
{
    return {static_cast<std::int16_t>(r.left()), static_cast<std::int16_t>(r.top()),
            static_cast<std::int16_t>(r.right() + 1), static_cast<std::int16_t>(r.bottom() + 1)};
}

// Asks for one line of text. A set DiagramInputBox hook answers in place of the dialog. Without
// it, a running macro or DDE command gets false at once instead of a dialog that would hold it up.
// On entry text holds the proposal, and a cancelled dialog leaves it as it was.
bool AskText(const std::string& caption, const std::string& prompt, std::string& text)
{
    if (DiagramInputBox)
        return DiagramInputBox(caption, prompt, text);
    if (MacroRunning || DDECommandActive)
        return false;
    bool ok = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), ToQString(caption), ToQString(prompt),
                                                 QLineEdit::Normal, ToQString(text), &ok);
    if (ok)
        text = FromQString(answer);
    return ok;
}

// The size is given in pixels, as the button bounds in the records are, so caption and button keep
// their proportion whatever the resolution of the screen.
QFont ButtonFont()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

QIcon Glyph(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

// The glyphs of the link buttons' image list (images 1 to 27; 0 none).
QIcon LinkGlyph(int image)
{
    // Image n stands at index n - 1. The button records store the number, so a changed order here
    // would change the pictures of buttons in existing documents.
    static const QStyle::StandardPixmap kImages[] = {
        QStyle::SP_ArrowRight,        QStyle::SP_FileIcon,          QStyle::SP_DirOpenIcon,
        QStyle::SP_ComputerIcon,      QStyle::SP_MediaPlay,         QStyle::SP_DialogHelpButton,
        QStyle::SP_ArrowLeft,         QStyle::SP_ArrowUp,           QStyle::SP_ArrowDown,
        QStyle::SP_DialogOkButton,    QStyle::SP_DialogSaveButton,  QStyle::SP_DialogOpenButton,
        QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView, QStyle::SP_DriveHDIcon,
        QStyle::SP_BrowserReload,     QStyle::SP_MediaSeekForward,  QStyle::SP_MediaSeekBackward,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxQuestion,
        QStyle::SP_TitleBarMaxButton, QStyle::SP_TitleBarMinButton, QStyle::SP_DesktopIcon,
        QStyle::SP_TrashIcon,         QStyle::SP_DirHomeIcon,       QStyle::SP_CommandLink};
    // Zero and numbers outside the table give a null icon, which a button shows as no picture.
    // Image 27 is the last one and reads kImages[26].
    if (image < 1 || image > 27)
        return {};
    return Glyph(kImages[image - 1]);
}

// An action other than 1 to 3 gets the picture of a plain solve, matching the default branch of
// CalcButtonAction, which solves for such values too.
QIcon CalculateGlyph(int action)
{
    switch (action) {
    case 1: return Glyph(QStyle::SP_FileDialogDetailedView);
    case 2: return Glyph(QStyle::SP_ArrowDown);
    case 3: return Glyph(QStyle::SP_FileDialogListView);
    default: return Glyph(QStyle::SP_MediaPlay);
    }
}

// Entries of a drop-down drawn with their mark-up.
class ChoiceDelegate : public QStyledItemDelegate {
public:
    // The drop-down is the parent of its delegate, so the delegate is deleted along with it and
    // the reference stays good for as long as it is used.
    ChoiceDelegate(TDropDown& owner) : QStyledItemDelegate(&owner), owner_(owner) {}
    // Draws an entry from its user data, which holds the full entry with its mark-up; the item's
    // own text is the shortened one made by BindToItem. Colours and font come from the record at
    // the time of painting, so nothing has to be told to the delegate when the record changes.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // SyncDropDowns sets the position of a box it retires to -1, and the box lives on until
        // the event loop deletes it. The standard drawing serves for that time, since there is no
        // record to read.
        if (owner_.position < 0 || owner_.position >= static_cast<int>(DiagramTextItems.size())) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(owner_.position)];
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, selected ? option.palette.highlight().color()
                                                : ToQColor(RGBFromStoredColor(item.FillColour())));
        PainterCanvas canvas(*painter);
        SelectItemFont(canvas, item, 1);
        const std::string entry = FromQString(index.data(Qt::UserRole).toString());
        DrawChoiceText(canvas, entry, option.rect.left() + 2, option.rect.top() + 2,
                       selected ? kWhite : RGBFromStoredColor(item.TextColour()), owner_.Owner().DesignMode());
    }
    // Leaves 8 pixels beyond the item's font size, so a font size of 20 asks for at least 28 even
    // if the standard height is smaller.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (owner_.position >= 0 && owner_.position < static_cast<int>(DiagramTextItems.size()))
            s.setHeight(std::max(s.height(), DiagramTextItems[static_cast<std::size_t>(owner_.position)].FontSize() + 8));
        return s;
    }

private:
    TDropDown& owner_;
};

} // namespace

// ---------------------------------------------------------------- DiagramPage

DiagramPage::DiagramPage(TDiagramForm& form) : QWidget(nullptr), form_(form)
{
    // Without tracking, moves would arrive only while a button is held, and FormMouseMove needs
    // the others too: it shows the hints and the pointing hand over hot areas from them.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void DiagramPage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    form_.FormPaint(painter, event->rect());
}

void DiagramPage::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    form_.FormMouseDown(e->button(), e->pos(), e->modifiers());
}

void DiagramPage::mouseMoveEvent(QMouseEvent* e)
{
    form_.FormMouseMove(e->pos(), e->modifiers(), e->buttons());
}

void DiagramPage::mouseReleaseEvent(QMouseEvent* e)
{
    form_.FormMouseUp(e->button(), e->pos(), e->modifiers());
}

void DiagramPage::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        form_.FormDblClick(e->pos(), e->modifiers());
}

void DiagramPage::keyPressEvent(QKeyEvent* e)
{
    form_.FormKeyDown(e);
}

void DiagramPage::keyReleaseEvent(QKeyEvent* e)
{
    form_.FormKeyUp(e);
}

// Tab has to be caught here, because QWidget::event uses it to move the focus to the next widget
// before keyPressEvent would see it. In design mode the same call goes round the buttons of the
// tool bar. With a modal dialog open the key keeps its usual meaning.
bool DiagramPage::event(QEvent* e)
{
    // Tab moves between the inputs and buttons of a window in run mode.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && !ModalDialogOpen) {
            form_.RespondtoTabKey(key->key() == Qt::Key_Backtab);
            return true;
        }
    }
    return QWidget::event(e);
}

// ---------------------------------------------------------------- TDropDown

TDropDown::TDropDown(TDiagramForm& owner, int pos) : QComboBox(owner.Page), position(pos), owner_(owner)
{
    setFrame(false);
    setFocusPolicy(Qt::StrongFocus);
    // This signal comes when the user picks an entry, the present one included, and not when
    // setCurrentIndex is called, so filling the box does not count as a choice.
    connect(this, qOverload<int>(&QComboBox::activated), this, &TDropDown::ChoiceChange);
}

// Fills the box from the record at its position. An entry is shown up to its first "//", so
// "Low//0.5" reads "Low"; without the mark, find gives npos and substr takes the entire entry. The
// full entry goes along as user data, from where LoadShow and ChoiceDelegate read it. While
// filling_ is set ChoiceChange does nothing.
void TDropDown::BindToItem()
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return;
    const TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(position)];
    filling_ = true;
    clear();
    for (const std::string& entry : item.dropDownItems)
        addItem(ToQString(entry.substr(0, entry.find("//"))), ToQString(entry));
    // The delegate is exchanged when an item changes between plain and marked-up entries; the
    // casts find out which kind is in place, so binding again does not make a new one each time.
    if (item.FormattedChoices() > 0) {
        if (!dynamic_cast<ChoiceDelegate*>(itemDelegate()))
            setItemDelegate(new ChoiceDelegate(*this));
    } else if (dynamic_cast<ChoiceDelegate*>(itemDelegate())) {
        setItemDelegate(new QStyledItemDelegate(this));
    }
    const int choice = item.DropDownChoice();
    // A stored choice that the list no longer has falls back to the first entry, for example 5 in
    // a list of 3; an empty list gets -1, no entry at all. The record keeps its own number.
    setCurrentIndex(choice >= 0 && choice < count() ? choice : (count() > 0 ? 0 : -1));
    filling_ = false;
    // The font has to be set before the size, since SizeToItems measures the entries with the font
    // of the widget.
    ApplyItemFont();
    SizeToItems();
    setEnabled(!owner_.DesignMode());
    show();
}

void TDropDown::ApplyItemFont()
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return;
    const TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(position)];
    CanvasFont cf;
    cf.height = item.FontSize();
    UnpackStyleCode(item.StyleCode(), cf.bold, cf.italic, cf.underline);
    GetFontName(item.FontNumber(), cf.face);
    setFont(ToQFont(cf));
    QPalette p = palette();
    p.setColor(QPalette::Text, ToQColor(RGBFromStoredColor(item.TextColour())));
    p.setColor(QPalette::ButtonText, ToQColor(RGBFromStoredColor(item.TextColour())));
    p.setColor(QPalette::Base, ToQColor(RGBFromStoredColor(item.FillColour())));
    p.setColor(QPalette::Button, ToQColor(RGBFromStoredColor(item.FillColour())));
    setPalette(p);
}

// Makes the box as wide as its widest shown entry plus 28 pixels and at least 22 high: an entry of
// 60 pixels gives 88. The width is written to the record as well, where DrawDiagram finds it for
// an item that has no box.
void TDropDown::SizeToItems()
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return;
    const QFontMetrics m(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, m.horizontalAdvance(itemText(i)));
    const int height = m.height() + 8;
    resize(widest + 28, std::max(height, 22));
    DiagramTextItems[static_cast<std::size_t>(position)].SetClipWidth(width());
}

// Passes the user's choice to ChooseDropDownEntry. While that runs, the main window's EditedItem
// names this item, and it is dropped again before quickUpdate is called. A true result runs the
// quick update and redraws the windows; otherwise the page of this window is enough, unless a
// solution was current.
void TDropDown::ChoiceChange(int index)
{
    if (filling_ || position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return;
    TDiagramForm* main = TDiagramForm::MainDiagram();
    // The drop-down and its window stay while the solve it starts lets
    // events through (a menu command there may rebuild them).
    const qt::InUse heldBox(this), heldWindow(&owner_);
    if (main)
        main->EditedItem = position;
    // Read before the choice is stored. If the results were up to date until now, the other
    // windows show them too and have to be drawn again, whatever the flag says afterwards.
    const bool wasCurrent = LastSolveSucceeded != 0;
    const bool equations = ChooseDropDownEntry(position, index);
    if (main)
        main->EditedItem = -1;
    if (equations && DiagramCommands.quickUpdate)
        DiagramCommands.quickUpdate();
    if (equations || wasCurrent)
        TDiagramForm::InvalidateAllWindows();
    else
        owner_.Page->update();
}

void TDropDown::mousePressEvent(QMouseEvent* e)
{
    mouseDown_ = e->button() == Qt::LeftButton;
    const bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
    if (e->button() == Qt::RightButton && owner_.DesignMode()) {
        owner_.OpenTextDialog(position, false);
        return;
    }
    if (mouseDown_ && ctrl && !shift) {
        // The form expects page coordinates, and the event has those of the box: a box at (100,
        // 50) clicked at (5, 6) reports (105, 56). The move and release handlers convert in the
        // same way, so a Ctrl drag that begins on a box works like one on the page.
        owner_.FormMouseDown(Qt::LeftButton, pos() + e->pos(), e->modifiers());
        return;
    }
    QComboBox::mousePressEvent(e);
}

void TDropDown::mouseMoveEvent(QMouseEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
    if (ctrl && !shift) {
        owner_.FormMouseMove(pos() + e->pos(), e->modifiers(), e->buttons());
        return;
    }
    QComboBox::mouseMoveEvent(e);
}

void TDropDown::mouseReleaseEvent(QMouseEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
    if (ctrl && !shift) {
        mouseDown_ = false;
        owner_.FormMouseUp(e->button(), pos() + e->pos(), e->modifiers());
        return;
    }
    QComboBox::mouseReleaseEvent(e);
}

void TDropDown::mouseDoubleClickEvent(QMouseEvent* e)
{
    TDiagramForm* main = TDiagramForm::MainDiagram();
    if (main && main->DesignMode()) {
        main->UnloadHide();
        owner_.OpenTextDialog(position, false);
        return;
    }
    QComboBox::mouseDoubleClickEvent(e);
}

// ---------------------------------------------------------------- TPlotButton

TPlotButton::TPlotButton(TDiagramForm& owner, int pos) : QPushButton(owner.Page), position(pos), owner_(owner)
{
    setFont(ButtonFont());
    setFocusPolicy(Qt::StrongFocus);
}

// The base class is not called, so the button gives no clicked signal and its pressed look is set
// by hand. In design mode a left press begins a drag and a right press opens the setup; in run
// mode the left press itself runs the action.
void TPlotButton::mousePressEvent(QMouseEvent* e)
{
    if (TDiagramForm* main = TDiagramForm::MainDiagram())
        main->UnselectAll();
    if (e->button() == Qt::RightButton) {
        if (owner_.DesignMode())
            owner_.ProgramButtonSetup(position);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if (owner_.DesignMode()) {
        dragging_ = true;
        last_ = e->globalPosition().toPoint();
        // The pointer can run ahead of the button while it is dragged; the grab keeps the moves
        // and the release coming here even then. mouseReleaseEvent gives it back.
        grabMouse();
        return;
    }
    // The action happens on the press. The button and its window stay
    // while it runs: a macro it plays, a document it opens and solves, a
    // program it waits for let events through, and a menu command or a
    // line of the macro there may rebuild the buttons or the windows.
    const qt::InUse heldButton(this), heldWindow(&owner_);
    setDown(true);
    owner_.ProgramButtonAction(position);
    setDown(false);
}

void TPlotButton::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_ || !owner_.DesignMode())
        return;
    // Global coordinates are needed because the button moves along: local ones would shift with
    // every step. last_ is brought up to date each time, so the steps add up to the whole way.
    const QPoint now = e->globalPosition().toPoint();
    move(pos() + (now - last_));
    last_ = now;
}

// Ends a drag by writing the widget's place to the record; during the drag only the widget moved.
// SaveUndo comes before SetBounds, so that the undo copy still has the old place.
void TPlotButton::mouseReleaseEvent(QMouseEvent* e)
{
    releaseMouse();
    if (!dragging_)
        return;
    dragging_ = false;
    if (position >= 0 && position < static_cast<int>(DiagramButtonList.size())) {
        owner_.SaveUndo();
        DiagramButtonList[static_cast<std::size_t>(position)].SetBounds(FromQRect(geometry()));
    }
    MarkDocumentChanged();
}

// ---------------------------------------------------------------- Tool bar

TDiagramToolBar::TDiagramToolBar(TDiagramForm& owner) : QFrame(owner.Page), owner_(owner)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    // The 14 pixels on top leave a strip free of tools. The 12 pixel close button stands in it,
    // and the rest of it is where the bar can be taken hold of and dragged.
    grid->setContentsMargins(3, 14, 3, 3);
    grid->setSpacing(1);
    auto tool = [&](const char* hint, const char* text, int row, int column) {
        auto* b = new QToolButton(this);
        b->setToolTip(QString::fromLatin1(hint));
        b->setText(QString::fromLatin1(text));
        b->setAutoRaise(true);
        b->setFixedSize(30, 24);
        // Reached with Tab in design mode, as well as by the mouse.
        b->setFocusPolicy(Qt::TabFocus);
        grid->addWidget(b, row, column);
        return b;
    };
    TextButton = tool("Add text", "T", 0, 0);
    lineButton = tool("Add line", "/", 0, 1);
    BoxButton = tool("Add rectangle ", "[]", 0, 2);
    CircleButton = tool("Add ellipse", "O", 0, 3);
    AlignButton = tool("Align", "|=", 1, 0);
    MakeCalcButton = tool("Show/Hide Calculate Button", "Calc", 1, 1);
    PlotButton = tool("Add plot access button", "Plot", 1, 2);
    MakePrintButton = tool("Show/Hide Print Button", "Prt", 1, 3);
    MakeSaveButton = tool("Show/Hide Save Inputs Button", "Sav", 2, 0);
    MakeLoadButton = tool("Show/Hide Load Inputs Button", "Ld", 2, 1);
    AddHelpBtn = tool("Add Help button", "?", 2, 2);
    KAVLink = tool("Add file link button", "Lnk", 2, 3);
    CloseToolBar = new QToolButton(this);
    CloseToolBar->setText(QStringLiteral("x"));
    CloseToolBar->setAutoRaise(true);
    CloseToolBar->setFixedSize(12, 12);
    // Aligning needs two items. The selection code enables the button when a window has more than
    // one selected, and UnselectAll disables it again.
    AlignButton->setEnabled(false);
    adjustSize();
    // The close button is not part of the grid, so it is placed by hand, and only after adjustSize
    // has given the bar its final width: a bar 131 wide puts it at x 117.
    CloseToolBar->move(width() - 14, 1);
    TDiagramForm* f = &owner;
    // The addDiagramText hook takes no argument that names a window, so this window is made the
    // active one first. Without the hook the dialog opens directly, with -1 for a new item.
    connect(TextButton, &QToolButton::clicked, this, [f] {
        f->UnselectAll();
        if (DiagramCommands.addDiagramText) {
            if (ActiveChildWindow != f)
                f->Refocus();
            DiagramCommands.addDiagramText();
        } else {
            f->OpenTextDialog(-1, false);
        }
    });
    connect(lineButton, &QToolButton::clicked, this, [f] { f->AddLine(); });
    connect(BoxButton, &QToolButton::clicked, this, [f] { f->AddBox(okRectangle); });
    connect(CircleButton, &QToolButton::clicked, this, [f] { f->AddBox(okEllipse); });
    connect(AlignButton, &QToolButton::clicked, this, [f] { f->AlignButtonClick(); });
    connect(MakeCalcButton, &QToolButton::clicked, this, [f] { f->MakeCalcButtonClick(); });
    connect(PlotButton, &QToolButton::clicked, this, [f] { f->PlotButtonClick(); });
    connect(MakePrintButton, &QToolButton::clicked, this, [f] { f->MakePrintButtonClick(); });
    connect(MakeSaveButton, &QToolButton::clicked, this, [f] { f->MakeSaveButtonClick(); });
    connect(MakeLoadButton, &QToolButton::clicked, this, [f] { f->MakeLoadButtonClick(); });
    connect(AddHelpBtn, &QToolButton::clicked, this, [f] { f->AddHelpBtnClick(); });
    connect(KAVLink, &QToolButton::clicked, this, [f] { f->KAVLinkClick(); });
    connect(CloseToolBar, &QToolButton::clicked, this, [f] { f->HideorShowToolBar(); });
}

// Gives the buttons Tab can reach, in the order of the grid with the close button at the end.
// Hidden and disabled ones are left out, since the focus could not be set to them and Tab would
// stand still there, as it would on Align with nothing selected.
std::vector<QToolButton*> TDiagramToolBar::TabOrder() const
{
    std::vector<QToolButton*> order;
    for (QToolButton* b : {TextButton, lineButton, BoxButton, CircleButton, AlignButton, MakeCalcButton, PlotButton,
                           MakePrintButton, MakeSaveButton, MakeLoadButton, AddHelpBtn, KAVLink, CloseToolBar})
        if (b && b->isVisible() && b->isEnabled())
            order.push_back(b);
    return order;
}

void TDiagramToolBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    owner_.UnselectAll();
    dragging_ = true;
    last_ = e->globalPosition().toPoint();
}

void TDiagramToolBar::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_)
        return;
    const QPoint now = e->globalPosition().toPoint();
    QPoint to = pos() + (now - last_);
    // Held at the top and left edges of the page: the scroll bars cannot go below 0, so a bar
    // dragged beyond them would be out of reach.
    to.setX(std::max(0, to.x()));
    to.setY(std::max(0, to.y()));
    move(to);
    last_ = now;
}

void TDiagramToolBar::mouseReleaseEvent(QMouseEvent*)
{
    if (!dragging_)
        return;
    dragging_ = false;
    // The place is kept by window index and read back by RefreshWidgets and SetToolBarShown, so
    // each window has its own place for the bar.
    SetDiagramToolBarPosition(owner_.WindowIndex, x(), y());
    MarkDocumentChanged();
}

// ---------------------------------------------------------------- TDiagramForm

TDiagramForm::TDiagramForm(QWidget* parent, int windowIndex) : TGForm(wkDiagram, parent), WindowIndex(windowIndex)
{
    platform::ChildWindow* registered = nullptr;
    if (windowIndex > 0) {
        // Child windows share the kind but not the main window's place.
        registered = gMain;
        // The table has one place for this kind of window. It is given back to the main window
        // here, so that code looking up the kind goes on finding that one after a child has been
        // made.
        ChildWindows[wkDiagram] = registered;
    } else {
        gMain = this;
    }
    helpContext = 9;
    setWindowTitle(windowIndex == 0 ? QStringLiteral("Diagram Window") : ToQString(LoadMessageText(442)));
    Scroller = new QScrollArea(this);
    Scroller->setWidgetResizable(false);
    Page = new DiagramPage(*this);
    Page->resize(400, 200);
    Scroller->setWidget(Page);
    Scroller->setBackgroundRole(QPalette::Base);
    // The page fills the view whenever the view's size changes (the form's own
    // resize comes before the scroll area has laid out its view).
    Scroller->viewport()->installEventFilter(this);
    setWidget(Scroller);
    resize(420, 240);

    theEdit = new QLineEdit(Page);
    theEdit->setFrame(false);
    theEdit->hide();
    // Typing makes the results out of date before the value is even committed, so the first key
    // clears LastSolveSucceeded. The other windows are redrawn at that key only, because
    // wasCurrent is false for the keys after it. editGuard_ is set while LoadShow fills the field,
    // which is no edit by the user.
    connect(theEdit, &QLineEdit::textEdited, this, [this] {
        if (editGuard_)
            return;
        const bool wasCurrent = LastSolveSucceeded != 0;
        LastSolveSucceeded = 0;
        MarkDocumentChanged();
        if (wasCurrent)
            InvalidateAllWindows();
        // The edit grows with its text.
        const QFontMetrics m(theEdit->font());
        // Keeps room for one more wide letter, and resizes with 5 pixels to spare so that not
        // every key changes the width: a text of 60 and a G of 10 need 75, and a narrower field
        // becomes 80. The field does not shrink while typing.
        const int wanted = m.horizontalAdvance(theEdit->text()) + m.horizontalAdvance(QLatin1Char('G')) + 5;
        if (theEdit->width() < wanted)
            theEdit->resize(wanted + 5, theEdit->height());
    });
    // The filter handles Tab, Enter and the loss of focus for the field, each of which leads to a
    // commit.
    theEdit->installEventFilter(this);

    MakeFixedButton(CalcButton, "Calculate");
    MakeFixedButton(HelpButton, "Help");
    MakeFixedButton(SaveButton, "Save");
    MakeFixedButton(LoadButton, "Load");
    MakeFixedButton(GotoDBtn, "Home");
    MakeFixedButton(UpaLevelBtn, "Up a Level");
    SaveButton->setToolTip(QStringLiteral("Save Current Inputs"));
    LoadButton->setToolTip(QStringLiteral("Read Input File"));

    ToolBar = new TDiagramToolBar(*this);
    ToolBar->hide();

    aPopUp = new QMenu(this);
    // Works as a double click at the place of the right press, which FormMouseDown has stored in
    // lastPoint_. Without modifiers it leads to a text or object and not to the hot areas.
    aPopUp->addAction(QStringLiteral("Properties"), this, [this] { FormDblClick(lastPoint_, Qt::NoModifier); });
    aPopUp->addAction(QStringLiteral("Cut"), this, [this] { CuttoClip(); });
    aPopUp->addAction(QStringLiteral("Copy"), this, [this] { CopytoClip(); });
    aPopUp->addSeparator();
    aPopUp->addAction(QStringLiteral("Move Forward"), this, [this] { StackOrder(StackMove::Forward); });
    aPopUp->addAction(QStringLiteral("Move to Front"), this, [this] { StackOrder(StackMove::ToFront); });
    aPopUp->addAction(QStringLiteral("Move Backward"), this, [this] { StackOrder(StackMove::Backward); });
    aPopUp->addAction(QStringLiteral("Move to Back"), this, [this] { StackOrder(StackMove::ToBack); });

    // The record of this window has to be there before the widgets are made from it, as
    // LayoutButtons reads it by window index.
    SyncDiagramWindows();
    RefreshWidgets();
    // Marks the one-time fit to the screen as still to do for the prepared problems. PaintPage
    // carries it out when the problem is first painted in a maximized window, and clears its mark.
    if (DistributableMode)
        std::fill(std::begin(fitPending_), std::end(fitPending_), true);
    if (windowIndex > 0) {
        hide();
    } else {
        // The main window installs the hooks through which other parts of the program reach the
        // diagram. They capture nothing and read gMain at each call; the destructor sets them to
        // null again.
        ResetDiagramWindow = [] {
            gUndo.reset();
            if (gMain) {
                // The positions are dropped before the windows are rebuilt, since the lists may
                // have been emptied or refilled and the numbers would then point at other items or
                // past the end.
                gMain->EditedItem = gMain->LastEditedItem = gMain->CurrentItem = -1;
                gMain->theEdit->hide();
                gMain->Hide();
            }
            TDiagramForm::SyncChildWindows();
            if (gMain)
                gMain->RefreshWidgets();
        };
        // Commits the main window's field first and then that of the active child. If the main
        // window's value is refused the child is not tried, so the user has one refused field to
        // deal with. False tells the caller that a typed value still stands in the way.
        CommitDiagramInputEdit = [] {
            TDiagramForm* active = dynamic_cast<TDiagramForm*>(ActiveChildWindow);
            bool ok = gMain ? gMain->UnloadHide() : true;
            if (ok && active && active != gMain)
                ok = active->UnloadHide();
            return ok;
        };
        InvalidateAllDiagramWindows = [] { TDiagramForm::InvalidateAllWindows(); };
        RefreshDiagramAfterRead = [] {
            // The copy belongs to the diagram shown before the read; an undo must not bring that
            // one into the document just read.
            gUndo.reset();
            TDiagramForm::SyncChildWindows();
            if (gMain)
                gMain->RefreshWidgets();
            for (TDiagramForm* c : gChildren)
                if (c)
                    c->RefreshWidgets();
        };
    }
}

TDiagramForm::~TDiagramForm()
{
    if (gMain == this) {
        // The children are deleted while gMain is still set, so their destructors take the other
        // branch, which sets their slot to null without changing the length of the vector. The
        // loop relies on that: an erase there would invalidate it.
        for (TDiagramForm* c : gChildren)
            delete c;
        gChildren.clear();
        gMain = nullptr;
        ResetDiagramWindow = nullptr;
        CommitDiagramInputEdit = nullptr;
        InvalidateAllDiagramWindows = nullptr;
        RefreshDiagramAfterRead = nullptr;
    } else {
        for (TDiagramForm*& c : gChildren)
            if (c == this)
                c = nullptr;
        if (ChildWindows[wkDiagram] == this)
            ChildWindows[wkDiagram] = gMain;
    }
}

// Commits what was typed but not yet taken, in the main window and the children. A field that was
// opened but not typed into is passed over, since setText clears the modified mark. A refusal does
// not end the round; the other windows still get their turn and the result is false.
bool CommitTypedDiagramFields()
{
    bool taken = true;
    auto handOver = [&taken](TDiagramForm* form) {
        if (form && form->theEdit->isVisible() && form->theEdit->isModified() && !form->UnloadHide())
            taken = false;
    };
    handOver(gMain);
    // (By index, read again each time: a refusal's box may let a window go.)
    for (std::size_t k = 0; k < gChildren.size(); ++k)
        handOver(gChildren[k]);
    return taken;
}

// Turns a window index into a window: 0 is the main one, k is the child in slot k - 1. Numbers out
// of range and empty slots give null, so the result has to be tested.
TDiagramForm* TDiagramForm::WindowOf(int index)
{
    if (index == 0)
        return gMain;
    if (index < 1 || index > static_cast<int>(gChildren.size()))
        return nullptr;
    return gChildren[static_cast<std::size_t>(index - 1)];
}

TDiagramForm* TDiagramForm::MainDiagram()
{
    return gMain;
}

// Brings gChildren into line with HotAreaList: windows too many are taken from the end, missing
// ones are added, then number, parent and title are written again. A window thus belongs to a
// number and not to a certain hot area: when entry 2 of 3 leaves the list, window 2 goes on as the
// former area 3 and window 3 is removed.
void TDiagramForm::SyncChildWindows()
{
    SyncDiagramWindows();
    const std::size_t wanted = HotAreaList.size();
    while (gChildren.size() > wanted) {
        TDiagramForm* c = gChildren.back();
        gChildren.pop_back();
        // The global pointers let go of the window before it is on its way to deletion, or they
        // would point at a destroyed object afterwards.
        if (ActiveChildWindow == c)
            ActiveChildWindow = gMain;
        if (ChildWindows[wkDiagram] == c)
            ChildWindows[wkDiagram] = gMain;
        // Once the event is done: a button of the window may be the one
        // whose action led here, and it stands on the window.
        c->hide();
        c->deleteLater();
    }
    QMdiArea* area = gMain ? gMain->mdiArea() : nullptr;
    while (gChildren.size() < wanted) {
        const int index = static_cast<int>(gChildren.size()) + 1;
        auto* c = new TDiagramForm(nullptr, index);
        if (area)
            area->addSubWindow(c);
        c->hide();
        gChildren.push_back(c);
    }
    for (std::size_t k = 0; k < gChildren.size(); ++k) {
        TDiagramForm* c = gChildren[k];
        if (!c) {
            c = new TDiagramForm(nullptr, static_cast<int>(k) + 1);
            if (area)
                area->addSubWindow(c);
            c->hide();
            gChildren[k] = c;
        }
        const THotAreaRec& h = HotAreaList[k];
        c->WindowIndex = static_cast<int>(k) + 1;
        c->ParentWindowIndex = h.ParentIndex();
        c->setWindowTitle(ToQString(h.Name()));
        c->RefreshWidgets();
    }
    if (ChildWindows[wkDiagram] != gMain && gMain)
        ChildWindows[wkDiagram] = gMain;
}

// Lays out the buttons as well as repainting, because Save, Load and the macro links are enabled
// by the state of the solution. LayoutButtons makes the program buttons anew, so a TPlotButton
// pointer taken before this call must not be used after the next return to the event loop unless
// the button is held.
void TDiagramForm::InvalidateAllWindows()
{
    if (gMain) {
        gMain->LayoutButtons();
        gMain->Page->update();
    }
    for (TDiagramForm* c : gChildren)
        if (c) {
            c->LayoutButtons();
            c->Page->update();
        }
}

void TDiagramForm::RepaintAll()
{
    InvalidateAllWindows();
}

// Design mode has no flag of its own: a window is in it while its tool bar counts as visible. The
// state is kept by window index, so asking one window says nothing about another.
bool TDiagramForm::DesignMode() const
{
    return DiagramToolBarVisible(WindowIndex);
}

void TDiagramForm::SetToolBarShown(bool shown)
{
    SetDiagramToolBarVisible(WindowIndex, shown);
    int left = 325, top = 15;
    DiagramToolBarPosition(WindowIndex, left, top);
    // DesignMode is asked again after the state was set, so the widget follows what was really
    // stored and not just the wish of the caller.
    if (shown && DesignMode()) {
        // Back inside the client area.
        const QSize client = Scroller->viewport()->size();
        // The limits are in page coordinates, so the scroll offset is added: a view 400 wide, a
        // bar of 130 and a scroll of 50 allow a left edge up to 320. The outer max wins in a view
        // narrower than the bar and puts it at 0.
        left = std::max(0, std::min(left, client.width() - ToolBar->width() + Scroller->horizontalScrollBar()->value()));
        top = std::max(0, std::min(top, client.height() - ToolBar->height() + Scroller->verticalScrollBar()->value()));
        SetDiagramToolBarPosition(WindowIndex, left, top);
        ToolBar->move(left, top);
        ToolBar->show();
        ToolBar->raise();
    } else {
        ToolBar->hide();
    }
    // On the way into design mode an open field is committed first; EnableDropDowns disables it
    // next, and the user could no longer finish the entry.
    if (theEdit->isVisible() && DesignMode())
        UnloadHide();
    EnableDropDowns();
    UnselectAll();
    LayoutButtons();
    Page->update();
}

void TDiagramForm::HideorShowToolBar()
{
    SetToolBarShown(!DesignMode());
    MarkDocumentChanged();
}

void TDiagramForm::EnableDropDowns()
{
    const bool run = !DesignMode();
    theEdit->setEnabled(run);
    for (TDropDown* d : DropDowns)
        d->setEnabled(run);
}

// ---- Widgets from the records.

void TDiagramForm::MakeFixedButton(QPushButton*& button, const char* caption)
{
    // Made once for the life of the window and hidden until LayoutButtons shows it from its
    // record. Presses, drags and Tab on it are handled by the form's eventFilter.
    button = new QPushButton(QString::fromLatin1(caption), Page);
    button->setFont(ButtonFont());
    button->hide();
    button->installEventFilter(this);
    button->setFocusPolicy(Qt::StrongFocus);
}

// Finds the record behind a fixed button. Home and Up a Level give null, because their data is in
// the hot area's HomeUp record, and so do Save and Load in a child window. The pointer leads into
// DiagramWindows or a global and should not be kept across a change of the window list.
TDiagramTextRec* TDiagramForm::FixedRecord(QPushButton* button)
{
    SyncDiagramWindows();
    if (!DiagramWindowExists(WindowIndex))
        return nullptr;
    TDiagramWindowRec& w = DiagramWindows[static_cast<std::size_t>(WindowIndex)];
    if (button == CalcButton)
        return &w.CalculateButton;
    if (button == HelpButton)
        return &w.HelpButton;
    if (button == SaveButton && IsMainWindow())
        return &DiagramSaveButton;
    if (button == LoadButton && IsMainWindow())
        return &DiagramLoadButton;
    return nullptr;
}

// Sets caption, place, picture and visibility of the fixed buttons from the records and then
// renews the program buttons. Nothing is written back, so it can be called after any change of a
// record or of the solution state. A window without a record is left as it is.
void TDiagramForm::LayoutButtons()
{
    SyncDiagramWindows();
    if (!DiagramWindowExists(WindowIndex))
        return;
    auto place = [&](QPushButton* b, const TDiagramTextRec* r, bool shown) {
        if (!r || !shown) {
            b->hide();
            return;
        }
        b->setText(ToQString(RecordCaption(*r)));
        const QRect g = ToQRect(r->Bounds());
        // A record whose bounds have no size yet gets 75 by 25 pixels at its corner, so the button
        // can be seen and taken hold of.
        b->setGeometry(g.isValid() ? g : QRect(g.topLeft(), QSize(75, 25)));
        b->show();
    };
    TDiagramWindowRec& w = DiagramWindows[static_cast<std::size_t>(WindowIndex)];
    const CalculateButtonInfo calc = GetCalculateButton(WindowIndex);
    place(CalcButton, &w.CalculateButton, !w.CalculateButton.Hidden());
    CalcButton->setIcon(calc.glyph ? CalculateGlyph(calc.action) : QIcon());
    place(HelpButton, &w.HelpButton, !w.HelpButton.Hidden());
    // The help button's record uses its Opaque flag the other way round for the picture: set means
    // no picture. HelpButtonSetup writes it in the same sense.
    HelpButton->setIcon(!w.HelpButton.Opaque() ? Glyph(QStyle::SP_DialogHelpButton) : QIcon());
    if (IsMainWindow()) {
        place(SaveButton, &DiagramSaveButton, !DiagramSaveButton.Hidden());
        place(LoadButton, &DiagramLoadButton, !DiagramLoadButton.Hidden());
        GotoDBtn->hide();
        UpaLevelBtn->hide();
        // In run mode Save needs a solution and an input, Load an input.
        const bool inputs = DiagramHasInput();
        SaveButton->setEnabled(DesignMode() || (LastSolveSucceeded && inputs));
        LoadButton->setEnabled(DesignMode() || inputs);
    } else {
        SaveButton->hide();
        LoadButton->hide();
        const THotAreaRec& h = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)];
        GotoDBtn->setText(ToQString(h.HomeCaption()));
        UpaLevelBtn->setText(ToQString(h.UpCaption()));
        GotoDBtn->show();
        // A parent index of 0 is the main window, which Home leads to already, so the second
        // button is shown only for windows deeper down.
        UpaLevelBtn->setVisible(ParentWindowIndex != 0);
        FormResize();
    }
    SyncPlotButtons();
}

// Throws away this window's program buttons and makes new ones for the records that belong to it.
// A button's position is its index in DiagramButtonList, so an insertion or removal in that list
// has to be followed by this rebuild, or buttons would act for a neighbour's record.
void TDiagramForm::SyncPlotButtons()
{
    // A button may be the one whose press led here: it goes once the event is done.
    for (TPlotButton* b : PlotButtons) {
        b->hide();
        b->deleteLater();
    }
    PlotButtons.clear();
    for (std::size_t k = 0; k < DiagramButtonList.size(); ++k) {
        const TDiagramTextRec& r = DiagramButtonList[k];
        if (ButtonWindow(r) != WindowIndex)
            continue;
        auto* b = new TPlotButton(*this, static_cast<int>(k));
        b->setText(ToQString(RecordCaption(r)));
        b->setGeometry(ToQRect(r.Bounds()));
        if (r.Kind() == dbLink)
            b->setIcon(LinkGlyph(ButtonImage(r)));
        else if (ButtonImage(r) >= 1)
            b->setIcon(Glyph(r.Kind() == dbPrint ? QStyle::SP_DialogSaveButton : QStyle::SP_FileDialogContentsView));
        // Macro links need a solution in run mode.
        if (r.Kind() == dbLink && ButtonTag(r) == lkMacro && !DesignMode())
            b->setEnabled(LastSolveSucceeded != 0);
        b->setVisible(r.Framed() || r.Kind() != dbLink || true);
        PlotButtons.push_back(b);
    }
}

// Renews the boxes of this window, one for each visible item with a drop-down. Like the program
// buttons they know their record by position, so this has to follow changes of the text list.
void TDiagramForm::SyncDropDowns()
{
    for (TDropDown* d : DropDowns) {
        d->hide();
        // The old box lives on until the event loop deletes it. With -1 its handlers and its
        // delegate leave the records alone in that time, when its old position may already belong
        // to another item.
        d->position = -1;
        d->deleteLater();
    }
    DropDowns.clear();
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
        const TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() != WindowIndex || !t.HasDropDown() || t.Hidden())
            continue;
        auto* d = new TDropDown(*this, static_cast<int>(k));
        d->BindToItem();
        // The item's name stands in front of the box: bounds starting at 40 and a name 30 wide put
        // the box at 70. DrawDiagram centres it vertically later.
        d->move(t.Bounds().left + t.NameWidth(), t.Bounds().top);
        DropDowns.push_back(d);
    }
}

// Rebuilds the widgets of this window from the records, for use after the lists were changed as a
// whole. The tool bar is raised after the boxes and buttons have been made, because new child
// widgets lie above older ones and would cover it.
void TDiagramForm::RefreshWidgets()
{
    if (WindowIndex > 0 && WindowIndex <= static_cast<int>(HotAreaList.size()))
        ParentWindowIndex = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)].ParentIndex();
    SyncDropDowns();
    LayoutButtons();
    int left = 325, top = 15;
    DiagramToolBarPosition(WindowIndex, left, top);
    ToolBar->move(left, top);
    ToolBar->setVisible(DesignMode());
    if (DesignMode())
        ToolBar->raise();
    EnableDropDowns();
    FormResize();
    Page->update();
}

void TDiagramForm::FormResize()
{
    if (!IsMainWindow() && WindowIndex <= static_cast<int>(HotAreaList.size())) {
        // Home and Up a Level follow the lower right corner until the user
        // places them (a left edge of 0 means not placed).
        const THotAreaRec& h = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)];
        const QSize client = Scroller->viewport()->size();
        const int right = client.width() + Scroller->horizontalScrollBar()->value();
        const int bottom = client.height() + Scroller->verticalScrollBar()->value();
        const TSmallRect home = h.HomeButton(), up = h.UpButton();
        QRect homeRect = ToQRect(home), upRect = ToQRect(up);
        // The buttons have at least 75 by 25 pixels. For a view of 400 by 300 without scrolling,
        // an unplaced Home gets 320 (400 - 75 - 5) and 270 (300 - 25 - 5), and an unplaced Up a
        // Level stands to its left at 240.
        const int hw = std::max(75, home.right - home.left), hh = std::max(25, home.bottom - home.top);
        const int uw = std::max(75, up.right - up.left);
        if (home.left == 0)
            homeRect = QRect(right - hw - 5, bottom - hh - 5, hw, hh);
        if (up.left == 0)
            upRect = QRect(homeRect.left() - uw - 5, homeRect.top(), uw, homeRect.height());
        GotoDBtn->setGeometry(homeRect);
        UpaLevelBtn->setGeometry(upRect);
    }
    SetScrolls();
}

void TDiagramForm::SetScrolls()
{
    // The page covers at least the view, so clicks and the white ground reach its edges, and grows
    // beyond it with the drawing: an Extent.right of 500 in a view 400 wide gives a page of 501
    // and a scroll bar.
    const QSize client = Scroller->viewport()->size();
    const int w = std::max(client.width(), Extent.right + 1);
    const int h = std::max(client.height(), Extent.bottom + 1);
    if (Page->width() != w || Page->height() != h)
        Page->resize(w, h);
}

void TDiagramForm::resizeEvent(QResizeEvent* event)
{
    TGForm::resizeEvent(event);
    FormResize();
}

// ---- Painting.

void TDiagramForm::DrawDiagram(DrawCanvas& canvas, bool forPicture, bool withTexts)
{
    // Draws the background, then the objects, then the texts, so that texts lie on top. The target
    // collects the extent on the way, beginning with the background, and the result is kept in
    // Extent for the page size. Painting, measuring, pictures and the SVG copy share this path and
    // differ in the canvas and the two flags.
    DiagramTarget target;
    target.canvas = &canvas;
    target.windowIndex = static_cast<std::int16_t>(WindowIndex);
    target.designMode = DesignMode();
    // The box is found by the address of its record, so the item given here must be the element of
    // DiagramTextItems itself. A copy of it, or an item without a box, gets the stored clip width,
    // and not less than 0.
    target.dropDownWidth = [this](const TDiagramTextRec& item) {
        for (TDropDown* d : DropDowns)
            if (d->position >= 0 && &DiagramTextItems[static_cast<std::size_t>(d->position)] == &item)
                return d->width();
        return std::max(0, static_cast<int>(item.ClipWidth()));
    };
    target.placeDropDown = [this](const TDiagramTextRec& item, int x, int y) {
        for (TDropDown* d : DropDowns)
            if (d->position >= 0 && &DiagramTextItems[static_cast<std::size_t>(d->position)] == &item) {
                // Centres the box on the height of its item: in an item 30 high a box of 22 stands
                // 4 pixels below the top.
                const int h = item.Bounds().bottom - item.Bounds().top;
                d->move(x, y + (h - d->height()) / 2);
            }
    };
    SyncDiagramWindows();
    // The clamp keeps the access inside the list when the number of this window is beyond the
    // records that exist.
    const TDiagramWindowRec& w = DiagramWindows[static_cast<std::size_t>(std::clamp(WindowIndex, 0, DiagramWindowCount() - 1))];
    target.extent = {w.BackgroundOriginX, w.BackgroundOriginY, w.BackgroundOriginX, w.BackgroundOriginY};
    if (w.HasBackground) {
        int pw = 0, ph = 0;
        // A stored extent of 2540 comes out as 100 canvas units. Without an extent the picture's
        // own size is asked for, and if that gives nothing either, the picture fills the view less
        // 20 pixels.
        if (w.Background.XExtent > 0) {
            pw = static_cast<int>(w.Background.XExtent / 25.4L);
            ph = static_cast<int>(w.Background.YExtent / 25.4L);
        } else {
            PictureNaturalSize(w.Background.Bits, pw, ph);
        }
        if (pw <= 0 || ph <= 0) {
            pw = Scroller->viewport()->width() - 20;
            ph = Scroller->viewport()->height() - 20;
        }
        const int ox = forPicture ? 0 : w.BackgroundOriginX, oy = forPicture ? 0 : w.BackgroundOriginY;
        canvas.DrawPicture({ox, oy, ox + pw, oy + ph}, w.Background.Bits);
        target.extent = {w.BackgroundOriginX, w.BackgroundOriginY, w.BackgroundOriginX + pw, w.BackgroundOriginY + ph};
    }
    // Tells the drawing which part is being repainted, with the right and bottom edges turned into
    // exclusive ones. paintArea_ is set by FormPaint for the length of a paint, so the other uses
    // of this function draw without the limit.
    if (!forPicture && !paintArea_.isEmpty())
        target.visible = {paintArea_.left(), paintArea_.top(), paintArea_.right() + 1, paintArea_.bottom() + 1};
    DrawDiagramObjects(target, false, drag_ == Drag::Objects);
    if (withTexts)
        for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
            TDiagramTextRec& t = DiagramTextItems[k];
            if (t.WindowIndex() != WindowIndex || t.Hidden())
                continue;
            DrawTextItem(target, t);
            if (t.Selected() && !forPicture)
                FrameSelectedText(canvas, SmallRectToRect(t.Bounds()));
        }
    Extent = target.extent;
}

void TDiagramForm::FormPaint(QPainter& painter, const QRect& area)
{
    // DiagramDraw is shared between screen and printer, and PaintPage sets its scale and mode. A
    // paint in the middle of a print job would change them under the job.
    if (DiagramDraw.Printing)
        return;
    PainterCanvas canvas(painter);
    // The window never waits for a picture's decoder: what is not decoded
    // yet is decoded in the background and drawn when it comes, and only
    // its place is drawn again then. Only what lies in the part repainted
    // is looked at: the pictures off it cost nothing, however many.
    canvas.SetWaitForPictures(false);
    canvas.SetVisibleArea(area);
    PainterCanvas::PicturePlaces onTheirWay;
    canvas.NotePicturesOnTheirWay(&onTheirWay);
    // The places in the part repainted are noted again as it is drawn.
    for (auto it = onTheirWay_.begin(); it != onTheirWay_.end();) {
        // Places wholly inside the repainted part are forgotten here and noted again below if
        // their picture is still missing. Those outside, or only partly inside, stay, because this
        // paint says nothing final about them.
        std::erase_if(it->second, [&](const QRect& r) { return area.isEmpty() || area.contains(r); });
        it = it->second.empty() ? onTheirWay_.erase(it) : std::next(it);
    }
    paintArea_ = area;
    DocumentPictures().PaintBegins();
    PaintPage(canvas);
    paintArea_ = QRect();
    for (const auto& [id, place] : onTheirWay) {
        // A place that lay partly in the repainted part is still in the list and may have been
        // noted again by this paint, so it is added only if it is not there yet.
        std::vector<QRect>& places = onTheirWay_[id];
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    }
}

void TDiagramForm::PaintPage(PainterCanvas& canvas)
{
    if (IsMainWindow()) {
        // The first item or object switches the hint off, and an empty diagram later does not
        // bring it back by itself. While the hint shows, nothing else of the window is drawn.
        if (ShowEmptyDiagramHint && (!DiagramTextItems.empty() || !DiagramObjectItems.empty()))
            ShowEmptyDiagramHint = false;
        if (ShowEmptyDiagramHint && !DistributableMode) {
            CanvasFont f;
            f.face = "MS Sans Serif";
            f.height = 13;
            canvas.SetFont(f);
            canvas.SetTextColor(kBlack);
            canvas.TextOut(5, 0, LoadMessageText(439));
            canvas.TextOut(5, 20, LoadMessageText(440));
            canvas.TextOut(5, 40, LoadMessageText(441));
            return;
        }
    }
    DiagramDraw.PictureScale = 1;
    DiagramDraw.PictureMode = false;
    const int problem = ChosenDocumentNumber;
    if (DistributableMode && problem >= 1 && problem <= 5 && fitPending_[problem] && ActiveChildWindow == this &&
        isMaximized() && DistributableHeader.Flag(pfFitDiagrams, problem)) {
        if (MeasureExtent().right > MeasureExtent().left) {
            // The mark is cleared before the call is queued, or further paints coming before the
            // fit would queue it again. The fit waits for the event loop because it changes
            // records and rebuilds widgets, which must not happen in the middle of a paint.
            fitPending_[problem] = false;
            QMetaObject::invokeMethod(this, [this] { FitToScreen(false); }, Qt::QueuedConnection);
        }
    }
    // Kept for the comparison at the end: DrawDiagram and the buttons set the extent anew, and the
    // page is resized only when it really changed, so an ordinary repaint leaves the scroll area
    // alone.
    const CanvasRect before = Extent;
    DrawDiagram(canvas, false, true);
    // The buttons of the window extend the drawing.
    auto grow = [&](QWidget* b) {
        if (!b->isVisible())
            return;
        Extent.right = std::max(Extent.right, b->geometry().right() + 1);
        Extent.bottom = std::max(Extent.bottom, b->geometry().bottom() + 1);
    };
    for (QPushButton* b : {CalcButton, HelpButton, SaveButton, LoadButton})
        grow(b);
    for (TPlotButton* b : PlotButtons)
        grow(b);
    if (hotOutline_ || (drag_ == Drag::None && DesignMode() && QApplication::keyboardModifiers() == (Qt::ControlModifier | Qt::ShiftModifier)))
        for (const THotAreaRec& h : HotAreaList)
            if (h.ParentIndex() == WindowIndex) {
                const TLongRect a = h.Area();
                FrameSelectedText(canvas, {a.left, a.top, a.right, a.bottom});
            }
    if (drag_ == Drag::HotArea || drag_ == Drag::Band || drag_ == Drag::NewBox) {
        // The band's corners are the press and the pointer, which may lie above or to the left of
        // it, so it is put in order before it is drawn as a frame or an ellipse.
        const QRect r = band_.normalized();
        const CanvasPen pen{kBlack, 1, PenStyle::Dotted};
        if (drag_ == Drag::NewBox && newKind_ == okEllipse)
            canvas.PenEllipse({r.left(), r.top(), r.right(), r.bottom()}, pen, {});
        else
            canvas.RoundRect({r.left(), r.top(), r.right(), r.bottom()}, 0, pen, {});
    } else if (drag_ == Drag::NewLine) {
        // The band is not normalized here: its first corner is where the button went down, and a
        // line drawn towards the upper left has to keep its direction.
        canvas.PenLine(band_.left(), band_.top(), band_.right(), band_.bottom(), {kBlack, 1, PenStyle::Solid});
    }
    if (!(Extent == before))
        SetScrolls();
    WatchPictureDecoding();
}

namespace {

// The background decoding of the document's pictures, moved on while the
// interface waits for input; each picture that comes out is drawn.
QTimer* PictureDecodingTimer()
{
    // Made at the first call and owned by the application object, which deletes it. The timer
    // stops itself when the store has no more work, and WatchPictureDecoding starts it again after
    // a paint that found pictures to decode.
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(25);
        QObject::connect(timer, &QTimer::timeout, timer, [] {
            DocumentPictures().Pump();
            if (const std::vector<PictureStore::Id> came = DocumentPictures().TakeSettled(); !came.empty())
                TDiagramForm::UpdatePictures(came);
            if (!DocumentPictures().Busy())
                PictureDecodingTimer()->stop();
        });
    }
    return timer;
}

} // namespace

void TDiagramForm::WatchPictureDecoding()
{
    if (DocumentPictures().Busy() && !PictureDecodingTimer()->isActive())
        PictureDecodingTimer()->start();
}

// Forgets the noted places and redraws the windows entirely; the paint that follows notes whatever
// is still on its way. The other form, with the ids, redraws just the places of the pictures that
// came.
void TDiagramForm::UpdatePictures()
{
    for (int k = 0; k < DiagramWindowCount(); ++k)
        if (TDiagramForm* form = WindowOf(k); form && form->Page) {
            form->onTheirWay_.clear();
            form->Page->update();
        }
}

void TDiagramForm::UpdatePictures(const std::vector<PictureStore::Id>& came)
{
    // Many places at once are drawn again as the one rectangle around them
    // (which holds no more pictures than the window shows).
    constexpr std::size_t kPlacesApart = 64;
    for (int k = 0; k < DiagramWindowCount(); ++k) {
        TDiagramForm* form = WindowOf(k);
        if (!form || !form->Page)
            continue;
        std::vector<QRect> places;
        for (const PictureStore::Id id : came)
            if (const auto it = form->onTheirWay_.find(id); it != form->onTheirWay_.end()) {
                places.insert(places.end(), it->second.begin(), it->second.end());
                // The picture has come, so its places need not be waited for any longer. The
                // update requested below draws them, and the paint would note them again if
                // something were still missing.
                form->onTheirWay_.erase(it);
            }
        // An example: 64 places are updated one by one, 65 are joined into the rectangle around
        // them.
        if (places.size() > kPlacesApart) {
            QRect around;
            for (const QRect& r : places)
                around |= r;
            form->Page->update(around);
        } else {
            for (const QRect& r : places)
                form->Page->update(r);
        }
    }
}

// Ends the decoding for the whole document, not for one window; Escape and the closing of a
// diagram window lead here. The settled ids are taken and dropped, because the windows are redrawn
// completely anyway and the ids would otherwise be reported again later.
void StopPictureDecoding()
{
    if (!DocumentPictures().Busy())
        return;
    DocumentPictures().Stop();
    DocumentPictures().TakeSettled();
    TDiagramForm::UpdatePictures();
}

// Runs the normal drawing on a canvas of one pixel, with pictures skipped and LayoutPass set, just
// to learn the extent. It therefore costs a full pass over the items, and it overwrites Extent as
// a side effect. The old LayoutPass is put back, so a call from within a layout pass does not end
// that pass.
CanvasRect TDiagramForm::MeasureExtent()
{
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    canvas.SkipPictures();
    const bool layout = DiagramDraw.LayoutPass;
    DiagramDraw.LayoutPass = true;
    DrawDiagram(canvas, true, true);
    DiagramDraw.LayoutPass = layout;
    // The visible buttons belong to the drawing too.
    for (QWidget* b : Page->findChildren<QPushButton*>()) {
        // isVisibleTo also holds for a button whose window is hidden itself, which isVisible does
        // not, so a child window that is not on the screen is measured in the same way. Buttons
        // deeper down than the page are left out, since their geometry counts from another parent.
        if (!b->isVisibleTo(Page) || b->parentWidget() != Page)
            continue;
        Extent.right = std::max(Extent.right, b->geometry().right() + 1);
        Extent.bottom = std::max(Extent.bottom, b->geometry().bottom() + 1);
    }
    return Extent;
}

QImage TDiagramForm::RenderImage(bool withoutTexts)
{
    // The size has to be known before the image can be made, hence the extra pass. A margin of 20
    // pixels is added to the right and below: an extent of 300 by 200 gives 320 by 220. An empty
    // diagram still gives a usable image.
    const CanvasRect e = MeasureExtent();
    QImage image(std::max(1, e.right + 20), std::max(1, e.bottom + 20), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PainterCanvas canvas(painter);
    const bool mode = DiagramDraw.PictureMode;
    // PictureMode is global, so the earlier value is kept and put back after the drawing;
    // otherwise the next drawing, on screen or on paper, would run in this mode.
    DiagramDraw.PictureMode = true;
    DrawDiagram(canvas, false, !withoutTexts);
    DiagramDraw.PictureMode = mode;
    // Buttons as faces.
    for (QPushButton* b : {CalcButton, HelpButton, SaveButton, LoadButton, GotoDBtn, UpaLevelBtn})
        if (b->isVisibleTo(Page))
            b->render(&painter, b->pos());
    for (TPlotButton* b : PlotButtons)
        if (b->isVisibleTo(Page))
            b->render(&painter, b->pos());
    return image;
}

// Measures first, then takes the undo copy, then lets the records be scaled to the view. The
// widgets keep their old places until RefreshWidgets has made them anew from the changed records.
void TDiagramForm::FitToScreen(bool pictureOnly)
{
    const CanvasRect e = MeasureExtent();
    const QSize client = Scroller->viewport()->size();
    SaveUndo();
    FitDiagramToScreen(WindowIndex, e, client.width(), client.height(), pictureOnly);
    RefreshWidgets();
}

// ---- Activation and closing.

void TDiagramForm::FormActivate()
{
    TGForm::FormActivate();
    DiagramDraw.PictureScale = 1;
    // A drag, a selection or a chosen item does not outlive the change of windows: the button may
    // have been released elsewhere, and FormMouseMove would go on dragging at the next move.
    drag_ = Drag::None;
    CurrentItem = -1;
    FirstSelectedItem = -1;
    FirstSelected = -1;
    for (TDiagramTextRec& t : DiagramTextItems)
        if (t.WindowIndex() == WindowIndex)
            t.SetSelected(false);
    // A true result means that the boxes have to be made again; the positions of the edited item
    // are dropped with them, so that no later commit writes to an item that was open before.
    if (RefreshWindowInputs(WindowIndex)) {
        EditedItem = LastEditedItem = -1;
        SyncDropDowns();
    }
    EnableDropDowns();
    LayoutButtons();
    Page->update();
}

// What is typed is committed before the base class closes the window, while the field is still
// shown. If the closed window was an active child, the main window takes over.
void TDiagramForm::closeEvent(QCloseEvent* event)
{
    // Its pictures' decoders end with the window.
    StopPictureDecoding();
    UnloadHide();
    TGForm::closeEvent(event);
    if (!IsMainWindow() && gMain && ActiveChildWindow == this)
        gMain->Refocus();
}

// ---- The in-place edit.

void TDiagramForm::LoadShow()
{
    // Opens the in-place field over the item in CurrentItem, which the caller has to set
    // beforehand. An item with a drop-down does not use the field: the full entry chosen in its
    // box is copied to the item's text, from where UnloadHide takes it as the value.
    EditedItem = CurrentItem;
    if (EditedItem < 0 || EditedItem >= static_cast<int>(DiagramTextItems.size()))
        return;
    TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(EditedItem)];
    if (item.HasDropDown()) {
        for (TDropDown* d : DropDowns)
            if (d->position == EditedItem && d->currentIndex() >= 0)
                item.SetText(FromQString(d->currentData().toString()));
        return;
    }
    CanvasFont cf;
    cf.height = item.FontSize();
    UnpackStyleCode(item.StyleCode(), cf.bold, cf.italic, cf.underline);
    GetFontName(item.FontNumber(), cf.face);
    const QFont f = ToQFont(cf);
    theEdit->setFont(f);
    const QFontMetrics m(f);
    const QString text = ToQString(item.Text());
    const int a = m.horizontalAdvance(text), b = m.height(), c = m.horizontalAdvance(QLatin1Char(' '));
    editGuard_ = true;
    theEdit->setText(text);
    editGuard_ = false;
    const TSmallRect r = item.Bounds();
    // Lays the field over the value, to the right of the name and 3 pixels larger around. Bounds
    // at left 100, top 50, a name of 40, a text of 30 by 14 and a blank of 4 give the corners
    // (137, 47) and (180, 67), the last from 100 + 40 + 30 + 5 + 3 + 2 and 50 + 14 + 3.
    QRect g(QPoint(r.left + item.NameWidth() - 3, r.top - 3), QPoint(r.left + item.NameWidth() + a + 5 + 3 + c / 2, r.top + b + 3));
    theEdit->setGeometry(g);
    // In design mode the field is filled and placed but stays disabled and is not shown here, so
    // callers that need an open field have to test its visibility, as TypeIntoField does.
    if (DesignMode()) {
        theEdit->setEnabled(false);
        return;
    }
    theEdit->setEnabled(true);
    theEdit->show();
    theEdit->raise();
    theEdit->setFocus();
    theEdit->selectAll();
    CurrentItem = EditedItem;
}

// Tells the user why a value was not taken and opens the field again with its text selected. The
// box moves the focus, which can cause another commit of the same value, so a refusal within 1000
// ticks of the last message shows no second box. InputRefused stays set until a value passes, and
// keeps the loss of focus from committing meanwhile.
void TDiagramForm::ShowRefusal(const DiagramInputCheck& check)
{
    const std::uint32_t now = Now();
    if (now - LastMessageTick > 1000) {
        LastMessageTick = now;
        for (int k = 0; k < 3; ++k)
            SetMessageParam(k + 1, check.params[k]);
        ShowMessageBox(LoadMessageText(check.message), 0, true);
        Show();
        raise();
        if (EditedItem < 0)
            EditedItem = LastEditedItem;
        theEdit->show();
        theEdit->selectAll();
        theEdit->setFocus();
    }
    InputRefused = true;
}

// Commits the in-place edit and closes it. The single false result means that a typed value was
// refused and its field is still open; callers then give up what they were about to do. True means
// that nothing stands in the way, also when nothing was being edited.
bool TDiagramForm::UnloadHide()
{
    if (EditedItem < 0 || EditedItem >= static_cast<int>(DiagramTextItems.size())) {
        EditedItem = -1;
        return true;
    }
    LastEditedItem = EditedItem;
    TDiagramTextRec& item = DiagramTextItems[static_cast<std::size_t>(EditedItem)];
    // The position may be left over from an item that has no open field or is no input. There is
    // nothing to commit then; a drop-down keeps its position, the others lose it.
    if ((!theEdit->isVisible() && !item.HasDropDown()) || item.Kind() != dtInput) {
        if (!item.HasDropDown())
            EditedItem = -1;
        return true;
    }
    // A drop-down has no typed text to check. Its item text, which LoadShow took from the chosen
    // entry, is stored as a string value, and EditedItem stays set.
    if (item.HasDropDown()) {
        const std::string text = item.Text();
        item.SetValue(StoreStringValue(text));
        return true;
    }
    // The check comes before the value is stored, so a refused text leaves the item's value as it
    // was.
    if (DiagramItemVariable(item)) {
        const DiagramInputCheck check = CheckDiagramInput(item, FromQString(theEdit->text()));
        if (!check.ok) {
            if (check.message == 438)
                LastSolveSucceeded = 0;
            ShowRefusal(check);
            SoundBeep();
            return false;
        }
        LastMessageTick = Now();
        InputRefused = false;
        CommitDiagramInput(item, check.value);
        // The new value may be wider or narrower than the old one. Marking the right edge as not
        // measured makes the next drawing work out the width again; the left and top edges stay.
        TSmallRect b = item.Bounds();
        b.right = TDiagramTextRec::kNotMeasured;
        item.SetBounds(b);
    }
    if (InputRefused) {
        SoundBeep();
        return true;
    }
    LastEditedItem = EditedItem;
    EditedItem = -1;
    theEdit->hide();
    Page->setFocus();
    // Closing the field counts as a change of the document and puts the solution out of date,
    // without comparing the new value with the old one.
    MarkDocumentChanged();
    LastSolveSucceeded = 0;
    Page->update();
    return true;
}

// Enters a text as if the user had typed it, for callers without a keyboard. Emitting textEdited
// runs the handler of the constructor, so the document is marked and the field widened. The value
// is not committed yet; that is up to UnloadHide. The result is false for a bad position or when
// LoadShow opened no field, as for a drop-down.
bool TDiagramForm::TypeIntoField(int position, const std::string& text)
{
    if (position < 0 || position >= static_cast<int>(DiagramTextItems.size()))
        return false;
    CurrentItem = position;
    LoadShow();
    if (!theEdit->isVisible())
        return false;
    theEdit->selectAll();
    theEdit->insert(ToQString(text));
    Q_EMIT theEdit->textEdited(theEdit->text());
    return true;
}

// In run mode Tab goes through the inputs in list order, then the fixed buttons, then the program
// buttons, and begins again: with two fields, Calculate and Help the order is field 1, field 2,
// Calculate, Help, field 1. A field is committed before the focus leaves it, and a refused value
// keeps the focus there.
void TDiagramForm::RespondtoTabKey(bool backward)
{
    // In design mode Tab goes round the tool bar's buttons, so that items
    // and fields can be made without a mouse (Enter or Space presses the
    // button that has the focus); Shift+Tab goes round them the other way.
    if (DesignMode()) {
        std::vector<QToolButton*> tools = ToolBar->TabOrder();
        if (tools.empty())
            return;
        if (backward)
            std::reverse(tools.begin(), tools.end());
        const auto at = std::find(tools.begin(), tools.end(), focusWidget());
        // If no button of the bar has the focus the search ends at end(), and the first entry is
        // taken. Since the list is reversed for Shift+Tab, this is the first button forwards and
        // the last one backwards; the same expression wraps round after the final entry.
        QToolButton* next = at == tools.end() || at + 1 == tools.end() ? tools.front() : *(at + 1);
        next->setFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return;
    }
    std::vector<QWidget*> buttons;
    for (QPushButton* b : {CalcButton, HelpButton, SaveButton, LoadButton, GotoDBtn, UpaLevelBtn})
        if (b->isVisible() && b->isEnabled())
            buttons.push_back(b);
    for (TPlotButton* b : PlotButtons)
        if (b->isVisible() && b->isEnabled())
            buttons.push_back(b);
    QWidget* focused = QApplication::focusWidget();
    std::vector<int> inputs;
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
        const TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() == WindowIndex && t.Kind() == dtInput && !t.Hidden())
            inputs.push_back(static_cast<int>(k));
    }
    auto focusItem = [&](int position) {
        const TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(position)];
        CurrentItem = position;
        if (t.HasDropDown()) {
            for (TDropDown* d : DropDowns)
                if (d->position == position)
                    d->setFocus();
        } else {
            LoadShow();
        }
    };
    // The field that has the keys (its place among the inputs), committed
    // before the keys leave it; false when a refused value keeps them there.
    int field = -1;
    auto leaveField = [&] {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const int k = inputs[i];
            const TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(k)];
            bool here = false;
            if (t.HasDropDown()) {
                for (TDropDown* d : DropDowns)
                    if (d->position == k && d->hasFocus())
                        here = true;
            } else {
                // Found out before the commit, because UnloadHide hides the field and the test
                // would fail after it. The place in the ring would then be lost and Tab would
                // start again at the first field.
                here = k == CurrentItem && theEdit->isVisible();
                if (here && !UnloadHide())
                    return false;
            }
            if (here) {
                field = static_cast<int>(i);
                break;
            }
        }
        return true;
    };

    if (backward) {
        // The same ring the other way: from a button to the one before it,
        // from the first button to the last field, from a field to the one
        // before it, from the first field to the last button; from nowhere
        // to the last button.
        const auto at = std::find(buttons.begin(), buttons.end(), focused);
        if (at != buttons.end()) {
            // The test for the first button has to come before at - 1 is read, which would lie in
            // front of the vector.
            if (at != buttons.begin())
                (*(at - 1))->setFocus(Qt::BacktabFocusReason);
            else if (!inputs.empty())
                focusItem(inputs.back());
            else
                buttons.back()->setFocus(Qt::BacktabFocusReason);
            return;
        }
        if (!leaveField())
            return;
        if (field > 0)
            focusItem(inputs[static_cast<std::size_t>(field - 1)]);
        else if (!buttons.empty())
            buttons.back()->setFocus(Qt::BacktabFocusReason);
        else if (!inputs.empty())
            focusItem(inputs.back());
        return;
    }

    bool fromButton = false;
    const auto at = std::find(buttons.begin(), buttons.end(), focused);
    if (at != buttons.end()) {
        if (at + 1 != buttons.end()) {
            (*(at + 1))->setFocus();
            return;
        }
        fromButton = true;
    }
    // The focus is on a field or on nothing known. Leaving the field sets its place among the
    // inputs; -1 means that none had the focus.
    if (!fromButton) {
        if (!leaveField())
            return;
        // Neither a field nor a button has the keys (the drawing, its
        // scroll area as the tool bar closes, the window itself): Tab
        // starts at the first field.
        if (field < 0 && !inputs.empty()) {
            focusItem(inputs.front());
            return;
        }
        if (field >= 0 && field + 1 < static_cast<int>(inputs.size())) {
            focusItem(inputs[static_cast<std::size_t>(field + 1)]);
            return;
        }
    } else if (!inputs.empty()) {
        focusItem(inputs.front());
        return;
    }
    // Reached from the last field, and in a window without fields also from the last button or
    // from nowhere; in these cases the ring goes on at the first button.
    if (!buttons.empty())
        buttons.front()->setFocus();
}

// ---- Selection and editing.

void TDiagramForm::UnselectAll()
{
    // Besides the marks, this drops what hangs on the selection: the first selected item, to which
    // alignment refers, and the drag. It also ends a pending new line or box, so AddLine and
    // AddBox call it before they set their own drag mode.
    UnselectAllItems(WindowIndex);
    FirstSelectedItem = -1;
    FirstSelected = -1;
    EditedItem = EditedItem;
    drag_ = Drag::None;
    ToolBar->AlignButton->setEnabled(false);
    Page->update();
}

void TDiagramForm::doSelectAll()
{
    SelectAllItems(WindowIndex);
    ToolBar->AlignButton->setEnabled(SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 1);
    Page->update();
}

bool TDiagramForm::HasSelection() const
{
    return SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 0;
}

// To be called before the records are changed. There is one level, so the earlier copy is lost at
// once; a caller whose change comes to nothing resets gUndo, which leaves nothing to undo and does
// not bring the earlier copy back.
void TDiagramForm::SaveUndo()
{
    gUndo = std::make_unique<DiagramSnapshot>(TakeSnapshot());
}

bool TDiagramForm::CanUndo()
{
    return gUndo != nullptr;
}

// Exchanges the present state with the copy, so that a second call brings the undone change back.
// The positions of edited items are dropped, because the restored lists can be shorter, and the
// child windows are brought into line, because hot areas may have come or gone.
void TDiagramForm::Undo()
{
    if (!gUndo)
        return;
    DiagramSnapshot now = TakeSnapshot();
    RestoreSnapshot(*gUndo);
    *gUndo = std::move(now);
    EditedItem = LastEditedItem = CurrentItem = -1;
    theEdit->hide();
    SyncChildWindows();
    if (gMain)
        gMain->RefreshWidgets();
    for (TDiagramForm* c : gChildren)
        if (c)
            c->RefreshWidgets();
    MarkDocumentChanged();
}

// With a selection, puts a picture of it on the clipboard along with the private formats that
// Paste turns back into items. Without one it copies the entire window as PNG and SVG, leaving out
// the texts if Ctrl is held. The copy of a selection ends by clearing that selection.
void TDiagramForm::CopytoClip()
{
    platform::Clipboard& clipboard = *platform::Current().clipboard;
    DiagramDraw.PictureScale = 1;
    std::vector<TObjectItemRec> objects;
    std::vector<TDiagramTextRec> texts;
    for (const TObjectItemRec& o : DiagramObjectItems)
        if (o.WindowNumber() == WindowIndex && o.Selected())
            objects.push_back(o);
    for (const TDiagramTextRec& t : DiagramTextItems)
        if (t.WindowIndex() == WindowIndex && t.Selected())
            texts.push_back(t);
    const bool ctrl = platform::Current().keyboard->CtrlHeld();
    clipboard.Clear();
    if (objects.empty() && texts.empty()) {
        // A picture of the whole window.
        const QImage image = RenderImage(ctrl);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QByteArray svg;
        QBuffer svgBuffer(&svg);
        QSvgGenerator generator;
        generator.setOutputDevice(&svgBuffer);
        generator.setSize(image.size());
        generator.setViewBox(QRect(QPoint(0, 0), image.size()));
        {
            // The braces end the painter before the bytes are used: the generator writes the end
            // of the SVG document when painting ends, and svg would be incomplete before that.
            QPainter painter(&generator);
            PainterCanvas canvas(painter);
            const bool mode = DiagramDraw.PictureMode;
            DiagramDraw.PictureMode = true;
            DrawDiagram(canvas, false, !ctrl);
            DiagramDraw.PictureMode = mode;
        }
        clipboard.SetPictures({{"image/png", std::vector<std::uint8_t>(png.begin(), png.end())},
                               {"image/svg+xml", std::vector<std::uint8_t>(svg.begin(), svg.end())}});
        Page->update();
        return;
    }
    // The picture of the selection, then the private formats.
    {
        // The size comes from the extent of the last drawing pass; the image is cut down to the
        // selection further below.
        QImage image(std::max(1, Extent.right + 20), std::max(1, Extent.bottom + 20), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterCanvas canvas(painter);
        DiagramTarget target;
        target.canvas = &canvas;
        target.windowIndex = static_cast<std::int16_t>(WindowIndex);
        // The extent starts inside out, so that the first thing drawn sets all four edges and it
        // ends up tight around the selection.
        target.extent = {100000, 100000, -100000, -100000};
        const bool mode = DiagramDraw.PictureMode;
        DiagramDraw.PictureMode = true;
        DrawDiagramObjects(target, true, false);
        // Each text is drawn from a copy, so whatever the drawing writes into its record does not
        // get into the texts that are encoded for the clipboard.
        for (TDiagramTextRec t : texts)
            DrawTextItem(target, t);
        DiagramDraw.PictureMode = mode;
        painter.end();
        const QRect area = QRect(QPoint(std::max(0, target.extent.left), std::max(0, target.extent.top)),
                                 QPoint(target.extent.right, target.extent.bottom)).intersected(image.rect());
        const QImage cut = area.isValid() ? image.copy(area) : image;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        cut.save(&buffer, "PNG");
        clipboard.SetPictures({{"image/png", std::vector<std::uint8_t>(png.begin(), png.end())}});
    }
    // These texts are copies and know no list position, so the box that belongs to one is found by
    // equal bounds. Its present choice and width are stored in the copy, to go with it onto the
    // clipboard.
    for (TDiagramTextRec& t : texts)
        for (TDropDown* d : DropDowns)
            if (d->position >= 0 && DiagramTextItems[static_cast<std::size_t>(d->position)].Bounds() == t.Bounds()) {
                t.SetDropDownChoice(static_cast<std::int16_t>(d->currentIndex()));
                t.SetClipWidth(d->width());
            }
    if (!objects.empty())
        clipboard.SetPrivate(kDiagramObjectFormat, EncodeDiagramObjects(objects));
    if (!texts.empty())
        clipboard.SetPrivate(kDiagramTextFormat, EncodeDiagramTexts(texts));
    UnselectAll();
}

void TDiagramForm::DeletefromMenu()
{
    if (!HasSelection())
        return;
    SaveUndo();
    std::erase_if(DiagramObjectItems, [&](const TObjectItemRec& o) { return o.WindowNumber() == WindowIndex && o.Selected(); });
    std::erase_if(DiagramTextItems, [&](const TDiagramTextRec& t) { return t.WindowIndex() == WindowIndex && t.Selected(); });
    // Erasing moves the items behind the gap to lower positions, so remembered positions are
    // dropped at once; SyncDropDowns then gives the boxes their new ones.
    EditedItem = LastEditedItem = CurrentItem = FirstSelectedItem = FirstSelected = -1;
    theEdit->hide();
    MarkDocumentChanged();
    SyncDropDowns();
    UnselectAll();
}

void TDiagramForm::CuttoClip()
{
    // Without this test an empty selection would make CopytoClip put a picture of the window on
    // the clipboard, although nothing was cut.
    if (!HasSelection())
        return;
    // The copy clears the selection: remember what goes.
    std::vector<bool> texts(DiagramTextItems.size()), objects(DiagramObjectItems.size());
    for (std::size_t k = 0; k < DiagramTextItems.size(); ++k)
        texts[k] = DiagramTextItems[k].WindowIndex() == WindowIndex && DiagramTextItems[k].Selected();
    for (std::size_t k = 0; k < DiagramObjectItems.size(); ++k)
        objects[k] = DiagramObjectItems[k].WindowNumber() == WindowIndex && DiagramObjectItems[k].Selected();
    CopytoClip();
    // The marks can be put back by index, because the copy neither adds nor removes items.
    // DeletefromMenu then removes exactly what was copied and takes the undo copy.
    for (std::size_t k = 0; k < texts.size(); ++k)
        DiagramTextItems[k].SetSelected(texts[k]);
    for (std::size_t k = 0; k < objects.size(); ++k)
        DiagramObjectItems[k].SetSelected(objects[k]);
    DeletefromMenu();
}

// Looks for the program's own formats before pictures: a copied selection offers both, and this
// way it comes back as items that can be edited. Otherwise a picture from the clipboard becomes
// one picture object.
void TDiagramForm::Paste()
{
    platform::Clipboard& clipboard = *platform::Current().clipboard;
    const bool objects = clipboard.HasPrivate(kDiagramObjectFormat);
    const bool texts = clipboard.HasPrivate(kDiagramTextFormat);
    if (objects || texts) {
        std::vector<TObjectItemRec> newObjects;
        std::vector<TDiagramTextRec> newTexts;
        // A block that cannot be decoded counts as empty. If neither list has anything left, the
        // function returns before the undo copy is made and the diagram stays untouched.
        if (objects && !DecodeDiagramObjects(clipboard.GetPrivate(kDiagramObjectFormat), newObjects))
            newObjects.clear();
        if (texts && !DecodeDiagramTexts(clipboard.GetPrivate(kDiagramTextFormat), newTexts))
            newTexts.clear();
        if (newObjects.empty() && newTexts.empty())
            return;
        SaveUndo();
        UnselectAllItems(WindowIndex);
        for (TObjectItemRec& o : newObjects) {
            TSmallRect p = o.Points();
            // Ten pixels to the right and down, so that the pasted object does not lie exactly on
            // its original: a left edge of 20 becomes 30. The clipboard keeps the old place, so
            // pasting twice puts both copies on the same spot.
            o.SetPoints({static_cast<std::int16_t>(p.left + 10), static_cast<std::int16_t>(p.top + 10),
                         static_cast<std::int16_t>(p.right + 10), static_cast<std::int16_t>(p.bottom + 10)});
            MakeCorners(o);
            // The items join the window they are pasted into, whatever window they were copied
            // from, and are left selected so that they can be dragged at once.
            o.SetWindowNumber(static_cast<std::int16_t>(WindowIndex));
            o.SetSelected(true);
            DiagramObjectItems.push_back(std::move(o));
        }
        for (TDiagramTextRec& t : newTexts) {
            TSmallRect b = t.Bounds();
            b = {static_cast<std::int16_t>(b.left + 10), static_cast<std::int16_t>(b.top + 10),
                 static_cast<std::int16_t>(b.right + 10), static_cast<std::int16_t>(b.bottom + 10)};
            t.SetBounds(b);
            t.SetWindowIndex(static_cast<std::int16_t>(WindowIndex));
            t.SetSelected(true);
            DiagramTextItems.push_back(std::move(t));
        }
        ShowEmptyDiagramHint = false;
        MarkDocumentChanged();
        SyncDropDowns();
        ToolBar->AlignButton->setEnabled(SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 1);
        Page->update();
        return;
    }
    // A picture from another program becomes a picture object.
    std::vector<std::uint8_t> picture;
    // The first format with content wins, so the order is one of preference: metafiles and SVG,
    // which can be scaled, before the pixel formats.
    for (const char* type : {"image/x-emf", "image/emf", "image/x-wmf", "image/wmf", "image/svg+xml", "image/png",
                             "image/jpeg", "image/gif", "image/bmp"}) {
        picture = clipboard.GetPicture(type);
        if (!picture.empty())
            break;
    }
    if (picture.empty() || DetectPictureFormat(picture) == PictureFormat::Unknown)
        return;
    // A damaged metafile is turned down with the reason before the undo copy is made, so the
    // diagram and the present undo step stay as they are.
    if (DetectPictureFormat(picture) == PictureFormat::EnhancedMetafile) {
        if (const std::string damage = EnhancedMetafileDamage(picture); !damage.empty()) {
            ShowMessageBox("The enhanced metafile picture on the clipboard is damaged: " + damage +
                               "; it is not pasted.",
                           0, true);
            return;
        }
    }
    SaveUndo();
    TObjectItemRec o;
    o.SetObjectKind(okPicture);
    int w = 0, h = 0;
    PictureNaturalSize(picture, w, h);
    if (w <= 0 || h <= 0) {
        w = 200;
        h = 150;
    }
    // A header that claims more than the box's 16-bit corners hold, or more
    // pixels than a picture may take, gets a box the size of the window's
    // visible part, of its shape: its place, which says why it is not
    // drawn, is seen where it was pasted.
    if (w > 32767 - 20 || h > 32767 - 20 || std::int64_t{w} * h > kPicturePixelLimit) {
        // An example: a header of 64000 by 32000 in a view of 1040 by 840 leaves room for 1000 by
        // 800. The scales are 0.015625 and 0.025, the smaller one is taken, and the box becomes
        // 1000 by 500. The limits above allow for the offset of 20, so that 20 + w still fits 16
        // bits.
        const QSize view = Scroller->viewport()->size();
        const double room = std::max(200, view.width() - 40), roomHeight = std::max(150, view.height() - 40);
        const double scale = std::min(room / w, roomHeight / h);
        w = std::max(1, static_cast<int>(w * scale));
        h = std::max(1, static_cast<int>(h * scale));
    }
    o.SetPoints({20, 20, static_cast<std::int16_t>(20 + w), static_cast<std::int16_t>(20 + h)});
    o.SetWindowNumber(static_cast<std::int16_t>(WindowIndex));
    o.SetSelected(true);
    o.Picture = std::move(picture);
    MakeCorners(o);
    DiagramObjectItems.push_back(std::move(o));
    ShowEmptyDiagramHint = false;
    MarkDocumentChanged();
    Page->update();
}

void TDiagramForm::Clear()
{
    // An answer other than Yes leaves everything as it is. From the main window all diagram
    // windows are cleared, from a child only that one, and the undo copy covers both cases because
    // it holds the whole diagram.
    if (ShowMessageBox(LoadMessageText(400), 6, false) != platform::MsgButton::Yes)
        return;
    SaveUndo();
    if (IsMainWindow())
        ClearAllDiagramWindows();
    else
        ClearHotAreaWindow(WindowIndex);
    EditedItem = LastEditedItem = CurrentItem = -1;
    theEdit->hide();
    SyncChildWindows();
    RefreshWidgets();
}

// Moves the selection by one pixel per key. Each key press takes its own undo copy, a repeating
// key included, so Undo takes back the last pixel and not the entire way.
void TDiagramForm::ArrowKeys(int dx, int dy)
{
    if (!HasSelection())
        return;
    SaveUndo();
    MoveSelectedItems(WindowIndex, dx, dy, true, true);
    SyncDropDowns();
    Page->update();
}

// Changes the drawing order of a single selected item. An object has to have been hit before,
// because hitObject_ names it; a text is found by its mark. With one object and one text selected,
// the object is moved. The order is the list order, so the boxes need their positions renewed
// afterwards.
void TDiagramForm::StackOrder(StackMove move)
{
    if (SelectedObjectCount(WindowIndex) == 1 && hitObject_ >= 0) {
        SaveUndo();
        MoveObjectInStack(hitObject_, move);
    } else if (SelectedTextCount(WindowIndex) == 1) {
        for (std::size_t k = 0; k < DiagramTextItems.size(); ++k)
            if (DiagramTextItems[k].WindowIndex() == WindowIndex && DiagramTextItems[k].Selected()) {
                SaveUndo();
                MoveTextInStack(static_cast<int>(k), move);
                break;
            }
    }
    SyncDropDowns();
    Page->update();
}

void TDiagramForm::AlignButtonClick()
{
    const int n = SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex);
    if (n <= 1)
        return;
    int horizontal = 0, vertical = 0;
    if (!RunAlignDialog(n, horizontal, vertical))
        return;
    SaveUndo();
    // FirstSelected is the item the others are lined up with. It is an index into one of two
    // lists, and the last argument tells which: kind 2 means the objects, any other the texts.
    AlignSelectedItems(WindowIndex, horizontal, vertical, FirstSelected, FirstSelectedKind != 2);
    UnselectAll();
    SyncDropDowns();
}

// Only sets the mode: the object is made by FormMouseUp once the user has drawn it. The empty band
// says that the button has not gone down yet, which the move and release handlers test.
// UnselectAll has to come first, since it resets the drag mode.
void TDiagramForm::AddLine()
{
    if (DiagramDraw.Printing)
        return;
    UnselectAll();
    drag_ = Drag::NewLine;
    band_ = QRect();
    newKind_ = okLine;
    Page->setCursor(Qt::CrossCursor);
}

void TDiagramForm::AddBox(int kind)
{
    if (DiagramDraw.Printing)
        return;
    UnselectAll();
    drag_ = Drag::NewBox;
    band_ = QRect();
    newKind_ = kind;
    Page->setCursor(Qt::CrossCursor);
}

// ---- Hit tests.

int TDiagramForm::HitText(QPoint p) const
{
    // Goes from the last item to the first, because later items are drawn over earlier ones and
    // the click belongs to the one on top. Right and bottom edges do not count as inside. Hidden
    // items are passed over; -1 means no hit.
    for (std::size_t k = DiagramTextItems.size(); k-- > 0;) {
        const TDiagramTextRec& t = DiagramTextItems[k];
        if (t.WindowIndex() != WindowIndex || t.Hidden())
            continue;
        const TSmallRect b = t.Bounds();
        if (p.x() >= b.left && p.x() < b.right && p.y() >= b.top && p.y() < b.bottom)
            return static_cast<int>(k);
    }
    return -1;
}

// Finds the topmost object at a point and the part hit: 1 and 2 the ends of a line, 0 its body, 4
// to 7 the left, top, right and bottom handles, 3 a rectangle, 8 an ellipse, 9 another kind, -1
// nothing. Handles count on selected objects only. This is more than a test: hitting an unselected
// object without Shift clears the window's selection.
int TDiagramForm::OnObject(QPoint p, int& part)
{
    const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    auto inside = [&](const TSmallRect& r) {
        return r.right > r.left && p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
    };
    for (std::size_t k = DiagramObjectItems.size(); k-- > 0;) {
        TObjectItemRec& o = DiagramObjectItems[k];
        if (o.WindowNumber() != WindowIndex)
            continue;
        const TSmallRect pts = o.Points();
        if (o.ObjectKind() == okLine) {
            for (int h = 0; h < 2; ++h)
                if (o.Selected() && inside(o.Handle(h))) {
                    part = h + 1;
                    return static_cast<int>(k);
                }
            int l = std::min(pts.left, pts.right), r = std::max(pts.left, pts.right);
            int t = std::min(pts.top, pts.bottom), b = std::max(pts.top, pts.bottom);
            // A level or upright line has next to no height or width, so the search area is
            // widened: a line at y 50 is looked for from 48 to 52.
            if (r - l < 4) {
                l -= 2;
                r += 2;
            }
            if (b - t < 4) {
                t -= 2;
                b += 2;
            }
            if (p.x() < l || p.x() > r || p.y() < t || p.y() > b)
                continue;
            bool hit = false;
            // The height of the line at the pointer is worked out and may be 4 pixels off: for a
            // line from (0, 0) to (100, 50) and a pointer at (40, 23) it is 20, which is a hit. A
            // line no more than 2 pixels wide is compared by x instead, since the division would
            // fail or be far too coarse.
            if (std::abs(pts.right - pts.left) > 2) {
                const double y = pts.top + double(p.x() - pts.left) * (pts.bottom - pts.top) / (pts.right - pts.left);
                hit = std::abs(y - p.y()) <= 4;
            } else {
                hit = std::abs(p.x() - pts.left) <= 2;
            }
            if (hit) {
                if (!o.Selected() && !shift)
                    UnselectAllItems(WindowIndex);
                part = 0;
                return static_cast<int>(k);
            }
            continue;
        }
        for (int h = 0; h < 4; ++h)
            if (o.Selected() && inside(o.Handle(h))) {
                part = 4 + h;
                return static_cast<int>(k);
            }
        const QRect r = ToQRect(pts).normalized();
        bool hit = r.contains(p);
        if (hit && o.ObjectKind() == okEllipse) {
            // The corners of the surrounding rectangle do not belong to the ellipse. With radii of
            // 50 and 25, a point 30 and 15 off the centre gives 0.36 + 0.36 = 0.72 and is inside;
            // 40 and 20 give 1.28 and are outside.
            const double cx = r.center().x(), cy = r.center().y(), rx = r.width() / 2.0, ry = r.height() / 2.0;
            hit = rx > 0 && ry > 0 && std::pow((p.x() - cx) / rx, 2) + std::pow((p.y() - cy) / ry, 2) <= 1.0;
        }
        if (hit) {
            if (!o.Selected() && !shift)
                UnselectAllItems(WindowIndex);
            part = o.ObjectKind() == okRectangle ? 3 : o.ObjectKind() == okEllipse ? 8 : 9;
            return static_cast<int>(k);
        }
    }
    part = -1;
    return -1;
}

// ---- Mouse.

void TDiagramForm::EndDrags()
{
    drag_ = Drag::None;
    Page->unsetCursor();
}

// The order of the tests decides what a click means. An open field is committed first, and a
// refusal ends the click. A pending new line or box comes next, then, in design mode, the texts,
// then hot areas, then objects, and a click on empty ground begins a selection band. In run mode a
// hot area goes before a text beneath it.
void TDiagramForm::FormMouseDown(Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers mods)
{
    rightDown_ = false;
    if (DiagramDraw.Printing)
        return;
    const bool design = DesignMode();
    const bool ctrl = CtrlHeld(mods), shift = ShiftHeld(mods);
    if (button == Qt::RightButton) {
        // The point is kept for the menu's Properties entry, which arrives later and without a
        // place. In design mode the hit item is selected, and the menu opens if it is the only
        // one; with more selected, or nothing hit, the press works like a double click.
        lastPoint_ = p;
        rightDown_ = true;
        int part = -1;
        const int text = HitText(p);
        const int object = text < 0 ? OnObject(p, part) : -1;
        if (!design)
            return;
        if (text >= 0 && !DiagramTextItems[static_cast<std::size_t>(text)].Selected()) {
            UnselectAllItems(WindowIndex);
            DiagramTextItems[static_cast<std::size_t>(text)].SetSelected(true);
        }
        if (object >= 0) {
            hitObject_ = object;
            DiagramObjectItems[static_cast<std::size_t>(object)].SetSelected(true);
        }
        Page->update();
        if ((text >= 0 || object >= 0) && SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) <= 1)
            aPopUp->popup(Page->mapToGlobal(p));
        else
            FormDblClick(p, mods);
        return;
    }
    if (!UnloadHide()) {
        drag_ = Drag::None;
        CalculatingMark = false;
        return;
    }
    // FormDblClick sets this after it has shown a dialog, so that the press following it is
    // swallowed and does not begin a drag or a new selection.
    if (suppressNextDown_) {
        suppressNextDown_ = false;
        return;
    }
    // Start of a possible drag: later moves are measured from this point, and the time decides
    // whether it was a drag at all.
    lastPoint_ = downPoint_ = p;
    downTick_ = Now();
    if (drag_ == Drag::NewLine || drag_ == Drag::NewBox) {
        band_ = QRect(p, p);
        return;
    }
    drag_ = Drag::None;
    if (design) {
        const int text = HitText(p);
        if (text >= 0) {
            TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(text)];
            CurrentItem = text;
            if (FirstSelected < 0) {
                FirstSelected = text;
                FirstSelectedKind = 1;
            }
            // Ctrl switches the one item. A plain press on an unselected item drops the others,
            // but a press on a selected one keeps them, so that a group can be taken hold of at
            // any of its members.
            if (ctrl) {
                t.SetSelected(!t.Selected());
            } else {
                if (!t.Selected() && !shift)
                    UnselectAllItems(WindowIndex);
                t.SetSelected(true);
            }
            FirstSelectedItem = text;
            drag_ = Drag::Text;
            // Taken at the press, because the moves change the records at once. FormMouseUp drops
            // the copy again if the button was held too briefly for a move.
            SaveUndo();
            Page->setCursor(Qt::SizeAllCursor);
            ToolBar->AlignButton->setEnabled(SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 1);
            Page->update();
            return;
        }
        if (ctrl && shift) {
            drag_ = Drag::HotArea;
            band_ = QRect(p, p);
            return;
        }
    }
    const int hot = HotAreaAt(WindowIndex, p.x(), p.y(), design && ctrl && shift);
    if (hot > 0) {
        ShowHotAreaWindow(hot);
        return;
    }
    if (design) {
        int part = -1;
        const int object = OnObject(p, part);
        if (object >= 0) {
            TObjectItemRec& o = DiagramObjectItems[static_cast<std::size_t>(object)];
            if (FirstSelected < 0) {
                FirstSelected = object;
                FirstSelectedKind = 2;
            }
            if (ctrl)
                o.SetSelected(!o.Selected());
            else
                o.SetSelected(true);
            hitObject_ = object;
            hitPart_ = part;
            // Ctrl may just have taken the last object out of the selection. There is nothing to
            // drag then, and the next click may choose a new reference item.
            if (SelectedObjectCount(WindowIndex) == 0) {
                FirstSelected = -1;
            } else {
                drag_ = Drag::Objects;
                SaveUndo();
                Page->setCursor(part == 1 || part == 2 ? Qt::SizeAllCursor
                                : part == 4 || part == 6 ? Qt::SizeHorCursor
                                : part == 5 || part == 7 ? Qt::SizeVerCursor
                                                         : Qt::ClosedHandCursor);
            }
            ToolBar->AlignButton->setEnabled(SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 1);
            Page->update();
            return;
        }
    }
    // In design mode a text that was hit has already returned above, so a hit here belongs to run
    // mode: a typed input opens its field, other items are just remembered as the current one.
    const int text = HitText(p);
    if (text >= 0) {
        CurrentItem = text;
        UnselectAllItems(WindowIndex);
        const TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(text)];
        if (t.Kind() == dtInput && !t.HasDropDown() && !t.Selected() && !(text == EditedItem && theEdit->isVisible())) {
            EditedItem = text;
            LoadShow();
        }
        Page->update();
        return;
    }
    UnselectAllItems(WindowIndex);
    if (design) {
        drag_ = Drag::Band;
        band_ = QRect(p, p);
    }
    Page->update();
}

// What a move does depends on the drag mode set at the press: it stretches a band, shapes a new
// line or box, or moves and resizes the selection. Without a drag it looks after the cursor and
// the hints.
void TDiagramForm::FormMouseMove(QPoint p, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    if (DiagramDraw.Printing)
        return;
    const bool shift = ShiftHeld(mods);
    switch (drag_) {
    case Drag::HotArea:
    case Drag::Band:
        band_ = QRect(downPoint_, p);
        Page->update();
        return;
    case Drag::NewLine:
    case Drag::NewBox:
        if (!(buttons & Qt::LeftButton) || band_.isNull())
            return;
        {
            QPoint end = p;
            const int dx = p.x() - downPoint_.x(), dy = p.y() - downPoint_.y();
            // Shift turns the line to the nearest of level, upright or diagonal. An offset of
            // (100, 30) becomes level, since 2 * 30 is less than 100; (100, 70) is neither flat
            // nor steep enough and becomes (100, 100). The sign keeps the diagonal in the
            // direction of the pointer.
            if (shift && drag_ == Drag::NewLine) {
                if (std::abs(dy) * 2 < std::abs(dx))
                    end.setY(downPoint_.y());
                else if (std::abs(dx) * 2 < std::abs(dy))
                    end.setX(downPoint_.x());
                else
                    end.setY(downPoint_.y() + (end.x() - downPoint_.x()) * ((dx * dy) >= 0 ? 1 : -1));
            } else if (shift) {
                // Shift makes width and height equal, taking the smaller of the two: an offset of
                // (30, 50) gives (30, 30).
                if (std::abs(dx) < std::abs(dy))
                    end.setY(downPoint_.y() + dx);
                else
                    end.setX(downPoint_.x() + dy);
            }
            band_ = QRect(downPoint_, end);
        }
        Page->update();
        return;
    case Drag::Text:
    case Drag::Objects:
        // The button has to be held for more than 250 ticks before anything moves, so a quick
        // click with an unsteady hand just selects.
        if (!DesignMode() || Now() - downTick_ <= 250)
            return;
        {
            const int dx = p.x() - downPoint_.x(), dy = p.y() - downPoint_.y();
            // A single object is treated by the part that was hit, which allows resizing as well
            // as moving. With several objects selected the handles have no meaning and the whole
            // group is moved.
            if (drag_ == Drag::Objects && SelectedObjectCount(WindowIndex) <= 1 && hitObject_ >= 0 &&
                hitObject_ < static_cast<int>(DiagramObjectItems.size())) {
                TObjectItemRec& o = DiagramObjectItems[static_cast<std::size_t>(hitObject_)];
                TSmallRect r = o.Points();
                auto s16 = [](int v) { return static_cast<std::int16_t>(v); };
                switch (hitPart_) {
                case 1:
                case 2: {
                    QPoint m = p;
                    // The end that is not dragged stays fixed and is the point Shift snaps to. ddy
                    // is measured upwards, which is why the sign works out opposite to that for a
                    // new line: with the fixed end at (0, 0), a pointer at (100, 70) gives (100,
                    // 100) here too.
                    const int ex = hitPart_ == 1 ? r.right : r.left, ey = hitPart_ == 1 ? r.bottom : r.top;
                    if (shift) {
                        const int ddx = m.x() - ex, ddy = ey - m.y();
                        if (std::abs(ddy) * 2 < std::abs(ddx))
                            m.setY(ey);
                        else if (std::abs(ddx) * 2 < std::abs(ddy))
                            m.setX(ex);
                        else
                            m.setY(ey + (ex - m.x()) * ((ddx * ddy) >= 0 ? 1 : -1));
                    }
                    if (hitPart_ == 1) {
                        r.left = s16(m.x());
                        r.top = s16(m.y());
                    } else {
                        r.right = s16(m.x());
                        r.bottom = s16(m.y());
                    }
                    break;
                }
                case 4:
                case 6:
                    (hitPart_ == 4 ? r.left : r.right) = s16(p.x());
                    // Shift makes a square by letting the bottom follow: left 10, right 60 and top
                    // 20 give a bottom of 70. For the top and bottom handles the right edge
                    // follows in the same way.
                    if (shift)
                        r.bottom = s16(r.top + r.right - r.left);
                    break;
                case 5:
                case 7:
                    (hitPart_ == 5 ? r.top : r.bottom) = s16(p.y());
                    if (shift)
                        r.right = s16(r.left + r.bottom - r.top);
                    break;
                default:
                    r = {s16(r.left + dx), s16(r.top + dy), s16(r.right + dx), s16(r.bottom + dy)};
                    break;
                }
                o.SetPoints(r);
                // Lines get their corners during the drag. The other kinds get theirs in
                // FormMouseUp, when the final shape is known.
                if (o.ObjectKind() == okLine)
                    MakeCorners(o);
            } else {
                MoveSelectedItems(WindowIndex, dx, dy, true, false);
            }
            if (drag_ == Drag::Text || SelectedTextCount(WindowIndex) > 0) {
                for (TDiagramTextRec& t : DiagramTextItems)
                    if (t.WindowIndex() == WindowIndex && t.Selected() && t.Movable()) {
                        TSmallRect b = t.Bounds();
                        int left = b.left + dx, top = b.top + dy;
                        // An edge that is not measured yet is a mark and not a coordinate, so it
                        // must not be shifted. For measured texts the size is kept and only the
                        // place is held at 0: bounds from 3 to 43 moved by -5 become 0 to 40.
                        const int w = b.right == TDiagramTextRec::kNotMeasured ? -1 : b.right - b.left;
                        const int h = b.bottom == TDiagramTextRec::kNotMeasured ? -1 : b.bottom - b.top;
                        left = std::max(0, left);
                        top = std::max(0, top);
                        b = {static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                             static_cast<std::int16_t>(w < 0 ? TDiagramTextRec::kNotMeasured : left + w),
                             static_cast<std::int16_t>(h < 0 ? TDiagramTextRec::kNotMeasured : top + h)};
                        t.SetBounds(b);
                    }
            }
            // The next move is measured from here. Otherwise the way since the press would be
            // added again each time: a pointer at 5 and then at 8 pixels would shift the item by
            // 13.
            downPoint_ = p;
            MarkDocumentChanged();
            SyncDropDowns();
            Page->update();
        }
        return;
    default:
        break;
    }
    // Hints: variable names over fields in design mode, hot-area names.
    const int hot = HotAreaAt(WindowIndex, p.x(), p.y(), false);
    if (hot > 0) {
        Page->setCursor(Qt::PointingHandCursor);
        if (DesignMode())
            Page->setToolTip(ToQString(HotAreaList[static_cast<std::size_t>(hot - 1)].Name()));
        return;
    }
    Page->unsetCursor();
    QString hint;
    if (DesignMode()) {
        const int text = HitText(p);
        if (text >= 0) {
            const TDiagramTextRec& t = DiagramTextItems[static_cast<std::size_t>(text)];
            if (t.Kind() == dtInput || t.Kind() == dtOutput) {
                const TVariableRec* v = DiagramItemVariable(t);
                // A field without a variable behind it shows question marks, so that it stands out
                // when the pointer passes over it in design mode.
                hint = v ? ToQString(v->name) : QStringLiteral("????");
            }
        }
    }
    Page->setToolTip(hint);
}

void TDiagramForm::FormMouseUp(Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers mods)
{
    if (button != Qt::LeftButton)
        return;
    // The drag is over before anything else happens. The boxes opened below let events through,
    // and a mouse move arriving then would otherwise go on dragging.
    const Drag was = drag_;
    drag_ = Drag::None;
    Page->unsetCursor();
    switch (was) {
    case Drag::HotArea: {
        const QRect r = QRect(downPoint_, p).normalized();
        Page->update();
        // A click or a tiny slip makes no hot area: 7 by 7 pixels are 49 and too small, 5 by 10
        // are just enough.
        if (r.width() * r.height() < 50)
            return;
        // Overlapping areas are allowed, but every overlap has to be confirmed by name, and one
        // answer other than Yes ends the whole attempt. Areas on other windows do not matter.
        for (const THotAreaRec& h : HotAreaList) {
            if (h.ParentIndex() != WindowIndex)
                continue;
            const TLongRect a = h.Area();
            if (r.intersects(QRect(QPoint(a.left, a.top), QPoint(a.right - 1, a.bottom - 1)))) {
                SetMessageParam(1, h.Name());
                if (ShowMessageBox(LoadMessageText(401), 6, false) != platform::MsgButton::Yes)
                    return;
            }
        }
        std::string name;
        if (!AskText(LoadMessageText(444), "Name: ", name))
            return;
        // Takes off leading blanks. A name made of blanks alone becomes empty, and then no hot
        // area is made.
        name.erase(0, name.find_first_not_of(' ') == std::string::npos ? name.size() : name.find_first_not_of(' '));
        if (name.empty())
            return;
        // The undo copy is taken only after all questions are answered, so a cancelled attempt
        // does not cost the user the earlier undo step. SyncChildWindows then makes the window for
        // the new entry.
        SaveUndo();
        AddHotArea(name, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, WindowIndex);
        SyncChildWindows();
        Page->update();
        return;
    }
    case Drag::Band: {
        // Selects what lies entirely inside the band; touching it is not enough. The first item
        // found becomes the reference for alignment if there is none yet, and texts are looked
        // through before objects.
        const QRect r = QRect(downPoint_, p).normalized();
        for (std::size_t k = 0; k < DiagramTextItems.size(); ++k) {
            TDiagramTextRec& t = DiagramTextItems[k];
            if (t.WindowIndex() == WindowIndex && !t.Hidden() && r.contains(ToQRect(t.Bounds()))) {
                t.SetSelected(true);
                if (FirstSelected < 0) {
                    FirstSelected = static_cast<int>(k);
                    FirstSelectedKind = 1;
                }
            }
        }
        for (std::size_t k = 0; k < DiagramObjectItems.size(); ++k) {
            TObjectItemRec& o = DiagramObjectItems[k];
            if (o.WindowNumber() == WindowIndex && r.contains(ToQRect(o.Points()).normalized())) {
                o.SetSelected(true);
                if (FirstSelected < 0) {
                    FirstSelected = static_cast<int>(k);
                    FirstSelectedKind = 2;
                }
            }
        }
        ToolBar->AlignButton->setEnabled(SelectedTextCount(WindowIndex) + SelectedObjectCount(WindowIndex) > 1);
        Page->update();
        return;
    }
    case Drag::NewLine:
    case Drag::NewBox: {
        // The mode was set but no press was seen on the page, so there is no shape to make.
        if (band_.isNull())
            return;
        SaveUndo();
        TObjectItemRec o;
        const TObjectItemRec* model = nullptr;
        // A new shape takes its look from the last one of its kind in the list, as there is no
        // break in the loop. For a line any window will do, for a box it has to be this one. A
        // copied picture is dropped, and the place, window and selection are set anew below.
        for (const TObjectItemRec& e : DiagramObjectItems)
            if (e.ObjectKind() == newKind_ && (newKind_ == okLine || e.WindowNumber() == WindowIndex))
                model = &e;
        if (model) {
            o = *model;
            o.Picture.clear();
        } else {
            o.SetObjectKind(static_cast<std::uint8_t>(newKind_));
            o.SetLineWidth(1);
            o.SetLineColor(StoredColorFromRGB(kBlack));
            o.SetFillColor(StoredColorFromRGB(kWhite));
            o.SetRounding(newKind_ == okLine ? 3 : 0);
            o.SetSingleArrow(true);
        }
        o.SetSelected(false);
        o.SetWindowNumber(static_cast<std::int16_t>(WindowIndex));
        // left + width - 1 is the right corner even for a band drawn backwards: from 10 to 5 the
        // width is -4, and 10 - 4 - 1 gives 5 again. A line thus keeps its direction, while boxes
        // are put in order and get exclusive edges.
        TSmallRect r{static_cast<std::int16_t>(band_.left()), static_cast<std::int16_t>(band_.top()),
                     static_cast<std::int16_t>(band_.left() + band_.width() - 1),
                     static_cast<std::int16_t>(band_.top() + band_.height() - 1)};
        if (newKind_ != okLine)
            r = FromQRect(band_.normalized());
        o.SetPoints(r);
        MakeCorners(o);
        DiagramObjectItems.push_back(std::move(o));
        ShowEmptyDiagramHint = false;
        MarkDocumentChanged();
        band_ = QRect();
        Page->update();
        return;
    }
    case Drag::Text:
    case Drag::Objects:
        for (TObjectItemRec& o : DiagramObjectItems)
            if (o.WindowNumber() == WindowIndex && o.Selected())
                MakeCorners(o);
        if (Now() - downTick_ <= 250)
            gUndo.reset();  // nothing moved
        Page->update();
        return;
    default:
        break;
    }
}

// In design mode, opens the dialog for what lies under the pointer: a text first, then an object,
// or a hot area if Ctrl and Shift are held. With nothing there, selected texts open the text
// dialog, two or more of them together; without any, the fit to the screen is offered, and Ctrl is
// passed on to it. The menu and the right button come here too.
void TDiagramForm::FormDblClick(QPoint p, Qt::KeyboardModifiers mods)
{
    if (!DesignMode())
        return;
    const bool ctrlShift = CtrlHeld(mods) && ShiftHeld(mods);
    if (!ctrlShift) {
        const int text = HitText(p);
        if (text >= 0) {
            CurrentItem = text;
            UnloadHide();
            OpenTextDialog(text, false);
            suppressNextDown_ = true;
            Page->update();
            return;
        }
        int part = -1;
        const int object = OnObject(p, part);
        if (object >= 0) {
            DiagramObjectItems[static_cast<std::size_t>(object)].SetSelected(true);
            Page->update();
            // The dialog works on the record in the list itself, so the copy has to be made
            // beforehand. After Cancel it is dropped, as there is nothing to take back.
            SaveUndo();
            if (EditObjectItem(*this, DiagramObjectItems[static_cast<std::size_t>(object)]))
                MarkDocumentChanged();
            else
                gUndo.reset();
            UnselectAll();
            // A dialog opened with the right button has no second left press behind it, so there
            // is nothing to swallow.
            if (!rightDown_)
                suppressNextDown_ = true;
            return;
        }
    } else {
        const int hot = HotAreaAt(WindowIndex, p.x(), p.y(), true);
        if (hot > 0) {
            OpenHotAreaDialog(hot);
            Page->update();
            return;
        }
    }
    if (SelectedTextCount(WindowIndex) > 0 && FirstSelectedItem >= 0) {
        OpenTextDialog(FirstSelectedItem, SelectedTextCount(WindowIndex) >= 2);
    } else if (ShowMessageBox(LoadMessageText(445), 2, false) == platform::MsgButton::OK) {
        FitToScreen(platform::Current().keyboard->CtrlHeld());
    }
    Page->update();
}

void TDiagramForm::FormKeyDown(QKeyEvent* e)
{
    if (DiagramDraw.Printing)
        return;
    // Escape and the outline of the hot areas work in run mode as well, so they come before the
    // test for design mode.
    if (e->key() == Qt::Key_Escape)
        StopPictureDecoding();
    const auto mods = e->modifiers();
    if (CtrlHeld(mods) && ShiftHeld(mods)) {
        hotOutline_ = true;
        Page->update();
    }
    if (!DesignMode())
        return;
    switch (e->key()) {
    case Qt::Key_Left: ArrowKeys(-1, 0); break;
    case Qt::Key_Up: ArrowKeys(0, -1); break;
    case Qt::Key_Right: ArrowKeys(1, 0); break;
    case Qt::Key_Down: ArrowKeys(0, 1); break;
    case Qt::Key_Delete:
        if (!DistributableMode)
            DeletefromMenu();
        break;
    default: break;
    }
}

void TDiagramForm::FormKeyUp(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Control || e->key() == Qt::Key_Shift) && hotOutline_) {
        hotOutline_ = false;
        Page->update();
    }
}

// Receives the events of three kinds of widget before they do: the view of the scroll area, the
// in-place field and the fixed buttons. True swallows an event, false lets the widget go on with
// it; events of other widgets pass through untouched.
bool TDiagramForm::eventFilter(QObject* watched, QEvent* event)
{
    if (Scroller && watched == Scroller->viewport()) {
        if (event->type() == QEvent::Resize && Page)
            SetScrolls();
        return false;
    }
    if (watched == theEdit) {
        // Leaving the field commits it. A popup menu or a change to another program takes the
        // focus just for a while, so the field stays open then, and after a refusal it waits for a
        // better value. The commit is queued, so that it hides the field and moves the focus only
        // after this focus change is complete.
        if (event->type() == QEvent::FocusOut && theEdit->isVisible() && !InputRefused) {
            auto* focus = static_cast<QFocusEvent*>(event);
            if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason)
                QMetaObject::invokeMethod(this, [this] { UnloadHide(); }, Qt::QueuedConnection);
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                RespondtoTabKey(key->key() == Qt::Key_Backtab);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                UnloadHide();
                return true;
            }
        }
        return false;
    }
    auto* button = qobject_cast<QPushButton*>(watched);
    if (!button)
        return false;
    const bool fixed = button == CalcButton || button == HelpButton || button == SaveButton || button == LoadButton ||
                       button == GotoDBtn || button == UpaLevelBtn;
    if (!fixed)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton) {
            if (DesignMode() && !DistributableMode)
                FixedButtonRightClick(button);
            return true;
        }
        // Swallowed, so the button does not go down and no click arises from a drag. The moves
        // that follow shift the widget by the way the pointer has gone since the last one.
        if (m->button() == Qt::LeftButton && DesignMode()) {
            draggedButton_ = button;
            buttonGrab_ = m->globalPosition().toPoint();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::MouseMove && draggedButton_ == button) {
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint now = m->globalPosition().toPoint();
        button->move(button->pos() + (now - buttonGrab_));
        buttonGrab_ = now;
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (draggedButton_ == button) {
            draggedButton_ = nullptr;
            // Up to now just the widget has moved. The copy is taken before the new place goes
            // into the record, so it holds the old one.
            SaveUndo();
            if (TDiagramTextRec* r = FixedRecord(button)) {
                r->SetBounds(FromQRect(button->geometry()));
            } else if (!IsMainWindow()) {
                // Home and Up a Level share one record: Bounds is the place of Home, SavedBounds
                // that of Up a Level. A left edge other than 0 also tells FormResize to leave the
                // button where it was put.
                THotAreaRec& h = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)];
                if (button == GotoDBtn)
                    h.HomeUp.SetBounds(FromQRect(button->geometry()));
                else
                    h.HomeUp.SetSavedBounds(FromQRect(button->geometry()));
            }
            MarkDocumentChanged();
            Page->update();
            return true;
        }
        // In run mode the action starts at the release, and only if the pointer is still on the
        // button, so a press can be taken back by moving away. False lets the button come up by
        // itself.
        if (m->button() == Qt::LeftButton && !DesignMode() && button->rect().contains(m->position().toPoint()))
            FixedButtonAction(button);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            RespondtoTabKey(key->key() == Qt::Key_Backtab);
            return true;
        }
    }
    return false;
}

// The button pointer can wait in the queue, since the fixed buttons live as long as their window.
// The window is the context object of the call, so Qt drops the call if the window is destroyed
// before it runs.
void TDiagramForm::FixedButtonAction(QPushButton* button)
{
    // The action after the event that asked for it has been handled.
    QMetaObject::invokeMethod(this, [this, button] {
        // The window stays while its action lets events through.
        const qt::InUse held(this);
        if (button == CalcButton)
            CalcButtonAction();
        else if (button == HelpButton)
            HelpButtonAction();
        else if (button == SaveButton)
            SaveButtonAction();
        else if (button == LoadButton)
            LoadButtonAction();
        else if (button == GotoDBtn)
            GotoDBtnClick();
        else if (button == UpaLevelBtn)
            UpaLevelBtnClick();
    }, Qt::QueuedConnection);
}

// Presses a button from code under the conditions a user would meet: run mode, visible and
// enabled. A program button has finished its action when this returns; a fixed button's action is
// only queued and runs from the event loop.
void TDiagramForm::PressButton(QPushButton* button)
{
    if (DesignMode() || !button || !button->isVisible() || !button->isEnabled())
        return;
    if (auto* program = qobject_cast<TPlotButton*>(button)) {
        // As a click does (on the press): the button and its window stay
        // while the action lets events through.
        const qt::InUse heldButton(program), heldWindow(this);
        program->setDown(true);
        ProgramButtonAction(program->position);
        program->setDown(false);
        return;
    }
    if (button == CalcButton || button == HelpButton || button == SaveButton || button == LoadButton ||
        button == GotoDBtn || button == UpaLevelBtn)
        FixedButtonAction(button);
}

// Writes the present place of a button's widget to whatever record holds it: the button list, the
// window's own record, or the shared one of Home and Up a Level. No undo copy is taken here, so a
// caller that wants one has to make it before.
void TDiagramForm::StoreButtonPlace(QPushButton* button)
{
    if (auto* program = qobject_cast<TPlotButton*>(button)) {
        if (program->position >= 0 && program->position < static_cast<int>(DiagramButtonList.size()))
            DiagramButtonList[static_cast<std::size_t>(program->position)].SetBounds(FromQRect(button->geometry()));
    } else if (TDiagramTextRec* r = FixedRecord(button)) {
        r->SetBounds(FromQRect(button->geometry()));
    } else if (!IsMainWindow() && WindowIndex <= static_cast<int>(HotAreaList.size())) {
        THotAreaRec& h = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)];
        if (button == GotoDBtn)
            h.HomeUp.SetBounds(FromQRect(button->geometry()));
        else if (button == UpaLevelBtn)
            h.HomeUp.SetSavedBounds(FromQRect(button->geometry()));
    }
    MarkDocumentChanged();
}

// Opens the dialogs of Calculate and Help; for the other four it asks for a new caption and widens
// the button where needed. The title numbers are those of the message texts.
void TDiagramForm::FixedButtonRightClick(QPushButton* button)
{
    if (button == CalcButton) {
        CalcButtonSetup();
        return;
    }
    if (button == HelpButton) {
        HelpButtonSetup(true);
        return;
    }
    int title = 0;
    if (button == SaveButton)
        title = 632;
    else if (button == LoadButton)
        title = 633;
    else if (button == GotoDBtn)
        title = 637;
    else
        title = 638;
    std::string caption = FromQString(button->text());
    if (!AskText(LoadMessageText(title), LoadMessageText(631), caption))
        return;
    SaveUndo();
    // Measuring a caption needs a canvas, and an image of one pixel will do, because nothing is
    // kept from it.
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const int width = SizeButtonCaption(canvas, caption, !button->icon().isNull());
    // Widens the button for the new caption but does not narrow it: 75 pixels become 90 if the
    // caption needs that, and stay 75 if it needs 50. The flag chooses the second place in the
    // record, the one of Up a Level.
    auto grow = [&](TDiagramTextRec& r, bool second) {
        TSmallRect b = second ? r.SavedBounds() : r.Bounds();
        if (b.right - b.left < width)
            b.right = static_cast<std::int16_t>(b.left + width);
        second ? r.SetSavedBounds(b) : r.SetBounds(b);
    };
    if (TDiagramTextRec* r = FixedRecord(button)) {
        // An empty caption is the way to remove the Save button; the tool bar's button brings it
        // back.
        if (button == SaveButton && caption.empty())
            r->SetHidden(true);
        r->SetText(caption);
        grow(*r, false);
    } else if (!IsMainWindow()) {
        THotAreaRec& h = HotAreaList[static_cast<std::size_t>(WindowIndex - 1)];
        // Both captions are kept in one text, separated by the character 1, so changing one means
        // reading the other and writing both.
        const std::string home = button == GotoDBtn ? caption : h.HomeCaption();
        const std::string up = button == UpaLevelBtn ? caption : h.UpCaption();
        h.HomeUp.SetText(home + '\x01' + up);
        // A left edge of 0 means that the button still follows the corner of the window. It gets
        // its present place as a fixed one before it is widened, so it stays where the user saw
        // it.
        if (button == GotoDBtn && h.HomeUp.Bounds().left == 0)
            h.HomeUp.SetBounds(FromQRect(GotoDBtn->geometry()));
        if (button == UpaLevelBtn && h.HomeUp.SavedBounds().left == 0)
            h.HomeUp.SetSavedBounds(FromQRect(UpaLevelBtn->geometry()));
        grow(h.HomeUp, button == UpaLevelBtn);
    }
    MarkDocumentChanged();
    LayoutButtons();
}

// ---- Hot areas.

void TDiagramForm::ShowHotAreaWindow(int hotArea)
{
    if (hotArea < 1 || hotArea > static_cast<int>(HotAreaList.size()))
        return;
    // Makes sure that the window exists before it is looked up, since the list of hot areas may
    // have changed since the last call. The number counts from 1; others are turned away above.
    SyncChildWindows();
    TDiagramForm* child = WindowOf(hotArea);
    if (!child)
        return;
    child->ParentWindowIndex = HotAreaList[static_cast<std::size_t>(hotArea - 1)].ParentIndex();
    child->RefreshWidgets();
    child->Refocus();
}

// The dialog is given only the number and changes the list itself, so the undo copy comes first
// and is dropped after Cancel. A deleted hot area shifts those behind it, which is why the windows
// are matched again.
void TDiagramForm::OpenHotAreaDialog(int hotArea)
{
    SaveUndo();
    const HotAreaDialogResult result = RunHotAreaDialog(*this, hotArea);
    if (result == HotAreaDialogResult::Cancelled) {
        gUndo.reset();
        return;
    }
    SyncChildWindows();
    RefreshWidgets();
}

// The dialog edits the text list directly, and a position of -1 stands for a new item. False means
// that the list was not changed, so the copy taken before goes away. The boxes are made anew in
// any case, because items may have been added, removed or changed in kind.
void TDiagramForm::OpenTextDialog(int position, bool multiple)
{
    SaveUndo();
    if (!RunDiagramTextDialog(*this, position, multiple))
        gUndo.reset();
    // The hint stays only if it was on and the diagram is still empty; this line can switch it off
    // but not on.
    ShowEmptyDiagramHint = ShowEmptyDiagramHint && DiagramTextItems.empty() && DiagramObjectItems.empty();
    EditedItem = LastEditedItem = -1;
    SyncDropDowns();
    UnselectAll();
    FormResize();
    Page->update();
}

// ---- Buttons of the tool bar.

void TDiagramForm::MakeCalcButtonClick()
{
    SaveUndo();
    TDiagramTextRec& r = DiagramWindows[static_cast<std::size_t>(WindowIndex)].CalculateButton;
    r.SetHidden(!r.Hidden());
    if (!r.Hidden()) {
        TSmallRect b = r.Bounds();
        const QSize client = Scroller->viewport()->size();
        int w = std::max(b.right - b.left, 75);
        // A button shown again after the window has become smaller is brought back into view: with
        // a client width of 400 and a button 75 wide, a left edge of 600 becomes 325.
        if (b.left > client.width()) {
            b.left = static_cast<std::int16_t>(std::max(0, client.width() - w));
        }
        if (b.top > client.height())
            b.top = static_cast<std::int16_t>(std::max(0, client.height() - 25));
        b.left = std::max<std::int16_t>(0, b.left);
        b.top = std::max<std::int16_t>(0, b.top);
        b.right = static_cast<std::int16_t>(b.left + w);
        b.bottom = static_cast<std::int16_t>(b.top + 25);
        r.SetBounds(b);
    }
    MarkDocumentChanged();
    LayoutButtons();
    Page->update();
}

void TDiagramForm::MakeSaveButtonClick()
{
    // Save and Load have one record each for the whole diagram and stand on the main window; from
    // a child this does nothing.
    if (!IsMainWindow())
        return;
    SaveUndo();
    DiagramSaveButton.SetHidden(!DiagramSaveButton.Hidden());
    MarkDocumentChanged();
    LayoutButtons();
}

void TDiagramForm::MakeLoadButtonClick()
{
    if (!IsMainWindow())
        return;
    SaveUndo();
    DiagramLoadButton.SetHidden(!DiagramLoadButton.Hidden());
    MarkDocumentChanged();
    LayoutButtons();
}

// Works as a switch. A print button of this window is removed, with its caption and place
// remembered; without one, a new button is made from what was remembered. The caption is cut to 30
// characters on the way.
void TDiagramForm::MakePrintButtonClick()
{
    SaveUndo();
    for (std::size_t k = 0; k < DiagramButtonList.size(); ++k) {
        const TDiagramTextRec& b = DiagramButtonList[k];
        if (b.Kind() == dbPrint && ButtonWindow(b) == WindowIndex) {
            printCaptionLeft_ = b.Bounds().left;
            printCaptionTop_ = b.Bounds().top;
            printCaption_ = RecordCaption(b).substr(0, 30);
            DiagramButtonList.erase(DiagramButtonList.begin() + static_cast<std::ptrdiff_t>(k));
            MarkDocumentChanged();
            LayoutButtons();
            return;
        }
    }
    TDiagramTextRec b = NewProgramButton(2, WindowIndex);
    SetButtonTag(b, 0);
    SetButtonImage(b, 1);
    b.SetText(printCaption_);
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const int width = SizeButtonCaption(canvas, printCaption_, true);
    int left = 10, top = 10;
    // Without a remembered place the button goes to (10, 10). A remembered one is held inside the
    // present view: left 500 in a view 400 wide becomes 375, which leaves a strip of the button to
    // take hold of.
    if (printCaptionLeft_ >= 1 && printCaptionTop_ >= 1) {
        const QSize client = Scroller->viewport()->size();
        left = std::min(printCaptionLeft_, client.width() - 25);
        top = std::min(printCaptionTop_, client.height() - 15);
    }
    b.SetBounds({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top), static_cast<std::int16_t>(left + width),
                 static_cast<std::int16_t>(top + 25)});
    DiagramButtonList.push_back(b);
    MarkDocumentChanged();
    LayoutButtons();
}

void TDiagramForm::PlotButtonClick()
{
    // A plot button needs a plot to show, so nothing is offered while there is none.
    if (PlotRecList.empty())
        return;
    PlotButtonValues values;
    values.plotNumber = 0;
    values.showBitmap = true;
    if (RunPlotButtonDialog(*this, values) != ButtonDialogResult::OK)
        return;
    // Taken after the dialog, so that Cancel leaves the earlier undo step in place. The new button
    // goes to (10, 10) and is 25 high, as wide as its caption and picture need.
    SaveUndo();
    TDiagramTextRec b = NewProgramButton(0, WindowIndex);
    SetButtonTag(b, values.plotNumber);
    SetButtonImage(b, values.showBitmap ? 1 : 0);
    b.SetText(values.caption);
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const int width = SizeButtonCaption(canvas, values.caption, values.showBitmap);
    b.SetBounds({10, 10, static_cast<std::int16_t>(10 + width), 35});
    DiagramButtonList.push_back(b);
    MarkDocumentChanged();
    UnselectAll();
    LayoutButtons();
}

void TDiagramForm::KAVLinkClick()
{
    LinkButtonValues values;
    // A kind of -1 tells the dialog that this is a new button and not one being changed.
    values.linkKind = -1;
    values.image = 2;
    values.caption = "Link";
    if (RunLinkButtonDialog(*this, values) != ButtonDialogResult::OK)
        return;
    SaveUndo();
    TDiagramTextRec b = NewProgramButton(1, WindowIndex);
    SetButtonTag(b, values.linkKind);
    SetButtonImage(b, values.image);
    SetRecordTexts(b, values.caption, values.target);
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    // Any image but 0 takes up room beside the caption, so it counts in the width.
    const int width = SizeButtonCaption(canvas, values.caption, values.image != 0);
    b.SetBounds({10, 10, static_cast<std::int16_t>(10 + width), 35});
    DiagramButtonList.push_back(b);
    MarkDocumentChanged();
    UnselectAll();
    LayoutButtons();
}

// Hiding the button keeps its record, so caption and file are still there when it is shown again.
// Showing it opens the dialog at once, where the help file can be entered.
void TDiagramForm::AddHelpBtnClick()
{
    SaveUndo();
    TDiagramTextRec& r = DiagramWindows[static_cast<std::size_t>(WindowIndex)].HelpButton;
    r.SetHidden(!r.Hidden());
    MarkDocumentChanged();
    LayoutButtons();
    if (!r.Hidden())
        HelpButtonSetup(false);
}

void TDiagramForm::HelpButtonSetup(bool fromRightButton)
{
    TDiagramTextRec& r = DiagramWindows[static_cast<std::size_t>(WindowIndex)].HelpButton;
    HelpButtonValues values;
    values.caption = RecordCaption(r);
    values.helpFile = RecordSecondText(r);
    values.showBitmap = !r.Opaque();
    const int before = r.Bounds().right - r.Bounds().left;
    if (RunHelpButtonDialog(*this, values) == ButtonDialogResult::OK) {
        std::string file = values.helpFile;
        TrimBlanks(file, 255);
        // An empty file name hides the button, but the former name is kept in the record and comes
        // up again in the dialog the next time.
        if (file.empty()) {
            r.SetHidden(true);
            file = RecordSecondText(r);
        }
        SetRecordTexts(r, values.caption, file);
        r.SetOpaque(!values.showBitmap);
    }
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    int width = SizeButtonCaption(canvas, RecordCaption(r), !r.Opaque());
    // A button that is being changed does not get narrower: 100 pixels before and 80 needed leave
    // 100. A newly shown one takes exactly the width it needs.
    if (fromRightButton && width < before)
        width = before;
    TSmallRect b = r.Bounds();
    b.right = static_cast<std::int16_t>(b.left + width);
    if (b.bottom - b.top < 20)
        b.bottom = static_cast<std::int16_t>(b.top + 25);
    r.SetBounds(b);
    MarkDocumentChanged();
    LayoutButtons();
}

void TDiagramForm::CalcButtonSetup()
{
    TDiagramTextRec& r = DiagramWindows[static_cast<std::size_t>(WindowIndex)].CalculateButton;
    const CalculateButtonInfo info = GetCalculateButton(WindowIndex);
    CalcButtonValues values;
    values.caption = RecordCaption(r);
    values.action = info.action;
    values.showBitmap = info.glyph;
    values.skipConfirmations = info.skipConfirmations;
    values.tableChoice = info.tableChoice;
    const ButtonDialogResult result = RunCalcButtonDialog(*this, values);
    if (result == ButtonDialogResult::Cancel)
        return;
    SaveUndo();
    if (result == ButtonDialogResult::Delete) {
        r.SetHidden(true);
        LayoutButtons();
        return;
    }
    MarkDocumentChanged();
    // Starts from the values read before, so that parts of the record the dialog does not show are
    // written back unchanged.
    CalculateButtonInfo now = info;
    now.action = values.action;
    now.tableChoice = values.tableChoice;
    // With an empty caption the picture is kept in any case, or the button would have nothing on
    // its face.
    now.glyph = values.showBitmap || values.caption.empty();
    now.skipConfirmations = values.skipConfirmations;
    SetCalculateButton(WindowIndex, now);
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const int width = SizeButtonCaption(canvas, values.caption, now.glyph);
    TSmallRect b = r.Bounds();
    if (b.right - b.left < width)
        b.right = static_cast<std::int16_t>(b.left + width);
    r.SetBounds(b);
    r.SetText(values.caption);
    LayoutButtons();
}

// ---- Button actions (run mode).

void TDiagramForm::CalcButtonAction()
{
    // A calculation lets events through, so the button can be pressed again while one is running;
    // that press is ignored.
    if (ProgramBusy())
        return;
    ErrorNumber = 0;
    PendingHelpContext = 0;
    const CalculateButtonInfo info = GetCalculateButton(WindowIndex);
    // Runs the tables tab by tab without questions. A choice of 0 takes all tabs, another number
    // just that one: 2 out of 3 tabs runs the second. The first error ends the round.
    // SkipConfirmations is global and cleared at the end, so that commands from the menu ask
    // again.
    auto tableRun = [&](bool minMax) {
        SkipConfirmations = true;
        const int tabs = DiagramCommands.parametricTabs ? DiagramCommands.parametricTabs() : 0;
        for (int i = 1; i <= tabs && ErrorNumber <= 0; ++i)
            if (info.tableChoice == 0 || info.tableChoice == i)
                DiagramCommands.runTableTab(i, minMax);
        SkipConfirmations = false;
    };
    // Both hooks and at least one tab are needed to go by tabs; otherwise the ordinary table
    // command is used, with its questions.
    const bool tables = DiagramCommands.parametricTabs && DiagramCommands.runTableTab &&
                        DiagramCommands.parametricTabs() > 0;
    switch (info.action) {
    case 1:
        if (info.skipConfirmations && tables) {
            tableRun(false);
        } else {
            SkipConfirmations = false;
            if (DiagramCommands.solveTable)
                DiagramCommands.solveTable();
        }
        break;
    case 2:
        SkipConfirmations = info.skipConfirmations;
        if (DiagramCommands.minMax)
            DiagramCommands.minMax();
        SkipConfirmations = false;
        break;
    case 3:
        if (info.skipConfirmations && tables) {
            tableRun(true);
        } else {
            SkipConfirmations = false;
            if (DiagramCommands.minMaxTable)
                DiagramCommands.minMaxTable();
        }
        break;
    default:
        SkipConfirmations = info.skipConfirmations;
        if (DiagramCommands.solve)
            DiagramCommands.solve();
        SkipConfirmations = false;
        break;
    }
    // The calculation may have brought other windows to the front; the one with the button comes
    // back, and the windows are redrawn with the new results.
    Refocus();
    InvalidateAllWindows();
}

void TDiagramForm::HelpButtonAction()
{
    const TDiagramTextRec& r = DiagramWindows[static_cast<std::size_t>(WindowIndex)].HelpButton;
    const std::string name = RecordSecondText(r);
    std::string found;
    if (!FindIncludeFile(name, found)) {
        SetMessageParam(1, name);
        ShowMessageBox(LoadMessageText(374), 0, true);
        return;
    }
    ShowDiagramHelpFile(*this, found, FromQString(windowTitle()));
}

void TDiagramForm::SaveButtonAction()
{
    const std::string document = CurrentDocumentPath ? CurrentDocumentPath() : std::string();
    // The solved values become the guess values before the file is written, so the next solution
    // starts from them. Variables without a value keep their old guess.
    if (MainModule)
        for (std::int32_t n = 1; n <= MainModule->variableCount; ++n)
            if (TVariableRec* v = MainModule->Variable(n); v && !IsNotSet(v->value))
                v->guess = v->value;
    platform::CalculationHost::FileRequest request;
    request.save = true;
    request.title = "Save Diagram Inputs";
    request.name = ProposedInputFileName(document);
    request.filter = "Variable Input file (*.VAR)|*.VAR";
    request.defaultExtension = "VAR";
    const std::string path = platform::Current().host->ChooseFile(request);
    if (path.empty())
        return;
    // The folder of the chosen file joins the include path, so that files in it can be found by
    // name alone from now on. Loading does the same.
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos)
        AddIncludeDirectory(path.substr(0, slash));
    if (!WriteDiagramInputFile(path, document))
        ShowMessageBox(LoadMessageText(ErrorNumber), 0, true);
    ErrorNumber = 0;
    Page->update();
}

void TDiagramForm::LoadButtonAction()
{
    platform::CalculationHost::FileRequest request;
    request.title = "Load Diagram Inputs";
    request.filter = "Variable Input File (*.VAR)|*.VAR";
    request.defaultExtension = "VAR";
    const std::string chosen = platform::Current().host->ChooseFile(request);
    std::string path;
    if (chosen.empty() || !FindIncludeFile(chosen, path))
        return;
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos)
        AddIncludeDirectory(path.substr(0, slash));
    // The file is meant for the main program's variables, so the current module is switched for
    // the length of the read and put back afterwards.
    TModuleRec* saved = CurrentModule;
    CurrentModule = MainModule;
    ReadVariableInfoFile(path, true, true);
    CurrentModule = saved;
    ErrorNumber = 0;
    if (gMain)
        gMain->UnloadHide();
    // The flag is off for the first changed drop-down and on for those after it, then it is
    // cleared for later use. It is a global, so leaving it set would reach beyond this function.
    SkipLookupFileDialog = false;
    for (const DropDownChange& change : UpdateDiagramInputs()) {
        if (ChooseDropDownEntry(change.position, change.choice) && DiagramCommands.quickUpdate)
            DiagramCommands.quickUpdate();
        SkipLookupFileDialog = true;
    }
    SkipLookupFileDialog = false;
    // The inputs are new, so the results on the windows no longer belong to them. This comes after
    // the quick updates above, which run on the way.
    LastSolveSucceeded = 0;
    SyncChildWindows();
    if (gMain)
        gMain->RefreshWidgets();
    InvalidateAllWindows();
}

void TDiagramForm::GotoDBtnClick()
{
    // The main window is brought up before this one is hidden, so the focus has somewhere to go.
    // The main window itself stays visible.
    if (gMain)
        gMain->Refocus();
    if (!IsMainWindow())
        Hide();
}

void TDiagramForm::UpaLevelBtnClick()
{
    // The parent is read from the list at the time of the click. 0 is the main window, and a
    // parent that no longer has a window leads there as well.
    const int p = WindowIndex >= 1 && WindowIndex <= static_cast<int>(HotAreaList.size())
                      ? HotAreaList[static_cast<std::size_t>(WindowIndex - 1)].ParentIndex()
                      : 0;
    if (TDiagramForm* up = WindowOf(p))
        up->Refocus();
    else if (gMain)
        gMain->Refocus();
    if (!IsMainWindow())
        Hide();
}

// Works on a copy of the record and writes it back only after OK, so Cancel needs no undoing. Plot
// and link buttons have dialogs that can also delete them; a print button has nothing but a
// caption to change.
void TDiagramForm::ProgramButtonSetup(int position)
{
    if (position < 0 || position >= static_cast<int>(DiagramButtonList.size()))
        return;
    TDiagramTextRec r = DiagramButtonList[static_cast<std::size_t>(position)];
    ButtonDialogResult result = ButtonDialogResult::Cancel;
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    if (r.Kind() == dbPlotAccess) {
        if (PlotRecList.empty())
            return;
        PlotButtonValues values;
        values.plotNumber = ButtonTag(r);
        values.caption = RecordCaption(r);
        values.showBitmap = ButtonImage(r) >= 1;
        result = RunPlotButtonDialog(*this, values);
        if (result == ButtonDialogResult::OK) {
            SetButtonTag(r, values.plotNumber);
            SetButtonImage(r, values.showBitmap ? 1 : 0);
            r.SetText(values.caption);
        }
    } else if (r.Kind() == dbLink) {
        LinkButtonValues values;
        values.linkKind = ButtonTag(r);
        values.target = RecordSecondText(r);
        values.caption = RecordCaption(r);
        values.image = ButtonImage(r);
        result = RunLinkButtonDialog(*this, values);
        if (result == ButtonDialogResult::OK) {
            SetButtonTag(r, values.linkKind);
            SetButtonImage(r, values.image);
            SetRecordTexts(r, values.caption, values.target);
        }
    } else {
        if (DistributableMode)
            return;
        std::string caption = RecordCaption(r);
        if (!AskText(LoadMessageText(634), LoadMessageText(631), caption))
            return;
        result = ButtonDialogResult::OK;
        r.SetText(caption);
    }
    if (result == ButtonDialogResult::Cancel)
        return;
    SaveUndo();
    if (result == ButtonDialogResult::Delete) {
        DiagramButtonList.erase(DiagramButtonList.begin() + position);
    } else {
        const int width = SizeButtonCaption(canvas, RecordCaption(r), ButtonImage(r) != 0);
        TSmallRect b = r.Bounds();
        if (b.right - b.left < width)
            b.right = static_cast<std::int16_t>(b.left + width);
        r.SetBounds(b);
        DiagramButtonList[static_cast<std::size_t>(position)] = r;
    }
    MarkDocumentChanged();
    // The call comes from the press of the very button that LayoutButtons replaces, so it waits
    // until that event is over. Deleting has also shifted the positions of the buttons behind,
    // which the rebuild puts right.
    QMetaObject::invokeMethod(this, [this] { LayoutButtons(); }, Qt::QueuedConnection);
}

void TDiagramForm::ProgramButtonAction(int position)
{
    if (position < 0 || position >= static_cast<int>(DiagramButtonList.size()))
        return;
    // A copy, because the action can open another document or play a macro that changes the button
    // list, while the kind and the target are still being read here.
    const TDiagramTextRec r = DiagramButtonList[static_cast<std::size_t>(position)];
    if (r.Kind() == dbPlotAccess) {
        const int n = ButtonTag(r);
        // Plots are counted from 1. A number whose plot no longer exists does nothing, as does a
        // missing hook.
        if (n >= 1 && n <= static_cast<int>(PlotRecList.size()) && DiagramCommands.showPlot)
            DiagramCommands.showPlot(n, WindowIndex);
        return;
    }
    if (r.Kind() == dbPrint) {
        PrintWindow();
        return;
    }
    const std::string target = RecordSecondText(r);
    switch (ButtonTag(r)) {
    case lkProgram:
        StartLinkedProgram(target);
        break;
    case lkDocument: {
        std::string found;
        if (!FindIncludeFile(target, found)) {
            SetMessageParam(1, target);
            ShowMessageBox(LoadMessageText(374), 4, true);
            return;
        }
        // The user can keep the present document: the new one is opened only if there is no
        // canClear hook or it agrees.
        if ((!DiagramCommands.canClear || DiagramCommands.canClear()) && DiagramCommands.openDocument)
            DiagramCommands.openDocument(found);
        break;
    }
    case lkPrepared: {
        if (!DistributableMode) {
            SetMessageParam(1, target);
            ShowMessageBox(LoadMessageText(611), 4, true);
            return;
        }
        bool ok = false;
        // The target text holds the number of the problem. Text that is no number, or a number
        // outside 1 to 5, does nothing.
        const int n = TextToInteger(target, ok);
        if (ok && n >= 1 && n <= 5 && DiagramCommands.openPreparedProblem)
            DiagramCommands.openPreparedProblem(n);
        break;
    }
    case lkChildWindow: {
        bool ok = false;
        const int n = TextToInteger(target, ok);
        if (ok)
            ShowHotAreaWindow(n);
        break;
    }
    case lkMacro: {
        const MacroTarget macro = ParseMacroTarget(target);
        // This message ends the action before a file is looked for. Message 16 further below is
        // only shown, and the macro is played all the same.
        if (macro.message == 625) {
            PendingHelpContext = 221;
            ErrorNumber = 625;
            ShowMessageBox(LoadMessageText(625), 0, true);
            ErrorNumber = 0;
            return;
        }
        std::string found;
        if (!FindIncludeFile(macro.file, found)) {
            SetMessageParam(1, macro.file);
            ShowMessageBox(LoadMessageText(374), 0, true);
            return;
        }
        if (macro.message == 16)
            ShowMessageBox(LoadMessageText(16), 0, true);
        if (!DiagramCommands.playMacro) {
            SetNotHandledYet("A macro file", "played");
            ShowMessageBox(ErrorText, 0, true);
            ErrorNumber = 0;
            return;
        }
        // While the flag is set, AskText gives up at once instead of opening a dialog, so the
        // macro is not held up by a question. The call returns when the macro is done.
        MacroRunning = true;
        DiagramCommands.playMacro(found, macro.arguments);
        MacroRunning = false;
        break;
    }
    default:
        break;
    }
}

void TDiagramForm::PrintWindow()
{
    // A job of its own on the current printer: this window alone.
    const std::string document = CurrentDocumentPath ? CurrentDocumentPath() : std::string();
    // The job calls back for the drawing, so this object has to live until PrintOnItsOwn is
    // through. FormPaint draws nothing while printing, hence the repaint after it.
    PrintOnItsOwn(document, [this] { PrintDiagramWindow(*this); });
    Page->update();
}

void TDiagramForm::EditCut() { CuttoClip(); }
void TDiagramForm::EditCopy() { CopytoClip(); }
void TDiagramForm::EditPaste() { Paste(); }

void TDiagramForm::EditDelete()
{
    // A distributable program's diagram is not edited.
    if (!DistributableMode)
        DeletefromMenu();
}

void TDiagramForm::EditUndo() { Undo(); }

void TDiagramForm::EditSelectAll()
{
    if (DesignMode())
        doSelectAll();
}

} // namespace kav
