// The Find and Replace forms: created once, shown modally by the main window,
// kept open after a search until Cancel (then "Done") closes them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kav {

class TEquationForm;
class TReplaceDialog;

class TFindDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFindDialog(QWidget* parent = nullptr);

    QLabel* FindWhatLabel;
    QLineEdit* FindWhat;
    QCheckBox* WholeWord;
    QCheckBox* MatchCase;
    QGroupBox* GroupBox1;
    QRadioButton* CursorPosRB;
    QRadioButton* TopRB;
    QPushButton* FindNext;
    QPushButton* Cancel;

    bool FirstSearch = true;
    std::uint8_t Options = 0;
    bool FromCursor = true;
    std::string FindText;
    int TargetKind = 1;

    TEquationForm* equations = nullptr;
    TReplaceDialog* replaceForm = nullptr;
    // The Residuals window's search (text, from cursor, first search in/out,
    // whole word, match case), installed with that window.
    std::function<void(const std::string&, bool, bool&, bool, bool)> residualFind;

    void FormActivate();
    void FindNextClick();
    void TopRBClick() { FirstSearch = true; }
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
};

class TReplaceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TReplaceDialog(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* FindWhat;
    QLabel* Label2;
    QLineEdit* ReplaceWith;
    QCheckBox* WholeWord;
    QCheckBox* MatchCase;
    QGroupBox* GroupBox1;
    QRadioButton* CursorPosRB;
    QRadioButton* TopRB;
    QPushButton* FindNext;
    QPushButton* Replace;
    QPushButton* ReplaceAll;
    QPushButton* Cancel;

    bool FirstSearch = true;
    bool ReplacingAll = false;
    std::uint8_t Options = 0;
    bool FromCursor = true;
    std::string FindText;
    std::string ReplaceText;

    TEquationForm* equations = nullptr;
    TFindDialog* findForm = nullptr;

    void FormActivate();
    void GetInfo();
    void FindNextClick();
    void ReplaceClick();
    void ReplaceAllClick();
    void TopRBClick() { FirstSearch = true; }
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Moves the Equations editor's caret to one character after the start of
// its selection, so that the next search does not find the same match; a
// caret without selection stays where it is.
void StepPastSelectionStart(TEquationForm& equations);

} // namespace kav
