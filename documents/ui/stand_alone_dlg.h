// Make Distributable Program: the setup dialog (TStandAloneDlg, "Distributable
// Program Setup") with its Startup page and five file pages, and the notice
// that lists the external files a distributable program may need
// (TStdAloneMsgDlg, "Notice!").
#pragma once

#include "documents/distributable.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextEdit;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kav {

class TStdAloneMsgDlg : public QDialog {
    Q_OBJECT
public:
    TStdAloneMsgDlg(QWidget* parent, const std::vector<std::string>& files);
    QTextEdit* Notice = nullptr;
    QListWidget* FileList = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The notice as it was written, line by line.
    static std::vector<std::string> NoticeLines();
    // The notice as the box shows it: the lines of each paragraph joined, so
    // that the box wraps them to its width; empty lines part the paragraphs.
    static std::vector<std::string> NoticeParagraphs();
};

class TStandAloneDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStandAloneDlg(QWidget* parent = nullptr);

    // The Startup page.
    QLineEdit* ExeName = nullptr;
    QCheckBox* ShowMessage = nullptr;
    QPlainTextEdit* StartupMessage = nullptr;
    std::array<QLineEdit*, 3> Splash{};
    // The five file pages.
    struct Page {
        QLineEdit* FileName = nullptr;
        QLineEdit* HelpFile = nullptr;
        QLineEdit* MenuText = nullptr;
        std::array<QCheckBox*, kPreparedDocumentFlags> Flags{};
    };
    std::array<Page, kMaxPreparedDocuments> Pages;
    QTabBar* TabSet = nullptr;
    QStackedWidget* Notebook = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QToolButton* SaveMdiBtn = nullptr;
    QToolButton* LoadMdiBtn = nullptr;

    // Where the program is copied from (the running program file).
    std::string programFile;
    // Seen by tests: the notice before it runs (they press its buttons).
    std::function<void(TStdAloneMsgDlg&)> noticeAboutToShow;

    // The open document's names: the EXE name, File 1's name and menu text.
    void FormActivate(const std::string& documentPath);
    DistributableSetup Setup() const;
    void SetSetup(const DistributableSetup& setup);
    void BrowseBtnClick();
    void OKBtnClick();
    void SaveMdiClick();
    void LoadMdiClick();
    void MaximizeClick(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* lastField_ = nullptr;  // the file-name or help-file field Browse serves
};

// The command of the File menu.
void MakeDistributableProgram(QWidget* parent, const std::string& documentPath);

} // namespace kav
