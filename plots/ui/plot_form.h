// The plot window: its plots as tabs over a scrolling drawing, the floating
// tool bar (text, line, rectangle, ellipse, align), the mouse and keys
// handed to the engine (plots/plot_window.h), and the pictures of a plot
// (screen, PNG, SVG, PDF, clipboard) drawn through the one canvas.
#pragma once

#include "plots/plot_window.h"
#include "windows/ui/gform.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

class QScrollArea;
class QTabBar;
class QToolButton;

namespace kav {

// The most pixels of an image made from a plot (160 MB at 4 bytes a pixel).
constexpr long double kMaxPlotImagePixels = 40'000'000;

class TPlotForm;

// The drawing of the current plot in document coordinates.
class TPlotCanvas : public QWidget {
    Q_OBJECT
public:
    explicit TPlotCanvas(TPlotForm& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TPlotForm& form_;
};

// The floating tool bar; pressing on its own surface drags it.
class TPlotToolBar : public QFrame {
    Q_OBJECT
public:
    explicit TPlotToolBar(TPlotForm& form, QWidget* parent);
    QToolButton* TextButton = nullptr;
    QToolButton* lineButton = nullptr;
    QToolButton* BoxButton = nullptr;
    QToolButton* CircleButton = nullptr;
    QToolButton* AlignButton = nullptr;
    QToolButton* CloseToolBar = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TPlotForm& form_;
};

class TPlotForm : public TGForm, public PlotWindowView {
    Q_OBJECT
public:
    explicit TPlotForm(QWidget* parent = nullptr);
    ~TPlotForm() override;

    QTabBar* PlotTabControl = nullptr;
    QScrollArea* Area = nullptr;
    TPlotCanvas* Canvas = nullptr;
    TPlotToolBar* ToolBar = nullptr;
    QToolButton* ReturntoDiagramBtn = nullptr;

    TPlotWindow& Engine() const { return PlotWindow(); }

    // PlotWindowView.
    void Invalidate() override;
    void InvalidateRect(const CanvasRect& r) override;
    void Repaint() override;
    void TabsChanged(int currentIndex) override;
    void SetCaption(const std::string& caption) override;
    void ShowWindow() override;
    void CloseWindow() override;
    void BringToFront() override;
    void ActivateNextChild() override;
    bool ToolBarVisible() const override;
    void ShowToolBar(bool visible, int left, int top) override;
    CanvasRect ToolBarRect() const override;
    void MoveToolBar(int left, int top) override;
    CanvasRect SeenRect() const override;
    void WindowSize(int& width, int& height, bool& normal) const override;
    void SetWindowSize(int width, int height) override;
    int TabHeight() const override { return kPlotTabHeight; }
    void ScrollToOrigin() override;
    void SetCursor(PlotCursor cursor) override;
    void SetAlignEnabled(bool on) override;
    void SetWindowColor(bool white) override;
    void SetAlignButtonDown(bool down) override;
    void ReleaseToolButtons() override;

    // The Edit menu's commands.
    void EditCut() override;
    void EditCopy() override;
    void EditPaste() override;
    void EditDelete() override;
    void EditUndo() override;

    // The scroll position (document = client + scroll).
    CanvasPoint Scroll() const;
    PlotMouse MouseAt(const QPoint& canvasPoint, Qt::KeyboardModifiers modifiers) const;

    // The current plot as a picture at the drawing scale given (the copy's
    // layout), as PNG bytes, SVG and a PDF file.
    // An image of the current plot at that scale; one of more than
    // kMaxPlotImagePixels is drawn at the scale that fits.
    QImage PlotImage(real scale = 1, bool inColor = true);
    QByteArray PlotSvg();
    bool SavePlotPdf(const QString& path);
    // Copy of the whole plot: SVG and PNG on the clipboard.
    void CopyPlotToClipboard();
    // The window's picture as the screen shows it.
    QImage Picture();

    void PlotTabControlChange(int index);
    void PlotTabControlMouseDown(int index);
    void ReturntoDiagramBtnClick();
    void FormActivate() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Plots read from a document appear as tabs when the window shows.
    void showEvent(QShowEvent* event) override;

private:
    friend class TPlotCanvas;
    friend class TPlotToolBar;
    bool syncingTabs_ = false;
    // The engine's titles of the tabs shown, tab by tab.
    std::vector<std::string> tabTitles_;
    bool white_ = false;
    bool pendingStepCheck_ = false;
};

// The plot window, made by the main window at start-up.
TPlotForm* PlotFormWindow();
// The plot window when it is the active child window.
TPlotForm* ActivePlotForm();

} // namespace kav
