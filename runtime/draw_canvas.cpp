#include "runtime/draw_canvas.h"

#include <cmath>

namespace kav {

void DrawCanvas::Arc(const CanvasRect& r, int startAngle16, int spanAngle16, RGBColor color, int width)
{
    const double cx = (r.left + r.right) / 2.0;
    const double cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0;
    const double ry = (r.bottom - r.top) / 2.0;
    constexpr int kSteps = 16;
    constexpr double kRadiansPer16th = 3.14159265358979323846 / (180.0 * 16.0);
    auto point = [&](int k) {
        const double a = (startAngle16 + static_cast<double>(spanAngle16) * k / kSteps) * kRadiansPer16th;
        return CanvasPoint{static_cast<int>(std::lround(cx + rx * std::cos(a))),
                           static_cast<int>(std::lround(cy - ry * std::sin(a)))};
    };
    CanvasPoint from = point(0);
    for (int k = 1; k <= kSteps; ++k) {
        const CanvasPoint to = point(k);
        Line(from.x, from.y, to.x, to.y, color, width);
        from = to;
    }
}

} // namespace kav
