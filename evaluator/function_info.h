// The Function Information dialog without its widgets: the entries it lists
// of each kind (built-in math functions, property functions with the units of
// their results, the Functions, Procedures and Modules of library files, and
// external routines), the substances beside the property functions, and the
// example call it shows for the chosen entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

enum FuncInfoKind : int {
    fiMath = 1,
    fiProperty = 2,
    fiLibrary = 3,
    fiExternal = 4,
};

// One entry of the list: the text shown and its item number, which names the
// entry whatever the sorted order.
struct TFuncInfoItem {
    std::string text;
    std::int32_t number = 0;
};

// The entries of a kind, sorted by their text without regard to case. For
// the external routines, externalFunctionItems receives how many of them are
// functions (numbered first).
std::vector<TFuncInfoItem> FunctionInfoItems(int kind, std::int32_t* externalFunctionItems = nullptr);

// Whether kind 3 has any entry (a routine or a used Module from a library).
bool LibraryRoutinesLoaded();

// The first substance row whose alphabetical rank equals rank; 0 when none.
std::int32_t SubAlpha(std::int32_t rank);
// The substances in alphabetical order (item k is the row SubAlpha(k + 1)).
std::vector<std::string> SubstanceListItems();

// The unit text of the result of property function position 1..24 in the
// current unit system, in square brackets; empty for any other position.
std::string PropFuncUnits(std::int32_t position);

// The example of a chosen entry: kind, its item number (negative: nothing
// chosen), for kind 2 the chosen substance's 0-based list index (negative:
// none). viewFile receives the library file the View button lists (kind 3),
// else it is emptied. Every "," becomes the argument separator when that is
// not ",". changed is false when the example is to be left as it is (an
// external routine no longer listed).
std::string FunctionInfoExample(int kind, std::int32_t item, std::int32_t substanceIndex, std::string& viewFile,
                                bool& changed);

// The help context of a chosen entry of kind 1 or 2 (36 when nothing is chosen).
int FunctionInfoHelpContext(int kind, std::int32_t item);

// The external routines of the user libraries, installed by the library
// loader: the names of its functions or procedures in list order, the
// example call a routine writes when asked (empty when it writes none) and
// its help file.
inline std::vector<std::string> (*ExternalRoutineNames)(bool procedures) = nullptr;
inline std::string (*ExternalRoutineExample)(bool procedure, std::int32_t index) = nullptr;
inline std::string (*ExternalRoutineHelpFile)(bool procedure, std::int32_t index) = nullptr;

// Opens the program's help at a context; installed by the user interface.
// Without it a help request beeps.
inline void (*OpenHelpContext)(int context) = nullptr;

} // namespace kav
