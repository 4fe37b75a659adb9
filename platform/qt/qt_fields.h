// Numeric fields of the dialogs: a field whose text is refused says what is
// wrong in a box, then keeps the focus with its text selected.
#pragma once

#include <QString>

#include <string>

class QLineEdit;

namespace kav::qt {

// Shows message (an error box, with a beep), then gives the field the focus
// and selects its text. A refusal asked while another one's box is open is
// dropped: the box already says what is wrong.
void RefuseField(QLineEdit* field, const std::string& message);

// The field's text is not a number: message 2 with the text.
void RefuseNumberText(QLineEdit* field);

} // namespace kav::qt
