// The Solution window (kind 2): the values of the last calculation with their
// units, in columns; a tab per Function, Procedure and Module when their
// values are shown. Selection, Format Selected Variables, its undo, Copy.
#pragma once

#include "windows/solution_view.h"
#include "windows/ui/gform.h"
#include "windows/ui/text_area.h"

#include <QImage>

class QTabBar;

namespace kav {

class TSolutionForm : public TGForm {
    Q_OBJECT
public:
    explicit TSolutionForm(QWidget* parent = nullptr);

    TSolutionView view;
    QWidget* Panel1 = nullptr;
    QTabBar* TabControl = nullptr;
    TTextArea* Area = nullptr;

    // Whether the window has anything to show.
    static bool VarinSolution() { return kav::VarinSolution(); }
    // The window's picture as the screen shows it (copies and tests).
    QImage Picture();
    // The picture as SVG, drawn by the same code as the bitmap.
    QByteArray PictureSvg();
    // Copy: the text and a picture to the clipboard; unselects.
    void CopytoClip();
    // Writes the solution as text; a write error is reported in a box.
    bool SaveSolution(const std::string& path, bool append);
    void Unselect();
    void SelectAll();
    void doUndo();
    void EditCopy() override;
    void EditUndo() override;
    void EditSelectAll() override;
    // After the Preferences dialog: counters, increments and scroll positions reset.
    void ResetDisplay();
    void ForgetProblemRecords(bool wholeProblem) override { view.ForgetRecords(wholeProblem); }
    // The Format Selected Variables dialog for variable number of the unit.
    void OpenFormatDialog(std::int32_t unit, std::int32_t variable);

    // The tabs rebuilt (activation).
    void RebuildTabs();

protected:
    void FormActivate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The size of the copied picture, after a first pass that counts its lines.
    QSize StartPicture();
    void PaintPicture(QPainter& painter, QSize size);
    void Draw(QPainter& painter);
    void MouseDown(QMouseEvent* event);
    void DoubleClick();
    bool KeyDown(QKeyEvent* event);
};

} // namespace kav
