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
#include "settings/preferences.h"
#include "settings/child_windows.h"
#include "evaluator/function_info.h"
#include "evaluator/ui/func_info_dlg.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"
#include "windows/ui/insert_array_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <set>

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

// The bounding box of the ink of a picture.
QRect InkBounds(const QImage& image)
{
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 200)
                r |= QRect(x, y, 1, 1);
    return r;
}

TEST_F(FormattedEquationsTest, RendersLookLikeTheirMathematics)
{
    // Each picture holds one equation (the window's whole content when several
    // are given); its ink must fill a box of about the mathematics' shape:
    // width over height between the two bounds.
    struct Case {
        const char* file;
        const char* text;
        double minAspect;
        double maxAspect;
    } cases[] = {
        {"fe_fraction_in_root.png", "y = sqrt(1/x + a/(b+c))", 3.0, 6.0},
        {"fe_greek_subscripts.png", "alpha_1 = 2 * theta_max + DELTAT", 6.0, 14.0},
        {"fe_sum.png", "s = sum(x[i]^2, i=1, 3)", 1.5, 4.5},
        {"fe_integral.png", "y = integral(2*t + 1, t, 0, 10)", 2.5, 7.0},
        {"fe_powers.png", "z = (a+b)^2 + a^(b+c) + sin(a)^2", 9.0, 20.0},
        {"fe_call.png", "FUNCTION f(a, b, c)\n  f := a + b * c\nEND\ny = f(1, x, 3) + min(x, 2, 3)", 1.5, 4.0},
        {"fe_numbers.png", "k = 2500000 + 3.14159265359 + 1/2 + 1/x + 12/4 + a/b/c", 6.0, 14.0},
        {"fe_abs_minus.png", "w = abs(x - (y - z)) - (x + y) * z", 10.0, 22.0},
        {"fe_nested_brackets.png", "q = ((a/b + 1)/(c + 1/d))^2 * (1 + (2 + (a/b)))", 2.0, 6.0},
        {"fe_procedure.png",
         "PROCEDURE p(a, b : c, d)\n  c := a + b\n  IF (a > b) THEN\n    d := a\n  ELSE\n    d := b\n  ENDIF\nEND\n"
         "CALL p(1, 2 : u, v)",
         0.4, 1.2},
        {"fe_accents.png", "x_bar = 1 + x_dot + v_hat + T_infinity", 5.0, 16.0},
        {"fe_duplicate.png", "DUPLICATE j = 1, 3\n  g[j] = j * 2\nEND", 7.0, 16.0},
        {"fe_properties.png", "h1 = enthalpy(Air, T=T1) + 2 * density(Air, T=T1, P=100)", 10.0, 25.0},
        {"fe_window.png",
         "\"Heat exchanger\"\nFUNCTION eff(NTU, C_r)\n  eff := (1 - exp(-NTU*(1 - C_r)))/(1 - C_r*exp(-NTU*(1 - C_r)))\nEND\n"
         "MODULE pump(P_in, DELTAP : P_out)\n  P_out = P_in + DELTAP\nEND\n"
         "CALL pump(100, 25 : P_2)\nepsilon = eff(2, 0.5)   \"!effectiveness\"\n"
         "q_dot = epsilon * C_min * (T_h - T_c); C_min = 2; T_h = 400; T_c = 300\n"
         "h1 = enthalpy(Air, T=T_h)\nrho = density(Air, T=T_c, P=P_2)\n"
         "sigma_y = 250e6 / 1.5\n",
         0.5, 1.5},
    };
    for (const Case& c : cases) {
        const QImage image = Render(c.text, QString::fromLatin1(c.file));
        ASSERT_FALSE(image.isNull()) << c.file;
        EXPECT_GT(InkShare(image), 0.01) << c.file;
        const QRect ink = InkBounds(image);
        const double aspect = double(ink.width()) / std::max(1, ink.height());
        EXPECT_GE(aspect, c.minAspect) << c.file;
        EXPECT_LE(aspect, c.maxAspect) << c.file;
    }
}

// The examples of the Function Information dialog, pasted into an equation, compile.
TEST_F(FormattedEquationsTest, FunctionInformationExamplesCompileWhenPasted)
{
    auto example = [](int kind, std::int32_t item, std::int32_t substance) {
        std::string view;
        bool changed = true;
        return FunctionInfoExample(kind, item, substance, view, changed);
    };
    auto compiles = [&](const std::string& text) {
        const bool ok = Check(text);
        return ok ? std::string() : (fakes.messages.boxes.empty() ? std::string("?") : fakes.messages.boxes.back().text);
    };
    const std::string variables = "\nValue = 0.5; Value1 = 1; Value2 = 2; X = 1; A = 1; B = 2"
                                  "\nA$ = 'a'; B$ = 'b'; R$ = 'r'; Temp = 300";
    // Entries whose example is not an expression to paste as it stands:
    // statements, lists with "..." or alternatives, the functions of tables and
    // integrals, which need their table or integration variable, and the
    // complex functions, which need complex mode.
    const std::set<std::string> notExpressions{
        "ARRAYELMT", "Duplicate", "ERROR", "WARNING", "SUM", "PRODUCT", "AVERAGE", "INTEGRAL", "INTEGRALVALUE",
        "LOOKUP", "LOOKUP$", "LOOKUPCOL", "LOOKUPROW", "LOOKUP$ROW", "NLOOKUPROWS", "INTERPOLATE",
        "INTERPOLATE1", "INTERPOLATE2", "INTERPOLATE3", "DIFFERENTIATE", "TABLEVALUE", "TABLENAME$",
        "TABLERUN#", "ANGLE", "ANGLEDEG", "ANGLERAD", "CIS", "CONJ", "IMAG", "MAGNITUDE", "REAL", "POLARTORECT"};
    int compiled = 0;
    for (const TFuncInfoItem& item : FunctionInfoItems(fiMath)) {
        if (notExpressions.count(item.text))
            continue;
        const std::string text = example(fiMath, item.number, -1);
        const bool stringResult = text.find('$') != std::string::npos && item.text != "STRINGLEN" &&
                                  item.text != "STRINGPOS" && item.text != "STRINGVAL";
        EXPECT_EQ(compiles((stringResult ? "y$ = " : "y = ") + text + variables), "") << text;
        ++compiled;
    }
    EXPECT_GT(compiled, 40);
    EXPECT_EQ(compiles("y = sum(X[I],I=1,5)\nX[1] = 1; X[2] = 2; X[3] = 3; X[4] = 4; X[5] = 5"), "");
    // The property functions of an ideal gas (Air has no critical point: those
    // calls are refused with message 334).
    const std::vector<std::string> substances = SubstanceListItems();
    const auto air = std::find(substances.begin(), substances.end(), "Air");
    ASSERT_NE(air, substances.end());
    for (const TFuncInfoItem& item : FunctionInfoItems(fiProperty)) {
        const std::string text = example(fiProperty, item.number, static_cast<std::int32_t>(air - substances.begin()));
        if (text == "not applicable" || item.text.find("_CRIT") != std::string::npos)
            continue;
        EXPECT_EQ(compiles("y = " + text + "\nT1 = 300; P1 = 100; h1 = 300; v1 = 0.8"), "") << text;
    }
    // And of the real fluids and moist air.
    for (const char* fluid : {"Steam_IAPWS", "Nitrogen", "Steam", "Water", "AirH2O", "CarbonDioxide", "R134a_ha",
                              "Methanol", "Propane_ha", "Argon", "R23"}) {
        const auto row = std::find(substances.begin(), substances.end(), fluid);
        ASSERT_NE(row, substances.end()) << fluid;
        for (const TFuncInfoItem& item : FunctionInfoItems(fiProperty)) {
            const std::string text = example(fiProperty, item.number, static_cast<std::int32_t>(row - substances.begin()));
            if (text == "not applicable")
                continue;
            // Moist air answers these with messages of its own: its molar mass
            // depends on the humidity, it has no critical point and no Prandtl number.
            if (std::string(fluid) == "AirH2O" &&
                (text.find("_CRIT") != std::string::npos || text.rfind("MOLARMASS", 0) == 0 ||
                 text.rfind("PRANDTL", 0) == 0))
                continue;
            EXPECT_EQ(compiles("y = " + text + "\nT1 = 300; P1 = 100; h1 = 300; v1 = 0.001; w1 = 0.01; R1 = 0.5"), "")
                << text;
        }
    }
}

// The routines of library files in the Function Information dialog.
TEST_F(FormattedEquationsTest, FunctionInformationOfLibraryRoutines)
{
    auto LibraryExample = [](std::int32_t item) {
        std::string view;
        bool changed = true;
        return FunctionInfoExample(fiLibrary, item, -1, view, changed);
    };
    EXPECT_FALSE(LibraryRoutinesLoaded());
    EXPECT_EQ(LibraryExample(-1), "There are no KAV library files.");
    ASSERT_TRUE(Check("PROCEDURE p(a,b:c,d)\n c := a\n d := b\nEND\nFUNCTION f(x,y)\n f := x + y\nEND\n"
          "MODULE Mix(u : v)\n v = 2*u\nEND\nCALL p(1, 2 : r, s)\nz = f(1, 2)\nCALL Mix(3 : w)"));
    // As the library loader marks them.
    for (std::int32_t k = 1; k <= 2; ++k) {
        FunctionTable[k]->fromLibrary = 1;
        FunctionTable[k]->libraryFile = "/lib/routines.lib";
    }
    ModuleList[1]->fromLibrary = 1;
    ModuleList[1]->origin = "/lib/mix.lib";
    ASSERT_TRUE(LibraryRoutinesLoaded());
    const std::vector<TFuncInfoItem> items = FunctionInfoItems(fiLibrary);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].text, "f");
    EXPECT_EQ(items[1].text, "Mix");
    EXPECT_EQ(items[2].text, "p");
    std::string view;
    bool changed = false;
    EXPECT_EQ(FunctionInfoExample(fiLibrary, items[2].number, -1, view, changed), "CALL p(a,b:c,d)");
    EXPECT_EQ(view, "/lib/routines.lib");
    EXPECT_EQ(LibraryExample(items[0].number), "f(x,y)");
    EXPECT_EQ(FunctionInfoExample(fiLibrary, items[1].number, -1, view, changed), "CALL Mix(u : v)");
    EXPECT_EQ(view, "/lib/mix.lib");
    FunctionTable[items[2].number]->libraryFile.clear();
    EXPECT_EQ(LibraryExample(items[2].number), "not available");
}

// The window and the dialogs as the program's menus open them.
class FormattedInTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
        equations = program->Equations();
    }
    void TearDown() override
    {
        program.reset();
        CommandHooks = ShellCommandHooks{};
        testing::ResetProgramState();
    }
    void Type(const std::string& text)
    {
        equations->Memo->SetText(text);
        main->MdiArea->setActiveSubWindow(equations);
        main->Idle();
    }
    // Runs the action; the modal dialog it opens is handed to act.
    template <typename Dialog>
    void WithDialog(QAction* action, std::function<void(Dialog&)> act)
    {
        bool seen = false;
        // The command may process events before its dialog opens (the compile does).
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            seen = true;
            act(*dialog);
            // A failed expectation must not leave the dialog waiting.
            if (dialog->isVisible())
                dialog->reject();
        });
        poll.start();
        main->Edit1Click();  // as opening the menu does
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(seen);
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
};

TEST_F(FormattedInTheProgram, MenuShowsTheWindowAndCopiesTheSelectionAsSvgAndPng)
{
    Type("x = sqrt(y)/2\r\ny = 4");
    main->FormattedEquations1->trigger();
    TFormattedForm* form = main->FormattedForm;
    ASSERT_TRUE(form->Shown());
    EXPECT_EQ(ActiveChildWindow, form);
    form->Area->viewport()->repaint();
    QCoreApplication::processEvents();
    main->Idle();
    main->Edit1Click();
    EXPECT_FALSE(main->Copy1->isEnabled());  // nothing selected: no copy
    ASSERT_TRUE(main->SelectAll1->isEnabled());
    main->SelectAll1->trigger();
    EXPECT_TRUE(form->IsSelected());
    main->Edit1Click();
    ASSERT_TRUE(main->Copy1->isEnabled());
    main->grab().save(ArtifactPath(QStringLiteral("fe_main_window.png")));
    const QImage picture = form->SelectionPicture();
    EXPECT_GT(InkShare(picture), 0.01);
    picture.save(ArtifactPath(QStringLiteral("fe_copied_selection.png")));
    main->Copy1->trigger();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/png")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("image/svg+xml")));
    EXPECT_TRUE(data->data(QStringLiteral("image/svg+xml")).contains("<svg"));
    EXPECT_FALSE(form->IsSelected());  // the copy clears the selection

    // A right click finds the equation in the Equations window.
    form->Area->viewport()->repaint();
    ASSERT_FALSE(form->view.EquationHitList.empty());
    const TLongRect r = form->view.EquationHitList.back().rect;
    form->SetActivationTick();
    QTest::qWait(120);
    QTest::mouseClick(form->Area->viewport(), Qt::RightButton, Qt::NoModifier,
                      QPoint((r.left + r.right) / 2 - form->Area->ScrollX(), (r.top + r.bottom) / 2 - form->Area->ScrollY()));
    EXPECT_EQ(equations->Memo->textCursor().selectedText(), QStringLiteral("y = 4"));

    // Changed equations are compiled again before they are shown.
    equations->Memo->selectAll();
    QTest::keyClicks(equations->Memo, QStringLiteral("w = 3"));
    main->FormattedEquations1->trigger();
    form->Area->viewport()->repaint();
    ASSERT_EQ(form->view.EquationHitList.size(), 1u);
    const HEquation drawn = form->view.HitEquation(form->view.EquationHitList.front());
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->text, "w=3");

    // While a calculation runs the window shows its last picture and reads no record.
    const std::size_t hits = form->view.EquationHitList.size();
    form->view.EquationHitList.clear();
    CalculatingMark = true;
    form->Area->viewport()->repaint();
    EXPECT_TRUE(form->view.EquationHitList.empty());
    CalculatingMark = false;
    form->Area->viewport()->repaint();
    EXPECT_EQ(form->view.EquationHitList.size(), hits);
}

TEST_F(FormattedInTheProgram, InsertModifyArrayWritesAndReplacesTheBlock)
{
    Type("x = 1\r\n");
    WithDialog<TInsertArrayDlg>(main->InsertArray1, [](TInsertArrayDlg& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("setup"));
        EXPECT_EQ(d.ArrayNameList->currentText(), QString::fromLatin1(TInsertArrayDlg::kPlaceholder));
        d.ArrayNameList->setEditText(QStringLiteral("A"));
        d.ColEdit->setText(QStringLiteral("2"));
        d.ColEditChange();
        d.RowEdit->setText(QStringLiteral("2"));
        d.RowEditChange();
        d.Grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
        d.Grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("2")));
        d.Grid->setItem(1, 1, new QTableWidgetItem(QStringLiteral("4")));
        d.OKBtn->click();
    });
    EXPECT_EQ(equations->Memo->Text(), "x = 1\r\n{Array A}\r\nA[1,1]=1;  A[1,2]=2;  A[2,2]=4\r\n{Array A end}\r\n");
    // The header and footer are comments and look like comments at once.
    {
        const QString plain = equations->Memo->toPlainText();
        auto colourOf = [&](qsizetype at) {
            QTextCursor c(equations->Memo->document());
            c.setPosition(static_cast<int>(at) + 1);
            return c.charFormat().foreground().color();
        };
        const QColor comment(static_cast<QRgb>(ColorIndexToRGB(Preferences.CommentColor(0))));
        EXPECT_EQ(colourOf(plain.indexOf(QStringLiteral("{Array A}")) + 3), comment);
        EXPECT_EQ(colourOf(plain.indexOf(QStringLiteral("end}"))), comment);
        EXPECT_NE(colourOf(plain.indexOf(QStringLiteral("A[1,1]"))), comment);
    }
    // Again: the known values are shown, and the new block replaces the old one.
    WithDialog<TInsertArrayDlg>(main->InsertArray1, [](TInsertArrayDlg& d) {
        EXPECT_EQ(d.ArrayNameList->currentText(), QStringLiteral("A"));
        EXPECT_EQ(d.Grid->rowCount(), 2);
        EXPECT_EQ(d.Grid->columnCount(), 2);
        ASSERT_NE(d.Grid->item(1, 1), nullptr);
        EXPECT_EQ(d.Grid->item(1, 1)->text(), QStringLiteral("4"));
        d.Grid->item(1, 1)->setText(QStringLiteral("5"));
        d.grab().save(ArtifactPath(QStringLiteral("insert_modify_array.png")));
        d.OKBtn->click();
    });
    EXPECT_EQ(equations->Memo->Text(), "x = 1\r\n{Array A}\r\nA[1,1]=1;  A[1,2]=2;  A[2,2]=5\r\n{Array A end}\r\n");
}

TEST_F(FormattedInTheProgram, FunctionInformationPastesTheExampleAtTheCaret)
{
    Type("y = \r\nz = 1");
    equations->Memo->SetSelection(4, 0);
    WithDialog<TFuncInfoDlg>(main->FunctionInfo1, [](TFuncInfoDlg& d) {
        EXPECT_TRUE(d.Mathfunctions->isChecked());
        EXPECT_FALSE(d.Userlibrary->isEnabled());
        // JANAF and KAVREFP6 are always there.
        EXPECT_TRUE(d.Externalfunctions->isEnabled());
        EXPECT_FALSE(d.ListBox2->isVisible());
        EXPECT_EQ(d.ListBox1->currentItem()->text(), QStringLiteral("ABS"));
        EXPECT_EQ(d.Example->text(), QStringLiteral("abs(Value)"));
        // Each kind keeps its choice.
        d.ListBox1->setCurrentRow(5);
        const QString chosen = d.Example->text();
        d.ThermoFunctions->click();
        EXPECT_TRUE(d.ListBox2->isVisible());
        d.ListBox2->setCurrentRow(d.ListBox2->findItems(QStringLiteral("Air"), Qt::MatchExactly).front()->listWidget()->row(
            d.ListBox2->findItems(QStringLiteral("Air"), Qt::MatchExactly).front()));
        d.ListBox1->setCurrentRow(d.ListBox1->row(d.ListBox1->findItems(QStringLiteral("ENTHALPY"), Qt::MatchStartsWith).front()));
        EXPECT_EQ(d.Example->text(), QStringLiteral("ENTHALPY(Air,T=T1)"));
        d.Mathfunctions->click();
        EXPECT_EQ(d.Example->text(), chosen);
        d.ListBox1->setCurrentRow(0);
        d.OKBtn->click();
    });
    EXPECT_EQ(equations->Memo->Text(), "y = abs(Value)\r\nz = 1");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("abs(Value)"));
    // The next showing lists the kind shown last with its choice.
    WithDialog<TFuncInfoDlg>(main->FunctionInfo1, [](TFuncInfoDlg& d) {
        EXPECT_TRUE(d.Mathfunctions->isChecked());
        EXPECT_EQ(d.Example->text(), QStringLiteral("abs(Value)"));
        d.ThermoFunctions->click();
        EXPECT_EQ(d.Example->text(), QStringLiteral("ENTHALPY(Air,T=T1)"));
        d.grab().save(ArtifactPath(QStringLiteral("function_information.png")));
        d.CancelBtn->click();
    });
}

} // namespace
} // namespace kav
