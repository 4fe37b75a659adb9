// The dialogs of the results and the calculation: Preferences, Tolerances,
// Format Selected Variables, the progress dialog, the Compiling window and
// the warnings and help-text dialog.
#include "ui_test_support.h"

#include "compiler/check_solve.h"
#include "compiler/problem_model.h"
#include "compiler/ui/compiling_window.h"
#include "documents/defaults_file.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_text.h"
#include "platform/testing/fakes.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/string_values.h"
#include "settings/compiler_flags.h"
#include "shell/ui/preferences_dlg.h"
#include "solver/tolerances.h"
#include "solver/ui/progress_window.h"
#include "solver/ui/stop_crit_dlg.h"
#include "variables/unit_system.h"
#include "windows/display_style.h"
#include "windows/ui/format_soln_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTableWidget>
#include <QComboBox>
#include <QDir>
#include <QStackedWidget>
#include <QTabBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>

namespace kav {
namespace {

// The path starts at the folder of the test executable and climbs two levels, so the application
// object must exist before the first call. The folder is made on demand, and one that is already
// there is left as it is.
QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

// Program state lives in globals, so the same ones are put back before and after each test. Tests
// that change others, such as ImaginaryUnitChar or DefaultIntegrationSettings, restore them in
// their own bodies.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        testing::ResetProgramState();
        DisposeProblemModel();
        NewModule();
        CurrentModule = MainModule;
        StopCriteria = FactoryStopCriteria();
        IntegrationSettings = TIntegrationSettings{};
        UnitSystem = FactoryUnitSystem();
        ProgramFolderWritable = true;
        ResetBeepState();
    }
    void TearDown() override
    {
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        IntegrationSettings = TIntegrationSettings{};
        UnitSystem = FactoryUnitSystem();
        ProgramFolderWritable = false;
        testing::ResetProgramState();
    }
    // Appends a variable to the main module and returns its record. The count is raised before it
    // is used, so numbers start at 1: in an empty module the first Add gets 1 and the second 2.
    // The record has a unique_ptr of its own, so the returned reference stays good when more
    // variables are added.
    TVariableRec& Add(const std::string& name, real value)
    {
        TModuleRec& m = *MainModule;
        const int n = ++m.variableCount;
        m.variables[n] = std::make_unique<TVariableRec>();
        m.variables[n]->name = name;
        m.variables[n]->value = value;
        m.firstUseList.push_back(static_cast<std::int16_t>(n));
        return *m.variables[n];
    }

    // Stands in for the platform services: it records beeps and message boxes and hands out queued
    // answers. GoogleTest builds a new fixture for each test, so the records start empty.
    platform::testing::FakeServices fakes;
    testing::TemporaryUserFolders folders;
};

TEST_F(DialogTest, PreferencesShowTheRecordAndRefuseBadSizes)
{
    // 1000 lies just above the permitted 0 to 999 minutes; the dialog shows it as 0 with autosave
    // off instead of passing on the bad value.
    Preferences.SetI16(PreferencesRec::kAutosaveMinutes, 1000);
    // At the 96 pixels per inch set below, 84 units make an inch: 504 / 84 = 6.00 in, or 15.24 cm,
    // and the 7 in entered later become 7 x 84 = 588.
    Preferences.SetI16(PreferencesRec::kPlotWidth, 504);
    TPreferencesDlg dialog;
    EXPECT_TRUE(ModalDialogOpen);
    EXPECT_EQ(dialog.MinuteEd->text(), QStringLiteral("0"));
    EXPECT_FALSE(dialog.AutosaveB->isChecked());
    EXPECT_TRUE(dialog.SpeedbarB->isChecked());
    EXPECT_TRUE(dialog.WarningsB->isChecked());
    EXPECT_TRUE(dialog.Store->isVisibleTo(&dialog));

    // Fixed by hand so that the expected sizes do not depend on the screen. ShowPlotSize must
    // follow, since it rewrites the texts.
    dialog.pixelsPerInch = 96;
    dialog.ShowPlotSize();
    EXPECT_EQ(dialog.PWidth->text(), QStringLiteral("15.24"));
    UnitSystem.SetEnglishUnits(true);
    dialog.ShowPlotSize();
    EXPECT_EQ(dialog.PWidth->text(), QStringLiteral("6.00"));
    EXPECT_EQ(dialog.WidthUnits->text(), QStringLiteral("in"));
    dialog.PWidth->setText(QStringLiteral("7"));
    EXPECT_TRUE(dialog.PWidthExit());
    EXPECT_EQ(dialog.plotWidth, 588);
    dialog.PWidth->setText(QStringLiteral("wide"));
    EXPECT_FALSE(dialog.PWidthExit());
    EXPECT_EQ(dialog.PWidth->selectedText(), QStringLiteral("wide"));
    EXPECT_FALSE(fakes.messages.beeps.empty());
    dialog.PlotFontSize->setText(QStringLiteral("200"));
    EXPECT_FALSE(dialog.PlotFontSizeExit());

    // OK with a refused field keeps the dialog open and changes nothing.
    const PreferencesRec before = Preferences;
    // Both the width and the font size are still bad here. Rejected is also the result a QDialog
    // starts with, so the check shows that accept was not reached.
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Preferences, before);
}

TEST_F(DialogTest, PreferencesShowTheInstalledFontsThatStandForTheProgramsFonts)
{
    struct Case {
        const char* face;
        const char* shown;
    };
    // Faces are matched without regard to case, as the second spelling of Courier New shows, and
    // an unknown face falls back to Liberation Sans. The expected families have to be installed on
    // the machine that runs the test.
    const Case cases[] = {
        {"MS Sans Serif", "Liberation Sans"}, {"Arial", "Liberation Sans"},     {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},   {"Symbol", "DejaVu Sans"},        {"System", "DejaVu Sans"},
        {"courier new", "Liberation Mono"},   {"Not A Face", "Liberation Sans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qt::FamilyUsed(qt::ProgramFont(c.face, 10)), QString::fromLatin1(c.shown)) << c.face;

    TPreferencesDlg dialog;
    ASSERT_EQ(dialog.FontTable->rowCount(), static_cast<int>(qt::FaceSubstitutes().size()));
    for (int row = 0; row < dialog.FontTable->rowCount(); ++row)
        if (dialog.FontTable->item(row, 0)->text() == QStringLiteral("Times New Roman"))
            EXPECT_EQ(dialog.FontTable->item(row, 1)->text(), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(dialog.FontUsed->text(), QStringLiteral("Liberation Sans 10"));  // MS Sans Serif, default size
    dialog.FontBox->setCurrentIndex(3);
    dialog.SizeBox->setCurrentIndex(3);
    EXPECT_EQ(dialog.FontUsed->text(), QStringLiteral("Liberation Mono 12"));
    dialog.TabSet->setCurrentIndex(1);
    dialog.show();
    dialog.grab().save(ArtifactPath(QStringLiteral("preferences_general.png")));
}

TEST_F(DialogTest, PreferencesOkWritesTheRecordAndAsksOnceForRadians)
{
    FolderList = {"/docs", "/lib", "/macros", "left over"};
    {
        TPreferencesDlg dialog;
        EXPECT_EQ(dialog.FolderEdits[1]->text(), QStringLiteral("/lib"));
        dialog.FolderEdits[2]->setText(QStringLiteral("/other"));
        dialog.FunctionValuesB->setChecked(true);
        dialog.SpeedbarB->setChecked(false);
        dialog.MinuteEd->setText(QStringLiteral("15"));
        // Called directly because setText does not move the focus. Reading a valid interval of 15
        // ticks the autosave box by itself.
        dialog.MinuteEdExit();
        EXPECT_TRUE(dialog.AutosaveB->isChecked());
        dialog.ComplexB->setChecked(true);
        dialog.JRB->setChecked(true);
        // Queued before OK because the question is asked, and answered, inside OKBtnClick. It
        // comes up when complex mode is switched on while angles are in degrees.
        fakes.messages.answers = {platform::MsgButton::No};
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(ModalDialogOpen);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, LoadMessageText(263));
    EXPECT_FALSE(UnitSystem.Radians());  // No keeps degrees
    EXPECT_TRUE(Preferences.ComplexMode());
    // OK carries the choices beyond the preferences record: complex mode also goes to the main
    // module and the imaginary letter to its global.
    EXPECT_EQ(MainModule->complexMode, 1);
    EXPECT_TRUE(Preferences.ImaginaryJ());
    EXPECT_EQ(ImaginaryUnitChar, 'j');
    EXPECT_TRUE(Preferences.ShowRoutineValues());
    EXPECT_TRUE(Preferences.HideToolBar());
    EXPECT_EQ(Preferences.AutosaveMinutes(), 15);
    EXPECT_FALSE(DocumentSaved);
    // The folder list becomes the three edits.
    EXPECT_EQ(FolderList, (std::vector<std::string>{"/docs", "/lib", "/other"}));
    ImaginaryUnitChar = 'i';

    // Cancel changes nothing.
    const PreferencesRec before = Preferences;
    {
        TPreferencesDlg dialog;
        dialog.WarningsB->setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(Preferences, before);
}

TEST_F(DialogTest, PreferencesStoreWritesTheDefaultsFile)
{
    // The 7 sets the stored step settings apart from the current ones, which SetUp left at their
    // defaults; without that difference the check below could not tell which of the two was
    // written.
    DefaultIntegrationSettings.checkInterval = 7;
    {
        TPreferencesDlg dialog;
        dialog.ArraysB->setChecked(true);
        // StoreClick takes the controls over into the current preferences as well as the stored
        // ones, with no OK needed.
        dialog.StoreClick();
    }
    EXPECT_TRUE(Preferences.ArraysWindow());
    EXPECT_TRUE(DefaultPreferences.ArraysWindow());
    // The stored step settings are the stored ones, not those of the current record.
    EXPECT_EQ(GetIntegrationSettings(DefaultPreferences).checkInterval, 7);
    EXPECT_TRUE(std::filesystem::exists(UserDefaultsFilePath()));
    DefaultIntegrationSettings = TIntegrationSettings{};
}

TEST_F(DialogTest, TolerancesReadTheirFieldsInOrder)
{
    TStopCritDlg dialog;
    EXPECT_EQ(dialog.Iters->text(), QStringLiteral("250"));
    EXPECT_EQ(dialog.RelResid->text(), QStringLiteral("1.0000E-06"));
    // Iters is read before ChgVars, and a good value goes straight into StopCriteria. The 99
    // therefore arrives although OK stops at abc.
    dialog.Iters->setText(QStringLiteral("99"));
    dialog.ChgVars->setText(QStringLiteral("abc"));
    dialog.OKBtnClick();
    EXPECT_TRUE(dialog.errorMark);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open
    EXPECT_EQ(dialog.ChgVars->selectedText(), QStringLiteral("abc"));
    EXPECT_FALSE(fakes.messages.beeps.empty());
    EXPECT_EQ(StopCriteria.MaxIterations(), 99);  // read before the bad field

    // Cancel puts the stop criteria back.
    dialog.CancelBtnClick();
    EXPECT_EQ(StopCriteria.MaxIterations(), 250);
}

TEST_F(DialogTest, TolerancesOfTheIntegrationPage)
{
    // The settings keep a step as a fraction of the whole, the dialog as a number of steps: 1 /
    // 0.5 = 2. A positive fixed fraction means fixed steps, a negative one variable steps.
    IntegrationSettings.fixedStepFraction = 0.5L;
    {
        TStopCritDlg dialog;
        EXPECT_EQ(dialog.FixedEdit->value(), 2);
        EXPECT_TRUE(dialog.FixedRB->isChecked());
        EXPECT_FALSE(dialog.VaryGroup->isVisibleTo(&dialog));
    }
    // A fraction of 1 would be a single step; the field shows 2 instead.
    IntegrationSettings.fixedStepFraction = 1.0L;
    IntegrationSettings.largestStepFraction = 0.1L;      // 10 steps at least
    IntegrationSettings.smallestStepFraction = 0.125L;   // 8 at most: fewer than the minimum
    {
        TStopCritDlg dialog;
        EXPECT_EQ(dialog.FixedEdit->value(), 2);
        EXPECT_EQ(dialog.MinEdit->value(), 10);
        // 1 / 0.125 = 8 would lie below the minimum of 1 / 0.1 = 10, so the field shows 20 in its
        // place.
        EXPECT_EQ(dialog.MaxEdit->value(), 20);
    }
    IntegrationSettings = TIntegrationSettings{};
    TStopCritDlg dialog;
    EXPECT_TRUE(dialog.VariableRB->isChecked());
    const real reduce = IntegrationSettings.reduceThreshold;
    dialog.HalveEdit->setText(QStringLiteral("0"));
    dialog.DoubleEdit->setText(QStringLiteral("2E-6"));
    ProblemCompiled = true;
    DocumentUnchanged = true;
    dialog.OKBtnClick();
    // A threshold of 0 is refused with a word, not kept aside silently.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(IntegrationSettings.reduceThreshold, reduce);
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "The relative error at which to reduce the step must be greater than 0.");
    dialog.HalveEdit->setText(QStringLiteral("1E-3"));
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Compared exactly: the entered text must be read to the same long double as the literal, with
    // no detour through a shorter type.
    EXPECT_EQ(IntegrationSettings.reduceThreshold, 1E-3L);
    EXPECT_EQ(IntegrationSettings.increaseThreshold, 2E-6L);
    EXPECT_LT(IntegrationSettings.fixedStepFraction, 0);
    EXPECT_FALSE(ProblemCompiled);  // the next Solve compiles again
    EXPECT_FALSE(DocumentUnchanged);
}

// Every numeric field of the dialogs: a refused entry says what is wrong and
// keeps the focus, its text selected.
TEST_F(DialogTest, NumericFieldsSayWhatIsWrongAndKeepTheFocus)
{
    const auto notANumber = [](const char* text) {
        return "Error encountered in interpreting " + std::string(text) + ".  Check for illegal characters.";
    };
    struct Case {
        const char* field;
        const char* text;
        std::string message;
    };
    const Case tolerances[] = {
        {"Iters", "abc", notANumber("abc")},
        {"RelResid", "1E-x", notANumber("1E-x")},
        {"ChgVars", "small", notANumber("small")},
        {"Elapsed", "ten", notANumber("ten")},
        {"HalveEdit", "abc", notANumber("abc")},
        {"DoubleEdit", "-1", "The relative error at which to increase the step must be greater than 0."},
    };
    for (const Case& c : tolerances) {
        fakes.messages.boxes.clear();
        TStopCritDlg dialog;
        // The thresholds belong to variable steps; choosing that button first makes sure HalveEdit
        // and DoubleEdit are shown and can take the focus.
        dialog.VariableRB->click();
        std::map<std::string, QLineEdit*> fields = {{"Iters", dialog.Iters},         {"RelResid", dialog.RelResid},
                                                    {"ChgVars", dialog.ChgVars},     {"Elapsed", dialog.Elapsed},
                                                    {"HalveEdit", dialog.HalveEdit}, {"DoubleEdit", dialog.DoubleEdit}};
        QLineEdit* field = fields.at(c.field);
        dialog.show();
        dialog.activateWindow();
        // QApplication::focusWidget answers for the active window, so the dialog must really be
        // active before the focus can be checked.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << c.field;
        field->setText(QString::fromLatin1(c.text));
        // The focus is moved away first; otherwise the check below would pass even if the refusal
        // did not bring it back to the field.
        dialog.OKBtn->setFocus();
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.field;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.field;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.message) << c.field;
        EXPECT_EQ(QApplication::focusWidget(), field) << c.field;
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.text)) << c.field;
        // OK writes the fields it reads before the bad one, so the records are put back for the
        // next case.
        StopCriteria = FactoryStopCriteria();
        IntegrationSettings = TIntegrationSettings{};
    }

    // The height limits correspond to 50 and 32000 units at 84 to the inch: 50 / 84 x 2.54 = 1.51
    // cm and 32000 / 84 x 2.54 = 967.62 cm.
    const Case preferences[] = {
        {"MinuteEd", "abc", notANumber("abc")},
        {"MinuteEd", "1000", "The autosave interval must lie between 0 and 999 minutes."},
        {"PWidth", "wide", notANumber("wide")},
        {"PHeight", "0.1", "The plot height must lie between 1.51 and 967.62 cm."},
        {"PlotFontSize", "200", "The axis font size must lie between 4 and 128."},
    };
    for (const Case& c : preferences) {
        fakes.messages.boxes.clear();
        TPreferencesDlg dialog;
        dialog.pixelsPerInch = 96;
        std::map<std::string, QLineEdit*> fields = {{"MinuteEd", dialog.MinuteEd},
                                                    {"PWidth", dialog.PWidth},
                                                    {"PHeight", dialog.PHeight},
                                                    {"PlotFontSize", dialog.PlotFontSize}};
        QLineEdit* field = fields.at(c.field);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog)) << c.field;
        field->setText(QString::fromLatin1(c.text));
        dialog.OKBtn->setFocus();
        const PreferencesRec before = Preferences;
        dialog.OKBtnClick();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.field;
        EXPECT_EQ(Preferences, before) << c.field;
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << c.field;
        EXPECT_EQ(fakes.messages.boxes[0].text, c.message) << c.field;
        EXPECT_EQ(QApplication::focusWidget(), field) << c.field;
        EXPECT_EQ(field->selectedText(), QString::fromLatin1(c.text)) << c.field;
    }
}

TEST_F(DialogTest, FormatSelectedVariablesDialog)
{
    TVariableRec& s = Add("name$", StoreStringValue("'pump'"));
    s.stringVariable = 1;
    s.displayKind = nfString;
    // A negative style marks the variable as selected. The packed code is 2001, so -2001 is
    // stored, and the dialog's constructor takes the sign off again.
    s.displayStyle = static_cast<std::int16_t>(-PackDisplayStyleCode(2, 0, 0, hlNormal));
    std::vector<FormatUndoEntry> undo;
    {
        TFormatSolnDlg dialog(1, undo);
        EXPECT_EQ(s.displayStyle, 2001);  // no longer marked as selected
        EXPECT_EQ(dialog.Stylebox->text(), QStringLiteral("String Var"));
        // A string has no number format, so style and digits are locked while colour and units
        // stay open.
        EXPECT_FALSE(dialog.Stylebox->isEnabled());
        EXPECT_FALSE(dialog.DigitBox->isEnabled());
        EXPECT_FALSE(dialog.ComplexStyleBox->isVisibleTo(&dialog));  // not in complex mode
        dialog.SetHighlight(hlHidden);
        EXPECT_EQ(dialog.HiliteBox->text(), QStringLiteral("Hidden"));
        EXPECT_FALSE(dialog.FormatL->isEnabled());
        EXPECT_TRUE(dialog.FColorBox->isEnabled());
        EXPECT_TRUE(dialog.Unitstr->isEnabled());
        dialog.Unitstr->setText(QStringLiteral("-"));
        dialog.OKBtnClick();
    }
    EXPECT_EQ(s.displayKind, nfString);
    EXPECT_EQ(s.displayStyle, 0);  // complex form 0 outside complex mode, hidden
    EXPECT_EQ(s.units, "-");
    EXPECT_FALSE(DocumentUnchanged);
    ASSERT_EQ(undo.size(), 1u);
    // Undo keeps the code without the selection mark, 2001 and not -2001, so undoing does not
    // select the variable again.
    EXPECT_EQ(undo[0].code, 2001);

    TVariableRec& x = Add("x", 1);
    x.displayStyle = -1;
    {
        TFormatSolnDlg dialog(2, undo);
        dialog.SetKind(nfFixed);
        EXPECT_TRUE(dialog.DigitBox->isEnabled());
        dialog.reject();
    }
    EXPECT_EQ(x.displayStyle, 1);  // Cancel: only the selection mark went
    EXPECT_EQ(x.displayKind, nfAutomatic);
}

TEST_F(DialogTest, TheCompilingWindowTakesAbortAndKeys)
{
    TCompilingWindow window;
    window.show();
    // Update shows the line being compiled and reports the input that came in since the previous
    // call; with nothing waiting it gives None.
    EXPECT_EQ(window.Update(12), platform::CompilingInput::None);
    EXPECT_EQ(window.LineNumber->text(), QStringLiteral("12"));
    // The event waits in the queue until Update lets Qt deliver it. The queue owns it, so it is
    // not deleted here.
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier));
    EXPECT_EQ(window.Update(13), platform::CompilingInput::ShiftKey);
    // Escape goes to the Abort button itself and still counts as an ordinary key, not as an abort.
    QCoreApplication::postEvent(window.Abort, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(window.Update(14), platform::CompilingInput::OtherKey);
    // mouseClick delivers at once, before Update runs, so the window has to remember the click
    // until the next call, which hands it out once and clears it.
    QTest::mouseClick(window.Abort, Qt::LeftButton);
    EXPECT_EQ(window.Update(15), platform::CompilingInput::AbortClicked);
    EXPECT_EQ(window.Update(16), platform::CompilingInput::None);
}

TEST_F(DialogTest, TheProgressDialogDrawsItsView)
{
    TProgressWindow window;
    platform::ProgressView view;
    view.block = "3   ";
    view.iteration = "7";
    view.time = "1.2 sec";
    view.residual = "1.0000E-03 ";
    view.gridShown = true;
    view.gridLabel1 = "Integration Variable";
    view.gridLabel2 = "Value";
    view.gridRows = {{"t", "0.5"}};
    window.ShowView(view);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Calculation Progress"));
    EXPECT_EQ(window.BlockV->text(), QStringLiteral("3   "));
    EXPECT_EQ(window.seconds->text(), QStringLiteral("1.2 sec"));
    EXPECT_EQ(window.Grid->item(0, 1)->text(), QStringLiteral("0.5"));
    EXPECT_FALSE(window.Continue->isVisibleTo(&window));

    view.caption = "Calculations Completed";
    view.summary = "2 equations in 1 block ";
    view.summaryShown = true;
    view.abortShown = false;
    view.continueShown = true;
    window.ShowView(view);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Calculations Completed"));
    EXPECT_TRUE(window.Summary->isVisibleTo(&window));
    EXPECT_TRUE(window.Continue->isVisibleTo(&window));
    EXPECT_FALSE(window.Abort->isVisibleTo(&window));

    UserStopFlag = false;
    // The button raises a flag and leaves the stopping to the solver. The test lowers the flag
    // again so that it does not reach a later calculation.
    window.AbortClick();
    EXPECT_TRUE(UserStopFlag);
    UserStopFlag = false;
}

TEST_F(DialogTest, HelpTextOfLibraryRoutines)
{
    const std::filesystem::path file = folders.root / "routines.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "{$Other\r\nnot this\r\n}\r\n{$PumpWork computes the work.\r\nIt takes two\r\narguments\r\n\r\n"
               "See also}\r\n";
    }
    // The topic is found without regard to case. Joined, each later line ends in a blank instead
    // of a break and the empty line becomes two breaks; the piece on the topic's own line is
    // followed directly by the next, hence work.It.
    RoutineHelp help = ReadRoutineHelp(file.string(), "pumpwork", true, true);
    EXPECT_EQ(help.kind, 0);
    // The first piece begins with a blank: a line break goes before it.
    EXPECT_EQ(help.text, "\r\n computes the work.It takes two arguments \r\n\r\nSee also ");
    // Without joining, each later line ends in a blank and a break, and the empty line still adds
    // two breaks of its own.
    help = ReadRoutineHelp(file.string(), "pumpwork", true, false);
    EXPECT_EQ(help.text, "\r\n computes the work.It takes two \r\narguments \r\n\r\n\r\nSee also \r\n");
    help = ReadRoutineHelp(file.string(), "Missing", true, true);
    EXPECT_EQ(help.text, "Help has not been provided for Missing.");

    const std::filesystem::path html = folders.root / "page.htm";
    {
        std::ofstream out(html, std::ios::binary);
        // Leading blanks and line breaks must not hide the html tag; kind 2 tells such a page from
        // the plain text of kind 0.
        out << "\r\n  <html><body>x</body></html>\r\n";
    }
    EXPECT_EQ(ReadRoutineHelp(html.string(), "x", false, false).kind, 2);

    // A library file: the text after its header line and length.
    const std::filesystem::path library = folders.root / "lib.lib";
    {
        std::ofstream out(library, std::ios::binary);
        // The header is padded to 31 characters, and the four bytes of the length follow it
        // directly.
        std::string header(31, ' ');
        header.replace(0, 5, "$SB1-");
        out << header;
        const std::string text = "MODULE m\r\nEND\r\n";
        // The length counts the closing zero byte: 15 characters of text + 1 = 16. Its low byte
        // comes first and the other three are written as 0, which holds for texts shorter than 255
        // characters.
        const std::uint32_t length = static_cast<std::uint32_t>(text.size() + 1);
        out.put(static_cast<char>(length & 0xFF)).put(0).put(0).put(0);
        out << text << '\0' << "binary part";
    }
    std::string text;
    ASSERT_TRUE(ReadFileListingText(library.string(), text));
    EXPECT_EQ(text, "MODULE m\r\nEND\r\n");

    TAddHelpDlg dialog;
    dialog.SetupForWarnings();
    dialog.SetWarnings({"first", "second"});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Warnings"));
    EXPECT_EQ(dialog.HelpMemo->toPlainText(), QStringLiteral("first\nsecond"));
    dialog.helpFile = file.string();
    dialog.topic = "PumpWork";
    dialog.topicBlocks = true;
    dialog.joinLines = true;
    dialog.SetupWindow();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Help for PumpWork"));
    EXPECT_TRUE(dialog.HelpMemo->toPlainText().startsWith(QStringLiteral("\n computes the work.")));

    // An external routine without a help file, or with an empty one, says so.
    const std::filesystem::path empty = folders.root / "empty.txt";
    std::ofstream(empty, std::ios::binary) << "\r\n  \r\n";
    // Three ways to have no help: no path, a file of blanks and a page that does not exist. The
    // last must be noticed before the page is handed to an outside viewer, so shownOutside stays
    // false.
    for (const std::string& none : {std::string(), empty.string(), (folders.root / "missing.htm").string()}) {
        dialog.helpFile = none;
        dialog.topic = "HERON";
        dialog.topicBlocks = false;
        dialog.SetupWindow();
        EXPECT_FALSE(dialog.shownOutside);
        EXPECT_EQ(dialog.HelpMemo->toPlainText(), QStringLiteral("No help is available for HERON.")) << none;
    }
}

TEST_F(DialogTest, PicturesOfTheDialogs)
{
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
    {
        TPreferencesDlg dialog;
        dialog.show();
        dialog.grab().save(ArtifactPath(QStringLiteral("preferences_options.png")));
        dialog.TabSet->setCurrentIndex(4);
        dialog.grab().save(ArtifactPath(QStringLiteral("preferences_plots.png")));
        // Choosing a tab must turn the notebook to the same page and give the dialog that page's
        // help number.
        EXPECT_EQ(dialog.Notebook->currentIndex(), 4);
        EXPECT_EQ(dialog.property("helpContext").toInt(), 214);
    }
    {
        TStopCritDlg dialog;
        dialog.show();
        dialog.grab().save(ArtifactPath(QStringLiteral("tolerances.png")));
    }
    {
        // The dialog is opened for variable 1, so one has to exist first.
        Add("x", 1);
        std::vector<FormatUndoEntry> undo;
        TFormatSolnDlg dialog(1, undo);
        dialog.show();
        dialog.grab().save(ArtifactPath(QStringLiteral("format_selected_variables.png")));
    }
    {
        TProgressWindow window;
        platform::ProgressView view;
        view.block = "2   ";
        view.iteration = "5";
        view.time = "0.7 sec";
        view.residual = "3.2000E-04 ";
        view.change = "1.1000E-02 ";
        window.ShowView(view);
        window.grab().save(ArtifactPath(QStringLiteral("calculation_progress.png")));
    }
}

} // namespace
} // namespace kav
