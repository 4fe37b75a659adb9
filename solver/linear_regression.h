// Linear regression of one table column (the dependent one) on a constant,
// the powers 1 to n of up to six other columns and, optionally, the cross
// products of their powers 1 to n - 1, over a range of rows; terms can be
// left out one by one. Ordinary least squares through the normal equations,
// solved by the Gauss-Jordan elimination of the curve fit (up to 42 terms).
//
// The state (TRegressionState) belongs to the Linear Regression dialog,
// which derives from it and chooses the table, the columns and the rows.
#pragma once

#include "runtime/number_text.h"
#include "tables/table_kinds.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

constexpr int kMaxRegressionTerms = 42;
constexpr int kLastRegressionTerm = 41;
constexpr int kMaxRegressionColumns = 6;

class TRegressionState {
public:
    virtual ~TRegressionState() = default;

    std::int32_t RegressionTableKind = tkParametric;
    std::int32_t RegressionOrder = 2;
    std::string EquationBuffer;
    bool CrossTerms = false;
    bool Fitted = false;
    // Positions (0-based) in the column lists.
    std::int32_t DependentColumn = 0;
    std::int32_t IndependentColumnCount = 0;
    std::array<std::int32_t, kMaxRegressionColumns> IndependentColumns{};
    // [term][j]: the power of independent column j (1..6) in the term.
    std::array<std::array<std::int32_t, kMaxRegressionColumns + 1>, kMaxRegressionTerms> TermExponents{};
    std::array<std::array<real, kMaxRegressionTerms>, kMaxRegressionTerms> NormalMatrix{};
    std::int32_t RowOffset = 0;
    std::int32_t FirstRow = 1, LastRow = 1;
    std::int32_t LastTerm = 0;
    std::array<std::uint8_t, kMaxRegressionTerms> Excluded{};
    std::array<real, kMaxRegressionTerms> Coefficients{};
    // NotSetValue for an excluded term, and for one whose error the fit
    // cannot define (see NegativeVariance and Rms).
    std::array<real, kMaxRegressionTerms> StandardErrors{};
    // The inverse's diagonal came out negative (rounding): no error is given.
    std::array<bool, kMaxRegressionTerms> NegativeVariance{};
    // NotSetValue marks a statistic the rows cannot define (two rows, a
    // constant dependent column).
    real Bias = 0, Rms = 0, RSquared = 0;
    // The text of each column of the chosen table, as the lists show it.
    std::vector<std::string> ColumnTexts;

    // The list texts of the columns of the current table of a kind.
    static std::vector<std::string> ColumnListTexts(std::int32_t kind);
    // The rows a table of the kind offers: FirstRow, LastRow and RowOffset
    // (the Arrays table counts from its first array index).
    void SetRows(std::int32_t& minRow, std::int32_t& maxRow);

    real ColumnValue(std::int32_t index, std::int32_t row) const;
    real TermValue(std::int32_t term, std::int32_t row) const;
    void ClearTermExponents();
    // The term list and the equation text; with values, the fitted
    // coefficients in place of a0, a1, ... and the excluded terms left out.
    void MakeEqn(bool values);
    std::string CoefficientLabel(std::int32_t term, bool values) const;
    std::int32_t ExcludedCount() const;

    bool DoFit();
    // The fit by Householder reflections of the column-scaled terms; the
    // inverse of the normal matrix into NormalMatrix. Error 384 when singular,
    // a message with the condition number when too ill-conditioned.
    bool SolveByOrthogonalFactors(std::int32_t k, std::array<real, kMaxRegressionTerms>& solution);
    // Of the column-scaled terms, from the last fit.
    real ConditionNumber = 0;
    real RegressionPredicted(std::int32_t row) const;
    void ComputeRegressionStatistics();
    // The root of each included term's diagonal of the inverse, times the rms.
    void ComputeStandardErrors();

private:
    void NewTerm();
};

} // namespace kav
