#include "compiler/ui/compiling_window.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kav {

TCompilingWindow::TCompilingWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Compiling"));
    // Shown for every compile: it must not take the activation from the child windows.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(219, 88);
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(QStringLiteral("Compiling line "), panel);
    Label1->setFont(bold);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LineNumber = new QLabel(QStringLiteral("0"), panel);
    LineNumber->setFont(bold);
    auto* row = new QHBoxLayout(panel);
    row->addWidget(Label1);
    row->addWidget(LineNumber);
    Abort = new QPushButton(QStringLiteral("Abort"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(Abort, 0, Qt::AlignHCenter);
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    connect(Abort, &QPushButton::clicked, this, [this] { Note(platform::CompilingInput::AbortClicked); });
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TCompilingWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Label1->repaint();
    LineNumber->repaint();
}

void TCompilingWindow::Note(platform::CompilingInput input)
{
    if (pending_ == platform::CompilingInput::None)
        pending_ = input;
}

bool TCompilingWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        Note(key->key() == Qt::Key_Shift ? platform::CompilingInput::ShiftKey : platform::CompilingInput::OtherKey);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

platform::CompilingInput TCompilingWindow::Update(int lineNumber)
{
    const QString number = QString::number(lineNumber);
    if (LineNumber->text() != number)
        LineNumber->setText(number);
    QCoreApplication::processEvents();
    const platform::CompilingInput input = pending_;
    pending_ = platform::CompilingInput::None;
    return input;
}

} // namespace kav
