// The About box, also the splash window while start-up loads the user library.
#pragma once

#include <QDialog>

class QEventLoop;
class QLabel;
class QPushButton;

namespace kav {

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* ProductName;
    QLabel* Credits;
    QLabel* Version;
    QLabel* MemoryLine;
    // The three further text lines: the splash lines of a distributable
    // program, KAV's own lines otherwise.
    QLabel* TextLines[3];
    QLabel* LoadingLabel;
    QPushButton* OKButton;

    // Shows "Loading user library... " and loads it unless Ctrl is held.
    void ReadExternals();
    // Waits for a key (Ctrl not held) or a click on OK.
    void WaitEvent();
    // Ends the wait as a key does (a command of another program arrived).
    void EndWait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop* wait_ = nullptr;
};

} // namespace kav
