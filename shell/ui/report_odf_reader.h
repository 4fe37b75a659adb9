// Reading the ODF text documents that the report writer makes (and those of
// other word processors, as far as a report needs them): paragraphs and
// headings with their styles, lists and sections as the text they hold,
// tables, pictures, typed blanks, tabs and line breaks. Every element is
// counted against the report's budget as it is read; a content.xml with a
// document type declaration is refused (a report needs none, and its
// entities would be expanded without bound).
#pragma once

#include "shell/ui/report_budget.h"

#include <QTextDocument>

#include <string>

namespace kav {

// Reads the document of bytes (a packed ODF text) into an empty document.
// False when the bytes hold no such document, when it passes a bound (the
// budget's refusal says which) or when the user stopped the reading (the
// budget says so). pictures numbers the pictures' names.
// tooLarge: why, when the content is larger than a report may take.
bool ReadOdfText(std::string bytes, QTextDocument& document, int& pictures, ReportBudget& budget,
                 std::string* tooLarge = nullptr);

} // namespace kav
