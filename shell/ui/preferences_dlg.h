// Preferences: the user's display, printing, plotting, editing and program
// options on seven pages. OK writes the current record; Store also writes it
// into the defaults file.
#pragma once

#include "settings/preferences.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTableWidget;

namespace kav {

class TPreferencesDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesDlg(QWidget* parent = nullptr);
    ~TPreferencesDlg() override;

    QTabBar* TabSet;
    QStackedWidget* Notebook;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* Store;

    // Options.
    QCheckBox* AutosaveB;
    QLineEdit* MinuteEd;
    QCheckBox* AllowEqualsB;
    QCheckBox* FunctionValuesB;
    QCheckBox* HideSolutionB;
    QCheckBox* SumRowB;
    QCheckBox* ArraysB;
    QCheckBox* WarningsB;
    QCheckBox* RecentFilesB;
    QCheckBox* SpeedbarB;
    // General.
    QComboBox* FontBox;
    QComboBox* SizeBox;
    // The installed font the chosen font is shown with, and the whole table
    // of the program's font names and the fonts that stand for them here.
    QLabel* FontUsed;
    QTableWidget* FontTable;
    QCheckBox* subscriptsB;
    QComboBox* CalcColorBox;
    QComboBox* CalcStyleBox;
    QComboBox* EnteredColorBox;
    QComboBox* EnteredStyleBox;
    // Equations.
    QComboBox* Comment1ColorBox;
    QComboBox* Comment1StyleBox;
    QComboBox* Comment2ColorBox;
    QComboBox* Comment2StyleBox;
    QComboBox* FunctionCaseBox;
    QComboBox* KeywordCaseBox;
    QCheckBox* WordwrapB;
    QCheckBox* LineBreakB;
    QCheckBox* UniformCaseB;
    // Printer.
    QComboBox* PFontBox;
    QComboBox* PSizeBox;
    QComboBox* SpacingBox;
    QComboBox* PComment1Box;
    QComboBox* PComment2Box;
    QComboBox* PCalcStyleBox;
    QComboBox* PEnteredStyleBox;
    // Plots.
    QLineEdit* PWidth;
    QLineEdit* PHeight;
    QLabel* WidthUnits;
    QLabel* HeightUnits;
    QLineEdit* PlotFontSize;
    QComboBox* PlotFontBox;
    QCheckBox* BoldB;
    QCheckBox* ItalicB;
    QCheckBox* GridB;
    QRadioButton* ThinRB;
    QRadioButton* ThickRB;
    QSpinBox* MajorTick;
    QSpinBox* MinorTick;
    QSpinBox* Resolution;
    QLabel* ResolutionBox;
    QCheckBox* CopyColorB;
    QCheckBox* CopyBitmapB;
    // Complex.
    QCheckBox* ComplexB;
    QRadioButton* IRB;
    QRadioButton* JRB;
    // Directories.
    std::array<QLineEdit*, 3> FolderEdits{};
    std::array<QPushButton*, 3> BrowseButtons{};

    // The plot size in plot units (the edits show it in inches or cm).
    int plotWidth = 0;
    int plotHeight = 0;
    int pixelsPerInch = 96;

    void FormActivate();
    // False (beep, the field selected) when a field does not read.
    bool PWidthExit();
    bool PHeightExit();
    bool PlotFontSizeExit();
    void MinuteEdExit();
    void WordwrapBClick();
    void OKBtnClick();
    void StoreClick();
    // The plot page into the record.
    void ApplyPlotPreferences();
    void ShowPlotSize();
    // FontUsed from the chosen font and size.
    void ShowFontUsed();

    // A folder chooser in place of the shell's; installed by tests.
    static inline std::string (*SelectDirectory)(const std::string& title, const std::string& start) = nullptr;

private:
    PreferencesRec saved_;
    bool ReadLength(QLineEdit* edit, int& plotUnits);
    // The autosave interval, 0 to 999 minutes; refused otherwise.
    bool ReadMinutes(int& minutes);
};

// The windows take the new settings (the Solution and Residuals windows reset
// their layout, the Equations window its font and wrap); installed by the
// main window.
inline void (*PreferencesApplied)() = nullptr;

} // namespace kav
