// A hidden copy of the program started for a test of its windows: its boxes
// answered from a script (answers; what they said goes to shown), its
// progress summaries continued, and every setting the test changed put back
// after it.
#pragma once

#include "ui_test_support.h"

#include "compiler/problem_model.h"
#include "compiler/variable_table.h"
#include "platform/qt/qt_services.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_dialogs.h"
#include "shell/command_hooks.h"
#include "shell/ui/macro_window.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"
#include "solver/analysis_settings.h"
#include "solver/solver_state.h"
#include "solver/tolerances.h"
#include "solver/ui/minmax_dlg.h"
#include "tables/table_model.h"
#include "windows/compiled_text_state.h"
#include "windows/recording_canvas.h"
#include "windows/residual_view.h"
#include "windows/solution_view.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/residual_form.h"
#include "windows/ui/solution_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace kav::testing {

class StartedProgramTest : public ::testing::Test {
protected:
    // The progress summary's Continue is pressed this long after it shows.
    explicit StartedProgramTest(int continueAfterMs) : continueAfterMs_(continueAfterMs) {}

    void SetUp() override
    {
        BeforeProgramStart();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        LastSolveSucceeded = 0;
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        program = std::make_unique<KavProgram>();
        ASSERT_TRUE(program->Start({"/HIDE"}));
        main = program->MainWindow();
        main->showNormal();
        main->resize(1100, 750);
        equations = program->Equations();
        Preferences.SetFlag(PreferencesRec::kArraysWindow, true);
        messages = dynamic_cast<qt::QtMessages*>(platform::Current().messages);
        host = dynamic_cast<qt::QtHost*>(platform::Current().host);
        ASSERT_TRUE(messages && host);
        messages->aboutToShow = AnswerFromScript(answers, shown);
        host->progressShown = PressContinue(continueAfterMs_);
    }
    void TearDown() override
    {
        if (messages)
            messages->aboutToShow = nullptr;
        if (host)
            host->progressShown = nullptr;
        TMinMaxDlg::editBounds = nullptr;
        if (MacroWindow)
            MacroWindow->MacroMemo->document()->setModified(false);
        PlotWindow().DisposeAll();
        for (int k = tkParametric; k <= tkIntegral; ++k)
            DestroyTableWindow(k);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        program.reset();
        CommandHooks = ShellCommandHooks{};
        DisposeProblemModel();
        StopCriteria = FactoryStopCriteria();
        MinMaxSettings = ResetMinMaxSettings();
        UncertaintySettings = ResetUncertaintySettings();
        ResetProgramState();
    }

    void Type(const std::string& text)
    {
        equations->Memo->SetText(text);
        // As typing does: the compiled problem no longer matches the text.
        SetCompiledTextCurrent(false);
    }
    // The variable's number in the main program, made if it has none.
    static std::int32_t Variable(const std::string& name)
    {
        CurrentModule = MainModule;
        const std::int32_t n = FindVariableByName(name);
        return n != 0 ? n : AddVariable(name);
    }

    // A plot of the table's first column against its last that updates
    // itself, made through Plot Setup.
    void AddSelfUpdatingPlot(int tableKind)
    {
        TPlotSetup setup(false, false, main);
        const int table = setup.WhichTableBox->findData(tableKind);
        ASSERT_GE(table, 0);
        setup.WhichTableBox->setCurrentIndex(table);
        setup.WhichTableBoxChange();
        setup.ListBoxX->setCurrentRow(0);
        setup.ListBoxY->item(setup.ListBoxY->count() - 1)->setSelected(true);
        setup.AutoUpdate->setChecked(true);
        setup.OKBtnClick();
    }

    // The texts a window draws, as a person reads them: those drawn on one
    // line run together, each line ends with a line feed.
    static std::string Joined(const RecordingCanvas& canvas)
    {
        std::string all;
        for (std::size_t k = 0; k < canvas.texts.size(); ++k) {
            if (k > 0 && canvas.texts[k].y != canvas.texts[k - 1].y)
                all += "\n";
            all += canvas.texts[k].text;
        }
        return all + "\n";
    }
    // What the Solution window and the Residuals window draw, on a page tall
    // enough for all of it.
    std::string SolutionShows()
    {
        return Drawn(main->SolutionForm->view, [](TSolutionView& view, RecordingCanvas& canvas) { view.Paint(canvas); });
    }
    std::string ResidualsShow()
    {
        TResidualView& view = main->ResidualForm->view;
        view.Activate();
        return Drawn(view, [](TResidualView& v, RecordingCanvas& canvas) { v.PaintResiduals(canvas); });
    }
    template <class View, class Paint>
    static std::string Drawn(View& view, Paint paint)
    {
        view.clientWidth = 900;
        view.clientHeight = 3000;
        view.scrollX = view.scrollY = 0;
        RecordingCanvas canvas;
        paint(view, canvas);
        return Joined(canvas);
    }

    std::unique_ptr<KavProgram> program;
    TKAV_D* main = nullptr;
    TEquationForm* equations = nullptr;
    qt::QtMessages* messages = nullptr;
    qt::QtHost* host = nullptr;
    std::vector<std::string> shown;
    std::deque<QMessageBox::StandardButton> answers;

private:
    int continueAfterMs_;
};

} // namespace kav::testing
