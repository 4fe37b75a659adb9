// The command interface for other programs. Another program holds a
// conversation with the running program under the service name "KAV" and
// sends commands, as execute strings or as request items: a macro line in
// square brackets, PLAY with a macro file, RUN with a document (opened,
// solved, its solution written as text beside it), SOLVE and QUIT. No
// command drops unsaved changes that it found (RUN, OPEN and NEW, also as
// lines of a played macro, are refused with the reason: KeepUnsavedWork). A
// completed command is acknowledged with "CalcsDone", so the other program
// can wait for the calculation.
//
// The conversation travels over a per-user local socket in the per-user
// runtime folder; only connections of the same user are accepted (the
// peer's credentials are checked). One line per message, UTF-8 on the wire:
//   client: "INITIATE app<TAB>topic", "EXECUTE text", "REQUEST item<TAB>second"
//   server: "ACK KAV<TAB>DDE" (the conversation accepted),
//           "ACK 8000 CalcsDone" or "ACK 8000 #n" (a command acknowledged),
//           "FAIL text" (the command failed, and why; also in place of
//           the initiate's answer when the copy holds the most connections
//           it takes, the connection then closing),
//           "NOTE text" (what the client should be told besides: where the
//           unsaved work went when the command ended the program),
//           "DONE" after every command, acknowledged or not.
// One command at a time, whichever connection it comes from: while a
// command runs (a whole PLAY) or a macro runs, a command of any connection
// waits (CommandTurnTaken), as it waits for a calculation or a box.
// A command runs as a macro line runs: no box waits for anybody, what it
// says goes to the macro log, and a command that fails (a file not found or
// not read, an error of the line, a failed write) answers FAIL at once.
// QUIT is acknowledged, then the program ends at once, also during a
// calculation, a PLAY or under a box; what is unsaved then is saved first as
// the emergency save keeps it (SaveUnsavedWorkBeforeQuit), and the answer
// says where. A Quit line, also one of a macro that PLAY runs, keeps what was
// unsaved when its command came the same way.
// An initiate naming another service gets no answer: the connection closes.
// A message line longer than kCommandLineLimit bytes (its newline not
// counted) is refused: the server answers "ERROR" and the limit, and closes
// the connection; nothing of the line runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kav {

// The longest message line, in bytes without its newline.
constexpr std::size_t kCommandLineLimit = 4096;
// The answer to a longer line, before the connection closes.
std::string CommandLineTooLongReply();

// The socket of a running copy: "KAV.socket" for the first copy, "KAV(n).socket"
// for copy n, in the per-user runtime folder.
std::string CommandSocketPath(const std::string& applicationTitle);

// The user id of the process at the other end of a connected local socket
// (its credentials), or -1 when they cannot be read. Replaceable for tests.
inline uid_t (*PeerUserId)(int socketDescriptor) = nullptr;
// Whether the peer runs as the same user as this program.
bool PeerIsSameUser(int socketDescriptor);

// The server's side of one conversation.
class CommandConversation {
public:
    // Initiate: the service name, upper-cased and read as at most four
    // characters, must be "KAV"; the topic is not examined.
    bool Initiate(const std::string& application);
    bool Initiated() const { return initiated_; }
    // One message line of the client: what to send back (lines ending in
    // "\n"), empty when nothing; close is set when the conversation ends.
    // After the answer to QUIT is sent, QuitRequested() tells the server to
    // end the program (QuitProgramNow).
    std::string Receive(const std::string& lineUtf8, bool& close);

    // What a command did: its acknowledgement atom, or none; the text of its
    // failure, or empty.
    struct Outcome {
        std::optional<std::string> acknowledgement;
        std::string failure;
        std::string note;
    };
    // The commands themselves (text in the engine's single-byte form).
    Outcome Execute(const std::string& text);
    Outcome Request(const std::string& item, const std::string& second);
    bool QuitRequested() const { return quit_; }

private:
    Outcome Dispatch(bool execute, const std::string& text, const std::string& second);
    bool initiated_ = false;
    bool quit_ = false;
    std::int32_t commands_ = 0;  // numbers each execute PLAY's acknowledgement
};

// Whether a command of another program is being carried out or a macro
// runs (from a file, the Macro window or a diagram button): the turn that
// any other command waits for.
bool CommandTurnTaken();

// Whether a message line of a client is served at once, also while a
// calculation runs, a command or macro runs or a modal box of the program is
// up: an initiate (it runs nothing) and QUIT (it ends the program at once,
// keeping unsaved work). Any other command waits:
// served inside the calculation's or the box's loop, it would run under a
// calculation or a question that is still open, and what it does could not
// take effect (a QUIT of a macro would leave the program running behind the
// box).
bool ServedAtOnce(const std::string& lineUtf8);

// Ends the program at once for QUIT (no save question, Exit does not run,
// nothing that runs goes on); installed by the program.
inline void (*QuitProgramNow)() = nullptr;

// The longest answer the client takes: a line of the server (a failure's
// text) is far shorter.
constexpr std::size_t kCommandAnswerLimit = 64 * 1024;

// The client (kav-send): opens a conversation with the copy at socketPath,
// sends one command as an execute string or a request item and waits for
// the end of the command. timeoutMs bounds every step together, the
// connection too (0 waits as long as it takes): a copy that takes no
// connection or does not answer in time gives "no answer within the time
// allowed", one that closes the connection before the end of the command
// "the copy ended before it answered", and an answer longer than
// kCommandAnswerLimit is not read on.
struct CommandReply {
    bool connected = false;     // a copy answered the initiate
    bool acknowledged = false;  // the command was acknowledged
    std::string acknowledgement;  // "CalcsDone" or "#n"
    std::string failure;        // why the command failed (FAIL)
    std::vector<std::string> notes;  // what the copy said besides (NOTE)
    std::string error;
};
CommandReply SendCommand(const std::string& socketPath, bool request, const std::string& command,
                         const std::string& second, int timeoutMs);

} // namespace kav
