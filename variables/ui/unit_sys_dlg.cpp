#include "variables/ui/unit_sys_dlg.h"

#include "compiler/variable_info.h"
#include "documents/defaults_file.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "windows/ui/equation_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kav {

namespace {

QGroupBox* Group(QWidget* parent, const char* caption, QRadioButton*& first, const char* firstCaption,
                 QRadioButton*& second, const char* secondCaption)
{
    auto* box = new QGroupBox(QString::fromLatin1(caption), parent);
    first = new QRadioButton(QString::fromLatin1(firstCaption), box);
    second = new QRadioButton(QString::fromLatin1(secondCaption), box);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(first);
    layout->addWidget(second);
    return box;
}

} // namespace

TUnitSysDlg::TUnitSysDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Specify Unit System"));
    setProperty("helpContext", 37);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    UnitSys = Group(this, "Unit System", SIbutton, "SI", EngButton, "English");
    SpecProps = Group(this, "Spec. Properties", MassButton, "Mass basis", Molebutton, "Mole basis");
    TrigFuncs = Group(this, "Trig Functions", DegButton, "Degrees", Radiansbutton, "Radians");
    Pressure = Group(this, "Pressure Units", kPbutton, "kPa", baratmbutton, "bar");
    Temperature = Group(this, "Temperature Units", CFbutton, "Celsius", KRbutton, "Kelvin");

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    Store = new QPushButton(QStringLiteral("Store"), this);

    auto* grid = new QGridLayout;
    grid->addWidget(UnitSys, 0, 0);
    grid->addWidget(SpecProps, 0, 1);
    grid->addWidget(TrigFuncs, 0, 2);
    grid->addWidget(Temperature, 1, 0);
    grid->addWidget(Pressure, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(Store);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(SIbutton, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chosen_.SetEnglishUnits(false);
            FixSIEng();
        }
    });
    connect(EngButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on) {
            chosen_.SetEnglishUnits(true);
            FixSIEng();
        }
    });
    connect(MassButton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetMolarBasis(false); });
    connect(Molebutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetMolarBasis(true); });
    connect(DegButton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetRadians(false); });
    connect(Radiansbutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetRadians(true); });
    connect(kPbutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetBarOrAtm(false); });
    connect(baratmbutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetBarOrAtm(true); });
    connect(CFbutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetAbsoluteTemperature(false); });
    connect(KRbutton, &QRadioButton::toggled, this, [this](bool on) { if (on) chosen_.SetAbsoluteTemperature(true); });
    connect(OKBtn, &QPushButton::clicked, this, &TUnitSysDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TUnitSysDlg::CancelBtnClick);
    connect(Store, &QPushButton::clicked, this, &TUnitSysDlg::StoreClick);
    FormActivate();
}

void TUnitSysDlg::FormActivate()
{
    chosen_ = UnitSystem;
    const TUnitSystemRec u = UnitSystem;
    // Checking a button has the effect of a click, the angle factor included.
    (u.EnglishUnits() ? EngButton : SIbutton)->setChecked(true);
    (u.MolarBasis() ? Molebutton : MassButton)->setChecked(true);
    (u.Radians() ? Radiansbutton : DegButton)->setChecked(true);
    (u.BarOrAtm() ? baratmbutton : kPbutton)->setChecked(true);
    (u.AbsoluteTemperature() ? KRbutton : CFbutton)->setChecked(true);
    chosen_.SetEnglishUnits(u.EnglishUnits());
    chosen_.SetMolarBasis(u.MolarBasis());
    chosen_.SetRadians(u.Radians());
    chosen_.SetBarOrAtm(u.BarOrAtm());
    chosen_.SetAbsoluteTemperature(u.AbsoluteTemperature());
    FixSIEng();
}

void TUnitSysDlg::FixSIEng()
{
    const bool english = chosen_.EnglishUnits();
    kPbutton->setText(english ? QStringLiteral("psia") : QStringLiteral("kPa"));
    baratmbutton->setText(english ? QStringLiteral("atm") : QStringLiteral("bar"));
    CFbutton->setText(english ? QStringLiteral("Fahrenheit") : QStringLiteral("Celsius"));
    KRbutton->setText(english ? QStringLiteral("Rankine") : QStringLiteral("Kelvin"));
}

void TUnitSysDlg::OKBtnClick()
{
    // The program's unit system changes here only: Cancel leaves it as it was.
    UnitSystem = chosen_;
    if (platform::ChildWindow* formatted = ChildWindows[wkFormattedEquations]; formatted && formatted->Shown())
        formatted->Hide();
    DiscardCompiledProblemForUnitSystem();
    if (auto* equations = dynamic_cast<TEquationForm*>(ChildWindows[wkEquations])) {
        equations->ResultsClosed = false;
        equations->CloseResultWindows();
    }
    RecordMacroLine(UnitsMacroLine(UnitSystem));
    accept();
}

void TUnitSysDlg::CancelBtnClick() { QDialog::reject(); }

void TUnitSysDlg::reject() { CancelBtnClick(); }

void TUnitSysDlg::StoreClick()
{
    OKBtnClick();
    DefaultUnitSystem = UnitSystem;
    WriteDefaultsFile();
    accept();
}

} // namespace kav
