// The lists of the dialogs from which the user picks several entries.
#pragma once

#include <QListWidget>

namespace kav::qt {

// A list with simple multiple selection: a click or Space toggles the
// current entry, the arrows move it. Typing the start of a name moves the
// current entry to it and leaves the selection as it is: Qt's own list
// would toggle the entry found, so that every name typed added an entry
// (a column, a table or a plot to delete) that nobody chose.
class MultiSelectList : public QListWidget {
public:
    explicit MultiSelectList(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    bool searching_ = false;
};

} // namespace kav::qt
