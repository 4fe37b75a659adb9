// The Calculation Progress dialog on the screen: it draws what the engine's
// TProgressDlg decided (platform::ProgressView); its Abort button stops the
// calculation and its Continue button ends the summary wait.
#pragma once

#include "platform/services.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace kav {

class TProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit TProgressWindow(QWidget* parent = nullptr);

    QLabel* SubProgram;
    QLabel* Summary;
    QLabel* BlockL;
    QLabel* BlockV;
    QLabel* IterLabel;
    QLabel* LabelRight;
    QLabel* FuncCalls;
    QLabel* FuncCallsV;
    QLabel* TimeV;
    QLabel* seconds;
    QLabel* Residual;
    QLabel* residualV;
    QLabel* VarChange;
    QLabel* VarChangeV;
    QLabel* MinMaxVar;
    QLabel* MinMaxVal;
    QPushButton* Abort;
    QPushButton* Continue;
    QTableWidget* Grid;
    QLabel* GridLabel1;
    QLabel* GridLabel2;

    // Shows the view (the dialog is shown when hidden).
    void ShowView(const platform::ProgressView& view);
    // How many times the dialog was redrawn with a view.
    int redraws = 0;

    void AbortClick();
    void ContinueClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kav
