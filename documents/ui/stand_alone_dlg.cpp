#include "documents/ui/stand_alone_dlg.h"

#include "documents/file_io.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/files.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace kav {

namespace fs = std::filesystem;

namespace {

const char* const kFlagCaptions[kPreparedDocumentFlags] = {
    "Equations Window visible",
    "Equations Window read-only",
    "Formatted Equations Window visible",
    "Diagram Window foremost at startup",
    "Maximize windows",
    "Allow access to Table menu",
    "Allow access to Plot menu",
    "Allow access to Lookup table",
    "Adjust Diagram Windows to Fit Screen",
};

QLineEdit* LabeledEdit(QGridLayout* grid, int row, const char* caption)
{
    auto* edit = new QLineEdit;
    grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

std::string MenuTextOf(const std::string& path)
{
    std::string name = fs::path(path).filename().string();
    const std::string ext = fs::path(name).extension().string();
    if (ext.size() == 4 && (ext == ".KAV" || ext == ".kav" || ext == ".Kav"))
        name.erase(name.size() - 4);
    return name;
}

} // namespace

std::vector<std::string> TStdAloneMsgDlg::NoticeLines()
{
    return {
        "The external files in the list below were either read in automatically from",
        "the USERLIB subdirectory, loaded with the Load Library command, or ",
        "called by KAV as external Lookup Table files.  If any of the KAV files that",
        "are to be included in your Distributable program reference these external ",
        "files, you must include them on the disk with the Distributable program.  ",
        "External property data, functions, procedures, and modules must be placed ",
        "in a USERLIB subdirectory so that they will be automatically loaded when ",
        "the Distributable program starts.  Note also:",
        "",
        "1.  The Distributable program is too large to fit on a single floppy disk unless",
        "      it is compressed.  Many installation programs provide automatic file",
        "      compression.  The WISE program used to install KAV will allow the",
        "      Distributable program and all external files to easily fit on one disk.",
        "",
        "2.   KAV automatically loads from the USERLIB subdirectory all external ",
        "      property data files having filename extensions of .MHE and .IDG and all",
        "      external functions, procedures, and modules with filename extensions of ",
        "      .LIB, .DLP, .DLF, and .FDL.  You can disable the automatic loading of ",
        "      files from the USERLIB subdirectory by holding the Ctrl key down when ",
        "      KAV is started.  Run all of the KAV files that you intend to include in a",
        "      Distributable program after loading KAV in this manner to determine",
        "      which external files may be needed.",
    };
}

std::vector<std::string> TStdAloneMsgDlg::NoticeParagraphs()
{
    std::vector<std::string> paragraphs;
    bool open = false;
    for (const std::string& line : NoticeLines()) {
        const std::size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) {
            open = false;
            continue;
        }
        std::string text = line.substr(open ? first : 0);
        text.erase(text.find_last_not_of(' ') + 1);
        if (open)
            paragraphs.back() += " " + text;
        else
            paragraphs.push_back(text);
        open = true;
    }
    return paragraphs;
}

TStdAloneMsgDlg::TStdAloneMsgDlg(QWidget* parent, const std::vector<std::string>& files) : QDialog(parent)
{
    setObjectName(QStringLiteral("StdAloneMsgDlg"));
    setWindowTitle(QStringLiteral("Notice!"));
    setProperty("helpContext", 187);
    resize(402, 294);
    auto* layout = new QVBoxLayout(this);
    Notice = new QTextEdit;
    Notice->setReadOnly(true);
    Notice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Notice->setLineWrapMode(QTextEdit::WidgetWidth);
    // One paragraph per paragraph, wrapped by the box; the numbered notes
    // hang their lines under their text.
    QTextCursor cursor(Notice->document());
    const QFontMetrics metrics(Notice->font());
    const std::vector<std::string> paragraphs = NoticeParagraphs();
    for (std::size_t k = 0; k < paragraphs.size(); ++k) {
        QTextBlockFormat block;
        block.setBottomMargin(metrics.height() / 2.0);
        std::string text = paragraphs[k];
        const std::size_t dot = text.find('.');
        if (dot != std::string::npos && dot > 0 && text.find_first_not_of("0123456789") == dot) {
            const std::size_t body = text.find_first_not_of(' ', dot + 1);
            text = text.substr(0, dot + 1) + "  " + text.substr(body == std::string::npos ? text.size() : body);
            const double indent = metrics.horizontalAdvance(qt::ToQString(text.substr(0, dot + 3)));
            block.setLeftMargin(indent);
            block.setTextIndent(-indent);
        }
        if (k == 0)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block);
        cursor.insertText(qt::ToQString(text));
    }
    // The notice is read from its start.
    Notice->moveCursor(QTextCursor::Start);
    layout->addWidget(Notice, 3);
    FileList = new QListWidget;
    for (const std::string& f : files)
        FileList->addItem(qt::ToQString(f));
    layout->addWidget(FileList, 2);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    OKBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TStandAloneDlg::TStandAloneDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("StandAloneDlg"));
    setWindowTitle(QStringLiteral("Distributable Program Setup"));
    setProperty("helpContext", 187);
    auto* layout = new QVBoxLayout(this);

    TabSet = new QTabBar;
    TabSet->addTab(QStringLiteral("Startup"));
    for (int n = 1; n <= kMaxPreparedDocuments; ++n)
        TabSet->addTab(QStringLiteral("File %1").arg(n));
    layout->addWidget(TabSet);
    Notebook = new QStackedWidget;
    layout->addWidget(Notebook);
    connect(TabSet, &QTabBar::currentChanged, Notebook, &QStackedWidget::setCurrentIndex);

    auto* startup = new QWidget;
    auto* grid = new QGridLayout(startup);
    ExeName = LabeledEdit(grid, 0, "EXE Name");
    ShowMessage = new QCheckBox(QStringLiteral("Display following message at startup"));
    grid->addWidget(ShowMessage, 1, 0, 1, 2);
    StartupMessage = new QPlainTextEdit;
    grid->addWidget(StartupMessage, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Splash screen message")), 3, 0, 1, 2);
    const DistributableSetup defaults;
    for (int k = 0; k < 3; ++k) {
        Splash[static_cast<std::size_t>(k)] = new QLineEdit(qt::ToQString(defaults.splash[static_cast<std::size_t>(k)]));
        Splash[static_cast<std::size_t>(k)]->setMaxLength(80);
        grid->addWidget(Splash[static_cast<std::size_t>(k)], 4 + k, 0, 1, 2);
    }
    Notebook->addWidget(startup);
    connect(StartupMessage, &QPlainTextEdit::textChanged, this, [this] {
        // At most 1024 characters; typing checks the box.
        const QString text = StartupMessage->toPlainText();
        if (text.size() > 1023) {
            StartupMessage->setPlainText(text.left(1023));
            return;
        }
        if (StartupMessage->hasFocus())
            ShowMessage->setChecked(true);
    });

    for (int n = 0; n < kMaxPreparedDocuments; ++n) {
        Page& p = Pages[static_cast<std::size_t>(n)];
        auto* page = new QWidget;
        auto* g = new QGridLayout(page);
        p.FileName = LabeledEdit(g, 0, "File name");
        p.HelpFile = LabeledEdit(g, 1, "Help file");
        p.MenuText = LabeledEdit(g, 2, "Menu text");
        // The fields hold whole paths, however deep the documents lie: the
        // written program keeps only the document's name and the help file's
        // path beside it.
        p.MenuText->setMaxLength(128);
        for (int f = 0; f < kPreparedDocumentFlags; ++f) {
            auto* box = new QCheckBox(QString::fromLatin1(kFlagCaptions[f]));
            box->setChecked(defaults.pages[0].flags[static_cast<std::size_t>(f)]);
            p.Flags[static_cast<std::size_t>(f)] = box;
            g->addWidget(box, 3 + f, 0, 1, 2);
        }
        p.Flags[pfFitDiagrams]->setEnabled(false);
        connect(p.Flags[pfMaximize], &QCheckBox::toggled, this, [this, n] { MaximizeClick(n); });
        for (QLineEdit* e : {p.FileName, p.HelpFile})
            e->installEventFilter(this);
        Notebook->addWidget(page);
    }
    ExeName->installEventFilter(this);
    StartupMessage->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    SaveMdiBtn = new QToolButton;
    SaveMdiBtn->setText(QStringLiteral("Save"));
    SaveMdiBtn->setToolTip(QStringLiteral("Save Make Distributable Information File"));
    LoadMdiBtn = new QToolButton;
    LoadMdiBtn->setText(QStringLiteral("Load"));
    LoadMdiBtn->setToolTip(QStringLiteral("Load Make Distributable Information File."));
    BrowseBtn = new QPushButton(QStringLiteral("Browse"));
    BrowseBtn->setEnabled(false);
    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(SaveMdiBtn);
    buttons->addWidget(LoadMdiBtn);
    buttons->addStretch();
    buttons->addWidget(BrowseBtn);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(BrowseBtn, &QPushButton::clicked, this, &TStandAloneDlg::BrowseBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TStandAloneDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SaveMdiBtn, &QToolButton::clicked, this, &TStandAloneDlg::SaveMdiClick);
    connect(LoadMdiBtn, &QToolButton::clicked, this, &TStandAloneDlg::LoadMdiClick);
}

bool TStandAloneDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // Browse serves the file-name and help-file fields; focus elsewhere
        // (but on Browse itself) disables it.
        lastField_ = nullptr;
        for (const Page& p : Pages)
            if (watched == p.FileName || watched == p.HelpFile)
                lastField_ = static_cast<QLineEdit*>(watched);
        BrowseBtn->setEnabled(lastField_ != nullptr);
    }
    return QDialog::eventFilter(watched, event);
}

void TStandAloneDlg::MaximizeClick(int page)
{
    Page& p = Pages[static_cast<std::size_t>(page)];
    const bool on = p.Flags[pfMaximize]->isChecked();
    p.Flags[pfFitDiagrams]->setEnabled(on);
    if (!on)
        p.Flags[pfFitDiagrams]->setChecked(false);
}

void TStandAloneDlg::FormActivate(const std::string& documentPath)
{
    if (documentPath.empty())
        return;
    ExeName->setText(qt::ToQString(ProposedExeName(documentPath)));
    Pages[0].FileName->setText(qt::ToQString(documentPath));
    Pages[0].HelpFile->clear();
    Pages[0].MenuText->setText(qt::ToQString(MenuTextOf(documentPath)));
}

DistributableSetup TStandAloneDlg::Setup() const
{
    DistributableSetup s;
    s.exeName = qt::FromQString(ExeName->text());
    s.showMessage = ShowMessage->isChecked();
    s.message = qt::FromQString(StartupMessage->toPlainText());
    for (std::size_t k = 0; k < 3; ++k)
        s.splash[k] = qt::FromQString(Splash[k]->text());
    for (std::size_t n = 0; n < Pages.size(); ++n) {
        s.pages[n].fileName = qt::FromQString(Pages[n].FileName->text());
        s.pages[n].helpFile = qt::FromQString(Pages[n].HelpFile->text());
        s.pages[n].menuText = qt::FromQString(Pages[n].MenuText->text());
        for (std::size_t f = 0; f < kPreparedDocumentFlags; ++f)
            s.pages[n].flags[f] = Pages[n].Flags[f]->isChecked();
    }
    return s;
}

void TStandAloneDlg::SetSetup(const DistributableSetup& s)
{
    ExeName->setText(qt::ToQString(s.exeName));
    StartupMessage->setPlainText(qt::ToQString(s.message));
    ShowMessage->setChecked(s.showMessage);
    for (std::size_t k = 0; k < 3; ++k)
        Splash[k]->setText(qt::ToQString(s.splash[k]));
    for (std::size_t n = 0; n < Pages.size(); ++n) {
        Pages[n].FileName->setText(qt::ToQString(s.pages[n].fileName));
        Pages[n].HelpFile->setText(qt::ToQString(s.pages[n].helpFile));
        Pages[n].MenuText->setText(qt::ToQString(s.pages[n].menuText));
        for (std::size_t f = 0; f < kPreparedDocumentFlags; ++f)
            Pages[n].Flags[f]->setChecked(s.pages[n].flags[f]);
        MaximizeClick(static_cast<int>(n));
        if (s.pages[n].flags[pfMaximize])
            Pages[n].Flags[pfFitDiagrams]->setChecked(s.pages[n].flags[pfFitDiagrams]);
    }
}

void TStandAloneDlg::BrowseBtnClick()
{
    if (!lastField_)
        return;
    platform::FileDialogs* dialogs = platform::Current().fileDialogs;
    if (!dialogs)
        return;
    int page = 0;
    bool helpField = false;
    for (std::size_t n = 0; n < Pages.size(); ++n) {
        if (lastField_ == Pages[n].FileName)
            page = static_cast<int>(n);
        if (lastField_ == Pages[n].HelpFile) {
            page = static_cast<int>(n);
            helpField = true;
        }
    }
    platform::FileDialogRequest request;
    request.fileName = qt::FromQString(lastField_->text());
    request.filter = helpField ? "Help files (.HLP)|*.HLP|Text files (.TXT)|*.TXT|HTML files (.HTM)|*.HTM"
                               : "KAV files (.KAV)|*.KAV";
    const platform::FileDialogResult chosen = dialogs->ChooseOpen(request);
    if (chosen.paths.empty())
        return;
    const std::string path = chosen.paths.front();
    AddIncludeDirectory(fs::path(path).parent_path().string());
    if (helpField) {
        lastField_->setText(qt::ToQString(RelativeHelpPath(path)));
    } else {
        lastField_->setText(qt::ToQString(path));
        Pages[static_cast<std::size_t>(page)].MenuText->setText(qt::ToQString(MenuTextOf(path)));
    }
}

void TStandAloneDlg::OKBtnClick()
{
    std::string exe = qt::FromQString(ExeName->text().trimmed());
    if (exe.empty() || !CompleteExeName(exe)) {
        ShowMessageBox(LoadMessageText(420), 0, true);
        TabSet->setCurrentIndex(0);
        ExeName->setFocus();
        return;
    }
    exe = fs::absolute(exe).string();
    ExeName->setText(qt::ToQString(exe));

    TStdAloneMsgDlg notice(this, ExternalFilesInUse());
    int answer = QDialog::Rejected;
    if (noticeAboutToShow) {
        noticeAboutToShow(notice);
        answer = notice.result();
    } else {
        answer = notice.exec();
    }
    if (answer != QDialog::Accepted)
        return;

    platform::CalculationHost* host = platform::Current().host;
    host->SetBusyCursor(platform::BusyCursor::Hourglass);
    FileError failure;
    const bool written = WriteDistributableProgram(Setup(), programFile, failure);
    host->SetBusyCursor(platform::BusyCursor::Normal);
    if (!written) {
        if (ErrorNumber == 374)
            ShowMessageBox(LoadMessageText(374), 0, true);
        else
            ReportFileError(Setup().exeName, failure, true);
        ErrorNumber = 0;
        return;
    }
    accept();
}

void TStandAloneDlg::SaveMdiClick()
{
    platform::FileDialogs* dialogs = platform::Current().fileDialogs;
    if (!dialogs)
        return;
    platform::FileDialogRequest request;
    request.title = "Save Make Distributable Information File";
    request.filter = "Make Distributable Info (.MDI)|*.MDI";
    request.defaultExtension = "MDI";
    request.overwritePrompt = true;
    const platform::FileDialogResult chosen = dialogs->ChooseSave(request);
    if (chosen.paths.empty())
        return;
    int code = 0;
    if (!WriteFileAtomically(chosen.paths.front(), EncodeMdiFile(Setup()), code))
        ReportIOError(code);
}

void TStandAloneDlg::LoadMdiClick()
{
    platform::FileDialogs* dialogs = platform::Current().fileDialogs;
    if (!dialogs)
        return;
    platform::FileDialogRequest request;
    request.title = "Load Make Distributable Information File.";
    request.filter = "Make Distributable Information File(.MDI)|*.MDI";
    const platform::FileDialogResult chosen = dialogs->ChooseOpen(request);
    if (chosen.paths.empty())
        return;
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!ReadWholeFile(chosen.paths.front(), bytes, code)) {
        ReportIOError(code);
        return;
    }
    DistributableSetup setup;
    if (!DecodeMdiFile(bytes, setup)) {
        ReportIOError(100);  // shorter than its header
        return;
    }
    SetSetup(setup);
}

void MakeDistributableProgram(QWidget* parent, const std::string& documentPath)
{
    TStandAloneDlg dialog(parent);
    dialog.programFile = RunningProgramFile();
    dialog.FormActivate(documentPath);
    dialog.exec();
}

} // namespace kav
