// Textbook files (.TXB): File > Load Textbook adds a menu named after the
// book with one item per chapter; a chapter's item shows the problem index,
// and the problem chosen there is opened like a document, its help file
// reachable from the Help menu.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

namespace kav {

class TKAV_D;

// One problem of a chapter, as a line of the index keeps it.
struct TextbookEntry {
    std::string title;
    std::string documentFile;
    std::string helpFile;
    std::string fourth;
};

// A textbook file's menu caption and chapters; false (and the message
// shown) when the format number is not 1 or the file cannot be read.
struct TextbookMenu {
    std::string caption;
    std::vector<std::string> chapters;
};
bool ReadTextbookMenu(const std::string& path, TextbookMenu& menu);
// The three heading lines and the problems of chapter (1-based). A line
// without its first two "|" stops the reading with message 421.
struct TextbookChapter {
    std::string headings[3];
    std::vector<TextbookEntry> entries;
    bool malformed = false;
};
TextbookChapter ReadTextbookChapter(const std::string& path, int chapter);
// A name used as it stands (a leading "/" or "\", or a drive letter) or
// taken from the textbook's folder.
std::string TextbookFilePath(const std::string& folder, const std::string& name);

class TIndexDlg : public QDialog {
    Q_OBJECT
public:
    TIndexDlg(const std::string& textbookFile, int chapter, QWidget* parent = nullptr);

    QLabel* Heading[3];
    QListWidget* theList;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;

    // Filled by OK.
    std::string ChosenDocument;
    std::string ChosenTitle;
    std::string ChosenHelpFile;   // found beside the textbook (enables Help)
    std::string ChosenEntryHelp;  // as the entry names it

    void FormActivate();
    void theListClick();
    void theListDblClick();
    void OKBtnClick();
    void HelpBtnClick();
    // The selected line, -1 without one.
    int ChosenRow() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool activated_ = false;
    std::string textbookFile_;
    std::string folder_;
    int chapter_;
    std::vector<TextbookEntry> entries_;
};

// The textbook that the user library scan finds.
void InstallTextbookHook();
void InstallTextbookCommands(TKAV_D& main);
// File > Load Textbook, and the menu built from a file.
void LoadTextbook1Click();
void AddTextBookMenu(const std::string& path);
void TextBookItemClick(int chapter);
void doTextBookHelp();
// The textbook menu of the main window, nullptr without one.
QMenu* TextbookMenuItem();

} // namespace kav
