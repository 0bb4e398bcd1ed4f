#include "VUndo.h"

VUndo::VUndo(VContext* context) : QObject(nullptr), context(context) {}

VUndo_elem* VUndo::push(int type, int, VNode*)
{
    // No stack yet: every push records nothing and hands out the scratch element.
    scratch = VUndo_elem{};
    scratch.type = type;
    return &scratch;
}
