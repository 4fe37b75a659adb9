// The dialogs of the diagram windows: the text item dialog with its strings
// sub-dialog, the plot, link, help and Calculate button dialogs, the
// hot-area dialog, the align dialog; and the few services the buttons start
// (help pages, outside programs, printing).
#pragma once

#include "diagram/diagram_records.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace kav {

class TDiagramForm;

enum class ButtonDialogResult { OK, Cancel, Delete };

struct PlotButtonValues {
    int plotNumber = 0;  // 1-based, 0 none
    std::string caption;
    bool showBitmap = true;
};
struct LinkButtonValues {
    std::string caption;
    std::string target;
    int image = 0;       // 0 to 27
    int linkKind = -1;   // 1 to 5; outside 0..10 a new button
};
struct HelpButtonValues {
    std::string caption;
    std::string helpFile;
    bool showBitmap = true;
};
struct CalcButtonValues {
    std::string caption;
    int action = 0;  // 0 Solve, 1 Solve Table, 2 Min/Max, 3 Min/Max Table
    bool showBitmap = true;
    bool skipConfirmations = false;
    int tableChoice = 0;
};

class TDiagPlotButtonDlg : public QDialog {
    Q_OBJECT
public:
    TDiagPlotButtonDlg(QWidget* parent, PlotButtonValues& values);
    QLineEdit* Edit1;
    QCheckBox* ShowBitmapB;
    QComboBox* PlotNameList;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    void FormActivate();
    void OKBtnClick();

private:
    PlotButtonValues& values_;
};

class TDiagLinkButtonDlg : public QDialog {
    Q_OBJECT
public:
    TDiagLinkButtonDlg(QWidget* parent, LinkButtonValues& values);
    ~TDiagLinkButtonDlg() override;
    QLineEdit* Edit1;
    QComboBox* ImageBox;
    QRadioButton* ExternalRB;
    QLineEdit* ExternalEdit;
    QPushButton* BrowseExt;
    QRadioButton* OpenKAVRB;
    QLineEdit* OpenKAVEdit;
    QPushButton* BrowseKAV;
    QRadioButton* DistributableRB;
    QSpinBox* DistribEdit;
    QRadioButton* ChildWindowRB;
    QComboBox* ChildNameList;
    QRadioButton* PlayRB;
    QLineEdit* MacroInfoEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    void FormActivate();
    void RadioClick(int kind);
    void BrowseExtClick();
    void OKBtnClick();

private:
    LinkButtonValues& values_;
};

class THelpButtonInfoDlg : public QDialog {
    Q_OBJECT
public:
    THelpButtonInfoDlg(QWidget* parent, HelpButtonValues& values);
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;
    QPushButton* Browse;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    void FormActivate();
    void Edit2Change();
    void BrowseClick();
    void OKBtnClick();
    void DeleteBtnClick();

private:
    HelpButtonValues& values_;
};

class TCalcButtonDlg : public QDialog {
    Q_OBJECT
public:
    TCalcButtonDlg(QWidget* parent, CalcButtonValues& values);
    ~TCalcButtonDlg() override;
    QLineEdit* Edit1;
    QCheckBox* ShowBitmapB;
    QRadioButton* RadioButton[4];
    QComboBox* TableIDBox;
    QCheckBox* SkipConfirmsCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    void FormActivate();
    void RadioButton1Click(int tag);
    void OKBtnClick();
    bool actionFlags[5] = {};

private:
    CalcButtonValues& values_;
};

class TModifyHotAreaDlg : public QDialog {
    Q_OBJECT
public:
    TModifyHotAreaDlg(QWidget* parent, int hotArea);
    QLineEdit* NameBox;
    QCheckBox* EnabledRB;
    QLineEdit* LeftBox;
    QLineEdit* TopBox;
    QLineEdit* WidthBox;
    QLineEdit* HeightBox;
    QComboBox* AccessedFromBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* Delete;
    void FormActivate();
    void OKBtnClick();
    void DeleteClick();
    bool deleted = false;

private:
    int hotArea_;
};

// The strings a drop-down offers, one per line.
class TGetDiagramStrings : public QDialog {
    Q_OBJECT
public:
    TGetDiagramStrings(QWidget* parent, const std::string& variableName, const std::vector<std::string>& strings);
    QPlainTextEdit* theChoices;
    std::vector<std::string> Strings() const;
};

class TDiagTextDlg : public QDialog {
    Q_OBJECT
public:
    // position: the item edited (-1 for a new one); multiple: change every
    // selected item of the window.
    TDiagTextDlg(TDiagramForm& target, int position, bool multiple);
    ~TDiagTextDlg() override;

    QRadioButton* TextRB;
    QRadioButton* InputRB;
    QRadioButton* OutputRB;
    QGroupBox* TypeGroup;
    QCheckBox* ShowVarNameB;
    QCheckBox* ShowUnitsB;
    QLabel* textL;
    QLineEdit* TextEdit;
    QPushButton* EditButton;
    QCheckBox* DrawSubsB;
    QLabel* TabLabel;
    QSpinBox* TabEdit;
    QGroupBox* VariableList;
    QListWidget* ListBox1;
    QCheckBox* HideArrayVarsCB;
    QComboBox* SFontBox;
    QLineEdit* SizeV;
    QPushButton* TextColorBox;
    QPushButton* FillColorBox;
    QCheckBox* OpaqueBox;
    QCheckBox* FrameBox;
    QCheckBox* BoldBox;
    QCheckBox* ItalicBox;
    QCheckBox* UnderlineBox;
    QRadioButton* HorizontalB;
    QRadioButton* VerticalB;
    QGroupBox* PositionBox;
    QSpinBox* LeftEdit;
    QSpinBox* TopEdit;
    QGroupBox* TextFormatBox;
    QPushButton* SubscriptB;
    QPushButton* SuperscriptB;
    QPushButton* Symbol1B;
    QPushButton* Symbol2B;
    QPushButton* Symbol3B;
    QWidget* SymbolGrid;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* DeleteBtn;
    QPushButton* Apply;

    // The item being edited (list position) and whether OK went through.
    int Item() const { return item_; }
    bool Accepted() const { return accepted_; }

    void FormActivate();
    void FillList();
    void SetStringList();
    void TypeClick(int kind);
    void EditStrings();
    void InsertSymbol(int tag, int cell);
    bool OKBtnClick();
    void ApplyClick();
    void DeleteBtnClick();
    void CancelBtnClick();
    // Selects the variable of that name in the list (tests and macros).
    bool ChooseVariable(const std::string& name);
    // Sets the drop-down's strings as the Edit sub-dialog would.
    void SetStrings(const std::vector<std::string>& strings);

private:
    void LoadItem();
    bool TakeSize();
    int SelectedVariable() const;
    void FormDestroy();
    TDiagramTextRec& Rec();

    TDiagramForm& target_;
    int item_ = -1;
    bool multiple_ = false;
    bool newItem_ = false;
    bool blank_ = false;
    bool accepted_ = false;
    int firstKind_ = 0;
    int tabShown_ = 0;
    int symbolTag_ = 0;
    std::uint32_t textColour_ = 0, fillColour_ = 0xFFFFFF;
    std::vector<TDiagramTextRec> copy_;
    TDiagramTextRec before_;
    std::vector<std::string> strings_;
    bool stringsSet_ = false;
};

// Runs a dialog modally (the program's modal flag set) and returns its result.
int RunModal(QDialog& dialog);

ButtonDialogResult RunPlotButtonDialog(TDiagramForm& form, PlotButtonValues& values);
ButtonDialogResult RunLinkButtonDialog(TDiagramForm& form, LinkButtonValues& values);
ButtonDialogResult RunHelpButtonDialog(TDiagramForm& form, HelpButtonValues& values);
ButtonDialogResult RunCalcButtonDialog(TDiagramForm& form, CalcButtonValues& values);
enum class HotAreaDialogResult { Cancelled, Changed, Deleted };
HotAreaDialogResult RunHotAreaDialog(TDiagramForm& form, int hotArea);
// The text item dialog; true when it changed the list.
bool RunDiagramTextDialog(TDiagramForm& form, int position, bool multiple);
// Horizontal and vertical alignment choices (0 none, 1..4).
bool RunAlignDialog(int itemCount, int& horizontal, int& vertical);
// The line or box dialog of a selected drawn object (the plot window's, on
// the window's objects); false when cancelled.
bool EditObjectItem(TDiagramForm& form, TObjectItemRec& object);
// The help-text window with a help file.
void ShowDiagramHelpFile(TDiagramForm& form, const std::string& path, const std::string& title);
// Starts a program named by a link button as an argument list (never
// through a shell). The name is resolved through the include path first; a
// program file that the user did not name or agree to in this session is
// started only after the user agrees to that very file (the question names
// it), and a different file under the same name is asked about again.
void StartLinkedProgram(const std::string& target);
// What a target resolves to, as the file it is (its real path, device,
// inode, size and time of change); resolved receives the path found.
std::string LinkedProgramIdentity(const std::string& target, std::string& resolved);
// The program files the user named in the link dialog or agreed to start
// this session, by identity.
inline std::vector<std::string> TrustedProgramTargets;
// Prints a diagram window into the print job at the engine's current line
// (TDiagramForm.Print): shrunk to fit the page when larger, centred across it.
void PrintDiagramWindow(TDiagramForm& form);
// Registers the diagram windows with the Print dialog's job (window kind 7):
// the main window and each child window, chosen by their print flags.
void InstallDiagramPrintSource();

} // namespace kav
