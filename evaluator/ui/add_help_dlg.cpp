/*
 * Reads help or listing text from a file and shows it, or a list of warnings, in a read-only memo.
 * ReadRoutineHelp and ReadFileListingText do the file work without touching widgets; the dialog
 * turns their results into memo text, a message box or a call to the desktop. For help and
 * listings, SetupWindow reads topic, helpFile and listing, plus topicBlocks and joinLines for
 * routine help, so they must be set before it runs. For warnings, SetupForWarnings comes first and
 * SetWarnings second, because the former clears the memo.
 */
#include "evaluator/ui/add_help_dlg.h"

#include "documents/file_io.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "runtime/byte_record.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "runtime/text_encoding.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kav {

namespace {

// Accepts the mark at offset 0 or 1. The 31 byte minimum covers the header that precedes the text
// count; each probe also checks the size before it indexes.
bool IsLibraryHeader(const std::vector<std::uint8_t>& bytes)
{
    auto at = [&](std::size_t offset) {
        return bytes.size() >= offset + 4 && bytes[offset] == '$' && bytes[offset + 1] == 'S' &&
               bytes[offset + 2] == 'B' && bytes[offset + 3] == '1';
    };
    return bytes.size() >= 31 && (at(0) || at(1));
}

// The text appended piece by piece, as the help reader builds it.
class HelpBuffer {
public:
    // An empty piece becomes a paragraph break, and a piece with a leading space starts on a new
    // line.
    void Append(const std::string& piece)
    {
        if (piece.empty()) {
            Add("\r\n\r\n");
            return;
        }
        if (piece[0] == ' ')
            Add("\r\n");
        Add(piece);
    }
    // Characters beyond kHelpBufferSize are dropped silently, so callers can go on adding without
    // checking for room.
    void Add(const std::string& s)
    {
        for (char c : s)
            if (text.size() < kHelpBufferSize)
                text += c;
    }
    std::string text;
};

// Takes both CRLF and LF line ends. A final line without a line end is kept if it has text, while
// a closing line end adds no extra empty line.
std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : content) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

// Returns false, leaving text as it was, when the file can't be read or a library header is cut
// off before its text count.
bool ReadFileListingText(const std::string& file, std::string& text)
{
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!ReadWholeFile(file, bytes, code))
        return false;
    std::size_t from = 0;
    std::size_t length = bytes.size();
    if (IsLibraryHeader(bytes)) {
        if (bytes.size() < 35)
            return false;
        // A 4 byte little-endian count follows the 31 header bytes, so the text starts at 35. The
        // count is held to what the file has: in a 100 byte file a count of 500 gives 65 bytes,
        // and a negative one gives 0.
        const std::int32_t stored = GetI32LE(bytes.data() + 31);
        from = 35;
        length = stored < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(stored), bytes.size() - from);
    }
    length = std::min(length, kHelpBufferSize);
    text.assign(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
    // The listing ends at the first zero byte, whatever follows it.
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    return true;
}

// The tests run in a fixed order: no usable text, then the two kinds meant for an outside viewer,
// then the size limit, then the text itself. The kinds come before the limit so that a large HTML
// file is still opened outside instead of being reported as too large.
RoutineHelp ReadRoutineHelp(const std::string& file, const std::string& topic, bool topicBlocks, bool joinLines)
{
    RoutineHelp help;
    std::error_code ec;
    help.size = std::filesystem::exists(file, ec) ? std::filesystem::file_size(file, ec) : 0;
    std::string content;
    FileError error;
    const bool opened = !file.empty() && ReadRegularFile(file, kTextFileLimit, content, error);
    // A routine without a help file (or with an empty one) says so rather
    // than showing an empty box.
    if (!opened || content.find_first_not_of(" \t\r\n") == std::string::npos) {
        help.text = "No help is available for " + topic + ".";
        return help;
    }
    if (content.size() >= 2 && content[0] == '?' && content[1] == '_') {
        help.kind = 1;
        return help;
    }
    const std::vector<std::string> lines = SplitLines(content);
    // An HTML file is known by a line among the first five that starts with <HTM, leading spaces
    // and case ignored, so a few lines may come before the tag.
    for (std::size_t i = 0; i < lines.size() && i < 5; ++i) {
        std::string upper = UpperCase(lines[i]);
        upper.erase(0, upper.find_first_not_of(' ') == std::string::npos ? upper.size() : upper.find_first_not_of(' '));
        if (upper.rfind("<HTM", 0) == 0) {
            help.kind = 2;
            return help;
        }
    }
    if (help.size > kHelpBufferSize) {
        help.tooLarge = true;
        return help;
    }
    // Without topic blocks the whole file is the help, with its line ends kept; joinLines has no
    // effect here.
    if (!topicBlocks) {
        help.text = content.substr(0, kHelpBufferSize);
        return help;
    }
    HelpBuffer buffer;
    const std::string upperTopic = UpperCase(topic);
    std::size_t i = 0;
    bool found = false;
    for (; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A block opens with {$ and the topic, compared without case as a prefix of what follows.
        // The rest of that line is the first piece of text: " text" after the topic goes through
        // Append and so begins on a new line.
        const std::size_t open = line.find("{$");
        if (open == std::string::npos)
            continue;
        const std::string rest = line.substr(open + 2);
        if (UpperCase(rest).rfind(upperTopic, 0) == 0) {
            found = true;
            const std::string first = rest.substr(topic.size());
            if (!first.empty())
                buffer.Append(first);
            ++i;
            break;
        }
    }
    if (!found) {
        help.text = "Help has not been provided for " + topic + ".";
        return help;
    }
    // Copies up to the closing brace, keeping the text before it; a block without one runs to the
    // end of the file.
    for (; i < lines.size(); ++i) {
        std::string line = lines[i];
        const std::size_t close = line.find('}');
        const bool last = close != std::string::npos;
        if (last)
            line.resize(close);
        if (line.empty()) {
            buffer.Append("");
        } else {
            // The added space keeps words apart when lines are joined, with two after a full stop:
            // "Returns x." and "See y" become "Returns x.  See y ".
            if (line.back() != ' ')
                line += line.back() == '.' ? "  " : " ";
            buffer.Add(line);
            if (!joinLines)
                buffer.Add("\r\n");
        }
        if (last)
            break;
    }
    help.text = buffer.text;
    return help;
}

// The widgets get the dialog as their parent, which deletes them. The memo holds a placeholder
// until one of the setup methods replaces it.
TAddHelpDlg::TAddHelpDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddHelpDlg"));
    setWindowTitle(QStringLiteral("Help"));
    HelpMemo = new QPlainTextEdit(this);
    HelpMemo->setReadOnly(true);
    QFont memoFont = HelpMemo->font();
    memoFont.setPointSize(11);
    HelpMemo->setFont(memoFont);
    HelpMemo->setPlainText(QStringLiteral("Help is not available for this subject"));
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CopyB = new QPushButton(QStringLiteral("Copy"), this);
    CopyB->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    buttons->addWidget(CopyB);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HelpMemo);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CopyB, &QPushButton::clicked, this, &TAddHelpDlg::CopyBClick);
    // Copy is enabled just while text is selected, so a click can't replace the clipboard with
    // nothing.
    connect(HelpMemo, &QPlainTextEdit::selectionChanged, this,
            [this] { CopyB->setEnabled(HelpMemo->textCursor().hasSelection()); });
    resize(560, 360);
}

// Wrapping is off so that each warning keeps to one line; long ones are reached with the
// horizontal scroll bar.
void TAddHelpDlg::SetupForWarnings()
{
    setWindowTitle(QStringLiteral("Warnings"));
    HelpMemo->clear();
    HelpMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    HelpMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    HelpMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Replaces the memo's text, so the full list must be passed each time.
void TAddHelpDlg::SetWarnings(const std::vector<std::string>& lines)
{
    QStringList list;
    for (const std::string& line : lines)
        list << qt::ToQString(line);
    HelpMemo->setPlainText(list.join(QLatin1Char('\n')));
}

// Sets the wrap mode again, which lets a dialog last set up for warnings show help.
void TAddHelpDlg::SetupWindow()
{
    HelpMemo->clear();
    HelpMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    HelpMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (listing)
        ShowFileListing();
    else
        ShowRoutineHelp();
}

void TAddHelpDlg::ShowFileListing()
{
    setWindowTitle(qt::ToQString("Listing of " + topic));
    std::string text;
    // On failure the memo stays empty, as SetupWindow has just cleared it.
    if (!ReadFileListingText(helpFile, text)) {
        ShowMessageBox("Error in reading " + helpFile, 0, true);
        return;
    }
    QString q = qt::ToQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    HelpMemo->setPlainText(q);
}

// shownOutside is reset on each call and set when the file goes to the desktop, even if opening it
// fails, which gives just a beep. In that case the memo stays empty.
void TAddHelpDlg::ShowRoutineHelp()
{
    shownOutside = false;
    setWindowTitle(qt::ToQString("Help for " + topic));
    const RoutineHelp help = ReadRoutineHelp(helpFile, topic, topicBlocks, joinLines);
    if (help.kind != 0) {
        // The desktop's viewer stands in for the old help viewer and the browser.
        shownOutside = true;
        if (!platform::Current().desktop->OpenDocument(helpFile))
            SoundBeep();
        return;
    }
    // The message takes the file's size and the limit as its two parameters; no part of the text
    // is shown.
    if (help.tooLarge) {
        SetMessageParam(1, std::to_string(help.size));
        SetMessageParam(2, std::to_string(kHelpBufferSize));
        ShowMessageBox(LoadMessageText(409), 1, false);
        return;
    }
    QString q = qt::ToQString(help.text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    HelpMemo->setPlainText(q);
}

void TAddHelpDlg::CopyBClick()
{
    // Qt separates the paragraphs of selectedText with U+2029, which other programs may not take
    // as a line end, so it becomes a newline.
    const QString selected = HelpMemo->textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n'));
    QGuiApplication::clipboard()->setText(selected);
}

// Adds nothing to the base handling; the layout made in the constructor resizes the memo and
// buttons.
void TAddHelpDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
}

} // namespace kav
