/*
 * Connects the engine's platform services to Qt: message boxes, the calculation host, key state,
 * clipboard and opening documents. Constructing QtServices puts its members into
 * platform::Current() and sets two application-wide event filters; destroying it puts the earlier
 * services back. One KeyWatcher is shared: its filter records Escape and, while QtHost polls,
 * queues key presses that the host then hands out one at a time. Places that would wait on a
 * person first ask whether one is present, and otherwise write a line to standard error and return
 * a default. File dialogs share a remembered folder kept in this file's static strings.
 */
#include "platform/qt/qt_services.h"

#include "compiler/ui/compiling_window.h"
#include "evaluator/ui/add_help_dlg.h"
#include "platform/qt/qt_text.h"
#include "solver/ui/progress_window.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDesktopServices>
#include <QEventLoop>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <iostream>

namespace kav::qt {
namespace {

// The number is part of the type name, so each private format has its own clipboard entry: format
// 5 becomes "application/x-kav-format-5".
QString PrivateFormatMime(int format)
{
    return QStringLiteral("application/x-kav-format-%1").arg(format);
}

QByteArray ToByteArray(const std::vector<std::uint8_t>& data)
{
    // This QByteArray constructor copies the bytes, so the result stays valid after the vector is
    // gone.
    return QByteArray(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
}

// A new mime object holding everything the clipboard holds now.
QMimeData* CopyOfClipboard()
{
    // A fresh object is needed because the clipboard owns the one it holds and deletes it when
    // another is set. The caller owns this copy until it passes it to setMimeData.
    auto* copy = new QMimeData;
    if (const QMimeData* current = QGuiApplication::clipboard()->mimeData())
        for (const QString& format : current->formats())
            copy->setData(format, current->data(format));
    return copy;
}

} // namespace

QString MessageBoxCaption(int kind)
{
    switch (kind) {
    case 0: case 3: return QStringLiteral("Error");
    case 1: case 5: case 7: return QStringLiteral("Information");
    // Kinds 2, 4 and 6 end here, and so does the Yes/No/Cancel question, although Show gives that
    // one a question icon.
    default: return QStringLiteral("Warning");
    }
}

bool PersonAnswers()
{
    // Asks whichever message service is installed now, so code outside QtMessages follows the same
    // rule as the boxes do.
    return platform::Current().messages->PersonPresent();
}

void SayToNobody(const std::string& text)
{
    QString line = ToQString(text);
    // The CR LF pair goes first so that it becomes two blanks; replacing the single characters
    // first would make four of it.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    line.replace(QLatin1Char('\r'), QStringLiteral("  "));
    line.replace(QLatin1Char('\n'), QStringLiteral("  "));
    std::cerr << "KAV: " << line.trimmed().toStdString() << std::endl;
}

platform::MsgButton AnswerForNobody(const std::string& caption, const std::string& text, int kind)
{
    // The answer of closing the box, its escape button: a save question's
    // Cancel keeps the document (its No would drop the unsaved changes).
    const platform::MsgButton answer = kind == platform::MessageService::kQuestionYesNoCancel
                                           ? platform::MsgButton::Cancel
                                           : platform::HeadlessMessages::DefaultAnswer(kind);
    // An empty caption is left out together with its colon, so that the line does not begin with
    // ": ".
    std::string line = caption.empty() ? text : caption + ": " + text;
    // A box with one button asks nothing; a question says what it took.
    const bool question = kind == 2 || kind == 3 || kind == 5 || kind == 6 || kind == 7 ||
                          kind == platform::MessageService::kQuestionYesNoCancel;
    if (question)
        line += std::string("  (Nobody looks at this copy to answer: it takes \"") +
                (answer == platform::MsgButton::Cancel ? "Cancel" : "No") + "\".)";
    SayToNobody(line);
    return answer;
}

void NoFileChosenForNobody(const std::string& title)
{
    SayToNobody("The file dialog \"" + title + "\" is not shown: nobody looks at this copy to choose a file, and none "
                "was chosen.");
}

void SetPlainText(QMessageBox& box, const QString& text)
{
    // The format is set before the text, so the box never holds this text while it would still
    // guess between plain and rich.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
}

platform::MsgButton QtMessages::ShowBox(const std::string& text, int kind, int helpContext)
{
    return Show(MessageBoxCaption(kind), text, kind, helpContext);
}

platform::MsgButton QtMessages::ShowCaptionedBox(const std::string& caption, const std::string& text, int kind)
{
    return Show(ToQString(caption), text, kind, 0);
}

// Builds the box from its kind, runs it until something other than Help ends it, and translates
// the button into the engine's answer. Both public entry points end here; only ShowBox can pass a
// help context, since the captioned one passes 0.
platform::MsgButton QtMessages::Show(const QString& caption, const std::string& text, int kind, int helpContext)
{
    // Tested before the box is made, so with nobody present neither aboutToShow nor the help
    // handler is called.
    if (!PersonPresent())
        return AnswerForNobody(FromQString(caption), text, kind);
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    SetPlainText(box, ToQString(text));
    switch (kind) {
    case 0: case 3: box.setIcon(QMessageBox::Critical); break;
    case 1: case 5: case 7: box.setIcon(QMessageBox::Information); break;
    case kQuestionYesNoCancel: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::Warning); break;
    }
    // Stays null except for kind 7. "All" is not a standard button, so it has to be recognised by
    // its pointer.
    QAbstractButton* all = nullptr;
    switch (kind) {
    case kQuestionYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case 2:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case 3: case 5: case 6:
        // No escape button is set here: Qt takes the single button with the No role, so Escape
        // answers No. "All" in kind 7 has the Yes role and leaves that unchanged.
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case 7:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        all = box.addButton(QStringLiteral("All"), QMessageBox::YesRole);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        // Escape closes the box as OK does, also beside a Help button.
        box.setEscapeButton(QMessageBox::Ok);
        break;
    }
    QAbstractButton* help = nullptr;
    // Both a positive context and a handler are needed; otherwise the button would have nothing to
    // open.
    if (helpContext > 0 && helpHandler) {
        help = box.addButton(QMessageBox::Help);
        // F1 opens the message's page, as the Help button does, not the index.
        box.setProperty("helpContext", helpContext);
    }
    // Help goes round again with the same box, so aboutToShow is called before each showing and
    // can see one box several times.
    for (;;) {
        if (aboutToShow)
            aboutToShow(box);
        box.exec();
        QAbstractButton* clicked = box.clickedButton();
        if (help && clicked == help) {
            helpHandler(helpContext);
            continue;
        }
        // Must come before the switch: standardButton gives NoButton for an added button, and
        // "All" would then end as the default answer.
        if (all && clicked == all)
            return platform::MsgButton::All;
        switch (box.standardButton(clicked)) {
        case QMessageBox::Ok: return platform::MsgButton::OK;
        case QMessageBox::Cancel: return platform::MsgButton::Cancel;
        case QMessageBox::Yes: return platform::MsgButton::Yes;
        case QMessageBox::No: return platform::MsgButton::No;
        default: break;
        }
        // Closed without a button: the answer that changes nothing.
        return platform::HeadlessMessages::DefaultAnswer(kind);
    }
}

void QtMessages::Beep(int)
{
    QApplication::beep();
}

// Installed on the application object, so it sees events before their receivers do. Escape is
// tracked whether or not keys are being captured; false lets an event go on, true ends it here.
bool KeyWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool escape = key->key() == Qt::Key_Escape;
    if (escape && type == QEvent::KeyPress)
        escapeHeld = true;
    else if (escape && type == QEvent::KeyRelease && !key->isAutoRepeat())
        escapeHeld = false;
    if (!capturing)
        return false;
    // While the calculation polls, keys are taken out of the queue: no widget
    // and no shortcut sees them.
    if (type == QEvent::ShortcutOverride) {
        // Accepting the override tells Qt not to run a shortcut for this key but to deliver it as
        // a key press, which the next branch queues.
        event->accept();
        return true;
    }
    // Repeated presses of a held key are queued too. Releases are swallowed without an entry.
    if (type == QEvent::KeyPress)
        pending.push_back(escape ? platform::KeyMessage::EscapeDown : platform::KeyMessage::OtherKey);
    return true;
}

bool PlainLabels::eventFilter(QObject* watched, QEvent* event)
{
    // Changes just the labels still on AutoText, so a format set explicitly before polishing is
    // kept. Returning false lets the label do its own polishing.
    if (event->type() == QEvent::Polish)
        if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
            label->setTextFormat(Qt::PlainText);
    return false;
}

// Keeps a reference, so the watcher must outlive the host; QtServices declares keyWatcher before
// host for that order.
QtHost::QtHost(KeyWatcher& keys) : keys_(keys) {}

// The windows are made without a parent, so the host deletes them itself. Those not made yet are
// null, which delete accepts.
QtHost::~QtHost()
{
    delete progress_;
    delete compiling_;
    delete help_;
}

void QtHost::ShowProgress(const platform::ProgressView& view)
{
    if (!progress_)
        progress_ = new TProgressWindow;
    progress_->ShowView(view);
    if (progressShown)
        progressShown(*progress_);
}

void QtHost::HideProgress()
{
    if (!progress_)
        return;
    progress_->hide();
    // Deletion waits for the event loop, because this may be called while the window is still
    // handling an event. Clearing the pointer makes the next ShowProgress build a new window and
    // keeps the destructor from deleting this one again.
    progress_->deleteLater();
    progress_ = nullptr;
}

bool QtHost::WaitForEvents(std::uint32_t maxMs)
{
    // Nobody is there to press a button.
    if (!PersonAnswers())
        return false;
    // A timer makes sure the wait ends in time even when nothing happens.
    QTimer timer;
    timer.setSingleShot(true);
    // The cap keeps the value within int and the wait within a minute: 90000 becomes 60000, 250
    // stays 250.
    timer.start(static_cast<int>(std::min<std::uint32_t>(maxMs, 60000)));
    // Sleeps until an event arrives, the timer's among them, so it may return well before maxMs.
    // The result is true whichever event ended the wait.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return true;
}

void QtHost::ShowCompilingWindow(bool shown)
{
    if (shown) {
        // The test is asked for showing only; a request to hide is carried out whatever it would
        // answer. Without a test the window may show.
        if (compilingWindowWanted && !compilingWindowWanted())
            return;
        if (!compiling_)
            compiling_ = new TCompilingWindow;
        compiling_->show();
        compiling_->raise();
    } else if (compiling_) {
        // Hidden but kept, so the next compilation shows the same window again.
        compiling_->hide();
    }
}

platform::CompilingInput QtHost::UpdateCompilingWindow(int lineNumber)
{
    // A window that was never made or is hidden can give no input, and its line number is not
    // updated.
    if (!compiling_ || !compiling_->isVisible())
        return platform::CompilingInput::None;
    return compiling_->Update(lineNumber);
}

// Made on first use and then reused, so callers share one dialog, which the host owns.
TAddHelpDlg* QtHost::HelpDialog()
{
    if (!help_)
        help_ = new TAddHelpDlg;
    return help_;
}

void QtHost::ShowWarnings(const std::vector<std::string>& lines)
{
    // With nobody present each warning becomes its own line on standard error, and the dialog is
    // not even made.
    if (!PersonAnswers()) {
        for (const std::string& line : lines)
            SayToNobody("Warning: " + line);
        return;
    }
    TAddHelpDlg* dialog = HelpDialog();
    dialog->SetupForWarnings();
    dialog->SetWarnings(lines);
    if (warningsShown)
        warningsShown(*dialog);
    dialog->exec();
}

namespace {

// "Text files (.TXT)|*.TXT|..." becomes Qt's "Text files (.TXT) (*.TXT *.txt);;...".
QStringList QtFilters(const std::string& filter)
{
    QStringList parts = ToQString(filter).split(QLatin1Char('|'));
    QStringList filters;
    // Labels and patterns come in pairs; the bound drops a last part without a partner, such as
    // the empty one after a closing bar. "Texts|*.TXT;*.DOC|" gives the one entry "Texts (*.TXT
    // *.txt *.DOC *.doc)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList both;
        for (const QString& pattern : patterns)
            both << pattern << pattern.toLower();
        // A pattern without capitals, such as "*.*", would otherwise stand twice.
        both.removeDuplicates();
        filters << parts[i] + QStringLiteral(" (") + both.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

} // namespace

namespace {
// Empty until a first choice is made, then it takes precedence over the document's folder for the
// rest of the run.
QString lastDialogFolder;
QString documentDialogFolder;
} // namespace

QString DialogStartPath(const QString& given)
{
    const QString folder = !lastDialogFolder.isEmpty() ? lastDialogFolder : documentDialogFolder;
    if (given.isEmpty())
        return folder;
    // With the folder "/home/docs", "a.txt" gives "/home/docs/a.txt", while "sub/a.txt" has a
    // slash and is returned as it is.
    if (given.contains(QLatin1Char('/')) || folder.isEmpty())
        return given;
    return QDir(folder).filePath(given);
}

void RememberDialogChoice(const QString& chosen)
{
    // A cancelled dialog gives an empty path; the folder remembered before stays.
    if (chosen.isEmpty())
        return;
    const QFileInfo info(chosen);
    lastDialogFolder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

void SetDocumentDialogFolder(const QString& folder)
{
    documentDialogFolder = folder;
}

std::string QtHost::ChooseFile(const FileRequest& request)
{
    if (!PersonAnswers()) {
        NoFileChosenForNobody(request.title);
        return {};
    }
    // The replacement's answer is returned directly: no dialog is made and no folder is
    // remembered.
    if (chooseFile)
        return chooseFile(request.name, request.filter);
    const QStringList filters = QtFilters(request.filter);
    QFileDialog dialog(QApplication::activeWindow(), ToQString(request.title));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    // The suffix is wanted bare and in small letters: "*.TXT" becomes "txt".
    QString extension = ToQString(request.defaultExtension);
    extension.remove(QStringLiteral("*"));
    extension.remove(QLatin1Char('.'));
    dialog.setDefaultSuffix(extension.toLower());
    const QString startPath = DialogStartPath(ToQString(request.name));
    const QFileInfo start(startPath);
    if (!startPath.isEmpty()) {
        if (start.isDir())
            dialog.setDirectory(start.absoluteFilePath());
        else {
            dialog.setDirectory(start.absolutePath());
            // A wildcard such as "*.txt" is no file name to preselect; it serves only to find the
            // starting folder.
            if (!start.fileName().contains(QLatin1Char('*')))
                dialog.selectFile(start.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    RememberDialogChoice(dialog.selectedFiles().front());
    return FromQString(dialog.selectedFiles().front());
}

std::string QtHost::ChooseFileToOpen(const std::string& name, const std::string& filter, int filterIndex)
{
    if (!PersonAnswers()) {
        NoFileChosenForNobody("Open");
        return {};
    }
    if (chooseFile)
        return chooseFile(name, filter);
    const QStringList filters = QtFilters(filter);
    // filterIndex counts from 1: 2 picks filters[1]. Zero or a number past the end leaves the
    // string empty, so no filter is asked for.
    QString selected = filterIndex >= 1 && filterIndex <= filters.size() ? filters[filterIndex - 1] : QString();
    const QString chosen = QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(),
                                                        DialogStartPath(ToQString(name)),
                                                        filters.join(QStringLiteral(";;")), &selected);
    RememberDialogChoice(chosen);
    return FromQString(chosen);
}

void QtHost::ProcessPendingMessages()
{
    QCoreApplication::processEvents();
}

// Hands out queued presses first and runs events only when none is left. If one pass takes three
// presses, this call returns the first and the next two calls return the others without running
// events.
platform::KeyMessage QtHost::TakeKeyboardMessage()
{
    if (keys_.pending.empty()) {
        // Capturing is on just for this pass; at other times keys reach the widgets as usual.
        keys_.capturing = true;
        QCoreApplication::processEvents();
        keys_.capturing = false;
    }
    if (keys_.pending.empty())
        return platform::KeyMessage::None;
    const platform::KeyMessage key = keys_.pending.front();
    keys_.pending.pop_front();
    return key;
}

// Qt keeps override cursors on a stack. overridden_ holds this host to one entry: the first busy
// shape pushes, a later one replaces it, and Normal pops it once however many shapes were set.
void QtHost::SetBusyCursor(platform::BusyCursor cursor)
{
    if (cursor == platform::BusyCursor::Normal) {
        if (overridden_)
            QApplication::restoreOverrideCursor();
        overridden_ = false;
        return;
    }
    const QCursor shape(cursor == platform::BusyCursor::Second ? Qt::BusyCursor : Qt::WaitCursor);
    if (overridden_) {
        QApplication::changeOverrideCursor(shape);
    } else {
        QApplication::setOverrideCursor(shape);
        overridden_ = true;
    }
}

bool QtKeyboard::CtrlHeld()
{
    // Asks for the keyboard's state at this moment, not the state at the last handled event, so it
    // is right even while a calculation leaves events waiting. Shift and Alt below work likewise.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

bool QtKeyboard::ShiftHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

bool QtKeyboard::AltHeld()
{
    return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
}

bool QtClipboard::HasText()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// The engine's text has CR LF line ends; the desktop's clipboard LF.
std::string QtClipboard::GetText()
{
    QString text = QGuiApplication::clipboard()->text();
    // Everything is brought to LF before CR LF is put in. Replacing LF directly would turn an
    // existing CR LF into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return FromQString(text);
}

void QtClipboard::SetText(const std::string& text)
{
    QString q = ToQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(q);
}

// Setting clipboard data replaces all of it, so the types go into one object; one call per type
// would leave only the last.
void QtClipboard::SetPictures(const std::map<std::string, std::vector<std::uint8_t>>& byMimeType)
{
    auto* data = new QMimeData;
    for (const auto& [mime, bytes] : byMimeType) {
        data->setData(QString::fromStdString(mime), ToByteArray(bytes));
        // PNG is also offered as a decoded image, for programs that ask for an image and not for
        // bytes of a type.
        if (mime == "image/png")
            data->setImageData(QImage::fromData(ToByteArray(bytes), "PNG"));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

std::vector<std::uint8_t> QtClipboard::GetPicture(const std::string& mimeType)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    QByteArray bytes = data->data(QString::fromStdString(mimeType));
    // A picture put there as an image only, held decoded already: one of
    // this program's. Another program's image is not decoded here, outside
    // the door of pictures from outside: its bytes are asked for by type.
    const bool held = QGuiApplication::clipboard()->ownsClipboard() || data->metaObject() == &QMimeData::staticMetaObject;
    if (bytes.isEmpty() && mimeType == "image/png" && held && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        // The buffer writes straight into bytes, so the encoded PNG is what is returned below.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool QtClipboard::HasPrivate(int format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(PrivateFormatMime(format));
}

// An absent format and one stored with no bytes both give an empty vector; HasPrivate tells them
// apart.
std::vector<std::uint8_t> QtClipboard::GetPrivate(int format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    const QByteArray bytes = data->data(PrivateFormatMime(format));
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtClipboard::SetPrivate(int format, const std::vector<std::uint8_t>& data)
{
    // Adding to a copy keeps what is already there, such as text set just before. Data of the same
    // format number is replaced, and the clipboard then owns the copy.
    QMimeData* copy = CopyOfClipboard();
    copy->setData(PrivateFormatMime(format), ToByteArray(data));
    QGuiApplication::clipboard()->setMimeData(copy);
}

void QtClipboard::Clear()
{
    QGuiApplication::clipboard()->clear();
}

bool QtDesktop::OpenDocument(const std::string& path)
{
    const QString target = ToQString(path);
    // A target with "://" is used as a URL; anything else is a local path, so "/tmp/a.html"
    // becomes a file URL.
    const QUrl url = target.contains(QStringLiteral("://")) ? QUrl(target) : QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

// The present services are saved in the initialiser, before the body overwrites them. Entries not
// assigned here keep their earlier values. The application object must exist already, since the
// filters are installed on it.
QtServices::QtServices() : saved_(platform::Current())
{
    platform::Services& current = platform::Current();
    current.messages = &messages;
    current.host = &host;
    current.clock = &clock;
    current.keyboard = &keyboard;
    current.random = &random;
    current.clipboard = &clipboard;
    current.desktop = &desktop;
    QCoreApplication::instance()->installEventFilter(&keyWatcher);
    QCoreApplication::instance()->installEventFilter(&plainLabels);
}

QtServices::~QtServices()
{
    // The application object may be gone by now, and its filters with it.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(&keyWatcher);
        QCoreApplication::instance()->removeEventFilter(&plainLabels);
    }
    // Done in the body, before the members are destroyed, so Current() does not go on pointing at
    // them. The whole set is restored, which also undoes entries others changed in the meantime.
    platform::Current() = saved_;
}

} // namespace kav::qt
