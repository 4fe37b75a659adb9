#include "shell/ui/warn_mult_copy.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "settings/shell_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kav {

TWarnMultCopy::TWarnMultCopy(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 81);  // the index
    setWindowTitle(QStringLiteral("Warning"));
    Label1 = new QLabel(qt::ToQString(LoadMessageText(391)), this);
    Label1->setAlignment(Qt::AlignCenter);
    YesBtn = new QPushButton(QStringLiteral("Yes"), this);
    NoBtn = new QPushButton(QStringLiteral("No"), this);
    DontShow = new QCheckBox(QStringLiteral("Do not show this dialog next time"), this);
    YesBtn->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(YesBtn);
    buttons->addWidget(NoBtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addLayout(buttons);
    layout->addWidget(DontShow);
    connect(YesBtn, &QPushButton::clicked, this, [this] { done(6); });
    connect(NoBtn, &QPushButton::clicked, this, [this] { done(7); });
}

TWarnMultCopy::~TWarnMultCopy()
{
    SuppressCopyWarning = DontShow->isChecked();
}

void TWarnMultCopy::done(int result)
{
    SuppressCopyWarning = DontShow->isChecked();
    QDialog::done(result);
}

bool AskToStartAnotherCopy()
{
    TWarnMultCopy dialog;
    return dialog.exec() == 6;
}

} // namespace kav
