#include "VVRResources.h"

#include <QtGlobal>

void register_vr_resources()
{
    // The resources live in a static library: name them so the linker keeps them.
    Q_INIT_RESOURCE(vistrel_vr_resources);
}
