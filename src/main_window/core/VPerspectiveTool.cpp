/*
 * Keeps the context pointer; no QObject parent is set at construction.
 */
#include "VPerspectiveTool.h"

VPerspectiveTool::VPerspectiveTool(VContext* owner) : context(owner) {}
