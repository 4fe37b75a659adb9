// The Formatted Equations window (kind 5): the compiled problem typeset as
// mathematics. Items are selected and moved with the mouse, the selection is
// copied to the clipboard as a picture (SVG and PNG), and a right click finds
// the equation in the Equations window.
#pragma once

#include "windows/formatted_view.h"
#include "windows/ui/gform.h"
#include "windows/ui/text_area.h"

#include <QByteArray>
#include <QImage>

class QTimer;

namespace kav {

class TFormattedForm : public TGForm {
    Q_OBJECT
public:
    explicit TFormattedForm(QWidget* parent = nullptr);

    TFormattedView view;
    TTextArea* Area = nullptr;

    // The selected items as a picture on the clipboard; clears the selection.
    void CopytoClip();
    // The selected items' picture (PNG) and its SVG form, as Copy makes them;
    // the selection is kept.
    QImage SelectionPicture();
    QByteArray SelectionSvg();
    // The whole content as the screen shows it, without scrolling (tests, renders).
    QImage Picture();
    void SelectAll();
    void EditCopy() override;
    void EditSelectAll() override;
    void UnselectAll();
    bool IsSelected() const { return view.IsSelected(); }
    void ForgetProblemRecords(bool) override { view.ForgetRecords(); }

protected:
    void FormActivate() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Draw(QPainter& painter);
    void MouseDown(QMouseEvent* event);
    void MouseMove(QMouseEvent* event);
    void MouseUp(QMouseEvent* event);
    bool FormKeyDown(QKeyEvent* event);
    QSize MeasureSelection();
    void PaintSelection(QPainter& painter, QSize size, bool clear);

    QImage lastPicture_;
    QPoint lastPictureAt_;
    // A paint met a running calculation and showed the last picture: the
    // window is drawn again once the calculation has ended (looked at
    // every 50 ms meanwhile).
    QTimer* drawAfterCalculation_ = nullptr;
};

} // namespace kav
