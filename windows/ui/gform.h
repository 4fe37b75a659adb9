// The base of the child windows of kinds 1 to 11: a window of the main
// window's multiple-document area that carries its kind, a shown flag and the
// tick of its last activation. Closing it hides it; it keeps its state.
#pragma once

#include "platform/services.h"

#include <QMdiSubWindow>

namespace kav {

class TGForm : public QMdiSubWindow, public platform::ChildWindow {
    Q_OBJECT
    // F1 in the window opens the page of this context.
    Q_PROPERTY(int helpContext MEMBER helpContext)
public:
    // Registers the window as ChildWindows[kind] (kinds 1 to 11).
    explicit TGForm(int kind, QWidget* parent = nullptr);
    ~TGForm() override;

    // The window kind (its tag).
    int Tag() const { return tag_; }
    int Kind() const override { return tag_; }
    bool Shown() const override { return shown_; }
    std::uint32_t ActivationTick() const override { return activationTick_; }
    // Restores a minimised window, else shows it unless it is shown and
    // visible; sets the shown flag and repaints.
    void Show() override;
    // Hides the window without closing it and clears the shown flag.
    void Hide() override;
    // Shows the window, brings it to the front, gives it the focus and repaints it.
    void Refocus() override;

    void SetActivationTick();
    // Repaints the window with everything it draws.
    void RepaintContent();
    // The help context of the window (F1).
    int helpContext = 0;

    // The Edit menu's commands, which the main window sends to the active
    // window; a window does nothing for a command it does not offer.
    virtual void EditCut() {}
    virtual void EditCopy() {}
    virtual void EditPaste() {}
    virtual void EditDelete() {}
    virtual void EditUndo() {}
    virtual void EditSelectAll() {}

protected:
    // The activation handler: the window becomes ActiveChildWindow.
    virtual void FormActivate();
    // Whether closing the active window activates the next child window.
    virtual bool ActivateNextWhenClosed() const { return true; }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    int tag_;
    bool shown_ = false;
    std::uint32_t activationTick_ = 0;
};

} // namespace kav
