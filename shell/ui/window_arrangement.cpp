#include "shell/ui/window_arrangement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace kav {

namespace {

// The windows to arrange, bottom of the stack first: shown and not minimised;
// a maximised one is restored first.
QList<QMdiSubWindow*> ShownWindows(QMdiArea& area)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* w : area.subWindowList(QMdiArea::StackingOrder)) {
        if (!w->isVisible() || w->isMinimized())
            continue;
        if (w->isMaximized())
            w->showNormal();
        windows.push_back(w);
    }
    return windows;
}

// The frame the windows share: the area without scroll bars, which go once
// the windows lie inside it.
QRect Frame(QMdiArea& area)
{
    return QRect(QPoint(0, 0), area.contentsRect().size());
}

} // namespace

std::vector<int> ShareOut(int total, const std::vector<int>& caps)
{
    const std::size_t n = caps.size();
    std::vector<int> shares(n, 0);
    std::vector<bool> open(n, true);
    std::size_t openCount = n;
    int remaining = std::max(total, 0);
    // Items whose cap lies below an equal share take their cap, until every
    // open item can take an equal share of what is left.
    for (bool capped = true; capped && openCount > 0;) {
        capped = false;
        const int share = remaining / static_cast<int>(openCount);
        for (std::size_t i = 0; i < n; ++i)
            if (open[i] && caps[i] <= share) {
                shares[i] = std::max(caps[i], 0);
                remaining -= shares[i];
                open[i] = false;
                --openCount;
                capped = true;
            }
    }
    // The last open item takes the odd pixels.
    std::size_t left = openCount;
    for (std::size_t i = 0; i < n; ++i)
        if (open[i]) {
            const int share = left == 1 ? remaining : remaining / static_cast<int>(left);
            shares[i] = share;
            remaining -= share;
            --left;
        }
    return shares;
}

void TileChildWindows(QMdiArea& area)
{
    QMdiSubWindow* active = area.activeSubWindow();
    QList<QMdiSubWindow*> windows = ShownWindows(area);
    if (windows.isEmpty())
        return;
    // The front window takes the first cell.
    std::reverse(windows.begin(), windows.end());
    const int n = static_cast<int>(windows.size());
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    const int rows = (n + columns - 1) / columns;
    // Full rows first; the last row holds the rest, its windows wider.
    std::vector<std::vector<QMdiSubWindow*>> grid(static_cast<std::size_t>(rows));
    for (int k = 0; k < n; ++k)
        grid[static_cast<std::size_t>(std::min(k / columns, rows - 1))].push_back(windows[k]);

    const QRect frame = Frame(area);
    std::vector<int> rowCaps;
    for (const auto& row : grid) {
        int cap = 0;
        for (QMdiSubWindow* w : row)
            cap = std::max(cap, w->maximumHeight());
        rowCaps.push_back(cap);
    }
    const std::vector<int> heights = ShareOut(frame.height(), rowCaps);
    int y = frame.top();
    for (std::size_t r = 0; r < grid.size(); ++r) {
        std::vector<int> caps;
        for (QMdiSubWindow* w : grid[r])
            caps.push_back(w->maximumWidth());
        const std::vector<int> widths = ShareOut(frame.width(), caps);
        int x = frame.left();
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
            QMdiSubWindow* w = grid[r][c];
            w->setGeometry(x, y, widths[c], std::min(heights[r], w->maximumHeight()));
            x += widths[c];
        }
        y += heights[r];
    }
    if (active)
        area.setActiveSubWindow(active);
}

void CascadeChildWindows(QMdiArea& area)
{
    QMdiSubWindow* active = area.activeSubWindow();
    const QList<QMdiSubWindow*> windows = ShownWindows(area);
    if (windows.isEmpty())
        return;
    const QRect frame = Frame(area);
    const int n = static_cast<int>(windows.size());
    // Each step shows the title bar of the window behind.
    const int step = std::max(20, windows.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                                          windows.front()) + 4);
    // As large as the frame allows with every title in sight, but never
    // smaller than two thirds of the frame: then the cascade starts again
    // at the top.
    const int width = std::max(frame.width() * 2 / 3, frame.width() - (n - 1) * step);
    const int height = std::max(frame.height() * 2 / 3, frame.height() - (n - 1) * step);
    const int places = 1 + std::max(0, std::min((frame.width() - width) / step, (frame.height() - height) / step));
    for (int k = 0; k < n; ++k) {
        QMdiSubWindow* w = windows[k];
        const int at = (k % places) * step;
        w->setGeometry(frame.left() + at, frame.top() + at, std::min(width, w->maximumWidth()),
                       std::min(height, w->maximumHeight()));
        w->raise();
    }
    // The window in front stays in front and active.
    if (active && windows.contains(active))
        area.setActiveSubWindow(active);
}

} // namespace kav
