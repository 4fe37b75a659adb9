#include "shell/engine_parts.h"

#include "settings/results_record.h"
#include "solver/solver_state.h"

#include "compiler/arrays.h"
#include "compiler/builtin_calls.h"
#include "compiler/call_statements.h"
#include "compiler/check_solve.h"
#include "compiler/directives.h"
#include "compiler/integrals.h"
#include "compiler/problem_model.h"
#include "compiler/problem_reset.h"
#include "compiler/program_units.h"
#include "compiler/property_calls.h"
#include "compiler/sum_product.h"
#include "compiler/table_directives.h"
#include "compiler/table_variables.h"
#include "diagram/diagram_services.h"
#include "documents/distributable.h"
#include "documents/document_file.h"
#include "documents/document_io.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "compiler/unit_check.h"
#include "compiler/variable_info.h"
#include "evaluator/builtin_functions.h"
#include "evaluator/external_routines.h"
#include "evaluator/integral_opcodes.h"
#include "evaluator/interpreter.h"
#include "evaluator/kavrefp6.h"
#include "evaluator/library_files.h"
#include "evaluator/math_runtime.h"
#include "evaluator/property_opcodes.h"
#include "evaluator/table_access.h"
#include "evaluator/warnings.h"
#include "plots/plot_services.h"
#include "plots/plot_window.h"
#include "plots/property_plot.h"
#include "properties/classic/ideal_gas.h"
#include "runtime/picture_decoder.h"
#include "properties/classic/moist_air.h"
#include "properties/classic/refrigerant.h"
#include "properties/classic/steam_nbs.h"
#include "properties/classic/water.h"
#include "properties/helmholtz/helmholtz_fluids.h"
#include "properties/substance_factory.h"
#include "properties/substance_table.h"
#include "runtime/arithmetic.h"
#include "runtime/text_utils.h"
#include "runtime/error_state.h"
#include "runtime/time_limit.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "windows/formatted_view.h"
#include "windows/result_windows.h"
#include "windows/solution_view.h"
#include "shell/macro_language.h"
#include "shell/macro_plots.h"
#include "shell/macro_print.h"
#include "settings/shell_state.h"
#include "solver/automatic_units.h"
#include "solver/integral_stepping.h"
#include "shell/user_folders.h"
#include "solver/single_unknown.h"
#include "solver/sparse_lu.h"
#include "tables/arrays_table.h"
#include "tables/table_data_block.h"
#include "tables/table_model.h"
#include "tables/table_text_files.h"
#include "variables/constants.h"
#include "variables/units.h"

namespace kav {

namespace {

// The substance catalogue and the objects of the property calls.
void InstallSubstances()
{
    UserLibraryFolder = [] { return FolderList.size() > 1 ? FolderList[1] : std::string(); };
    PropertyWarningSink = AddWarning;
    FreePropertyCallList = DisposePropertyCallList;
    ClonePropertyCallList = CopyPropertyCallList;
    ResetPropertyStateCaches = ResetPropertyStateBlocks;
    InstallIdealGasFamily();
    InstallMoistAirFamily();
    InstallRefrigerantFamily();
    InstallWaterFamily();
    InstallSteamNBSFamily();
    BuildSubstanceTable();
    RegisterHelmholtzFluids();
    // Documents older than 5.5 name an untitled property plot after its substance.
    SubstanceRowName = [](int row) {
        return row >= 0 && row <= SubstanceCount && static_cast<std::size_t>(row) < SubstanceTable.size()
                   ? SubstanceTable[static_cast<std::size_t>(row)].Name
                   : std::string();
    };
    InstallPropertyCallCompiler();
    InstallPropertyHandlers();
    InstallAutomaticUnits();
}

// External routines of the user libraries and the built-in JANAF and
// KAVREFP6; the outside fluid-property library's folder is the one the
// per-user settings file KAVREFP6.DIR names on its first line.
void InstallExternalRoutineParts()
{
    InstallExternalRoutines();
    ExternalRoutineName = ExternalRoutineNameBySerial;
    OutsidePropertyLibraryFolder = [] {
        const std::vector<std::string> lines = ReadTextLines(JoinPath(UserConfigFolder(), "KAVREFP6.DIR"));
        return lines.empty() ? std::string() : lines.front();
    };
    CommandHooks.readExternals = ReadExternalLibraries;
    // The first textbook file of each scanned user library folder becomes
    // the textbook menu; a distributable program runs its own problems only.
    TextbookFileFound = [](const std::string& path) {
        if (DistributableProgramFile.empty() && CommandHooks.loadTextbook)
            CommandHooks.loadTextbook(path);
    };
    // A library file is read by the document reader in its library form.
    ReadLibraryDocument = [](const std::string& path) {
        const bool saved = LoadingLibraryFile;
        LoadingLibraryFile = true;
        const bool read = ReadDocument(false, path);
        LoadingLibraryFile = saved;
        // A library that was not read fails the LoadLib or $INCLUDE that
        // named it: what follows would work without its routines.
        if (!read && ErrorNumber <= 0) {
            const std::string why = QuietRefusalText();
            ErrorNumber = 100;
            SetErrorText(TextNamingPath("The library file ", path, " was not read" + (why.empty() ? std::string(".") : ": " + why)));
        }
        return read;
    };
}

} // namespace

void InstallEngineParts()
{
    LoadUnitTable();
    BuildFunctionTable();
    InstallSubstances();
    InstallBuiltinFunctionHandlers();
    InstallBuiltinFunctionCompilers();
    InstallDirectiveHandler();
    InstallArrayCompilers();
    InstallSumProductCompilers();
    InstallIntegralRecords();
    InstallIntegralHandlers();
    InstallIntegralStepping();
    InstallUserRoutineSupport();
    InstallEvaluationPlace();
    InstallStopHandling();
    InstallTableAccess();
    InstallTableModel();
    InstallArraysTable();
    InstallTableVariableAccess();
    InstallTableDirectives();
    InstallPlots();
    // The document writer stores the plot being shown first.
    FreshenCurrentPlot = [] { PlotWindow().MPRFreshen(CurrentPlotNo); };
    TableVersionText = ProgramVersionText;
    WriteTableFile = WriteFileAtomically;
    InstallExternalRoutineParts();
    LoadStartupConstants(UserConfigFolder());
    InstallUnitChecker();
    InstallVarInfoFileReader();

    // The shell's quiet compile (start-up, opening a document) sees the
    // values of the equations with a single unknown.
    CommandHooks.compileIfChangedQuietly = [] {
        CompileIfChanged(false);
        if (ErrorNumber <= 0) {
            // A solve like any other: it ends at the time limit.
            const TimeLimitScope timeLimit;
            StartSolveClock();
            SolveOneUnknownPass();
        }
        // The solution a document was saved with stays the solution of its
        // equations, which the compile did not change.
        if (Results.stored && Results.kind == ResultsKind::Solution && !Results.problem.empty())
            LastSolveSucceeded = 1;
    };
    // The Min/Max heading and the uncertainties go with the solution they
    // belong to: no later calculation, New or Open shows them.
    ForgetAnalysisResults = [] {
        MinMaxResults = {};
        UncertaintyResults = {};
    };
    CommandHooks.resetForNewProblem = [] { ResetForNewProblem(); };
    ResetDiagramForNewProblem = ResetDiagram;
    ResetPlotsForNewProblem = ResetPlots;
    ResetResultWindowsForNewProblem = HideResultWindows;
    ForgetWindowRecords = ForgetRecordsInWindows;
    ReleaseSolverWork = ReleaseSparseFactorWork;
    ForgetPropertyPlotFluid = [] { PropPlotLast.Fluid = -1; };
    // A macro named on the command line ends the program when it ends.
    CommandHooks.runMacroFile = [](const std::string& path) { RunMacroFile(path, true); };
    // What a run nobody watches says about its outputs: the log, and stderr.
    UnattendedNote = NoteUnattended;
    UnattendedUnmetTest = NoteUnmetTest;
    // A picture of a diagram left out says why there too; Escape stops a
    // print or a copy that waits for its pictures' decoders.
    DocumentPictures().note = [](const std::string& why) {
        NoteUnattended("A picture of the Diagram window was left out: its " + why + ".");
    };
    DocumentPictures().setup.stop = [] {
        CheckForUserBreak();
        return UserStopFlag;
    };
    InstallPlotMacroCommands();
    InstallPrintMacroCommand();
    InstallDocumentCommandHooks();
}

} // namespace kav
