// What the compiler uses of the Diagram window: its input fields, which give
// values (and, through drop-down items, equations) to the problem before the
// equation text is compiled.
#pragma once

#include "runtime/number_text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

enum DiagramTextKind : std::int32_t { dtLabel = 0, dtInput = 1, dtOutput = 2 };

// One text item of the main Diagram window, as far as the compiler reads it.
struct TDiagramTextRec {
    std::int32_t kind = dtLabel;
    std::int32_t variable = 0;             // an input field's variable (of the current module)
    real value = NotSetValue;              // an input field's value
    bool hasDropDown = false;              // a drop-down field serves a string variable
    std::vector<std::string> dropDownItems;
    std::int32_t itemIndex = -1;           // the selected drop-down item
    std::string text;                      // the selected item's text
};

// The text items of the main Diagram window in list order.
inline std::vector<TDiagramTextRec> DiagramTextItems;

// Set while the Diagram window's input fields enter the calculation.
inline bool UseDiagramInputs = false;
// Set while the Diagram window's Calculate button runs Solve or Min/Max
// without dialogs.
inline bool QuietDiagramCalculation = false;

// Whether the Diagram window holds at least one input field.
inline bool DiagramHasInput()
{
    for (const TDiagramTextRec& item : DiagramTextItems)
        if (item.kind == dtInput)
            return true;
    return false;
}

// New problem: the Diagram window resets its buttons, hides itself and
// disposes its drawing; installed by the window. The text items are
// emptied by the reset itself.
inline void (*ResetDiagramWindow)() = nullptr;

} // namespace kav
