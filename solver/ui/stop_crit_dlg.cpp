#include "solver/ui/stop_crit_dlg.h"

#include "compiler/check_solve.h"
#include "documents/defaults_file.h"
#include "platform/qt/qt_fields.h"
#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/shell_state.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <cmath>

namespace kav {

namespace {

QSpinBox* Spin(QWidget* parent, int low, int high, int step)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(low, high);
    spin->setSingleStep(step);
    return spin;
}

// Shows a value the spin's range does not hold, as the form shows what it read.
void SetSpin(QSpinBox* spin, int low, int value)
{
    spin->setMinimum(std::min(low, value));
    spin->setValue(value);
}

int RoundReciprocal(real fraction)
{
    if (fraction == 0)
        return 0;
    return static_cast<int>(RoundToInt64(1 / fraction));
}

} // namespace

TStopCritDlg::TStopCritDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Tolerances"));
    setProperty("helpContext", 38);

    Notebook = new QStackedWidget(this);
    auto* stop = new QWidget;
    auto* stopLayout = new QFormLayout(stop);
    Iters = new QLineEdit(stop);
    RelResid = new QLineEdit(stop);
    ChgVars = new QLineEdit(stop);
    Elapsed = new QLineEdit(stop);
    stopLayout->addRow(QStringLiteral("No. of Iterations > "), Iters);
    stopLayout->addRow(QStringLiteral("Relative Residuals < "), RelResid);
    stopLayout->addRow(QStringLiteral("Change in Variables < "), ChgVars);
    stopLayout->addRow(QStringLiteral("Elapsed Time (sec) > "), Elapsed);

    auto* integration = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Automatic Step Size Selection Parameters"), integration);
    auto* groupLayout = new QVBoxLayout(group);
    FixedRB = new QRadioButton(QStringLiteral("Use fixed step size with"), group);
    FixedEdit = Spin(group, 10, 1000, 10);
    auto* fixedRow = new QHBoxLayout;
    fixedRow->addWidget(FixedRB);
    fixedRow->addWidget(FixedEdit);
    fixedRow->addWidget(new QLabel(QStringLiteral("steps"), group));
    VariableRB = new QRadioButton(QStringLiteral("Vary step at intervals of "), group);
    IntervalEdit = Spin(group, 1, 24, 1);
    auto* varyRow = new QHBoxLayout;
    varyRow->addWidget(VariableRB);
    varyRow->addWidget(IntervalEdit);
    varyRow->addWidget(new QLabel(QStringLiteral("steps"), group));
    VaryGroup = new QGroupBox(group);
    auto* varyLayout = new QFormLayout(VaryGroup);
    MinEdit = Spin(VaryGroup, 5, 1000, 5);
    MaxEdit = Spin(VaryGroup, 50, 10000, 25);
    HalveEdit = new QLineEdit(VaryGroup);
    DoubleEdit = new QLineEdit(VaryGroup);
    varyLayout->addRow(QStringLiteral("Minimum number of steps"), MinEdit);
    varyLayout->addRow(QStringLiteral("Maximum number of steps"), MaxEdit);
    varyLayout->addRow(QStringLiteral("Reduce step if rel. error >"), HalveEdit);
    varyLayout->addRow(QStringLiteral("Increase step if rel. error <"), DoubleEdit);
    groupLayout->addLayout(fixedRow);
    groupLayout->addLayout(varyRow);
    groupLayout->addWidget(VaryGroup);
    auto* integrationLayout = new QVBoxLayout(integration);
    integrationLayout->addWidget(group);

    Notebook->addWidget(stop);
    Notebook->addWidget(integration);
    TabSet = new QTabBar(this);
    TabSet->setShape(QTabBar::RoundedSouth);
    TabSet->addTab(QStringLiteral("Stop Criteria"));
    TabSet->addTab(QStringLiteral("Integration"));
    connect(TabSet, &QTabBar::currentChanged, Notebook, &QStackedWidget::setCurrentIndex);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    Store = new QPushButton(QStringLiteral("Store"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    Store->setVisible(ProgramFolderWritable);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(Store);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(Notebook);
    left->addWidget(TabSet);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &TStopCritDlg::OKBtnClick);
    connect(Store, &QPushButton::clicked, this, &TStopCritDlg::StoreClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TStopCritDlg::CancelBtnClick);
    connect(FixedRB, &QRadioButton::clicked, this, &TStopCritDlg::FixedRBClick);
    connect(VariableRB, &QRadioButton::clicked, this, &TStopCritDlg::VariableRBClick);
    FormActivate();
}

void TStopCritDlg::FormActivate()
{
    TabSet->setCurrentIndex(RememberedTab);
    Notebook->setCurrentIndex(RememberedTab);
    saved_ = StopCriteria;
    Iters->setText(QString::number(StopCriteria.MaxIterations()));
    RelResid->setText(qt::ToQString(FormatNumberText({nfExponential, 4, 0}, StopCriteria.ResidualTolerance())));
    ChgVars->setText(qt::ToQString(FormatNumberText({nfExponential, 4, 0}, StopCriteria.ChangeTolerance())));
    Elapsed->setText(QString::number(StopCriteria.MaxSeconds()));

    const TIntegrationSettings& s = IntegrationSettings;
    SetSpin(FixedEdit, 10, std::max(2, RoundReciprocal(std::fabs(s.fixedStepFraction))));
    const int minimum = std::max(5, RoundReciprocal(s.largestStepFraction));
    SetSpin(MinEdit, 5, minimum);
    int maximum = RoundReciprocal(s.smallestStepFraction);
    if (maximum < minimum)
        maximum = 2 * minimum;
    SetSpin(MaxEdit, 50, maximum);
    HalveEdit->setText(qt::ToQString(FormatValueText({nfExponential, 0, 0}, s.reduceThreshold)));
    DoubleEdit->setText(qt::ToQString(FormatValueText({nfExponential, 0, 0}, s.increaseThreshold)));
    SetSpin(IntervalEdit, 1, s.checkInterval);
    if (s.fixedStepFraction > 0) {
        FixedRB->setChecked(true);
        FixedRBClick();
    } else {
        VariableRB->setChecked(true);
        VariableRBClick();
    }
}

void TStopCritDlg::FixedRBClick()
{
    FixedEdit->setEnabled(true);
    IntervalEdit->setEnabled(false);
    VaryGroup->setVisible(false);
}

void TStopCritDlg::VariableRBClick()
{
    FixedEdit->setEnabled(false);
    IntervalEdit->setEnabled(true);
    VaryGroup->setVisible(true);
}

void TStopCritDlg::Bad(QLineEdit* field, const std::string& message)
{
    errorMark = true;
    for (int page = 0; page < Notebook->count(); ++page)
        if (Notebook->widget(page)->isAncestorOf(field)) {
            TabSet->setCurrentIndex(page);
            Notebook->setCurrentIndex(page);
        }
    if (message.empty())
        qt::RefuseNumberText(field);
    else
        qt::RefuseField(field, message);
}

void TStopCritDlg::GetV()
{
    errorMark = false;
    bool ok = false;
    const std::int32_t iterations = TextToInteger(qt::FromQString(Iters->text()), ok);
    if (!ok)
        return Bad(Iters);
    StopCriteria.SetMaxIterations(iterations);
    real value = 0;
    if (TextToExtended(qt::FromQString(RelResid->text()), value) != 0)
        return Bad(RelResid);
    StopCriteria.SetResidualTolerance(value);
    if (TextToExtended(qt::FromQString(ChgVars->text()), value) != 0)
        return Bad(ChgVars);
    StopCriteria.SetChangeTolerance(value);
    const std::int32_t seconds = TextToInteger(qt::FromQString(Elapsed->text()), ok);
    if (!ok)
        return Bad(Elapsed);
    StopCriteria.SetMaxSeconds(seconds);

    TIntegrationSettings& s = IntegrationSettings;
    s.fixedStepFraction = 1.0L / std::max(1, FixedEdit->value());
    if (!FixedRB->isChecked()) {
        s.fixedStepFraction = -s.fixedStepFraction;
        s.largestStepFraction = 1.0L / std::max(1, MinEdit->value());
        s.smallestStepFraction = 1.0L / std::max(1, MaxEdit->value());
        // A threshold must be a positive number: anything else is refused,
        // not kept aside without a word.
        const struct {
            QLineEdit* field;
            real* threshold;
            const char* name;
        } thresholds[] = {{HalveEdit, &s.reduceThreshold, "reduce"}, {DoubleEdit, &s.increaseThreshold, "increase"}};
        for (const auto& t : thresholds) {
            if (TextToExtended(qt::FromQString(t.field->text()), value) != 0)
                return Bad(t.field);
            if (!(value > 0))
                return Bad(t.field, std::string("The relative error at which to ") + t.name +
                                        " the step must be greater than 0.");
            *t.threshold = value;
        }
        s.checkInterval = IntervalEdit->value();
    }
}

void TStopCritDlg::OKBtnClick()
{
    GetV();
    if (errorMark)
        return;
    DocumentUnchanged = false;
    ProblemCompiled = false;
    accept();
}

void TStopCritDlg::StoreClick()
{
    GetV();
    if (errorMark)
        return;
    DefaultStopCriteria = StopCriteria;
    DefaultIntegrationSettings = IntegrationSettings;
    PutIntegrationSettings(DefaultPreferences, DefaultIntegrationSettings);
    WriteDefaultsFile();
    DocumentUnchanged = false;
    accept();
}

void TStopCritDlg::CancelBtnClick()
{
    StopCriteria = saved_;
    reject();
}

void TStopCritDlg::done(int result)
{
    RememberedTab = TabSet->currentIndex();
    if (result == QDialog::Rejected)
        StopCriteria = saved_;
    QDialog::done(result);
}

} // namespace kav
