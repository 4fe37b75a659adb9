#include "shell/ui/command_server.h"

#include "runtime/local_socket.h"

#include "platform/qt/qt_in_use.h"
#include "platform/qt/qt_text.h"
#include "settings/shell_state.h"
#include "shell/ui/main_window.h"
#include "shell/user_folders.h"
#include "solver/solver_state.h"

#include <QApplication>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kav {

namespace {

// A connection's conversation, whether a command of it is running (a
// command that lets events through must not see its own next line early),
// whether its next line had to wait, and whether it stands in the queue.
struct Conversation : QObject {
    CommandConversation conversation;
    bool busy = false;
    bool waited = false;
    bool queued = false;
};

Conversation* ConversationOf(QLocalSocket* socket)
{
    return socket ? socket->findChild<Conversation*>(QStringLiteral("conversation")) : nullptr;
}

// The most connections held at once: what the descriptor limit leaves once
// the program has kept a part (an eighth, at least 64) for its own files,
// documents, libraries and logs.
int BoundFromDescriptorLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    const long long soft = limit.rlim_cur == RLIM_INFINITY ? 65536LL : static_cast<long long>(limit.rlim_cur);
    const long long kept = std::max(64LL, soft / 8);
    return static_cast<int>(std::clamp(soft - kept, 4LL, 4096LL));
}

// How long accepting rests after a failure that the next try would meet
// again at once (no descriptor even for the answer).
constexpr int kAcceptRestMs = 100;
// How often the queue of waiting connections looks whether the turn is free.
constexpr int kQueueLookMs = 50;

} // namespace

TCommandServer::TCommandServer(QObject* parent) : QObject(parent)
{
    waitTimer_ = new QTimer(this);
    waitTimer_->setInterval(kQueueLookMs);
    connect(waitTimer_, &QTimer::timeout, this, &TCommandServer::ServeWaiting);
}

void TCommandServer::Hold(std::function<void()> arrived)
{
    startHeld_ = true;
    arrived_ = std::move(arrived);
}

void TCommandServer::Release()
{
    startHeld_ = false;
    arrived_ = nullptr;
}

// The turn any command but an initiate and QUIT waits for: while the
// program starts, while a calculation runs, while a modal box is up, and
// while a command of any connection or a macro runs (one command at a time:
// a PLAY's macro lets events through between its lines). Served inside their
// loops, a command would run under them, and a document could change under
// a running macro.
bool TCommandServer::TurnTaken() const
{
    return startHeld_ || ProgramBusy() || QApplication::activeModalWidget() || CommandTurnTaken();
}

bool TCommandServer::Waits(QLocalSocket& socket)
{
    if (!TurnTaken())
        return false;
    const QByteArray pending = socket.peek(static_cast<qint64>(kCommandLineLimit) + 3);
    const qsizetype end = pending.indexOf('\n');
    if (end >= 0 && ServedAtOnce(pending.left(end).trimmed().toStdString()))
        return false;
    if (startHeld_ && end >= 0 && arrived_)
        arrived_();
    return true;
}

TCommandServer::~TCommandServer()
{
    StopListening();
}

void TCommandServer::StopListening()
{
    delete notifier_;
    notifier_ = nullptr;
    if (listening_ >= 0) {
        ::close(listening_);
        listening_ = -1;
        // The socket goes with the server, unless another program has put
        // its own at the name since.
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == listeningInode_)
            ::unlink(path_.c_str());
    }
    if (spare_ >= 0) {
        ::close(spare_);
        spare_ = -1;
    }
}

bool TCommandServer::Listen(const std::string& applicationTitle)
{
    StopListening();
    path_ = CommandSocketPath(applicationTitle);
    refusal_.clear();
    if (const std::string why = RuntimeFolderRefusal(); !why.empty()) {
        refusal_ = why;
        return false;
    }
    // A path longer than an address holds is reached through its folder.
    const LocalSocketAddress address(path_);
    if (!address.Valid()) {
        refusal_ = address.Why();
        return false;
    }
    // A socket left by a program that ended is taken over; a live one (one
    // that takes the connection, or whose queue is full) is not.
    {
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const bool live = probe >= 0 && (::connect(probe, address.Address(), address.Length()) == 0 || errno == EAGAIN);
        if (probe >= 0)
            ::close(probe);
        if (live) {
            refusal_ = "another running program answers there";
            return false;
        }
    }
    struct stat old {};
    if (::lstat(path_.c_str(), &old) == 0 && S_ISSOCK(old.st_mode))
        ::unlink(path_.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        refusal_ = std::strerror(errno);
        return false;
    }
    struct stat made {};
    if (::bind(fd, address.Address(), address.Length()) != 0 ||
        ::chmod(path_.c_str(), 0600) != 0 || ::lstat(path_.c_str(), &made) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        refusal_ = std::strerror(errno);
        ::close(fd);
        return false;
    }
    listening_ = fd;
    listeningInode_ = static_cast<unsigned long long>(made.st_ino);
    // One descriptor kept in reserve: when none is left, it makes room to
    // take the next connection and tell it why it is not served.
    spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    bound_ = BoundFromDescriptorLimit();
    notifier_ = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TCommandServer::Acceptable);
    return true;
}

void TCommandServer::PauseAccepting()
{
    if (!notifier_)
        return;
    notifier_->setEnabled(false);
    QTimer::singleShot(kAcceptRestMs, this, [this] {
        if (notifier_)
            notifier_->setEnabled(true);
    });
}

// Takes every connection waiting at the socket. A failure to accept never
// ends the listening: without a descriptor the spare one makes room for the
// answer; any other failure rests a moment and tries again.
void TCommandServer::Acceptable()
{
    for (;;) {
        const int fd = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Take(fd);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if ((error == EMFILE || error == ENFILE) && spare_ >= 0) {
            ::close(spare_);
            spare_ = -1;
            const int one = ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (one >= 0)
                TurnAway(one, "KAV has no file descriptor left for another connection (" +
                                  std::string(std::strerror(error)) + ")");
            spare_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (one >= 0 && spare_ >= 0)
                continue;
        }
        const std::string why = std::strerror(error);
        if (why != lastAcceptError_) {
            lastAcceptError_ = why;
            std::cerr << "KAV: a connection of another program could not be taken (" << why
                      << "); KAV goes on listening at " << path_ << "." << std::endl;
        }
        PauseAccepting();
        return;
    }
}

void TCommandServer::TurnAway(int fd, const std::string& reason)
{
    const std::string line = "FAIL " + reason + "; nothing was run.  Try again later.\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // What the client sent is read away, so that the answer reaches it
    // before the end of the connection does.
    ::shutdown(fd, SHUT_WR);
    char sink[512];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
    ++turnedAway_;
    if (turnedAwayInBurst_++ == 0)
        std::cerr << "KAV: " << reason << ": connections of other programs are answered FAIL and closed until some "
                  << "of those held have ended; KAV goes on listening at " << path_ << "." << std::endl;
}

void TCommandServer::Take(int fd)
{
    if (!PeerIsSameUser(fd)) {
        ++refused_;
        ::close(fd);
        return;
    }
    if (held_ >= bound_) {
        TurnAway(fd, "KAV holds " + std::to_string(held_) +
                         " connections of other programs already, the most it takes at once");
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    lastAcceptError_.clear();
    if (turnedAwayInBurst_ > 0) {
        std::cerr << "KAV: " << turnedAwayInBurst_ << " connection" << (turnedAwayInBurst_ == 1 ? " was" : "s were")
                  << " turned away; KAV takes connections again." << std::endl;
        turnedAwayInBurst_ = 0;
    }
    ++held_;
    connect(socket, &QObject::destroyed, this, [this] { --held_; });
    // What a peer sends while a command runs waits in the system, not here.
    socket->setReadBufferSize(static_cast<qint64>(4 * kCommandLineLimit));
    auto* state = new Conversation;
    state->setParent(socket);
    state->setObjectName(QStringLiteral("conversation"));
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadLines(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
}

void TCommandServer::Queue(QLocalSocket* socket)
{
    Conversation* state = ConversationOf(socket);
    if (!state || state->queued)
        return;
    state->queued = true;
    waiting_.emplace_back(socket);
    if (!waitTimer_->isActive())
        waitTimer_->start();
}

// One look for all waiting connections, however many: while the turn is
// taken nothing else is done; once it is free they are served in the order
// they came.
void TCommandServer::ServeWaiting()
{
    while (!waiting_.empty()) {
        if (TurnTaken())
            return;
        const QPointer<QLocalSocket> socket = waiting_.front();
        waiting_.pop_front();
        if (Conversation* state = ConversationOf(socket)) {
            state->queued = false;
            ReadLines(socket);
        }
    }
    waitTimer_->stop();
}

void TCommandServer::ReadLines(QLocalSocket* socket)
{
    Conversation* state = ConversationOf(socket);
    if (!state || state->busy)
        return;
    if (Waits(*socket)) {
        // Queued: read again once the calculation, the box or the running
        // command is over.
        state->waited = true;
        Queue(socket);
        return;
    }
    // A client that gave up waiting (its time ran out) is gone: what it
    // sent is not run behind its back.
    if (state->waited && socket->state() != QLocalSocket::ConnectedState) {
        socket->abort();
        return;
    }
    state->waited = false;
    // Nothing the command uses is freed before it returns: the connection and
    // its conversation stay, whatever the events let through meanwhile ask
    // (the client going away asks for the connection's deletion). A client
    // that has gone is noticed once the command has returned: its answer is
    // dropped, and the copy goes on serving.
    const qt::InUse inUse(socket);
    const auto gone = [&] {
        return !inUse.Alive() || inUse.DeletionAsked() || socket->state() != QLocalSocket::ConnectedState;
    };
    state->busy = true;
    // A line over the limit, or more bytes than a line may hold without a
    // line end, is refused and the connection dropped: the rest of a long
    // line never runs as commands, and memory is not filled by a peer.
    const auto refuse = [&] {
        socket->write(QByteArray::fromStdString(CommandLineTooLongReply()));
        socket->flush();
        socket->disconnectFromServer();
    };
    while (!gone() && !Waits(*socket)) {
        if (!socket->canReadLine()) {
            // The limit and a carriage return may wait for their line feed.
            if (socket->bytesAvailable() > static_cast<qint64>(kCommandLineLimit) + 1) {
                refuse();
                return;
            }
            break;
        }
        // At most the limit and the line end, CR LF or LF, which is not
        // counted (readLine keeps one byte back).
        const QByteArray raw = socket->readLine(static_cast<qint64>(kCommandLineLimit) + 3);
        const qsizetype end = raw.endsWith("\r\n") ? 2 : raw.endsWith('\n') ? 1 : 0;
        if (end == 0 || raw.size() - end > static_cast<qsizetype>(kCommandLineLimit)) {
            refuse();
            return;
        }
        const QByteArray line = raw.trimmed();
        bool close = false;
        const std::string reply = state->conversation.Receive(line.toStdString(), close);
        // The client went away while its command ran: nobody takes the answer.
        if (gone())
            break;
        if (!reply.empty()) {
            socket->write(QByteArray::fromStdString(reply));
            socket->flush();
        }
        // QUIT: the answer is out before the program ends.
        if (state->conversation.QuitRequested()) {
            socket->waitForBytesWritten(2000);
            if (QuitProgramNow)
                QuitProgramNow();
            return;
        }
        if (close) {
            socket->disconnectFromServer();
            return;
        }
    }
    state->busy = false;
    if (gone()) {
        // Its deletion, asked while the command ran, follows once the hold ends.
        if (inUse.Alive())
            socket->abort();
        return;
    }
    // Lines left while a calculation started by this command's neighbours
    // runs, or while a box it left up is open.
    if (socket->canReadLine())
        Queue(socket);
}

} // namespace kav
