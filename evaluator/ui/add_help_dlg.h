// One dialog for two purposes: the warnings collected during a calculation
// (offered with message 656 afterwards), and the help text of library and
// external routines (a section of a text file, a whole file, or a page the
// desktop shows).
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace kav {

// The working buffer's size: text beyond it is dropped.
constexpr std::size_t kHelpBufferSize = 196608;

// The text of a library file's help or of a whole file (the listing);
// false with the reason when it cannot be read.
bool ReadFileListingText(const std::string& file, std::string& text);
// The help of a routine from a text file: with topic blocks, the block
// "{$" topic ... "}" (lines joined into paragraphs when joinLines), else the
// whole file. kind tells what the file is: 0 text, 1 a help file of the old
// viewer ("?_"), 2 an HTML page ("<HTM" within its first 5 lines). A file
// larger than the buffer gives message 409 (error set).
struct RoutineHelp {
    int kind = 0;
    std::string text;
    bool tooLarge = false;
    std::uintmax_t size = 0;
};
RoutineHelp ReadRoutineHelp(const std::string& file, const std::string& topic, bool topicBlocks, bool joinLines);

class TAddHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAddHelpDlg(QWidget* parent = nullptr);

    QPlainTextEdit* HelpMemo;
    QPushButton* OKBtn;
    QPushButton* CopyB;

    // Set by the caller before SetupWindow.
    std::string helpFile;
    std::string topic;
    bool topicBlocks = false;
    bool joinLines = false;
    bool shownOutside = false;
    bool listing = false;

    // Caption "Warnings", memo emptied, no word wrap.
    void SetupForWarnings();
    // The warnings of the calculation, one a line.
    void SetWarnings(const std::vector<std::string>& lines);
    void SetupWindow();
    void ShowFileListing();
    void ShowRoutineHelp();
    void CopyBClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kav
