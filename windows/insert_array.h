// The Insert/Modify Array command without its dialog: the arrays of a
// program unit, the known values of one array, the block of element
// equations the dialog writes into the Equations text between its two
// comment lines, and the cell text of the grid's copy and paste.
#pragma once

#include "compiler/problem_model.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kav {

constexpr int kMaxArrayGridSize = 200;

// The grid's cells by (row, column), both from 1; empty cells are absent.
struct ArrayGrid {
    int rows = 10;
    int columns = 1;
    std::map<std::pair<int, int>, std::string> cells;
};

// The array names of a unit: the part before "[" of every variable of its
// first-use list that holds "[" and does not begin with "@", once each,
// sorted without regard to case.
std::vector<std::string> ArrayNamesOfUnit(const TModuleRec& unit);

// The elements of the array (name compared in upper case) found in the unit:
// the grid grows to the largest row and column found, and every element whose
// value the compiler fixed shows it in the variable's number format. Returns
// whether any element was found; the grid keeps its size otherwise.
bool LoadArrayValues(const TModuleRec& unit, const std::string& name, ArrayGrid& grid);

// "{Array A}" and "{Array A end}".
std::string ArrayHeaderLine(const std::string& name);
std::string ArrayFooterLine(const std::string& name);

// The lines of the block: header, the element equations (row by row, columns
// left to right, empty cells skipped; several on a line separated by the
// equation separator and two blanks, a new line begun when the line so far,
// counted as its length times charWidth pixels, is wider than lineWidth),
// footer. Empty when every cell is empty.
std::vector<std::string> BuildArrayBlock(const std::string& name, const ArrayGrid& grid, int lineWidth,
                                         int charWidth);

// The change to the Equations text (CR LF lines): the old block of the array,
// from its header line (letter case aside) to a footer line at or below it, is
// replaced by the new block at its place; without an old block the new one is
// appended at the end.
struct ArrayTextEdit {
    int start = 0;          // engine offset where the change begins
    int removeLength = 0;   // characters removed there
    std::string insert;     // text inserted there
};
ArrayTextEdit PlanArrayBlockEdit(const std::string& text, const std::string& name,
                                 const std::vector<std::string>& block);

// Checks a typed array name: 0 when it may name an array, else the message
// to show (422 no name typed, 423 not a valid name or one with brackets).
int CheckArrayName(const std::string& typed);

// The selected cells as text: a tab between cells, CR LF between rows.
std::string ArrayCellsText(const ArrayGrid& grid, int top, int left, int bottom, int right);

// Pastes text into the grid from (row, column): fields end at a tab or a line
// feed (a carriage return is dropped); each must be a number, and the first
// that is not stops the paste (false is returned, the cells pasted so far
// stay). A line feed goes on in the next row at the start column; past the
// last column the rest of the line is skipped; the paste ends after the last row.
bool PasteArrayCells(const std::string& text, ArrayGrid& grid, int row, int column);

} // namespace kav
