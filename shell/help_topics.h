// The program's help: short HTML pages in the help folder of the shipped data,
// found by help context number (help/topics.tsv) and opened through the
// desktop, never through a command string.
#pragma once

#include <string>

namespace kav {

// The page of a help context; the index page for a context without one.
// Empty when the help folder is missing.
std::string HelpPageForContext(int context);
// Opens the page of a context; false (after a beep) when it cannot be opened.
bool OpenHelpTopic(int context);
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
