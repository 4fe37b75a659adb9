// Default Variable Information: the guess, limits, display format and units
// that new variables take by the first letter of their name, A to Z. OK and
// Store carry each changed part into the used variables of that letter.
#pragma once

#include "variables/default_var_info.h"

#include <QDialog>

class QMenu;
class QPushButton;
class QTableWidget;

namespace kav {

class LiveEditDelegate;

class TDVarInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TDVarInfoDlg(QWidget* parent = nullptr);

    QTableWidget* Grid;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* Store;
    QPushButton* LoadBTN;
    QMenu* StyleMenu;
    QMenu* DigitMenu;

    void FormActivate();
    void OKBtnClick();
    void CancelBtnClick();
    void StoreClick();
    void LoadBTNClick();
    // A press at a cell (mouse or test): the pending-cell rule, then the
    // format or digit menu for columns 4 and 5.
    void GridMouseDown(int row, int column);
    // The text typed into a cell, as the in-place editor hands it on.
    void CellTextChanged(int row, int column, const std::string& text);

    // The cell whose text was no number, or column -1.
    int pendingRow = 0;
    int pendingColumn = -1;
    // What the test of a menu chooses instead of a user (nullptr: the menu pops up).
    static inline QAction* (*chooseMenuItem)(QMenu& menu) = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    TDefaultVarInfoTable cancelCopy_;
    LiveEditDelegate* delegate_ = nullptr;

    void FillRow(int row);
    void Refresh();
    // OK's and Store's work: false when a cell holds no number.
    bool Apply();
    void Finished();
};

} // namespace kav
