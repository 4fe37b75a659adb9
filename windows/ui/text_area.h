// The scrolling drawing area of the text-like windows (Solution, Residuals,
// Debug): the window draws its text in document coordinates and sets the
// scroll ranges; the area scrolls, and hands on mouse, key and wheel events.
#pragma once

#include <QAbstractScrollArea>

#include <functional>

namespace kav {

class TTextArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TTextArea(QWidget* parent = nullptr);

    // Draws with the painter translated so that (0, 0) is the document's
    // top-left corner.
    std::function<void(QPainter& painter)> paint;
    std::function<void(QMouseEvent* event)> mousePress;
    std::function<void(QMouseEvent* event)> mouseDoubleClick;
    // Moves while a button is held, and the button's release.
    std::function<void(QMouseEvent* event)> mouseMove;
    std::function<void(QMouseEvent* event)> mouseRelease;
    // True when the key was handled.
    std::function<bool(QKeyEvent* event)> keyPress;
    // The wheel's delta in the system's units (120 a notch); true when handled.
    std::function<bool(int delta)> wheel;

    int ScrollX() const;
    int ScrollY() const;
    void SetScrollPosition(int x, int y);
    // Document ranges in pixels (the scroll bars' maximum is range - viewport).
    void SetRanges(int horizontal, int vertical);
    void SetSteps(int horizontal, int vertical);
    // The scrolling keys of the text windows: a page is the view's height less
    // one line; Home goes to the top left. True when the key was one of them.
    bool ScrollByKey(int key, int lineHeight);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace kav
