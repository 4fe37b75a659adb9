#include "windows/ui/solution_form.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "settings/child_windows.h"
#include "settings/preferences.h"
#include "settings/results_record.h"
#include "settings/shell_state.h"
#include "windows/ui/format_soln_dlg.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSvgGenerator>
#include <QTabBar>
#include <QVBoxLayout>

#include <cstdlib>

namespace kav {

TSolutionForm::TSolutionForm(QWidget* parent) : TGForm(wkSolution, parent)
{
    setWindowTitle(QStringLiteral("Solution"));
    helpContext = 3;
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel1 = new QWidget(content);
    Panel1->setFixedHeight(27);
    Panel1->setAutoFillBackground(true);
    QPalette palette = Panel1->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    Panel1->setPalette(palette);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(2, 2, 2, 0);
    TabControl = new QTabBar(Panel1);
    TabControl->setFocusPolicy(Qt::NoFocus);
    TabControl->setDrawBase(false);
    panelLayout->addWidget(TabControl);
    Area = new TTextArea(content);
    layout->addWidget(Panel1);
    layout->addWidget(Area);
    setWidget(content);
    // Keys go to the values, not to the frame around them.
    content->setFocusProxy(Area);
    resize(600, 400);

    MeasureDefaultFont();
    view.LinePitch = DefaultLineHeight + 2;
    Area->SetSteps(DefaultCharWidth, view.LinePitch);
    Area->paint = [this](QPainter& p) { Draw(p); };
    Area->mousePress = [this](QMouseEvent* e) { MouseDown(e); };
    Area->mouseDoubleClick = [this](QMouseEvent*) { DoubleClick(); };
    Area->keyPress = [this](QKeyEvent* e) { return KeyDown(e); };
    Area->wheel = [this](int delta) {
        Area->verticalScrollBar()->setValue(Area->ScrollY() - delta);
        return true;
    };
    connect(TabControl, &QTabBar::currentChanged, this, [this] { Area->viewport()->update(); });
    Panel1->setVisible(false);
}

void TSolutionForm::Draw(QPainter& painter)
{
    // The tab panel is a widget of its own above the drawing (shown by RebuildTabs).
    PainterCanvas canvas(painter);
    MeasureDefaultFont();
    view.scrollX = Area->ScrollX();
    view.scrollY = Area->ScrollY();
    view.clientWidth = Area->viewport()->width();
    view.clientHeight = Area->viewport()->height();
    view.shiftHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    view.tabCaption = TabControl->count() > 0 && TabControl->currentIndex() >= 0
                          ? qt::FromQString(TabControl->tabText(TabControl->currentIndex()))
                          : std::string("Main");
    view.panelHeight = 0;
    view.Paint(canvas);
    view.TopOffset = 5;
    Area->SetRanges(view.horizontalRange, view.verticalRange);
}

QSize TSolutionForm::StartPicture()
{
    MeasureDefaultFont();
    const int width = std::max(1, Area->viewport()->width());
    // A first pass counts the lines; the picture is as high as they need.
    QImage probe(1, 1, QImage::Format_RGB32);
    {
        QPainter painter(&probe);
        PainterCanvas canvas(painter);
        view.Copying = true;
        view.clientWidth = width;
        view.panelHeight = 0;
        view.Paint(canvas);
    }
    // As high as the lines need, but no higher than the window shows.
    const int height =
        std::max(1, std::min((view.lineCounter + 1) * view.LinePitch + 4 + 5, Area->viewport()->height()));
    return QSize(width, height);
}

void TSolutionForm::PaintPicture(QPainter& painter, QSize size)
{
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    PainterCanvas canvas(painter);
    view.Paint(canvas);
}

QImage TSolutionForm::Picture()
{
    const QSize size = StartPicture();
    QImage image(size, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        PaintPicture(painter, size);
    }
    view.Copying = false;
    return image;
}

QByteArray TSolutionForm::PictureSvg()
{
    const QSize size = StartPicture();
    QByteArray svg;
    QBuffer buffer(&svg);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(QStringLiteral("Solution"));
    {
        QPainter painter(&generator);
        PaintPicture(painter, size);
    }
    view.Copying = false;
    return svg;
}

void TSolutionForm::CopytoClip()
{
    const std::string text = view.CopyText();
    if (text.empty()) {
        SoundBeep();
    } else {
        const QImage image = Picture();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        auto* data = new QMimeData;
        QString q = qt::ToQString(text);
        q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        data->setText(q);
        data->setData(QStringLiteral("image/png"), png);
        data->setData(QStringLiteral("image/svg+xml"), PictureSvg());
        data->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(data);
    }
    view.TopOffset = 5;
    view.Copying = false;
    Unselect();
    RecordMacroLine("COPY SolutionWindow");
}

bool TSolutionForm::SaveSolution(const std::string& path, bool append)
{
    std::string error;
    if (view.SaveSolution(path, append, error))
        return true;
    SetErrorText(error);
    ShowMessageBox(error, 0, true);
    return false;
}

void TSolutionForm::Unselect()
{
    view.Unselect();
    Area->viewport()->update();
}

void TSolutionForm::SelectAll()
{
    view.SelectAll();
    Area->viewport()->repaint();
}

void TSolutionForm::doUndo()
{
    view.doUndo();
    Area->viewport()->update();
}

void TSolutionForm::ResetDisplay()
{
    view.ResetDisplay();
    MeasureDefaultFont();
    view.LinePitch = DefaultLineHeight + 2;
    Area->SetSteps(DefaultCharWidth, view.LinePitch);
    Area->SetScrollPosition(0, 0);
    RebuildTabs();
}

void TSolutionForm::RebuildTabs()
{
    if (!Preferences.ShowRoutineValues()) {
        view.TabState = -1;
        Panel1->setVisible(false);
        return;
    }
    const QSignalBlocker block(TabControl);
    while (TabControl->count() > 0)
        TabControl->removeTab(0);
    for (const std::string& caption : TSolutionView::TabCaptions())
        TabControl->addTab(qt::ToQString(caption));
    TabControl->setCurrentIndex(0);
    view.TabState = 0;
    Panel1->setVisible(true);
}

void TSolutionForm::FormActivate()
{
    TGForm::FormActivate();
    SetActivationTick();
    // The caption says which calculation the values are of.
    setWindowTitle(qt::ToQString(ResultsCaption(ComplexModeOn())));
    view.Copying = false;
    RebuildTabs();
}

void TSolutionForm::closeEvent(QCloseEvent* event)
{
    view.Unselect();
    TGForm::closeEvent(event);
}

void TSolutionForm::MouseDown(QMouseEvent* event)
{
    if (ActiveChildWindow != this)
        return;
    if (platform::Current().clock->TickCount() - ActivationTick() < 100)
        return;
    view.ClickX = event->position().toPoint().x() + Area->ScrollX();
    view.ClickY = event->position().toPoint().y() + Area->ScrollY();
    if (event->button() == Qt::RightButton) {
        DoubleClick();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        view.ToggleSelectionAt(view.ClickX, view.ClickY);
        Area->viewport()->update();
    }
}

void TSolutionForm::OpenFormatDialog(std::int32_t unit, std::int32_t variable)
{
    if (variable <= 0 || unit < 0 || static_cast<std::size_t>(unit) >= ModuleList.size())
        return;
    CurrentModule = ModuleList[static_cast<std::size_t>(unit)];
    ModalDialogOpen = true;
    {
        TFormatSolnDlg dialog(variable, view.FormatUndoList, this);
        dialog.exec();
    }
    ModalDialogOpen = false;
    CurrentModule = MainModule;
}

void TSolutionForm::DoubleClick()
{
    std::int32_t unit = 0;
    const std::int32_t variable = view.VariableForFormat(unit);
    OpenFormatDialog(unit, variable);
    Unselect();
    SetActivationTick();
    CurrentModule = MainModule;
}

bool TSolutionForm::KeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        std::int32_t unit = 0;
        const std::int32_t variable = view.VariableForEnter(unit);
        OpenFormatDialog(unit, variable);
        Unselect();
        return true;
    }
    return Area->ScrollByKey(event->key(), view.LinePitch);
}

void TSolutionForm::EditCopy() { CopytoClip(); }
void TSolutionForm::EditUndo() { doUndo(); }
void TSolutionForm::EditSelectAll() { SelectAll(); }

} // namespace kav
