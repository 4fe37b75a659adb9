// Curve fitting of the points of one plot curve: a polynomial of order 0 to
// 6, an exponential, a power law and a logarithmic law by linear least
// squares (directly or after taking logarithms) through the normal equations
// and Gauss-Jordan elimination with full pivoting; or an equation Y = f(X)
// that the user types with coefficients a0 to a9, compiled by the equation
// compiler and fitted by Levenberg-Marquardt steps with numerical
// derivatives, each coefficient held to its variable's limits.
//
// The fit state (TCurveFitState) belongs to the curve-fit dialog, which
// derives from it; the settings (CurveFitSettings) last as long as the program.
#pragma once

#include "compiler/problem_model.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kav {

enum CurveFitKind : std::int32_t {
    cfPolynomial = 1,
    cfExponential = 2,
    cfPower = 3,
    cfLogarithmic = 4,
    cfUserEquation = 5,
};

constexpr int kMaxFitCoefficients = 10;
constexpr int kMaxPolynomialOrder = 6;

struct TCurveFitSettingsRec {
    std::int32_t FitKind = cfPolynomial;
    std::int32_t PolynomialOrder = 1;
    bool PlaceEquationOnPlot = true;
    bool CopyEquationToClipboard = false;
    std::string UserEquationText;  // at most 255 characters
    std::int32_t MaxIterations = 100;
    std::int32_t IterationsDone = 0;
    real Tolerance = 0.0001L;
    HEquation UserEquation = nullptr;  // owned: the equation of the last check
};
inline TCurveFitSettingsRec CurveFitSettings;
// Frees the compiled user equation (New, Open and the end of the program keep no stale one).
void ReleaseCurveFitEquation();

using FitMatrix = std::array<std::array<real, kMaxFitCoefficients>, kMaxFitCoefficients>;
using FitVector = std::array<real, kMaxFitCoefficients>;

// Gauss-Jordan elimination with full pivoting on the n x n system held in
// rows of stride elements: the matrix becomes its inverse, b the solution.
// Ties of the pivot search go to the later element. False when singular
// (the matrix is then partly reduced).
bool GaussJordanEliminate(real* matrix, std::size_t stride, int n, real* b);
// The curve fit's solve: on a singular matrix a beep and error 384, the
// solution untouched; for fit kinds 2 and 3 the first element of the
// solution is the exponential of the one solved for.
void GaussJordanSolve(FitMatrix& matrix, int n, FitVector rhs, FitVector& solution, std::int32_t fitKind);

// 1 when the characters at position (1-based) .. position + length - 1 stand
// as a token of their own between the separators " */+-=^()".
bool IsStandaloneToken(const std::string& text, std::size_t position, std::size_t length);
// "Y=a0+a1/X" becomes "Y=a0!+a1!/X".
std::string MarkCoefficientNames(std::string text);

class TCurveFitState {
public:
    virtual ~TCurveFitState() = default;

    std::string XNameText = "?9";  // "?9": no names taken yet
    std::string YNameText = "Y";
    // The points of the selected curve (entry p - 1 is point p).
    std::vector<real> XValues, YValues;
    FitMatrix NormalMatrix{};
    FitVector RightHandSide{};
    std::string EquationText;
    std::string TermText;
    std::int32_t YVariable = 0, XVariable = 0;
    std::int32_t PointCount = 0;
    std::int32_t CoefficientCount = 0;
    std::array<std::int32_t, kMaxFitCoefficients> CoefficientVariable{};
    std::array<std::int32_t, kMaxFitCoefficients> UsedCoefficient{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    FitVector Coefficients{};
    FitVector StandardErrors{};
    // NotSetValue marks a statistic the points cannot define (one point,
    // all y equal); RSquared is a percentage, -1 when not computed.
    real Bias = 0, Rms = 0, RmsOfLogs = 0, RSquared = -1;

    // The curve's points, taken for the next fit.
    void SetPoints(const std::vector<real>& x, const std::vector<real>& y);
    // One fit with the settings' family and order; ErrorNumber tells the
    // outcome. A refused fit changes neither Coefficients nor the values of
    // the user equation's variables.
    void DoCurveFit();
    // Families 1 to 4: the normal equations; error 5 (with its box) on data
    // the family cannot take.
    void BuildNormalEquations();
    // Why a point cannot be fitted by a form that takes logarithms of its
    // coordinates: the point (from 1), its value and the rule of the form.
    std::string NonPositivePointText(std::int32_t kind, std::int32_t point, bool yFails, real x, real y) const;
    real YPredicted(real x);
    void ComputeFitStatistics();

    // The user equation: compiled from the text, X, Y and the coefficients
    // found; false (reported) when it cannot be fitted.
    bool CheckUserEqn(const std::string& text);
    bool ClassifyUserEquationVariables();
    // The Levenberg-Marquardt loop from the coefficients' guesses.
    void FitUserEquation();

    // The text of coefficient i: its value (automatic format, 5 digits) or
    // its symbol "a\d" k "\" (a subscript for the drawing), at most 30 characters.
    std::string CoefficientText(std::int32_t i, bool values) const;
    // EquationText for the drawing (with the middle dot and the script
    // escapes) or, in clipboard form, as plain text; false while no names
    // have been taken (the X name "?9").
    bool MakeEqn(bool values, bool clipboard);

    // The variable record of fitted coefficient i (nullptr when none).
    TVariableRec* CoefficientRecord(std::int32_t i) const;

private:
    void ReportUnrecognizedVariable(std::int32_t v);
    void ClampCoefficient(std::int32_t i, real& value) const;
    void CoefficientDerivatives(std::int32_t p, real& predicted, FitVector& derivatives);
    void CurvatureMatrix(const FitVector& c, real& chisq, FitVector& gradient, FitMatrix& matrix);
    void MarquardtStep(real& lambda, real& chisq, bool final, FitVector& coefficients);
    // Whether the accepted coefficients meet the fit's stopping tolerance.
    bool MeetsConvergenceTest();

    // Working arrays of the Levenberg-Marquardt loop.
    FitMatrix alpha_{}, covar_{};
    FitVector beta_{}, da_{}, atry_{}, oneda_{};
    real ochisq_ = 0;
};

} // namespace kav
