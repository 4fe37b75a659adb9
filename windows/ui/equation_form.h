// The Equations window (kind 1): where the user types the problem.
#pragma once

#include "windows/ui/gform.h"
#include "windows/ui/owner_draw_memo.h"

#include <QMenu>

#include <functional>

#include <string>

namespace kav {

class TReplaceDialog;

class TEquationForm : public TGForm {
    Q_OBJECT
public:
    explicit TEquationForm(QWidget* parent = nullptr);
    ~TEquationForm() override;

    TOwnerDrawMemo* Memo = nullptr;
    // Guard of CloseResultWindows: set when it has acted; cleared by every
    // text change and activation.
    bool ResultsClosed = false;

    // Word wrap, margins and tab stops from the preferences.
    void FormResize();
    // Takes the editor font and the wrap setting from the preferences.
    void SetFontInfo();
    void Undo();
    // Steps forward over the text change Undo took back last.
    void Redo();
    // Searches the editor from the selection start to the end; selects the
    // match and takes the focus, or beeps. options: bit 0 whole word, bit 1 match case.
    void Find(const std::string& text, std::uint8_t options);
    // Replaces the selection when it is the Replace form's search text
    // (under its Match case and Whole word), then with all set every later match.
    void Replace(TReplaceDialog& form, bool all);
    // The results no longer match the equations: closes the Debug window and,
    // with "Hide Solution window after change", hides the result windows.
    void CloseResultWindows();

    // Popup menu and its handlers.
    QMenu* PopupMenu1 = nullptr;
    QAction* Comment1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* VariableInfo1 = nullptr;
    QAction* Printselection1 = nullptr;
    void Comment1Click();
    // Prints the selected text in a job of its own.
    void Printselection1Click();
    void Cut1Click();
    void Copy1Click();
    void EditCut() override;
    void EditCopy() override;
    void EditPaste() override;
    void EditDelete() override;
    void EditUndo() override;
    void EditSelectAll() override;
    void Paste1Click();
    // Enables and captions the popup items for the selection (right click).
    void PreparePopup();

    // Runs the Variable Information command of the main window when installed.
    std::function<void()> variableInformation;

protected:
    void FormActivate() override;
    bool ActivateNextWhenClosed() const override { return !isMaximized(); }

private:
    void MemoChange();
};

} // namespace kav
