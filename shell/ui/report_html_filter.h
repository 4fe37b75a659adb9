// An HTML page from outside made into the page that Qt's importer is given:
// read a piece at a time as Qt's parser reads it, every element, attribute,
// style declaration, style rule, selector and font family counted against
// the report's budget, and written out again with only what a report needs
// (the elements as they stand, the attributes Qt shows, the style
// properties that format text, tables and pictures, a few font families,
// no comments, declarations or at-rules). Qt's costs grow faster than the
// page it reads (every selector against every element, every family of a
// font list, every declaration of a style), so it never sees more than
// this reader has passed.
#pragma once

#include "shell/ui/report_budget.h"

#include <QString>
#include <QStringView>

namespace kav {

// The families of one font list that are kept: a report names one, and a
// few in its place where it may be missing.
constexpr int kReportFontFamilies = 8;

// Whether an element of the name gives the text in it a format of its own
// (a span of the report).
bool GivesAFormat(QStringView name);

// The page as Qt is given it; false, with the budget's refusal set, when the
// page passes a bound.
bool FilterHtmlReport(QStringView html, ReportBudget& budget, QString& page);

} // namespace kav
