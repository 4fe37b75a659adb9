#include "plots/ui/plot_form.h"

#include "platform/qt/qt_text.h"
#include "plots/ui/plot_menus.h"
#include "runtime/error_state.h"
#include "runtime/file_access.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/ui/table_dialogs.h"
#include "windows/ui/painter_canvas.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QSvgGenerator>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kav {

namespace {

TPlotForm* ThePlotForm = nullptr;

QColor ButtonFace() { return QApplication::palette().color(QPalette::Button); }

} // namespace

TPlotForm* PlotFormWindow() { return ThePlotForm; }

TPlotForm* ActivePlotForm()
{
    return ThePlotForm && ActiveChildWindow == ThePlotForm ? ThePlotForm : nullptr;
}

// ---- The canvas.

TPlotCanvas::TPlotCanvas(TPlotForm& form) : QWidget(nullptr), form_(form)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPlotCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), form_.white_ ? QColor(Qt::white) : ButtonFace());
    TPlotWindow& w = form_.Engine();
    if (!w.Current())
        return;
    PainterCanvas canvas(painter);
    w.Paint(canvas);
    // The corner grip of the frame while the tool bar shows.
    if (form_.ToolBarVisible()) {
        const CanvasRect f = w.Frame();
        painter.fillRect(QRect(f.right - 4, f.bottom - 6, 6, 6), QColor(Qt::darkGray));
    }
    // The drawing area covers everything drawn.
    const CanvasRect e = w.DrawnExtent;
    const QSize wanted(std::max(e.right + 30, form_.Area->viewport()->width()),
                       std::max(e.bottom + 30, form_.Area->viewport()->height()));
    if (wanted != size())
        QTimer::singleShot(0, this, [this, wanted] { resize(wanted); });
}

void TPlotCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    form_.Engine().FormMouseDown(form_.MouseAt(event->pos(), event->modifiers()), event->button() == Qt::RightButton);
}

void TPlotCanvas::mouseMoveEvent(QMouseEvent* event)
{
    TPlotWindow& w = form_.Engine();
    if (w.CrossHairActive()) {
        const PlotMouse m = form_.MouseAt(event->pos(), event->modifiers());
        w.MoveCrossHair(m.client, form_.Scroll());
        return;
    }
    w.FormMouseMove(form_.MouseAt(event->pos(), event->modifiers()));
}

void TPlotCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    form_.Engine().FormMouseUp(form_.MouseAt(event->pos(), event->modifiers()));
}

void TPlotCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    TPlotWindow& w = form_.Engine();
    w.FormDblClick();
    // The press that would follow a double click here never comes.
    w.DoubleClickPending = false;
}

void TPlotCanvas::keyPressEvent(QKeyEvent* event)
{
    TPlotWindow& w = form_.Engine();
    if (w.CrossHairActive() && event->key() != Qt::Key_Control)
        w.EndCrossHair();
    switch (event->key()) {
    case Qt::Key_Left: w.FormKeyDown(PlotKey::Left, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier); return;
    case Qt::Key_Right: w.FormKeyDown(PlotKey::Right, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier); return;
    case Qt::Key_Up: w.FormKeyDown(PlotKey::Up, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier); return;
    case Qt::Key_Down: w.FormKeyDown(PlotKey::Down, event->modifiers() & Qt::ShiftModifier, event->modifiers() & Qt::ControlModifier); return;
    case Qt::Key_Delete: w.FormKeyDown(PlotKey::Delete, false, false); return;
    case Qt::Key_Control:
        if (event->modifiers() == Qt::ControlModifier && !event->isAutoRepeat()) {
            const QPoint at = form_.Area->viewport()->mapFromGlobal(QCursor::pos());
            w.StartCrossHair({at.x(), at.y()}, form_.Scroll());
        }
        return;
    default: QWidget::keyPressEvent(event); return;
    }
}

void TPlotCanvas::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat())
        form_.Engine().EndCrossHair();
    QWidget::keyReleaseEvent(event);
}

bool TPlotCanvas::event(QEvent* event)
{
    // A key held with Ctrl that is a shortcut (Ctrl+E, Ctrl+P ...) never
    // reaches keyPressEvent: the shortcut takes it, and often the focus with
    // it. The mode ends first, and the shortcut still runs.
    if (event->type() == QEvent::ShortcutOverride && form_.Engine().CrossHairActive() &&
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Control)
        form_.Engine().EndCrossHair();
    return QWidget::event(event);
}

void TPlotCanvas::focusOutEvent(QFocusEvent* event)
{
    // The key-up that ends the mode goes to whichever window has the focus now.
    form_.Engine().EndCrossHair();
    QWidget::focusOutEvent(event);
}

// ---- The tool bar.

TPlotToolBar::TPlotToolBar(TPlotForm& form, QWidget* parent) : QFrame(parent), form_(form)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    auto button = [&](const char* text, const char* hint, bool checkable) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromLatin1(hint));
        b->setCheckable(checkable);
        b->setAutoRaise(true);
        layout->addWidget(b);
        return b;
    };
    TextButton = button("T", "Add text", false);
    lineButton = button("\xE2\x95\xB2", "Add line", true);
    BoxButton = button("\xE2\x96\xA1", "Add rectangle ", true);
    CircleButton = button("\xE2\x97\x8B", "Add ellipse", true);
    AlignButton = button("\xE2\x8A\x9F", "Align", true);
    AlignButton->setEnabled(false);
    CloseToolBar = button("\xC3\x97", "Close", false);
    TPlotWindow& w = PlotWindow();
    connect(TextButton, &QToolButton::clicked, this, [&w] { w.TextButtonClick(); });
    connect(lineButton, &QToolButton::clicked, this, [&w] { w.LineButtonClick(); });
    connect(BoxButton, &QToolButton::clicked, this, [&w] { w.BoxButtonClick(); });
    connect(CircleButton, &QToolButton::clicked, this, [&w] { w.CircleButtonClick(); });
    connect(AlignButton, &QToolButton::clicked, this, [&w] { w.AlignButtonClick(); });
    connect(CloseToolBar, &QToolButton::clicked, this, [this] {
        const CanvasRect r = form_.ToolBarRect();
        form_.ShowToolBar(false, r.left, r.top);
        form_.Engine().MPRFreshen(CurrentPlotNo);
        MarkDocumentChanged();
    });
    adjustSize();
}

void TPlotToolBar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = mapToParent(event->pos());
    form_.Engine().FormMouseDown(form_.MouseAt(p, event->modifiers()), false);
}

void TPlotToolBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        form_.Engine().FormMouseMove(form_.MouseAt(mapToParent(event->pos()), event->modifiers()));
}

void TPlotToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    form_.Engine().FormMouseUp(form_.MouseAt(mapToParent(event->pos()), event->modifiers()));
}

// ---- The window.

TPlotForm::TPlotForm(QWidget* parent) : TGForm(wkPlot, parent)
{
    ThePlotForm = this;
    helpContext = 7;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    PlotTabControl = new QTabBar(content);
    PlotTabControl->setExpanding(false);
    PlotTabControl->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(PlotTabControl);
    Area = new QScrollArea(content);
    Area->setFrameShape(QFrame::NoFrame);
    Canvas = new TPlotCanvas(*this);
    Area->setWidget(Canvas);
    Area->setWidgetResizable(false);
    layout->addWidget(Area, 1);
    ToolBar = new TPlotToolBar(*this, Canvas);
    ToolBar->hide();
    ReturntoDiagramBtn = new QToolButton(content);
    ReturntoDiagramBtn->setText(QStringLiteral("Return"));
    ReturntoDiagramBtn->hide();
    connect(ReturntoDiagramBtn, &QToolButton::clicked, this, &TPlotForm::ReturntoDiagramBtnClick);
    setWidget(content);
    setWindowTitle(qt::ToQString(LoadMessageText(559) + "0"));

    const PreferencesRec& p = Preferences;
    const int right = p.PlotLeft() + p.PlotWidth(), bottom = p.PlotTop() + p.PlotHeight() + TabHeight();
    resize(right + 75, bottom + 75);
    Canvas->resize(right + 70, bottom + 60);

    connect(PlotTabControl, &QTabBar::currentChanged, this, [this](int index) {
        if (!syncingTabs_)
            PlotTabControlChange(index);
    });
    connect(PlotTabControl, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0)
            QTimer::singleShot(0, this, [this, index] { PlotTabControlMouseDown(index); });
    });
    Engine().AttachView(this);
}

TPlotForm::~TPlotForm()
{
    Engine().AttachView(nullptr);
    if (ThePlotForm == this)
        ThePlotForm = nullptr;
}

void TPlotForm::Invalidate() { Canvas->update(); }

void TPlotForm::InvalidateRect(const CanvasRect& r)
{
    Canvas->update(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)).normalized());
}

void TPlotForm::Repaint() { Canvas->repaint(); }

void TPlotForm::TabsChanged(int currentIndex)
{
    syncingTabs_ = true;
    while (PlotTabControl->count() > static_cast<int>(PlotRecList.size()))
        PlotTabControl->removeTab(PlotTabControl->count() - 1);
    tabTitles_.resize(static_cast<std::size_t>(PlotTabControl->count()));
    for (std::size_t i = 0; i < PlotRecList.size(); ++i) {
        // Every change of a tab lays out all tabs again: only the tabs that
        // differ are touched, so that adding a plot does not cost each tab.
        // The titles are compared as the engine holds them: making every
        // tab's text anew on each change made thousands of plots cost the
        // square of their number in time and in memory churned.
        const std::string& title = PlotRecList[i].Title;
        if (i >= tabTitles_.size()) {
            PlotTabControl->addTab(qt::ToQString(title));
            tabTitles_.push_back(title);
        } else if (tabTitles_[i] != title) {
            PlotTabControl->setTabText(static_cast<int>(i), qt::ToQString(title));
            tabTitles_[i] = title;
        }
    }
    if (currentIndex >= 0 && currentIndex < PlotTabControl->count() && PlotTabControl->currentIndex() != currentIndex)
        PlotTabControl->setCurrentIndex(currentIndex);
    syncingTabs_ = false;
}

void TPlotForm::SetCaption(const std::string& caption) { setWindowTitle(qt::ToQString(caption)); }

void TPlotForm::ShowWindow() { Show(); }

void TPlotForm::CloseWindow()
{
    const bool wasActive = ActiveChildWindow == this;
    Hide();
    if (wasActive)
        ActivateNextChild();
}

void TPlotForm::BringToFront() { Refocus(); }

void TPlotForm::ActivateNextChild()
{
    if (QMdiArea* area = mdiArea())
        area->activateNextSubWindow();
}

bool TPlotForm::ToolBarVisible() const { return !ToolBar->isHidden(); }

void TPlotForm::ShowToolBar(bool visible, int left, int top)
{
    ToolBar->move(std::max(0, left), std::max(0, top));
    ToolBar->setVisible(visible);
    Canvas->update();
}

CanvasRect TPlotForm::ToolBarRect() const
{
    const QRect g = ToolBar->geometry();
    return {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
}

void TPlotForm::MoveToolBar(int left, int top) { ToolBar->move(left, top); }

CanvasRect TPlotForm::SeenRect() const
{
    QRect seen = Area->viewport()->rect().translated(-Canvas->pos());
    // Scroll bars that the plot's drawn size may still bring take their room.
    const int bar = Area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Area);
    if (!Area->verticalScrollBar()->isVisible())
        seen.setRight(seen.right() - bar);
    if (!Area->horizontalScrollBar()->isVisible())
        seen.setBottom(seen.bottom() - bar);
    return {seen.left(), seen.top(), seen.right() + 1, seen.bottom() + 1};
}

void TPlotForm::WindowSize(int& width, int& height, bool& normal) const
{
    width = this->width();
    height = this->height();
    normal = !isMaximized() && !isMinimized();
}

void TPlotForm::SetWindowSize(int width, int height) { resize(width, height); }

void TPlotForm::ScrollToOrigin()
{
    Area->horizontalScrollBar()->setValue(0);
    Area->verticalScrollBar()->setValue(0);
}

void TPlotForm::SetCursor(PlotCursor cursor)
{
    static const Qt::CursorShape kShapes[] = {Qt::ArrowCursor,    Qt::OpenHandCursor, Qt::SizeAllCursor, Qt::SizeFDiagCursor,
                                              Qt::SizeHorCursor,  Qt::SizeVerCursor,  Qt::CrossCursor,   Qt::BlankCursor};
    Canvas->setCursor(kShapes[static_cast<int>(cursor)]);
}

void TPlotForm::SetAlignEnabled(bool on) { ToolBar->AlignButton->setEnabled(on); }

void TPlotForm::SetWindowColor(bool white)
{
    white_ = white;
    Canvas->update();
}

void TPlotForm::SetAlignButtonDown(bool down) { ToolBar->AlignButton->setChecked(down); }

void TPlotForm::ReleaseToolButtons()
{
    for (QToolButton* b : {ToolBar->lineButton, ToolBar->BoxButton, ToolBar->CircleButton})
        b->setChecked(false);
}

CanvasPoint TPlotForm::Scroll() const
{
    return {Area->horizontalScrollBar()->value(), Area->verticalScrollBar()->value()};
}

PlotMouse TPlotForm::MouseAt(const QPoint& canvasPoint, Qt::KeyboardModifiers modifiers) const
{
    const CanvasPoint scroll = Scroll();
    PlotMouse m;
    m.doc = {canvasPoint.x(), canvasPoint.y()};
    m.client = {canvasPoint.x() - scroll.x, canvasPoint.y() - scroll.y};
    m.shift = modifiers & Qt::ShiftModifier;
    m.ctrl = modifiers & Qt::ControlModifier;
    return m;
}

void TPlotForm::PlotTabControlChange(int index)
{
    TPlotWindow& w = Engine();
    w.MPRFreshen(CurrentPlotNo);
    w.PlotTabControlChange(index);
}

void TPlotForm::PlotTabControlMouseDown(int index)
{
    TPlotWindow& w = Engine();
    if (index < 0 || index >= static_cast<int>(PlotRecList.size()))
        return;
    if (index + 1 != CurrentPlotNo) {
        syncingTabs_ = true;
        PlotTabControl->setCurrentIndex(index);
        syncingTabs_ = false;
        PlotTabControlChange(index);
    }
    TTabInfoDlg dialog(this);
    dialog.setWindowTitle(QStringLiteral("Information for Plot %1").arg(index + 1));
    dialog.SetTitle(PlotRecList[static_cast<std::size_t>(index)].Title);
    dialog.SetPosition(index + 1, static_cast<int>(PlotRecList.size()));
    ModalDialogOpen = true;
    const int result = dialog.exec();
    ModalDialogOpen = false;
    if (result == QDialog::Accepted)
        w.RetitleAndMovePlot(index + 1, dialog.Title(), dialog.Position());
    else if (result == TTabInfoDlg::DeleteResult)
        w.DeletePlotFromTab(index + 1);
}

void TPlotForm::ReturntoDiagramBtnClick()
{
    platform::ChildWindow* diagram = Engine().ReturnDiagram;
    if (!diagram)
        return;
    ReturntoDiagramBtn->hide();
    Hide();
    diagram->Refocus();
}

void TPlotForm::FormActivate()
{
    TGForm::FormActivate();
    Engine().FormActivate();
}

void TPlotForm::closeEvent(QCloseEvent* event)
{
    Engine().FormClose();
    TGForm::closeEvent(event);
}

void TPlotForm::showEvent(QShowEvent* event)
{
    TGForm::showEvent(event);
    bool same = PlotTabControl->count() == static_cast<int>(PlotRecList.size());
    for (int i = 0; same && i < PlotTabControl->count(); ++i)
        same = PlotTabControl->tabText(i) == qt::ToQString(PlotRecList[static_cast<std::size_t>(i)].Title);
    if (same || PlotRecList.empty())
        return;
    const int current = CurrentPlotNo >= 1 && CurrentPlotNo <= static_cast<int>(PlotRecList.size()) ? CurrentPlotNo - 1 : 0;
    Engine().PlotTabControlChange(current);
}

void TPlotForm::resizeEvent(QResizeEvent* event)
{
    TGForm::resizeEvent(event);
    if (QWidget* content = widget())
        ReturntoDiagramBtn->move(content->width() - ReturntoDiagramBtn->width() - 2,
                                 content->height() - ReturntoDiagramBtn->height() - 2);
}

// ---- Pictures.

namespace {

PlotDrawState PictureState(real scale, bool bitmap, bool inColor)
{
    PlotDrawState s;
    s.PlotScale = scale;
    s.Subscripts = Preferences.Subscripts();
    s.CopyingPlot = true;
    s.CopyInColor = inColor;
    s.CopyingBitmap = bitmap;
    s.BitmapMode = bitmap;
    s.MetafileMode = !bitmap;
    return s;
}

// The size of the picture: drawn once where nothing shows to measure it.
QSize MeasurePicture(const PlotDrawState& state)
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    PainterCanvas canvas(painter);
    const CanvasRect r = PlotWindow().DrawPicture(canvas, state);
    return {std::max(1, r.right), std::max(1, r.bottom)};
}

void DrawPicture(QPainter& painter, const QSize& size, const PlotDrawState& state)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    PainterCanvas canvas(painter);
    PlotWindow().DrawPicture(canvas, state);
}

} // namespace

QImage TPlotForm::PlotImage(real scale, bool inColor)
{
    if (!Engine().Current())
        return {};
    PlotDrawState state = PictureState(scale, true, inColor);
    QSize size = MeasurePicture(state);
    // A picture of more pixels than an image of a plot may have is drawn
    // smaller, whatever scale was asked for.
    for (int tries = 0; tries < 8 && static_cast<real>(size.width()) * size.height() > kMaxPlotImagePixels; ++tries) {
        const real area = static_cast<real>(size.width()) * size.height();
        state = PictureState(state.PlotScale * std::sqrt(kMaxPlotImagePixels / area) * 0.98L, true, inColor);
        size = MeasurePicture(state);
    }
    if (static_cast<real>(size.width()) * size.height() > kMaxPlotImagePixels)
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    DrawPicture(painter, size, state);
    return image;
}

QByteArray TPlotForm::PlotSvg()
{
    QByteArray svg;
    if (!Engine().Current())
        return svg;
    const PlotDrawState state = PictureState(1, false, Preferences.CopyPlotInColor());
    const QSize size = MeasurePicture(state);
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("KAV"));
    generator.setDescription(qt::ToQString(Engine().Current()->Title));
    {
        QPainter painter(&generator);
        DrawPicture(painter, size, state);
    }
    return svg;
}

bool TPlotForm::SavePlotPdf(const QString& path)
{
    if (!Engine().Current())
        return false;
    const PlotDrawState state = PictureState(1, false, true);
    const QSize size = MeasurePicture(state);
    // Drawn in memory, then saved as every file is (the link rule, atomically).
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(96);
    writer.setPageSize(QPageSize(QSizeF(size.width() * 72.0 / 96.0, size.height() * 72.0 / 96.0), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(qt::ToQString(Engine().Current()->Title));
    writer.setCreator(QStringLiteral("KAV"));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    DrawPicture(painter, size, state);
    painter.end();
    buffer.close();
    FileError error;
    if (!SaveFileAtomically(qt::FromQString(path), reinterpret_cast<const std::uint8_t*>(pdf.constData()),
                            static_cast<std::size_t>(pdf.size()), error)) {
        ReportFileError(qt::FromQString(path), error, true);
        return false;
    }
    return true;
}

void TPlotForm::CopyPlotToClipboard()
{
    if (!Engine().Current())
        return;
    const bool inColor = Preferences.CopyPlotInColor();
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), PlotSvg());
    // A bitmap goes beside the picture only when the preferences ask for one.
    if (!Preferences.CopyPlotAsBitmap()) {
        QGuiApplication::clipboard()->setMimeData(data);
        return;
    }
    // The bitmap at the clipboard resolution the preferences choose (1, 3, 6 or 12 times the screen).
    real scale = 6;
    switch (Preferences.ClipboardResolution()) {
    case 1: scale = 1; break;
    case 2: scale = 3; break;
    case 3: scale = 6; break;
    case 4: scale = 12; break;
    default: scale = 6; break;
    }
    const QSize unit = MeasurePicture(PictureState(1, true, inColor));
    const real area = static_cast<real>(unit.width()) * unit.height();
    while (scale > 1 && area * scale * scale > kMaxPlotImagePixels)
        scale /= 2;
    const QImage image = PlotImage(scale, inColor);
    if (image.isNull()) {
        ShowMessageBox(LoadMessageText(199), 4, true);
    } else {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        data->setData(QStringLiteral("image/png"), png);
        data->setImageData(image);
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

QImage TPlotForm::Picture()
{
    // The window's picture holds what an image of a plot may hold: a larger
    // canvas is cut at its right and bottom.
    QSize size = Canvas->size();
    if (static_cast<real>(size.width()) * size.height() > kMaxPlotImagePixels)
        size = QSize(std::min(size.width(), 8192), std::min(size.height(), 4096));
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), white_ ? QColor(Qt::white) : ButtonFace());
    PainterCanvas canvas(painter);
    Engine().Paint(canvas);
    return image;
}

void TPlotForm::EditCut() { PlotCut(); }
void TPlotForm::EditCopy() { PlotCopy(); }
void TPlotForm::EditPaste() { PlotPaste(); }
void TPlotForm::EditDelete() { PlotDelete(); }
void TPlotForm::EditUndo() { PlotUndo(); }

} // namespace kav
