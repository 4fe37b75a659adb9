#include "windows/ui/residual_form.h"

#include "compiler/check_solve.h"
#include "windows/compiled_text_state.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "windows/ui/painter_canvas.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace kav {

TResidualForm::TResidualForm(QWidget* parent) : TGForm(wkResiduals, parent)
{
    setWindowTitle(QStringLiteral("Residuals"));
    helpContext = 5;
    Area = new TTextArea(this);
    setWidget(Area);
    resize(700, 400);
    MeasureDefaultFont();
    Area->SetSteps(DefaultCharWidth, DefaultLineHeight);
    Area->paint = [this](QPainter& p) { Draw(p); };
    Area->mousePress = [this](QMouseEvent* e) {
        view.ClickX = e->position().toPoint().x() + Area->ScrollX();
        view.ClickY = e->position().toPoint().y() + Area->ScrollY();
        if (e->button() == Qt::RightButton)
            JumptoEqns();
    };
    Area->mouseDoubleClick = [this](QMouseEvent* e) {
        view.ClickX = e->position().toPoint().x() + Area->ScrollX();
        view.ClickY = e->position().toPoint().y() + Area->ScrollY();
        JumptoEqns();
    };
    Area->keyPress = [this](QKeyEvent* e) { return KeyDown(e); };
    // Twice the Solution window's step.
    Area->wheel = [this](int delta) {
        Area->verticalScrollBar()->setValue(Area->ScrollY() - 2 * delta);
        return true;
    };
    connect(this, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
        if ((before & Qt::WindowActive) && !(now & Qt::WindowActive))
            FormDeactivate();
    });
    qApp->installEventFilter(this);
}

bool TResidualForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control && isVisible())
        Area->viewport()->update();
    return TGForm::eventFilter(watched, event);
}

void TResidualForm::Draw(QPainter& painter)
{
    PainterCanvas canvas(painter);
    MeasureDefaultFont();
    view.scrollX = Area->ScrollX();
    view.scrollY = Area->ScrollY();
    view.clientWidth = Area->viewport()->width();
    view.clientHeight = Area->viewport()->height();
    view.ctrlHeld = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    const bool measured = view.LayoutMeasured;
    view.PaintResiduals(canvas);
    if (!measured)
        Area->SetRanges(view.horizontalRange > 0 ? view.horizontalRange : 0, view.verticalRange);
}

QImage TResidualForm::Picture()
{
    QImage image(std::max(1, Area->viewport()->width()), std::max(1, Area->viewport()->height()),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-Area->ScrollX(), -Area->ScrollY());
    Draw(painter);
    return image;
}

void TResidualForm::CopytoClip()
{
    const std::string text = BuildResidualText();
    if (text.empty()) {
        SoundBeep();
        return;
    }
    QString q = qt::ToQString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(q);
}

void TResidualForm::JumptoEqns()
{
    HEquation e = view.EquationAtY(view.ClickY);
    CurrentModule = MainModule;
    if (!e)
        return;
    platform::EquationEditor* editor = platform::Current().editor;
    if (!editor)
        return;
    // The equation where it stands in the text now (edits since the compile
    // may have moved it); nothing is selected when it cannot be found.
    int start = editor->SelStart(), length = 0;
    if (!FindCompiledRange(LastCompiledText, e->start, e->end, editor->Text(), start, length))
        start = editor->SelStart();
    // Leaving this window gives the editor back the selection it had when the
    // window was activated: that is now the equation's.
    view.SavedSelStart = start;
    view.SavedSelLength = length;
    editor->SetSelection(start, length);
    if (platform::ChildWindow* equations = ChildWindows[wkEquations])
        equations->Refocus();
    editor->SetSelection(start, length);
}

void TResidualForm::Find(const std::string& text, bool fromLastMatch, bool& firstSearch, bool wholeWord,
                         bool matchCase)
{
    int scrollTo = -1;
    view.Find(text, fromLastMatch, firstSearch, wholeWord, matchCase, scrollTo);
    if (scrollTo >= 0)
        Area->verticalScrollBar()->setValue(scrollTo);
    Area->viewport()->update();
}

void TResidualForm::ResetDisplay()
{
    view.LayoutMeasured = false;
    MeasureDefaultFont();
    Area->SetSteps(DefaultCharWidth, DefaultLineHeight);
    Area->SetScrollPosition(0, 0);
}

void TResidualForm::FormActivate()
{
    TGForm::FormActivate();
    SetActivationTick();
    if (platform::EquationEditor* editor = platform::Current().editor) {
        view.SavedSelStart = editor->SelStart();
        view.SavedSelLength = editor->SelLength();
        editor->SetHideSelection(true);
    }
    view.Activate();
    Area->SetSteps(DefaultCharWidth, DefaultLineHeight);
    Area->viewport()->update();
}

void TResidualForm::FormDeactivate()
{
    if (platform::EquationEditor* editor = platform::Current().editor) {
        editor->SetSelection(view.SavedSelStart, view.SavedSelLength);
        editor->SetHideSelection(false);
    }
}

void TResidualForm::closeEvent(QCloseEvent* event)
{
    TGForm::closeEvent(event);
    view.LayoutMeasured = false;
}

void TResidualForm::resizeEvent(QResizeEvent* event)
{
    TGForm::resizeEvent(event);
    view.LayoutMeasured = false;
}

bool TResidualForm::KeyDown(QKeyEvent* event)
{
    return Area->ScrollByKey(event->key(), DefaultLineHeight);
}

void TResidualForm::EditCopy() { CopytoClip(); }

} // namespace kav
