// The File menu's document commands and what keeps the user's work safe:
// New, Open, the recent-file list, Save, Save As, Merge, Load Library, the
// question before a changed document is replaced, Exit's part, autosave and
// the emergency save when the program ends on a fatal error.
//
// The commands decide which file is read or written and when; the reading
// and writing are documents/document_io.h. They reach the person through the
// platform services (file dialogs, message boxes) and the main window through
// DocumentCommandHooks, so that tests and macro runs drive them headless.
#pragma once

#include "platform/services.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kav {

// Full path of the open document; empty while it is untitled.
inline std::string DocumentName;
// The autosave copy of the open document; empty when none was written.
inline std::string AutosaveFileName;
// Document paths, oldest first.
inline std::vector<std::string> RecentFileList;
// A copy that nobody looks at: started hidden (/HIDE, for other programs to
// drive) or running a macro file from the command line. What its autosave
// has to say goes to the standard error stream and the macro log, never
// into a box that would freeze it.
inline bool UnseenCopy = false;
// The open document is open in another copy too, which holds its lock:
// this copy opened it read-only (saves under its name are refused, autosave
// waits) until it saves it under its name once the other copy let it go.
inline bool DocumentReadOnly = false;

// What the document commands need of the main window (installed by it).
struct DocumentCommandHooks {
    // The recent-file items of the File menu follow RecentFileList.
    std::function<void()> rebuildRecentFiles;
    // The caption and the Save item ("Save " and the name) follow the document.
    std::function<void(const std::string& name)> setCaption;
    // The Equations window: shown, emptied with the default font, brought
    // to the front and given the focus (New).
    std::function<void()> clearEquationsWindow;
    // The Equations editor's undo buffer is emptied.
    std::function<void()> clearUndo;
    // The Equations window's client height becomes a whole number of lines.
    std::function<void()> fitEquationsWindow;
    // The active child window is brought to the front.
    std::function<void()> activeToFront;
    // The Solution and Residuals windows are hidden.
    std::function<void()> hideResultWindows;
    // The autosave timer: enabled with an interval in milliseconds, or disabled (0).
    std::function<void(std::int32_t intervalMs)> setAutosaveTimer;
    // A distributable program's prepared problem was read: the program's
    // title, its Help menu, its windows and menus follow the problem's
    // flags. chosenFromMenu: the user chose it from the File menu (the
    // diagrams fit the screen again, and without the Plots menu the Lookup
    // table window closes).
    std::function<void(int problem, bool chosenFromMenu)> preparedProblemRead;
};
inline DocumentCommandHooks DocumentCommands;

// Library and external routine files load through LoadExternalRoutineFile
// (compiler/line_loop.h); without it such files cannot be loaded (message
// 366). User substance files go to the property library's AddUserSubstance.

// The shell's hooks of the document commands: the document named on the
// command line opens as Open opens one, and the save question.
void InstallDocumentCommandHooks();

// A path as documents are kept: absolute (the process never changes its
// folder, so a relative name means the folder the program started in).
std::string AbsoluteDocumentPath(const std::string& path);

// Whether another running copy has the document open (holds its lock).
bool DocumentOpenElsewhere(const std::string& name);
// This copy lets go of its open document (New).
void CloseDocumentLock();

// The question before the document is replaced; false only when the user cancels.
bool CanClear();

// Nobody can be asked whether to drop the open document's unsaved changes
// while a command of another program runs: the changes it found when it
// came (typed, or made by earlier commands, since the last open or save;
// the offer to save a text document as .KAV is none) are kept from every
// command that would drop them, OPEN, NEW, RUN and Quit, also as lines of a
// macro it plays, until they are saved. Held for the length of such a
// command, and of every macro run: a macro that a person started where
// they look (the Macro window, a diagram window's button) has its OPEN, NEW
// and Quit ask that person the save question first, with the boxes and
// dialogs of the program, instead of refusing.
class KeepUnsavedWork {
public:
    // For a macro run (macro set), the person answering the program's boxes
    // when the run begins (none inside a command of another program or a run
    // that nobody watches) is the one asked.
    explicit KeepUnsavedWork(bool macro = false);
    ~KeepUnsavedWork();
    KeepUnsavedWork(const KeepUnsavedWork&) = delete;
    KeepUnsavedWork& operator=(const KeepUnsavedWork&) = delete;
    // Where the work went when the command ended the program
    // (SaveUnsavedWorkBeforeQuit), for its answer; empty when nothing was saved.
    const std::string& EndingNote() const { return note_; }
    // Puts the save question to the person, where one is asked, with the
    // program's own boxes and dialogs: true when they answered Yes (and the
    // save was done) or No; false when they cancelled or nobody is asked.
    bool PersonAgreesToDrop();

private:
    friend bool SaveUnsavedWorkBeforeQuit(std::string& why);
    bool outer_;
    KeepUnsavedWork* outerKeeper_;
    bool macro_;
    std::string note_;
    // The services through which the person is asked; none when nobody is.
    std::shared_ptr<platform::Services> person_;
};
// A command of another program or a macro is about to end the program
// (QUIT, or a Quit line of a macro, which ends it without the save
// question): the changes that were unsaved when the command or the macro
// began, and still are, are put to the person who started it (the save
// question, where KeepUnsavedWork asks one), or else saved first as the
// emergency save keeps them (SaveEmergencyDocument), and where they went is
// said on the standard error stream and kept for the command's answer
// (EndingNote). Changes the command made itself to a document it found saved
// may end with it. True when the program may end (nothing to keep, kept,
// or the person answered; also when no such command runs); false, with why,
// when the changes could be saved nowhere or the person cancelled: the
// program does not end.
bool SaveUnsavedWorkBeforeQuit(std::string& why);
// The one rule of the commands that drop the open document: empty when it
// may go now, else the reason it stays, ending in what was not done
// (instead: "x.kav was not opened").
std::string UnsavedWorkRefusal(const std::string& instead);
// The name the save question proposes for an unchanged document that came
// from a text, library or export file: its last extension becomes ".KAV".
std::string ProposedDocumentName(const std::string& name);

void NewCommand();
void OpenCommand();
// Reads the file and compiles it quietly (unless Ctrl is held).
void OpenFileName(const std::string& name);
// Reads the file as the open document: the autosave copy goes, the name
// joins the recent-file list. Refused, with the reason as the error
// (ErrorNumber 100), while UnsavedWorkRefusal says so; NewCommand too. The file is examined first: one that is
// refused (reported by the reader) leaves the open document, its name and
// the macro recorder as they were, and gives false. In a distributable
// program the name chooses one of its prepared problems (message 374 when it
// names none).
bool ReadaFile(const std::string& name);
// A distributable program's prepared problems: their number, and the number
// of the one whose name (without folder, compared without regard to case)
// is given; 0 when none has it.
int PreparedProblemCount();
int PreparedProblemNamed(const std::string& name);
// Reads prepared problem n (stepped down to one the program holds) from the
// program file as the open document; false, after message 374, when it
// cannot be read. The windows follow (preparedProblemRead).
bool ReadPreparedProblem(int n, bool chosenFromMenu);
// The "~" autosave copy beside document when it is newer than the document
// (or the document is gone), is the user's own regular file, and is not this
// run's own autosave: work that a program's end (a kill, a crash, a power
// cut) left in no document. Empty when there is none.
std::string NewerAutosaveCopy(const std::string& document);
enum class AutosaveCopyChoice { OpenCopy, OpenDocument, OpenNothing };
// The person is offered the copy when the document is opened (Yes opens the
// copy's problem under the document's name, unsaved; No the document, and
// the copy stays until the document is saved or autosaved again; Cancel
// nothing). Where nobody is asked (a macro, a command of another program, a
// hidden copy) the document opens as asked, the copy stays and nothing
// replaces it (autosave and Save leave it), and the standard error stream
// and the macro log say so.
AutosaveCopyChoice AskAboutAutosaveCopy(const std::string& document, const std::string& copy);
// At start: every autosave copy an earlier run wrote (each is listed when it
// is written, and unlisted when it goes) that is still newer than its
// document, whose document no running copy has open, is offered in turn
// until one is opened; No leaves it for the next start or Open. Unseen, each
// is said on the standard error stream. Stale entries go.
void OfferWaitingAutosaveCopies();

// A recent file chosen from the File menu (tag: its index in RecentFileList);
// in a distributable program the tag is the prepared problem's number - 1.
void OpenFileItem(int tag);
void SaveCommand();
void SaveAsCommand();
void MergeCommand();
void LoadLibraryCommand();
void LoadOneLibraryFile(const std::string& name);
// One tick of the autosave timer. The copy takes the document's mode and
// group. A failure is shown in a box where a person looks at the copy;
// in an unseen copy (UnseenCopy, or no person answers the boxes) it is said
// on the standard error stream and in the macro log, and the copy goes on.
void AutoSaveTimerTick();
// Exit's part: the recent-file list and the folder list are written (when
// the per-user folders can be written, outside distributable mode and while
// no macro runs) and the autosave copy deleted.
void SaveListsAndForgetAutosave();
// The variables of the main program that no equation and no Parametric column uses.
std::int32_t CountUnusedVariables();

// Where the lists live: KAV.FNL in the per-user state folder, KAV.DIR in the config folder.
std::string RecentFilesPath();
std::string FolderListPath();
// Reads both at start-up (a folder list of fewer than two lines counts as
// none). A distributable program lists its prepared problems instead, the
// last one first, and keeps as many recent files as it has problems.
void ReadFolderAndRecentLists();

// Whether documents may be opened, merged, started or saved: a
// distributable program runs its own prepared problems only and writes none
// of them out (their equations may be hidden from its user). The File menu
// and the macro commands ask here.
bool DocumentCommandsAllowed();

// What the File menu shows when it opens.
struct FileMenuState {
    bool saveChecked = false;
    bool documentCommandsEnabled = true;  // Open, New, Merge, Save, Save As, Load Library, ...
    std::string macroItemCaption;          // "Open or Create Macro" or "Close Macro"
    bool makeDistributableEnabled = true;
    bool loadTextbookEnabled = true;
};
FileMenuState File1Click();
// The captions of the recent-file items, newest first ("1. " and the path).
std::vector<std::string> RecentFileCaptions();

// The emergency save of a program ending on a fatal error: the problem is
// saved under a name of its own, made of the time of the failure and the
// failed process (EmergencyDocumentName), so that no copy that waits for the
// user is ever replaced; beside it a note of what happened (the caption
// "Unexpected fatal error #" and the code, the equation being processed,
// where the file is) that the next start shows. The document goes to the
// per-user state folder; where that cannot take it (full, read-only, not
// the user's), to the runtime folder, then beside the open document, and
// said receives, for each place passed over, the place and the system's
// reason. A table larger than a file stores is cut to what it stores, the
// whole table written as text beside the document, and said tells so.
// Nothing is saved when the problem holds no unsaved changes. Runs in a
// child process of the failing program (shell/fatal_exit.h): it shows
// nothing. The problem is put together once, and each place is given only
// what the saved file needs (no lock, backup or digest: it is no open
// document's file). path receives the document's name when it was saved;
// when nothing could be saved, said holds why for each place, or once why
// for all (a file-size limit the document is larger than, named).
enum class EmergencySaveResult { Saved, NothingUnsaved, Failed };
// What an emergency save has left on disk so far, told as it happens (the
// failed program learns it from its saving child even when that child is
// ended part way): the document has its name; the note that tells the next
// start of it is written (at once after the document, before anything the
// document could not hold is written beside it).
struct EmergencySaveProgress {
    // The document is about to be written under path (a file at that name is
    // the whole document: its bytes are flushed before they are named).
    std::function<void(const std::string& path)> writing;
    std::function<void(const std::string& path)> documentNamed;
    std::function<void()> noted;
};
EmergencySaveResult SaveOnFatalExit(int exitCode, std::time_t when, long pid, std::string& path,
                                    std::vector<std::string>* said = nullptr);
// The same for any ending: the note's caption says why the program ended
// (a fault's "Unexpected fatal error #" and its code, the signal that ended
// it, the display going away, a Quit of another program), and
// namesEquation adds the equation being processed to the note's text.
EmergencySaveResult SaveEmergencyDocument(const std::string& caption, bool namesEquation, std::time_t when,
                                          long pid, std::string& path, std::vector<std::string>* said = nullptr,
                                          const EmergencySaveProgress* progress = nullptr);
// "KAVERROR-YYYYMMDD-HHMMSS-PID.KAV", local time.
std::string EmergencyDocumentName(std::time_t when, long pid);
// The note beside an emergency document: its name with ".note".
std::string EmergencyNotePath(const std::string& documentPath);
// The notes of every emergency save that waits, oldest first (those of the
// state folder and of the runtime folder, where a note goes when the state
// folder cannot take it). A note stays until a person has seen it
// (DismissEmergencyNote); the documents stay.
struct EmergencyNote {
    std::string caption;
    std::string text;
    std::string path;  // the note's file
};
std::vector<EmergencyNote> WaitingEmergencyNotes();
// A person has seen the note: it goes.
void DismissEmergencyNote(const EmergencyNote& note);
// The note as lines for the standard error stream (a run without windows,
// a hidden copy), with where the note stays.
std::string EmergencyNoteText(const EmergencyNote& note);

} // namespace kav
