#include "shell/ui/document_dialogs.h"

#include "platform/qt/qt_services.h"
#include "platform/qt/qt_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kav {

QStringList DialogFilters(const std::string& filter)
{
    QStringList out;
    const QStringList parts = qt::ToQString(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString caption = parts[i];
        const QString pattern = parts[i + 1];
        QString patterns = pattern;
        if (pattern != pattern.toLower())
            patterns += QLatin1Char(' ') + pattern.toLower();
        const qsizetype open = caption.indexOf(QLatin1Char('('));
        if (open >= 0)
            caption = caption.left(open).trimmed();
        out << caption + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out;
}

namespace {

void Prepare(QFileDialog& d, const platform::FileDialogRequest& r)
{
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setWindowTitle(qt::ToQString(r.title));
    const QStringList filters = DialogFilters(r.filter);
    d.setNameFilters(filters);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size())
        d.selectNameFilter(filters[r.filterIndex - 1]);
    const QString start = r.initialFolder.empty() ? qt::DialogStartPath() : qt::ToQString(r.initialFolder);
    if (!start.isEmpty())
        d.setDirectory(start);
    d.setDefaultSuffix(qt::ToQString(r.defaultExtension).toLower());
    if (!r.fileName.empty() && r.fileName.find('*') == std::string::npos)
        d.selectFile(qt::ToQString(r.fileName));
}

platform::FileDialogResult Paths(const QFileDialog& d)
{
    platform::FileDialogResult out;
    for (const QString& f : d.selectedFiles())
        out.paths.push_back(qt::FromQString(f));
    if (!d.selectedFiles().isEmpty())
        qt::RememberDialogChoice(d.selectedFiles().front());
    return out;
}

} // namespace

TMySaveDialog::TMySaveDialog(QWidget* parent, const platform::FileDialogRequest& request) : QFileDialog(parent)
{
    setObjectName(QStringLiteral("TMySaveDialog"));
    Prepare(*this, request);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    // The chosen type decides the extension of a name typed without one: a
    // name saved as "Export file (*.XPT)" ends in .xpt, not in the extension
    // of the type the dialog opened with. (A name typed with an extension
    // takes the chosen type's from the dialog itself.)
    const auto extensionOf = [](const QString& filter) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\(\\*\\.(\\w+)[ )]")).match(filter);
        return m.hasMatch() ? m.captured(1).toLower() : QString();
    };
    connect(this, &QFileDialog::filterSelected, this, [this, extensionOf](const QString& filter) {
        if (const QString chosen = extensionOf(filter); !chosen.isEmpty())
            setDefaultSuffix(chosen);
    });
    if (!request.defaultExtension.empty())
        if (const QString first = extensionOf(selectedNameFilter()); !first.isEmpty())
            setDefaultSuffix(first);
    auto* grid = qobject_cast<QGridLayout*>(layout());
    const int row = grid ? grid->rowCount() : 0;
    // Only a document's Save As has a format to choose; a PDF, picture or
    // table file has none.
    if (request.olderFormatBox) {
        OlderFormatBox = new QCheckBox(QStringLiteral("Save in older format for backward compatibility"), this);
        connect(OlderFormatBox, &QCheckBox::toggled, this, [this](bool on) { SaveInOlderFormat = on; });
        if (grid)
            grid->addWidget(OlderFormatBox, row, 0, 1, grid->columnCount());
    }
    if (!request.purgeCaption.empty()) {
        PurgeBox = new QCheckBox(qt::ToQString(request.purgeCaption), this);
        connect(PurgeBox, &QCheckBox::toggled, this, [this](bool on) { PurgeUnusedVariables = on; });
        if (grid)
            grid->addWidget(PurgeBox, row + 1, 0, 1, grid->columnCount());
    }
}

TAutoSaveDlg::TAutoSaveDlg(QWidget* parent) : QDialog(parent)
{
    setProperty("helpContext", 17);  // Save As, which it offers
    setObjectName(QStringLiteral("TAutoSaveDlg"));
    setWindowTitle(QStringLiteral("Message from AutoSave"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("Autosave requires that you provide a name for this new file."), this));
    auto* row = new QHBoxLayout;
    SaveAsButton = new QPushButton(QStringLiteral("Save File As..."), this);
    DisableButton = new QPushButton(QStringLiteral("Disable Autosave"), this);
    SaveAsButton->setDefault(true);
    row->addStretch();
    row->addWidget(SaveAsButton);
    row->addWidget(DisableButton);
    column->addLayout(row);
    connect(SaveAsButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(DisableButton, &QPushButton::clicked, this, &QDialog::reject);
}

platform::FileDialogResult QtFileDialogs::ChooseOpen(const platform::FileDialogRequest& request)
{
    if (!qt::PersonAnswers()) {
        qt::NoFileChosenForNobody(request.title);
        return {};
    }
    QFileDialog d(QApplication::activeWindow());
    Prepare(d, request);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (aboutToShow)
        aboutToShow(d);
    if (d.exec() != QDialog::Accepted)
        return {};
    return Paths(d);
}

platform::FileDialogResult QtFileDialogs::ChooseSave(const platform::FileDialogRequest& request)
{
    if (!qt::PersonAnswers()) {
        qt::NoFileChosenForNobody(request.title);
        return {};
    }
    TMySaveDialog d(QApplication::activeWindow(), request);
    if (aboutToShow)
        aboutToShow(d);
    if (d.exec() != QDialog::Accepted)
        return {};
    platform::FileDialogResult out = Paths(d);
    out.olderFormat = d.SaveInOlderFormat;
    out.purge = d.PurgeUnusedVariables;
    return out;
}

bool QtFileDialogs::AskAutosaveName()
{
    // Nobody can give a name: the answer of closing the box.
    if (!qt::PersonAnswers()) {
        qt::SayToNobody("Message from AutoSave: Autosave requires that you provide a name for this new file.  (Nobody "
                        "looks at this copy to answer: it takes \"Disable Autosave\"; autosave stays off until the "
                        "program starts again, and the emergency save keeps the unsaved work when it ends.)");
        return false;
    }
    TAutoSaveDlg d(QApplication::activeWindow());
    if (autosaveAboutToShow)
        autosaveAboutToShow(d);
    return d.exec() == QDialog::Accepted;
}

} // namespace kav
