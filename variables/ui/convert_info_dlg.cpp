#include "variables/ui/convert_info_dlg.h"

#include "platform/qt/qt_text.h"
#include "variables/unit_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kav {

TConvertInfoDlg::TConvertInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Unit Conversion Information"));
    setProperty("helpContext", 182);
    DimensionBox = new QListWidget(this);
    UnitsBox = new QListWidget(this);
    ConvValue = new QLabel(this);
    ConvValue->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    ConvValue->setMinimumHeight(ConvValue->fontMetrics().height() + 6);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);

    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Dimension:"), this));
    left->addWidget(DimensionBox);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Defined Units:"), this));
    right->addWidget(UnitsBox);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addWidget(ConvValue);
    layout->addLayout(buttons);
    resize(460, 360);

    connect(DimensionBox, &QListWidget::itemClicked, this, &TConvertInfoDlg::DimensionBoxClick);
    connect(DimensionBox, &QListWidget::currentRowChanged, this, [this] { DimensionBoxClick(); });
    connect(UnitsBox, &QListWidget::itemClicked, this, &TConvertInfoDlg::UnitsBoxClick);
    connect(UnitsBox, &QListWidget::currentRowChanged, this, [this] { UnitsBoxClick(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    FormActivate();
}

void TConvertInfoDlg::FillDimensionBox()
{
    const QSignalBlocker block(DimensionBox);
    DimensionBox->clear();
    for (const std::string& group : UnitDimensionGroups())
        DimensionBox->addItem(qt::ToQString(group));
}

void TConvertInfoDlg::FillUnitsBox(const std::string& group)
{
    const QSignalBlocker block(UnitsBox);
    UnitsBox->clear();
    for (const UnitsListLine& line : UnitsOfGroup(group))
        UnitsBox->addItem(qt::ToQString(line.text));
}

void TConvertInfoDlg::FormActivate()
{
    FillDimensionBox();
    if (DimensionBox->count() == 0)
        return;
    if (LastDimensionIndex < 0 || LastDimensionIndex >= DimensionBox->count())
        LastDimensionIndex = 0;
    {
        const QSignalBlocker block(DimensionBox);
        DimensionBox->setCurrentRow(LastDimensionIndex);
    }
    FillUnitsBox(qt::FromQString(DimensionBox->item(LastDimensionIndex)->text()));
}

void TConvertInfoDlg::DimensionBoxClick()
{
    ConvValue->clear();
    const int row = DimensionBox->currentRow();
    if (row < 0 || row == LastDimensionIndex)
        return;
    LastDimensionIndex = row;
    FillUnitsBox(qt::FromQString(DimensionBox->item(row)->text()));
}

void TConvertInfoDlg::UnitsBoxClick()
{
    ConvValue->clear();
    const int row = UnitsBox->currentRow();
    if (row < 1)
        return;
    ConvValue->setText(qt::ToQString(UnitSizeText(qt::FromQString(UnitsBox->item(row)->text()),
                                                  qt::FromQString(UnitsBox->item(0)->text()))));
}

} // namespace kav
