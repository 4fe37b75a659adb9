#include "shell/ui/ui_parts.h"

#include "compiler/variable_info.h"
#include "diagram/ui/diagram_form.h"
#include "diagram/ui/diagram_menus.h"
#include "plots/ui/plot_menus.h"
#include "shell/ui/help_commands.h"
#include "shell/ui/main_window.h"
#include "shell/ui/print_commands.h"
#include "shell/ui/report_document.h"
#include "shell/ui/textbook.h"
#include "settings/pending_edits.h"
#include "solver/ui/analysis_commands.h"
#include "tables/table_text_files.h"
#include "tables/ui/table_dialogs.h"
#include "tables/ui/table_form.h"
#include "variables/ui/var_info_dlg.h"

#include <string>

namespace kav {

void InstallUiParts()
{
    InstallPrintHooks();
    InstallReportDocument();
    InstallHelpHooks();
    InstallTextbookHook();
    InstallSaveAppendDialog();
    InstallPlotDialogs();
    InstallDiagramHooks();
    InstallMinMaxDialog();
    InstallVariableInfoForDebug();
    // The open editors that hold edits in progress, handed to the document
    // before anything reads it.
    AddPendingEditor(CommitOpenTableCells);
    AddPendingEditor(CommitTypedDiagramFields);
    // The open document's name, for the stored tables and the variable information files.
    CurrentDocumentPath = [] { return KAV_D ? KAV_D->DocumentName : std::string(); };
    CurrentDocumentName = [] { return KAV_D ? KAV_D->DocumentName : std::string(); };
}

} // namespace kav
