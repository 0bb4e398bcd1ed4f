#include "VLibraryWindow.h"

#include "VLibraryPage.h"
#include "VMaterialLibrary.h"

namespace
{
constexpr float kMaterialAspect = 2.0f;
}

VLibraryWindow::VLibraryWindow(QWidget* parent, VMaterialLibrary* materialLibrary) : QDockWidget(parent)
{
    setWindowTitle(tr("Library"));
    if (!materialLibrary)
        return;
    materials = new VLibraryPage(materialLibrary, QStringLiteral("vistrel/material-data"),
                                 QStringLiteral("vistrel/multi-material-data"), kMaterialAspect, 0);
    materials->setIconMode();
    setWidget(materials);
}

void VLibraryWindow::stopUpdateThreads()
{
    if (materials)
        materials->stopUpdateThread();
}

void VLibraryWindow::showPage(int)
{
    show();
    raise();
}

void VLibraryWindow::toggle(bool on)
{
    setVisible(!on);
    if (!on)
        raise();
}
