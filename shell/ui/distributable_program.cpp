#include "shell/ui/distributable_program.h"

#include "compiler/line_loop.h"
#include "diagram/ui/diagram_form.h"
#include "documents/distributable.h"
#include "documents/document_io.h"
#include "documents/ui/stand_alone_dlg.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/text_encoding.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"
#include "shell/document_commands.h"
#include "shell/ui/main_window.h"
#include "windows/ui/equation_form.h"
#include "windows/ui/formatted_form.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

#include <filesystem>

namespace kav {

namespace fs = std::filesystem;

namespace {

QAction* FindItem(QMenu* menu, const QString& caption)
{
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

QMdiSubWindow* SubWindowOf(TKAV_D& main, QWidget* w)
{
    for (QMdiSubWindow* s : main.MdiArea->subWindowList())
        if (s->widget() == w || s == w)
            return s;
    return nullptr;
}

// The Help menu of a distributable program: items after the sixth go; the
// start-up message and the problem's help file get items of their own.
void AddStdAloneHelpItems(TKAV_D& main)
{
    QMenu* help = main.Help1;
    const QList<QAction*> items = help->actions();
    for (int i = 6; i < items.size(); ++i)
        help->removeAction(items[i]);
    const auto insertAt6 = [help](QAction* a) {
        const QList<QAction*> now = help->actions();
        help->insertAction(now.size() > 6 ? now[6] : nullptr, a);
    };
    const int n = ChosenDocumentNumber;
    if (!DistributableHeader.HelpFile(n).empty()) {
        const std::string menu = DistributableHeader.MenuText(n);
        const std::string last = menu.substr(menu.find_last_of("\\/") == std::string::npos ? 0 : menu.find_last_of("\\/") + 1);
        auto* a = new QAction(qt::ToQString("Help for " + last), help);
        QObject::connect(a, &QAction::triggered, &main, [] { ShowDistributableHelp(); });
        insertAt6(a);
    }
    if (DistributableHeader.U8(TDistributableHeaderRec::kShowMessage) != 0) {
        auto* a = new QAction(QStringLiteral("View startup message"), help);
        QObject::connect(a, &QAction::triggered, &main, [] {
            ShowMessageBox(DistributableHeader.Message(), 1, false);
        });
        insertAt6(a);
    }
}

void ApplyPreparedProblem(TKAV_D& main, int n, bool chosenFromMenu);

} // namespace

void InstallDistributableCommand(TKAV_D& main)
{
    QObject::connect(main.MakeDistributable1, &QAction::triggered, &main, [&main] {
        if (main.ProblemMayChange())
            MakeDistributableProgram(&main, DocumentName);
    });
    main.MakeDistributable1->setEnabled(!DistributableMode);
    DocumentCommands.preparedProblemRead = [&main](int n, bool chosenFromMenu) {
        ApplyPreparedProblem(main, n, chosenFromMenu);
    };
    QObject::connect(main.File1, &QMenu::aboutToShow, &main,
                     [&main] { main.MakeDistributable1->setEnabled(File1Click().makeDistributableEnabled); });
}

void ShowStartupMessage(TKAV_D& main)
{
    if (!DistributableMode)
        return;
    main.Options1->menuAction()->setEnabled(false);
    if (DistributableHeader.U8(TDistributableHeaderRec::kShowMessage) != 0)
        platform::Current().messages->ShowCaptionedBox(fs::path(DistributableProgramFile).filename().string(),
                                                       DistributableHeader.Message(), 1);
}

namespace {

// The windows and menus of prepared problem n, as its builder chose them.
void ApplyPreparedProblem(TKAV_D& main, int n, bool chosenFromMenu)
{
    // The program's own name is its title.
    const std::string name = fs::path(DistributableProgramFile).filename().string();
    ApplicationTitle = name.substr(0, name.find('.'));
    main.setWindowTitle(qt::ToQString(ApplicationTitle));
    AddStdAloneHelpItems(main);

    // The variable information that travels beside the document.
    const std::string stored = DistributableHeader.DocumentName(n);
    const std::string upper = UpperCase(stored);
    if (const std::size_t at = upper.find(".KAV"); at != std::string::npos && ReadVarInfoFile) {
        std::string found;
        if (FindIncludeFile(stored.substr(0, at) + ".VAR", found)) {
            ReadVarInfoFile(found);
            AddIncludeDirectory(fs::path(found).parent_path().string());
        }
    }

    const bool equationsVisible = DistributableHeader.Flag(pfEquationsVisible, n);
    const bool formattedVisible = DistributableHeader.Flag(pfFormattedVisible, n);
    if (TEquationForm* equations = main.EquationForm()) {
        equations->Memo->setReadOnly(DistributableHeader.Flag(pfEquationsReadOnly, n));
        if (!equationsVisible)
            equations->Hide();
    }
    if (!formattedVisible && main.FormattedForm) {
        if (QMdiSubWindow* s = SubWindowOf(main, main.FormattedForm))
            s->hide();
    }
    // The builder may want the problem to open on its drawing.
    // With the focus, so that the main window's activation does not bring
    // back the window that had it.
    if (DistributableHeader.Flag(pfDiagramForemost, n))
        if (platform::ChildWindow* diagram = ChildWindows[wkDiagram])
            diagram->Refocus();
    // The foremost window is the one maximised.
    if (DistributableHeader.Flag(pfMaximize, n)) {
        const QList<QMdiSubWindow*> windows = main.MdiArea->subWindowList(QMdiArea::StackingOrder);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if ((*it)->isVisible()) {
                (*it)->showMaximized();
                break;
            }
    }

    main.Tables1->menuAction()->setEnabled(DistributableHeader.Flag(pfTableMenu, n));
    const bool plots = DistributableHeader.Flag(pfPlotMenu, n);
    main.Plots1->menuAction()->setEnabled(plots);
    main.Equations1->setEnabled(equationsVisible);
    main.FormattedEquations1->setEnabled(formattedVisible);
    if (QAction* lookup = FindItem(main.Windows1, QStringLiteral("&Lookup Tables")))
        lookup->setEnabled(DistributableHeader.Flag(pfLookupTable, n));
    if (chosenFromMenu) {
        if (TDiagramForm* diagram = TDiagramForm::MainDiagram())
            diagram->MarkFitPending();
        if (!plots)
            if (platform::ChildWindow* lookup = ChildWindows[wkLookupTable])
                lookup->Hide();
    }
    main.setCaption(DocumentName);
}

} // namespace

void OpenPreparedProblem(TKAV_D& main, TEquationForm*, const std::vector<std::string>& parameters)
{
    if (!DistributableMode)
        return;
    if (!ReadPreparedProblem(ChoosePreparedDocument(parameters, DistributableHeader), false))
        return;
    if (!IsControlKeyDown() && CommandHooks.compileIfChangedQuietly) {
        ErrorNumber = 0;
        CommandHooks.compileIfChangedQuietly();
    }
    if (QMdiSubWindow* active = main.MdiArea->activeSubWindow())
        active->update();
}

void ShowDistributableHelp()
{
    const int n = ChosenDocumentNumber;
    const std::string path = HelpFileOfPreparedDocument(DistributableHeader.HelpFile(n), ProgramFolder());
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        SetMessageParam(1, path);
        ShowMessageBox(LoadMessageText(374), 4, true);
        return;
    }
    TAddHelpDlg dialog(QApplication::activeWindow());
    dialog.helpFile = path;
    dialog.topic = DistributableHeader.DocumentName(n);
    dialog.listing = true;
    dialog.SetupWindow();
    dialog.setWindowTitle(qt::ToQString(DistributableHeader.DocumentName(n)));
    if (!dialog.shownOutside)
        dialog.exec();
}

} // namespace kav
