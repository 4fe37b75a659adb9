// The Debug window (kind 11): why a problem cannot be solved, in the three
// modes of the engine's TDebugView. Created when first needed; released when
// closed or when the results go stale.
#pragma once

#include "solver/debug_window.h"
#include "windows/ui/gform.h"
#include "windows/ui/text_area.h"

#include <QImage>

namespace kav {

class TDebugForm : public TGForm {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);
    ~TDebugForm() override;

    TDebugView view;
    TTextArea* Area = nullptr;

    // The window's picture as the screen shows it (tests).
    QImage Picture();
    // A press at a client point of the drawing area (button 0 left, 1 middle, 2 right).
    void MouseDownAt(int button, int x, int y);

    // Goes on the next pass of the event loop; the problem is forgotten now,
    // so that a calculation made before that pass keeps its own.
    void ReleaseLater();

protected:
    void FormActivate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Draw(QPainter& painter);
    bool released_ = false;
    bool KeyDown(QKeyEvent* event);
};

// Installs the Debug window's creation and release into the solver and the
// problem reset; the window is made inside the main window's area.
void InstallDebugWindow(class QMdiArea* area);

} // namespace kav
