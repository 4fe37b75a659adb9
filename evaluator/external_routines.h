// External functions and procedures of the user libraries: the two
// catalogues, registration from library files (.dlf, .dlp, .fdl, and .so
// files that list their routines), the start-up scan of the user library
// folders, and the calls that the interpreter makes for opcodes 254 and 255,
// with the result caches of the procedures. The binary interface is
// include/kav_external.h. The built-in procedures JANAF and KAVREFP6 are
// registered here too and called in place of a library entry point.
//
// Native code is loaded with dlopen only from the user library folders
// (USERLIB beside the program and the user library folder, each with its
// immediate subfolders), never from a folder that a document or an equation
// names.
#pragma once

#include "compiler/name_references.h"
#include "evaluator/interpreter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kav {

constexpr std::size_t kMaxExternalName = 30;
constexpr int kMaxExternalValues = 100;
// Messages of ours: a library built for another interface version, and a
// native library outside the user library folders.
constexpr int kWrongInterfaceMessage = 457;
constexpr int kOutsideLibraryFolderMessage = 458;

// What every external routine record holds; name, serial (the sequence
// number), inputCount and outputCount are the compiler's view.
struct TExternalRoutineRec : TExternalRoutineInfo {
    std::string helpFile;     // full path of the routine's help file
    std::string folder;       // the library's folder
    std::string libraryPath;  // folder + "/" + the library's file name
    void* module = nullptr;   // dlopen handle; none for a built-in routine
    std::uint8_t firstInLibrary = 0;  // this record unloads the library
    void* entryPoint = nullptr;
};

struct TExternalFunctionRec : TExternalRoutineRec {
    std::array<std::uint8_t, 17> workingBytes{};
    std::int32_t workingValue = -1;
};

struct TExternalProcedureRec : TExternalRoutineRec {
    void* fdlEntryPoint = nullptr;
    std::uint8_t fdlStyle = 0;
    // Value-list style: the inputs and outputs of the last call.
    bool hasCachedInputList = false;
    std::vector<real> cachedInputList;
    bool hasCachedOutputList = false;
    std::vector<real> cachedOutputList;
    // Array style: the inputs and outputs of the last call (+infinity when registered).
    std::array<double, kMaxExternalValues> cachedInputs{};
    std::array<double, kMaxExternalValues> cachedOutputs{};
    // How many inputs and outputs the cached call had: a call with other
    // counts is never answered from the cache.
    std::int32_t cachedInputCount = -1;
    std::int32_t cachedOutputCount = -1;
    std::int32_t cachedString = -1;
};

// In order of registration.
inline std::vector<std::unique_ptr<TExternalFunctionRec>> ExternalFunctionList;
inline std::vector<std::unique_ptr<TExternalProcedureRec>> ExternalProcedureList;
inline std::int32_t ExternalFunctionCount = 0;
inline std::int32_t ExternalProcedureCount = 0;

// Registration. The name is listedName, or the upper-case file name up to its
// first "." (cut to 30 characters); a name already registered is skipped
// silently. Without a module the library is loaded from folder/fileName.
// Failures show messages 368, 407, 408, 457 or 458 and register nothing.
// Returns whether a record was added.
bool RegisterExternalFunction(const std::string& folder, const std::string& fileName, bool firstInLibrary,
                              void* module, const std::string& listedName);
bool RegisterExternalProcedure(const std::string& folder, const std::string& fileName, bool firstInLibrary,
                               void* module, const std::string& listedName, bool fdlStyle);
// A .so file that lists its routines through DLFNames, DLPNames and FDLNames.
void RegisterListedRoutines(const std::string& folder, const std::string& fileName);

// The first textbook file (.txb) of a scanned folder; installed by the shell.
inline void (*TextbookFileFound)(const std::string& path) = nullptr;

// Loads one library of external routines (.dlf, .dlp, .fdl, .so) or a
// library file of Functions, Procedures and Modules (any other extension).
// quiet: a library file already loaded is skipped without a question.
void LoadExternalRoutineFileAt(const std::string& path, bool quiet);

// Whether a native library at that path may be loaded: it lies in a user
// library folder or an immediate subfolder of one whose name holds no dot.
bool IsInUserLibraryFolder(const std::string& path);
// A user library folder, for the refusal of a library elsewhere: USERLIB
// beside the program, or the additional one of the Preferences; "none" when
// there is none.
std::string AllowedLibraryFolder(bool preferences);

// Scans one folder and its immediate subfolders (names without a dot): every
// .so, .dlp, .dlf and .fdl file, then every library file (.lib). Nothing
// while Ctrl is held.
void ScanLibraryFolder(const std::string& folder);

// The start-up load of the user library: both counts to 0, USERLIB beside the
// program, then the user library folder; afterwards the built-in JANAF (with
// the shipped data file, when no JANAF.DLP of a user library folder was
// registered) and KAVREFP6.
void ReadExternalLibraries();
// Appends the built-in procedure KAVREFP6 (array style, no library).
void AddKAVREFP6Procedure();
// Appends the built-in procedure JANAF reading folder/JANAF.DLP.
void AddJanafProcedure(const std::string& folder);

// Calls of the interpreter (opcodes 255 and 254); false when no routine has
// that sequence number.
bool CallExternalFunction(std::int32_t sequence, std::string& message, const std::vector<real>& arguments,
                          real& result);
bool CallExternalProcedure(std::int32_t sequence, const std::vector<real>& inputs, std::int32_t outputCount,
                           std::int32_t output, real& result);

// For the Function Information dialog: the names of the functions or of the
// procedures in list order, the example call that routine index (1-based)
// writes when asked (mode -1; empty when it writes none), and its help file.
std::vector<std::string> ExternalRoutineNameList(bool procedures);
// The name of the loaded routine with this sequence number; empty when none has it.
std::string ExternalRoutineNameBySerial(bool procedure, std::int32_t serial);
std::string ExternalRoutineExampleText(bool procedure, std::int32_t index);
std::string ExternalRoutineHelpFileText(bool procedure, std::int32_t index);

// Unloads every library and empties both lists (program end and tests).
void UnloadExternalLibraries();

// Installs the finders of the compiler, the callers of the interpreter and
// the $INCLUDE loader.
void InstallExternalRoutines();

} // namespace kav
