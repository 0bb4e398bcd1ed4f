#include "vistrelwidgets_init_resources.h"

#include "VColor.h"

#include <QMetaType>

void vistrelwidgets_init_resources()
{
    // The library draws its arrows, glass, ridges and swatches itself and ships no
    // resource file; what it needs at start-up is the colour type for queued signals
    // and variants.
    qRegisterMetaType<VColor>();
}
