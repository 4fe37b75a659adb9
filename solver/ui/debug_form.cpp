#include "solver/ui/debug_form.h"

#include "compiler/check_solve.h"
#include "compiler/problem_reset.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "solver/solve_sequence.h"
#include "solver/solver_state.h"
#include "windows/ui/painter_canvas.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

namespace kav {

namespace {

QPointer<QMdiArea> DebugArea;

platform::ChildWindow* CreateTheDebugWindow()
{
    auto* form = new TDebugForm;
    if (DebugArea)
        DebugArea->addSubWindow(form);
    return form;
}

// Released by a command, never from the window's own handlers: it goes at once.
void ReleaseTheDebugWindow()
{
    if (auto* form = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug])) {
        ChildWindows[wkDebug] = nullptr;
        if (ActiveChildWindow == form)
            ActiveChildWindow = nullptr;
        delete form;
    }
}

void ReleaseTheDebugWindowLater()
{
    if (auto* form = dynamic_cast<TDebugForm*>(ChildWindows[wkDebug]))
        form->ReleaseLater();
}

// The next Solve compiles the problem afresh. Under a running calculation
// (the window released while it waits for events) nothing is freed: the
// problem is only marked to be compiled again.
void ForgetTheDebuggedProblem()
{
    if (ProgramBusy())
        ProblemCompiled = false;
    else
        ClearSolutionState();
}

} // namespace

void InstallDebugWindow(QMdiArea* area)
{
    DebugArea = area;
    CreateDebugWindow = CreateTheDebugWindow;
    ReleaseDebugWindow = ReleaseTheDebugWindow;
    ReleaseDebugWindowLater = ReleaseTheDebugWindowLater;
}

TDebugForm::TDebugForm(QWidget* parent) : TGForm(wkDebug, parent)
{
    setWindowTitle(QStringLiteral("Debug"));
    helpContext = 11;
    Area = new TTextArea(this);
    setWidget(Area);
    setAttribute(Qt::WA_DeleteOnClose, false);
    MeasureDefaultFont();
    resize(DebugWindowBounds[0], DebugWindowBounds[1]);
    move(DebugWindowBounds[2], DebugWindowBounds[3]);
    Area->SetSteps(DefaultCharWidth, DefaultLineHeight);
    Area->paint = [this](QPainter& p) { Draw(p); };
    Area->mousePress = [this](QMouseEvent* e) {
        const int button = e->button() == Qt::RightButton ? 2 : e->button() == Qt::MiddleButton ? 1 : 0;
        MouseDownAt(button, e->position().toPoint().x(), e->position().toPoint().y());
    };
    Area->keyPress = [this](QKeyEvent* e) { return KeyDown(e); };
    Area->wheel = [this](int delta) {
        Area->verticalScrollBar()->setValue(Area->ScrollY() - delta);
        return true;
    };
}

TDebugForm::~TDebugForm()
{
    if (!released_)
        ForgetTheDebuggedProblem();
    if (ChildWindows[wkDebug] == this)
        ChildWindows[wkDebug] = nullptr;
}

void TDebugForm::ReleaseLater()
{
    if (released_)
        return;
    // (Under a running calculation the forgetting waits for the deletion,
    // as it always did.)
    if (!ProgramBusy()) {
        ClearSolutionState();
        released_ = true;
    }
    if (ChildWindows[wkDebug] == this)
        ChildWindows[wkDebug] = nullptr;
    if (ActiveChildWindow == this)
        ActiveChildWindow = nullptr;
    hide();
    deleteLater();
}

void TDebugForm::Draw(QPainter& painter)
{
    PainterCanvas canvas(painter);
    MeasureDefaultFont();
    view.font = TDebugView::WindowFont();
    view.charWidth = DefaultCharWidth;
    view.lineHeight = DefaultLineHeight;
    view.active = ActiveChildWindow == this;
    view.Paint(canvas);
    const QString caption = qt::ToQString(view.caption);
    if (windowTitle() != caption)
        setWindowTitle(caption);
    Area->SetRanges(view.horizontalRange, view.verticalRange);
}

QImage TDebugForm::Picture()
{
    QImage image(std::max(1, Area->viewport()->width()), std::max(1, Area->viewport()->height()),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-Area->ScrollX(), -Area->ScrollY());
    Draw(painter);
    return image;
}

void TDebugForm::FormActivate()
{
    TGForm::FormActivate();
    SetActivationTick();
    Area->viewport()->update();
}

void TDebugForm::closeEvent(QCloseEvent* event)
{
    // Releasing the window clears the solution state: never under a running calculation.
    if (ProgramBusy()) {
        event->ignore();
        SoundBeep();
        return;
    }
    DebugWindowBounds = {static_cast<std::int16_t>(width()), static_cast<std::int16_t>(height()),
                         static_cast<std::int16_t>(x()), static_cast<std::int16_t>(y())};
    event->ignore();
    ReleaseLater();
}

void TDebugForm::MouseDownAt(int button, int x, int y)
{
    if (ActiveChildWindow != this)
        return;
    if (platform::Current().clock->TickCount() - ActivationTick() < 100)
        return;
    const TDebugView::ClickAction action = view.MouseDown(button, x, y, Area->ScrollX(), Area->ScrollY());
    switch (action.kind) {
    case TDebugView::ClickAction::JumpToVariable:
    case TDebugView::ClickAction::SelectEquation:
        TDebugView::CarryOutInEditor(action);
        break;
    case TDebugView::ClickAction::VariableInfo:
        if (ShowVariableInfoForDebug)
            ShowVariableInfoForDebug(action.variable, action.lowerColumn, nullptr);
        else
            SoundBeep();
        break;
    case TDebugView::ClickAction::EquationVariables:
        ErrorNumber = 0;
        if (ShowVariableInfoForDebug) {
            ShowVariableInfoForDebug(0, false, &action.variables);
            Area->viewport()->update();
        } else {
            SoundBeep();
        }
        break;
    case TDebugView::ClickAction::ModuleVariable:
        ErrorNumber = 0;
        ShowMessageBox(LoadMessageText(467), 1, false);
        break;
    case TDebugView::ClickAction::ShowResiduals:
        if (platform::ChildWindow* residuals = ChildWindows[wkResiduals])
            residuals->Refocus();
        break;
    default:
        break;
    }
}

bool TDebugForm::KeyDown(QKeyEvent* event)
{
    return Area->ScrollByKey(event->key(), DefaultLineHeight);
}

} // namespace kav
