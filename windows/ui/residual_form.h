// The Residuals window (kind 3): each equation's block and residuals in the
// order of solving; a double or right click selects the equation in the
// Equations window; Find, Copy.
#pragma once

#include "windows/residual_view.h"
#include "windows/ui/gform.h"
#include "windows/ui/text_area.h"

#include <QImage>

namespace kav {

class TResidualForm : public TGForm {
    Q_OBJECT
public:
    explicit TResidualForm(QWidget* parent = nullptr);

    TResidualView view;
    TTextArea* Area = nullptr;

    // The tab-separated text of every listed equation to the clipboard.
    void CopytoClip();
    void EditCopy() override;
    void cmCopy() { CopytoClip(); }
    // Selects the equation drawn on the clicked line in the Equations window.
    void JumptoEqns();
    // The search of the Find form and of Next.
    void Find(const std::string& text, bool fromLastMatch, bool& firstSearch, bool wholeWord, bool matchCase);
    // After the Preferences dialog.
    void ResetDisplay();
    // The window's picture as the screen shows it (tests).
    QImage Picture();
    void ForgetProblemRecords(bool wholeProblem) override { view.ForgetRecords(wholeProblem); }

protected:
    void FormActivate() override;
    void FormDeactivate();
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl pressed or let go anywhere repaints the window: its colours are off
    // only while Ctrl is held (a window opened with Ctrl+R gets them back).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Draw(QPainter& painter);
    bool KeyDown(QKeyEvent* event);
};

} // namespace kav
