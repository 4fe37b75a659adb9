#include "shell/ui/display_watch.h"

#include "shell/fatal_exit.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <iostream>

namespace kav {
namespace {

xcb_connection_t* Connection = nullptr;
QtMessageHandler PreviousHandler = nullptr;

bool DisplayGone()
{
    return Connection && xcb_connection_has_error(Connection) != 0;
}

// The platform says why it gives up ("The X11 connection broke") and then
// ends the process: the work is saved before that, on the main thread,
// where the problem stands still.
void LookAtEachMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (PreviousHandler)
        PreviousHandler(type, context, message);
    else
        std::cerr << message.toLocal8Bit().constData() << std::endl;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread() && DisplayGone())
        EndForLostDisplay();
}

} // namespace

DisplayWatch::DisplayWatch()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || Connection)
        return;
    Connection = x11->connection();
    PreviousHandler = qInstallMessageHandler(LookAtEachMessage);
    // The platform notices a broken connection only when events wait for
    // it; a quiet copy learns it from this look.
    look_ = new QTimer;
    QObject::connect(look_, &QTimer::timeout, [] {
        if (DisplayGone())
            EndForLostDisplay();
    });
    look_->start(1000);
}

DisplayWatch::~DisplayWatch()
{
    if (!look_)
        return;
    delete look_;
    qInstallMessageHandler(PreviousHandler);
    PreviousHandler = nullptr;
    Connection = nullptr;
}

} // namespace kav
