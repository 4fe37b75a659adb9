// The server of the command interface (shell/command_interface.h): a local
// socket in the per-user runtime folder, named after the running copy,
// readable by the same user only; each connection of the same user holds one
// conversation, and any other peer is refused before anything is read.
//
// The server holds a bounded number of connections (ConnectionBound, from the
// descriptor limit: the program keeps a part of its descriptors for its own
// files); one beyond the bound, or one that arrives when no descriptor is
// left, is answered "FAIL" with the reason at once and closed, and the server
// says so on the standard error stream. Whatever accepting a connection
// returns, the server keeps listening. Connections whose command waits for
// its turn stand in one queue, served in order once the turn is free.
#pragma once

#include "shell/command_interface.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <string>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

namespace kav {

class TCommandServer : public QObject {
    Q_OBJECT
public:
    explicit TCommandServer(QObject* parent = nullptr);
    ~TCommandServer() override;

    // Listens at the socket of the copy titled so; false when another live
    // program holds it or it cannot be made (why: Refusal()).
    bool Listen(const std::string& applicationTitle);
    std::string Path() const { return path_; }
    const std::string& Refusal() const { return refusal_; }
    // Connections refused because their peer is another user.
    int Refused() const { return refused_; }
    // While the program starts, commands wait (an initiate and QUIT are
    // served): the socket is there from the start, and what a command does
    // takes the start-up document as it stands compiled. arrived is called
    // when a command waits (the splash window's wait for a key ends).
    void Hold(std::function<void()> arrived);
    void Release();

    // The most connections held at once; those beyond are turned away.
    int ConnectionBound() const { return bound_; }
    // Connections held now, and those turned away so far (beyond the bound,
    // or for want of a descriptor).
    int Held() const { return held_; }
    int TurnedAway() const { return turnedAway_; }

private:
    void Acceptable();
    void Take(int descriptor);
    void TurnAway(int descriptor, const std::string& reason);
    void PauseAccepting();
    void ReadLines(QLocalSocket* socket);
    bool TurnTaken() const;
    bool Waits(QLocalSocket& socket);
    void Queue(QLocalSocket* socket);
    void ServeWaiting();
    void StopListening();

    std::string path_;
    std::string refusal_;
    int refused_ = 0;
    bool startHeld_ = false;
    std::function<void()> arrived_;

    int listening_ = -1;
    unsigned long long listeningInode_ = 0;
    int spare_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    int bound_ = 0;
    int held_ = 0;
    int turnedAway_ = 0;
    int turnedAwayInBurst_ = 0;
    std::string lastAcceptError_;
    std::deque<QPointer<QLocalSocket>> waiting_;
    QTimer* waitTimer_ = nullptr;
};

} // namespace kav
