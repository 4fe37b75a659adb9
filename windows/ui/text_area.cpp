#include "windows/ui/text_area.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace kav {

TTextArea::TTextArea(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameStyle(QFrame::NoFrame);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TTextArea::ScrollX() const
{
    return horizontalScrollBar()->value();
}

int TTextArea::ScrollY() const
{
    return verticalScrollBar()->value();
}

void TTextArea::SetScrollPosition(int x, int y)
{
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    viewport()->update();
}

void TTextArea::SetRanges(int horizontal, int vertical)
{
    const QSize view = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, horizontal - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, vertical - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

bool TTextArea::ScrollByKey(int key, int lineHeight)
{
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const int page = viewport()->height() - lineHeight;
    switch (key) {
    case Qt::Key_PageUp: vertical->setValue(vertical->value() - page); return true;
    case Qt::Key_PageDown: vertical->setValue(vertical->value() + page); return true;
    case Qt::Key_End: vertical->setValue(vertical->maximum()); return true;
    case Qt::Key_Home: SetScrollPosition(0, 0); return true;
    case Qt::Key_Up: vertical->setValue(vertical->value() - vertical->singleStep()); return true;
    case Qt::Key_Down: vertical->setValue(vertical->value() + vertical->singleStep()); return true;
    case Qt::Key_Left: horizontal->setValue(horizontal->value() - horizontal->singleStep()); return true;
    case Qt::Key_Right: horizontal->setValue(horizontal->value() + horizontal->singleStep()); return true;
    default: return false;
    }
}

void TTextArea::SetSteps(int horizontal, int vertical)
{
    horizontalScrollBar()->setSingleStep(std::max(1, horizontal));
    verticalScrollBar()->setSingleStep(std::max(1, vertical));
}

void TTextArea::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    painter.translate(-ScrollX(), -ScrollY());
    if (paint)
        paint(painter);
}

void TTextArea::mousePressEvent(QMouseEvent* event)
{
    if (mousePress)
        mousePress(event);
}

void TTextArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (mouseDoubleClick)
        mouseDoubleClick(event);
}

void TTextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (mouseMove)
        mouseMove(event);
}

void TTextArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (mouseRelease)
        mouseRelease(event);
}

void TTextArea::keyPressEvent(QKeyEvent* event)
{
    if (keyPress && keyPress(event))
        return;
    QAbstractScrollArea::keyPressEvent(event);
}

void TTextArea::wheelEvent(QWheelEvent* event)
{
    if (wheel && wheel(event->angleDelta().y())) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace kav
