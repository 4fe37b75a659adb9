// What Qt's HTML importer would build of a page, counted before it builds
// anything: the page is read as Qt's parser reads it (every "<" opens a tag,
// tag names end where Qt ends them and may be quoted or hold character
// references, an element goes where Qt puts it: elements that do not nest
// in themselves, cells and rows outside a table, elements that hold
// nothing), and the elements, their nesting, the tables with their rows and
// widest rows, the text, the pictures and the style rules it makes are
// counted against a report's bounds. Qt's parser keeps every element of a
// page at once and matches every style rule against each element and all
// the elements it lies in, so a page past the bounds is never given to it.
#pragma once

#include "shell/ui/report_budget.h"

#include <QStringView>

namespace kav {

// False, with the budget's refusal set, when the page passes a bound.
bool CountHtmlReport(QStringView html, ReportBudget& budget);

} // namespace kav
