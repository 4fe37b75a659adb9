#include "platform/headless/headless.h"

#include <algorithm>
#include <ctime>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kav::platform {

MsgButton HeadlessMessages::DefaultAnswer(int kind)
{
    switch (kind) {
    case 2: return MsgButton::Cancel;
    case 3: case 5: case 6: case 7: case MessageService::kQuestionYesNoCancel: return MsgButton::No;
    default: return MsgButton::OK;
    }
}

MsgButton HeadlessMessages::ShowBox(const std::string& text, int kind, int)
{
    if (sink)
        sink(text, kind);
    return DefaultAnswer(kind);
}

std::uint32_t SystemClock::TickCount()
{
    // The coarse clock advances every few milliseconds, like the tick count
    // the system was made for, and costs a fraction of the fine one: the
    // solver reads it after every Jacobian element.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t ProcessorClock::TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    const auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms);
}

StandardRandom::StandardRandom() : engine_(std::random_device{}()) {}

long double StandardRandom::NextUniform()
{
    // 64 random bits scaled into [0, 1): the top 64 bits fill the whole mantissa.
    const long double scale = 1.0L / 18446744073709551616.0L;
    return static_cast<long double>(engine_()) * scale;
}

void MemoryClipboard::SetText(const std::string& text)
{
    Clear();
    hasText_ = true;
    text_ = text;
}

void MemoryClipboard::SetPictures(const std::map<std::string, std::vector<std::uint8_t>>& byMimeType)
{
    Clear();
    pictures_ = byMimeType;
}

std::vector<std::uint8_t> MemoryClipboard::GetPrivate(int format)
{
    auto it = private_.find(format);
    return it == private_.end() ? std::vector<std::uint8_t>{} : it->second;
}

void MemoryClipboard::SetPrivate(int format, const std::vector<std::uint8_t>& data)
{
    private_[format] = data;
}

void MemoryClipboard::Clear()
{
    hasText_ = false;
    text_.clear();
    pictures_.clear();
    private_.clear();
}

void MemoryEditor::SetText(const std::string& text)
{
    text_ = text;
    lineCount_ = -1;
    selStart_ = 0;
    selLength_ = 0;
}

int MemoryEditor::LineCount()
{
    // A compile asks before and after its line loop; the text is long.
    if (lineCount_ >= 0)
        return lineCount_;
    int n = 1;
    for (std::size_t i = text_.find('\n', 1); i != std::string::npos; i = text_.find('\n', i + 1))
        if (text_[i - 1] == '\r')
            ++n;
    lineCount_ = n;
    return n;
}

int MemoryEditor::LineIndex(int line)
{
    if (line < 0)
        return -1;
    std::size_t pos = 0;
    for (int l = 0; l < line; ++l) {
        pos = text_.find("\r\n", pos);
        if (pos == std::string::npos)
            return -1;
        pos += 2;
    }
    return static_cast<int>(pos);
}

int MemoryEditor::LineFromChar(int position)
{
    position = std::clamp(position, 0, TextLength());
    int line = 0;
    for (int i = 0; i + 2 <= position; ++i)
        if (text_[i] == '\r' && text_[i + 1] == '\n')
            ++line;
    return line;
}

std::string MemoryEditor::Line(int line)
{
    const int start = LineIndex(line);
    if (start < 0)
        return {};
    const auto end = text_.find("\r\n", static_cast<std::size_t>(start));
    return text_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void MemoryEditor::SetLine(int line, const std::string& text)
{
    const int start = LineIndex(line);
    if (start < 0)
        return;
    auto end = text_.find("\r\n", static_cast<std::size_t>(start));
    if (end == std::string::npos)
        end = text_.size();
    text_.replace(start, end - start, text);
    lineCount_ = -1;
}

void MemoryEditor::SetSelection(int start, int length)
{
    selStart_ = std::clamp(start, 0, TextLength());
    selLength_ = std::clamp(length, 0, TextLength() - selStart_);
}

void MemoryEditor::CenterSelection(int start, int end, int place)
{
    if (place < 0)
        return;
    SetSelection(0, 0);
    SetSelection(start, end - start);
}

bool XdgDesktop::OpenDocument(const std::string& path)
{
    pid_t pid = 0;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    // xdg-open hands the document over and ends at once.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Services HeadlessServices()
{
    static HeadlessMessages messages;
    static HeadlessHost host;
    static SystemClock clock;
    static HeadlessKeyboard keyboard;
    static StandardRandom random;
    static MemoryClipboard clipboard;
    static MemoryEditor editor;
    static XdgDesktop desktop;
    static HeadlessFileDialogs fileDialogs;
    return Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, &desktop, &fileDialogs};
}

} // namespace kav::platform
