// The print preview: the pages of a job, drawn by the print engine on a page
// image instead of the printer, shown one at a time over the whole screen,
// with Next, Back, Cancel (Done on the last page) and, for a portrait page,
// Zoom with scrolling. Every button is reached by Tab; + and - zoom in and
// out.
#pragma once

#include "shell/print_engine.h"

#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace kav {

class PainterCanvas;

class TPreviewDlg : public QDialog, public PreviewDevice {
    Q_OBJECT
public:
    TPreviewDlg();
    ~TPreviewDlg() override;

    QPushButton* NextBtn;
    QPushButton* BackBtn;
    QPushButton* CancelBtn;
    QPushButton* ZoomBtn;
    QScrollArea* ScrollBox;
    QLabel* PageImage;
    bool isZoomed = false;
    long double ZoomFactor = 1;

    // Called while a page waits for a button (tests look at the page and
    // press a button from here).
    static inline std::function<void(TPreviewDlg&)> PageShown;

    // The page image as drawn (in the page's own size).
    QImage PageBitmap() const;

    // PreviewDevice.
    bool CreatePage(int width, int height, bool colour) override;
    DrawCanvas* Canvas() override;
    PrintFontMetrics Metrics(const CanvasFont& font) override;
    void SetSize() override;
    bool Zoomed() const override { return isZoomed; }
    void ZoomIn() override;
    void Draw() override;
    void WaitEvent() override;
    void SetLastPage() override;
    void ClearPage() override;

    void NextBtnClick();
    void BackBtnClick();
    void CancelBtnClick();
    void ZoomBtnClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A key of the preview, whichever of its buttons has the keys: true when
    // the preview took it.
    bool PreviewKey(QKeyEvent* event);
    void Finish(std::int32_t result);
    // The size of the scroll area's view for the page.
    QSize ViewSize() const;

    QImage page_;
    QPainter painter_;
    std::unique_ptr<PainterCanvas> canvas_;
    bool colour_ = true;
    double imageScale_ = 1;  // page image pixels per page pixel
    bool waiting_ = false;
    // The button the person gave the keys to (Tab, Shift+Tab, a click).
    QPointer<QPushButton> chosen_;
};

} // namespace kav
