/*
 * Fits one table column as a linear combination of powers and cross products of other columns.
 * SetRows chooses the rows, and MakeEqn numbers the terms and records their exponents together
 * with the equation text; DoFit needs both done first. DoFit solves the least-squares problem for
 * the terms not excluded, spreads the solution over the term numbers and then computes the
 * statistics and the standard errors, in that order because the errors use Rms. Arrays such as
 * Coefficients and Excluded are indexed by term number, while the solver's solution and
 * NormalMatrix count only the fitted terms. Refusals set ErrorNumber, show a message and make
 * DoFit return false.
 */
#include "solver/linear_regression.h"

#include "compiler/problem_model.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "solver/curve_fit.h"
#include "tables/table_model.h"
#include "tables/table_services.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kav {

namespace {

// A fit is refused when the condition number times the machine precision
// exceeds this: its coefficients would keep fewer than about six digits.
constexpr real kLargestConditionShare = 1E-6L;

} // namespace

// The texts follow the order of the window's columns, since DependentColumn and IndependentColumns
// are zero-based positions in it. Without a window the list is empty.
std::vector<std::string> TRegressionState::ColumnListTexts(std::int32_t kind)
{
    std::vector<std::string> texts;
    const TTableWindow* w = TableWindowOf(kind);
    if (!w)
        return texts;
    for (const auto& c : w->Columns()) {
        if (kind == tkParametric || kind == tkIntegral) {
            const TVariableRec* v = MainModule ? MainModule->Variable(c->VarIndex) : nullptr;
            texts.push_back(v ? v->name : c->Title());
        } else {
            texts.push_back(c->Title());
        }
    }
    return texts;
}

void TRegressionState::SetRows(std::int32_t& minRow, std::int32_t& maxRow)
{
    RowOffset = 0;
    switch (RegressionTableKind) {
    case tkParametric:
        FirstRow = FirstRunToSolve;
        LastRow = LastRunToSolve;
        break;
    case tkArrays: {
        FirstRow = ArraysFirstIndex;
        LastRow = TableRowCounts[tkArrays] + ArraysFirstIndex - 1;
        // Turns an array index into a table row counted from 1: with a first index of 0 and 10
        // rows, FirstRow is 0, LastRow is 9 and the offset 1 maps them to rows 1 and 10.
        RowOffset = 1 - ArraysFirstIndex;
        break;
    }
    default:
        FirstRow = 1;
        LastRow = TableRowCounts[static_cast<std::size_t>(RegressionTableKind)];
        break;
    }
    minRow = FirstRow;
    maxRow = LastRow;
}

// Index 0 is the dependent column, index j the j-th independent one. A missing window or column,
// or an index out of range, gives NotSetValue.
real TRegressionState::ColumnValue(std::int32_t index, std::int32_t row) const
{
    const TTableWindow* w = TableWindowOf(RegressionTableKind);
    if (!w || index < 0 || index > kMaxRegressionColumns)
        return NotSetValue;
    const std::int32_t position = index == 0 ? DependentColumn : IndependentColumns[static_cast<std::size_t>(index - 1)];
    const TTableColumnRec* c = w->Current().Column(position + 1);
    return c ? c->Value(row + RowOffset) : NotSetValue;
}

// Multiplies the columns raised to the term's exponents: exponents 2 and 1 with column values 3
// and 4 give 36. A term with no exponents gives 1, which is how term 0 becomes the constant.
real TRegressionState::TermValue(std::int32_t term, std::int32_t row) const
{
    real value = 1;
    for (std::int32_t j = 1; j <= IndependentColumnCount && j <= kMaxRegressionColumns; ++j) {
        const std::int32_t power = TermExponents[static_cast<std::size_t>(term)][static_cast<std::size_t>(j)];
        if (power > 0)
            value *= CalcIntPower(power, ColumnValue(j, row));
    }
    return value;
}

void TRegressionState::ClearTermExponents()
{
    TermExponents[static_cast<std::size_t>(LastTerm)].fill(0);
}

void TRegressionState::NewTerm()
{
    if (LastTerm < kLastRegressionTerm)
        ++LastTerm;
    ClearTermExponents();
}

std::int32_t TRegressionState::ExcludedCount() const
{
    std::int32_t n = 0;
    for (std::int32_t t = 0; t <= LastTerm; ++t)
        n += Excluded[static_cast<std::size_t>(t)] ? 1 : 0;
    return n;
}

std::string TRegressionState::CoefficientLabel(std::int32_t term, bool values) const
{
    std::string label;
    if (values) {
        // AutoFormatDigits is shared with other formatting, so it is put back once the label is
        // made.
        const std::int32_t saved = AutoFormatDigits;
        AutoFormatDigits = 5;
        label = FormatValueText({nfAutomatic, 5, 0}, Coefficients[static_cast<std::size_t>(term)]);
        AutoFormatDigits = saved;
    } else {
        label = "a" + std::to_string(term);
    }
    // The sign joins the label to the text before it: term 3 reads "+a3" and a negative value
    // brings its own minus. Term 0 follows the equals sign and gets no plus.
    if (term > 0 && (label.empty() || label[0] != '-'))
        label = "+" + label;
    return label;
}

// Numbers the terms in a fixed order: the constant, the powers of each column, then the cross
// products. Two columns x and y of order 2 with CrossTerms give 1 = x, 2 = x^2, 3 = y, 4 = y^2 and
// 5 = x*y. Both forms of the text must walk the same order, because Coefficients and Excluded are
// found by these numbers.
void TRegressionState::MakeEqn(bool values)
{
    const std::int32_t n = RegressionOrder;
    const std::int32_t m = std::min<std::int32_t>(IndependentColumnCount, kMaxRegressionColumns);
    auto text = [&](std::int32_t position) {
        return position >= 0 && static_cast<std::size_t>(position) < ColumnTexts.size()
                   ? ColumnTexts[static_cast<std::size_t>(position)]
                   : std::string();
    };
    LastTerm = 0;
    ClearTermExponents();
    EquationBuffer = text(DependentColumn) + "=" + CoefficientLabel(0, values);
    // An excluded term still uses up its number, so the later ones keep theirs. Its exponents stay
    // zero until MakeEqn runs again with the term not excluded.
    auto kept = [&] { return !(values && Excluded[static_cast<std::size_t>(LastTerm)]); };
    // The powers of each column.
    for (std::int32_t j = 1; j <= m; ++j) {
        const std::string column = text(IndependentColumns[static_cast<std::size_t>(j - 1)]);
        std::string line;
        for (std::int32_t p = 1; p <= n; ++p) {
            NewTerm();
            if (!kept())
                continue;
            TermExponents[static_cast<std::size_t>(LastTerm)][static_cast<std::size_t>(j)] = p;
            line += CoefficientLabel(LastTerm, values) + "*" + column + (p > 1 ? "^" + std::to_string(p) : "");
        }
        EquationBuffer += line;
    }
    // The cross products of the powers below n.
    if (CrossTerms) {
        for (std::int32_t j = 1; j <= m; ++j) {
            std::string line;
            for (std::int32_t p = 1; p <= n - 1; ++p) {
                const std::string first =
                    text(IndependentColumns[static_cast<std::size_t>(j - 1)]) + (p > 1 ? "^" + std::to_string(p) : "");
                // Starting at j + 1 takes each pair of columns once. Order 3 with two columns
                // gives four products, with p and q each 1 or 2.
                for (std::int32_t k = j + 1; k <= m; ++k) {
                    for (std::int32_t q = 1; q <= n - 1; ++q) {
                        NewTerm();
                        // Moves the text gathered so far into the buffer; the finished equation is
                        // the same wherever the cut falls.
                        if (line.size() > 200) {
                            EquationBuffer += line;
                            line.clear();
                        }
                        if (!kept())
                            continue;
                        TermExponents[static_cast<std::size_t>(LastTerm)][static_cast<std::size_t>(k)] = q;
                        TermExponents[static_cast<std::size_t>(LastTerm)][static_cast<std::size_t>(j)] = p;
                        line += CoefficientLabel(LastTerm, values) + "*" + first + "*" +
                                text(IndependentColumns[static_cast<std::size_t>(k - 1)]) +
                                (q > 1 ? "^" + std::to_string(q) : "");
                    }
                }
            }
            EquationBuffer += line;
        }
    }
    if (!values)
        Excluded.fill(0);
}

// Expects k to be the number of terms not excluded and no larger than the number of rows, as DoFit
// makes sure. The solution comes back in the order of those terms, without gaps.
bool TRegressionState::SolveByOrthogonalFactors(std::int32_t k, std::array<real, kMaxRegressionTerms>& solution)
{
    // The least-squares problem is solved from the terms' values themselves
    // by Householder reflections, not through its normal equations, which
    // square the condition number: a high-order polynomial lost every digit
    // there. Columns are scaled to unit length first, so that the condition
    // number measures the dependence of the terms, not their units.
    const std::int32_t rows = LastRow - FirstRow + 1;
    const std::size_t N = static_cast<std::size_t>(rows), K = static_cast<std::size_t>(k);
    std::vector<real> a(N * K), y(N);
    auto at = [&](std::size_t r, std::size_t c) -> real& { return a[c * N + r]; };
    // Maps a matrix column to its term number: with term 1 of 0 to 3 excluded, the columns stand
    // for terms 0, 2 and 3.
    std::vector<std::int32_t> terms;
    for (std::int32_t t = 0; t <= LastTerm; ++t)
        if (!Excluded[static_cast<std::size_t>(t)])
            terms.push_back(t);
    for (std::size_t r = 0; r < N; ++r) {
        const std::int32_t row = FirstRow + static_cast<std::int32_t>(r);
        y[r] = ColumnValue(0, row);
        for (std::size_t c = 0; c < K; ++c)
            at(r, c) = TermValue(terms[c], row);
    }
    auto singular = [&] {
        ErrorNumber = 384;
        ShowMessageBox(LoadMessageText(384), 0, true);
        return false;
    };
    std::vector<real> scale(K);
    for (std::size_t c = 0; c < K; ++c) {
        real sum = 0;
        for (std::size_t r = 0; r < N; ++r)
            sum += at(r, c) * at(r, c);
        scale[c] = std::sqrt(sum);
        // Written as a negation so that a sum that is not a number is refused along with a column
        // of zeros.
        if (!(scale[c] > 0) || !std::isfinite(scale[c]))
            return singular();
        for (std::size_t r = 0; r < N; ++r)
            at(r, c) /= scale[c];
    }
    // Householder QR: R in the upper triangle, Q^T y in y.
    std::vector<real> diagonal(K);
    for (std::size_t c = 0; c < K; ++c) {
        real norm = 0;
        for (std::size_t r = c; r < N; ++r)
            norm += at(r, c) * at(r, c);
        norm = std::sqrt(norm);
        // What is left of a unit column after the earlier ones are taken
        // out: rounding alone when it repeats them (two identical columns).
        if (norm <= static_cast<real>(N) * std::numeric_limits<real>::epsilon())
            return singular();
        // Alpha takes the sign opposite to the pivot, so the subtraction below adds magnitudes and
        // loses no digits. For the column (3, 4) the norm is 5, alpha is -5 and v is (8, 4).
        const real alpha = at(c, c) > 0 ? -norm : norm;
        at(c, c) -= alpha;
        // In that example vv is 5 * 8 = 40, half of 64 + 16. Reflecting the column itself gives
        // dot = 40 and a factor of 1, hence (-5, 0): alpha on the diagonal and zero below.
        const real vv = -alpha * at(c, c);  // v^T v / 2
        for (std::size_t j = c + 1; j < K; ++j) {
            real dot = 0;
            for (std::size_t r = c; r < N; ++r)
                dot += at(r, c) * at(r, j);
            const real f = dot / vv;
            for (std::size_t r = c; r < N; ++r)
                at(r, j) -= f * at(r, c);
        }
        real dot = 0;
        for (std::size_t r = c; r < N; ++r)
            dot += at(r, c) * y[r];
        const real f = dot / vv;
        for (std::size_t r = c; r < N; ++r)
            y[r] -= f * at(r, c);
        // The matrix still holds v on and below the diagonal, so the diagonal of R is kept apart
        // and must be read through the R lambda.
        diagonal[c] = alpha;
    }
    auto R = [&](std::size_t i, std::size_t j) { return i == j ? diagonal[i] : at(i, j); };
    // R^-1 (upper triangular), for the solution's covariance and the condition number.
    std::vector<real> inverse(K * K, 0);
    auto inv = [&](std::size_t i, std::size_t j) -> real& { return inverse[i * K + j]; };
    // Each column of the inverse is solved from the diagonal upwards, since an entry needs those
    // below it. For R with rows (2, 1) and (0, 4) the diagonal gives 0.5 and 0.25, and the corner
    // -(1 * 0.25) / 2 = -0.125.
    for (std::size_t j = 0; j < K; ++j) {
        inv(j, j) = 1 / R(j, j);
        for (std::size_t i = j; i-- > 0;) {
            real sum = 0;
            for (std::size_t l = i + 1; l <= j; ++l)
                sum += R(i, l) * inv(l, j);
            inv(i, j) = -sum / R(i, i);
        }
    }
    real normR = 0, normInverse = 0;
    for (std::size_t j = 0; j < K; ++j) {
        real column = 0, columnInverse = 0;
        for (std::size_t i = 0; i <= j; ++i) {
            column += std::fabs(R(i, j));
            columnInverse += std::fabs(inv(i, j));
        }
        // The norm is the largest column sum of absolute values, taken for R and its inverse
        // alike; their product is the condition number.
        normR = std::max(normR, column);
        normInverse = std::max(normInverse, columnInverse);
    }
    ConditionNumber = normR * normInverse;
    if (!std::isfinite(ConditionNumber) || ConditionNumber * std::numeric_limits<real>::epsilon() > kLargestConditionShare) {
        SetErrorText("The terms of this fit are too nearly dependent for their coefficients to be found: the condition "
                     "number of the scaled terms is " +
                     FormatValueText({nfExponential, 2, 0}, ConditionNumber) +
                     ".  Use fewer terms, a lower order or centred columns.");
        ErrorNumber = 100;
        ShowMessageBox(ErrorText, 0, true);
        return false;
    }
    // Back substitution, then the scales taken out again.
    for (std::size_t i = K; i-- > 0;) {
        // Runs from the last unknown to the first, so the entries of solution used here are
        // already final. Only the first K entries of y take part.
        real sum = y[i];
        for (std::size_t j = i + 1; j < K; ++j)
            sum -= R(i, j) * solution[j];
        solution[i] = sum / R(i, i);
    }
    for (std::size_t c = 0; c < K; ++c)
        solution[c] /= scale[c];
    // (X^T X)^-1 = D^-1 R^-1 R^-T D^-1, kept where the normal equations' inverse was.
    for (std::size_t i = 0; i < K; ++i)
        for (std::size_t j = 0; j < K; ++j) {
            real sum = 0;
            for (std::size_t l = std::max(i, j); l < K; ++l)
                sum += inv(i, l) * inv(j, l);
            // The indices count fitted terms, not term numbers. The sum starts at the larger index
            // because the inverse is zero below its diagonal, and both scales are divided out to
            // return to the units of the columns.
            NormalMatrix[i][j] = sum / (scale[i] * scale[j]);
        }
    return true;
}

// Excluded terms add nothing because DoFit sets their coefficients to 0, so no test of Excluded is
// needed.
real TRegressionState::RegressionPredicted(std::int32_t row) const
{
    real y = Coefficients[0];
    for (std::int32_t t = 1; t <= LastTerm; ++t)
        y += TermValue(t, row) * Coefficients[static_cast<std::size_t>(t)];
    return y;
}

// Needs the coefficients of the finished fit. Bias is the mean of predicted minus actual, so it is
// positive when the fit lies too high. With 10 rows and 3 coefficients the squares are divided by
// 7; with squares of 2 and a total variation of 50, RSquared is 96, in percent.
void TRegressionState::ComputeRegressionStatistics()
{
    const std::int32_t rows = LastRow - FirstRow + 1;
    const std::int32_t p = 1 + LastTerm - ExcludedCount();
    const real n = rows;
    real bias = 0, squares = 0, mean = 0, sumOfSquares = 0;
    for (std::int32_t r = FirstRow; r <= LastRow; ++r) {
        const real yHat = RegressionPredicted(r), y = ColumnValue(0, r);
        bias += yHat - y;
        squares += (yHat - y) * (yHat - y);
        mean += y;
        sumOfSquares += y * y;
    }
    Bias = rows > 0 ? bias / n : NotSetValue;
    // The residual standard deviation: N - p degrees of freedom, p the
    // coefficients fitted; none left, no spread to measure.
    Rms = rows > p ? std::sqrt(squares / (n - p)) : NotSetValue;
    if (rows < 1) {
        RSquared = NotSetValue;
        return;
    }
    mean /= n;
    // The share of the variation the fit explains: about the mean with the
    // constant term, about zero without it (a line through the origin
    // explains y itself).
    real total = 0;
    if (Excluded[0]) {
        total = sumOfSquares;
    } else {
        for (std::int32_t r = FirstRow; r <= LastRow; ++r) {
            const real y = ColumnValue(0, r);
            total += (y - mean) * (y - mean);
        }
    }
    // A constant dependent column has no variance to explain.
    RSquared = total > 0 ? 100 * (1 - squares / total) : NotSetValue;
}

// Rms must already belong to this fit. A diagonal entry of 0.04 with an Rms of 5 gives a standard
// error of 0.2 * 5 = 1.
void TRegressionState::ComputeStandardErrors()
{
    std::int32_t c = 0;
    NegativeVariance.fill(false);
    for (std::int32_t t = 0; t <= LastTerm; ++t) {
        const std::size_t i = static_cast<std::size_t>(t);
        if (Excluded[i]) {
            StandardErrors[i] = NotSetValue;
            continue;
        }
        const real variance = NormalMatrix[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
        // Moves on only for fitted terms, in step with the order in which the solver filled
        // NormalMatrix.
        ++c;
        // A negative variance (rounding in an ill-conditioned fit) is
        // reported as such, never given a root.
        NegativeVariance[i] = variance < 0;
        StandardErrors[i] = variance < 0 || IsNotSet(Rms) ? NotSetValue : std::sqrt(variance) * Rms;
    }
}

bool TRegressionState::DoFit()
{
    ErrorNumber = 0;
    const std::int32_t k = 1 + LastTerm - ExcludedCount();
    const std::int32_t rows = LastRow - FirstRow + 1;
    // As many rows as coefficients is still accepted: there are then no degrees of freedom left,
    // so Rms and the standard errors become NotSetValue.
    if (k > rows) {
        SetError(418, std::to_string(k), std::to_string(rows));
        ShowMessageBox(LoadMessageText(418), 0, true);
        return false;
    }
    std::array<real, kMaxRegressionTerms> solution{};
    // A refused fit leaves the coefficients and statistics of the fit before it in place, though
    // ConditionNumber may already be the new one.
    if (!SolveByOrthogonalFactors(k, solution))
        return false;
    std::int32_t c = 0;
    // The counter advances only for fitted terms. With term 1 of 0 to 3 excluded, solution entries
    // 0, 1 and 2 go to terms 0, 2 and 3, and term 1 gets 0.
    for (std::int32_t t = 0; t <= LastTerm; ++t)
        Coefficients[static_cast<std::size_t>(t)] = Excluded[static_cast<std::size_t>(t)] ? 0 : solution[static_cast<std::size_t>(c++)];
    ComputeRegressionStatistics();
    ComputeStandardErrors();
    return true;
}

} // namespace kav
