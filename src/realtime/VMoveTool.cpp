/*
 * Keeps the context pointer without owning it and gives the QObject no parent.
 */
#include "VMoveTool.h"

VMoveTool::VMoveTool(VContext* owner) : context(owner) {}
