// Specify Unit System: SI or English, mass or mole basis, degrees or radians,
// the pressure and temperature units. Each click sets UnitSystem at once; OK
// discards everything compiled or computed under the old settings, Store also
// makes them the defaults, Cancel restores the settings the dialog opened with.
#pragma once

#include "variables/unit_system.h"

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace kav {

class TUnitSysDlg : public QDialog {
    Q_OBJECT
public:
    explicit TUnitSysDlg(QWidget* parent = nullptr);

    QGroupBox* UnitSys;
    QGroupBox* SpecProps;
    QGroupBox* TrigFuncs;
    QGroupBox* Pressure;
    QGroupBox* Temperature;
    QRadioButton* SIbutton;
    QRadioButton* EngButton;
    QRadioButton* MassButton;
    QRadioButton* Molebutton;
    QRadioButton* DegButton;
    QRadioButton* Radiansbutton;
    QRadioButton* kPbutton;
    QRadioButton* baratmbutton;
    QRadioButton* CFbutton;
    QRadioButton* KRbutton;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* Store;

    void FormActivate();
    // The pressure and temperature captions of the SI or English choice.
    void FixSIEng();
    void OKBtnClick();
    void CancelBtnClick();
    void StoreClick();
    // The unit system as the buttons choose it; OK makes it the program's.
    const TUnitSystemRec& Chosen() const { return chosen_; }

protected:
    void reject() override;

private:
    TUnitSystemRec chosen_;
};

} // namespace kav
