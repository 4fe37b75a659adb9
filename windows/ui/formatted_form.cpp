/*
 * Shows the formatted equations by letting view paint them, and passes mouse input to it in
 * document coordinates, which are viewport coordinates plus the scroll position. Draw paints into
 * an image first, then shows and keeps it, so there is a picture to show while a calculation runs.
 * Copying and Picture use the same view with other settings, so each pass sets what it needs and
 * Draw sets scroll position and size anew. A right click leads from an equation back to its text
 * in the editor.
 */
#include "windows/ui/formatted_form.h"

#include "compiler/check_solve.h"
#include "windows/compiled_text_state.h"

#include "compiler/problem_model.h"
#include "platform/services.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "windows/ui/painter_canvas.h"

#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QTimer>

namespace kav {

TFormattedForm::TFormattedForm(QWidget* parent) : TGForm(wkFormattedEquations, parent)
{
    setWindowTitle(QStringLiteral("Formatted Equations"));
    helpContext = 10;
    Area = new TTextArea(this);
    setWidget(Area);
    resize(600, 400);
    MeasureDefaultFont();
    Area->SetSteps(DefaultCharWidth, DefaultLineHeight);
    Area->paint = [this](QPainter& p) { Draw(p); };
    drawAfterCalculation_ = new QTimer(this);
    drawAfterCalculation_->setSingleShot(true);
    drawAfterCalculation_->setInterval(50);
    // Checks every 50 ms whether the calculation has ended and starts itself again until it has;
    // only then is one real repaint asked for.
    connect(drawAfterCalculation_, &QTimer::timeout, this, [this] {
        if (CalculatingMark)
            drawAfterCalculation_->start();
        else
            Area->viewport()->update();
    });
    Area->mousePress = [this](QMouseEvent* e) { MouseDown(e); };
    Area->mouseMove = [this](QMouseEvent* e) { MouseMove(e); };
    Area->mouseRelease = [this](QMouseEvent* e) { MouseUp(e); };
    Area->keyPress = [this](QKeyEvent* e) { return FormKeyDown(e); };
    Area->wheel = [this](int delta) {
        // A positive delta moves up: 300 with a delta of 120 goes to 180. The scroll bar clamps
        // values outside its range.
        Area->verticalScrollBar()->setValue(Area->ScrollY() - delta);
        return true;
    };
}

void TFormattedForm::Draw(QPainter& painter)
{
    const QSize size = Area->viewport()->size();
    const QPoint scroll(Area->ScrollX(), Area->ScrollY());
    // While a calculation runs the compiled problem may be rebuilt under the
    // window: it shows its last picture until the calculation ends.
    if (CalculatingMark) {
        // Drawn at the scroll position it was made for, not the current one. Before the first
        // finished paint there is no picture and the area stays as it is.
        if (!lastPicture_.isNull())
            painter.drawImage(lastPictureAt_, lastPicture_);
        if (!drawAfterCalculation_->isActive())
            drawAfterCalculation_->start();
        return;
    }
    // An image of zero width or height cannot be painted on, so the size is at least 1 by 1. A new
    // image holds undefined pixels, hence the white fill.
    QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter offscreen(&picture);
        // The view draws in document coordinates; the shift brings the visible part to the image's
        // origin.
        offscreen.translate(-scroll);
        PainterCanvas canvas(offscreen);
        view.scrollX = scroll.x();
        view.scrollY = scroll.y();
        view.clientWidth = size.width();
        view.clientHeight = size.height();
        view.shiftHeld = platform::Current().keyboard->ShiftHeld();
        // A paint leaves the program's error state as it found it.
        const std::int32_t savedError = ErrorNumber;
        view.Paint(canvas);
        ErrorNumber = savedError;
        CanvasRect outline;
        if (view.DragOutline(outline)) {
            // The item's outline follows the mouse while it is dragged.
            offscreen.setPen(QPen(Qt::black, 1, Qt::DotLine));
            offscreen.setBrush(Qt::NoBrush);
            // A QRect made from two corners includes both, so 1 is taken off: left 10 and right 30
            // give corners 10 and 29, a width of 20.
            offscreen.drawRect(QRect(QPoint(outline.left, outline.top), QPoint(outline.right - 1, outline.bottom - 1)));
        }
    }
    painter.drawImage(scroll, picture);
    lastPicture_ = picture;
    lastPictureAt_ = scroll;
    // Comes after the paint, so that the ranges belong to the content just laid out.
    Area->SetRanges(view.horizontalRange, view.verticalRange);
    if (view.closeRequested) {
        view.closeRequested = false;
        // The error was reported at its equation; the window goes.
        QTimer::singleShot(0, this, [this] { Hide(); });
    }
}

// Lays out the copy on a dummy 1 by 1 image, since only the size is wanted. The result is at least
// 1 by 1, so callers can create an image from it.
QSize TFormattedForm::MeasureSelection()
{
    QImage probe(1, 1, QImage::Format_RGB32);
    QPainter painter(&probe);
    PainterCanvas canvas(painter);
    int width = 1, height = 1;
    view.MeasureCopy(canvas, width, height);
    return QSize(std::max(1, width), std::max(1, height));
}

// Without clear, the copy state is set by hand around a normal Paint, which leaves the selection
// for another pass. With clear, PaintCopy does the work and CopytoClip resets copying afterwards.
void TFormattedForm::PaintSelection(QPainter& painter, QSize size, bool clear)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    PainterCanvas canvas(painter);
    if (clear) {
        view.PaintCopy(canvas);
    } else {
        view.copying = true;
        view.clearSelection = false;
        view.linePosition = -5;
        view.Paint(canvas);
        view.copying = false;
    }
}

QImage TFormattedForm::SelectionPicture()
{
    const QSize size = MeasureSelection();
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintSelection(painter, size, false);
    }
    view.copying = false;
    return image;
}

QByteArray TFormattedForm::SelectionSvg()
{
    const QSize size = MeasureSelection();
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Formatted Equations"));
    {
        // The block ends the painter before svg is returned: the generator writes its document
        // only when painting ends.
        QPainter painter(&generator);
        PaintSelection(painter, size, false);
    }
    view.copying = false;
    return svg;
}

// Offers the selection as SVG, PNG and plain image, so that the receiving program can choose. The
// SVG must be made first, while the selection still exists.
void TFormattedForm::CopytoClip()
{
    if (!view.IsSelected()) {
        SoundBeep();
        return;
    }
    const QByteArray svg = SelectionSvg();
    const QSize size = MeasureSelection();
    QImage image(size, QImage::Format_RGB32);
    {
        // The last pass clears the selection of what it copied.
        QPainter painter(&image);
        PaintSelection(painter, size, true);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    data->setData(QStringLiteral("image/svg+xml"), svg);
    data->setImageData(image);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    view.copying = false;
    Area->viewport()->update();
}

QImage TFormattedForm::Picture()
{
    // A first pass finds the extent, a second draws everything unscrolled.
    QImage probe(1, 1, QImage::Format_RGB32);
    {
        QPainter painter(&probe);
        PainterCanvas canvas(painter);
        view.scrollX = view.scrollY = 0;
        // A client area this large keeps the equations from being cut off at the window's size.
        view.clientWidth = 100000;
        view.clientHeight = 100000;
        view.lastContentHeight = 0;
        view.Paint(canvas);
    }
    // The margins are added to the extent of the first pass: MaxX 480 and linePosition 295 give
    // 500 by 300.
    const QSize size(std::max(1, view.MaxX + 20), std::max(1, view.linePosition + 5));
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        PainterCanvas canvas(painter);
        view.lastContentHeight = 0;
        view.Paint(canvas);
    }
    // Reset before each pass and again here, so that the next window paint does not start from the
    // height of this picture.
    view.lastContentHeight = 0;
    return image;
}

// Passes the visible strip: scrolled to 300 in a viewport 400 high, that is 300 to 700. repaint
// draws at once, where update would wait.
void TFormattedForm::SelectAll()
{
    view.SelectAll(Area->ScrollY(), Area->ScrollY() + Area->viewport()->height());
    Area->viewport()->repaint();
}

void TFormattedForm::UnselectAll()
{
    view.UnselectAll();
    Area->viewport()->update();
}

void TFormattedForm::FormActivate()
{
    TGForm::FormActivate();
    SetActivationTick();
    view.Activate();
    Area->SetRanges(0, 0);
}

void TFormattedForm::closeEvent(QCloseEvent* event)
{
    TGForm::closeEvent(event);
}

void TFormattedForm::MouseDown(QMouseEvent* event)
{
    // Presses of any button within 100 ticks of activation are dropped, so the click that
    // activates the window does not also select: activated at 5000, a press at 5060 is ignored and
    // one at 5100 counts.
    if (platform::Current().clock->TickCount() - ActivationTick() < 100)
        return;
    const QPoint at = event->position().toPoint() + QPoint(Area->ScrollX(), Area->ScrollY());
    if (event->button() == Qt::LeftButton) {
        view.MouseDown(at.x(), at.y());
        Area->viewport()->update();
        return;
    }
    if (event->button() != Qt::RightButton || ActiveChildWindow != this)
        return;
    // The equation under the mouse, in the Equations window.
    platform::ChildWindow* equations = ChildWindows[wkEquations];
    if (!equations)
        return;
    HEquation e = view.EquationAt(at.x(), at.y());
    platform::EquationEditor* editor = platform::Current().editor;
    // The window shows the last compile: the text edited since may have
    // moved the equation, or taken it away.
    int start = 0, length = 0;
    // The compiled range is looked up in the current text before the focus moves. If e is null the
    // search is skipped and found is false.
    const bool found = e && FindCompiledRange(LastCompiledText, e->start, e->end, editor->Text(), start, length);
    equations->Refocus();
    if (found)
        editor->SetSelection(start, length);
    else
        editor->SetSelection(editor->SelStart(), 0);
}

void TFormattedForm::MouseMove(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint() + QPoint(Area->ScrollX(), Area->ScrollY());
    view.MouseMove(at.x(), at.y());
    // Repaints on each move, so that Draw can show the drag outline at its new place.
    Area->viewport()->update();
}

void TFormattedForm::MouseUp(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint() + QPoint(Area->ScrollX(), Area->ScrollY());
    view.MouseUp(at.x(), at.y());
    Area->viewport()->update();
}

bool TFormattedForm::FormKeyDown(QKeyEvent* event)
{
    return Area->ScrollByKey(event->key(), DefaultLineHeight);
}

void TFormattedForm::EditCopy() { CopytoClip(); }
void TFormattedForm::EditSelectAll() { SelectAll(); }

} // namespace kav
