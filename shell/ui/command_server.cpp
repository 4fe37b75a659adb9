#include "shell/ui/command_server.h"

#include "platform/qt/qt_text.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "shell/user_folders.h"
#include "solver/solver_state.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace kav {

namespace {

// A connection's conversation, whether a command of it is running (a
// command that lets events through must not see its own next line early),
// and whether its next line had to wait.
struct Conversation : QObject {
    CommandConversation conversation;
    bool busy = false;
    bool waited = false;
};

} // namespace

TCommandServer::TCommandServer(QObject* parent) : QObject(parent) {}

void TCommandServer::Hold(std::function<void()> arrived)
{
    held_ = true;
    arrived_ = std::move(arrived);
}

void TCommandServer::Release()
{
    held_ = false;
    arrived_ = nullptr;
}

// The next line of the socket waits while the program starts, while a
// calculation runs, while a modal box is up, and while a command of any
// connection or a macro runs (one command at a time: a PLAY's macro lets
// events through between its lines), unless it is served at once (an
// initiate, QUIT): served inside their loops, a command would run under
// them, and a document could change under a running macro.
bool TCommandServer::Waits(QLocalSocket& socket)
{
    if (!held_ && !ProgramBusy() && !QApplication::activeModalWidget() && !CommandTurnTaken())
        return false;
    const QByteArray pending = socket.peek(static_cast<qint64>(kCommandLineLimit) + 3);
    const qsizetype end = pending.indexOf('\n');
    if (end >= 0 && ServedAtOnce(pending.left(end).trimmed().toStdString()))
        return false;
    if (held_ && end >= 0 && arrived_)
        arrived_();
    return true;
}

TCommandServer::~TCommandServer()
{
    if (server_)
        server_->close();
}

bool TCommandServer::Listen(const std::string& applicationTitle)
{
    path_ = CommandSocketPath(applicationTitle);
    refusal_.clear();
    if (const std::string why = RuntimeFolderRefusal(); !why.empty()) {
        refusal_ = why;
        return false;
    }
    const QString name = qt::ToQString(path_);
    // A socket left by a program that ended is taken over; a live one is not.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) {
            probe.abort();
            refusal_ = "another running program answers there";
            return false;
        }
    }
    QLocalServer::removeServer(name);
    if (server_)
        delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        refusal_ = qt::FromQString(server_->errorString());
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &TCommandServer::NewConnection);
    return true;
}

void TCommandServer::NewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!PeerIsSameUser(static_cast<int>(socket->socketDescriptor()))) {
            ++refused_;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // What a peer sends while a command runs waits in the system, not here.
        socket->setReadBufferSize(static_cast<qint64>(4 * kCommandLineLimit));
        auto* state = new Conversation;
        state->setParent(socket);
        state->setObjectName(QStringLiteral("conversation"));
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TCommandServer::ReadLines(QLocalSocket* socket)
{
    auto* state = socket->findChild<Conversation*>(QStringLiteral("conversation"));
    if (!state || state->busy)
        return;
    QPointer<QLocalSocket> alive(socket);
    const auto later = [this, alive] {
        QTimer::singleShot(50, this, [this, alive] {
            if (alive)
                ReadLines(alive);
        });
    };
    if (Waits(*socket)) {
        // Queued: read again once the calculation, the box or the running
        // command is over.
        state->waited = true;
        later();
        return;
    }
    // A client that gave up waiting (its time ran out) is gone: what it
    // sent is not run behind its back.
    if (state->waited && socket->state() != QLocalSocket::ConnectedState) {
        socket->abort();
        return;
    }
    state->waited = false;
    state->busy = true;
    // A line over the limit, or more bytes than a line may hold without a
    // line end, is refused and the connection dropped: the rest of a long
    // line never runs as commands, and memory is not filled by a peer.
    const auto refuse = [&] {
        alive->write(QByteArray::fromStdString(CommandLineTooLongReply()));
        alive->flush();
        alive->disconnectFromServer();
    };
    while (alive && !Waits(*alive)) {
        if (!alive->canReadLine()) {
            // The limit and a carriage return may wait for their line feed.
            if (alive->bytesAvailable() > static_cast<qint64>(kCommandLineLimit) + 1) {
                refuse();
                return;
            }
            break;
        }
        // At most the limit and the line end, CR LF or LF, which is not
        // counted (readLine keeps one byte back).
        const QByteArray raw = alive->readLine(static_cast<qint64>(kCommandLineLimit) + 3);
        const qsizetype end = raw.endsWith("\r\n") ? 2 : raw.endsWith('\n') ? 1 : 0;
        if (end == 0 || raw.size() - end > static_cast<qsizetype>(kCommandLineLimit)) {
            refuse();
            return;
        }
        const QByteArray line = raw.trimmed();
        bool close = false;
        const std::string reply = state->conversation.Receive(line.toStdString(), close);
        if (!alive)
            return;
        if (!reply.empty()) {
            alive->write(QByteArray::fromStdString(reply));
            alive->flush();
        }
        // QUIT: the answer is out before the program ends.
        if (state->conversation.QuitRequested()) {
            alive->waitForBytesWritten(2000);
            if (QuitProgramNow)
                QuitProgramNow();
            return;
        }
        if (close) {
            alive->disconnectFromServer();
            return;
        }
    }
    if (!alive)
        return;
    state->busy = false;
    // Lines left while a calculation started by this command's neighbours
    // runs, or while a box it left up is open.
    if (alive->canReadLine())
        later();
}

} // namespace kav
