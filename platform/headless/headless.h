// Headless implementations of the platform services: used by tests, macro
// runs and command-line runs, where nobody sits in front of a window.
#pragma once

#include "platform/services.h"

#include <functional>
#include <random>

namespace kav::platform {

// Answers every box without showing it: OK where that is the only button,
// otherwise the answer that changes nothing (No, or Cancel). An optional sink
// receives the text of every box, e.g. to print it on a terminal.
class HeadlessMessages : public MessageService {
public:
    std::function<void(const std::string& text, int kind)> sink;
    MsgButton ShowBox(const std::string& text, int kind, int helpContext) override;
    void Beep(int type) override {}
    static MsgButton DefaultAnswer(int kind);
};

class HeadlessHost : public CalculationHost {
public:
    void ProcessPendingMessages() override {}
    KeyMessage TakeKeyboardMessage() override { return KeyMessage::None; }
    void SetBusyCursor(BusyCursor) override {}
};

// Milliseconds of the monotonic clock (time since boot), cut to 32 bits.
class SystemClock : public Clock {
public:
    std::uint32_t TickCount() override;
};

// The processor time of the calling thread, in milliseconds: a limit read
// from it counts the work done, however busy the machine is.
class ProcessorClock : public Clock {
public:
    std::uint32_t TickCount() override;
};

class HeadlessKeyboard : public KeyboardState {
public:
    bool CtrlHeld() override { return false; }
    bool ShiftHeld() override { return false; }
    bool AltHeld() override { return false; }
};

// Mersenne twister, seeded from the system unless Seed is called.
class StandardRandom : public RandomSource {
public:
    StandardRandom();
    long double NextUniform() override;
    void Seed(std::uint64_t seed) override { engine_.seed(seed); }

private:
    std::mt19937_64 engine_;
};

class MemoryClipboard : public Clipboard {
public:
    bool HasText() override { return hasText_; }
    std::string GetText() override { return text_; }
    void SetText(const std::string& text) override;
    void SetPictures(const std::map<std::string, std::vector<std::uint8_t>>& byMimeType) override;
    std::vector<std::uint8_t> GetPicture(const std::string& mimeType) override
    {
        const auto found = pictures_.find(mimeType);
        return found == pictures_.end() ? std::vector<std::uint8_t>() : found->second;
    }
    bool HasPrivate(int format) override { return private_.count(format) != 0; }
    std::vector<std::uint8_t> GetPrivate(int format) override;
    void SetPrivate(int format, const std::vector<std::uint8_t>& data) override;
    void Clear() override;

    const std::map<std::string, std::vector<std::uint8_t>>& Pictures() const { return pictures_; }

private:
    bool hasText_ = false;
    std::string text_;
    std::map<std::string, std::vector<std::uint8_t>> pictures_;
    std::map<int, std::vector<std::uint8_t>> private_;
};

// The equation text held in memory with a selection: the editor of headless
// runs. Lines end in CR LF.
class MemoryEditor : public EquationEditor {
public:
    std::string Text() override { return text_; }
    void SetText(const std::string& text) override;
    int TextLength() override { return static_cast<int>(text_.size()); }
    int LineCount() override;
    std::string Line(int line) override;
    void SetLine(int line, const std::string& text) override;
    int SelStart() override { return selStart_; }
    int SelLength() override { return selLength_; }
    void SetSelection(int start, int length) override;
    void SetHideSelection(bool hide) override { hideSelection_ = hide; }
    void SetVisible(bool visible) override { visible_ = visible; }
    void SetFocus() override {}
    void Repaint() override {}
    void UnlockUpdates() override {}
    void CenterSelection(int start, int end, int place) override;
    int LineFromChar(int position) override;
    int LineIndex(int line) override;
    void ClearCommentStyle(int from, int to) override {}
    void SetCommentStyle(int from, int to, int kind) override {}

    bool HideSelection() const { return hideSelection_; }
    bool Visible() const { return visible_; }

private:
    std::string text_;
    int lineCount_ = -1;  // counted when first asked after a change; -1 until then
    int selStart_ = 0;
    int selLength_ = 0;
    bool hideSelection_ = true;
    bool visible_ = true;
};

// Opens documents with xdg-open (started with an argument list, never a shell).
class XdgDesktop : public Desktop {
public:
    bool OpenDocument(const std::string& path) override;
};

// No person to choose: every dialog is cancelled.
class HeadlessFileDialogs : public FileDialogs {
public:
    FileDialogResult ChooseOpen(const FileDialogRequest&) override { return {}; }
    FileDialogResult ChooseSave(const FileDialogRequest&) override { return {}; }
    bool AskAutosaveName() override { return false; }
};

// One instance of each headless service, installed as the default.
Services HeadlessServices();

} // namespace kav::platform
