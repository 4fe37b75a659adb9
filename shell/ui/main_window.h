// The main window: the multiple-document frame that owns the menus and the
// tool bar, routes the Edit and Search commands to the active child window by
// its kind, enables buttons when the application is idle and watches every
// key press of the application.
#pragma once

#include "settings/shell_state.h"
#include "shell/document_commands.h"

#include <QMainWindow>

#include <string>
#include <vector>

class QMdiArea;
class QTimer;
class QToolBar;

namespace kav {

namespace platform {
class ChildWindow;
}
class TEquationForm;
class TGForm;
class TFindDialog;
class TReplaceDialog;
class TSolutionForm;
class TResidualForm;
class TFormattedForm;
class TFuncInfoDlg;

class TKAV_D : public QMainWindow {
    Q_OBJECT
public:
    // Creation: reads the folder list and recent files, runs the start-up
    // initialiser with the locale's decimal separator, installs the idle
    // handler and the key filter.
    explicit TKAV_D(char localeDecimalSeparator, QWidget* parent = nullptr);
    ~TKAV_D() override;

    // False when the start-up initialiser could not read the defaults.
    bool InitializedOK() const { return initializedOK_; }

    // The Equations window joins when start-up has made it.
    void SetEquationForm(TEquationForm* form);
    TEquationForm* EquationForm() const { return equations_; }

    // Fields of the window.
    bool ExitingFlag = false;
    bool& DDEBusy = kav::DDEBusy;
    std::string LastCaption;
    // The document commands' state (shell/document_commands.h).
    std::vector<std::string>& RecentFileList = kav::RecentFileList;
    std::string& DocumentName = kav::DocumentName;
    std::string& AutosaveFileName = kav::AutosaveFileName;
    QTimer* AutoSaveTimer = nullptr;

    QMdiArea* MdiArea = nullptr;
    QToolBar* Speedbar = nullptr;
    TFindDialog* FindDialog = nullptr;
    TReplaceDialog* ReplaceDialog = nullptr;

    // Menus and items (help contexts in their "helpContext" property).
    QMenu* File1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Search1 = nullptr;
    QMenu* Options1 = nullptr;
    QMenu* Calculate1 = nullptr;
    QMenu* Tables1 = nullptr;
    QMenu* Plots1 = nullptr;
    QMenu* Windows1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* New1 = nullptr;
    QAction* Merge1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* SaveAs1 = nullptr;
    QAction* LoadLibrary1 = nullptr;
    QAction* MakeMacro1 = nullptr;
    QAction* MakeDistributable1 = nullptr;
    QAction* Undo1 = nullptr;
    QAction* Redo1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* InsertArray1 = nullptr;
    QAction* Find1 = nullptr;
    QAction* Replace1 = nullptr;
    QAction* Next1 = nullptr;
    QAction* CheckFormat1 = nullptr;
    QAction* Solve1 = nullptr;
    QAction* CheckUnits1 = nullptr;
    QAction* UpdateGuesses1 = nullptr;
    QAction* ResetGuesses1 = nullptr;
    QAction* Tolerances1 = nullptr;
    QAction* VariableInformation1 = nullptr;
    QAction* UnitConversionInfo1 = nullptr;
    QAction* Constants1 = nullptr;
    QAction* UnitSystem1 = nullptr;
    QAction* DefaultInfo1 = nullptr;
    QAction* Preferences1 = nullptr;
    QAction* ShowDiagramToolBar1 = nullptr;
    QAction* Equations1 = nullptr;
    QAction* Solution1 = nullptr;
    QAction* Residuals1 = nullptr;
    QAction* DebugWindow1 = nullptr;
    QAction* FormattedEquations1 = nullptr;
    QAction* FunctionInfo1 = nullptr;
    QAction* Manual1 = nullptr;
    QAction* Exit1 = nullptr;
    // Tool buttons with their own state.
    QAction* CutButton = nullptr;
    QAction* CopyButton = nullptr;
    QAction* PasteButton = nullptr;
    QAction* OpenButton = nullptr;
    QAction* SaveButton = nullptr;
    QAction* CheckButton = nullptr;
    QAction* SolveButton = nullptr;
    QAction* UpdateGuessesButton = nullptr;
    QAction* SolutionButton = nullptr;
    QAction* UnitSystemButton = nullptr;

    // The result windows, made at start-up and kept.
    TSolutionForm* SolutionForm = nullptr;
    TResidualForm* ResidualForm = nullptr;
    TFormattedForm* FormattedForm = nullptr;
    // The Function Information dialog, made once and kept with its choices.
    TFuncInfoDlg* FuncInfoDlg = nullptr;

    // Runs whenever the event queue is empty.
    void Idle();
    void UpdateEditButtons();
    // Sets the caption from the document name when it changed.
    void setCaption(const std::string& documentName);

    // Commands.
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Clear1Click();
    void Undo1Click();
    void Redo1Click();
    void SelectAll1Click();
    void Find1Click();
    void Replace1Click();
    void Next1Click();
    void CheckFormat1Click();
    void Solve1Click();
    void UpdateGuesses1Click();
    void ResetGuesses1Click();
    void Tolerances1Click();
    void VariableInformation1Click();
    void UnitConversionInfo1Click();
    void Constants1Click();
    void UnitSystem1Click();
    void DefaultInfo1Click();
    void CheckUnitsClick();
    // Why Check Units is off in complex mode, in a box.
    void SayCheckUnitsIsOff();
    void Preferences1Click();
    void Equations1Click();
    void Solution1Click();
    void Residuals1Click();
    void DebugWindow1Click();
    void FormattedEquations1Click();
    void InsertArray1Click();
    void FunctionInfo1Click();
    void About1Click();
    void Manual1Click();
    void Exit1Click();
    // Menu opening: enabling and captions.
    void Edit1Click();
    void Search1Click();
    void Options1Click();
    void Calculate1Click();
    void Window1Click();
    // Refuses a command that would change or free the problem while a
    // calculation runs (a beep); true when it may go on.
    bool ProblemMayChange();

    // The factory layout of the child windows in the frame's area: the
    // Equations window the left 60 % at full height, the Solution and
    // Residuals windows the rest. It follows the frame's size until a window
    // is placed otherwise (by the user, Tile or Cascade, or a document's
    // stored layout), which is then kept.
    // The window's factory place; an empty rectangle for other kinds.
    QRect FactoryGeometry(const TGForm& window) const;
    void ApplyFactoryLayout();
    bool FollowsFactoryLayout() const { return followFactoryLayout_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolBar();
    void CreateResultWindows();
    // The Check command as the Calculate menu runs it.
    void CheckEquations();
    // The application's key filter (CheckMessage).
    bool CheckMessage(QObject* watched, QEvent* event);
    // After Find or Replace: the frame active, the window searched in front with the focus.
    void ReturnFocusTo(platform::ChildWindow* window);

    TEquationForm* equations_ = nullptr;
    bool initializedOK_ = false;
    bool closing_ = false;
    bool inIdle_ = false;
    bool clipboardHasText_ = false;
    bool lastSearchWasReplace_ = false;
    bool solveAttempted_ = false;
    bool followFactoryLayout_ = true;
    QMetaObject::Connection idleConnection_;
};

// The main window while it exists.
inline TKAV_D* KAV_D = nullptr;

} // namespace kav
