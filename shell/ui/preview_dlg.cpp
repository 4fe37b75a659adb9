#include "shell/ui/preview_dlg.h"

#include "settings/shell_state.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace kav {
namespace {

// The page image is kept at no more than this many pixels down the page: a
// preview needs no printer resolution, and a page of a fine printer would
// take hundreds of megabytes.
constexpr double kLargestImageHeight = 1650;

QEventLoop* WaitLoop = nullptr;

} // namespace

TPreviewDlg::TPreviewDlg() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PreviewDlg"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setProperty("helpContext", 18);
    setWindowModality(Qt::ApplicationModal);
    // The page stands out on grey (a type selector would need the namespace).
    setStyleSheet(QStringLiteral("QDialog#PreviewDlg { background: #808080; }"));
    ScrollBox = new QScrollArea(this);
    ScrollBox->setWidgetResizable(false);
    ScrollBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PageImage = new QLabel;
    PageImage->setScaledContents(true);
    PageImage->setStyleSheet(QStringLiteral("background: white;"));
    ScrollBox->setWidget(PageImage);
    NextBtn = new QPushButton(QStringLiteral("Next"), this);
    BackBtn = new QPushButton(QStringLiteral("Back"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    ZoomBtn = new QPushButton(QStringLiteral(" Zoom In"), this);
    for (QPushButton* b : {NextBtn, BackBtn, CancelBtn, ZoomBtn}) {
        b->setAutoDefault(false);
        b->resize(b->sizeHint().expandedTo(QSize(75, 25)));
    }
    NextBtn->setDefault(true);
    // Tab goes round the buttons alone, in the order they stand; the page
    // scrolls by the keys the dialog reads, whichever button has them.
    ScrollBox->setFocusPolicy(Qt::NoFocus);
    for (QPushButton* b : {NextBtn, BackBtn, CancelBtn, ZoomBtn})
        b->installEventFilter(this);
    connect(NextBtn, &QPushButton::clicked, this, &TPreviewDlg::NextBtnClick);
    connect(BackBtn, &QPushButton::clicked, this, &TPreviewDlg::BackBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TPreviewDlg::CancelBtnClick);
    connect(ZoomBtn, &QPushButton::clicked, this, &TPreviewDlg::ZoomBtnClick);
    // FormCreate.
    isZoomed = false;
    ZoomFactor = 1;
}

TPreviewDlg::~TPreviewDlg()
{
    canvas_.reset();
    if (painter_.isActive())
        painter_.end();
    if (waiting_ && WaitLoop)
        WaitLoop->quit();
    KeyHandlingSuspended = false;
}

QImage TPreviewDlg::PageBitmap() const
{
    return colour_ ? page_ : page_.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
}

bool TPreviewDlg::CreatePage(int width, int height, bool colour)
{
    if (width <= 0 || height <= 0)
        return false;
    colour_ = colour;
    imageScale_ = std::min(1.0, kLargestImageHeight / height);
    const QSize size(std::max(1, static_cast<int>(std::lround(width * imageScale_))),
                     std::max(1, static_cast<int>(std::lround(height * imageScale_))));
    page_ = QImage(size, QImage::Format_RGB32);
    if (page_.isNull())
        return false;
    page_.fill(Qt::white);
    if (!painter_.begin(&page_))
        return false;
    painter_.setRenderHint(QPainter::Antialiasing);
    painter_.setRenderHint(QPainter::TextAntialiasing);
    painter_.scale(imageScale_, imageScale_);
    canvas_ = std::make_unique<PainterCanvas>(painter_);
    return true;
}

DrawCanvas* TPreviewDlg::Canvas()
{
    return canvas_.get();
}

PrintFontMetrics TPreviewDlg::Metrics(const CanvasFont& font)
{
    const QFontMetrics m(ToQFont(font), &page_);
    return {m.ascent() + m.descent(), m.leading(), m.averageCharWidth()};
}

void TPreviewDlg::SetSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const int W = area.width();
    const int H = area.height();
    setGeometry(area);
    const int pageWidth = std::max(1, PrintState.PageWidth);
    const int pageHeight = std::max(1, PrintState.PageHeight);
    const int cancelWidth = CancelBtn->width();
    const int buttonHeight = NextBtn->height();
    if (pageWidth < pageHeight) {
        ZoomBtn->show();
        int h = H - 20;
        int w = h * pageWidth / pageHeight;
        if (W < w + 2 * cancelWidth + 20) {
            w = W - 2 * cancelWidth - 10;
            h = w * pageHeight / pageWidth;
        }
        if (isZoomed)
            ScrollBox->setGeometry(10, 5, W - 120, H - 10);
        else
            ScrollBox->setGeometry((W - w) / 2, 5, w, h);
        if (!isZoomed)
            PageImage->resize(ViewSize());
        const int x = W - 100;
        int y = buttonHeight + 20;
        for (QPushButton* b : {NextBtn, BackBtn, CancelBtn, ZoomBtn}) {
            b->move(x, y);
            y += buttonHeight + 20;
        }
    } else {
        ZoomBtn->hide();
        const double ppi = screen ? screen->logicalDotsPerInch() : 96;
        int w = W > 10 * ppi ? static_cast<int>(std::lround(10 * ppi)) : W - 20;
        int h = w * pageHeight / pageWidth;
        if (H < h + buttonHeight + 35) {
            h = H - buttonHeight - 35;
            w = h * pageWidth / pageHeight;
        }
        const int frame = 2 * ScrollBox->frameWidth();
        ScrollBox->setGeometry((W - w) / 2, 40, w + frame, h + frame);
        PageImage->resize(static_cast<int>(w * ZoomFactor), static_cast<int>(h * ZoomFactor));
        NextBtn->move(24, 5);
        ZoomBtn->move((W - ZoomBtn->width()) / 2, 5);
        CancelBtn->move(W - ZoomBtn->width() - 24, 5);
        BackBtn->move(12, 172);
    }
}

QSize TPreviewDlg::ViewSize() const
{
    // Taken from the scroll area's frame, not its view: the view is laid out
    // only once the dialog is shown (before that it keeps its small first
    // size), and while a zoomed page is replaced it still leaves room for the
    // vertical scroll bar. A zoomed page is taller than the view, so that bar
    // is then shown.
    QSize size = ScrollBox->contentsRect().size();
    if (isZoomed)
        size.rwidth() -= ScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBox);
    return size;
}

void TPreviewDlg::ZoomIn()
{
    if (!isZoomed)
        ZoomBtnClick();
}

void TPreviewDlg::Draw()
{
    const QImage shown = PageBitmap();
    PageImage->setPixmap(QPixmap::fromImage(shown.scaled(PageImage->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TPreviewDlg::WaitEvent()
{
    BackBtn->setEnabled(PrintState.PageCount > 1);
    if (PrintState.PreviewResult > 1)
        return;
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    show();
    raise();
    activateWindow();
    // The keys go to the default button (Next, Done on the last page),
    // unless the person gave them to another that can still be pressed.
    QPushButton* keys = chosen_ && chosen_->isVisible() && chosen_->isEnabled() ? chosen_.data()
                        : NextBtn->isEnabled()                                  ? NextBtn
                                                                                : CancelBtn;
    keys->setFocus(Qt::OtherFocusReason);
    PrintState.PreviewResult = kPreviewWaiting;
    waiting_ = true;
    if (PageShown)
        PageShown(*this);
    if (PrintState.PreviewResult == kPreviewWaiting) {
        QEventLoop loop;
        QEventLoop* outer = WaitLoop;
        WaitLoop = &loop;
        loop.exec();
        WaitLoop = outer;
    }
    waiting_ = false;
    QApplication::restoreOverrideCursor();
}

void TPreviewDlg::SetLastPage()
{
    NextBtn->setEnabled(false);
    CancelBtn->setText(QStringLiteral("Done"));
    CancelBtn->setDefault(true);
}

void TPreviewDlg::ClearPage()
{
    if (!page_.isNull())
        page_.fill(Qt::white);
}

void TPreviewDlg::Finish(std::int32_t result)
{
    PrintState.PreviewResult = result;
    if (waiting_ && WaitLoop)
        WaitLoop->quit();
}

void TPreviewDlg::NextBtnClick()
{
    if (!NextBtn->isEnabled())
        return;
    if (isZoomed) {
        ScrollBox->horizontalScrollBar()->setValue(0);
        ScrollBox->verticalScrollBar()->setValue(0);
    }
    Finish(kPreviewNext);
}

void TPreviewDlg::CancelBtnClick()
{
    Finish(kPreviewDone);
    hide();
}

void TPreviewDlg::BackBtnClick()
{
    if (!BackBtn->isEnabled())
        return;
    Finish(kPreviewBack);
    ClearPage();
    Draw();
}

void TPreviewDlg::ZoomBtnClick()
{
    isZoomed = !isZoomed;
    const int pageWidth = std::max(1, PrintState.PageWidth);
    const int pageHeight = std::max(1, PrintState.PageHeight);
    if (isZoomed) {
        SetSize();
        ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int width = ViewSize().width();
        const int height = width * pageHeight / pageWidth;
        ZoomFactor = static_cast<long double>(height) / pageHeight;
        PageImage->resize(width, height);
        ZoomBtn->setText(QStringLiteral("Zoom Out"));
    } else {
        ZoomFactor = 1;
        ScrollBox->horizontalScrollBar()->setValue(0);
        ScrollBox->verticalScrollBar()->setValue(0);
        ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        SetSize();
        PageImage->resize(ViewSize());
        ZoomBtn->setText(QStringLiteral("Zoom In"));
    }
    Draw();
}

bool TPreviewDlg::PreviewKey(QKeyEvent* event)
{
    // The buttons' keys, zoomed or not: Return and Enter press the button
    // that has the keys, else the default one (Next, Done on the last page),
    // as Space does; Escape is Cancel (Done). Tab and Shift+Tab go from
    // button to button, and the button reached keeps the keys from page to
    // page while it can be pressed.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
            return true;
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        chosen_ = qobject_cast<QPushButton*>(focusWidget());
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        if (event->isAutoRepeat())
            return true;
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* pressed = focused && focused->isVisible() && focused->isEnabled() ? focused
                               : NextBtn->isDefault() && NextBtn->isEnabled()          ? NextBtn
                                                                                       : CancelBtn;
        pressed->click();
        return true;
    }
    case Qt::Key_Escape:
        CancelBtn->click();
        return true;
    // Zoom In and Zoom Out, with or without Ctrl ("=" is "+" unshifted).
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        if (ZoomBtn->isVisible() && !isZoomed)
            ZoomBtn->click();
        return true;
    case Qt::Key_Minus:
        if (ZoomBtn->isVisible() && isZoomed)
            ZoomBtn->click();
        return true;
    default:
        break;
    }
    if (!isZoomed)
        return true;
    QScrollBar* v = ScrollBox->verticalScrollBar();
    QScrollBar* h = ScrollBox->horizontalScrollBar();
    const int page = ScrollBox->viewport()->height() - 24;
    QScrollBar* visible = h->isVisible() ? h : v;
    switch (event->key()) {
    case Qt::Key_PageUp: v->setValue(v->value() - page); break;
    case Qt::Key_PageDown: v->setValue(v->value() + page); break;
    case Qt::Key_End:
        v->setValue(v->maximum());
        h->setValue(h->maximum());
        break;
    case Qt::Key_Home:
        v->setValue(0);
        h->setValue(0);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up: visible->setValue(visible->value() - 8); break;
    case Qt::Key_Right:
    case Qt::Key_Down: visible->setValue(visible->value() + 8); break;
    default: break;
    }
    return true;
}

void TPreviewDlg::keyPressEvent(QKeyEvent* event)
{
    if (PreviewKey(event))
        event->accept();
    else
        QDialog::keyPressEvent(event);
}

bool TPreviewDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog reads the keys before the button that has them.
    if (event->type() == QEvent::KeyPress && PreviewKey(static_cast<QKeyEvent*>(event)))
        return true;
    // A button pressed with the mouse has the keys, as one reached by Tab.
    if (event->type() == QEvent::MouseButtonPress)
        chosen_ = qobject_cast<QPushButton*>(watched);
    return QDialog::eventFilter(watched, event);
}

void TPreviewDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        KeyHandlingSuspended = isActiveWindow();
    QDialog::changeEvent(event);
}

void TPreviewDlg::closeEvent(QCloseEvent* event)
{
    // Closing the window is Cancel.
    Finish(kPreviewDone);
    event->accept();
}

} // namespace kav
