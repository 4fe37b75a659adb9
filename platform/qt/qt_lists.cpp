#include "platform/qt/qt_lists.h"

namespace kav::qt {

MultiSelectList::MultiSelectList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::MultiSelection);
}

void MultiSelectList::keyboardSearch(const QString& search)
{
    searching_ = true;
    QListWidget::keyboardSearch(search);
    searching_ = false;
}

QItemSelectionModel::SelectionFlags MultiSelectList::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const
{
    if (searching_)
        return QItemSelectionModel::NoUpdate;
    return QListWidget::selectionCommand(index, event);
}

} // namespace kav::qt
