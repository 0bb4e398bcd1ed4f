// The render-region box: what a point hits, the cursor over it, and left-drags that move it
// or its edges while it stays inside the view.
#include "VContext.h"
#include "VRealtimeOverlay.h"
#include "VRenderContext.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cstdlib>

namespace
{

// Adds the horizontal and vertical distances, so the hit area is a diamond: an offset of (2, 2)
// sums to 4 and hits, (3, 2) sums to 5 and misses.
bool near(const QPoint& a, int x, int y)
{
    return std::abs(a.x() - x) + std::abs(a.y() - y) < 5;
}

} // namespace

int VRealtimeOverlay::regionHitTest(const QPoint& p) const
{
    // The stored right and bottom are the last pixels inside the box; adding 1 gives its outer
    // edges. A region of 10, 20, 109, 79 has its right edge at 110, its bottom edge at 80 and its
    // middle at (60, 50).
    const int l = region[0], t = region[1], r = region[2] + 1, b = region[3] + 1;
    const int middleX = (l + r) / 2, middleY = (t + b) / 2;
    const struct {
        int x, y, code;
    } handles[] = {{l, t, RegionTopLeft},    {r, t, RegionTopRight},   {r, b, RegionBottomRight},
                   {l, b, RegionBottomLeft}, {middleX, t, RegionTop},  {middleX, b, RegionBottom},
                   {l, middleY, RegionLeft}, {r, middleY, RegionRight}};
    // The first match wins and the corners come first, so in a box too small to keep the handles
    // apart a corner beats an edge. Handles are tested before the inside, which they overlap.
    for (const auto& handle : handles)
        if (near(p, handle.x, handle.y))
            return handle.code;
    return regionRect().contains(p) ? RegionInside : RegionOutside;
}

void VRealtimeOverlay::setRegionCursor(int code)
{
    Qt::CursorShape shape;
    switch (code) {
    case RegionInside:
        shape = Qt::ClosedHandCursor;
        break;
    case RegionTopLeft:
    case RegionBottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case RegionTopRight:
    case RegionBottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    case RegionTop:
    case RegionBottom:
        shape = Qt::SizeVerCursor;
        break;
    case RegionLeft:
    case RegionRight:
        shape = Qt::SizeHorCursor;
        break;
    default:
        // Each change of shape below pushes another override cursor, so leaving the box has to pop
        // the whole stack, not just one entry.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    const QCursor* current = QApplication::overrideCursor();
    // Pushes only when the shape differs; otherwise every mouse move over the same handle would
    // grow the stack.
    if (!current || current->shape() != shape)
        QApplication::setOverrideCursor(QCursor(shape));
}

// Moves the box back into the view keeping its size; edges that crossed collapse onto the
// edge they crossed.
void VRealtimeOverlay::keepRegionInView()
{
    int& l = region[0];
    int& t = region[1];
    int& r = region[2];
    int& b = region[3];
    // Both edges shift by the same amount, which keeps the size: -5 to 94 becomes 0 to 99.
    if (l < 0) {
        r -= l;
        l = 0;
    }
    if (t < 0) {
        b -= t;
        t = 0;
    }
    if (r > width - 1) {
        l -= r - (width - 1);
        r = width - 1;
    }
    if (b > height - 1) {
        t -= b - (height - 1);
        b = height - 1;
    }
    // Runs after the shifts, on their final edges. A left edge dragged to 50 past a right edge at
    // 40 pulls the right one to 50, leaving a box one pixel wide.
    r = std::max(r, l);
    b = std::max(b, t);
}

bool VRealtimeOverlay::regionDrag(const QPoint& point, int buttons, int modifiers)
{
    // Plain hovering only updates the cursor; false tells the caller that the move was not used
    // up.
    if (buttons == Qt::NoButton && modifiers == Qt::NoModifier) {
        setRegionCursor(regionHitTest(point));
        return false;
    }
    if (buttons != Qt::LeftButton || modifiers != Qt::NoModifier || regionDragCode == RegionOutside)
        return false;
    // The inner max keeps the upper bound from falling below 0 in an empty view, where std::clamp
    // would be undefined.
    const QPoint p(std::clamp(point.x(), 0, std::max(width - 1, 0)),
                   std::clamp(point.y(), 0, std::max(height - 1, 0)));
    int& l = region[0];
    int& t = region[1];
    int& r = region[2];
    int& b = region[3];
    switch (regionDragCode) {
    case RegionInside: {
        const QPoint motion = p - lastRegionPoint;
        l += motion.x();
        r += motion.x();
        t += motion.y();
        b += motion.y();
        break;
    }
    case RegionTopLeft:
        l = p.x();
        t = p.y();
        break;
    case RegionTopRight:
        t = p.y();
        r = p.x();
        break;
    case RegionBottomLeft:
        l = p.x();
        b = p.y();
        break;
    case RegionBottomRight:
        b = p.y();
        r = p.x();
        break;
    case RegionTop:
        t = p.y();
        break;
    case RegionBottom:
        b = p.y();
        break;
    case RegionLeft:
        l = p.x();
        break;
    case RegionRight:
        r = p.x();
        break;
    default:
        return false;
    }
    // Stored even when the box is then held at the view's border, so a moved box starts back as
    // soon as the pointer turns round.
    lastRegionPoint = p;
    keepRegionInView();
    // Announced only after the correction above, so receivers get the final box.
    if (VRenderContext* render = context->renderContext()) {
        render->emitRealtimeRegionChanged(regionRect());
        emit render->update_display();
    }
    return true;
}
