// Constants: the named constants with their values and units in the current
// unit system. Paste puts a constant's name into the Equations window, Add
// defines a new one, Store writes the list to the user's constants file, and
// Done (Cancel after an Add) undoes the additions and sort orders of this opening.
#pragma once

#include "variables/constants.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace kav {

class TNewConstDlg;

class TConstantDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConstantDlg(QWidget* parent = nullptr);
    ~TConstantDlg() override;

    QTableWidget* Grid;
    QPushButton* PasteBtn;
    QPushButton* AddBtn;
    QPushButton* CancelBtn;  // "Done", "Cancel" after an Add
    QPushButton* StoreBtn;

    void FormCreate();
    void GridMouseDown(int column);  // a click in the heading row
    void PasteBtnClick();
    void AddBtnClick();
    void CancelBtnClick();
    void StoreBtnClick();
    void FillGrid();

    // Stands in for the New Constant dialog in tests: fills it and returns
    // whether it closed with OK.
    static inline bool (*runNewConstant)(TNewConstDlg& dialog) = nullptr;

protected:
    void reject() override;

private:
    ConstantListState backup_;
    int lastSortedColumn_ = 1;
    // Kept from the last closing for the next opening.
    static inline int savedWidth_ = 0, savedHeight_ = 0;
    static inline int savedColumns_[3] = {0, 0, 0};
};

} // namespace kav
