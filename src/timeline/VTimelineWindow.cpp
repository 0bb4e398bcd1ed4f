#include "VTimelineWindow.h"

#include "VContext.h"
#include "VTimelineTree.h"

VTimelineWindow::VTimelineWindow(VContext* context, QWidget* parent) : QDockWidget(parent), context(context)
{
    if (context && context->timeline()) {
        tree = new VTimelineTree(context->timeline());
        setWidget(tree);
    }
}
