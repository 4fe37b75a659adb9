/*
 * Reads a textbook file twice over: once for its caption and chapter titles, which become a menu,
 * and again for the problems of a chapter each time that chapter's item is clicked. The problem
 * picked in the dialog is then read through CommandHooks, compiled quietly unless Ctrl is held,
 * and its help file gets an item in the Help menu. The book's path, the menu, the help file and
 * the added Help items are kept in file-level variables, so the path must be set before a chapter
 * item can work. The install functions tie this to the File menu and to the hook that loads a
 * textbook by path.
 */
#include "shell/ui/textbook.h"

#include "compiler/problem_model.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/files.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"
#include "shell/ui/main_window.h"
#include "solver/solver_state.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kav {
namespace {

// The loaded textbook and the problem opened from it.
std::string TextbookFileName;
// Guarded: they go with the main window.
QPointer<QMenu> TheTextbookMenu;
// Path and title that doTextBookHelp reads when the Help item is clicked, since that item's
// handler captures nothing. The path is empty when the chosen problem names no help file.
std::string TextbookHelpFile;
std::string TextbookHelpTitle;
// The Help menu's items that the textbook added.
std::vector<QPointer<QAction>> AddedHelpItems;

// Removes blanks and tabs at the front only; a line of nothing but these becomes empty, as substr
// at the line's length is allowed.
std::string StripLeading(const std::string& line)
{
    std::size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    return line.substr(start);
}

std::string StripBoth(const std::string& line)
{
    std::string s = StripLeading(line);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Appends to lines without clearing it, so callers pass an empty vector. A carriage return at a
// line's end is dropped, so files with CR LF endings parse like those with LF. On failure lines is
// left as it was.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string contents;
    FileError error;
    if (!ReadRegularFile(path, kTextFileLimit, contents, error))
        return false;
    std::istringstream in(contents);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// The result ends in exactly the "/" that TextbookFilePath needs to join a name to it:
// "/books/heat.txb" gives "/books/", and a file in the root keeps the single "/".
std::string FolderWithSeparator(const std::string& file)
{
    std::string folder = std::filesystem::path(file).parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// The name as given wins over the include-file search. The error_code overload makes an unreadable
// path count as not found instead of throwing.
bool FileFound(const std::string& name, std::string& found)
{
    std::error_code ec;
    if (std::filesystem::is_regular_file(name, ec)) {
        found = name;
        return true;
    }
    return FindIncludeFile(name, found);
}

// The guarded pointers turn null when the main window has already destroyed its actions, so those
// are skipped. Each remaining action leaves the menu at once, while deleteLater destroys it back
// in the event loop.
void RemoveAddedHelpItems()
{
    for (const QPointer<QAction>& a : AddedHelpItems) {
        if (!a)
            continue;
        if (KAV_D && KAV_D->Help1)
            KAV_D->Help1->removeAction(a);
        a->deleteLater();
    }
    AddedHelpItems.clear();
}

void ShowHelpText(const std::string& file, const std::string& title)
{
    TAddHelpDlg dialog(KAV_D);
    dialog.helpFile = file;
    dialog.topic = title;
    // The dialog's fields must be set before SetupWindow, which may show the help outside the
    // dialog; shownOutside then tells that there is nothing to run here.
    dialog.topicBlocks = false;
    dialog.listing = false;
    dialog.SetupWindow();
    if (!dialog.shownOutside) {
        ModalDialogOpen = true;
        dialog.exec();
        ModalDialogOpen = false;
    }
}

} // namespace

std::string TextbookFilePath(const std::string& folder, const std::string& name)
{
    // An empty name stays empty rather than becoming the folder itself: callers test for empty to
    // learn that a problem has no help file.
    if (name.empty())
        return name;
    const bool asItStands = name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':');
    return asItStands ? name : folder + name;
}

bool ReadTextbookMenu(const std::string& path, TextbookMenu& menu)
{
    std::vector<std::string> lines;
    if (!ReadLines(path, lines) || lines.size() < 2) {
        ShowMessageBox(LoadMessageText(394), 0, true);
        return false;
    }
    menu.caption = StripBoth(lines[0]);
    const std::string format = StripBoth(lines[1]);
    if (format != "1") {
        ShowMessageBox(LoadMessageText(394), 0, true);
        return false;
    }
    menu.chapters.clear();
    for (std::size_t i = 6; i < lines.size(); ++i) {
        const std::string line = StripBoth(lines[i]);
        if (!line.empty() && line[0] == '>')
            menu.chapters.push_back(line.substr(1));
    }
    return true;
}

// An unreadable file gives an empty result without a message, and a chapter number beyond the last
// gives the headings with no entries. Entries read before a malformed line are kept.
TextbookChapter ReadTextbookChapter(const std::string& path, int chapter)
{
    TextbookChapter result;
    std::vector<std::string> lines;
    if (!ReadLines(path, lines))
        return result;
    // The headings sit at indexes 3 to 5, just before the chapters; a shorter file leaves the rest
    // of them empty.
    for (int k = 0; k < 3; ++k)
        if (static_cast<std::size_t>(3 + k) < lines.size())
            result.headings[k] = lines[static_cast<std::size_t>(3 + k)];
    std::size_t i = 6;
    int count = 0;
    // Because i advances before the test, it ends just past the wanted chapter's ">" line. For
    // chapter 2 the loop stops after the second such line, and the entries start at the next one.
    while (i < lines.size() && count < chapter) {
        const std::string line = StripLeading(lines[i++]);
        if (!line.empty() && line[0] == '>')
            ++count;
    }
    if (count < chapter)
        return result;
    for (; i < lines.size(); ++i) {
        const std::string line = StripLeading(lines[i]);
        // Empty lines and those starting with ";" are skipped, so neither counts as malformed.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '>')
            break;
        // For "Pump|p1.x|p1.h|n|" the bars are at 4, 9, 14 and 16: the title is the first 4
        // characters, the document the 4 from index 5, the help file the 4 from index 10, and
        // fourth is "n". A field is taken only when a bar closes it, so "Pump|p1.x|p1.h" has no
        // help file.
        const std::size_t first = line.find('|');
        const std::size_t second = first == std::string::npos ? first : line.find('|', first + 1);
        if (second == std::string::npos) {
            SetMessageParam(1, path);
            ShowMessageBox(LoadMessageText(421), 0, true);
            result.malformed = true;
            break;
        }
        TextbookEntry entry;
        entry.title = line.substr(0, first);
        entry.documentFile = line.substr(first + 1, second - first - 1);
        const std::size_t third = line.find('|', second + 1);
        if (third != std::string::npos) {
            entry.helpFile = line.substr(second + 1, third - second - 1);
            const std::size_t fourth = line.find('|', third + 1);
            if (fourth != std::string::npos)
                entry.fourth = line.substr(third + 1, fourth - third - 1);
        }
        result.entries.push_back(entry);
    }
    return result;
}

// ---- the problem index

TIndexDlg::TIndexDlg(const std::string& textbookFile, int chapter, QWidget* parent)
    : QDialog(parent), textbookFile_(textbookFile), chapter_(chapter)
{
    // Only the widgets are built here; the textbook is read in FormActivate, when the dialog is
    // first shown.
    setObjectName(QStringLiteral("IndexDlg"));
    setWindowTitle(QStringLiteral("Select Problem"));
    setProperty("helpContext", 192);
    auto* layout = new QVBoxLayout(this);
    for (QLabel*& heading : Heading) {
        heading = new QLabel(this);
        layout->addWidget(heading);
    }
    Heading[0]->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    theList = new QListWidget(this);
    theList->setMinimumSize(420, 260);
    layout->addWidget(theList);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    HelpBtn = new QPushButton(QStringLiteral("Help"), this);
    for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    OKBtn->setDefault(true);
    connect(theList, &QListWidget::itemSelectionChanged, this, [this] { theListClick(); });
    connect(theList, &QListWidget::itemDoubleClicked, this, [this] { theListDblClick(); });
    // OKBtnClick copies the choice before accept ends exec, so the caller finds the Chosen fields
    // filled.
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, &TIndexDlg::HelpBtnClick);
}

// A dialog can get several show events, for instance when restored after being minimised. The flag
// keeps a later one from refilling the list and losing the selection.
void TIndexDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TIndexDlg::FormActivate()
{
    HelpBtn->setEnabled(false);
    // The chosen document is still empty here, as the caption shows.
    setWindowTitle(qt::ToQString("Select problem from " + ChosenDocument));
    ChosenDocument.clear();
    folder_ = FolderWithSeparator(textbookFile_);
    const TextbookChapter chapter = ReadTextbookChapter(textbookFile_, chapter_);
    for (int k = 0; k < 3; ++k)
        Heading[k]->setText(qt::ToQString(chapter.headings[k]));
    // Entry i is shown in row i; the click handlers index entries_ by row, so the list must keep
    // this order.
    entries_ = chapter.entries;
    // With signals blocked, clearing and filling the list cannot run theListClick halfway through.
    theList->blockSignals(true);
    theList->clear();
    for (const TextbookEntry& e : entries_)
        theList->addItem(qt::ToQString(e.title));
    theList->blockSignals(false);
    OKBtn->setEnabled(false);
    // A chapter with a single problem has it selected already, so Enter opens it.
    if (entries_.size() == 1) {
        theList->setCurrentRow(0);
        theListClick();
        OKBtn->setEnabled(true);
    }
}

// Goes by the selection and not the current row, as an item can be current without being selected.
int TIndexDlg::ChosenRow() const
{
    const QList<QListWidgetItem*> selected = theList->selectedItems();
    return selected.isEmpty() ? -1 : theList->row(selected.first());
}

// Help is switched off and its file cleared first, so that a row without a help file, or with one
// that is not found, does not keep the previous row's.
void TIndexDlg::theListClick()
{
    const int row = ChosenRow();
    OKBtn->setEnabled(row >= 0);
    HelpBtn->setEnabled(false);
    ChosenHelpFile.clear();
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size())
        return;
    const std::string help = entries_[static_cast<std::size_t>(row)].helpFile;
    if (help.empty())
        return;
    std::string found;
    if (FileFound(TextbookFilePath(folder_, help), found)) {
        HelpBtn->setEnabled(true);
        ChosenHelpFile = found;
    }
}

void TIndexDlg::theListDblClick()
{
    if (ChosenRow() < 0)
        return;
    OKBtnClick();
    accept();
}

// Without a valid row the Chosen fields stay as they are. The names are copied as the entry gives
// them; TextBookItemClick adds the folder.
void TIndexDlg::OKBtnClick()
{
    const int row = ChosenRow();
    if (row < 0 || static_cast<std::size_t>(row) >= entries_.size())
        return;
    ChosenTitle = entries_[static_cast<std::size_t>(row)].title;
    ChosenDocument = entries_[static_cast<std::size_t>(row)].documentFile;
    ChosenEntryHelp = entries_[static_cast<std::size_t>(row)].helpFile;
}

// The file is looked up again because it may have gone since the row was selected.
void TIndexDlg::HelpBtnClick()
{
    std::string found;
    if (ChosenHelpFile.empty() || !FileFound(ChosenHelpFile, found))
        return;
    const int row = ChosenRow();
    const QListWidgetItem* item = row >= 0 ? theList->item(row) : nullptr;
    ShowHelpText(found, item ? qt::FromQString(item->text()) : std::string());
}

// ---- the commands

QMenu* TextbookMenuItem()
{
    return TheTextbookMenu;
}

// The former menu and Help items go before the new file is read, so a file that fails to load
// leaves the window without a textbook menu.
void AddTextBookMenu(const std::string& path)
{
    TKAV_D* main = KAV_D;
    if (!main)
        return;
    if (TheTextbookMenu) {
        main->menuBar()->removeAction(TheTextbookMenu->menuAction());
        TheTextbookMenu->deleteLater();
        // Cleared by hand, since deleteLater leaves the guarded pointer set until the event loop
        // destroys the menu.
        TheTextbookMenu = nullptr;
    }
    RemoveAddedHelpItems();
    TextbookMenu menu;
    if (!ReadTextbookMenu(path, menu))
        return;
    TheTextbookMenu = new QMenu(qt::ToQString(menu.caption), main);
    TheTextbookMenu->menuAction()->setCheckable(true);
    TheTextbookMenu->menuAction()->setChecked(true);
    for (std::size_t k = 0; k < menu.chapters.size(); ++k) {
        // Chapters count from 1, so the first item, k = 0, asks for chapter 1. The handler
        // captures this number by value and is dropped with its item.
        const int chapter = static_cast<int>(k) + 1;
        QAction* item = TheTextbookMenu->addAction(qt::ToQString(menu.chapters[k]));
        item->setData(chapter);
        QObject::connect(item, &QAction::triggered, item, [chapter] {
            if (ProgramBusy()) {
                SoundBeep();
                return;
            }
            TextBookItemClick(chapter);
        });
    }
    main->menuBar()->addMenu(TheTextbookMenu);
}

void LoadTextbook1Click()
{
    platform::FileDialogRequest request;
    request.title = "Load Textbook (.TXB) File";
    request.filter = "Textbook file (*.TXB)|*.TXB";
    request.defaultExtension = "TXB";
    const platform::FileDialogResult result = platform::Current().fileDialogs->ChooseOpen(request);
    // A cancelled dialog returns no path and leaves the present textbook in place.
    if (result.paths.empty())
        return;
    const std::string chosen = result.paths.front();
    TextbookFileName = chosen;
    AddIncludeDirectory(std::filesystem::path(chosen).parent_path().string());
    AddTextBookMenu(chosen);
}

void TextBookItemClick(int chapter)
{
    TKAV_D* main = KAV_D;
    if (!main || TextbookFileName.empty())
        return;
    // Copies outlive the dialog, which is destroyed at the end of the inner block, before the
    // document is read.
    std::string document, title, help;
    {
        TIndexDlg dialog(TextbookFileName, chapter, main);
        ModalDialogOpen = true;
        const bool ok = dialog.exec() == QDialog::Accepted;
        ModalDialogOpen = false;
        if (!ok)
            return;
        // Asked only once a problem was accepted, so cancelling the index never raises the
        // question. A refusal stops here with the present document untouched; in distributable
        // mode or during a macro nothing is asked.
        if (!DistributableMode && !MacroRunning && CommandHooks.canClear && !CommandHooks.canClear())
            return;
        document = dialog.ChosenDocument;
        title = dialog.ChosenTitle;
        help = dialog.ChosenEntryHelp;
    }
    const std::string folder = FolderWithSeparator(TextbookFileName);
    document = TextbookFilePath(folder, document);
    LastSolveSucceeded = 0;
    TextbookHelpFile = TextbookFilePath(folder, help);
    std::string found;
    if (!FileFound(document, found)) {
        SetMessageParam(1, document);
        ShowMessageBox(LoadMessageText(374), 2, true);
        return;
    }
    if (!CommandHooks.readDocument) {
        SoundBeep();
        return;
    }
    CommandHooks.readDocument(found);
    // Holding Ctrl opens the problem without compiling it. Otherwise ErrorNumber is zeroed before
    // and after, so that neither an earlier error nor one from this quiet compile stays set.
    if (!platform::Current().keyboard->CtrlHeld()) {
        ErrorNumber = 0;
        if (CommandHooks.compileIfChangedQuietly)
            CommandHooks.compileIfChangedQuietly();
        ErrorNumber = 0;
    }
    // The previous problem's items are removed even when the new one has no help file, so the Help
    // menu never collects items of several problems. The separator is recorded too, to be removed
    // with its item.
    RemoveAddedHelpItems();
    if (!TextbookHelpFile.empty() && main->Help1) {
        AddedHelpItems.push_back(main->Help1->addSeparator());
        TextbookHelpTitle = title;
        QAction* item = main->Help1->addAction(qt::ToQString(LoadMessageText(536) + title));
        QObject::connect(item, &QAction::triggered, item, [] { doTextBookHelp(); });
        AddedHelpItems.push_back(item);
    }
}

// Beeps instead of opening an empty help window when the file has gone since the problem was
// opened.
void doTextBookHelp()
{
    std::error_code ec;
    if (TextbookHelpFile.empty() || !std::filesystem::is_regular_file(TextbookHelpFile, ec)) {
        SoundBeep();
        return;
    }
    ShowHelpText(TextbookHelpFile, TextbookHelpTitle);
}

void InstallTextbookHook()
{
    // A textbook the user library scan finds at start-up opens as Load Textbook opens it.
    CommandHooks.loadTextbook = [](const std::string& path) {
        TextbookFileName = path;
        AddIncludeDirectory(std::filesystem::path(path).parent_path().string());
        AddTextBookMenu(path);
    };
}

// Finds the item by its caption with the "&" mnemonic marks removed, so the File menu must already
// be filled. Call it once per window: a second call would connect a second handler, and one click
// would then ask for a file twice.
void InstallTextbookCommands(TKAV_D& main)
{
    for (QAction* a : main.File1->actions()) {
        QString caption = a->text();
        caption.remove(QLatin1Char('&'));
        if (caption == QStringLiteral("Load Textbook")) {
            a->setEnabled(true);
            QObject::connect(a, &QAction::triggered, a, [] {
                if (ProgramBusy()) {
                    SoundBeep();
                    return;
                }
                LoadTextbook1Click();
            });
        }
    }
}

} // namespace kav
