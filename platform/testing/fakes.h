// Scriptable fakes of the platform services, for tests: a person that answers
// boxes from a script, a clock that moves only when told, keys pressed on cue.
#pragma once

#include "platform/headless/headless.h"

#include <deque>

namespace kav::platform::testing {

struct ShownBox {
    std::string text;
    int kind = 0;
    int helpContext = 0;
};

// Records every box and beep; answers from a queue, then the headless default.
class FakeMessages : public MessageService {
public:
    std::vector<ShownBox> boxes;
    std::vector<int> beeps;
    std::deque<MsgButton> answers;

    MsgButton ShowBox(const std::string& text, int kind, int helpContext) override
    {
        boxes.push_back({text, kind, helpContext});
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

// Keyboard messages waiting in the queue, taken one per poll; cursor changes recorded.
class FakeHost : public CalculationHost {
public:
    std::deque<KeyMessage> keys;
    std::vector<BusyCursor> cursors;
    int processed = 0;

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
    ScopedServices scope{Services{&messages, &host, &clock, &keyboard, &random, &clipboard, &editor, &desktop}};
};

} // namespace kav::platform::testing
