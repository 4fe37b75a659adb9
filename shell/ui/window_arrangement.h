// Windows > Tile and Cascade: the shown child windows arranged in the main
// window's frame. Tile fills the frame, giving what a window cannot take (a
// table window never grows beyond its grid) to the windows beside it;
// Cascade keeps every window a useful size and the front window in front.
#pragma once

#include <vector>

class QMdiArea;

namespace kav {

void TileChildWindows(QMdiArea& area);
void CascadeChildWindows(QMdiArea& area);

// total shared among items that take at most caps[i] each: equal shares,
// and what a capped item leaves goes to the others. The shares add up to
// total unless every item is capped.
std::vector<int> ShareOut(int total, const std::vector<int>& caps);

} // namespace kav
