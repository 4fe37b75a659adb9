// Add New Constant: a name ending in "#", a description, and the value with
// its units in SI and in English units; either value may be left empty and is
// then converted from the other.
#pragma once

#include "variables/unit_info.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;

namespace kav {

class TNewConstDlg : public QDialog {
    Q_OBJECT
public:
    explicit TNewConstDlg(QWidget* parent = nullptr);

    QLineEdit* NameE;
    QLineEdit* DescriptE;
    QLineEdit* SIValueE;
    QLineEdit* SIUnitsE;
    QLineEdit* EngValueE;
    QLineEdit* EngUnitsE;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* ConvertBtn;

    void FormActivate();
    void ValueChange();
    void ConvertBtnClick();
    void OKBtnClick();

    // The new constant, set when the dialog closed with OK.
    std::unique_ptr<TConstantRec> NewRecord;

private:
    NewConstantFields Fields() const;
    void SelectField(NewConstantField field);
};

} // namespace kav
