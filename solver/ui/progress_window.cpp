#include "solver/ui/progress_window.h"

#include "platform/qt/qt_text.h"
#include "runtime/arithmetic.h"
#include "solver/progress.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kav {

namespace {

QLabel* Label(QWidget* parent, const char* text, const QColor& color = Qt::black)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void SetText(QLabel* label, const std::string& text)
{
    const QString q = qt::ToQString(text);
    if (label->text() != q)
        label->setText(q);
}

} // namespace

TProgressWindow::TProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setProperty("helpContext", 44);  // the Solve command's page
    setObjectName(QStringLiteral("ProgressDlg"));
    setWindowTitle(QStringLiteral("Calculation Progress"));
    setModal(false);
    QFont bold = font();
    bold.setPointSize(8);
    bold.setBold(true);
    setFont(bold);

    const QColor blue(0, 0, 255), red(255, 0, 0), green(0, 128, 0);
    SubProgram = Label(this, "", red);
    Summary = Label(this, "", blue);
    BlockL = Label(this, "Block ", blue);
    BlockV = Label(this, "", blue);
    IterLabel = Label(this, "Iteration", blue);
    LabelRight = Label(this, "", blue);
    FuncCalls = Label(this, "Function calls = ");
    FuncCallsV = Label(this, "");
    TimeV = Label(this, "Elapsed time = ");
    seconds = Label(this, "");
    Residual = Label(this, "Maximum residual = ");
    residualV = Label(this, "");
    VarChange = Label(this, "Maximum variable change = ");
    VarChangeV = Label(this, "");
    MinMaxVar = Label(this, "", green);
    MinMaxVal = Label(this, "", green);
    Abort = new QPushButton(QStringLiteral("Abort"), this);
    Continue = new QPushButton(QStringLiteral("Continue"), this);
    Continue->setDefault(true);
    Continue->hide();
    GridLabel1 = Label(this, "Integration Variable");
    GridLabel2 = Label(this, "Value");
    Grid = new QTableWidget(0, 2, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Grid->setEnabled(false);
    Grid->hide();
    GridLabel1->hide();
    GridLabel2->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SubProgram);
    layout->addWidget(Summary);
    auto* rows = new QGridLayout;
    int r = 0;
    for (auto [label, value] : {std::pair{BlockL, BlockV}, std::pair{IterLabel, LabelRight},
                                std::pair{FuncCalls, FuncCallsV}, std::pair{TimeV, seconds},
                                std::pair{Residual, residualV}, std::pair{VarChange, VarChangeV},
                                std::pair{MinMaxVar, MinMaxVal}}) {
        rows->addWidget(label, r, 0);
        rows->addWidget(value, r, 1);
        ++r;
    }
    layout->addLayout(rows);
    auto* gridLabels = new QHBoxLayout;
    gridLabels->addWidget(GridLabel1);
    gridLabels->addWidget(GridLabel2);
    layout->addLayout(gridLabels);
    layout->addWidget(Grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Abort);
    buttons->addWidget(Continue);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(Abort, &QPushButton::clicked, this, &TProgressWindow::AbortClick);
    connect(Continue, &QPushButton::clicked, this, &TProgressWindow::ContinueClick);
    resize(300, 200);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TProgressWindow::AbortClick()
{
    if (ProgressDlg)
        ProgressDlg->AbortClick();
    else
        UserStopFlag = true;
}

void TProgressWindow::ContinueClick()
{
    if (ProgressDlg)
        ProgressDlg->ContinueClick();
}

void TProgressWindow::closeEvent(QCloseEvent* event)
{
    // No border icons: the dialog goes with its calculation.
    event->ignore();
}

void TProgressWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape is the calculation's stop key, not the dialog's close key.
    if (event->key() == Qt::Key_Escape) {
        AbortClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressWindow::ShowView(const platform::ProgressView& view)
{
    ++redraws;
    const QString caption = qt::ToQString(view.caption);
    if (windowTitle() != caption)
        setWindowTitle(caption);
    SetText(SubProgram, view.subProgram);
    SubProgram->setVisible(view.subProgramShown);
    SetText(Summary, view.summary);
    Summary->setVisible(view.summaryShown);
    SetText(BlockV, view.block);
    BlockL->setVisible(view.blockShown);
    BlockV->setVisible(view.blockShown);
    SetText(LabelRight, view.iteration);
    IterLabel->setVisible(view.iterationShown);
    LabelRight->setVisible(view.iterationShown);
    SetText(FuncCallsV, view.functionCalls);
    FuncCalls->setVisible(view.functionCallsShown);
    FuncCallsV->setVisible(view.functionCallsShown);
    SetText(seconds, view.time);
    SetText(residualV, view.residual);
    Residual->setVisible(view.residualShown);
    residualV->setVisible(view.residualShown);
    SetText(VarChangeV, view.change);
    VarChange->setVisible(view.changeShown);
    VarChangeV->setVisible(view.changeShown);
    SetText(MinMaxVar, view.minMaxVariable);
    SetText(MinMaxVal, view.minMaxValue);
    MinMaxVar->setVisible(view.minMaxShown);
    MinMaxVal->setVisible(view.minMaxShown);
    Abort->setVisible(view.abortShown);
    Continue->setVisible(view.continueShown);
    Grid->setVisible(view.gridShown);
    GridLabel1->setVisible(view.gridShown);
    GridLabel2->setVisible(view.gridShown);
    if (view.gridShown) {
        SetText(GridLabel1, view.gridLabel1);
        SetText(GridLabel2, view.gridLabel2);
        Grid->setRowCount(static_cast<int>(view.gridRows.size()));
        for (int row = 0; row < static_cast<int>(view.gridRows.size()); ++row)
            for (int column = 0; column < 2; ++column) {
                const auto& cells = view.gridRows[static_cast<std::size_t>(row)];
                const QString text = column < static_cast<int>(cells.size())
                                         ? qt::ToQString(cells[static_cast<std::size_t>(column)])
                                         : QString();
                QTableWidgetItem* item = Grid->item(row, column);
                if (!item) {
                    item = new QTableWidgetItem;
                    Grid->setItem(row, column, item);
                }
                if (item->text() != text)
                    item->setText(text);
            }
        Grid->setFixedHeight(Grid->rowCount() * Grid->verticalHeader()->defaultSectionSize() + 4);
    }
    if (!isVisible())
        show();
    if (view.bringToFront) {
        raise();
        activateWindow();
        if (view.continueShown)
            Continue->setFocus();
    }
}

} // namespace kav
