/*
 * Keeps one QProgressDialog from start() to finish(); between them step() moves the bar and
 * returns false once the user cancels.
 */
#include "VPerspectiveProgressDialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

VPerspectiveProgressDialog::VPerspectiveProgressDialog() = default;

// Defined here because the unique_ptr needs the complete QProgressDialog to delete it.
VPerspectiveProgressDialog::~VPerspectiveProgressDialog() = default;

void VPerspectiveProgressDialog::start(const QString& label, const QString& cancelText, int maximum)
{
    shown = std::make_unique<QProgressDialog>(label, cancelText, 0, std::max(maximum, 0));
    shown->setWindowModality(Qt::WindowModal);
    shown->setMinimumDuration(0);
    shown->setValue(0);
}

bool VPerspectiveProgressDialog::step(int value)
{
    if (!shown)
        return true;
    shown->setValue(value);
    QCoreApplication::processEvents();
    // Events just handled may have called finish(), so the pointer is tested again.
    return shown && !shown->wasCanceled();
}

void VPerspectiveProgressDialog::finish()
{
    shown.reset();
}
