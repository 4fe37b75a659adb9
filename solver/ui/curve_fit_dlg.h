// "Curve Fit Plotted Data": one curve of the current plot, the family (a
// polynomial of order 0 to 6, exponential, power, logarithmic or an equation
// typed with a0 ... a9), the names of X and Y, the typeset model; "Fit",
// "Stats", then "Plot" adds the fitted curve (and its equation as a text
// item) to the plot and may copy the equation to the clipboard.
#pragma once

#include "solver/curve_fit.h"

#include <QDialog>
#include <QWidget>

#include <string>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kav {

class TCurveFitDlg;
class TOrderBox;
struct TCurveRec;

// The typeset equation of the model or of the fit.
class TEquationBox : public QWidget {
    Q_OBJECT
public:
    explicit TEquationBox(TCurveFitDlg& dialog, QWidget* parent = nullptr);
    // Cleared to the button face until the next paint draws the equation.
    bool cleared = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TCurveFitDlg& dialog_;
};

class TCurveFitDlg : public QDialog, public TCurveFitState {
    Q_OBJECT
public:
    explicit TCurveFitDlg(QWidget* parent = nullptr);
    ~TCurveFitDlg() override;

    QListWidget* ListBox;
    QRadioButton* PolyB;
    QRadioButton* ExpoB;
    QRadioButton* PowerB;
    QRadioButton* LogB;
    QRadioButton* UserB;
    TOrderBox* PaintDIG;
    QToolButton* SpinUp;
    QToolButton* SpinDown;
    QLineEdit* XName;
    QLineEdit* YName;
    QCheckBox* LegendBox;
    QCheckBox* CopyBox;
    TEquationBox* PaintEqn;
    QPlainTextEdit* UserEqn;
    QPushButton* OKBtn;
    QPushButton* StatsBtn;
    QPushButton* CancelBtn;

    std::uint8_t PlotMode = 0;
    std::uint8_t ClipboardMode = 0;
    std::string PromptBefore = "Enter your equation here in the form ";
    std::string PromptAfter = " The coefficients which are to be determined must be represented as a0, a1, a2, ... a6.";
    // The curve whose points are fitted (an entry of the current plot's list), or none.
    TCurveRec* SelectedCurve = nullptr;

    void FormActivate();
    void ListBoxClick();
    void PolyBClick();
    void ExpoBClick();
    void PowerBClick();
    void LogBClick();
    void UserBClick();
    void SpinDIGUpClick();
    void SpinDIGDownClick();
    void XNameChange();
    void YNameChange();
    void UserEqnChange();
    void StatsBtnClick();
    void OKBtnClick();

    void ClearEqn();
    void CheckMyButton(int tag);
    void GetSelectedPlotPtr();
    void GetAxisNames();
    void SetFit();
    void SetPlot();
    // The equation for the box (values: with the fitted coefficients) or,
    // in clipboard mode, copied as text.
    void MakeEqn(bool values);
    // Draws the equation text with its sub- and superscripts in the box.
    void DrawText(class QPainter& painter, const std::string& text, const QColor& colour);
    void CopytoClip();
    // Adds the fitted curve to the plot; false when none was added.
    bool MakePlot();
    void doCurveFit();

    // The dialog open while the Curve Fit command runs (the guess and
    // statistics dialogs read its fit state).
    static inline TCurveFitDlg* Open = nullptr;
    // Stands in for the guess dialog in tests; unset, the dialog is shown.
    static inline bool (*runGuessDialog)(TCurveFitDlg& dialog) = nullptr;

private:
    void FamilyChosen(std::int32_t kind);
    void PlaceEquationText(std::int16_t curveNumber);
    bool changing_ = false;
};

// The Curve Fit command (Plots menu): with a plot, the dialog over it.
void CurveFit1Click();

} // namespace kav
