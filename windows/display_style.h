// The packed display style of a variable (DisplayStyleCode): complex form x
// 1000 + foreground colour x 100 + background colour x 10 + highlight. A
// negative code marks the variable as selected in the Solution window;
// readers take the absolute value. And the Apply step of Format Selected
// Variables, which carries a change to every selected variable.
#pragma once

#include "compiler/problem_model.h"
#include "runtime/display_names.h"
#include "windows/solution_view.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

enum Highlight : int { hlHidden = 0, hlNormal = 1, hlUnderline = 2, hlBold = 3, hlBox = 4 };

int PackDisplayStyleCode(int complexForm, int foreground, int background, int highlight);
void UnpackDisplayStyleCode(int code, int& complexForm, int& foreground, int& background, int& highlight);
inline int HighlightOf(int code) { return (code < 0 ? -code : code) % 10; }

// Text colours 0 black, 1 blue, 2 red, 3 green, 4 purple, 5 navy, 6 gray,
// 7 silver, 8 fuchsia, 9 maroon (any other black); backgrounds 0 white,
// 1 yellow, 2 silver, 3 teal, 4 aqua, 5 fuchsia, 6 red, 7 green, 8 olive,
// 9 navy (any other white).
RGBColor ForegroundCodeColor(int code);
RGBColor BackgroundCodeColor(int code);

// What Format Selected Variables edits, and the snapshot it compares with.
struct FormatChoice {
    NumberFormat format;
    int complexForm = 0;
    int foreground = 0;
    int background = 0;
    int highlight = 1;
    std::string units;
};

// Writes the dialog's variable (number in CurrentModule) and carries what
// the user changed against the snapshot to every selected variable of every
// program unit; the undo list gets the old style and format of each.
void ApplyFormatSelection(std::int32_t variable, const TVariableRec& snapshot, const FormatChoice& choice,
                          std::vector<FormatUndoEntry>& undoList);

} // namespace kav
