// Start-up initialisation of the program run: separators and the operator
// string, the defaults, the default variable information file, the display fonts.
#pragma once

#include <string>

namespace kav {

// Written into document headers and compared with a document's version.
inline const std::string ProgramVersionText = "6.111";
inline const std::string ProgramVersionDate = " (12/12/00)";

// The Equations editor's font, set from the preferences by CreateDisplayFonts.
inline std::string EditorFontName = "MS Sans Serif";
inline int EditorFontSize = 10;
// The screen fonts are made by the user interface; it installs this to hear
// when the font preferences changed.
inline void (*DisplayFontsChanged)() = nullptr;

// The .DVI file the Default Info command reads and writes by default.
inline std::string CurrentDVIFileName;

// Face name of a screen font number and the size in points of a size code.
std::string ScreenFontName(int fontNumber);
int ScreenFontPoints(int sizeCode);

// Sets EditorFontName and EditorFontSize from the preferences and tells the
// user interface to remake its fonts.
void CreateDisplayFonts();

// Runs once, from the main window's creation, before any child window exists.
// localeDecimalSeparator is the user's locale setting. False when the program
// cannot go on (no readable defaults file; the message has been shown).
bool InitializeProgram(char localeDecimalSeparator);

} // namespace kav
