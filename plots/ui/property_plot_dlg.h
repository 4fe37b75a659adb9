// The Property Plot Information dialog and the Contour Plot Setup dialog:
// each shows the state of its engine part (plots/property_plot.h,
// plots/contour_setup.h) and hands the user's choices back to it.
#pragma once

#include "plots/contour_setup.h"
#include "plots/property_plot.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace kav {

class TPropPlotDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPropPlotDlg(QWidget* parent = nullptr);

    PropertyPlotDialog engine;

    QListWidget* ListBox1;
    QPushButton* FluidInfo;
    QGroupBox* TypeGroup;
    std::array<QRadioButton*, 7> TypeButtons{};  // by PlotType; none for the chart (4)
    QGroupBox *GroupBox1, *GroupBox2;
    // By group (0 first, 1 second) and position 1..6.
    std::array<std::array<QCheckBox*, 7>, 2> Boxes{};
    std::array<std::array<QLabel*, 7>, 2> Captions{};
    std::array<std::array<QLineEdit*, 7>, 2> Edits{};
    std::array<std::array<QLabel*, 7>, 2> UnitLabels{};
    QCheckBox* doQualityB;
    QGroupBox *PressureGB, *TemperatureGB;
    QLineEdit *PressureV, *TLowEB, *THighEB;
    QLabel *PressureUnits, *TempUnits1, *TempUnits2;
    QCheckBox* MollierCB;
    QPushButton *OKBtn, *CancelBtn, *HelpBtn;

    void FormActivate();
    void ListBox1Click();
    void TypeClick(std::uint8_t type);
    void FluidInfoClick();
    void OKBtnClick();

    // Engine state to controls and back.
    void Show();
    void Read();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool showing_ = false;
};

class TContourSetup : public QDialog {
    Q_OBJECT
public:
    explicit TContourSetup(QWidget* parent = nullptr);

    ContourSetup setup;

    QLineEdit* TitleEdit;
    QComboBox *WhichTableBox, *TableIDBox;
    QRadioButton *ColumnsRB, *TableRB;
    QListWidget *ListBoxX, *ListBoxY, *ListBoxZ;
    QWidget *GroupRowBox, *RowBox2D, *ColBox2D;
    QSpinBox *SpinFirst, *SpinLast;
    QLineEdit *FirstRow2D, *LastRow2D, *FirstCol2D, *LastCol2D;
    QLineEdit *MinXV, *MaxXV, *IntervalVX, *MinYV, *MaxYV, *IntervalVY, *MinZV, *MaxZV, *IntervalVZ;
    QLabel *IntervalXLabel, *IntervalYLabel;
    QRadioButton *LinearX, *LogX, *LinearY, *LogY;
    QComboBox *XStylebox, *XDigitBox, *YStyleBox, *YDigitBox;
    QCheckBox *GridX, *GridY;
    QRadioButton *LinesB, *BandsB;
    QCheckBox* LegendBox;
    QSlider *SmoothIndic, *ResolutionInd;
    QWidget* ProgressPanel;
    QProgressBar* ProgressBar;
    QPushButton *AbortBtn, *OKBtn, *CancelBtn;
    bool AbortRequested = false;

    void FormActivate();
    void WhichTableBoxChange();
    void TableIDBoxChange();
    void ColumnsRBClick();
    void TableRBClick();
    void BandsBClick();
    void LinesBClick();
    void LogClick(int axis);
    // Proposes the range of axis 1 (X), 2 (Y) or 3 (the contour variable).
    void MinMax(int axis);
    void OKBtnClick();
    void AbortBtnClick();
    ContourSetupFields Fields() const;

private:
    void FillTabs();
    void FillLists(bool keepX);
    void SetRows();
    void Focus(ContourField field);
    std::vector<int> kinds_;
    bool filling_ = false;
    bool fillingLists_ = false;
};

// Connects the Contour Plot and Property Plot commands of the Plots menu
// and the tool bar.
class TKAV_D;
void InstallContourAndPropertyPlotCommands(TKAV_D& main);

} // namespace kav
