// The seam between the engine and the person (or script) using it.
//
// The engine never shows anything itself: every message box, beep, key poll,
// clock read, random draw, clipboard access and Equations-editor access goes
// through these small interfaces. Each has a headless implementation (tests,
// macro and command-line runs) and, in platform/qt, a Qt implementation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kav::platform {

// The button that closed a message box.
enum class MsgButton { None = 0, OK, Cancel, Yes, No, All, Help };

// Message boxes and beeps.
class MessageService {
public:
    // The kind of a question with Yes, No and Cancel (the save question).
    static constexpr int kQuestionYesNoCancel = 8;

    virtual ~MessageService() = default;
    // Shows text modally as a box of kind 0..7 (see ShowMessageBox for the
    // types and buttons of each kind). helpContext > 0 adds a Help button.
    virtual MsgButton ShowBox(const std::string& text, int kind, int helpContext) = 0;
    // A box with a caption of its own: kind 0..7 as ShowBox, or
    // kQuestionYesNoCancel.
    virtual MsgButton ShowCaptionedBox(const std::string& caption, const std::string& text, int kind)
    {
        return ShowBox(text, kind, 0);
    }
    // One system beep of the given type.
    virtual void Beep(int type) = 0;
    // Whether a person answers the boxes: false where questions get the
    // answer nobody gives (headless runs, a running macro's log).
    virtual bool PersonPresent() const { return false; }
};

// What a pending keyboard message was, when the calculation polled for one.
enum class KeyMessage { None = 0, EscapeDown, OtherKey };

// The busy cursors alternated during a long calculation.
enum class BusyCursor { Normal = 0, Hourglass = 1, Second = 5 };

// What the Calculation Progress dialog shows. The engine decides every text
// and when it changes; the host only draws it.
struct ProgressView {
    std::string caption = "Calculation Progress";
    std::string subProgram;               // red top line
    bool subProgramShown = true;
    std::string summary;                  // the summary at the end
    bool summaryShown = false;
    std::string block;                    // after "Block "
    bool blockShown = true;
    std::string iteration;                // after "Iteration"
    bool iterationShown = true;
    std::string functionCalls;            // after "Function calls = " (Min/Max)
    bool functionCallsShown = false;
    std::string time;                     // after "Elapsed time = "
    std::string residual;                 // after "Maximum residual = "
    bool residualShown = true;
    std::string change;                   // after "Maximum variable change = "
    bool changeShown = true;
    std::string minMaxVariable;           // objective name + " = " (Min/Max)
    std::string minMaxValue;
    bool minMaxShown = false;
    bool abortShown = true;
    bool continueShown = false;
    bool gridShown = false;
    std::string gridLabel1;               // "Integration Variable" or "Independent Variable"
    std::string gridLabel2;               // "Value"
    std::vector<std::vector<std::string>> gridRows;  // two cells per row
    bool bringToFront = false;            // raise and focus the dialog with this update
};

// What reached the Compiling window since the last look.
enum class CompilingInput { None = 0, AbortClicked, ShiftKey, OtherKey };

// The calculation host: what a long calculation needs of the interface
// thread it runs on.
class CalculationHost {
public:
    virtual ~CalculationHost() = default;
    // Lets pending window messages run once (before a modal box, in progress updates).
    virtual void ProcessPendingMessages() = 0;
    // Removes one pending keyboard message (key down or up) and says what it was.
    virtual KeyMessage TakeKeyboardMessage() = 0;
    virtual void SetBusyCursor(BusyCursor cursor) = 0;

    // The Calculation Progress dialog: shown (created when needed) or
    // refreshed with the view; hidden and released when the calculation ends.
    virtual void ShowProgress(const ProgressView& view) {}
    virtual void HideProgress() {}
    // Waits for window messages and processes them, at most maxMs
    // milliseconds; false when no message can ever come (nobody is there to
    // press a button), so that a wait for the user ends at once.
    virtual bool WaitForEvents(std::uint32_t maxMs) { return false; }

    // The small "Compiling" window with the line being compiled.
    virtual void ShowCompilingWindow(bool shown) {}
    // Shows the line number and takes one pending key or mouse message
    // addressed to the window.
    virtual CompilingInput UpdateCompilingWindow(int lineNumber) { return CompilingInput::None; }

    // Shows the warnings collected during a calculation, modally.
    virtual void ShowWarnings(const std::vector<std::string>& lines) {}

    // An open-file dialog started with a file name, a filter
    // ("Text files (.TXT)|*.TXT|...") and the 1-based filter index; the chosen
    // full path, or empty when cancelled.
    virtual std::string ChooseFileToOpen(const std::string& name, const std::string& filter, int filterIndex)
    {
        return {};
    }
    // A file dialog with its own title: to save (asking before a file is
    // replaced) or to open an existing file, started with a file name, a
    // filter as above and the extension added to a name typed without one.
    // The chosen full path, or empty when cancelled.
    struct FileRequest {
        bool save = false;
        std::string title;
        std::string name;
        std::string filter;
        std::string defaultExtension;
    };
    virtual std::string ChooseFile(const FileRequest& request) { return {}; }
};

// Millisecond tick count, wrapping at 2^32 like the system's tick counter.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t TickCount() = 0;
};

// What a file dialog is asked to show. Filters are pairs "caption|pattern"
// joined by "|" ("KAV (*.KAV)|*.KAV|Text (*.TXT)|*.TXT").
struct FileDialogRequest {
    std::string title;
    std::string defaultExtension;  // without the dot
    std::string fileName;          // the name it starts with ("*.kav", or a path without extension)
    std::string filter;
    int filterIndex = 1;           // 1-based
    std::string initialFolder;     // empty: none
    bool multiple = false;         // open: several files may be chosen
    bool overwritePrompt = false;  // save: ask before replacing a file
    // Save As: the check box "Save in older format for backward
    // compatibility", and, when this caption is not empty, the purge check box.
    bool olderFormatBox = false;
    std::string purgeCaption;
};
struct FileDialogResult {
    std::vector<std::string> paths;  // full paths; empty when cancelled
    bool olderFormat = false;
    bool purge = false;
};

// The file dialogs of the document commands and the autosave question.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual FileDialogResult ChooseOpen(const FileDialogRequest& request) = 0;
    virtual FileDialogResult ChooseSave(const FileDialogRequest& request) = 0;
    // "Autosave requires that you provide a name for this new file.": true
    // for "Save File As...", false for "Disable Autosave" (or closing it).
    virtual bool AskAutosaveName() = 0;
};

// Modifier keys held at this moment.
class KeyboardState {
public:
    virtual ~KeyboardState() = default;
    virtual bool CtrlHeld() = 0;
    virtual bool ShiftHeld() = 0;
    virtual bool AltHeld() = 0;
    virtual bool EscapeHeld() { return false; }
};

// Uniform random numbers on [0, 1); seedable so that restarts repeat.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual long double NextUniform() = 0;
    virtual void Seed(std::uint64_t seed) = 0;
};

// The clipboard: text (single-byte engine text), pictures by MIME type
// ("image/svg+xml", "image/png") and private formats by number (768, 769).
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual bool HasText() = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetPictures(const std::map<std::string, std::vector<std::uint8_t>>& byMimeType) = 0;
    // The picture held under a MIME type, empty when none.
    virtual std::vector<std::uint8_t> GetPicture(const std::string& mimeType) { return {}; }
    virtual bool HasPrivate(int format) = 0;
    virtual std::vector<std::uint8_t> GetPrivate(int format) = 0;
    virtual void SetPrivate(int format, const std::vector<std::uint8_t>& data) = 0;
    virtual void Clear() = 0;
};

// Opening documents and help pages with the program the desktop associates
// with them (outside programs themselves are started by the engine).
class Desktop {
public:
    virtual ~Desktop() = default;
    // True when the desktop accepted the document.
    virtual bool OpenDocument(const std::string& path) = 0;
};

// A child window as the engine sees it: its kind, shown flag and activation
// tick, and the few things the engine asks of it.
class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    virtual int Kind() const = 0;
    virtual bool Shown() const = 0;
    virtual std::uint32_t ActivationTick() const = 0;
    // Restores or shows the window, sets its shown flag and repaints it.
    virtual void Show() = 0;
    // Hides the window without closing it and clears its shown flag.
    virtual void Hide() = 0;
    // Shows the window, gives it the focus and repaints it.
    virtual void Refocus() = 0;
    // The records the window drew from were freed: the compiled equations,
    // with wholeProblem the variables and Modules too. A window that keeps
    // anything naming them (a hit list, an undo list) lets it go; most keep
    // nothing and read the records again when they draw.
    virtual void ForgetProblemRecords(bool wholeProblem) { (void)wholeProblem; }
};

// The Equations window's editor as the engine needs it. Character offsets are
// offsets into the engine's text (single-byte, CR LF line ends).
class EquationEditor {
public:
    virtual ~EquationEditor() = default;
    virtual std::string Text() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual int TextLength() = 0;
    virtual int LineCount() = 0;
    virtual std::string Line(int line) = 0;                        // 0-based
    virtual void SetLine(int line, const std::string& text) = 0;
    virtual int SelStart() = 0;
    virtual int SelLength() = 0;
    virtual void SetSelection(int start, int length) = 0;
    virtual void SetHideSelection(bool hide) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetFocus() = 0;
    virtual void Repaint() = 0;
    // Releases any lock on window updates taken during a long operation.
    virtual void UnlockUpdates() = 0;
    // Nothing when place < 0; otherwise empties the selection at 0, scrolls the
    // line holding start to the middle of the view and selects start..end-1.
    virtual void CenterSelection(int start, int end, int place) = 0;
    virtual int LineFromChar(int position) = 0;
    virtual int LineIndex(int line) = 0;
    // Comment colouring: kind 0 brace comment, 1 "!" comment; to < 0 means the whole text.
    virtual void ClearCommentStyle(int from, int to) = 0;
    virtual void SetCommentStyle(int from, int to, int kind) = 0;
};

// A numeric edit field of a dialog, as the number checks need it.
class EditField {
public:
    virtual ~EditField() = default;
    virtual std::string Text() = 0;
    virtual void SetFocus() = 0;
    virtual void SelectAll() = 0;
};

// The services in use. The engine reads them through Current(); start-up (or
// a test) installs the implementations it wants.
struct Services {
    MessageService* messages = nullptr;
    CalculationHost* host = nullptr;
    Clock* clock = nullptr;
    KeyboardState* keyboard = nullptr;
    RandomSource* random = nullptr;
    Clipboard* clipboard = nullptr;
    EquationEditor* editor = nullptr;
    Desktop* desktop = nullptr;
    FileDialogs* fileDialogs = nullptr;
};

// The current services; every entry is set (the headless ones until replaced).
Services& Current();

// Installs services for the lifetime of the object and restores the previous
// ones afterwards. Null entries keep the current service.
class ScopedServices {
public:
    explicit ScopedServices(const Services& replacement);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    Services saved_;
};

} // namespace kav::platform
