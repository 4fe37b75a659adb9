// The ancillary saturation equations of the Helmholtz fluid types, read from
// their coefficient files: each type writes the form of its equations (the
// variable, the wrapping exp, the factor Tc/T) and takes the sums here.
#pragma once

#include "properties/helmholtz/helmholtz_data.h"
#include "runtime/arithmetic.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// A sum of a b^e over the rows of a section. Columns: the coefficient column
// named, "e" (a number, or "ln" for a ln b), and optionally "base", a word
// naming the row's variable among those the type lists (without the column
// every row takes the first). Whole exponents multiply (CalcIntPower), others
// are CalcPower (0 for a variable that is not positive).
class AncillaryTerms {
public:
    AncillaryTerms() = default;
    AncillaryTerms(const CoefficientTable& table, std::string_view coefficientColumn,
                   std::initializer_list<std::string_view> bases = {"x"});

    // The sum with the variables' values in the order of the list given.
    real Sum(std::initializer_list<real> values) const;
    // Rows whose "part" column holds that word, as a sum of its own.
    static AncillaryTerms Part(const CoefficientTable& table, std::string_view coefficientColumn,
                               std::string_view part, std::initializer_list<std::string_view> bases = {"x"});

private:
    struct Row {
        real a = 0, e = 0;
        bool logarithm = false;
        std::size_t base = 0;
    };
    void Add(const CoefficientTable& table, std::size_t row, std::string_view coefficientColumn,
             std::initializer_list<std::string_view> bases);
    std::vector<Row> rows_;
};

// The rows of a section as they stand: coefficient, exponent, and whether the
// exponent column reads "ln" (for the forms that are no plain sum).
struct AncillaryRow {
    real a = 0, e = 0;
    bool logarithm = false;
};
std::vector<AncillaryRow> AncillaryRows(const CoefficientTable& table, std::string_view coefficientColumn);
// b^e as the sums take it: CalcIntPower for a whole e, CalcPower otherwise.
real AncillaryPower(real b, real e);

// The numbers of a cell holding several, separated by blanks.
std::vector<real> NumberList(const CoefficientTable& table, std::size_t row, std::string_view column);
// The numbers of a row of a "name value" section (several numbers separated
// by blanks); throws std::logic_error when the name is missing.
std::vector<real> NamedValues(const CoefficientTable& table, std::string_view name);
real NamedValue(const CoefficientTable& table, std::string_view name);
const std::string& NamedText(const CoefficientTable& table, std::string_view name);

} // namespace kav
