// Tolerances: the stop criteria of every iteration and the step settings of
// equation-based integrals, on two pages.
#pragma once

#include <QDialog>

#include <string>

#include "solver/tolerances.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;

namespace kav {

class TStopCritDlg : public QDialog {
    Q_OBJECT
public:
    explicit TStopCritDlg(QWidget* parent = nullptr);

    QTabBar* TabSet;
    QStackedWidget* Notebook;
    QLineEdit* Iters;
    QLineEdit* RelResid;
    QLineEdit* ChgVars;
    QLineEdit* Elapsed;
    QRadioButton* FixedRB;
    QSpinBox* FixedEdit;
    QRadioButton* VariableRB;
    QSpinBox* IntervalEdit;
    QGroupBox* VaryGroup;
    QSpinBox* MinEdit;
    QSpinBox* MaxEdit;
    QLineEdit* HalveEdit;
    QLineEdit* DoubleEdit;
    QPushButton* OKBtn;
    QPushButton* Store;
    QPushButton* CancelBtn;

    // Set by GetV when a field did not read.
    bool errorMark = false;

    void FormActivate();
    // Reads the fields in order, storing each at once; the first bad one
    // stops it (beep, its text selected).
    void GetV();
    void OKBtnClick();
    void StoreClick();
    void CancelBtnClick();
    void FixedRBClick();
    void VariableRBClick();

    // The page shown when the dialog opens next.
    static inline int RememberedTab = 0;

protected:
    void done(int result) override;

private:
    TStopCriteriaRec saved_;
    // A field refused: the error mark, its page shown, the message (message
    // 2 for a text that is not a number when message is empty), the focus.
    void Bad(QLineEdit* field, const std::string& message = {});
};

} // namespace kav
