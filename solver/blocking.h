// Blocking of the equation set: every unknown starts from its guess (checked
// against its limits), the unsolved equations become the rows of a sparse
// structure with one column per unknown, each equation is matched to an
// unknown, and the strongly connected groups of equations become blocks in an
// order in which every block needs only unknowns of earlier blocks.
//
// After blocking, rows and columns share numbers: row i's assigned unknown is
// column i; block k holds rows (and columns) BlockEnds[k-1]+1 .. BlockEnds[k];
// row lists are sorted by column and column lists by row.
#pragma once

#include "compiler/problem_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

// Unknown count of a module: the length of its unknowns list.
inline std::int32_t UnknownCount(const TModuleRec& m)
{
    return static_cast<std::int32_t>(m.unknownsList.size());
}

// Guess check of every unknown of every module (message 52 at the first bad one).
void CheckGuessesInLimits();
// Refreshes limits and guess of variable v of CurrentModule from their source
// variables, sets its value to the guess and checks the guess against the limits.
void CheckVariableGuessInLimits(std::int32_t v);
// A variable's name as messages show it ("@2\1.X" is "X in module PUMP").
std::string ModuleVariableName(const std::string& name);

// Frees the old structure and blocks every module that has the sparse arrays.
void BlockAllEquationSets();
// Blocks CurrentModule.
void BlockEquationSet();
// The component search of the blocking, on the rows 1..n of module m (an
// edge i -> j for each element of row i in column j != i, in row-list
// order): order[1..n] receives the rows in block order, m.BlockEnds and
// m.BlockCount the blocks. Exposed for tests.
void FindStronglyConnectedBlocks(TModuleRec& m, std::int32_t n, std::vector<std::int32_t>& order);
// Frees every element of every module that has the sparse arrays.
void FreeSparseLists();

// new row i := old row p[i] for i in BlockFirstRow..BlockLastRow (p is indexed
// by row number); the elements of each moved list take their new number.
void PermuteSparseRows(const std::vector<std::int32_t>& p);
void PermuteSparseColumns(const std::vector<std::int32_t>& p);
void PermuteSparseStructure(const std::vector<std::int32_t>& p);
// Rebuilds the row and column lists of BlockFirstRow..BlockLastRow in
// ascending order.
void RelinkSparseLists();

// Counts the changes of the sparse structure other than the fill-in of a
// factorisation: elements made by blocking (or added), freed or renumbered.
inline std::uint64_t SparseStructureChanges = 0;

// Puts a new element at the heads of its row list and its column list.
TSparseElementRec* AddSparseElement(TModuleRec& m, std::int32_t row, std::int32_t column,
                                    std::int32_t variable, HEquation equation);

} // namespace kav
