#include "solver/curve_fit.h"

#include "compiler/compiled_code.h"
#include "compiler/equation_compiler.h"
#include "compiler/expression_compiler.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/text_utils.h"
#include "solver/newton.h"

#include <cmath>
#include <limits>
#include <utility>

namespace kav {

namespace {

constexpr const char* kSeparators = " */+-=^()";

bool IsSeparator(char c) { return std::string_view(kSeparators).find(c) != std::string_view::npos; }

// The cube root of the 80-bit machine precision (2^-63).
const real kDerivativeStep = std::cbrt(std::numeric_limits<real>::epsilon());

// The square root of a variance; a negative one (rounding) has none.
real RootOrUnset(real variance) { return variance >= 0 ? std::sqrt(variance) : NotSetValue; }

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

void ReleaseCurveFitEquation() { FreeEquationList(CurveFitSettings.UserEquation); }

bool GaussJordanEliminate(real* a, std::size_t stride, int n, real* b)
{
    constexpr int kMax = 42;
    if (n < 1 || n > kMax)
        return false;
    int indxc[kMax], indxr[kMax], ipiv[kMax];
    auto at = [&](int r, int c) -> real& { return a[static_cast<std::size_t>(r) * stride + static_cast<std::size_t>(c)]; };
    for (int j = 0; j < n; ++j)
        ipiv[j] = 0;
    for (int i = 0; i < n; ++i) {
        real big = 0;
        int irow = 0, icol = 0;
        for (int j = 0; j < n; ++j) {
            if (ipiv[j] == 1)
                continue;
            for (int k = 0; k < n; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(at(j, k)) >= big) {
                        big = std::fabs(at(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    return false;
                }
            }
        }
        ++ipiv[icol];
        if (irow != icol) {
            for (int l = 0; l < n; ++l)
                std::swap(at(irow, l), at(icol, l));
            std::swap(b[irow], b[icol]);
        }
        indxr[i] = irow;
        indxc[i] = icol;
        if (at(icol, icol) == 0)
            return false;
        const real pivinv = 1 / at(icol, icol);
        at(icol, icol) = 1;
        for (int l = 0; l < n; ++l)
            at(icol, l) *= pivinv;
        b[icol] *= pivinv;
        for (int ll = 0; ll < n; ++ll) {
            if (ll == icol)
                continue;
            const real dum = at(ll, icol);
            at(ll, icol) = 0;
            for (int l = 0; l < n; ++l)
                at(ll, l) -= at(icol, l) * dum;
            b[ll] -= b[icol] * dum;
        }
    }
    for (int l = n - 1; l >= 0; --l)
        if (indxr[l] != indxc[l])
            for (int k = 0; k < n; ++k)
                std::swap(at(k, indxr[l]), at(k, indxc[l]));
    return true;
}

void GaussJordanSolve(FitMatrix& matrix, int n, FitVector rhs, FitVector& solution, std::int32_t fitKind)
{
    if (!GaussJordanEliminate(&matrix[0][0], kMaxFitCoefficients, n, rhs.data())) {
        SoundBeep();
        ErrorNumber = 384;
        return;
    }
    solution = rhs;
    switch (fitKind) {
    case cfExponential:
    case cfPower:
        solution[0] = std::exp(solution[0]);
        break;
    case cfPolynomial:
    case cfLogarithmic:
    case cfUserEquation:
        break;
    default:
        SoundBeep();
    }
}

bool IsStandaloneToken(const std::string& text, std::size_t position, std::size_t length)
{
    if (position < 1 || position + length - 1 > text.size())
        return false;
    const bool before = position == 1 || IsSeparator(text[position - 2]);
    const std::size_t last = position + length - 1;
    const bool after = last == text.size() || IsSeparator(text[last]);
    return before && after;
}

std::string MarkCoefficientNames(std::string text)
{
    for (std::size_t i = 1; i + 1 <= text.size(); ++i) {
        const char c = text[i - 1];
        if (c != 'A' && c != 'a')
            continue;
        const char next = text[i];
        const bool digit = (next >= '0' && next <= '9') || next == LocaleDecimalSeparator;
        if (digit && IsStandaloneToken(text, i, 2)) {
            text.insert(i + 1, 1, '!');
            i += 2;
        }
    }
    return text;
}

std::string TCurveFitState::CoefficientText(std::int32_t i, bool values) const
{
    std::string text;
    if (values) {
        const std::int32_t saved = AutoFormatDigits;
        AutoFormatDigits = 5;
        text = FormatValueText({nfAutomatic, 5, 0}, Coefficients[static_cast<std::size_t>(i)]);
        AutoFormatDigits = saved;
    } else {
        text = "a\\d" + std::to_string(UsedCoefficient[static_cast<std::size_t>(i)]) + "\\";
    }
    return text.substr(0, 30);
}

bool TCurveFitState::MakeEqn(bool values, bool clipboard)
{
    const std::int32_t kind = CurveFitSettings.FitKind;
    if (kind != cfUserEquation)
        UsedCoefficient[0] = 0;
    EquationText = CoefficientText(0, values);
    if (XNameText == "?9")
        return false;
    EquationText = YNameText + "=" + EquationText;
    const std::string dot = clipboard ? "*" : "\xB7";
    const std::string& x = XNameText;
    // " + t" or " - |t|", never a plus followed by a minus.
    auto signed_ = [](const std::string& t) { return !t.empty() && t[0] == '-' ? " - " + t.substr(1) : " + " + t; };
    switch (kind) {
    case cfPolynomial:
        for (std::int32_t i = 1; i <= CurveFitSettings.PolynomialOrder; ++i) {
            UsedCoefficient[static_cast<std::size_t>(i)] = i;
            EquationText += signed_(CoefficientText(i, values)) + dot + x;
            if (i > 1)
                EquationText += clipboard ? "^" + std::to_string(i) : "\\u" + std::to_string(i) + "\\";
        }
        break;
    case cfExponential: {
        const std::string t = CoefficientText(1, values);
        EquationText += dot + "exp(" + t + dot + x + ")";
        break;
    }
    case cfPower: {
        const std::string t = CoefficientText(1, values);
        EquationText += clipboard ? "*" + x + "^(" + t + ")" : dot + x + "\\u" + t + "\\";
        break;
    }
    case cfLogarithmic: {
        const std::string t = signed_(CoefficientText(1, values));
        EquationText += clipboard ? " " + t + " * ln(" + x + ")" : " " + t + dot + "ln(" + x + ")";
        break;
    }
    case cfUserEquation: {
        std::string text = Upper(CurveFitSettings.UserEquationText);
        auto replaceToken = [&text](char token, const std::string& name) {
            for (std::size_t i = 1; i <= text.size();) {
                if (text[i - 1] == token && IsStandaloneToken(text, i, 1)) {
                    text.replace(i - 1, 1, name);
                    i += name.size();
                } else {
                    ++i;
                }
            }
        };
        replaceToken('Y', YNameText);
        replaceToken('X', XNameText);
        for (std::int32_t l = 0; l < CoefficientCount; ++l) {
            const std::string name = "A" + std::to_string(UsedCoefficient[static_cast<std::size_t>(l)]);
            const std::string value = CoefficientText(l, values);
            for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        EquationText = text;
        break;
    }
    default:
        break;
    }
    // Signs made by a negative value after a written sign.
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"--", "+"}, {"-+", "-"}, {"+-", "-"}})
        for (std::size_t at = EquationText.find(from); at != std::string::npos; at = EquationText.find(from))
            EquationText.replace(at, 2, to);
    return true;
}

void TCurveFitState::SetPoints(const std::vector<real>& x, const std::vector<real>& y)
{
    XValues = x;
    YValues = y;
    PointCount = static_cast<std::int32_t>(std::min(x.size(), y.size()));
}

TVariableRec* TCurveFitState::CoefficientRecord(std::int32_t i) const
{
    if (i < 0 || i >= kMaxFitCoefficients || !MainModule)
        return nullptr;
    const std::int32_t k = UsedCoefficient[static_cast<std::size_t>(i)];
    if (k < 0 || k >= kMaxFitCoefficients)
        return nullptr;
    return MainModule->Variable(CoefficientVariable[static_cast<std::size_t>(k)]);
}

std::string TCurveFitState::NonPositivePointText(std::int32_t kind, std::int32_t point, bool yFails, real x, real y) const
{
    // A name not taken from the plot yet ("?9") is written X or Y.
    const std::string X = XNameText.empty() || XNameText[0] == '?' ? "X" : XNameText;
    const std::string Y = YNameText.empty() || YNameText[0] == '?' ? "Y" : YNameText;
    // As the Solution window shows a value.
    const NumberFormat shown{nfAutomatic, 4, 0};
    const std::string value = yFails ? Y + " = " + FormatValueText(shown, y) : X + " = " + FormatValueText(shown, x);
    std::string form;
    if (kind == cfExponential)
        form = "the exponential form " + Y + " = a0*exp(a1*" + X + ") is fitted through ln " + Y + ", so every " + Y;
    else if (kind == cfPower)
        form = "the power form " + Y + " = a0*" + X + "^a1 is fitted through ln " + X + " and ln " + Y + ", so every " +
               X + " and " + Y;
    else
        form = "the logarithmic form " + Y + " = a0 + a1*ln(" + X + ") is fitted through ln " + X + ", so every " + X;
    return "Point " + std::to_string(point) + " has " + value + ": " + form + " must be positive.";
}

void TCurveFitState::BuildNormalEquations()
{
    const std::int32_t kind = CurveFitSettings.FitKind;
    const int m = kind == cfPolynomial ? CurveFitSettings.PolynomialOrder + 1 : 2;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            NormalMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 0;
    UsedCoefficient.fill(-1);
    for (int i = 0; i < m; ++i)
        UsedCoefficient[static_cast<std::size_t>(i)] = i;
    const bool positiveX = kind == cfPower || kind == cfLogarithmic;
    const bool positiveY = kind == cfExponential || kind == cfPower;
    for (std::int32_t p = 0; p < PointCount; ++p) {
        const real x = XValues[static_cast<std::size_t>(p)], y = YValues[static_cast<std::size_t>(p)];
        if ((positiveX && !(x > 0)) || (positiveY && !(y > 0))) {
            ErrorNumber = 5;
            SetErrorText(NonPositivePointText(kind, p + 1, !(positiveX && !(x > 0)), x, y));
            ShowMessageBox(ErrorText, 0, true);
            return;
        }
    }
    auto u = [&](std::int32_t p) {
        const real x = XValues[static_cast<std::size_t>(p)];
        return positiveX ? std::log(x) : x;
    };
    auto v = [&](std::int32_t p) {
        const real y = YValues[static_cast<std::size_t>(p)];
        return positiveY ? std::log(y) : y;
    };
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j < m; ++j) {
            real sum = 0;
            for (std::int32_t p = 0; p < PointCount; ++p)
                sum += CalcIntPower(i + j, u(p));
            NormalMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = sum;
        }
        real sum = 0;
        for (std::int32_t p = 0; p < PointCount; ++p)
            sum += CalcIntPower(i, u(p)) * v(p);
        RightHandSide[static_cast<std::size_t>(i)] = sum;
    }
}

real TCurveFitState::YPredicted(real x)
{
    const FitVector& c = Coefficients;
    switch (CurveFitSettings.FitKind) {
    case cfPolynomial: {
        real y = c[0];
        for (int i = 1; i <= CurveFitSettings.PolynomialOrder; ++i)
            y += CalcIntPower(i, x) * c[static_cast<std::size_t>(i)];
        return y;
    }
    case cfExponential:
        return c[0] * std::exp(c[1] * x);
    case cfPower:
        return c[0] * CalcPower(x, c[1]);
    case cfLogarithmic:
        return c[0] + c[1] * (x > 0 ? std::log(x) : CalcLn(x));
    case cfUserEquation: {
        const HEquation e = CurveFitSettings.UserEquation;
        TVariableRec* xv = MainModule ? MainModule->Variable(XVariable) : nullptr;
        TVariableRec* yv = MainModule ? MainModule->Variable(YVariable) : nullptr;
        if (!e || !xv || !yv)
            return 0;
        CurrentModule = MainModule;
        xv->value = x;
        yv->value = 0;
        const real r0 = EvaluateResidual(e);
        // The residual is linear in Y: the value of Y that makes it vanish
        // holds whichever side of the equation Y was written on.
        yv->value = 1;
        const real r1 = EvaluateResidual(e);
        yv->value = 0;
        const real slope = r1 - r0;
        return slope == 0 || !std::isfinite(slope) ? -r0 : -r0 / slope;
    }
    default:
        return 0;
    }
}

void TCurveFitState::ComputeFitStatistics()
{
    const std::int32_t kind = CurveFitSettings.FitKind;
    const real n = PointCount;
    real bias = 0, squares = 0, logSquares = 0, mean = 0;
    std::vector<real> predicted(static_cast<std::size_t>(PointCount));
    for (std::int32_t p = 0; p < PointCount; ++p)
        predicted[static_cast<std::size_t>(p)] = YPredicted(XValues[static_cast<std::size_t>(p)]);
    const bool logs = kind == cfExponential || kind == cfPower;
    for (std::int32_t p = 0; p < PointCount; ++p) {
        const real yHat = predicted[static_cast<std::size_t>(p)], y = YValues[static_cast<std::size_t>(p)];
        bias += yHat - y;
        squares += (yHat - y) * (yHat - y);
        if (logs) {
            const real d = std::log(yHat) - std::log(y);
            logSquares += d * d;
            mean += std::log(y);
        } else {
            mean += y;
        }
    }
    // One point has no spread to measure.
    Bias = PointCount > 0 ? bias / n : NotSetValue;
    Rms = PointCount > 1 ? std::sqrt(squares / (n - 1)) : NotSetValue;
    RmsOfLogs = !logs ? 0 : (PointCount > 1 ? std::sqrt(logSquares / (n - 1)) : NotSetValue);
    if (kind == cfUserEquation || PointCount < 1)
        return;
    mean /= n;
    real explained = 0, total = 0;
    for (std::int32_t p = 0; p < PointCount; ++p) {
        const real yHat = logs ? std::log(predicted[static_cast<std::size_t>(p)]) : predicted[static_cast<std::size_t>(p)];
        const real y = logs ? std::log(YValues[static_cast<std::size_t>(p)]) : YValues[static_cast<std::size_t>(p)];
        explained += (yHat - mean) * (yHat - mean);
        total += (y - mean) * (y - mean);
    }
    // Points that all share one y value leave nothing to explain.
    RSquared = total > 0 ? 100 * explained / total : NotSetValue;
}

void TCurveFitState::DoCurveFit()
{
    ErrorNumber = 0;
    EquationText.clear();
    RSquared = -1;
    const std::int32_t kind = CurveFitSettings.FitKind;
    // A refused fit leaves what it found as it was: the coefficients of the
    // last fit that stood, and the values of the variables that a user
    // equation's fit sets as it goes (its coefficients, X and Y).
    const FitVector standing = Coefficients;
    std::vector<std::pair<std::int32_t, real>> values;
    if (kind == cfUserEquation && MainModule) {
        std::vector<std::int32_t> numbers{XVariable, YVariable};
        for (std::int32_t i = 0; i < CoefficientCount; ++i) {
            const std::int32_t k = UsedCoefficient[static_cast<std::size_t>(i)];
            if (k >= 0 && k < kMaxFitCoefficients)
                numbers.push_back(CoefficientVariable[static_cast<std::size_t>(k)]);
        }
        for (const std::int32_t v : numbers)
            if (const TVariableRec* var = MainModule->Variable(v))
                values.emplace_back(v, var->value);
    }
    auto refused = [&] {
        Coefficients = standing;
        for (const auto& [v, value] : values)
            if (TVariableRec* var = MainModule->Variable(v))
                var->value = value;
    };
    if (kind != cfUserEquation) {
        BuildNormalEquations();
        if (ErrorNumber != 0)
            return refused();
        CoefficientCount = kind == cfPolynomial ? CurveFitSettings.PolynomialOrder + 1 : 2;
        GaussJordanSolve(NormalMatrix, CoefficientCount, RightHandSide, Coefficients, kind);
        if (ErrorNumber != 0)
            return refused();
    } else {
        FitUserEquation();
        if (ErrorNumber > 0)
            return refused();
    }
    ComputeFitStatistics();
    // The standard errors take the residual variance with N - p degrees of
    // freedom (the rms shown divides by N - 1).
    const real n = PointCount, p = CoefficientCount;
    auto perFreedom = [&](real rms) {
        return IsNotSet(rms) || PointCount <= CoefficientCount ? NotSetValue : rms * std::sqrt((n - 1) / (n - p));
    };
    const real spread = perFreedom(Rms);
    for (std::int32_t i = 0; i < CoefficientCount; ++i) {
        const real variance = NormalMatrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
        const real root = RootOrUnset(variance);
        StandardErrors[static_cast<std::size_t>(i)] = IsNotSet(root) || IsNotSet(spread) ? NotSetValue : root * spread;
    }
    if (kind == cfExponential || kind == cfPower) {
        const real root = RootOrUnset(NormalMatrix[1][1]);
        const real logSpread = perFreedom(RmsOfLogs);
        StandardErrors[1] = IsNotSet(root) || IsNotSet(logSpread) ? NotSetValue : root * logSpread;
    }
}

// ---------------------------------------------------------------- user equation

bool TCurveFitState::CheckUserEqn(const std::string& text)
{
    CurveFitSettings.UserEquationText = text.substr(0, 255);
    ErrorNumber = 0;
    if (!MainModule)
        return false;
    std::string line = MarkCoefficientNames(CurveFitSettings.UserEquationText);
    TModuleRec* savedModule = CurrentModule;
    const HEquation savedEquation = CurrentEquation;
    const std::int32_t savedFunction = OpenFunctionIndex;
    CurrentModule = MainModule;
    OpenFunctionIndex = 0;
    FreeEquationList(AuxiliaryEquation);
    CompilingAuxiliaryEquation = true;
    CompileEquationOrStatement(line, kMaxWorkingText, 0, 0, 0);
    CompilingAuxiliaryEquation = false;
    const HEquation compiled = AuxiliaryEquation;
    AuxiliaryEquation = nullptr;
    CurrentEquation = savedEquation;
    OpenFunctionIndex = savedFunction;
    CurrentModule = savedModule ? savedModule : MainModule;
    if (ErrorNumber == 0 && !compiled)
        ErrorNumber = 21;
    if (ErrorNumber != 0) {
        HEquation dropped = compiled;
        FreeEquationList(dropped);
        ReportEquationError(ErrorNumber, 0, 0, 0);
        return false;
    }
    ReleaseCurveFitEquation();
    CurveFitSettings.UserEquation = compiled;
    return ClassifyUserEquationVariables();
}

void TCurveFitState::ReportUnrecognizedVariable(std::int32_t v)
{
    const TVariableRec* var = MainModule->Variable(v);
    SetErrorText("Unrecognized variable: " + (var ? var->name : std::string()));
    ShowMessageBox(ErrorText, 0, true);
}

bool TCurveFitState::ClassifyUserEquationVariables()
{
    XVariable = 0;
    YVariable = 0;
    CoefficientVariable.fill(0);
    UsedCoefficient.fill(-1);
    const HEquation e = CurveFitSettings.UserEquation;
    if (!e || !MainModule)
        return false;
    const std::string xName = Upper(XNameText), yName = Upper(YNameText);
    const std::vector<std::int32_t>& code = e->code;
    for (std::size_t i = 0; i + 1 < code.size(); ++i) {
        if (code[i] != OperandVariable)
            continue;
        const std::int32_t v = code[++i];
        const TVariableRec* var = MainModule->Variable(v);
        const std::string name = var ? var->upperName : std::string();
        if (name == xName) {
            XVariable = v;
        } else if (name == yName) {
            YVariable = v;
        } else if (name.size() == 3 && name[0] == 'A' && name[2] == '!' && name[1] >= '0' && name[1] <= '9') {
            // Only a digit names a coefficient: a0! to a9!.
            CoefficientVariable[static_cast<std::size_t>(name[1] - '0')] = v;
        } else {
            ReportUnrecognizedVariable(v);
            return false;
        }
    }
    if (XVariable == 0) {
        SetErrorText("Equation does not use independent variable X.");
        ShowMessageBox(ErrorText, 0, true);
        return false;
    }
    if (YVariable == 0) {
        SetErrorText("The equation be of the form Y=f(X).  Y was not referenced.");
        ShowMessageBox(ErrorText, 0, true);
        return false;
    }
    CoefficientCount = 0;
    for (int k = 0; k < kMaxFitCoefficients; ++k)
        if (CoefficientVariable[static_cast<std::size_t>(k)] != 0)
            UsedCoefficient[static_cast<std::size_t>(CoefficientCount++)] = k;
    if (CoefficientCount == 0) {
        SetErrorText("There are no parameters in this equation.  Parameter names must be a0, a1, ... a9.");
        ShowMessageBox(ErrorText, 0, true);
        return false;
    }
    return true;
}

void TCurveFitState::ClampCoefficient(std::int32_t i, real& value) const
{
    const TVariableRec* v = CoefficientRecord(i);
    if (!v)
        return;
    if (value < v->lowerLimit)
        value = v->lowerLimit;
    else if (value > v->upperLimit)
        value = v->upperLimit;
}

void TCurveFitState::CoefficientDerivatives(std::int32_t p, real& predicted, FitVector& derivatives)
{
    const real x = XValues[static_cast<std::size_t>(p)];
    predicted = YPredicted(x);
    for (std::int32_t i = 0; i < CoefficientCount; ++i) {
        TVariableRec* v = CoefficientRecord(i);
        if (!v)
            continue;
        const real a = v->value;
        // Central differences over a step of the cube root of the machine
        // precision relative to the coefficient, where their truncation and
        // rounding errors balance: about 13 correct digits of a smooth
        // model's derivative, where +-0.5 % gave three to five. Small
        // coefficients take a step relative to themselves too: a fixed
        // +-1E-6 is many times a coefficient of 1E-7 (a cubic term's over
        // hundreds of X) and gives no derivative at all. Only a coefficient
        // of 0 has no scale of its own.
        real lo = a, hi = a;
        if (a != 0) {
            const real h = kDerivativeStep * std::fabs(a);
            lo = a - h;
            hi = a + h;
        }
        if (lo == hi) {
            lo = a - 1E-6L;
            hi = a + 1E-6L;
        }
        ClampCoefficient(i, lo);
        ClampCoefficient(i, hi);
        v->value = lo;
        const real yLo = YPredicted(x);
        v->value = hi;
        const real yHi = YPredicted(x);
        derivatives[static_cast<std::size_t>(i)] = hi == lo ? 1 : (yHi - yLo) / (hi - lo);
        v->value = a;
    }
}

void TCurveFitState::CurvatureMatrix(const FitVector& c, real& chisq, FitVector& gradient, FitMatrix& matrix)
{
    const std::int32_t n = CoefficientCount;
    for (std::int32_t i = 0; i < n; ++i)
        if (TVariableRec* v = CoefficientRecord(i))
            v->value = c[static_cast<std::size_t>(i)];
    for (std::int32_t j = 0; j < n; ++j) {
        gradient[static_cast<std::size_t>(j)] = 0;
        for (std::int32_t k = 0; k < n; ++k)
            matrix[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] = 0;
    }
    chisq = 0;
    FitVector d{};
    for (std::int32_t p = 0; p < PointCount; ++p) {
        real predicted = 0;
        CoefficientDerivatives(p, predicted, d);
        const real r = YValues[static_cast<std::size_t>(p)] - predicted;
        for (std::int32_t j = 0; j < n; ++j) {
            for (std::int32_t k = 0; k <= j; ++k)
                matrix[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] +=
                    d[static_cast<std::size_t>(j)] * d[static_cast<std::size_t>(k)];
            gradient[static_cast<std::size_t>(j)] += r * d[static_cast<std::size_t>(j)];
        }
        chisq += r * r;
    }
    for (std::int32_t j = 1; j < n; ++j)
        for (std::int32_t k = 0; k < j; ++k)
            matrix[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] =
                matrix[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
}

void TCurveFitState::MarquardtStep(real& lambda, real& chisq, bool final, FitVector& coefficients)
{
    const std::int32_t n = CoefficientCount;
    if (lambda < 0) {
        lambda = 0.001L;
        CurvatureMatrix(coefficients, chisq, beta_, alpha_);
        ochisq_ = chisq;
        atry_ = coefficients;
    }
    covar_ = alpha_;
    for (std::int32_t j = 0; j < n; ++j)
        covar_[static_cast<std::size_t>(j)][static_cast<std::size_t>(j)] *= 1 + lambda;
    oneda_ = beta_;
    GaussJordanSolve(covar_, n, oneda_, da_, cfUserEquation);
    if (ErrorNumber > 0)
        return;
    if (final) {
        NormalMatrix = covar_;
        return;
    }
    for (std::int32_t i = 0; i < n; ++i) {
        real trial = coefficients[static_cast<std::size_t>(i)] + da_[static_cast<std::size_t>(i)];
        ClampCoefficient(i, trial);
        atry_[static_cast<std::size_t>(i)] = trial;
        da_[static_cast<std::size_t>(i)] = trial - coefficients[static_cast<std::size_t>(i)];
    }
    CurvatureMatrix(atry_, chisq, da_, covar_);
    if (chisq < ochisq_) {
        lambda *= 0.1L;
        ochisq_ = chisq;
        alpha_ = covar_;
        beta_ = da_;
        coefficients = atry_;
    } else {
        lambda *= 10;
        chisq = ochisq_;
    }
}

bool TCurveFitState::MeetsConvergenceTest()
{
    // The fit stands when a full Gauss-Newton step from the accepted
    // coefficients would lower the sum of squares by no more than the
    // tolerance's share of it: the part of the residuals that the
    // coefficients can still explain is negligible. Coefficients held at a
    // limit take no part (no step may move them).
    const std::int32_t n = CoefficientCount;
    const real chisq = ochisq_;
    real scale = 0;
    for (std::int32_t p = 0; p < PointCount; ++p)
        scale += YValues[static_cast<std::size_t>(p)] * YValues[static_cast<std::size_t>(p)];
    // Points the model meets to the last digits: nothing is left to explain.
    const real eps = std::numeric_limits<real>::epsilon();
    if (chisq <= eps * eps * scale)
        return true;
    std::array<std::int32_t, kMaxFitCoefficients> free{};
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const TVariableRec* v = CoefficientRecord(i);
        const real c = Coefficients[static_cast<std::size_t>(i)];
        if (v && (c <= v->lowerLimit || c >= v->upperLimit))
            continue;
        free[static_cast<std::size_t>(m++)] = i;
    }
    if (m == 0)
        return true;
    FitMatrix a{};
    FitVector b{};
    for (std::int32_t j = 0; j < m; ++j) {
        b[static_cast<std::size_t>(j)] = beta_[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])];
        for (std::int32_t k = 0; k < m; ++k)
            a[static_cast<std::size_t>(j)][static_cast<std::size_t>(k)] =
                alpha_[static_cast<std::size_t>(free[static_cast<std::size_t>(j)])]
                      [static_cast<std::size_t>(free[static_cast<std::size_t>(k)])];
    }
    const FitVector gradient = b;
    if (!GaussJordanEliminate(&a[0][0], kMaxFitCoefficients, m, b.data()))
        return false;
    real predicted = 0;
    for (std::int32_t j = 0; j < m; ++j)
        predicted += gradient[static_cast<std::size_t>(j)] * b[static_cast<std::size_t>(j)];
    return predicted <= CurveFitSettings.Tolerance * chisq;
}

void TCurveFitState::FitUserEquation()
{
    const std::int32_t n = CoefficientCount;
    for (std::int32_t i = 0; i < n; ++i)
        if (const TVariableRec* v = CoefficientRecord(i))
            Coefficients[static_cast<std::size_t>(i)] = v->guess;
    real lambda = -1, chisq = 0;
    MarquardtStep(lambda, chisq, false, Coefficients);
    std::int32_t steps = 0, counter = 0;
    bool done = false, converged = false, stalled = false;
    while (ErrorNumber == 0) {
        ++steps;
        const real before = chisq;
        MarquardtStep(lambda, chisq, false, Coefficients);
        if (ErrorNumber != 0)
            break;
        if (chisq < before && before - chisq <= CurveFitSettings.Tolerance * chisq) {
            if (counter >= 2)
                done = true;
            counter = counter < 0 ? 1 : counter + 1;
        } else if (chisq < before) {
            // A large decrease is progress: it never counts toward giving up,
            // so a start far from the optimum is followed all the way.
            counter = 0;
        } else {
            --counter;
            if (counter < -2 * n)
                done = stalled = true;
        }
        CheckUserStop();
        if (done) {
            converged = MeetsConvergenceTest();
            // Small steps that have not brought the fit to its test (a slow
            // crawl over a plateau) go on.
            if (converged || stalled)
                break;
            done = false;
            counter = 0;
        }
        if (steps > CurveFitSettings.MaxIterations)
            break;
    }
    if (ErrorNumber == 0 && !converged)
        converged = MeetsConvergenceTest();
    CurveFitSettings.IterationsDone = steps;
    // The standard errors come from the curvature at the solution, not from
    // the damped matrix of the last step.
    if (ErrorNumber == 0) {
        real undamped = 0;
        MarquardtStep(undamped, chisq, true, Coefficients);
    }
    // The curve, the statistics and the equation all use the accepted
    // coefficients, not the last trial step.
    for (std::int32_t i = 0; i < n; ++i)
        if (TVariableRec* v = CoefficientRecord(i))
            v->value = Coefficients[static_cast<std::size_t>(i)];
    if (ErrorNumber != 0) {
        ReportEquationError(ErrorNumber, 0, 0, 0);
        return;
    }
    if (converged) {
        if (steps > CurveFitSettings.MaxIterations)
            ShowMessageBox(LoadMessageText(415), 1, true);
        return;
    }
    // A fit that has not met its test is no result: it is said, and the
    // dialog offers neither the curve nor its statistics.
    if (steps > CurveFitSettings.MaxIterations) {
        ErrorNumber = 415;
        SetErrorText(LoadMessageText(415) + "  The fit has not converged; try other guess values, more iterations or a larger tolerance.");
    } else {
        ErrorNumber = 100;
        SetErrorText("The fit has not converged: after " + std::to_string(steps) +
                     " steps no step lowers the sum of squares, and the coefficients do not meet the stopping tolerance. "
                     "Try other guess values or limits for the coefficients.");
    }
    ShowMessageBox(ErrorText, 0, true);
}

} // namespace kav
