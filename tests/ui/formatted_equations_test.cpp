// The Formatted Equations window on real problems: equations compiled by the
// program's compiler are typeset and drawn offscreen; the pictures go to
// test-artifacts for a person to look at, and each must be a picture of its
// equation (not blank, about as wide and as high as the mathematics).
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/compiler_state.h"
#include "compiler/problem_reset.h"
#include "platform/testing/fakes.h"
#include "runtime/error_state.h"
#include "shell/engine_parts.h"
#include "shell/preferences.h"
#include "windows/child_windows.h"
#include "windows/ui/formatted_form.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>

namespace kav {
namespace {

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

std::string CrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// The share of a picture's pixels that are not white.
double InkShare(const QImage& image)
{
    qint64 ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                ++ink;
    return image.width() * image.height() > 0 ? double(ink) / (image.width() * image.height()) : 0;
}

class FormattedEquationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        Preferences.SetFlag(PreferencesRec::kSubscripts, true);
        DisposeProblemModel();
        InitializeSeparators('.');
        NewModule();
        CurrentModule = MainModule;
        InstallEngineParts();
        form = std::make_unique<TFormattedForm>();
    }
    void TearDown() override
    {
        form.reset();
        ResetForNewProblem();
        DisposeProblemModel();
        testing::ResetProgramState();
    }
    // Checks the text as the Check command does; true without an error.
    bool Check(const std::string& text)
    {
        fakes.editor.SetText(CrLf(text));
        CheckOnlyMode = true;
        ErrorNumber = 0;
        CompileAndSolveEquations(true, false);
        return ErrorNumber <= 0;
    }
    QImage Render(const std::string& text, const QString& name)
    {
        EXPECT_TRUE(Check(text)) << text << " error " << ErrorNumber;
        QImage image = form->Picture();
        image.save(ArtifactPath(name));
        if (getenv("ZOOMDIR"))
            image.scaled(image.size() * 3).save(QString::fromLatin1(getenv("ZOOMDIR")) + "/" + name);
        return image;
    }

    platform::testing::FakeServices fakes;
    std::unique_ptr<TFormattedForm> form;
};

TEST_F(FormattedEquationsTest, RendersLookLikeTheirMathematics)
{
    struct Case {
        const char* file;
        const char* text;
    } cases[] = {
        {"fe_fraction_in_root.png", "y = sqrt(1/x + a/(b+c))\nx = 2\na = 1\nb = 2\nc = 3"},
        {"fe_greek_subscripts.png", "alpha_1 = 2 * theta_max + DELTAT\ntheta_max = 1\nDELTAT = 3"},
        {"fe_sum.png", "x[1] = 1; x[2] = 2; x[3] = 3\ns = sum(x[i]^2, i=1, 3)"},
        {"fe_integral.png", "y = integral(2*t + 1, t, 0, 10)"},
        {"fe_powers.png", "z = (a+b)^2 + a^(b+c) + sin(a)^2\na = 1\nb = 2\nc = 3"},
        {"fe_call.png", "FUNCTION f(a, b, c)\n  f := a + b * c\nEND\ny = f(1, x, 3) + min(x, 2, 3)\nx = 1"},
        {"fe_numbers.png", "k = 2500000 + 3.14159265359 + 1/2 + 1/x + 12/4 + a/b/c\nx = 1\na = 1\nb = 2\nc = 3"},
        {"fe_abs_minus.png", "w = abs(x - (y - z)) - (x + y) * z\nx = 1\ny = 2\nz = 3"},
        {"fe_nested_brackets.png", "q = ((a/b + 1)/(c + 1/d))^2 * (1 + (2 + (a/b)))\na = 1\nb = 2\nc = 3\nd = 4"},
        {"fe_procedure.png",
         "PROCEDURE p(a, b : c, d)\n  c := a + b\n  IF (a > b) THEN\n    d := a\n  ELSE\n    d := b\n  ENDIF\nEND\nCALL p(1, 2 : u, v)"},
        {"fe_accents.png", "x_bar = 1 + x_dot + v_hat + T_infinity\nx_dot = 2\nv_hat = 3\nT_infinity = 4"},
        {"fe_duplicate.png", "DUPLICATE j = 1, 3\n  g[j] = j * 2\nEND"},
        {"fe_window.png",
         "\"Heat exchanger\"\nFUNCTION eff(NTU, C_r)\n  eff := (1 - exp(-NTU*(1 - C_r)))/(1 - C_r*exp(-NTU*(1 - C_r)))\nEND\n"
         "MODULE pump(P_in, DELTAP : P_out)\n  P_out = P_in + DELTAP\nEND\n"
         "CALL pump(100, 25 : P_2)\nepsilon = eff(2, 0.5)   \"!effectiveness\"\n"
         "q_dot = epsilon * C_min * (T_h - T_c); C_min = 2; T_h = 400; T_c = 300\n"
         "h1 = enthalpy(Air, T=T_h)\nrho = density(Air, T=T_c, P=P_2)\n"
         "sigma_y = 250e6 / 1.5\n"},
    };
    for (const Case& c : cases) {
        const QImage image = Render(c.text, QString::fromLatin1(c.file));
        EXPECT_FALSE(image.isNull()) << c.file;
        EXPECT_GT(InkShare(image), 0.003) << c.file;
    }
}

} // namespace
} // namespace kav
