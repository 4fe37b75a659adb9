// Scriptable fakes of the platform services, for tests: a person that answers
// boxes from a script, a clock that moves only when told, keys pressed on cue.
#pragma once

#include "platform/headless/headless.h"

#include <deque>
#include <functional>

namespace kav::platform::testing {

struct ShownBox {
    std::string text;
    int kind = 0;
    int helpContext = 0;
    std::string caption;  // for captioned boxes
};

// Records every box and beep; answers from a queue, then the headless default.
class FakeMessages : public MessageService {
public:
    std::vector<ShownBox> boxes;
    std::vector<int> beeps;
    std::deque<MsgButton> answers;
    // The scripted answers stand for a person; false: nobody answers (a
    // headless run), and the engine must not rely on a question.
    bool personPresent = true;

    bool PersonPresent() const override { return personPresent; }
    MsgButton ShowBox(const std::string& text, int kind, int helpContext) override
    {
        boxes.push_back({text, kind, helpContext, {}});
        if (!answers.empty()) {
            MsgButton b = answers.front();
            answers.pop_front();
            return b;
        }
        return HeadlessMessages::DefaultAnswer(kind);
    }
    MsgButton ShowCaptionedBox(const std::string& caption, const std::string& text, int kind) override
    {
        boxes.push_back({text, kind, 0, caption});
        if (!answers.empty()) {
            MsgButton b = answers.front();
            answers.pop_front();
            return b;
        }
        return HeadlessMessages::DefaultAnswer(kind);
    }
    void Beep(int type) override { beeps.push_back(type); }
};

class FakeClock : public Clock {
public:
    std::uint32_t now = 100000;
    std::uint32_t TickCount() override { return now; }
    void Advance(std::uint32_t ms) { now += ms; }
};

// Keyboard messages waiting in the queue, taken one per poll; cursor changes
// recorded; what the progress dialog, the Compiling window and the warnings
// dialog were given recorded; waits and file dialogs answered by script.
class FakeHost : public CalculationHost {
public:
    std::deque<KeyMessage> keys;
    std::vector<BusyCursor> cursors;
    int processed = 0;

    std::vector<ProgressView> progressViews;  // every update of the progress dialog
    int progressHidden = 0;
    // Called for each wait with its limit; returns whether events can come.
    // Unset: nobody is there (false), as in headless runs.
    std::function<bool(std::uint32_t)> onWait;
    int waits = 0;

    std::vector<bool> compilingShown;         // each show (true) and hide (false)
    std::vector<int> compilingLines;          // each line number shown
    std::deque<CompilingInput> compilingInputs;

    std::vector<std::vector<std::string>> warningsShown;

    std::deque<std::string> chosenFiles;      // answers of the open-file dialog
    std::vector<std::string> fileDialogNames;
    std::vector<int> fileDialogIndexes;

    void ProcessPendingMessages() override { ++processed; }
    KeyMessage TakeKeyboardMessage() override
    {
        if (keys.empty())
            return KeyMessage::None;
        KeyMessage k = keys.front();
        keys.pop_front();
        return k;
    }
    void SetBusyCursor(BusyCursor c) override { cursors.push_back(c); }

    void ShowProgress(const ProgressView& view) override { progressViews.push_back(view); }
    void HideProgress() override { ++progressHidden; }
    bool WaitForEvents(std::uint32_t maxMs) override
    {
        ++waits;
        return onWait ? onWait(maxMs) : false;
    }
    void ShowCompilingWindow(bool shown) override { compilingShown.push_back(shown); }
    CompilingInput UpdateCompilingWindow(int lineNumber) override
    {
        compilingLines.push_back(lineNumber);
        if (compilingInputs.empty())
            return CompilingInput::None;
        CompilingInput in = compilingInputs.front();
        compilingInputs.pop_front();
        return in;
    }
    void ShowWarnings(const std::vector<std::string>& lines) override { warningsShown.push_back(lines); }
    std::vector<FileRequest> fileRequests;   // the titled file dialogs, answered from chosenFiles too
    std::string ChooseFile(const FileRequest& request) override
    {
        fileRequests.push_back(request);
        if (chosenFiles.empty())
            return {};
        std::string f = chosenFiles.front();
        chosenFiles.pop_front();
        return f;
    }
    std::string ChooseFileToOpen(const std::string& name, const std::string&, int filterIndex) override
    {
        fileDialogNames.push_back(name);
        fileDialogIndexes.push_back(filterIndex);
        if (chosenFiles.empty())
            return {};
        std::string f = chosenFiles.front();
        chosenFiles.pop_front();
        return f;
    }
};

class FakeKeyboard : public KeyboardState {
public:
    bool ctrl = false, shift = false, alt = false;
    bool CtrlHeld() override { return ctrl; }
    bool ShiftHeld() override { return shift; }
    bool AltHeld() override { return alt; }
};

// Gives the listed numbers in turn, then starts over.
class SequenceRandom : public RandomSource {
public:
    std::vector<long double> values{0.5L};
    std::size_t next = 0;
    long double NextUniform() override
    {
        long double v = values[next % values.size()];
        ++next;
        return v;
    }
    void Seed(std::uint64_t) override { next = 0; }
};

// The in-memory editor, counting what the engine asked of it.
class FakeEditor : public MemoryEditor {
public:
    int focusCount = 0;
    int repaintCount = 0;
    int centerCount = 0;
    void SetFocus() override { ++focusCount; }
    void Repaint() override { ++repaintCount; }
    void CenterSelection(int start, int end, int place) override
    {
        if (place >= 0)
            ++centerCount;
        MemoryEditor::CenterSelection(start, end, place);
    }
};

class FakeChildWindow : public ChildWindow {
public:
    explicit FakeChildWindow(int kind) : kind_(kind) {}
    int Kind() const override { return kind_; }
    bool Shown() const override { return shown; }
    std::uint32_t ActivationTick() const override { return activationTick; }
    void Show() override { shown = true; ++showCount; }
    void Hide() override { shown = false; }
    void Refocus() override { shown = true; ++refocusCount; }

    bool shown = false;
    std::uint32_t activationTick = 0;
    int showCount = 0;
    int refocusCount = 0;

private:
    int kind_;
};

// Records the documents asked to open; accepts them when told to.
class FakeDesktop : public Desktop {
public:
    std::vector<std::string> opened;
    bool accept = true;
    bool OpenDocument(const std::string& path) override
    {
        opened.push_back(path);
        return accept;
    }
};

// File dialogs answered from a script; every request recorded.
class FakeFileDialogs : public FileDialogs {
public:
    std::vector<FileDialogRequest> requests;
    std::deque<FileDialogResult> answers;  // empty: cancelled
    std::deque<bool> autosaveAnswers;      // empty: "Disable Autosave"
    int autosaveQuestions = 0;

    FileDialogResult ChooseOpen(const FileDialogRequest& request) override { return Next(request); }
    FileDialogResult ChooseSave(const FileDialogRequest& request) override { return Next(request); }
    bool AskAutosaveName() override
    {
        ++autosaveQuestions;
        if (autosaveAnswers.empty())
            return false;
        const bool b = autosaveAnswers.front();
        autosaveAnswers.pop_front();
        return b;
    }
    // Queues the choice of one file.
    void Choose(const std::string& path, bool olderFormat = false, bool purge = false)
    {
        answers.push_back({{path}, olderFormat, purge});
    }

private:
    FileDialogResult Next(const FileDialogRequest& request)
    {
        requests.push_back(request);
        if (answers.empty())
            return {};
        FileDialogResult r = answers.front();
        answers.pop_front();
        return r;
    }
};

// All fakes together, installed for the lifetime of the object.
struct FakeServices {
    FakeMessages messages;
    FakeHost host;
    FakeClock clock;
    FakeKeyboard keyboard;
    SequenceRandom random;
    MemoryClipboard clipboard;
    FakeEditor editor;
    FakeDesktop desktop;
    FakeFileDialogs fileDialogs;
    ScopedServices scope{
        Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, &desktop, &fileDialogs}};
};

} // namespace kav::platform::testing
