// The realtime view's box selection: adds to the selection every visible part whose triangles
// a band of the view touches, as the engine camera sees them, and every group all of whose
// children are touched. Runs on the CPU: a triangle that keeps some area after clipping to
// the band's narrowed frustum is a hit.
#pragma once
#include <QMatrix4x4>

class VContext;
class VNode;

class VBoxSelection
{
  public:
    // The view's size in pixels.
    VBoxSelection(VContext* context, int width, int height);

    // The band from (x1, y1) to (x2, y2) in view pixels, y down; at least 1 pixel each way.
    // False when there is no camera or no scene tree.
    bool select(int x1, int y1, int x2, int y2);
    // The recursive test under the current band; true when the node is touched as a whole.
    bool selectNode(VNode* node);

  private:
    bool meshTouched(const VNode* node) const;

    VContext* context;
    int width;
    int height;
    QMatrix4x4 projectionView;
};
