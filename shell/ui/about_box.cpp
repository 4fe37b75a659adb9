#include "shell/ui/about_box.h"

#include "documents/distributable.h"
#include "documents/startup.h"
#include "platform/qt/qt_text.h"
#include "runtime/files.h"
#include "settings/shell_state.h"
#include "shell/command_hooks.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kav {

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About KAV"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setProperty("helpContext", 83);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    setWindowModality(Qt::ApplicationModal);

    ProductName = new QLabel(QStringLiteral("KAV"), this);
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    ProductName->setFont(big);
    // KAV's own description, as its README gives it.
    Credits = new QLabel(QStringLiteral("An interactive equation solver for engineers and students"), this);
    // A distributable program says so and shows its builder's three lines.
    const std::string version = ProgramVersionText + ProgramVersionDate;
    Version = new QLabel(qt::ToQString((DistributableMode ? "Distributable Version " : "Version ") + version), this);
    MemoryLine = new QLabel(this);
    MemoryLine->hide();
    const char* const ownLines[3] = {"Equations, units, properties and plots",
                                     "Thermodynamic and transport properties of 64 substances",
                                     "Tables, plots, diagrams and macros"};
    for (int k = 0; k < 3; ++k)
        TextLines[k] = new QLabel(qt::ToQString(DistributableMode ? DistributableHeader.SplashLine(k) : ownLines[k]), this);
    LoadingLabel = new QLabel(QStringLiteral("Loading user library... "), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->hide();

    auto* layout = new QVBoxLayout(this);
    for (QLabel* label : {ProductName, Credits, Version, MemoryLine, TextLines[0], TextLines[1], TextLines[2], LoadingLabel}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addWidget(OKButton, 0, Qt::AlignCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKButton, &QPushButton::clicked, this, [this] {
        if (wait_)
            wait_->quit();
    });
}

void TAboutBox::ReadExternals()
{
    LoadingLabel->show();
    QCoreApplication::processEvents();
    if (!IsControlKeyDown() && CommandHooks.readExternals)
        CommandHooks.readExternals();
}

void TAboutBox::WaitEvent()
{
    LoadingLabel->hide();
    OKButton->show();
    OKButton->setFocus();
    setCursor(Qt::ArrowCursor);
    show();
    activateWindow();
    QEventLoop loop;
    wait_ = &loop;
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    wait_ = nullptr;
}

void TAboutBox::EndWait()
{
    if (wait_)
        wait_->quit();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event)
{
    if (wait_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier) && key->key() != Qt::Key_Control) {
            wait_->quit();
            return true;
        }
    }
    if (wait_ && event->type() == QEvent::Close && watched == this)
        wait_->quit();
    return QDialog::eventFilter(watched, event);
}

} // namespace kav
