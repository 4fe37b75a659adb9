// The server of the command interface (shell/command_interface.h): a local
// socket in the per-user runtime folder, named after the running copy,
// readable by the same user only; each connection of the same user holds one
// conversation, and any other peer is refused before anything is read.
#pragma once

#include "shell/command_interface.h"

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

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

private:
    void NewConnection();
    void ReadLines(QLocalSocket* socket);
    bool Waits(QLocalSocket& socket);
    QLocalServer* server_ = nullptr;
    std::string path_;
    std::string refusal_;
    int refused_ = 0;
    bool held_ = false;
    std::function<void()> arrived_;
};

} // namespace kav
