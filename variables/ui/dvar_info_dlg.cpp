#include "variables/ui/dvar_info_dlg.h"

#include "compiler/variable_info.h"
#include "documents/file_io.h"
#include "documents/startup.h"
#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"
#include "runtime/files.h"
#include "runtime/number_text.h"
#include "settings/child_windows.h"
#include "settings/shell_state.h"
#include "variables/ui/live_edit_grid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace kav {

namespace {

constexpr NumberFormat kLimitFormat{nfExponential, 4, 0};
const char* const kFilter = "Default Var Info (*.dvi)|*.dvi";

QString Text(const std::string& s) { return qt::ToQString(s); }

void RepaintSolution()
{
    if (platform::ChildWindow* solution = ChildWindows[wkSolution]; solution && solution->Shown())
        if (auto* w = dynamic_cast<QWidget*>(solution))
            w->update();
}

QAction* Choose(QMenu& menu, const QPoint& at)
{
    return TDVarInfoDlg::chooseMenuItem ? TDVarInfoDlg::chooseMenuItem(menu) : menu.exec(at);
}

} // namespace

TDVarInfoDlg::TDVarInfoDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Default Variable Information"));
    setProperty("helpContext", 39);
    const qreal dpi = QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInch() : 96;
    auto scaled = [dpi](int pixels) { return static_cast<int>(pixels * dpi / 96); };

    Grid = new QTableWidget(kDefaultVarInfoEntries, 7, this);
    Grid->setHorizontalHeaderLabels({QStringLiteral("First\nLetter"), QStringLiteral("Guess"), QStringLiteral("Lower"),
                                     QStringLiteral("Upper"), QString(), QString(),
                                     QStringLiteral("Units")});
    Grid->setHorizontalHeader(new SpanningHeader(4, 5, QStringLiteral("Display"), Grid));
    Grid->verticalHeader()->hide();
    Grid->setWordWrap(false);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    Grid->verticalHeader()->setDefaultSectionSize(dpi <= 100 ? 19 : 20);
    Grid->setColumnWidth(0, 64);
    for (int c = 1; c <= 3; ++c)
        Grid->setColumnWidth(c, scaled(85));
    Grid->setColumnWidth(4, scaled(16) + 8);
    Grid->setColumnWidth(5, scaled(16));
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setMinimumWidth(64 + 3 * scaled(85) + 2 * scaled(16) + scaled(120));
    Grid->setMinimumHeight(10 * 20);
    delegate_ = new LiveEditDelegate(Grid);
    delegate_->changed = [this](int row, int column, const QString& text) {
        CellTextChanged(row, column, qt::FromQString(text));
    };
    delegate_->finished = [this](int row, int) { FillRow(row); };
    Grid->setItemDelegate(delegate_);
    Grid->viewport()->installEventFilter(this);

    StyleMenu = new QMenu(this);
    for (const auto& [caption, kind] : {std::pair{"&Auto", 3}, std::pair{"&Fixed decimal", 1},
                                        std::pair{"&Exponential", 0}, std::pair{"&Hidden", 2}}) {
        QAction* a = StyleMenu->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        a->setData(kind);
    }
    DigitMenu = new QMenu(this);
    for (int d = 0; d <= 9; ++d) {
        QAction* a = DigitMenu->addAction(QString::number(d));
        a->setCheckable(true);
        a->setData(d);
    }

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    Store = new QPushButton(QStringLiteral("Store"), this);
    LoadBTN = new QPushButton(QStringLiteral("Load"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    buttons->addWidget(Store);
    buttons->addWidget(LoadBTN);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Grid);
    layout->addLayout(buttons);
    resize(Grid->minimumWidth() + 30, 26 * 20 + 110);

    connect(OKBtn, &QPushButton::clicked, this, &TDVarInfoDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TDVarInfoDlg::CancelBtnClick);
    connect(Store, &QPushButton::clicked, this, &TDVarInfoDlg::StoreClick);
    connect(LoadBTN, &QPushButton::clicked, this, &TDVarInfoDlg::LoadBTNClick);

    for (int row = 0; row < kDefaultVarInfoEntries; ++row)
        for (int c = 0; c < 7; ++c)
            Grid->setItem(row, c, new QTableWidgetItem);
    FormActivate();
    Grid->setCurrentCell(0, 1);
}

void TDVarInfoDlg::FillRow(int row)
{
    const TDefaultVarInfoRec& e = DefaultVarInfoTable.Entry(row + 1);
    const NumberFormat own{e.DisplayFormat(), e.Digits(), 0};
    auto set = [&](int c, const std::string& text, Qt::Alignment align, Qt::ItemFlags flags) {
        QTableWidgetItem* item = Grid->item(row, c);
        item->setText(Text(text));
        item->setTextAlignment(align | Qt::AlignVCenter);
        item->setFlags(flags);
    };
    const Qt::ItemFlags editable = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    set(0, std::string(1, static_cast<char>('A' + row)), Qt::AlignHCenter, Qt::ItemIsEnabled);
    set(1, FormatValueText(own, e.Guess()), Qt::AlignRight, editable);
    set(2, FormatNumberText(kLimitFormat, e.Lower()), Qt::AlignRight, editable);
    set(3, FormatNumberText(kLimitFormat, e.Upper()), Qt::AlignRight, editable);
    static const char* const kLetters[] = {"E", "F", "H", "A"};
    set(4, e.DisplayFormat() <= 3 ? kLetters[e.DisplayFormat()] : "", Qt::AlignLeft, Qt::ItemIsEnabled);
    set(5, std::to_string(e.Digits()), Qt::AlignLeft, Qt::ItemIsEnabled);
    Grid->item(row, 5)->setForeground(e.DisplayFormat() == dvAutomatic ? Qt::gray : Qt::black);
    set(6, e.Units(), Qt::AlignLeft, editable);
}

void TDVarInfoDlg::Refresh()
{
    for (int row = 0; row < kDefaultVarInfoEntries; ++row)
        FillRow(row);
}

void TDVarInfoDlg::FormActivate()
{
    cancelCopy_ = DefaultVarInfoTable;
    pendingColumn = -1;
    Refresh();
}

void TDVarInfoDlg::CellTextChanged(int row, int column, const std::string& text)
{
    if (row < 0 || row >= kDefaultVarInfoEntries)
        return;
    TDefaultVarInfoRec& e = DefaultVarInfoTable.Entry(row + 1);
    if (column >= 1 && column <= 3) {
        bool ok = false;
        const real x = ParseNumberText(text, ok);
        if (!ok) {
            pendingRow = row;
            pendingColumn = column;
            return;
        }
        pendingColumn = -1;
        if (column == 1)
            e.SetGuess(x);
        else if (column == 2)
            e.SetLower(x);
        else
            e.SetUpper(x);
    } else if (column == 6) {
        e.SetUnits(text.substr(0, 30));
    }
}

void TDVarInfoDlg::GridMouseDown(int row, int column)
{
    if (pendingColumn >= 0) {
        // Sent back once to the cell that holds no number.
        if (row != pendingRow || column != pendingColumn) {
            SoundBeep();
            pendingColumn = -1;
        }
        Grid->setCurrentCell(pendingRow, pendingColumn < 0 ? column : pendingColumn);
        return;
    }
    if (row < 0 || (column != 4 && column != 5))
        return;
    TDefaultVarInfoRec& e = DefaultVarInfoTable.Entry(row + 1);
    const int format = e.DisplayFormat();
    const int digits = e.Digits();
    if (column == 5 && format == dvAutomatic)
        return;
    QMenu& menu = column == 4 ? *StyleMenu : *DigitMenu;
    const int remembered = column == 4 ? format : digits;
    for (QAction* a : menu.actions())
        a->setChecked(a->data().toInt() == remembered);
    const QRect cell = Grid->visualRect(Grid->model()->index(row, column));
    if (QAction* chosen = Choose(menu, Grid->viewport()->mapToGlobal(cell.topLeft()))) {
        if (column == 4)
            e.SetDisplayFormat(static_cast<std::uint8_t>(chosen->data().toInt()));
        else
            e.SetDigits(static_cast<std::int16_t>(chosen->data().toInt()));
    }
    FillRow(row);
}

bool TDVarInfoDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const int row = Grid->rowAt(at.y());
        const int column = Grid->columnAt(at.x());
        if (pendingColumn >= 0 || column == 4 || column == 5) {
            GridMouseDown(row, column);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TDVarInfoDlg::Apply()
{
    if (pendingColumn >= 0) {
        SoundBeep();
        Grid->setCurrentCell(pendingRow, pendingColumn);
        return false;
    }
    ApplyDefaultVarInfoChanges(cancelCopy_, DefaultVarInfoTable);
    if (MacroRecording && AppendMacroLine)
        for (const std::string& line : DefVarInfoMacroLines(cancelCopy_, DefaultVarInfoTable))
            AppendMacroLine(line);
    return true;
}

void TDVarInfoDlg::Finished()
{
    RepaintSolution();
    DocumentSaved = false;
    accept();
}

void TDVarInfoDlg::OKBtnClick()
{
    const bool applied = Apply();
    DocumentSaved = false;
    RepaintSolution();
    if (applied)
        accept();
}

void TDVarInfoDlg::CancelBtnClick()
{
    DefaultVarInfoTable = cancelCopy_;
    QDialog::reject();
}

void TDVarInfoDlg::reject() { CancelBtnClick(); }

void TDVarInfoDlg::StoreClick()
{
    Apply();
    platform::CalculationHost::FileRequest request;
    request.save = true;
    request.name = CurrentDVIFileName;
    request.filter = kFilter;
    request.defaultExtension = "*.DVI";
    const std::string chosen = platform::Current().host->ChooseFile(request);
    if (chosen.empty())
        return;
    CurrentDVIFileName = chosen;
    AddIncludeDirectory(std::filesystem::path(chosen).parent_path().string());
    int code = 0;
    if (!WriteFileAtomically(chosen, EncodeDVIFile(DefaultVarInfoTable), code)) {
        ReportIOError(code);
        return;
    }
    Finished();
}

void TDVarInfoDlg::LoadBTNClick()
{
    platform::CalculationHost::FileRequest request;
    request.title = "Load Default Variable Information";
    request.name = CurrentDVIFileName;
    request.filter = kFilter;
    request.defaultExtension = "*.DVI";
    const std::string chosen = platform::Current().host->ChooseFile(request);
    if (chosen.empty())
        return;
    CurrentDVIFileName = chosen;
    AddIncludeDirectory(std::filesystem::path(chosen).parent_path().string());
    std::vector<std::uint8_t> bytes;
    int code = 0;
    if (!ReadWholeFile(chosen, bytes, code))
        return;  // a file that cannot be opened leaves the table as it was
    if (!DecodeDVIFile(bytes, chosen, DefaultVarInfoTable)) {
        ShowMessageBox(LoadMessageText(ErrorNumber), 0, true);
        ErrorNumber = 0;
    }
    Refresh();
}

} // namespace kav
