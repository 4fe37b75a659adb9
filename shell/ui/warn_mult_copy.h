// The warning shown by a copy of the program started while another runs.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kav {

class TWarnMultCopy : public QDialog {
    Q_OBJECT
public:
    explicit TWarnMultCopy(QWidget* parent = nullptr);
    ~TWarnMultCopy() override;

    QLabel* Label1;
    QPushButton* YesBtn;   // modal result 6
    QPushButton* NoBtn;    // modal result 7
    QCheckBox* DontShow;   // "Do not show this dialog next time"

protected:
    void done(int result) override;
};

// Shows the warning; true when the user chose Yes. Sets SuppressCopyWarning
// from the check box.
bool AskToStartAnotherCopy();

} // namespace kav
