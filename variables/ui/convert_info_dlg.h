// Unit Conversion Information: the unit groups of the conversion table, the
// units of the chosen group and the size of the chosen unit in base units.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

namespace kav {

class TConvertInfoDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConvertInfoDlg(QWidget* parent = nullptr);

    QListWidget* DimensionBox;
    QListWidget* UnitsBox;
    QLabel* ConvValue;
    QPushButton* OKBtn;

    void FormActivate();
    void DimensionBoxClick();
    void UnitsBoxClick();
    void FillDimensionBox();
    void FillUnitsBox(const std::string& group);
};

} // namespace kav
