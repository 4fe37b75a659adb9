// kav-send: sends one command to a running copy of KAV of the same user and
// waits for it to complete.
//
//   kav-send [-r] [-c N] [-t SECONDS] COMMAND [SECOND]
//
// COMMAND goes as an execute string ("[Solve]", "PLAY run.kmf", "RUN p.kav",
// "SOLVE", "QUIT"); with -r it goes as a request item (upper-cased by the
// program), SECOND being the request's second text (the file of PLAY and
// RUN). -c N addresses copy N (2 to 10) instead of the first; -t bounds the
// whole exchange, the connection too. A relative file name of RUN or PLAY
// is taken from kav-send's own folder. The acknowledgement ("CalcsDone") is
// printed on standard output; what the copy says besides (where it saved
// unsaved work before it ended) on standard error.
// Exit status: 0 acknowledged, 1 not acknowledged or failed (an unknown
// command, a missing file, an error of the command, RUN while the open
// document has unsaved changes: its reason on standard error), 2 no copy
// answered, the time ran out, the copy ended before it answered, or the
// socket could not be trusted (not the user's own, a link, writable by
// others, or a server of another user: nothing was sent), 3 wrong usage.
#include "shell/command_interface.h"
#include "shell/instances.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A relative name means a file of the caller's folder, not of the folder
// the running copy was started in.
std::string Absolute(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return name;
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return name;
    return std::string(folder) + "/" + name;
}

// The file of RUN and PLAY made absolute, where the program reads it: after
// the word of an execute string (matched as sent), or the second text of a
// request (whose item the program upper-cases, a file in it included).
void AbsoluteFiles(bool request, std::string& command, std::string& second)
{
    std::string text = command;
    if (request) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::size_t start = text.find_first_not_of(' ');
        text = start == std::string::npos ? std::string() : text.substr(start);
    }
    const std::size_t blank = text.find(' ');
    const std::string word = Trimmed(text.substr(0, blank));
    if (word != "RUN" && word != "PLAY")
        return;
    const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    if (request) {
        if (word == "RUN" || Trimmed(rest).empty())
            second = Absolute(Trimmed(second));
        return;
    }
    const std::size_t first = rest.find_first_not_of(' ');
    if (first != std::string::npos)
        command = text.substr(0, blank + 1) + Absolute(rest.substr(first));
}

int Usage()
{
    std::fputs("usage: kav-send [-r] [-c N] [-t SECONDS] COMMAND [SECOND]\n", stderr);
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    bool request = false;
    int copy = 1;
    int seconds = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
        const std::string option = argv[i];
        if (option == "-r") {
            request = true;
        } else if ((option == "-c" || option == "-t") && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || value < 0 || value > 100000)
                return Usage();
            (option == "-c" ? copy : seconds) = static_cast<int>(value);
        } else {
            return Usage();
        }
    }
    if (i >= argc || argc - i > 2 || copy < 1 || copy > kav::kMaxCopies)
        return Usage();
    std::string command = argv[i];
    std::string second = i + 1 < argc ? argv[i + 1] : "";
    AbsoluteFiles(request, command, second);
    const std::string title = kav::CopyTitle(copy);

    const kav::CommandReply reply =
        kav::SendCommand(kav::CommandSocketPath(title), request, command, second, seconds * 1000);
    // What the copy said besides the outcome (where unsaved work went).
    for (const std::string& note : reply.notes)
        std::fprintf(stderr, "kav-send: %s\n", note.c_str());
    if (!reply.error.empty()) {
        std::fprintf(stderr, "kav-send: %s\n", reply.error.c_str());
        return 2;
    }
    if (!reply.failure.empty()) {
        std::fprintf(stderr, "kav-send: the command failed: %s\n", reply.failure.c_str());
        return 1;
    }
    if (!reply.acknowledged) {
        std::fputs("kav-send: the command was not acknowledged\n", stderr);
        return 1;
    }
    std::printf("%s\n", reply.acknowledgement.c_str());
    return 0;
}
