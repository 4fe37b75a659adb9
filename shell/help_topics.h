// The program's help: short HTML pages in the help folder of the shipped data,
// found by help context number (help/topics.tsv) and opened through the
// desktop, never through a command string.
#pragma once

#include <string>

namespace kav {

// The page of a help context; the index page for a context without one.
// Empty when the help folder is missing.
std::string HelpPageForContext(int context);
// Opens the page of a context in the desktop's browser, or, when no browser
// can be started, in the program's own help window (ShowHelpPage); false
// (after a beep) when neither can show it. Without the help folder a box
// says where the help pages were looked for.
bool OpenHelpTopic(int context);
// The program's help window, installed by the user interface: shows a page
// (a file of the help folder); false when it cannot.
inline bool (*ShowHelpPage)(const std::string& page) = nullptr;
// The folder the help pages are read from.
std::string HelpFolder();
// The help pages as one document, as the program ships it (help/manual.html):
// the index first, then every page in the order the index and the pages
// reached from it link them, then any page no link reaches; each page a
// section whose links to other pages lead within the document.
std::string BuildHelpManual(const std::string& helpFolder);
// The shipped manual; empty when it is missing.
std::string HelpManualPath();

// The index, and the page about using help.
inline constexpr int kHelpIndexContext = 81;
inline constexpr int kUsingHelpContext = 82;

} // namespace kav
