// The Function Information dialog: the catalogue browser of the equation
// language. It lists one kind at a time (math functions, property functions
// beside the substances, library routines, external routines), shows an
// example call for the chosen entry, pastes it into the Equations window and
// opens the entry's help. One instance lives as long as the program; the kind
// shown and the items chosen persist from one showing to the next.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kav {

class TOwnerDrawMemo;

class TFuncInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFuncInfoDlg(QWidget* parent = nullptr);

    QRadioButton* Mathfunctions = nullptr;
    QRadioButton* ThermoFunctions = nullptr;
    QRadioButton* Userlibrary = nullptr;
    QRadioButton* Externalfunctions = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* FluidInfo = nullptr;
    QListWidget* ListBox1 = nullptr;
    QListWidget* ListBox2 = nullptr;
    QPushButton* View = nullptr;
    QLineEdit* Example = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    std::int32_t ListKind = 0;
    std::array<std::int32_t, 5> SavedItemIndex{};  // kinds 1..4
    std::int32_t ExternalFunctionItems = 0;
    std::int32_t SavedSubstanceIndex = 0;
    std::string ViewFile;

    // The Equations editor that Paste writes into (the Equations window's).
    TOwnerDrawMemo* memo = nullptr;

    void FormCreate();
    // Every showing: the radio buttons and the list of the kind shown last.
    void FormActivate();
    void MathfunctionsClick() { ShowKind(1); }
    void ThermoFunctionsClick() { ShowKind(2); }
    void UserlibraryClick() { ShowKind(3); }
    void ExternalfunctionsClick() { ShowKind(4); }
    void ListBox1Click();
    void ListBox2Click();
    void SetExample();
    void PasteClick();
    void HelpBtnClick();
    void ViewClick();
    void FluidInfoClick();

    // The item number of ListBox1's chosen item, -1 when none.
    std::int32_t ChosenItemNumber() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowKind(int kind);
    // The help text dialog on a file (topic blocks, joined lines, listing).
    void ShowHelpText(const std::string& file, const std::string& topic, bool topicBlocks, bool joinLines,
                      bool listing);
};

} // namespace kav
