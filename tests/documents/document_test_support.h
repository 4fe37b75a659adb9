// A fresh program for document tests: the engine's parts installed, scripted
// platform services, a temporary folder, and a problem with something in
// every section of a document.
#pragma once

#include "compiler/compiled_code.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_records.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "platform/testing/fakes.h"
#include "plots/plot_records.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "shell/engine_parts.h"
#include "solver/analysis_settings.h"
#include "solver/tolerances.h"
#include "tables/table_model.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kav::testing {

namespace fs = std::filesystem;

inline std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    int code = 0;
    ReadWholeFile(path, bytes, code);
    return bytes;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    int code = 0;
    ASSERT_TRUE(WriteFileAtomically(path, bytes, code)) << code;
}

class DocumentTest : public ::testing::Test {
protected:
    platform::testing::FakeServices fakes;
    fs::path folder;

    void SetUp() override
    {
        static bool installed = false;
        if (!installed) {
            InitializeSeparators('.');
            InstallEngineParts();
            installed = true;
        }
        if (!MainModule)
            NewModule();
        LocaleDecimalSeparator = '.';
        InitializeSeparators('.');
        Preferences = FactoryPreferences();
        ResetForNewProblem();
        ResetDefaults();
        folder = fs::temp_directory_path() /
                 ("kav-doc-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        LastDocumentMessage = 0;
        DocumentWindows = {};
        CustomColorStrings = DefaultCustomColorStrings();
        SetDocumentFolder("");
        IncludePathList.clear();
        DocumentSaved = true;
    }
    void TearDown() override
    {
        ResetForNewProblem();
        ResetDefaults();
        DocumentWindows = {};
        LocaleDecimalSeparator = '.';
        InitializeSeparators('.');
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    static void ResetDefaults()
    {
        UnitSystem = FactoryUnitSystem();
        StopCriteria = FactoryStopCriteria();
        DefaultVarInfoTable = FactoryDefaultVarInfoTable();
        IntegrationSettings = TIntegrationSettings{};
        DefaultIntegrationSettings = TIntegrationSettings{};
        ErrorNumber = 0;
    }

    std::string Path(const std::string& name) const { return (folder / name).string(); }

    // The number of a main-program variable, made when missing.
    static int Var(const std::string& name)
    {
        CurrentModule = MainModule;
        const int n = FindVariableByName(name);
        return n ? n : AddVariable(name);
    }
    static TVariableRec& V(const std::string& name) { return *MainModule->Variable(Var(name)); }

    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const auto& b : fakes.messages.boxes)
            out.push_back(b.text);
        return out;
    }

    // Saves the open problem as a document and reads it back into a fresh program.
    std::vector<std::uint8_t> SaveAndReopen(const std::string& name = "problem.kav")
    {
        const std::string path = Path(name);
        EXPECT_TRUE(SaveDocument(path, false, false, false));
        const std::vector<std::uint8_t> bytes = ReadBytes(path);
        ResetForNewProblem();
        EXPECT_TRUE(ReadDocument(false, path));
        return bytes;
    }

    // Something in every section: equations, settings, variables of the main
    // program and of a Module, tables, plots, Min/Max settings, the diagram
    // with a child window, objects, uncertainties and custom colours.
    void BuildRichProblem()
    {
        platform::Current().editor->SetText("x + y = 10\r\nx - y = 2\r\n{a comment}\r\nS$ = 'steam'\r\n");
        TVariableRec& x = V("x");
        x.value = 6;
        x.guess = 5.5L;
        x.lowerLimit = -3;
        x.upperLimit = InfinityValue;
        x.units = "kJ/kg";
        x.displayKind = nfFixed;
        x.digits = 3;
        x.listPosition = 1;
        x.uncertainty = 0.25L;
        x.uncertaintyState = 2;
        x.uncertaintyRelative = 1;
        TVariableRec& y = V("y");
        y.value = 4;
        y.guess = 1;
        y.lowerSource = static_cast<std::int16_t>(Var("x"));
        y.listPosition = 2;
        TVariableRec& s = V("S$");
        s.value = StoreStringValue("steam");
        s.displayKind = nfString;
        s.listPosition = -1;

        UnitSystem.SetEnglishUnits(true);
        UnitSystem.SetRadians(true);
        StopCriteria.SetMaxIterations(77);
        StopCriteria.SetResidualTolerance(1E-8L);
        DefaultVarInfoTable.Entry(20).SetUnits("C");
        DefaultVarInfoTable.Entry(20).SetGuess(25);
        IntegrationSettings.checkInterval = 9;
        IntegrationSettings.fixedStepFraction = 0.01L;

        // A Parametric table of x and y with two tabs, and a Lookup table with a string column.
        for (int tab = 1; tab <= 2; ++tab) {
            ParametricColumnVars = {static_cast<std::int16_t>(Var("x")), static_cast<std::int16_t>(Var("y"))};
            TableRowCounts[tkParametric] = 3;
            TableColumnCounts[tkParametric] = 2;
            FirstRunToSolve = 1;
            LastRunToSolve = 3;
            CurrentTableKind = tkParametric;
            TTableWindow& w = *CreateTableWindow();
            w.TableName = "Study " + std::to_string(tab);
            w.MultipleTableRefresh();
            for (int r = 1; r <= 3; ++r) {
                w.SetmyCell(0, 1, r * 1.5L + tab, r, 1, 1);
                w.SetmyCell(0, 1, r * 10.0L, r, 2, 0);
            }
        }
        TableRowCounts[tkLookup] = 2;
        TableColumnCounts[tkLookup] = 2;
        CurrentTableKind = tkLookup;
        TTableWindow& lookup = *CreateTableWindow();
        lookup.TableName = "Properties";
        lookup.MultipleTableRefresh();
        lookup.Current().ColumnList[1]->FormatKind = nfString;
        lookup.Current().ColumnList[1]->IsString = 1;
        lookup.Current().ColumnList[0]->Name = "T\r[C]";
        lookup.SetmyCell(0, 1, 300, 1, 1, 1);
        lookup.SetmyCell(0, 1, StoreStringValue("liquid"), 1, 2, 1);
        lookup.SetmyCell(0, 1, 400, 2, 1, 1);
        lookup.SetmyCell(0, 1, StoreStringValue("vapour"), 2, 2, 1);

        // Two plots: the first with a Parametric curve carrying error bars and a second curve.
        for (int p = 1; p <= 2; ++p) {
            TPlotRec plot;
            plot.PlotNumber = p;
            plot.Title = "Plot of study " + std::to_string(p);
            plot.Settings.SetFrame({50, 30, 400, 300});
            plot.Settings.SetAxisFontSize(paLowerX, 10);
            plot.Settings.SetWindowWidth(500);
            plot.Settings.SetWindowHeight(380);
            plot.Settings.SetBandedLegend(true);
            TCurveRec curve;
            curve.SetPointCount(3);
            curve.XValues = {1, 2, 3};
            curve.YValues = {10, 20, 30.5L};
            curve.SetSourceTableKind(1);
            curve.SetSourceTableNumber(1);
            curve.SetCurveNumber(1);
            curve.SetXName("x");
            curve.SetYName("y");
            curve.SetLineValue(TCurveRec::kTableCurveLineValue);
            curve.SetXAxis(1);
            curve.SetYAxis(1);
            curve.SetXMin(0);
            curve.SetXMax(4);
            curve.SetYMin(0);
            curve.SetYMax(40);
            curve.SetXStep(1);
            curve.SetYStep(10);
            curve.SetSymbolSize(6);
            curve.SetSymbolEvery(1);
            curve.SetLineStyle(1);
            curve.SetSymbol(3);
            curve.SetColor(2);
            if (p == 1) {
                curve.SetErrorBars(1, true);
                curve.HasYErrors = true;
                curve.YErrors = {0.5L, 0.25L, 1};
            }
            plot.Curves.push_back(curve);
            if (p == 1) {
                TCurveRec second = curve;
                second.SetErrorBars(1, false);
                second.HasYErrors = false;
                second.YErrors.clear();
                second.SetCurveNumber(2);
                second.SetYAxis(2);
                second.SetSourceTableKind(2);
                plot.Curves.push_back(second);
            }
            for (int t = 0; t < 3; ++t) {
                TPlotTextRec text;
                text.SetText("label " + std::to_string(t));
                text.SetBounds({static_cast<std::int16_t>(60 + t), 40, 999, 999});
                text.SetSize(10);
                text.SetState(0);
                text.SetLegendSymbol(static_cast<std::int16_t>(t == 2 ? 1 : 0));
                text.SetOpaque(t == 2);
                plot.TextItemList.push_back(text);
            }
            TObjectItemRec line;
            line.SetObjectKind(okLine);
            line.SetLineWidth(2);
            line.SetPoints({10, 10, 100, 50});
            line.SetRounding(3);
            line.SetLineColor(StoredColorFromRGB(0xFF0000));
            plot.ObjectItemList.push_back(line);
            PlotRecList.push_back(plot);
        }
        CurrentPlotNo = 2;

        MinMaxSettings.SetMaximize(true);
        MinMaxSettings.SetObjectiveVariable(static_cast<std::int16_t>(Var("y")));
        MinMaxSettings.SetIndependentCount(1);
        MinMaxSettings.SetIndependentVariable(1, static_cast<std::int16_t>(Var("x")));

        // The diagram: a label, an input and an output field, a drop-down, a
        // hot area whose child window has a picture, buttons and objects.
        TDiagramTextRec label = NewDiagramTextItem(dtLabel, 0);
        label.SetText("Pump \\ inlet");
        label.SetBounds({10, 10, TDiagramTextRec::kNotMeasured, TDiagramTextRec::kNotMeasured});
        DiagramTextItems.push_back(label);
        TDiagramTextRec input = NewDiagramTextItem(dtInput, 0);
        input.SetVariableNumber(static_cast<std::int16_t>(Var("x")));
        input.SetText(FormatValueText(x.Format(), x.value));
        input.SetShowName(true);
        DiagramTextItems.push_back(input);
        TDiagramTextRec output = NewDiagramTextItem(dtOutput, 1);
        output.SetVariableNumber(static_cast<std::int16_t>(Var("y")));
        output.SetTextColour(StoredColorFromRGB(0x0000FF));
        output.SetOpaque(true);
        DiagramTextItems.push_back(output);
        TDiagramTextRec choice = NewDiagramTextItem(dtInput, 0);
        choice.SetVariableNumber(static_cast<std::int16_t>(Var("S$")));
        choice.SetHasDropDown(true);
        choice.SetShowUnits(true);
        choice.dropDownItems = {"water", "steam//T=100", "air"};
        choice.SetDropDownChoice(1);
        DiagramTextItems.push_back(choice);

        THotAreaRec area = NewHotArea("Boiler details", {100, 100, 180, 160}, 0);
        HotAreaList.push_back(area);
        TDiagramWindowRec child;
        child.CalculateButton = DefaultCalculateButton(1);
        child.HelpButton = DefaultHelpButton(1);
        child.HasBackground = true;
        child.Background.MappingMode = 8;
        child.Background.XExtent = 2540;
        child.Background.YExtent = 1270;
        child.Background.Bits = {1, 2, 3, 4, 5, 6, 7};
        child.BackgroundOriginX = 5;
        child.BackgroundOriginY = 6;
        DiagramWindows.push_back(child);
        DiagramWindows[0].CalculateButton.SetHidden(false);
        DiagramWindows[0].CalculateButton.SetText("Go");
        DiagramSaveButton.SetHidden(false);
        TDiagramTextRec plotButton;
        plotButton.bytes.fill(0);
        plotButton.SetKind(dbPlotAccess);
        plotButton.SetVariableNumber(1);
        plotButton.SetDropDownChoice(1);
        plotButton.SetBounds({10, 10, 90, 35});
        plotButton.SetText("Show plot");
        DiagramButtonList.push_back(plotButton);
        TObjectItemRec box;
        box.SetObjectKind(okRectangle);
        box.SetPoints({5, 5, 50, 40});
        box.SetWindowNumber(1);
        box.SetFillStyle(1);
        DiagramObjectItems.push_back(box);
        TObjectItemRec picture;
        picture.SetObjectKind(okPicture);
        picture.SetPoints({0, 0, 20, 20});
        picture.Picture = {9, 8, 7, 6};
        DiagramObjectItems.push_back(picture);
        ShowEmptyDiagramHint = false;

        // A Module with variable information of its own.
        TModuleRec* m = FindOrCreateModule("Pump");
        m->definedMark = 1;
        m->integrationFlags[1] = 1;
        m->integrationValues[1] = 2.5L;
        CurrentModule = m;
        const int w = AddVariable("W_dot");
        m->Variable(w)->guess = 12;
        m->Variable(w)->units = "kW";
        CurrentModule = MainModule;

        CustomColorStrings[3] = "ColorD=123456";
    }
};

} // namespace kav::testing

namespace kav::testing {
// The first offset where two byte strings differ, for failure messages.
inline std::string FirstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "offset " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
    return a.size() == b.size() ? "none" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}
} // namespace kav::testing
