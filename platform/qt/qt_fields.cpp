#include "platform/qt/qt_fields.h"

#include "platform/qt/qt_text.h"
#include "runtime/error_state.h"

#include <QLineEdit>

namespace kav::qt {

void RefuseField(QLineEdit* field, const std::string& message)
{
    static bool refusing = false;
    if (refusing)
        return;
    refusing = true;
    ShowMessageBox(message, 0, true);
    refusing = false;
    field->setFocus();
    field->selectAll();
}

void RefuseNumberText(QLineEdit* field)
{
    SetMessageParam(1, FromQString(field->text()));
    RefuseField(field, LoadMessageText(2));
}

} // namespace kav::qt
