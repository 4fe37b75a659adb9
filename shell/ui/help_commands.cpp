#include "shell/ui/help_commands.h"

#include "evaluator/function_info.h"
#include "platform/qt/qt_services.h"
#include "shell/help_topics.h"
#include "shell/ui/main_window.h"

#include "platform/qt/qt_text.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace kav {
namespace {

// The help context that F1 on a widget asks for: its own, else that of the
// nearest window around it that names one (a child window of the main
// window, a dialog), else that of the window that opened the dialog; the
// index when none names one. False when it lies in the main window outside
// any child window: there F1 is the Help Index item's key.
bool ContextOfWidget(QWidget* widget, int& context)
{
    bool inDialog = false;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<QMainWindow*>(w))
            break;
        const QVariant own = w->property("helpContext");
        if (own.isValid()) {
            context = own.toInt();
            return true;
        }
        inDialog = inDialog || w == w->window();
    }
    context = kHelpIndexContext;
    return inDialog;
}

// F1 opens the page of the help context of the window, dialog or control
// that has the focus; on the highlighted item of an open menu, the item's
// page. In the main window outside its child windows F1 is the Help Index
// item's key.
class DialogHelpKey : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool press = event->type() == QEvent::KeyPress;
        // The main window's F1 shortcut would take the key from a child
        // window: the window's own page comes first.
        const bool override = event->type() == QEvent::ShortcutOverride;
        if ((!press && !override) || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            if (override)
                return false;
            const QAction* item = menu->activeAction();
            const QVariant context = item ? item->property("helpContext") : menu->menuAction()->property("helpContext");
            OpenHelpTopic(context.isValid() && context.toInt() > 0 ? context.toInt() : kHelpIndexContext);
            return true;
        }
        int context = 0;
        if (!ContextOfWidget(widget, context))
            return false;
        if (override) {
            event->accept();
            return true;
        }
        OpenHelpTopic(context);
        return true;
    }
};

void OpenContext(int context)
{
    OpenHelpTopic(context);
}

} // namespace

// A window of its own (with the buttons of one) that the window manager
// keeps above the window it belongs to.
THelpWindow::THelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("THelpWindow"));
    setWindowTitle(QStringLiteral("KAV Help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Browser = new QTextBrowser(this);
    Browser->setOpenLinks(true);
    Browser->setOpenExternalLinks(false);
    Browser->setSearchPaths({qt::ToQString(HelpFolder())});
    layout->addWidget(Browser);
    resize(640, 560);
    // Escape closes it, as it closes a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

bool THelpWindow::ShowPage(const std::string& page)
{
    const QUrl url = QUrl::fromLocalFile(qt::ToQString(page));
    Browser->setSource(url);
    if (Browser->document()->isEmpty())
        return false;
    // Help asked for in a modal dialog (F1, its Help button) must be read
    // while the dialog stays open: behind it, or blocked by it, it is of no use.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == this)
        modal = nullptr;
    // Its platform window made first, so that the window manager learns
    // whom it belongs to before it maps it.
    if (!windowHandle())
        winId();
    BelongTo(modal);
    show();
    BelongTo(modal);
    raise();
    activateWindow();
    return true;
}

void THelpWindow::BelongTo(QWidget* dialog)
{
    if (owner_ && owner_ != dialog)
        owner_->removeEventFilter(this);
    owner_ = dialog;
    if (dialog)
        dialog->installEventFilter(this);
    QWindow* own = windowHandle();
    QWidget* base = dialog ? dialog->window() : parentWidget() ? parentWidget()->window() : nullptr;
    // A window whose transient parent is the modal dialog is not blocked by
    // it, and the window manager keeps it above the dialog.
    if (own && (!base || base->windowHandle()))
        own->setTransientParent(base ? base->windowHandle() : nullptr);
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog closes: the window stays, open and usable, over the main
    // window. The window manager learns whom a window belongs to when it is
    // mapped: it is mapped again.
    if (watched == owner_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        const bool shown = isVisible();
        const QRect place = geometry();
        if (shown)
            hide();
        BelongTo(nullptr);
        if (shown) {
            setGeometry(place);
            show();
            BelongTo(nullptr);
            raise();
        }
    }
    return QWidget::eventFilter(watched, event);
}

THelpWindow* THelpWindow::Instance()
{
    static QPointer<THelpWindow> window;
    if (!window)
        window = new THelpWindow(KAV_D);
    return window;
}

void InstallHelpHooks()
{
    ShowHelpPage = [](const std::string& page) { return THelpWindow::Instance()->ShowPage(page); };
    OpenHelpContext = OpenContext;
}

void InstallHelpCommands(TKAV_D& main)
{
    for (QAction* a : main.Help1->actions()) {
        QString caption = a->text();
        caption.remove(QLatin1Char('&'));
        if (caption == QStringLiteral("Help Index") || caption == QStringLiteral("Using Help")) {
            const int context = caption == QStringLiteral("Help Index") ? kHelpIndexContext : kUsingHelpContext;
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, a, [context] { OpenHelpTopic(context); });
        }
    }
    for (QAction* a : main.Speedbar->actions())
        if (a->toolTip() == QStringLiteral("Help Index")) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, a, [] { OpenHelpTopic(kHelpIndexContext); });
        }
    if (auto* messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages))
        messages->helpHandler = [](int context) {
            // The box's Help button closes the box, which then shows again
            // at once: the page opens once the box stands again, so that it
            // belongs to the box (above it, and not blocked by it) rather
            // than lying under it until the box is answered.
            QTimer::singleShot(0, qApp, [context] { OpenHelpTopic(context); });
        };
    static DialogHelpKey* filter = nullptr;
    if (!filter) {
        filter = new DialogHelpKey(qApp);
        qApp->installEventFilter(filter);
    }
}

} // namespace kav
