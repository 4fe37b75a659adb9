// Program-wide flags and small state of the application that every layer
// may read.
#pragma once

#include "settings/results_record.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Set while a macro runs: errors go to the macro log instead of boxes.
inline bool MacroRunning = false;
// Set while the macro recorder runs: commands append their macro line.
inline bool MacroRecording = false;
// Set while the Macro window plays its lines.
inline bool MacroWindowPlaying = false;
// Whether macro lines are being carried out, from a file or the Macro window.
inline bool MacroActive() { return MacroRunning || MacroWindowPlaying; }
// Set while a command of another program (the command interface) runs.
inline bool DDECommandActive = false;
// Set while a PLAY of the command interface runs its macro: a second PLAY
// that arrives meanwhile is ignored. The idle handler clears it.
inline bool DDEBusy = false;
// Set at start-up when the program carries a distributable payload.
inline bool DistributableMode = false;
// The prepared problem (1 to 5) of a distributable program that is open.
inline std::int16_t ChosenDocumentNumber = 1;

// "KAV" for the first running copy, "KAV(n)" for copy n (2 to 10).
inline std::string ApplicationTitle = "KAV";
// The user ticked "Do not show this dialog next time" in the copy warning.
inline bool SuppressCopyWarning = false;

// The per-user folders can be written: the defaults can be stored, and the
// folder list, recent files and marker file are kept.
inline bool ProgramFolderWritable = false;
// The three user folders: documents, additional user library, macros.
inline std::vector<std::string> FolderList{"", "", ""};

// The open document has no unsaved change. Edits clear it only through
// MarkDocumentChanged; saving and loading set it through MarkDocumentSaved.
inline bool DocumentSaved = true;
// Something besides the equation text changed since the document was last
// read or saved whole: a save of the equations alone (the text and library
// forms) leaves the document unsaved then.
inline bool DocumentChangedBeyondEquations = false;

// Set while Check, Solve or Solve Table runs; Escape stops only then.
inline bool CalculatingMark = false;
// Set while a command that uses the problem runs (Check, Solve, Check Units,
// the analyses, a print that solves first), nested event processing
// included. Commands ask ProgramBusy (solver/solver_state.h), not this flag.
inline bool CalculationRunning = false;
// Set while the print preview or the Variable Information dialog is up:
// the main window's key filter leaves keys alone.
inline bool KeyHandlingSuspended = false;
// Set while one of the program's modal dialogs exists.
inline bool ModalDialogOpen = false;

// While macro recording is on, commands hand their macro line here (the
// Macro window installs it).
inline void (*AppendMacroLine)(const std::string& line) = nullptr;

// Hands a command's macro line to the recorder while recording is on.
inline void RecordMacroLine(const std::string& line)
{
    if (MacroRecording && AppendMacroLine)
        AppendMacroLine(line);
}

// The one door for edits of the open document: marks it changed and, when
// the edit has a macro line of its own, records that line.
inline void MarkDocumentChanged(const std::string& macroLine = {})
{
    DocumentSaved = false;
    DocumentChangedBeyondEquations = true;
    if (!macroLine.empty())
        RecordMacroLine(macroLine);
}

// An edit of the equation text alone (the Equations window's editor).
inline void MarkEquationTextChanged()
{
    DocumentSaved = false;
    NoteEquationTextEdited();
}

// The document as shown is the one on disk (saved, loaded or new).
inline void MarkDocumentSaved()
{
    DocumentSaved = true;
    DocumentChangedBeyondEquations = false;
}

// A write that is no save of the open document (an emergency copy kept
// elsewhere) leaves the document as saved or unsaved as it was.
class DocumentSavedStateKept {
public:
    DocumentSavedStateKept() : saved_(DocumentSaved), beyond_(DocumentChangedBeyondEquations) {}
    ~DocumentSavedStateKept()
    {
        DocumentSaved = saved_;
        DocumentChangedBeyondEquations = beyond_;
    }
    DocumentSavedStateKept(const DocumentSavedStateKept&) = delete;
    DocumentSavedStateKept& operator=(const DocumentSavedStateKept&) = delete;

private:
    bool saved_;
    bool beyond_;
};

// The user's problem while a library is compiled in its place. Loading a
// library puts the library's text in the Equations editor and counts it as
// read, so the user's text, and whether it had unsaved changes, wait here
// until they are put back; the emergency save after a fatal error takes the
// problem from here, whatever is being compiled. Only the outermost holder
// records: a library that includes another holds library text, not the
// user's.
struct HeldProblem {
    std::string text;
    bool saved = true;
    bool changedBeyondEquations = false;
};
inline const HeldProblem* ProblemHeldAside = nullptr;

class HoldProblemAside {
public:
    HoldProblemAside(std::string text, bool saved) : held_{std::move(text), saved, DocumentChangedBeyondEquations}
    {
        if (!ProblemHeldAside) {
            ProblemHeldAside = &held_;
            records_ = true;
        }
    }
    ~HoldProblemAside()
    {
        if (records_)
            ProblemHeldAside = nullptr;
    }
    HoldProblemAside(const HoldProblemAside&) = delete;
    HoldProblemAside& operator=(const HoldProblemAside&) = delete;
    const std::string& Text() const { return held_.text; }
    // Whether the problem had no unsaved change when it was held: the state
    // that comes back with its text.
    bool Saved() const { return held_.saved; }
    // Marks the document as it was when held (a library read in its place
    // counts as a load).
    void RestoreSavedState() const
    {
        if (held_.saved)
            MarkDocumentSaved();
        else if (held_.changedBeyondEquations)
            MarkDocumentChanged();
        else
            MarkEquationTextChanged();
    }

private:
    HeldProblem held_;
    bool records_ = false;
};

// What a run that nobody watches says about its outputs without failing
// (a directive's file written outside the document's folder): a line of the
// macro log and, in a run from the command line, of the standard error
// stream. Installed by the shell; without it nothing is said.
inline void (*UnattendedNote)(const std::string& text) = nullptr;

// Set while the Diagram window's input fields enter the calculation.
inline bool UseDiagramInputs = false;

} // namespace kav
