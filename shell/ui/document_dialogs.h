// The dialogs of the document commands: the Save As dialog with its extra
// check boxes (TMySaveDialog), the autosave question (TAutoSaveDlg), and the
// file dialogs service that shows them and the open dialogs.
#pragma once

#include "platform/services.h"

#include <QDialog>
#include <QFileDialog>

#include <functional>

class QCheckBox;

namespace kav {

// The filter of a request ("KAV (*.KAV)|*.KAV|...") as file dialog filters,
// each pattern also in lower case (file names keep their case here).
QStringList DialogFilters(const std::string& filter);

// The Save As dialog: "Save in older format for backward compatibility" and,
// for a problem with unused variables, "Purge N unused variables".
class TMySaveDialog : public QFileDialog {
    Q_OBJECT
public:
    TMySaveDialog(QWidget* parent, const platform::FileDialogRequest& request);

    bool SaveInOlderFormat = false;
    bool PurgeUnusedVariables = false;
    std::int32_t UnusedVariableCount = 0;
    QCheckBox* OlderFormatBox = nullptr;  // check box 102
    QCheckBox* PurgeBox = nullptr;        // check box 101, when shown
};

// "Autosave requires that you provide a name for this new file."
class TAutoSaveDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAutoSaveDlg(QWidget* parent);
    QPushButton* SaveAsButton = nullptr;   // "Save File As...": accepted
    QPushButton* DisableButton = nullptr;  // "Disable Autosave": rejected
};

class QtFileDialogs : public platform::FileDialogs {
public:
    platform::FileDialogResult ChooseOpen(const platform::FileDialogRequest& request) override;
    platform::FileDialogResult ChooseSave(const platform::FileDialogRequest& request) override;
    bool AskAutosaveName() override;

    // Seen by tests before a dialog runs (they press its buttons).
    std::function<void(QFileDialog&)> aboutToShow;
    std::function<void(TAutoSaveDlg&)> autosaveAboutToShow;
};

} // namespace kav
