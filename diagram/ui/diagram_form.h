// The Diagram windows: the main diagram window (window index 0) and one
// child window per hot area. They paint the shared lists of
// diagram/diagram_records.h filtered by their window index, edit them in
// design mode (tool bar shown) and run them otherwise: input fields are
// typed into in place, drop-downs choose strings, hot areas and buttons act.
#pragma once

#include "diagram/diagram_draw.h"
#include "diagram/diagram_model.h"
#include "runtime/picture_decoder.h"
#include "windows/ui/gform.h"

#include <QComboBox>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QLineEdit;
class QScrollArea;
class QLabel;
class QMenu;
class QToolButton;

namespace kav {

class PainterCanvas;

class TDiagramForm;
class THotAreaForm;

// The drawing area of a diagram window (scrolled by its window): paints
// the diagram and hands the mouse to the window.
class DiagramPage : public QWidget {
    Q_OBJECT
public:
    explicit DiagramPage(TDiagramForm& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    TDiagramForm& form_;
};

// The drop-down of an input item bound to a string variable.
class TDropDown : public QComboBox {
    Q_OBJECT
public:
    TDropDown(TDiagramForm& owner, int position);
    // The item's list position (refreshed when the list changes).
    int position;
    TDiagramForm& Owner() const { return owner_; }

    // Font, colours, style and entries from the item.
    void BindToItem();
    void ApplyItemFont();
    void SizeToItems();
    // The choice made by the user.
    void ChoiceChange(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TDiagramForm& owner_;
    bool mouseDown_ = false;
    bool filling_ = false;
};

// A program-made button: plot access, link or print (the records of
// DiagramButtonList).
class TPlotButton : public QPushButton {
    Q_OBJECT
public:
    TPlotButton(TDiagramForm& owner, int position);
    int position;  // in DiagramButtonList

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDiagramForm& owner_;
    bool dragging_ = false;
    QPoint last_;
};

// The floating tool bar of design mode.
class TDiagramToolBar : public QFrame {
    Q_OBJECT
public:
    explicit TDiagramToolBar(TDiagramForm& owner);
    QToolButton* TextButton;
    QToolButton* lineButton;
    QToolButton* BoxButton;
    QToolButton* CircleButton;
    QToolButton* AlignButton;
    QToolButton* MakeCalcButton;
    QToolButton* PlotButton;
    QToolButton* MakePrintButton;
    QToolButton* MakeSaveButton;
    QToolButton* MakeLoadButton;
    QToolButton* AddHelpBtn;
    QToolButton* KAVLink;
    QToolButton* CloseToolBar;

    // The buttons in the order Tab visits them: visible and enabled, the
    // tools row by row, then the close box.
    std::vector<QToolButton*> TabOrder() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TDiagramForm& owner_;
    bool dragging_ = false;
    QPoint last_;
};

// What the tests and the macro player use instead of a person for the
// questions the diagram asks in a box of its own (hot-area names, captions).
inline std::function<bool(const std::string& caption, const std::string& prompt, std::string& text)>
    DiagramInputBox;

class TDiagramForm : public TGForm {
    Q_OBJECT
public:
    // windowIndex 0 makes the main diagram window (one exists); k > 0 the
    // child window of hot area k, made by the main window.
    explicit TDiagramForm(QWidget* parent = nullptr, int windowIndex = 0);
    ~TDiagramForm() override;

    int WindowIndex = 0;
    int ParentWindowIndex = 0;

    // ---- The parts of the window.
    QScrollArea* Scroller = nullptr;
    DiagramPage* Page = nullptr;
    QLineEdit* theEdit = nullptr;
    TDiagramToolBar* ToolBar = nullptr;
    QPushButton* CalcButton = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* SaveButton = nullptr;
    QPushButton* LoadButton = nullptr;
    QPushButton* GotoDBtn = nullptr;
    QPushButton* UpaLevelBtn = nullptr;
    QMenu* aPopUp = nullptr;
    std::vector<TDropDown*> DropDowns;
    std::vector<TPlotButton*> PlotButtons;

    // ---- Items referred to by list position (-1 none).
    int EditedItem = -1;
    int LastEditedItem = -1;
    int CurrentItem = -1;
    int FirstSelectedItem = -1;
    bool InputRefused = false;
    std::uint32_t LastMessageTick = 0;
    // First selected item after the selection became empty: position and
    // kind (1 text, 2 object); -1 when none.
    int FirstSelected = -1;
    int FirstSelectedKind = 0;
    // The last extent painted.
    CanvasRect Extent{};

    // ---- Modes.
    bool DesignMode() const;
    void HideorShowToolBar();
    void SetToolBarShown(bool shown);
    void EnableDropDowns();
    bool IsMainWindow() const { return WindowIndex == 0; }

    // ---- Painting and layout.
    // area: the part of the page to repaint (empty: all of it).
    void FormPaint(QPainter& painter, const QRect& area = {});
    // Draws the window's drawing on any canvas (the page, a picture).
    void DrawDiagram(DrawCanvas& canvas, bool forPicture, bool withTexts);
    // Rebuilds the widgets (buttons, drop-downs) from the records and repaints.
    void RefreshWidgets();
    void LayoutButtons();
    void SyncDropDowns();
    void SyncPlotButtons();
    void FormResize();
    void SetScrolls();
    void FitToScreen(bool pictureOnly);
    // The extent of the window's drawing as measured now.
    CanvasRect MeasureExtent();
    // A picture of the window (items of the window; texts unless withoutTexts).
    QImage RenderImage(bool withoutTexts = false);

    // ---- Input fields.
    void LoadShow();
    bool UnloadHide();
    // Tab: the focus to the next field or button (backward: Shift+Tab, the one before).
    void RespondtoTabKey(bool backward = false);
    // Types text into the input field at list position as a person would:
    // opens its edit and puts the text in (tests and macros).
    bool TypeIntoField(int position, const std::string& text);

    // ---- Editing.
    void UnselectAll();
    void doSelectAll();
    void CopytoClip();
    void CuttoClip();
    void DeletefromMenu();
    void EditCut() override;
    void EditCopy() override;
    void EditPaste() override;
    void EditDelete() override;
    void EditUndo() override;
    void EditSelectAll() override;
    void Paste();
    bool HasSelection() const;
    void Clear();
    // One level of undo over the diagram's lists (a second undo redoes).
    void SaveUndo();
    void Undo();
    static bool CanUndo();
    void ArrowKeys(int dx, int dy);
    void AddLine();
    void AddBox(int kind);
    void AlignButtonClick();
    void StackOrder(StackMove move);

    // ---- Buttons.
    void MakeCalcButtonClick();
    void MakeSaveButtonClick();
    void MakeLoadButtonClick();
    void MakePrintButtonClick();
    void PlotButtonClick();
    void KAVLinkClick();
    void AddHelpBtnClick();
    void HelpButtonSetup(bool fromRightButton);
    void CalcButtonSetup();
    void CalcButtonAction();
    void HelpButtonAction();
    void SaveButtonAction();
    void LoadButtonAction();
    void GotoDBtnClick();
    void UpaLevelBtnClick();
    void ProgramButtonAction(int position);
    // In run mode, what a click on a button of the window (fixed or made by
    // the program) does; Enter and Space on the button that has the keys.
    void PressButton(QPushButton* button);
    void ProgramButtonSetup(int position);
    void PrintWindow();
    // Keeps a button's place and size (moved by keys or the mouse) in its record.
    void StoreButtonPlace(QPushButton* button);

    // ---- Text items and hot areas.
    void OpenTextDialog(int position, bool multiple);
    void OpenHotAreaDialog(int hotArea);
    void ShowHotAreaWindow(int hotArea);

    // ---- Mouse (page coordinates).
    void FormMouseDown(Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers mods);
    void FormMouseMove(QPoint p, Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);
    void FormMouseUp(Qt::MouseButton button, QPoint p, Qt::KeyboardModifiers mods);
    void FormDblClick(QPoint p, Qt::KeyboardModifiers mods);
    void FormKeyDown(QKeyEvent* event);
    void FormKeyUp(QKeyEvent* event);

    // The window of an index (0 the main window), null when none.
    static TDiagramForm* WindowOf(int index);
    // Keeps the background decoding of the document's pictures going while
    // pictures wait; every diagram window drawn again as pictures come.
    void WatchPictureDecoding();
    // Every diagram window drawn again whole (Escape ended the decoding).
    static void UpdatePictures();
    // Each window draws again only the places of the pictures that came.
    static void UpdatePictures(const std::vector<PictureStore::Id>& came);
    static TDiagramForm* MainDiagram();
    // A distributable program's diagrams fit the screen again, for every
    // prepared problem, the next time they are drawn maximised.
    void MarkFitPending() { std::fill(std::begin(fitPending_), std::end(fitPending_), true); }
    // Makes and removes child windows so that there is one per hot area.
    static void SyncChildWindows();
    static void InvalidateAllWindows();

protected:
    void FormActivate() override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class DiagramPage;
    void MakeFixedButton(QPushButton*& button, const char* caption);
    TDiagramTextRec* FixedRecord(QPushButton* button);
    void FixedButtonRightClick(QPushButton* button);
    void FixedButtonAction(QPushButton* button);
    int HitText(QPoint p) const;
    int OnObject(QPoint p, int& part);
    void ShowRefusal(const DiagramInputCheck& check);
    void RepaintAll();
    void EndDrags();
    // What a paint of the page draws, on the canvas FormPaint made.
    void PaintPage(PainterCanvas& canvas);

    enum class Drag { None, Text, Objects, Background, HotArea, Band, NewLine, NewBox, Button };
    Drag drag_ = Drag::None;
    QPoint downPoint_, lastPoint_;
    std::uint32_t downTick_ = 0;
    int hitObject_ = -1, hitPart_ = -1;
    QRect band_;
    bool suppressNextDown_ = false;
    bool rightDown_ = false;
    bool hotOutline_ = false;
    int newKind_ = 0;
    QPointer<QPushButton> draggedButton_;
    QPoint buttonGrab_;
    bool editGuard_ = false;
    int printCaptionLeft_ = 0, printCaptionTop_ = 0;
    std::string printCaption_ = "Print";
    // A distributable program fits each prepared problem's diagram to the
    // window once, when its builder asked for it (index 1 to 5).
    bool fitPending_[6] = {};
    // The part of the page the paint under way draws (empty: all of it, as
    // in a picture of the window).
    QRect paintArea_;
    // Where the page shows pictures on their way, by the picture's number:
    // drawn again, and only there, when each comes.
    std::unordered_map<PictureStore::Id, std::vector<QRect>> onTheirWay_;
};

// The Diagram windows' hand-over at the door for pending edits
// (CommitPendingEdits): an input field with a value typed into it and not
// yet entered hands it over as Return would; false when it was refused (the
// field stays open and says why). A field merely opened holds nothing.
bool CommitTypedDiagramFields();

// Ends the background decoding of the document's pictures (Escape, a
// diagram window closed): the pictures waiting say that it was stopped,
// until a diagram window is shown again.
void StopPictureDecoding();

} // namespace kav
