#include "VLibraryUi.h"

namespace
{
VLibraryUi* installed = nullptr;
}

VLibraryUi* VLibraryUi::current()
{
    return installed;
}

void VLibraryUi::install(VLibraryUi* ui)
{
    installed = ui;
}
