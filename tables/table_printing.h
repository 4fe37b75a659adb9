// Printing a table on the print engine's canvas: the whole table or the
// selection of the current one, in blocks of columns that fit the page (each
// block repeats the row labels, a page break inside a block repeats its
// header), entered and computed values in their printed styles; and the
// table windows' sources of the Print dialog.
#pragma once

#include <cstdint>
#include <string>

namespace kav {

class TTableWindow;

// Prints table `table` of the window (0: the current table, titled without
// its name) into the running job, or the current table's selection while
// the window's PrintSelectionOnly is set.
void PrintTable(TTableWindow& window, std::int32_t table);
// Print Selection: a job of its own on the printer for the selection of the
// current table, titled with the document's name.
void PrintTableSelection(TTableWindow& window, const std::string& documentName);

// Registers the four table windows' sources with the print job.
void InstallTablePrintSources();

} // namespace kav
