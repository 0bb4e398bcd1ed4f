/*
 * Owns the pushed undo elements and hands out raw pointers for callers to fill.
 */
#include "VUndo.h"

VUndo::VUndo(VContext* owner) : QObject(nullptr), context(owner) {}

VUndo::~VUndo() = default;

VUndo_elem* VUndo::push(int type, int, VNode*)
{
    auto element = std::make_unique<VUndo_elem>();
    element->type = type;
    stack.push_back(std::move(element));
    // Each element has its own heap allocation, so this pointer survives growth of the vector.
    return stack.back().get();
}
