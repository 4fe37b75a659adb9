// The small stay-on-top "Compiling" window: the line being compiled and an
// Abort button. A click on Abort or a key other than Shift pressed in it
// stops the compile (the engine's TCompiling turns that into error 58).
#pragma once

#include "platform/services.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace kav {

class TCompilingWindow : public QWidget {
    Q_OBJECT
public:
    explicit TCompilingWindow(QWidget* parent = nullptr);

    QLabel* Label1;      // "Compiling line "
    QLabel* LineNumber;
    QPushButton* Abort;

    // Shows the line number, lets pending events run and hands out the first
    // key or Abort click that reached the window since the last look.
    platform::CompilingInput Update(int lineNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    platform::CompilingInput pending_ = platform::CompilingInput::None;
    void Note(platform::CompilingInput input);
};

} // namespace kav
