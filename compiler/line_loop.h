// The pieces of the compile driver's loop over the lines of the equation
// text: reading the next physical line, compiling one logical line (split at
// its equation separator, freed of comments, handed to the handlers in a
// fixed order), $INCLUDE of files, and the values and equations that the
// Diagram window's input fields bring in before the text is compiled.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

struct TEquationRec;

// Longest physical line, after its comments are removed.
constexpr int kMaxLineLength = 253;
// Longest text of one equation handed to the compiler.
constexpr int kMaxEquationText = 255;

// The loop's state, owned by one run of CompileAndSolveEquations (the text
// itself is EquationTextBuffer).
struct TLineLoopState {
    std::int32_t readPosition = 0;
    std::int32_t textLength = 0;
    std::string pendingRest;             // the part after an equation separator not compiled yet
    std::int32_t restStart = 0;          // the rest's offsets
    std::int32_t restEnd = 0;
    bool restCommentsRemoved = false;    // the rest's comments were removed already
    bool lineCommentsRemoved = false;    // the line being read had its comments removed already
    std::int32_t lastLineStart = 0;      // start offset of the last line compiled
    std::int32_t solveCounter = 0;       // solve-order numbers of equations solved while compiling
};
inline TLineLoopState LineLoop;

// Handlers of the lines that are not equations, installed by their owners:
// each may mark the line handled and sets ErrorNumber on failure. Until one
// is installed, a line that it would take is refused with a "not handled
// yet" error.
using LineHandler = void (*)(std::string& line, bool& handled);
inline LineHandler DirectiveHandler = nullptr;           // $ directives
inline LineHandler ProcedureHeaderHandler = nullptr;     // PROCEDURE
inline LineHandler FunctionHeaderHandler = nullptr;      // FUNCTION, and END of a routine
inline LineHandler ModuleHeaderHandler = nullptr;        // MODULE, and END of a Module
inline LineHandler CommonDirectiveHandler = nullptr;     // $COMMON in a routine or Module
inline LineHandler IfElseRewriter = nullptr;             // IF/ELSE in a routine or Module
inline LineHandler DuplicateHandler = nullptr;           // DUPLICATE loops
// Reads a .VAR file's variable information into the current module.
inline void (*ReadVarInfoFile)(const std::string& path) = nullptr;
// Loads a user library (.DLF, .DLP, .FDL), or compiles a library file (.LIB)
// through a nested compile of its text in CompilingLibraryFile.
inline void (*LoadExternalRoutineFile)(const std::string& path) = nullptr;
inline void (*CompileLibraryFile)(const std::string& path) = nullptr;
// Sorts the whole FunctionTable by name.
inline void (*SortFunctionTable)() = nullptr;

// Complex mode: an equation stands for two, its real and its imaginary part.
// One that names only a real part (X_R first) stays as it is; one that names
// only an imaginary part is itself the imaginary-part equation; any other is
// compiled once more from the same text as its imaginary-part twin, which is
// returned (nullptr when none was made).
TEquationRec* CompileImaginaryPartEquation(TEquationRec* eq, std::string text, int maxLength, std::int32_t start,
                                           std::int32_t place, std::int32_t end);

// The next physical line (at most 253 characters after its comments are
// removed; error 42 otherwise); sets CompilingDiagramInputs.
std::string ReadNextEquationLine();
// The same, into `line`, whose storage is reused from line to line.
void ReadNextEquationLine(std::string& line);
// Compiles one logical line; the line may be shortened; an error is
// reported here at the line.
void ProcessEquationLine(std::string& line, int maxLength);
// The values of the Diagram window's input fields and the equations of its
// drop-down items (error 177 with its text in ErrorText).
void ApplyDiagramInputs();
// A $INCLUDE line; false when the line loop must end.
bool ProcessIncludeLine(const std::string& line);

// The libraries being loaded, outermost first (by LoadLib, a $INCLUDE line
// or the library folders), each with those it includes in turn. Each
// compiles in a nested compile, so a library that includes itself
// (directly or through others) would never end: it is refused, as is a
// chain deeper than this. (The lines of an included text file are not
// looked at for $INCLUDE.)
constexpr int kMaxIncludeDepth = 16;

// Enters a file into the chain for the life of the scope. Refused (Entered
// false, error 100 with a text that names the chain) when the same file,
// under any name, is on the chain already, or when the chain holds
// kMaxIncludeDepth files; the caller then reads nothing of it.
class IncludedFileScope {
public:
    explicit IncludedFileScope(const std::string& path);
    ~IncludedFileScope();
    IncludedFileScope(const IncludedFileScope&) = delete;
    IncludedFileScope& operator=(const IncludedFileScope&) = delete;
    bool Entered() const { return entered_; }

private:
    bool entered_ = false;
};
// The depth of the chain now (0 outside every include).
int IncludeDepth();

// Whether a library file has been loaded (LoadedLibraryFiles), known as the
// chain knows a file, so that another name of it is the same library. A
// library that two others include is reached along both: it is compiled
// once, whether or not it defines routines.
bool LibraryFileLoaded(const std::string& path);
void NoteLibraryFileLoaded(const std::string& path);

} // namespace kav
