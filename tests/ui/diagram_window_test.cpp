// The Diagram window in the running program: a diagram built through its
// tool bar and text dialog, an input typed in place and the Calculate button
// pressed, a drop-down that sets a string variable, a link button to a child
// window and back, items copied between windows, undo of a move, a document
// with every kind of item saved and read again, and a stored metafile
// background drawn. Pictures go to test-artifacts beside the build's tests.
#include "ui_test_support.h"

#include "crafted_pictures.h"

#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_model.h"
#include "diagram/diagram_services.h"
#include "diagram/ui/diagram_dialogs.h"
#include "diagram/ui/diagram_form.h"
#include "diagram/ui/diagram_menus.h"
#include "documents/document_io.h"
#include "platform/qt/qt_services.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_form.h"
#include "platform/qt/qt_fonts.h"
#include "runtime/picture_decoder.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/string_values.h"
#include "shell/command_hooks.h"
#include "shell/help_topics.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/solver_state.h"
#include "solver/ui/progress_window.h"
#include "tests/diagram/enhanced_metafile.h"
#include "tests/diagram/metafile_writer.h"
#include "tests/runtime/crafted_picture_bytes.h"
#include "tables/table_model.h"
#include "tables/table_services.h"
#include "windows/compiled_text_state.h"
#include "windows/recording_canvas.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/painter_canvas.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QMenu>
#include <QToolButton>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QScrollArea>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace kav {
namespace {

namespace fs = std::filesystem;

QString ArtifactPath(const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../../test-artifacts"));
    dir.mkpath(QStringLiteral("."));
    return dir.absoluteFilePath(name);
}

void Settle()
{
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
}

class DiagramWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::App();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        testing::ResetProgramState();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1000, 700);
        equations = program->Equations();
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_TRUE(messages && host);
        messages->aboutToShow = testing::AnswerFromScript(answers, shown);
        host->progressShown = testing::PressContinue(10);
        diagram = TDiagramForm::MainDiagram();
        ASSERT_NE(diagram, nullptr);
    }
    void TearDown() override
    {
        DiagramInputBox = nullptr;
        // Table windows made by a test go with its program.
        DisposeAll(tkParametric);
        if (messages)
            messages->aboutToShow = nullptr;
        if (host)
            host->progressShown = nullptr;
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        testing::ResetProgramState();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    void Type(const std::string& text)
    {
        equations->Memo->SetText(text);
        // As typing does: the compiled problem no longer matches the text.
        SetCompiledTextCurrent(false);
        main->MdiArea->setActiveSubWindow(equations);
        main->Idle();
    }
    // Shows the main diagram window as the Windows menu does.
    void ShowDiagram()
    {
        main->MdiArea->setActiveSubWindow(equations);
        Settle();
        for (QAction* a : main->Windows1->actions())
            if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Diagram Window"))
                a->trigger();
        Settle();
        ASSERT_TRUE(diagram->isVisible());
    }
    // Adds an item through the text dialog, filled in as a person would.
    void AddItem(TDiagramForm& window, int kind, const std::string& textOrVariable,
                 const std::vector<std::string>& strings = {})
    {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<TDiagTextDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (kind == dtLabel) {
                dialog->TextRB->click();
                dialog->TextEdit->setText(qt::ToQString(textOrVariable));
            } else {
                (kind == dtInput ? dialog->InputRB : dialog->OutputRB)->click();
                EXPECT_TRUE(dialog->ChooseVariable(textOrVariable))
                    << textOrVariable << " among " << dialog->ListBox1->count() << " listed, "
                    << (MainModule ? MainModule->variableCount : -1) << " variables, error " << ErrorNumber;
                if (!strings.empty()) {
                    dialog->ShowUnitsB->setChecked(true);
                    dialog->SetStrings(strings);
                }
            }
            dialog->OKBtn->click();
        });
        window.Refocus();
        ActiveChildWindow = &window;
        window.ToolBar->TextButton->click();
        Settle();
    }
    int Position(int kind, const std::string& variable) const
    {
        const int n = FindVariableByName(variable);
        for (std::size_t k = 0; k < DiagramTextItems.size(); ++k)
            if (DiagramTextItems[k].Kind() == kind && DiagramTextItems[k].VariableNumber() == n)
                return static_cast<int>(k);
        return -1;
    }
    static TVariableRec* Var(const std::string& name)
    {
        CurrentModule = MainModule;
        return MainModule->Variable(FindVariableByName(name));
    }
    // What a window draws, on the recording canvas.
    static RecordingCanvas Drawn(TDiagramForm& window)
    {
        RecordingCanvas canvas;
        window.DrawDiagram(canvas, false, true);
        return canvas;
    }
    static void Click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        Settle();
    }

    testing::TemporaryUserFolders folders;
    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
    TDiagramForm* diagram = nullptr;
    qt::QtMessages* messages = nullptr;
    qt::QtHost* host = nullptr;
    std::vector<std::string> shown;
    std::deque<QMessageBox::StandardButton> answers;
    fs::path folder = fs::temp_directory_path() / ("kav-diagram-ui-" + std::to_string(::getpid()));
};

TEST_F(DiagramWindowTest, AnEmptyDiagramShowsItsWholeHint)
{
    ShowEmptyDiagramHint = true;
    diagram->Show();
    diagram->resize(420, 240);
    Settle();
    const QImage page = diagram->Page->grab().toImage();
    page.save(ArtifactPath(QStringLiteral("diagram_empty_hint.png")));
    // Each of the three lines is written out in full: ink across most of the
    // width its text needs.
    const QFontMetrics metrics(qt::ProgramFont("MS Sans Serif", 8));
    for (int line = 0; line < 3; ++line) {
        const int needed = metrics.horizontalAdvance(qt::ToQString(LoadMessageText(439 + line)));
        int right = -1;
        for (int y = line * 20; y < line * 20 + 20 && y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 128)
                    right = std::max(right, x);
        EXPECT_GT(right, needed * 3 / 4) << line;
    }
}

// The empty window sends the user to the help's Diagram Window topic for
// how to create a diagram and use the window: the page its help context
// opens holds both, and describes every tool bar button by its hint.
TEST_F(DiagramWindowTest, TheHelpPageTheHintNamesHoldsTheInstructions)
{
    EXPECT_NE(LoadMessageText(439).find("Diagram Window"), std::string::npos);
    const std::string page = HelpPageForContext(diagram->property("helpContext").toInt());
    ASSERT_FALSE(page.empty());
    std::ifstream in(page, std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string html = read.str();
    EXPECT_NE(html.find("<title>The Diagram window"), std::string::npos) << page;
    EXPECT_NE(html.find("id=\"diagram-create\">How to create a diagram<"), std::string::npos);
    EXPECT_NE(html.find("id=\"diagram-use\">How to use the Diagram window<"), std::string::npos);
    int tools = 0;
    for (QToolButton* b : diagram->ToolBar->findChildren<QToolButton*>()) {
        const std::string hint = qt::FromQString(b->toolTip().trimmed());
        if (hint.empty())
            continue;
        ++tools;
        EXPECT_NE(html.find("<dt>" + hint + "</dt>"), std::string::npos) << hint;
    }
    EXPECT_EQ(tools, 12);
}

TEST_F(DiagramWindowTest, TypingAnInputAndPressingCalculateUpdatesTheResult)
{
    Type("Q = 2*T_in + 1");
    ShowDiagram();
    diagram->HideorShowToolBar();
    ASSERT_TRUE(diagram->DesignMode());
    AddItem(*diagram, dtLabel, "Heater: T_in and Q\\u2\\");
    AddItem(*diagram, dtInput, "T_in");
    AddItem(*diagram, dtOutput, "Q");
    diagram->ToolBar->MakeCalcButton->click();
    ASSERT_TRUE(diagram->CalcButton->isVisible());
    diagram->HideorShowToolBar();
    ASSERT_FALSE(diagram->DesignMode());

    const int input = Position(dtInput, "T_in");
    const int output = Position(dtOutput, "Q");
    ASSERT_GE(input, 0);
    ASSERT_GE(output, 0);
    // A refused value keeps the edit open and solves nothing.
    ASSERT_TRUE(diagram->TypeIntoField(input, "4x"));
    Click(diagram->CalcButton);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_NE(LastSolveSucceeded, 1);
    shown.clear();
    QTest::qWait(1100);

    ASSERT_TRUE(diagram->TypeIntoField(input, "49.5"));
    Click(diagram->CalcButton);
    QTest::qWait(50);
    Settle();
    EXPECT_TRUE(shown.empty()) << (shown.empty() ? "" : shown[0]);
    EXPECT_EQ(Var("Q")->value, 100);
    EXPECT_EQ(DiagramTextItems[static_cast<std::size_t>(input)].Text(), "49.5");
    // The diagram stays in front and shows the result in black.
    EXPECT_EQ(ActiveChildWindow, diagram);
    const RecordingCanvas canvas = Drawn(*diagram);
    const int y = DiagramTextItems[static_cast<std::size_t>(output)].Bounds().top;
    EXPECT_EQ(canvas.Row(y), "Q=100");
    diagram->resize(420, 260);
    diagram->RenderImage().save(ArtifactPath(QStringLiteral("diagram_calculate.png")));
    // The window itself in design mode, with its tool bar.
    diagram->HideorShowToolBar();
    Settle();
    diagram->grab().save(ArtifactPath(QStringLiteral("diagram_design_mode.png")));
}

// A value typed into an input field and not entered is part of the work:
// Ctrl+S from the field saves it, and the document is saved, not changed
// again after the save. Closing the main window (as the window manager
// does) with another value typed asks about it; Cancel keeps it taken.
TEST_F(DiagramWindowTest, SavingOrClosingFromAnInputFieldTakesTheValueTyped)
{
    Type("y = 2*x");
    ShowDiagram();
    diagram->HideorShowToolBar();
    AddItem(*diagram, dtInput, "x");
    AddItem(*diagram, dtOutput, "y");
    diagram->ToolBar->MakeCalcButton->click();
    diagram->HideorShowToolBar();
    ASSERT_FALSE(diagram->DesignMode());
    const int input = Position(dtInput, "x");
    ASSERT_GE(input, 0);
    ASSERT_TRUE(diagram->TypeIntoField(input, "4"));
    Click(diagram->CalcButton);
    ASSERT_EQ(Var("y")->value, 8);
    fs::create_directories(folder);
    const std::string file = (folder / "field.kav").string();
    ASSERT_TRUE(SaveDocument(file, false, false, false));
    DocumentName = file;
    ASSERT_TRUE(DocumentSaved);

    QApplication::setActiveWindow(main);
    ASSERT_TRUE(diagram->TypeIntoField(input, "7"));
    ASSERT_TRUE(diagram->theEdit->hasFocus());
    QTest::keyClick(diagram->theEdit, Qt::Key_S, Qt::ControlModifier);
    // (The keys let go of Ctrl, as a person's do: it is no longer held.)
    QTest::keyRelease(diagram->theEdit, Qt::Key_Control);
    Settle();
    EXPECT_TRUE(shown.empty()) << shown[0];
    EXPECT_FALSE(diagram->theEdit->isVisible());
    EXPECT_EQ(DiagramTextItems[static_cast<std::size_t>(input)].Text(), "7");
    EXPECT_TRUE(DocumentSaved);

    ASSERT_TRUE(diagram->TypeIntoField(input, "9"));
    answers = {QMessageBox::Cancel};
    main->close();
    Settle();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "File " + file + " has changed.  Save?");
    EXPECT_FALSE(main->ExitingFlag);
    EXPECT_FALSE(diagram->theEdit->isVisible());
    EXPECT_EQ(DiagramTextItems[static_cast<std::size_t>(input)].Text(), "9");

    // The file holds what Ctrl+S saved.
    ResetForNewProblem();
    ASSERT_TRUE(ReadDocument(false, file));
    const int read = Position(dtInput, "x");
    ASSERT_GE(read, 0);
    EXPECT_EQ(DiagramTextItems[static_cast<std::size_t>(read)].Text(), "7");
    EXPECT_EQ(Var("x")->value, 7);
}

TEST_F(DiagramWindowTest, ADropDownSetsAStringVariable)
{
    Type("L$ = material$\r\ny = 2*k");
    ShowDiagram();
    diagram->HideorShowToolBar();
    AddItem(*diagram, dtInput, "material$", {"Steel//k=45", "Copper//k=?", "Glass"});
    AddItem(*diagram, dtOutput, "k");
    diagram->HideorShowToolBar();
    ASSERT_EQ(diagram->DropDowns.size(), 1u);
    TDropDown* choice = diagram->DropDowns[0];
    EXPECT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->itemText(1), QStringLiteral("Copper"));
    // Steel brings its equation for k.
    main->Solve1->trigger();
    Settle();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(Var("y")->value, 90);
    // Copper's marker makes k an input of the diagram.
    choice->setCurrentIndex(1);
    choice->ChoiceChange(1);
    const int k = Position(dtInput, "k");
    ASSERT_GE(k, 0);
    ASSERT_TRUE(diagram->TypeIntoField(k, "401"));
    main->Solve1->trigger();
    Settle();
    EXPECT_EQ(ErrorNumber, 0);
    EXPECT_EQ(GetStringValue(static_cast<std::int64_t>(Var("L$")->value)), "Copper//k=?");
    EXPECT_EQ(Var("k")->value, 401);
    EXPECT_EQ(Var("y")->value, 802);
}

TEST_F(DiagramWindowTest, ALinkButtonOpensAChildWindowAndHomeReturns)
{
    Type("x = 1");
    ShowDiagram();
    diagram->HideorShowToolBar();
    // A hot area drawn with Ctrl+Shift, named in the box.
    DiagramInputBox = [](const std::string&, const std::string&, std::string& text) {
        text = "Pump details";
        return true;
    };
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    diagram->FormMouseDown(Qt::LeftButton, QPoint(200, 40), both);
    diagram->FormMouseMove(QPoint(260, 90), both, Qt::LeftButton);
    diagram->FormMouseUp(Qt::LeftButton, QPoint(260, 90), both);
    ASSERT_EQ(HotAreaList.size(), 1u);
    TDiagramForm* child = TDiagramForm::WindowOf(1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Pump details"));

    // The link button, made in its dialog.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TDiagLinkButtonDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("Link"));
        EXPECT_TRUE(dialog->ExternalRB->isChecked());
        dialog->ChildWindowRB->click();
        dialog->Edit1->setText(QStringLiteral("Details"));
        dialog->OKBtn->click();
    });
    diagram->ToolBar->KAVLink->click();
    Settle();
    ASSERT_EQ(DiagramButtonList.size(), 1u);
    EXPECT_EQ(RecordSecondText(DiagramButtonList[0]), "1");
    diagram->HideorShowToolBar();
    ASSERT_EQ(diagram->PlotButtons.size(), 1u);

    QTest::mousePress(diagram->PlotButtons[0], Qt::LeftButton, {}, QPoint(5, 5));
    Settle();
    EXPECT_TRUE(child->isVisible());
    EXPECT_EQ(ActiveChildWindow, child);
    EXPECT_TRUE(child->GotoDBtn->isVisible());
    EXPECT_FALSE(child->UpaLevelBtn->isVisible());
    Click(child->GotoDBtn);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(ActiveChildWindow, diagram);
    // Clicking the hot area itself opens the window too.
    QTest::mouseClick(diagram->Page, Qt::LeftButton, {}, QPoint(230, 60));
    Settle();
    EXPECT_TRUE(child->isVisible());
    child->Hide();
    diagram->Refocus();
    // A disabled hot area stays shut in run mode, Ctrl and Shift held or not.
    HotAreaList[0].Record.SetSelected(false);
    QTest::mouseClick(diagram->Page, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(230, 60));
    Settle();
    EXPECT_FALSE(child->isVisible());
    // The keys are let go again.
    QTest::mouseClick(diagram->Page, Qt::LeftButton, {}, QPoint(5, 190));
    Settle();
}

TEST_F(DiagramWindowTest, AProgramNamedByADocumentStartsOnlyWhenTheUserAgrees)
{
    Type("x = 1");
    ShowDiagram();
    TDiagramTextRec link = NewProgramButton(1, 0);
    SetButtonTag(link, lkProgram);
    const std::string marker = (folder / "ran").string();
    fs::create_directories(folder);
    // A script that leaves a mark when it runs.
    const std::string script = (folder / "mark.sh").string();
    {
        std::ofstream out(script);
        out << "#!/bin/sh\ntouch '" << marker << "'\n";
    }
    fs::permissions(script, fs::perms::owner_all);
    SetRecordTexts(link, "Run", script);
    DiagramButtonList.push_back(link);
    diagram->RefreshWidgets();
    answers = {QMessageBox::No};
    diagram->ProgramButtonAction(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("starts the program " + script), std::string::npos) << shown[0];
    EXPECT_FALSE(fs::exists(marker));
    answers = {QMessageBox::Yes};
    diagram->ProgramButtonAction(0);
    EXPECT_TRUE(fs::exists(marker));
    // Agreed once, it starts without the question.
    fs::remove(marker);
    shown.clear();
    diagram->ProgramButtonAction(0);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(fs::exists(marker));
    TrustedProgramTargets.clear();
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(DiagramWindowTest, TheQuestionNamesTheFileThatWouldStartAndAsksAgainWhenItChanges)
{
    Type("x = 1");
    ShowDiagram();
    fs::create_directories(folder / "first");
    fs::create_directories(folder / "second");
    const std::string marker = (folder / "ran").string();
    const auto script = [&](const fs::path& path, const std::string& mark) {
        std::ofstream(path) << "#!/bin/sh\necho " << mark << " > '" << marker << "'\n";
        fs::permissions(path, fs::perms::owner_all);
    };
    script(folder / "first" / "tool.sh", "first");
    script(folder / "second" / "tool.sh", "second");
    // The document names the program by its bare name; the include path finds it.
    TDiagramTextRec link = NewProgramButton(1, 0);
    SetButtonTag(link, lkProgram);
    SetRecordTexts(link, "Run", "tool.sh");
    DiagramButtonList.push_back(link);
    diagram->RefreshWidgets();
    const std::vector<std::string> savedPath = IncludePathList;
    IncludePathList = {(folder / "first").string()};
    answers = {QMessageBox::Yes};
    diagram->ProgramButtonAction(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("starts the program " + (folder / "first" / "tool.sh").string()), std::string::npos)
        << shown[0];
    EXPECT_EQ(ReadText(marker), "first\n");
    // The name now leads to another file: asked again, naming that file.
    shown.clear();
    IncludePathList = {(folder / "second").string()};
    answers = {QMessageBox::No};
    diagram->ProgramButtonAction(0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("starts the program " + (folder / "second" / "tool.sh").string()), std::string::npos)
        << shown[0];
    EXPECT_EQ(ReadText(marker), "first\n");
    // The agreed file replaced in place: asked again too.
    shown.clear();
    IncludePathList = {(folder / "first").string()};
    script(folder / "first" / "tool.sh", "changed-and-longer");
    answers = {QMessageBox::No};
    diagram->ProgramButtonAction(0);
    EXPECT_EQ(shown.size(), 1u);
    IncludePathList = savedPath;
    TrustedProgramTargets.clear();
}

TEST_F(DiagramWindowTest, APlotAccessButtonShowsItsPlotAndTheWayBack)
{
    Type("x = 1");
    ShowDiagram();
    PlotWindow().CreateMPRPtr();
    PlotWindow().CreateMPRPtr();
    PlotRecList[1].Title = "Second";
    diagram->Refocus();
    diagram->HideorShowToolBar();
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TDiagPlotButtonDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Edit1->text(), QStringLiteral("Show plot"));
        EXPECT_FALSE(dialog->DeleteBtn->isVisible());
        ASSERT_EQ(dialog->PlotNameList->count(), 2);
        EXPECT_EQ(dialog->PlotNameList->itemText(1), QStringLiteral("2. Second"));
        dialog->PlotNameList->setCurrentIndex(1);
        dialog->OKBtn->click();
    });
    diagram->ToolBar->PlotButton->click();
    Settle();
    ASSERT_EQ(DiagramButtonList.size(), 1u);
    EXPECT_EQ(ButtonTag(DiagramButtonList[0]), 2);
    diagram->HideorShowToolBar();
    ASSERT_EQ(diagram->PlotButtons.size(), 1u);
    QTest::mousePress(diagram->PlotButtons[0], Qt::LeftButton, {}, QPoint(5, 5));
    Settle();
    TPlotForm* plots = PlotFormWindow();
    ASSERT_NE(plots, nullptr);
    EXPECT_EQ(CurrentPlotNo, 2);
    EXPECT_EQ(ActiveChildWindow, plots);
    ASSERT_TRUE(plots->ReturntoDiagramBtn->isVisible());
    plots->ReturntoDiagramBtn->click();
    Settle();
    EXPECT_EQ(ActiveChildWindow, diagram);
    // Deleting the plot takes its button away.
    RemovePlotAccessButtons(2);
    Settle();
    EXPECT_TRUE(DiagramButtonList.empty());
}

TEST_F(DiagramWindowTest, TheCalculateDialogKeepsTheTableItRuns)
{
    Type("y = 2*x");
    ShowDiagram();
    // Two Parametric tables; the first is current.
    ParametricColumnVars = {static_cast<std::int16_t>(FindVariableByName("x")),
                            static_cast<std::int16_t>(FindVariableByName("y"))};
    TableRowCounts[tkParametric] = 3;
    TableColumnCounts[tkParametric] = 2;
    CurrentTableKind = tkParametric;
    ASSERT_NE(CreateTableWindow(), nullptr);
    ASSERT_NE(CreateTableWindow(), nullptr);
    TTableWindow* tables = TableWindowOf(tkParametric);
    ASSERT_EQ(tables->TabCount(), 2);
    ASSERT_TRUE(tables->SelectTable(1));

    CalcButtonValues values;
    values.caption = "Run";
    values.action = 1;
    values.tableChoice = 2;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TCalcButtonDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->TableIDBox->count(), 3);
        EXPECT_TRUE(dialog->TableIDBox->isVisible());
        dialog->OKBtn->click();
    });
    EXPECT_EQ(RunCalcButtonDialog(*diagram, values), ButtonDialogResult::OK);
    EXPECT_EQ(values.tableChoice, 2);
    EXPECT_EQ(values.action, 1);
    // Delete hides the button and changes nothing else.
    SetCalculateButton(0, {1, 2, true, true});
    DiagramWindows[0].CalculateButton.SetHidden(false);
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TCalcButtonDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->DeleteBtn->click();
    });
    diagram->HideorShowToolBar();
    diagram->CalcButtonSetup();
    EXPECT_TRUE(DiagramWindows[0].CalculateButton.Hidden());
    EXPECT_EQ(GetCalculateButton(0).tableChoice, 2);
    diagram->ToolBar->MakeCalcButton->click();
    EXPECT_EQ(GetCalculateButton(0).action, 1);
}

TEST_F(DiagramWindowTest, ItemsCopiedBetweenWindowsAndAMoveUndone)
{
    Type("x = 1");
    ShowDiagram();
    diagram->HideorShowToolBar();
    AddItem(*diagram, dtLabel, "Boiler");
    AddHotArea("Inside", {300, 10, 380, 60}, 0);
    TDiagramForm::SyncChildWindows();
    TDiagramForm* child = TDiagramForm::WindowOf(1);
    ASSERT_NE(child, nullptr);

    // Select the text and copy it; paste it into the child window.
    const TSmallRect at = DiagramTextItems[0].Bounds();
    diagram->FormMouseDown(Qt::LeftButton, QPoint(at.left + 2, at.top + 2), {});
    diagram->FormMouseUp(Qt::LeftButton, QPoint(at.left + 2, at.top + 2), {});
    ASSERT_TRUE(DiagramTextItems[0].Selected());
    diagram->CopytoClip();
    child->Refocus();
    child->SetToolBarShown(true);
    child->Paste();
    ASSERT_EQ(DiagramTextItems.size(), 2u);
    EXPECT_EQ(DiagramTextItems[1].WindowIndex(), 1);
    EXPECT_EQ(DiagramTextItems[1].Text(), "Boiler");
    EXPECT_EQ(DiagramTextItems[1].Bounds().left, at.left + 10);
    EXPECT_EQ(DiagramTextItems[0].WindowIndex(), 0);

    // Move the pasted text with the arrow keys, then undo the move.
    const TSmallRect pasted = DiagramTextItems[1].Bounds();
    child->ArrowKeys(5, 0);
    EXPECT_EQ(DiagramTextItems[1].Bounds().left, pasted.left + 5);
    child->Undo();
    EXPECT_EQ(DiagramTextItems[1].Bounds().left, pasted.left);
    // A second undo takes the move again.
    child->Undo();
    EXPECT_EQ(DiagramTextItems[1].Bounds().left, pasted.left + 5);
}

TEST_F(DiagramWindowTest, ADocumentWithEveryKindOfItemReadsAndSavesAgainAsItWas)
{
    Type("Q = 2*T_in\r\nL$ = material$");
    ShowDiagram();
    diagram->HideorShowToolBar();
    AddItem(*diagram, dtLabel, "m_dot = \\sr\\ V");
    AddItem(*diagram, dtInput, "T_in");
    AddItem(*diagram, dtOutput, "Q");
    AddItem(*diagram, dtInput, "material$", {"Steel", "Copper"});
    diagram->ToolBar->MakeCalcButton->click();
    diagram->ToolBar->MakeSaveButton->click();
    diagram->ToolBar->MakeLoadButton->click();
    diagram->ToolBar->MakePrintButton->click();
    AddHotArea("Pump", {300, 10, 380, 60}, 0);
    TDiagramForm::SyncChildWindows();
    TDiagramTextRec link = NewProgramButton(1, 0);
    SetButtonTag(link, lkChildWindow);
    SetRecordTexts(link, "Pump", "1");
    DiagramButtonList.push_back(link);
    TObjectItemRec line;
    line.SetObjectKind(okLine);
    line.SetPoints({20, 150, 200, 150});
    line.SetArrowKind(1);
    line.SetRounding(3);
    DiagramObjectItems.push_back(line);
    // The main window's background: a metafile made by the library's writer.
    const std::vector<std::uint8_t> wmf = testing::SmallMetafile();
    ASSERT_FALSE(wmf.empty());
    DiagramWindows[0].HasBackground = true;
    DiagramWindows[0].Background.MappingMode = 8;
    DiagramWindows[0].Background.XExtent = 2 * 2540;
    DiagramWindows[0].Background.YExtent = 2540;
    DiagramWindows[0].Background.Bits = wmf;
    DiagramWindows[0].BackgroundOriginX = 10;
    DiagramWindows[0].BackgroundOriginY = 180;
    ShowEmptyDiagramHint = false;

    fs::create_directories(folder);
    const std::string first = (folder / "heater.kav").string();
    const std::string second = (folder / "again.kav").string();
    ASSERT_TRUE(SaveDocument(first, false, false, false));
    ASSERT_TRUE(ReadDocument(false, first));
    // The background became a picture object holding the metafile's bytes.
    auto picture = std::find_if(DiagramObjectItems.begin(), DiagramObjectItems.end(),
                                [](const TObjectItemRec& o) { return o.ObjectKind() == okPicture; });
    ASSERT_NE(picture, DiagramObjectItems.end());
    EXPECT_EQ(picture->Picture, wmf);
    EXPECT_EQ(picture->Points().left, 10);
    EXPECT_EQ(picture->Points().top, 180);
    // It is drawn: blue inside the rectangle of the picture.
    TDiagramForm* reopened = TDiagramForm::MainDiagram();
    reopened->Show();
    Settle();
    const QImage image = reopened->RenderImage();
    image.save(ArtifactPath(QStringLiteral("diagram_document.png")));
    const QColor inside = image.pixelColor(10 + 40, 180 + 48);
    EXPECT_GT(inside.blue(), 200);
    EXPECT_LT(inside.red(), 60);

    ASSERT_TRUE(SaveDocument(second, false, false, false));
    std::ifstream a(second, std::ios::binary);
    const std::vector<char> once((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    // Read again and shown as the user sees it (drawing measures the items
    // the reader left unmeasured), the document saves to the same bytes.
    ASSERT_TRUE(ReadDocument(false, second));
    TDiagramForm::MainDiagram()->RenderImage();
    ASSERT_TRUE(SaveDocument(second, false, false, false));
    std::ifstream b(second, std::ios::binary);
    const std::vector<char> twice((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    ASSERT_EQ(once.size(), twice.size());
    const auto differ = std::mismatch(once.begin(), once.end(), twice.begin());
    EXPECT_TRUE(differ.first == once.end()) << "first difference at byte " << (differ.first - once.begin());
    ASSERT_EQ(HotAreaList.size(), 1u);
    EXPECT_EQ(DiagramButtonList.size(), 2u);
    EXPECT_EQ(DiagramTextItems.size(), 4u);
}

// The pictures of a document's diagram come from outside: they are held to
// the pixels that the pictures of a report may take. A picture of exactly
// that many (8000 x 8000) was refused as unreadable once a report had been
// read; it is drawn, one pixel more is not decoded at all (its place says
// why), and the pictures kept between paints take no more pixels in all
// (16 of nearly that size were all kept, some 4 GB). A progressive JPEG
// picture whose empty scans had the decoder go over it thousands of times
// (past 25 s for each paint) is not decoded either.
TEST_F(DiagramWindowTest, PicturesAreHeldToThePixelsOfAReport)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    const auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    };
    const auto place = [](const std::vector<std::uint8_t>& bytes, int top) {
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({20, top, 420, top + 100});
        picture.Picture = bytes;
        DiagramObjectItems.push_back(picture);
    };
    const auto darkShare = [](const QImage& image, int top) {
        int dark = 0;
        for (int y = top + 5; y < top + 95; ++y)
            for (int x = 25; x < 415; ++x)
                dark += image.pixelColor(x, y).lightness() < 100;
        return dark / (90.0 * 390.0);
    };
    // Black pictures: drawn, their place is dark; not drawn, it holds a line of text.
    const auto black = [](int width, int height) {
        QImage picture(width, height, QImage::Format_Mono);
        picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        picture.fill(0);
        return picture;
    };
    place(png(black(8000, 8000)), 20);
    place(png(black(8001, 8000)), 140);
    const QImage image = diagram->RenderImage();
    image.save(ArtifactPath(QStringLiteral("diagram_pictures_at_the_bound.png")));
    EXPECT_GT(darkShare(image, 20), 0.95);
    EXPECT_LT(darkShare(image, 140), 0.3);
    EXPECT_GT(darkShare(image, 140), 0.0);
    EXPECT_LE(DecodedPicturePixels(), kPicturePixelLimit);

    // Three pictures of 25 million pixels each: all are kept, each at the
    // 400 x 100 pixels it is shown at (16 of nearly that size were once kept
    // whole, some 4 GB).
    DiagramObjectItems.clear();
    for (int k = 0; k < 3; ++k) {
        QImage picture = black(5000, 5000);
        picture.setPixel(k, 0, 1);
        place(png(picture), 20 + 110 * k);
    }
    const QImage three = diagram->RenderImage();
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(darkShare(three, 20 + 110 * k), 0.95) << k;
    EXPECT_EQ(DecodedPicturePixels(), 4 * 400 * 100);  // the first black picture's too

    // The same progressive JPEG picture as an encoder writes it, and with
    // 2,100 scans more: 2,106,000,000 steps, more than a picture may take.
    DiagramObjectItems.clear();
    const QImage dark = testing::GreyPicture(1000, 1000, 0);
    for (const int more : {0, 2100}) {
        const QByteArray jpeg = testing::ProgressiveJpeg(dark, more);
        place(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end()), more ? 140 : 20);
    }
    const QImage scans = diagram->RenderImage();
    scans.save(ArtifactPath(QStringLiteral("diagram_picture_of_many_scans.png")));
    EXPECT_GT(darkShare(scans, 20), 0.95);
    EXPECT_LT(darkShare(scans, 140), 0.3);
    EXPECT_GT(darkShare(scans, 140), 0.0);
    DiagramObjectItems.clear();
}

// 40 progressive JPEG pictures of 8,000 x 8,000 pixels with 31 scans each (a
// 30 KB document, each picture inside every bound of one picture) took
// 28-31 s a paint, at every paint. A diagram's pictures are decoded once for
// the document, against one budget of steps: one such picture shown at 400 x
// 100 takes 31 scans of 1,000,000 blocks of 64 samples and the 1,000,000
// samples the decoder puts out at an eighth of its size, 1,985,000,000 steps
// of the 2,000,000,000 a document's pictures may take, so the first is
// decoded and every other one is left out before any decoder starts, its
// place saying why; painting again decodes nothing. A new document starts
// with a budget of its own.
TEST_F(DiagramWindowTest, ADiagramsPicturesAreDecodedOncePerDocumentAgainstOneBudget)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    const QByteArray one = testing::ProgressiveJpeg(testing::GreyPicture(8000, 8000, 0), 25);
    ASSERT_FALSE(one.isEmpty());
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < 40; ++k) {
        const QByteArray jpeg = testing::WithComment(one, k);
        pictures.emplace_back(jpeg.begin(), jpeg.end());
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({20, static_cast<std::int16_t>(20 + 110 * k), 420, static_cast<std::int16_t>(120 + 110 * k)});
        picture.Picture = pictures.back();
        DiagramObjectItems.push_back(picture);
    }
    const std::int64_t started = DocumentPictures().Budget().decodersStarted;
    for (int paint = 0; paint < 3; ++paint) {
        const QImage image = diagram->RenderImage();
        if (paint == 0) {
            image.copy(0, 0, 440, 360).save(ArtifactPath(QStringLiteral("diagram_pictures_of_one_budget.png")));
            EXPECT_LT(image.pixelColor(220, 70).lightness(), 40);  // the first, black
        }
    }
    EXPECT_EQ(DocumentPictures().Budget().decodersStarted - started, 1);
    EXPECT_EQ(DocumentPictures().Budget().workLeft, 2000000000 - 1985000000);
    EXPECT_TRUE(DocumentPictures().Get(pictures[0], 400, 100).Decoded());
    for (int k = 1; k < 40; ++k) {
        const DecodedPicture& left = DocumentPictures().Get(pictures[static_cast<std::size_t>(k)], 400, 100);
        EXPECT_EQ(left.leftOut, "31 scans of 8,000 x 8,000 pixels take more than the 2,000,000,000 steps of decoding "
                                "that the pictures of a document may take in all")
            << k;
    }
    EXPECT_EQ(DocumentPictures().Budget().decodersStarted - started, 1);
    EXPECT_EQ(DecodedPicturePixels(), 400 * 100);

    // A new document: its own budget.
    ResetForNewProblem();
    EXPECT_EQ(DocumentPictures().Budget().workLeft, kPictureDecodeWorkLimit);
    EXPECT_TRUE(DocumentPictures().Get(pictures[1], 400, 100).Decoded());
}

// An SVG path of 200,000 segments was parsed and drawn again at every paint
// (12.9 s each); the SVG a metafile becomes was converted again at every
// paint. A drawing past a bound is left out before any decoder starts, its
// place saying why; one within them is converted and drawn once, and drawn
// from what was kept at every later paint. Shown half as large again (a
// picture made larger), it is decoded once more at its new size and the
// pixels kept at the old one are given back.
TEST_F(DiagramWindowTest, DrawingsAreConvertedOnceAndThosePastABoundSayWhy)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    const std::vector<std::uint8_t> path = testing::Bytes(testing::SvgPath(200000));
    const std::vector<std::uint8_t> records = testing::EnhancedLines(1000000);
    const std::vector<std::uint8_t> wmf = testing::SmallMetafile();
    const auto place = [](const std::vector<std::uint8_t>& bytes, int top, int width, int height) {
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({20, static_cast<std::int16_t>(top), static_cast<std::int16_t>(20 + width),
                           static_cast<std::int16_t>(top + height)});
        picture.Picture = bytes;
        DiagramObjectItems.push_back(picture);
    };
    place(path, 20, 400, 200);
    place(records, 240, 400, 200);
    place(wmf, 460, 192, 96);
    const std::int64_t started = DocumentPictures().Budget().decodersStarted;
    QImage image;
    for (int paint = 0; paint < 3; ++paint)
        image = diagram->RenderImage();
    image.save(ArtifactPath(QStringLiteral("diagram_drawings_past_a_bound.png")));
    EXPECT_EQ(DocumentPictures().Budget().decodersStarted - started, 1);  // the small metafile only
    EXPECT_EQ(DocumentPictures().Get(path, 400, 200).leftOut,
              "paths hold 400,002 numbers, more than the 100,000 that an SVG picture may hold");
    EXPECT_EQ(DocumentPictures().Get(records, 400, 200).leftOut,
              "records pass the 100,000 that a metafile picture may hold");
    // Their places hold the words in dark text; the metafile's blue is drawn.
    const auto dark = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 200; ++y)
            for (int x = 20; x < 420; ++x)
                n += image.pixelColor(x, y).lightness() < 100;
        return n;
    };
    EXPECT_GT(dark(20), 50);
    EXPECT_GT(dark(240), 50);
    EXPECT_GT(image.pixelColor(20 + 40, 460 + 48).blue(), 200);

    // Made larger: decoded once more, at 384 x 192.
    DiagramObjectItems.back().SetPoints({20, 460, 20 + 384, 460 + 192});
    diagram->RenderImage();
    diagram->RenderImage();
    EXPECT_EQ(DocumentPictures().Budget().decodersStarted - started, 2);
    EXPECT_EQ(DocumentPictures().PixelsKept(), 384 * 192);
}

// Pasting a picture from another program puts its bytes in a picture object
// as they are; it is decoded when it is first drawn, through the same door.
// An enhanced metafile of 1,000,000 records (past 4 GB in the library) is
// pasted, and its place says why it is not drawn; a picture whose header
// claims 100,000 x 100,000 pixels gets a box that still fits the diagram's
// 16-bit coordinates.
TEST_F(DiagramWindowTest, PicturesPastedFromOtherProgramsAreDecodedThroughTheSameDoor)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    const std::vector<std::uint8_t> records = testing::EnhancedLines(1000000);
    const std::int64_t started = DocumentPictures().Budget().decodersStarted;
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/x-emf"),
                  QByteArray(reinterpret_cast<const char*>(records.data()), static_cast<qsizetype>(records.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    diagram->Paste();
    ASSERT_FALSE(DiagramObjectItems.empty());
    EXPECT_EQ(DiagramObjectItems.back().Picture, records);
    diagram->RenderImage();
    EXPECT_EQ(DocumentPictures().Get(records, 100, 100).leftOut,
              "records pass the 100,000 that a metafile picture may hold");
    EXPECT_EQ(DocumentPictures().Budget().decodersStarted - started, 0);

    // A PNG picture's header claiming 100,000 x 100,000 pixels, and an SVG
    // picture claiming 1,000,000,000 x 1,000,000,000 (which was given a box
    // of 32,747 pixels, its words far off the screen): each gets a box the
    // size of the window's visible part, of its shape, where its place
    // says why it is not drawn.
    std::vector<std::uint8_t> claim = testing::PngWithTexts(10, 10, 0, 0);
    for (const std::size_t at : {std::size_t{16}, std::size_t{20}}) {
        claim[at] = 0;
        claim[at + 1] = 0x01;
        claim[at + 2] = 0x86;
        claim[at + 3] = 0xA0;
    }
    const std::string huge = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1e9\" height=\"1e9\"><rect/></svg>";
    const QSize view = diagram->Scroller->viewport()->size();
    for (const auto& [type, bytes] : {std::pair{"image/png", claim}, std::pair{"image/svg+xml", testing::Bytes(huge)}}) {
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(type),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
        QGuiApplication::clipboard()->setMimeData(data);
        diagram->Paste();
        ASSERT_EQ(DiagramObjectItems.back().Picture, bytes) << type;
        const TSmallRect box = DiagramObjectItems.back().Points();
        EXPECT_LE(box.right, std::max(220, view.width() - 20)) << type;
        EXPECT_LE(box.bottom, std::max(170, view.height() - 20)) << type;
        EXPECT_EQ(box.right - box.left, box.bottom - box.top) << type;  // square, as claimed
        EXPECT_GT(box.right - box.left, 100) << type;
    }
    QGuiApplication::clipboard()->clear();
}

// Four pictures that each took the decoder's 5 s held the window for some
// 19 s, and Escape changed nothing. A window's paint never waits for a
// decoder: it draws what is decoded and, for the rest, a place that says
// they are on their way, decoded in the background one at a time. Escape
// ends that work, and the places then say it was stopped until the diagram
// is shown again; closing the window ends it too. (The decoder here waits
// and does nothing; its wall clock never moves, so that only Escape or the
// closing ends it.)
TEST_F(DiagramWindowTest, TheWindowNeverWaitsForADecoderAndEscapeOrClosingEndsIt)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    fs::create_directories(folder);
    const fs::path script = folder / "waits";
    std::ofstream(script) << "#!/bin/sh\nexec sleep 60\n";
    fs::permissions(script, fs::perms::owner_all);
    PictureStore& store = DocumentPictures();
    const PictureDecoderSetup saved = store.setup;
    store.setup.program = script.string();
    store.setup.clock = [] { return std::int64_t{0}; };
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < 4; ++k) {
        const QByteArray png = testing::Encoded(testing::GreyPicture(40, 40, 10 * k), "png");
        pictures.emplace_back(png.begin(), png.end());
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({20, static_cast<std::int16_t>(20 + 110 * k), 420, static_cast<std::int16_t>(120 + 110 * k)});
        picture.Picture = pictures.back();
        DiagramObjectItems.push_back(picture);
    }
    const std::int64_t started = store.Budget().decodersStarted;
    const QImage waiting = diagram->Page->grab().toImage();
    waiting.save(ArtifactPath(QStringLiteral("diagram_pictures_on_their_way.png")));
    EXPECT_TRUE(store.Busy());
    EXPECT_EQ(store.Budget().decodersStarted, started);  // the paint started none
    for (const auto& p : pictures)
        EXPECT_EQ(store.Find(p, 400, 100), nullptr);
    int dark = 0;
    for (int y = 25; y < 115; ++y)
        for (int x = 25; x < 415; ++x)
            dark += waiting.pixelColor(x, y).lightness() < 160;
    EXPECT_GT(dark, 50);  // the words of the place
    // The background's turn: one decoder at a time.
    store.Pump();
    const int pid = store.RunningDecoder();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
    EXPECT_EQ(store.Budget().decodersStarted, started + 1);

    QTest::keyClick(diagram->Page, Qt::Key_Escape);
    EXPECT_FALSE(store.Busy());
    EXPECT_NE(::kill(pid, 0), 0);  // ended and gone
    for (const auto& p : pictures) {
        const DecodedPicture* left = store.Find(p, 400, 100);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->leftOut, "decoding was stopped");
    }
    EXPECT_FALSE(store.Busy());  // not put in line again by asking

    // Shown again: decoded again, in the background; closing ends it.
    ShowDiagram();
    diagram->Page->grab();
    store.Pump();
    const int again = store.RunningDecoder();
    ASSERT_GT(again, 0);
    diagram->close();
    Settle();
    EXPECT_FALSE(store.Busy());
    EXPECT_NE(::kill(again, 0), 0);
    store.setup = saved;
    DiagramObjectItems.clear();
}

// A Diagram picture whose SVG names a file had the file drawn in it (and a
// report saved as ODF text kept its pixels), and so did one whose SVG held,
// as data, a picture that names the file. The picture is refused, its place
// saying why; nothing of the file is drawn.
TEST_F(DiagramWindowTest, APictureThatNamesAFileIsNotDrawnAndSaysWhy)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    fs::create_directories(folder);
    QImage red(50, 50, QImage::Format_RGB32);
    red.fill(Qt::red);
    const std::string named = (folder / "red.png").string();
    red.save(QString::fromStdString(named), "PNG");
    const std::string names = testing::Svg(
        "<image xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"" + named + "\" width=\"400\" height=\"100\"/>",
        400, 100);
    for (const std::string& text : {names, testing::SvgHolding(names, 400, 100)}) {
        const std::vector<std::uint8_t> svg = testing::Bytes(text);
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({20, 20, 420, 120});
        picture.Picture = svg;
        DiagramObjectItems.push_back(picture);
        const QImage image = diagram->RenderImage();
        int reds = 0, dark = 0;
        for (int y = 20; y < 120; ++y)
            for (int x = 20; x < 420; ++x) {
                const QColor c = image.pixelColor(x, y);
                reds += c.red() > 200 && c.green() < 60;
                dark += c.lightness() < 100;
            }
        EXPECT_EQ(reds, 0);
        EXPECT_GT(dark, 50);
        const std::string quoted = named.size() > 60 ? named.substr(0, 60) + "..." : named;
        EXPECT_EQ(DocumentPictures().Get(svg, 400, 100).leftOut,
                  "reference to \"" + quoted + "\" points outside its own bytes");
        DiagramObjectItems.clear();
    }
}

// Two different pictures of a Diagram whose std::hash values were the same
// were both drawn with the first one's pixels, on the screen and in print.
// A picture is known by its bytes: the red picture and the blue one keep
// their colours in the window (decoded in the background) and in a picture
// of it (decoded as it is drawn).
TEST_F(DiagramWindowTest, TwoPicturesOfOneWeakHashAreTwoPictures)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    const testing::SameHashPair pair = testing::SameHashSvgPictures("#ff0000", "#0000ff", 100, 100);
    ASSERT_EQ(std::hash<std::string_view>{}(pair.first), std::hash<std::string_view>{}(pair.second));
    for (const auto& [left, bytes] : {std::pair{20, pair.first}, std::pair{220, pair.second}}) {
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({static_cast<std::int16_t>(left), 20, static_cast<std::int16_t>(left + 100), 120});
        picture.Picture = testing::Bytes(bytes);
        DiagramObjectItems.push_back(picture);
    }
    diagram->Page->grab();
    while (DocumentPictures().Busy()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(1000);
    }
    const QImage shown = diagram->Page->grab().toImage();
    shown.save(ArtifactPath(QStringLiteral("diagram_pictures_of_one_weak_hash.png")));
    EXPECT_EQ(shown.pixelColor(70, 70).name(), QStringLiteral("#ff0000"));
    EXPECT_EQ(shown.pixelColor(270, 70).name(), QStringLiteral("#0000ff"));
    DocumentPictures().Reset();
    const QImage pictured = diagram->RenderImage();
    EXPECT_EQ(pictured.pixelColor(70, 70).name(), QStringLiteral("#ff0000"));
    EXPECT_EQ(pictured.pixelColor(270, 70).name(), QStringLiteral("#0000ff"));
    DiagramObjectItems.clear();
}

// A Diagram of 20,000 small pictures answered a command only every few
// seconds while its pictures decoded: every paint looked at every picture,
// and each picture decoded repainted the whole page. A paint looks only at
// the pictures in the part it draws, so only those are put in line; each
// picture that comes has only its own place drawn again; and the pictures
// a paint asked for last (those the user scrolled to) are decoded before
// those still in line. The decoder here answers at once with a grey
// picture; what is counted is the work, not the time.
TEST_F(DiagramWindowTest, APageOfManyPicturesRepaintsOnlyWhatADecodedPictureChanges)
{
    Type("x = 1");
    ShowDiagram();
    ShowEmptyDiagramHint = false;
    diagram->showMaximized();
    Settle();
    fs::create_directories(folder);
    DecodedPicture grey;
    grey.width = 4;
    grey.height = 3;
    grey.format = 4;  // 32-bit pixels
    grey.bytesPerLine = 16;
    grey.data.assign(48, 0x80);
    const std::vector<std::uint8_t> reply = EncodeDecoderReply(grey);
    std::ofstream(folder / "grey.reply", std::ios::binary)
        .write(reinterpret_cast<const char*>(reply.data()), static_cast<std::streamsize>(reply.size()));
    const fs::path script = folder / "answers";
    std::ofstream(script) << "#!/bin/sh\nexec cat " << (folder / "grey.reply").string() << "\n";
    fs::permissions(script, fs::perms::owner_all);
    PictureStore& store = DocumentPictures();
    const PictureDecoderSetup saved = store.setup;
    store.Reset();
    store.setup.program = script.string();

    // 3,000 pictures of 40 x 30 in a column 50 pixels apart: a few in view,
    // the rest far down the page.
    const QSize view = diagram->Scroller->viewport()->size();
    constexpr int kPictures = 3000, kStep = 50;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < kPictures; ++k) {
        const QByteArray png = testing::Encoded(testing::GreyPicture(4, 3, k % 200), "png");
        pictures.emplace_back(png.begin(), png.end());
        pictures.back().push_back(static_cast<std::uint8_t>(k >> 8));  // each picture its own bytes
        pictures.back().push_back(static_cast<std::uint8_t>(k));
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        const auto top = static_cast<std::int16_t>(10 + kStep * (k % 600));
        const auto left = static_cast<std::int16_t>(10 + 60 * (k / 600));
        picture.SetPoints({left, top, static_cast<std::int16_t>(left + 40), static_cast<std::int16_t>(top + 30)});
        picture.Picture = pictures.back();
        DiagramObjectItems.push_back(picture);
    }
    const auto inView = [&](int top, int k) {
        const int y = 10 + kStep * (k % 600), x = 10 + 60 * (k / 600);
        return y + 30 > top && y < top + view.height() && x < view.width();
    };
    int shown = 0;
    for (int k = 0; k < kPictures; ++k)
        shown += inView(0, k);
    ASSERT_GT(shown, 5);
    ASSERT_LT(shown, 200);

    struct Painted : QObject {
        std::vector<QRegion> regions;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                regions.push_back(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    } painted;
    diagram->Page->installEventFilter(&painted);
    const auto area = [](const QRegion& r) {
        std::int64_t a = 0;
        for (const QRect& rect : r)
            a += std::int64_t{rect.width()} * rect.height();
        return a;
    };
    const auto decodeAll = [&] {
        while (store.Busy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
    };

    // The first paint, and the page grown to what it holds.
    diagram->Page->update();
    Settle();
    ASSERT_FALSE(painted.regions.empty());
    const std::size_t first = painted.regions.size();
    decodeAll();
    // Only the pictures in view were asked for and decoded, and each that
    // came had no more than its place drawn again.
    EXPECT_EQ(store.Budget().decodersStarted, shown);
    std::int64_t repainted = 0;
    for (std::size_t k = first; k < painted.regions.size(); ++k)
        repainted += area(painted.regions[k]);
    EXPECT_GT(repainted, 0);
    EXPECT_LE(repainted, std::int64_t{shown} * 40 * 30);
    for (int k = 0; k < kPictures; ++k)
        if (inView(0, k)) {
            const DecodedPicture* d = store.Find(pictures[static_cast<std::size_t>(k)], 40, 30);
            ASSERT_TRUE(d && d->Decoded()) << k;
        }

    // Scrolled down twice before anything is decoded: the pictures of the
    // last part shown come first.
    const int middle = 15 * kStep * 12, bottom = 15 * kStep * 24;
    for (const int top : {middle, bottom}) {
        diagram->Scroller->verticalScrollBar()->setValue(top);
        diagram->Page->repaint(QRect(0, top, view.width(), view.height()));
    }
    ASSERT_EQ(diagram->Scroller->verticalScrollBar()->value(), bottom);
    std::vector<PictureStore::Id> came;
    while (came.empty()) {
        store.Pump();
        came = store.TakeSettled();
        ::usleep(1000);
    }
    // (Only pictures asked for already are looked for: Find puts the
    // others in line.)
    bool fromBottom = false;
    for (int k = 0; k < kPictures; ++k)
        if (inView(bottom, k)) {
            PictureStore::Id id = PictureStore::kNoId;
            store.Find(pictures[static_cast<std::size_t>(k)], 40, 30, &id);
            fromBottom = fromBottom || id == came.front();
        }
    EXPECT_TRUE(fromBottom);
    decodeAll();
    int asked = shown;
    for (int k = 0; k < kPictures; ++k)
        asked += inView(middle, k) + inView(bottom, k);
    EXPECT_EQ(store.Budget().decodersStarted, asked);

    diagram->Page->removeEventFilter(&painted);
    store.Reset();
    store.setup = saved;
    DiagramObjectItems.clear();
}

// In a small box the reason a picture is not drawn was cut off ("... that
// the pictures of a"). Its words are made smaller until they fit the box;
// where even the smallest do not, the one line that fits ends in "...",
// never cut off without a mark.
TEST_F(DiagramWindowTest, TheWordsOfAPicturesPlaceFitItsBox)
{
    const QString words = QStringLiteral("The picture's decoding would pass the 15 s of processor time that the "
                                         "pictures of a document may take to decode in all; it is not drawn.");
    for (const QRect box : {QRect(0, 0, 400, 100), QRect(0, 0, 160, 60), QRect(0, 0, 120, 40)}) {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(12);
        QString shown;
        FitPictureNote(words, box, font, shown);
        EXPECT_GE(font.pixelSize(), 6);
        if (shown == words) {
            EXPECT_TRUE(box.contains(QFontMetrics(font).boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, shown)))
                << box.width();
        } else {
            EXPECT_EQ(font.pixelSize(), 6) << box.width();
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << box.width() << ": " << shown.toStdString();
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(shown), box.width());
        }
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(12);
    QString shown;
    FitPictureNote(words, QRect(0, 0, 400, 100), font, shown);
    EXPECT_EQ(shown, words);  // the whole reason in a box of 400 x 100
    FitPictureNote(words, QRect(0, 0, 60, 10), font, shown);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)) || shown.isEmpty());
}

// A picture whose enhanced metafile does not fit its bytes: the window
// draws, in its place, why it is not drawn, and keeps the bytes as they are;
// pasted from the clipboard, it is refused with a message.
TEST_F(DiagramWindowTest, ADamagedEnhancedMetafileIsNotDrawnButSaysWhy)
{
    Type("x = 1");
    ShowDiagram();
    std::vector<std::uint8_t> damaged = testing::SmallEnhancedMetafile();
    testing::SetLE32(damaged, testing::kEmfDescriptionOffset, static_cast<std::uint32_t>(damaged.size()));
    TObjectItemRec picture;
    picture.SetObjectKind(okPicture);
    picture.SetPoints({20, 20, 420, 220});
    picture.Picture = damaged;
    DiagramObjectItems.push_back(picture);
    ShowEmptyDiagramHint = false;
    const QImage image = diagram->RenderImage();
    image.save(ArtifactPath(QStringLiteral("diagram_damaged_picture.png")));
    int dark = 0;
    for (int y = 20; y < 220; ++y)
        for (int x = 20; x < 420; ++x)
            dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 50);
    EXPECT_EQ(DiagramObjectItems.back().Picture, damaged);

    const std::size_t objects = DiagramObjectItems.size();
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/x-emf"),
                  QByteArray(reinterpret_cast<const char*>(damaged.data()), static_cast<qsizetype>(damaged.size())));
    QGuiApplication::clipboard()->setMimeData(data);
    shown.clear();
    diagram->Paste();
    EXPECT_EQ(DiagramObjectItems.size(), objects);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "The enhanced metafile picture on the clipboard is damaged: its header's description lies "
                        "outside the header; it is not pasted.");
    QGuiApplication::clipboard()->clear();
}

} // namespace
} // namespace kav
