/*
 * Fits an equation to one curve of the current plot and adds the fitted curve to that plot. The
 * dialog has two phases, held in PlotMode: in 0 the main button fits, and after a fit without
 * error SetPlot changes to 1, where the same button adds the curve and closes. A change of curve,
 * name, equation form or order goes back through SetFit, so an outdated fit cannot be plotted. The
 * chosen form, order and output options are kept in the shared CurveFitSettings and return at the
 * next opening. The equation box builds its text afresh through MakeEqn whenever it is painted.
 */
#include "solver/ui/curve_fit_dlg.h"

#include "compiler/problem_model.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_text.h"
#include "platform/services.h"
#include "plots/plot_modify.h"
#include "plots/plot_records.h"
#include "plots/plot_window.h"
#include "plots/ui/plot_form.h"
#include "runtime/error_state.h"
#include "runtime/text_utils.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "solver/ui/curve_fit_stats_dlg.h"
#include "solver/ui/regression_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <new>
#include <vector>

namespace kav {

using qt::FromQString;
using qt::ToQString;

namespace {

// The user's equation is one line: Enter adds none.
class OneLineFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the memo sees it. Key_Enter is the key of the numeric
    // keypad, Key_Return the main one.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Reduces an axis title to a bare name by dropping the unit: "T [C]" is cut to "T " and then loses
// its blank. A title without a bracket only has its blanks removed.
std::string CutAtBracket(std::string text)
{
    const auto bracket = text.find('[');
    if (bracket != std::string::npos)
        text.erase(bracket);
    RemoveBlanks(text);
    return text;
}

} // namespace

// ---------------------------------------------------------------- the equation box

TEquationBox::TEquationBox(TCurveFitDlg& dialog, QWidget* parent) : QWidget(parent), dialog_(dialog)
{
    setMinimumSize(420, 60);
}

// Builds the equation anew at each paint, so a changed name or form needs no more than an update
// call. Before a fit it asks for the general form and draws it blue; after one it asks for the
// fitted values and draws them red.
void TEquationBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    cleared = false;
    p.fillRect(rect(), Qt::white);
    // MakeEqn writes to the clipboard in mode 1, so painting must first put the mode back to 0.
    dialog_.ClipboardMode = 0;
    dialog_.MakeEqn(dialog_.PlotMode != 0);
    if (dialog_.XNameText != "?9")
        dialog_.DrawText(p, dialog_.EquationText, dialog_.PlotMode ? Qt::red : Qt::blue);
}

// ---------------------------------------------------------------- the dialog

TCurveFitDlg::TCurveFitDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Curve Fit Plotted Data"));
    setProperty("helpContext", 72);
    // The marker "?9" says that no X name has been set yet. While it stands, MakeEqn leaves
    // YNameText alone and the equation box draws no text.
    XNameText = "?9";
    YNameText = "Y";

    ListBox = new QListWidget(this);
    ListBox->setMaximumHeight(90);
    auto* form = new QGroupBox(QStringLiteral("Equation form"), this);
    PolyB = new QRadioButton(QStringLiteral("Polynomial order"), form);
    ExpoB = new QRadioButton(QStringLiteral("Exponential"), form);
    PowerB = new QRadioButton(QStringLiteral("Power"), form);
    LogB = new QRadioButton(QStringLiteral("Logarithmic"), form);
    UserB = new QRadioButton(QStringLiteral("Enter/edit equation"), form);
    // Each tag is the button's fit kind plus 200, which is how CheckMyButton finds the button for
    // a stored kind.
    PolyB->setProperty("tag", 201);
    ExpoB->setProperty("tag", 202);
    PowerB->setProperty("tag", 203);
    LogB->setProperty("tag", 204);
    UserB->setProperty("tag", 205);
    PaintDIG = new TOrderBox(form);
    SpinUp = new QToolButton(form);
    SpinUp->setArrowType(Qt::UpArrow);
    SpinDown = new QToolButton(form);
    SpinDown->setArrowType(Qt::DownArrow);
    auto* formLayout = new QGridLayout(form);
    formLayout->addWidget(PolyB, 0, 0);
    formLayout->addWidget(PaintDIG, 0, 1);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    spin->addWidget(SpinUp);
    spin->addWidget(SpinDown);
    formLayout->addLayout(spin, 0, 2);
    formLayout->addWidget(ExpoB, 1, 0);
    formLayout->addWidget(PowerB, 2, 0);
    formLayout->addWidget(LogB, 3, 0);
    formLayout->addWidget(UserB, 4, 0, 1, 3);
    XName = new QLineEdit(this);
    YName = new QLineEdit(this);
    LegendBox = new QCheckBox(QStringLiteral("Place equation on plot"), this);
    CopyBox = new QCheckBox(QStringLiteral("Copy equation to Clipboard"), this);
    PaintEqn = new TEquationBox(*this, this);
    UserEqn = new QPlainTextEdit(this);
    UserEqn->setMinimumSize(420, 60);
    UserEqn->setMaximumHeight(80);
    // The filter is a child of the memo and is deleted with it.
    UserEqn->installEventFilter(new OneLineFilter(UserEqn));
    UserEqn->setVisible(false);
    OKBtn = new QPushButton(QStringLiteral("Fit"), this);
    StatsBtn = new QPushButton(QStringLiteral("Stats"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setProperty("helpContext", 721);
    OKBtn->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Plot"), this));
    layout->addWidget(ListBox);
    auto* middle = new QHBoxLayout;
    middle->addWidget(form);
    auto* names = new QGridLayout;
    names->addWidget(new QLabel(QStringLiteral("X-Name"), this), 0, 0);
    names->addWidget(XName, 0, 1);
    names->addWidget(new QLabel(QStringLiteral("Y-Name"), this), 1, 0);
    names->addWidget(YName, 1, 1);
    names->addWidget(LegendBox, 2, 0, 1, 2);
    names->addWidget(CopyBox, 3, 0, 1, 2);
    names->setRowStretch(4, 1);
    middle->addLayout(names);
    layout->addLayout(middle);
    layout->addWidget(PaintEqn);
    layout->addWidget(UserEqn);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(StatsBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);

    connect(ListBox, &QListWidget::currentRowChanged, this, &TCurveFitDlg::ListBoxClick);
    // The buttons are joined by clicked, which setChecked does not emit, so CheckMyButton can set
    // a button without running its handler again.
    connect(PolyB, &QRadioButton::clicked, this, &TCurveFitDlg::PolyBClick);
    connect(ExpoB, &QRadioButton::clicked, this, &TCurveFitDlg::ExpoBClick);
    connect(PowerB, &QRadioButton::clicked, this, &TCurveFitDlg::PowerBClick);
    connect(LogB, &QRadioButton::clicked, this, &TCurveFitDlg::LogBClick);
    connect(UserB, &QRadioButton::clicked, this, &TCurveFitDlg::UserBClick);
    connect(SpinUp, &QToolButton::clicked, this, &TCurveFitDlg::SpinDIGUpClick);
    connect(SpinDown, &QToolButton::clicked, this, &TCurveFitDlg::SpinDIGDownClick);
    connect(XName, &QLineEdit::textChanged, this, &TCurveFitDlg::XNameChange);
    connect(YName, &QLineEdit::textChanged, this, &TCurveFitDlg::YNameChange);
    connect(UserEqn, &QPlainTextEdit::textChanged, this, &TCurveFitDlg::UserEqnChange);
    connect(OKBtn, &QPushButton::clicked, this, &TCurveFitDlg::OKBtnClick);
    connect(StatsBtn, &QPushButton::clicked, this, &TCurveFitDlg::StatsBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Open = this;
    // Comes last, as it fills the controls made above and relies on some of the connections, such
    // as the one from the name fields to XNameChange.
    FormActivate();
}

TCurveFitDlg::~TCurveFitDlg()
{
    // Another dialog may have taken over Open since, so it is cleared only while it still points
    // here.
    if (Open == this)
        Open = nullptr;
}

// Loads the dialog from the current plot and the kept settings. The order matters: the list must
// be filled before a curve can be selected, and the curve must be selected before its axis names
// can be read.
void TCurveFitDlg::FormActivate()
{
    // Without this guard, setting the X field would run XNameChange, which would replace YNameText
    // with the still unset text of the Y field.
    changing_ = true;
    XName->setText(ToQString(XNameText));
    YName->setText(ToQString(YNameText));
    changing_ = false;
    ClearEqn();
    SelectedCurve = nullptr;
    ClipboardMode = 0;
    PaintDIG->order = CurveFitSettings.PolynomialOrder;
    // Keeps ListBoxClick from running while the list is cleared and refilled; the selection is
    // read explicitly further down.
    ListBox->blockSignals(true);
    ListBox->clear();
    if (const TPlotRec* plot = PlotWindow().Current())
        for (const TCurveRec& c : plot->Curves)
            ListBox->addItem(ToQString(DescribeCurve(c)));
    if (ListBox->count() > 0)
        ListBox->setCurrentRow(0);
    ListBox->blockSignals(false);
    CheckMyButton(CurveFitSettings.FitKind + 200);
    LegendBox->setChecked(CurveFitSettings.PlaceEquationOnPlot);
    CopyBox->setChecked(CurveFitSettings.CopyEquationToClipboard);
    SetFit();
    GetSelectedPlotPtr();
    GetAxisNames();
    PaintEqn->update();
    // Must follow ClearEqn, which shows the equation box, and GetAxisNames, which can rewrite the
    // memo through XNameChange. UserBClick then swaps the box for the memo and selects its text.
    if (CurveFitSettings.FitKind == cfUserEquation)
        UserBClick();
}

void TCurveFitDlg::ClearEqn()
{
    PaintEqn->cleared = true;
    PaintEqn->setVisible(true);
    PaintEqn->update();
}

void TCurveFitDlg::CheckMyButton(int tag)
{
    for (QRadioButton* b : {PolyB, ExpoB, PowerB, LogB, UserB})
        if (b->property("tag").toInt() == tag)
            b->setChecked(true);
}

// List rows match curve indexes because FormActivate adds one row per curve in order. The result
// points into the plot's vector and is valid only until a curve is added or removed, so it is
// fetched again before a fit. With no plot or no selected row it stays null and a beep sounds.
void TCurveFitDlg::GetSelectedPlotPtr()
{
    SelectedCurve = nullptr;
    TPlotRec* plot = PlotWindow().Current();
    const int row = ListBox->currentRow();
    if (plot && row >= 0 && row < static_cast<int>(plot->Curves.size()))
        SelectedCurve = &plot->Curves[static_cast<std::size_t>(row)];
    else
        SoundBeep();
}

void TCurveFitDlg::GetAxisNames()
{
    if (!SelectedCurve)
        return;
    const TCurveRec& c = *SelectedCurve;
    switch (c.SourceTableKind()) {
    // For this kind the curve's columns are looked up as variables of the main module, whose names
    // are preferred. Contour lines, and columns for which no variable is found, use the names
    // stored in the curve.
    case 1:
        if (c.CurveKind() == ckContourLines) {
            XNameText = c.XName();
            YNameText = c.YName();
        } else {
            const TVariableRec* xv = MainModule ? MainModule->Variable(c.XColumn()) : nullptr;
            const TVariableRec* yv = MainModule ? MainModule->Variable(c.YColumn()) : nullptr;
            XNameText = xv ? xv->name : c.XName();
            YNameText = yv ? yv->name : c.YName();
        }
        break;
    case 2:
    case 3:
        XNameText = c.XName();
        YNameText = c.YName();
        break;
    // Fitted curves also come here, because MakePlot gives them a negative kind. Their names come
    // from the first two texts of the plot, with "X" and "Y" used where a text is missing.
    default: {
        const TPlotRec* plot = PlotWindow().Current();
        const std::size_t items = plot ? plot->TextItemList.size() : 0;
        XNameText = CutAtBracket(items >= 1 ? plot->TextItemList[0].Text() : std::string("X"));
        YNameText = CutAtBracket(items >= 2 ? plot->TextItemList[1].Text() : std::string("Y"));
        break;
    }
    }
    // Copies are needed because setting the X field runs XNameChange, which reads both fields
    // back. With new names T and P over old fields X and Y, YNameText would return to "Y" before
    // the second line used it.
    const std::string x = XNameText, y = YNameText;
    XName->setText(ToQString(x));
    YName->setText(ToQString(y));
}

// Returns to the fitting phase. The legend, clipboard and statistics controls concern a finished
// fit, so they are disabled until SetPlot.
void TCurveFitDlg::SetFit()
{
    PlotMode = 0;
    OKBtn->setText(QStringLiteral("Fit"));
    LegendBox->setEnabled(false);
    CopyBox->setEnabled(false);
    StatsBtn->setEnabled(false);
    PaintEqn->update();
}

void TCurveFitDlg::SetPlot()
{
    PlotMode = 1;
    OKBtn->setText(QStringLiteral("Plot"));
    LegendBox->setEnabled(true);
    CopyBox->setEnabled(true);
    StatsBtn->setEnabled(true);
    PaintEqn->update();
}

void TCurveFitDlg::ListBoxClick()
{
    GetSelectedPlotPtr();
    GetAxisNames();
    SetFit();
}

// Common path of the four built-in forms and of the order arrows. An arrow therefore also selects
// the polynomial form and drops an existing fit.
void TCurveFitDlg::FamilyChosen(std::int32_t kind)
{
    CurveFitSettings.FitKind = kind;
    SetFit();
    CheckMyButton(kind + 200);
    OKBtn->setEnabled(true);
    PaintEqn->setVisible(true);
    UserEqn->setVisible(false);
    PaintEqn->update();
}

void TCurveFitDlg::PolyBClick() { FamilyChosen(cfPolynomial); }
void TCurveFitDlg::ExpoBClick() { FamilyChosen(cfExponential); }
void TCurveFitDlg::PowerBClick() { FamilyChosen(cfPower); }
void TCurveFitDlg::LogBClick() { FamilyChosen(cfLogarithmic); }

// Differs from FamilyChosen in showing the memo in place of the equation box, with its text
// selected so that typing replaces it.
void TCurveFitDlg::UserBClick()
{
    CurveFitSettings.FitKind = cfUserEquation;
    OKBtn->setEnabled(true);
    SetFit();
    CheckMyButton(205);
    PaintEqn->setVisible(false);
    UserEqn->setVisible(true);
    UserEqn->selectAll();
    UserEqn->setFocus();
}

void TCurveFitDlg::SpinDIGUpClick()
{
    // The order wraps round: one step up from kMaxPolynomialOrder gives 0, and one step down from
    // 0 gives the maximum.
    PaintDIG->order = PaintDIG->order >= kMaxPolynomialOrder ? 0 : PaintDIG->order + 1;
    PaintDIG->update();
    CurveFitSettings.PolynomialOrder = PaintDIG->order;
    FamilyChosen(cfPolynomial);
}

void TCurveFitDlg::SpinDIGDownClick()
{
    PaintDIG->order = PaintDIG->order <= 0 ? kMaxPolynomialOrder : PaintDIG->order - 1;
    PaintDIG->update();
    CurveFitSettings.PolynomialOrder = PaintDIG->order;
    FamilyChosen(cfPolynomial);
}

void TCurveFitDlg::XNameChange()
{
    if (changing_)
        return;
    // Both fields are read whichever of them changed, which is why YNameChange can simply call
    // this method.
    XNameText = FromQString(XName->text());
    YNameText = FromQString(YName->text());
    // The prompt names the model with the new names; what the memo held goes.
    const QSignalBlocker quiet(UserEqn);
    // With T for X and P for Y the middle part reads "P = f(T).". The memo's signals are blocked
    // because SetFit is called below anyway.
    UserEqn->setPlainText(ToQString(PromptBefore + YNameText + " = f(" + XNameText + ").  " + PromptAfter));
    SetFit();
}

void TCurveFitDlg::YNameChange() { XNameChange(); }

void TCurveFitDlg::UserEqnChange() { SetFit(); }

// Takes the names from the fields before the text is built, so EquationText reflects what is typed
// there. The result goes to the clipboard only in mode 1 and only when there is something to draw.
void TCurveFitDlg::MakeEqn(bool values)
{
    XNameText = FromQString(XName->text());
    if (XNameText != "?9")
        YNameText = FromQString(YName->text());
    const bool drawable = TCurveFitState::MakeEqn(values, ClipboardMode == 1);
    if (drawable && ClipboardMode == 1)
        platform::Current().clipboard->SetText(EquationText);
}

// Draws text with simple markup. A backslash followed by u starts a superscript, one followed by d
// starts a subscript, and a backslash alone ends the open one. A superscript may hold a subscript,
// in which case the lone backslash closes the subscript first and the superscript next.
void TCurveFitDlg::DrawText(QPainter& painter, const std::string& text, const QColor& colour)
{
    QFont font = qt::ProgramFont("Arial", 10);
    auto setSize = [&](int size) {
        font.setPointSize(size);
        painter.setFont(font);
    };
    setSize(10);
    painter.setPen(colour);
    // Measured once at size 10, so that the shifts on opening and closing a subscript are equal
    // whatever size is then set.
    const int h = painter.fontMetrics().height();
    const int right = PaintEqn->width();
    int x = 0, y = 2;
    bool subscript = false, superscript = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'u') {
            ++i;
            y -= 2;
            setSize(8);
            superscript = true;
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 'd') {
            ++i;
            // A subscript inside a superscript moves down less: with h at 16 it is 4 instead of 8.
            // The closing branch takes back the same amount, so the two must be changed together
            // or the rest of the line drifts.
            if (superscript) {
                y += h / 4;
                setSize(7);
            } else {
                y += h / 2;
                setSize(8);
            }
            subscript = true;
        } else if (c == '\\') {
            if (subscript) {
                subscript = false;
                if (superscript) {
                    y -= h / 4;
                    setSize(8);
                } else {
                    setSize(10);
                    y -= h / 2;
                }
            } else if (superscript) {
                superscript = false;
                setSize(10);
                y += 2;
            }
        } else {
            // "-" is drawn as an en dash.
            const QString glyph = c == '-' ? QString(QChar(0x2013)) : ToQString(std::string(1, c));
            // Starts a new line when fewer than 10 pixels remain. Continuation lines are indented
            // to 15, and y is moved from its present value, so an open superscript or subscript
            // keeps its shift.
            if (right - x < 10) {
                x = 15;
                y += h + 2;
            }
            painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), glyph);
            x += painter.fontMetrics().horizontalAdvance(glyph);
        }
    }
}

void TCurveFitDlg::CopytoClip()
{
    // The choice is kept even when the box is off, so that the next dialog opens with it.
    CurveFitSettings.CopyEquationToClipboard = CopyBox->isChecked();
    if (!CopyBox->isChecked())
        return;
    ClipboardMode = 1;
    MakeEqn(true);
    ClipboardMode = 0;
}

// Adds the equation as a text below the plot frame, starting 30 to the right of its left edge and
// 12 below its bottom. It moves down in steps of 12 until it overlaps no blocking text and no
// other text starts at the same point.
void TCurveFitDlg::PlaceEquationText(std::int16_t curveNumber)
{
    CurveFitSettings.PlaceEquationOnPlot = LegendBox->isChecked();
    if (!LegendBox->isChecked())
        return;
    TPlotWindow& w = PlotWindow();
    TPlotRec* plot = w.Current();
    if (!plot)
        return;
    const CanvasRect frame = w.Frame();
    const int x = frame.left + 30;
    int y = frame.bottom + 12;
    ClipboardMode = 0;
    // Must come before the width estimate below, which depends on the length of EquationText.
    MakeEqn(true);
    const int size = Preferences.AxisFontSize(paLowerX) - 1;
    // What the equation must not cover: the lower scale numbers (where the
    // plot was drawn last, else where they would stand) and the texts that
    // are no legend entries (the axis titles).
    std::vector<CanvasRect> blockers;
    CanvasRect numbers = w.ScaleNumberBounds[paLowerX];
    // A left edge beyond the right one marks bounds that were not recorded. The estimate is one
    // and a half lines high, with points turned into pixels at 96 per inch: a 12-point font gives
    // 16, then 24.
    if (numbers.left > numbers.right)
        numbers = {frame.left - 20, frame.bottom, frame.right + 20,
                   frame.bottom + Preferences.AxisFontSize(paLowerX) * 96 / 72 * 3 / 2};
    blockers.push_back(numbers);
    // A right or bottom of 999 marks a text without measured bounds, as the equation placed here
    // receives at first. Such a text cannot be tested for overlap, so the loop below compares its
    // corner instead.
    for (const TPlotTextRec& t : plot->TextItemList)
        if (t.LegendSymbol() == 0 && t.Bounds().right != 999 && t.Bounds().bottom != 999)
            blockers.push_back(SmallRectToRect(t.Bounds()));
    // Takes a character as half as wide as the font is high. For 40 characters at size 11 this
    // gives a width of 293 and a height of 14. Markup characters are counted too, which makes the
    // estimate wider.
    const int width = static_cast<int>(EquationText.size()) * size * 96 / 72 / 2, height = size * 96 / 72;
    auto covers = [&](int top) {
        for (const CanvasRect& b : blockers)
            if (x < b.right && b.left < x + width && top < b.bottom && b.top < top + height)
                return true;
        return false;
    };
    // Below the equations of earlier fits.
    for (bool taken = true; taken && y < frame.bottom + 1000;) {
        // Equations placed under the same frame start from the same point and use the same step,
        // so their corners can be compared exactly: one at 12 below the frame sends the next to
        // 24. The search ends about 1000 below the frame and then uses the position reached.
        taken = covers(y);
        for (const TPlotTextRec& t : plot->TextItemList)
            if (t.Bounds().left == x && t.Bounds().top == y)
                taken = true;
        if (taken)
            y += 12;
    }
    TPlotTextRec& t = w.NewText(0, EquationText, 0, curveNumber, Preferences.AxisFont(paLowerX), size, 0, 0, true);
    t.SetBounds({static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 999, 999});
}

// Adds the fitted equation to the plot as a curve of 31 points, evenly spaced over the x range of
// the source curve. Returns false, with the plot unchanged, when no curve is selected, there is no
// plot, the new curve is refused or memory for the copy runs out.
bool TCurveFitDlg::MakePlot()
{
    if (!SelectedCurve)
        return false;
    TPlotRec* plot = PlotWindow().Current();
    if (!plot)
        return false;
    // The fitted curve joins the plot as every curve does.
    if (const std::string why = NewCurveRefusal(plot, 31, 2); !why.empty()) {
        RefusePlotMaking("The fitted curve was not made: " + why + ".");
        return false;
    }
    const TCurveRec& source = *SelectedCurve;
    TCurveRec fitted;
    // The copy is completed before the plot is touched, so a failed allocation here leaves nothing
    // half added.
    try {
        fitted = source;
        fitted.XValues.assign(31, 0);
        fitted.YValues.assign(31, 0);
    } catch (const std::bad_alloc&) {
        SoundBeep();
        return false;
    }
    // Records the fit in the kind: source kind 1 with fit kind 2 gives 1 - 2000 = -1999.
    fitted.SetSourceTableKind(static_cast<std::int16_t>(source.SourceTableKind() - 1000 * CurveFitSettings.FitKind));
    fitted.SetLineStyle(1);
    fitted.SetSymbol(0);
    fitted.SetColor(2);
    fitted.SetSymbolSize(6);
    fitted.SetSymbolEvery(1);
    fitted.SetSplineFit(false);
    fitted.SetAutoUpdate(false);
    fitted.SetFirstRow(1);
    fitted.SetLastRow(31);
    // The points are computed, not read from a table, so the table link and error bars copied from
    // the source must go.
    fitted.SourceTable = nullptr;
    fitted.SetSourceTableNumber(0);
    fitted.SetErrorBars(0, false);
    fitted.SetErrorBars(1, false);
    fitted.HasXErrors = fitted.HasYErrors = false;
    fitted.XErrors.clear();
    fitted.YErrors.clear();
    // Starting values beyond ordinary data, so that the first point replaces both.
    real lo = 9.99E+99L, hi = -9.99E+99L;
    for (std::int32_t p = 0; p < source.PointCount() && static_cast<std::size_t>(p) < source.XValues.size(); ++p) {
        lo = std::min(lo, source.XValues[static_cast<std::size_t>(p)]);
        hi = std::max(hi, source.XValues[static_cast<std::size_t>(p)]);
    }
    for (int i = 1; i <= 31; ++i) {
        // Runs from lo at i = 1 to hi at i = 31; for a range of 2 to 8, i = 16 gives 15/30 * 6 + 2
        // = 5. The divisor must stay a floating-point number, as integer division would give 0 up
        // to the last point.
        real x = (i - 1) / 30.0L * (hi - lo) + lo;
        // A logarithmic axis has no place for zero or negative values, so they are replaced by
        // 0.1; y is treated the same way below.
        if (source.LogScale(0) && x <= 0)
            x = 0.1L;
        real y = YPredicted(x);
        if (source.LogScale(1) && y <= 0)
            y = 0.1L;
        fitted.XValues[static_cast<std::size_t>(i - 1)] = x;
        fitted.YValues[static_cast<std::size_t>(i - 1)] = y;
    }
    fitted.SetPointCount(31);
    // Curve numbers start at 1, so the new one is the count before the curve is added, plus one.
    const std::int16_t number = static_cast<std::int16_t>(plot->Curves.size() + 1);
    fitted.SetCurveNumber(number);
    plot->Curves.push_back(std::move(fitted));
    // push_back can move the curves in memory, which leaves SelectedCurve and the source reference
    // dangling; neither may be used from here on.
    SelectedCurve = nullptr;
    PlaceEquationText(number);
    return true;
}

void TCurveFitDlg::doCurveFit()
{
    GetSelectedPlotPtr();
    if (!SelectedCurve)
        return;
    const TCurveRec& c = *SelectedCurve;
    // Uses no more points than the count and both vectors provide. A negative count is raised to 0
    // first, because the cast to size_t would turn it into a huge number.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(0, c.PointCount())), c.XValues.size(), c.YValues.size()});
    SetPoints(std::vector<real>(c.XValues.begin(), c.XValues.begin() + static_cast<std::ptrdiff_t>(n)),
              std::vector<real>(c.YValues.begin(), c.YValues.begin() + static_cast<std::ptrdiff_t>(n)));
    if (PolyB->isChecked())
        CurveFitSettings.PolynomialOrder = PaintDIG->order;
    DoCurveFit();
    // After a successful fit the memo gives way to the equation box, which can show the fitted
    // values.
    if (CurveFitSettings.FitKind == cfUserEquation && ErrorNumber == 0) {
        UserEqn->setVisible(false);
        PaintEqn->setVisible(true);
    }
}

// In the plotting phase adds the curve, copies the equation if asked, and closes. In the fitting
// phase it first checks that the chosen form can be fitted, then fits and changes phase only if no
// error was reported, so the dialog stays open for the result to be seen.
void TCurveFitDlg::OKBtnClick()
{
    if (PlotMode == 1) {
        if (MakePlot())
            MarkDocumentChanged();
        CopytoClip();
        accept();
        return;
    }
    bool ok = true;
    if (CurveFitSettings.FitKind == cfPolynomial) {
        GetSelectedPlotPtr();
        if (!SelectedCurve)
            return;
        CurveFitSettings.PolynomialOrder = PaintDIG->order;
        // A polynomial of order n has n + 1 coefficients and needs as many points: order 2 on two
        // points is refused, and the message asks for 3.
        if (CurveFitSettings.PolynomialOrder >= SelectedCurve->PointCount()) {
            ok = false;
            ShowMessageBox("A mininum of " + std::to_string(CurveFitSettings.PolynomialOrder + 1) +
                               " data points are required.",
                           4, true);
        }
    } else if (CurveFitSettings.FitKind == cfUserEquation) {
        XNameText = FromQString(XName->text());
        YNameText = FromQString(YName->text());
        ok = CheckUserEqn(FromQString(UserEqn->toPlainText()));
        if (!ok) {
            UserEqn->setFocus();
            UserEqn->selectAll();
        } else if (runGuessDialog) {
            // When set, runGuessDialog replaces the built-in dialog for the guesses. With either
            // one, a false result skips the fit.
            ok = runGuessDialog(*this);
        } else {
            TcfGuessDlg guesses(*this, this);
            ok = guesses.exec() == QDialog::Accepted;
        }
    }
    if (ok) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        doCurveFit();
        // doCurveFit returns nothing, so ErrorNumber is how a failed fit shows here. It must be
        // read before it is cleared at the end, which keeps the failure from reaching later
        // commands.
        if (ErrorNumber == 0)
            SetPlot();
        QApplication::restoreOverrideCursor();
    }
    ErrorNumber = 0;
}

void TCurveFitDlg::StatsBtnClick()
{
    TCFStatsDlg stats(*this, this);
    stats.exec();
}

// Opens the dialog for the current plot and does nothing when there is no plot or no plot window.
// Acceptance comes only from the plotting phase, so a cancelled dialog causes no redraw.
void CurveFit1Click()
{
    TPlotForm* form = PlotFormWindow();
    if (!PlotWindow().HasPlots() || !form)
        return;
    form->Refocus();
    bool added = false;
    {
        // The inner block destroys the dialog, and so clears Open, before the plot window is
        // brought forward and redrawn.
        TCurveFitDlg dialog(QApplication::activeWindow());
        ModalDialogOpen = true;
        added = dialog.exec() == QDialog::Accepted;
        ModalDialogOpen = false;
    }
    if (added) {
        form->Refocus();
        form->Repaint();
    }
}

} // namespace kav
