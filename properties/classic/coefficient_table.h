// Reading the tab-separated coefficient tables that the build compiles into
// the program (data/*.tsv): lines starting with "#" are comments, the first
// other line names the columns, every further line is one row.
#pragma once

#include "runtime/arithmetic.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kav {

struct CoefficientRow {
    std::vector<std::string> fields;
    // The field as a number; false when it is empty or not a number.
    bool Number(std::size_t column, real& out) const;
};

// The rows of an embedded table, the column header left out.
std::vector<CoefficientRow> ReadCoefficientRows(const unsigned char* data, std::size_t size);

} // namespace kav
