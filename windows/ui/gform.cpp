#include "windows/ui/gform.h"

#include "settings/child_windows.h"

#include <QCloseEvent>
#include <QMdiArea>

namespace kav {

TGForm::TGForm(int kind, QWidget* parent) : QMdiSubWindow(parent), tag_(kind)
{
    setWindowTitle(QStringLiteral("GForm"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (kind >= 1 && kind <= 11)
        ChildWindows[kind] = this;
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
            FormActivate();
    });
}

TGForm::~TGForm()
{
    if (tag_ >= 1 && tag_ <= 11 && ChildWindows[tag_] == this)
        ChildWindows[tag_] = nullptr;
    if (ActiveChildWindow == this)
        ActiveChildWindow = nullptr;
    for (platform::ChildWindow*& aside : ActiveChildWindowsAside)
        if (aside == this)
            aside = nullptr;
}

void TGForm::Show()
{
    if (isMinimized())
        showNormal();
    else if (!(shown_ && isVisible()))
        show();
    shown_ = true;
    RepaintContent();
}

void TGForm::RepaintContent()
{
    // The frame's update does not reach what its widgets draw (a scroll
    // area's viewport): after a calculation every part shows the new values,
    // none keeps the old ones until it is clicked.
    update();
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}

void TGForm::Hide()
{
    hide();
    shown_ = false;
}

void TGForm::Refocus()
{
    Show();
    if (QMdiArea* area = mdiArea())
        area->setActiveSubWindow(this);
    raise();
    if (widget())
        widget()->setFocus();
    RepaintContent();
}

void TGForm::SetActivationTick()
{
    activationTick_ = platform::Current().clock->TickCount();
}

void TGForm::FormActivate()
{
    ActiveChildWindow = this;
}

void TGForm::showEvent(QShowEvent* event)
{
    QMdiSubWindow::showEvent(event);
    if (!event->spontaneous() && !shown_) {
        shown_ = true;
        update();
    }
}

void TGForm::hideEvent(QHideEvent* event)
{
    QMdiSubWindow::hideEvent(event);
    if (!event->spontaneous() && shown_)
        shown_ = false;
}

void TGForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    const bool wasActive = ActiveChildWindow == this;
    Hide();
    if (wasActive && ActivateNextWhenClosed())
        if (QMdiArea* area = mdiArea())
            area->activateNextSubWindow();
}

} // namespace kav
