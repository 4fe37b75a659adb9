// The Insert/Modify Array dialog: the elements of a one- or two-dimensional
// array typed into a grid and written into the Equations window as a block of
// element equations between two comment lines; opened again on the same
// array it shows the known values and replaces the old block.
#pragma once

#include "windows/insert_array.h"

#include <QDialog>
#include <QRect>

#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace kav {

class TOwnerDrawMemo;

class TInsertArrayDlg : public QDialog {
    Q_OBJECT
public:
    // memo: the Equations editor the block goes into.
    explicit TInsertArrayDlg(TOwnerDrawMemo* memo, QWidget* parent = nullptr);

    QComboBox* ArrayNameList = nullptr;
    QLineEdit* RowEdit = nullptr;
    QLineEdit* ColEdit = nullptr;
    QToolButton* SpinRowUp = nullptr;
    QToolButton* SpinRowDown = nullptr;
    QToolButton* SpinColUp = nullptr;
    QToolButton* SpinColDown = nullptr;
    QPushButton* CopyButton = nullptr;
    QPushButton* PasteButton = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* Cancel = nullptr;

    // Remembered while the program runs: the last array name, and where the
    // dialog was when OK was last pressed.
    static inline std::string RememberedName;
    static inline QRect RememberedGeometry;

    static constexpr const char* kPlaceholder = "-> Enter Array Name";

    void FormActivate();
    void ArrayNameListChange();
    void ArrayNameListExit();
    void SpinRowUpClick();
    void SpinRowDownClick();
    void SpinColUpClick();
    void SpinColDownClick();
    void RowEditChange();
    void ColEditChange();
    void FormResize();
    void CopyButtonClick();
    void PasteButtonClick();
    void OKBtnClick();
    void LoadArrayValues();
    void LabelArrayGrid();
    void CopyArrayCells();
    void PasteArrayCells();

    // The grid's content.
    ArrayGrid Cells() const;
    void SetGridSize(int rows, int columns);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TOwnerDrawMemo* memo_;
    bool loading_ = false;
    void UpdateButtons();
};

} // namespace kav
