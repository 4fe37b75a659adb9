// Format Selected Variables: the number format, highlight, colours, complex
// form and units of the variable double-clicked in the Solution window,
// carried to every variable selected there.
#pragma once

#include "compiler/problem_model.h"
#include "windows/display_style.h"

#include <QDialog>
#include <QLabel>

#include <vector>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPushButton;

namespace kav {

// A white, framed panel that reports a mouse press.
class TClickPanel : public QLabel {
    Q_OBJECT
public:
    explicit TClickPanel(QWidget* parent = nullptr);
signals:
    void pressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class TFormatSolnDlg : public QDialog {
    Q_OBJECT
public:
    // For variable number `variable` of CurrentModule; the undo list is the
    // Solution window's.
    TFormatSolnDlg(std::int32_t variable, std::vector<FormatUndoEntry>& undoList, QWidget* parent = nullptr);

    QGroupBox* GroupBox1;
    QLabel* FormatL;
    TClickPanel* Stylebox;
    TClickPanel* DigitBox;
    TClickPanel* ComplexStyleBox;
    QLabel* HiliteL;
    TClickPanel* HiliteBox;
    QComboBox* FColorBox;
    QComboBox* BColorBox;
    QLineEdit* Unitstr;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QMenu* StylePopUp;
    QMenu* DigitPopUp;
    QMenu* ComplexStylePopUp;
    QMenu* HilitePopup;

    // The state being edited.
    FormatChoice choice;
    bool complexMode = false;

    void FormActivate();
    void Update();
    void ShowExample();
    void SetKind(std::uint8_t kind);
    void SetDigits(int digits);
    void SetHighlight(int highlight);
    void SetComplexForm(int form);
    void Apply();
    void OKBtnClick();
    // Opens a popup at its panel's top-left corner with the current value checked.
    void OpenPopup(QMenu* menu, QWidget* panel);

private:
    std::int32_t variable_;
    std::vector<FormatUndoEntry>& undoList_;
    TVariableRec snapshot_;
};

} // namespace kav
