// Coefficient files of the Helmholtz-energy fluids (data/helmholtz/*.tsv,
// compiled into the program): tables of numbers under named sections, each
// file naming the literature source of its numbers.
//
// Format: lines starting with "#" are comments, except "# section: <name>",
// which starts a table (the rest of that line is a comment). The next
// non-comment line names the tab-separated columns; every further non-empty
// line up to the next section is one row. A cell holds a decimal number (with
// an exponent or not), a fraction "p/q", or a word ("-", "ln", a term kind).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// Parses a number cell: decimal or "p/q"; false for anything else.
bool ParseCoefficientNumber(std::string_view text, long double& value);

struct CoefficientTable {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;

    std::size_t RowCount() const { return rows.size(); }
    // Index of a column, or -1.
    int Column(std::string_view column) const;
    bool HasColumn(std::string_view column) const { return Column(column) >= 0; }
    const std::string& Text(std::size_t row, std::string_view column) const;
    // The number in a cell. A missing column or a cell that is no number is a
    // fault of the shipped data: it throws std::logic_error naming the cell.
    long double Number(std::size_t row, std::string_view column) const;
    // As Number, with a default for a column the table does not have.
    long double NumberOr(std::size_t row, std::string_view column, long double fallback) const;
};

class CoefficientFile {
public:
    // Parses file text; a malformed file throws std::logic_error naming the line.
    static CoefficientFile Parse(std::string_view name, std::string_view text);
    // The compiled-in file of that name (data/helmholtz/), parsed once and kept
    // for the program's lifetime; throws std::logic_error when there is none.
    static const CoefficientFile& Shipped(std::string_view name);
    // Names of every compiled-in coefficient file.
    static std::vector<std::string> ShippedNames();

    const std::string& Name() const { return name_; }
    // The section of that name, or nullptr.
    const CoefficientTable* Find(std::string_view section) const;
    // The section of that name; throws std::logic_error when absent.
    const CoefficientTable& Table(std::string_view section) const;
    const std::vector<CoefficientTable>& Tables() const { return tables_; }

private:
    std::string name_;
    std::vector<CoefficientTable> tables_;
};

} // namespace kav
