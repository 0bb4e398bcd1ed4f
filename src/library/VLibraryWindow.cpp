#include "VLibraryWindow.h"

#include "VLibraryPage.h"
#include "VMaterialLibrary.h"

#include <QLayout>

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
    // The dock stands beside the realtime view, whose size the user sets: the page takes the
    // height it is given (clipped when small) and asks for none, neither as a minimum nor as
    // its preferred height, or the view could not be made lower than the page.
    materials->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    materials->setMinimumSize(0, 0);
    materials->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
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
