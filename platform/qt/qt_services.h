// The Qt implementations of the platform services: message boxes, the
// calculation host with its key polling, the keyboard state, the clipboard
// and the desktop. The clock and the random generator are the headless ones.
#pragma once

#include "platform/headless/headless.h"
#include "platform/services.h"

#include <QObject>

#include <deque>
#include <functional>

class QMessageBox;

namespace kav {
class TProgressWindow;
class TCompilingWindow;
class TAddHelpDlg;
} // namespace kav

namespace kav::qt {

// Message boxes of kinds 0 to 7: icon, caption and buttons by kind. A help
// context adds a Help button when a help handler is installed; Help opens the
// help and keeps the box up. While nobody looks at the program no box is put
// up (AnswerForNobody).
class QtMessages : public platform::MessageService {
public:
    platform::MsgButton ShowBox(const std::string& text, int kind, int helpContext) override;
    platform::MsgButton ShowCaptionedBox(const std::string& caption, const std::string& text, int kind) override;
    void Beep(int type) override;
    bool PersonPresent() const override { return !nobodyLooks || !nobodyLooks(); }

    // Whether nobody looks at the program now; the program gives the test
    // for a copy started unseen. Empty: a person answers every box.
    std::function<bool()> nobodyLooks;

    // Called with the help context when the user asks for help.
    std::function<void(int context)> helpHandler;
    // Sees every box before it is shown (tests answer boxes through it).
    std::function<void(QMessageBox&)> aboutToShow;

private:
    platform::MsgButton Show(const QString& caption, const std::string& text, int kind, int helpContext);
};

// Watches every key of the application: keeps the state of Escape, and while
// the calculation polls for keys takes key presses out of the queue.
class KeyWatcher : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;

    bool capturing = false;
    bool escapeHeld = false;
    std::deque<platform::KeyMessage> pending;
};

// Every label of the program, Qt's tool tips and the labels of Qt's own
// dialogs among them, shows its text as plain text: a label is made so when
// it is first polished, before it is shown or measured. Labels carry names,
// units, file names and titles from documents and files; none is meant to be
// rich text (only the report's own view shows rich text, the filter's).
class PlainLabels : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

class QtHost : public platform::CalculationHost {
public:
    explicit QtHost(KeyWatcher& keys);
    ~QtHost() override;
    void ProcessPendingMessages() override;
    // Lets the queued events run once, taking key presses aside, and hands
    // out the first key press taken.
    platform::KeyMessage TakeKeyboardMessage() override;
    void SetBusyCursor(platform::BusyCursor cursor) override;

    // The Calculation Progress dialog (made when first shown).
    void ShowProgress(const platform::ProgressView& view) override;
    void HideProgress() override;
    // Processes window messages, waiting for them at most maxMs.
    bool WaitForEvents(std::uint32_t maxMs) override;
    void ShowCompilingWindow(bool shown) override;
    platform::CompilingInput UpdateCompilingWindow(int lineNumber) override;
    // The warnings in the help-text dialog, modally.
    void ShowWarnings(const std::vector<std::string>& lines) override;
    std::string ChooseFileToOpen(const std::string& name, const std::string& filter, int filterIndex) override;
    std::string ChooseFile(const FileRequest& request) override;

    TProgressWindow* ProgressWindow() const { return progress_; }
    TCompilingWindow* CompilingWindow() const { return compiling_; }
    // Whether the Compiling box may show now; the program answers no while
    // its main window is minimised (a hidden start, a run of a macro file).
    std::function<bool()> compilingWindowWanted;
    TAddHelpDlg* HelpDialog();
    // Seen by tests: the progress dialog after each redraw, the warnings
    // dialog before it runs, the file dialog in place of the user.
    std::function<void(TProgressWindow&)> progressShown;
    std::function<void(TAddHelpDlg&)> warningsShown;
    std::function<std::string(const std::string& name, const std::string& filter)> chooseFile;

private:
    KeyWatcher& keys_;
    bool overridden_ = false;
    TProgressWindow* progress_ = nullptr;
    TCompilingWindow* compiling_ = nullptr;
    TAddHelpDlg* help_ = nullptr;
};

class QtKeyboard : public platform::KeyboardState {
public:
    explicit QtKeyboard(KeyWatcher& keys) : keys_(keys) {}
    bool CtrlHeld() override;
    bool ShiftHeld() override;
    bool AltHeld() override;
    bool EscapeHeld() override { return keys_.escapeHeld; }

private:
    KeyWatcher& keys_;
};

// The system clipboard. Pictures go under their MIME types; private formats
// under "application/x-kav-format-<number>".
class QtClipboard : public platform::Clipboard {
public:
    bool HasText() override;
    std::string GetText() override;
    void SetText(const std::string& text) override;
    void SetPictures(const std::map<std::string, std::vector<std::uint8_t>>& byMimeType) override;
    std::vector<std::uint8_t> GetPicture(const std::string& mimeType) override;
    bool HasPrivate(int format) override;
    std::vector<std::uint8_t> GetPrivate(int format) override;
    void SetPrivate(int format, const std::vector<std::uint8_t>& data) override;
    void Clear() override;
};

class QtDesktop : public platform::Desktop {
public:
    bool OpenDocument(const std::string& path) override;
};

// One instance of each Qt service, installed as the current services (the
// Equations editor joins when its window exists). Needs the QApplication.
struct QtServices {
    QtServices();
    ~QtServices();
    QtServices(const QtServices&) = delete;
    QtServices& operator=(const QtServices&) = delete;

    QtMessages messages;
    KeyWatcher keyWatcher;
    PlainLabels plainLabels;
    QtHost host{keyWatcher};
    QtKeyboard keyboard{keyWatcher};
    platform::SystemClock clock;
    platform::StandardRandom random;
    QtClipboard clipboard;
    QtDesktop desktop;

private:
    platform::Services saved_;
};

// The caption of a box of that kind ("Error", "Information", "Warning").
QString MessageBoxCaption(int kind);

// Gives a box its text as plain text: text from a document, a file or a
// command never reaches Qt as rich text by Qt's guess (a "<img src=...>" in
// it would have the box read and draw that file). Every box takes its text
// through here.
void SetPlainText(QMessageBox& box, const QString& text);

// A copy of the program that nobody looks at (started hidden, or running a
// macro file, while its main window stays down) never waits on a box: each
// place that would put one up asks PersonAnswers() first and, when nobody
// does, takes the answer of closing the box (No, Cancel, OK; a file dialog
// chooses nothing) and says so, a line on the standard error stream.
// Whether a person answers the boxes now: the message service in use says.
bool PersonAnswers();
// Says what the box would have said and which answer was taken; that answer.
platform::MsgButton AnswerForNobody(const std::string& caption, const std::string& text, int kind);
// Says that the file dialog with that title was not shown and nothing chosen.
void NoFileChosenForNobody(const std::string& title);
// One line on the standard error stream: "KAV: " and the text (engine text,
// line breaks made blanks).
void SayToNobody(const std::string& text);

// Where a file dialog starts when its command names no folder: the folder
// of the file last chosen in a file dialog, else the open document's folder.
// A path the command gives is kept; a file name alone goes into that folder.
QString DialogStartPath(const QString& given = {});
// The folder of a file (or the folder) chosen in a dialog is the last used.
void RememberDialogChoice(const QString& chosen);
// The open document's folder; empty while the document is untitled.
void SetDocumentDialogFolder(const QString& folder);

} // namespace kav::qt
