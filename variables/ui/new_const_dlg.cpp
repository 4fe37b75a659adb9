#include "variables/ui/new_const_dlg.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kav {

TNewConstDlg::TNewConstDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Add New Constant"));
    setProperty("helpContext", 307);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    NameE = new QLineEdit(this);
    DescriptE = new QLineEdit(this);
    SIValueE = new QLineEdit(this);
    SIUnitsE = new QLineEdit(this);
    EngValueE = new QLineEdit(this);
    EngUnitsE = new QLineEdit(this);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    ConvertBtn = new QPushButton(QStringLiteral("Convert"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Name"), this), 0, 0);
    grid->addWidget(NameE, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Description"), this), 1, 0);
    grid->addWidget(DescriptE, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Value"), this), 2, 1, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("Units"), this), 2, 2, Qt::AlignHCenter);
    grid->addWidget(new QLabel(QStringLiteral("SI"), this), 3, 0);
    grid->addWidget(SIValueE, 3, 1);
    grid->addWidget(SIUnitsE, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("Eng"), this), 4, 0);
    grid->addWidget(EngValueE, 4, 1);
    grid->addWidget(EngUnitsE, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ConvertBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(SIValueE, &QLineEdit::textChanged, this, &TNewConstDlg::ValueChange);
    connect(EngValueE, &QLineEdit::textChanged, this, &TNewConstDlg::ValueChange);
    connect(ConvertBtn, &QPushButton::clicked, this, &TNewConstDlg::ConvertBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TNewConstDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormActivate();
}

void TNewConstDlg::FormActivate()
{
    ConvertBtn->setEnabled(false);
}

void TNewConstDlg::ValueChange()
{
    ConvertBtn->setEnabled(NewConstantConvertEnabled(qt::FromQString(SIValueE->text()), qt::FromQString(EngValueE->text())));
}

NewConstantFields TNewConstDlg::Fields() const
{
    return {qt::FromQString(NameE->text()),     qt::FromQString(DescriptE->text()), qt::FromQString(SIValueE->text()),
            qt::FromQString(SIUnitsE->text()),  qt::FromQString(EngValueE->text()), qt::FromQString(EngUnitsE->text())};
}

void TNewConstDlg::SelectField(NewConstantField field)
{
    QLineEdit* edit = field == NewConstantField::Name      ? NameE
                      : field == NewConstantField::SIValue  ? SIValueE
                      : field == NewConstantField::EngValue ? EngValueE
                                                            : nullptr;
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
}

void TNewConstDlg::ConvertBtnClick()
{
    NewConstantValues v;
    NewConstantField bad = NewConstantField::None;
    const bool ok = ApplyNewConstantConvert(Fields(), v, bad);
    ErrorNumber = 0;
    if (!ok) {
        SelectField(bad);
        return;
    }
    SIValueE->setText(qt::ToQString(v.siValueText));
    EngValueE->setText(qt::ToQString(v.engValueText));
}

void TNewConstDlg::OKBtnClick()
{
    NewConstantField bad = NewConstantField::None;
    NewRecord = AcceptNewConstant(Fields(), bad);
    ErrorNumber = 0;
    if (!NewRecord) {
        SelectField(bad);
        return;
    }
    accept();
}

} // namespace kav
