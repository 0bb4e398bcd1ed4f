/*
 * Passes copying progress to a dialog and lets Qt handle waiting events after each report, so the
 * window keeps responding.
 */
#include "VDuplicateProgressReporter.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <cmath>

VDuplicateProgressReporter::VDuplicateProgressReporter(QProgressDialog* dialog) : progress(dialog) {}

void VDuplicateProgressReporter::setProgress(float fraction)
{
    // Rounds to the nearest whole percent: 0.125 gives floor(13.0) = 13.
    const int percent = int(std::floor(double(fraction) * 100.0 + 0.5));
    // lastShown starts at 0, so a first report of 0 leaves the dialog's value alone.
    if (percent != lastShown && progress) {
        progress->setValue(percent);
        progress->repaint();
    }
    lastShown = percent;
    QCoreApplication::processEvents();
}

void VDuplicateProgressReporter::setStage(int stage)
{
    static const char* const labels[] = {"Duplicating Objects", "Scene Setup", "Done"};
    if (stage >= 0 && stage < 3 && progress)
        progress->setLabelText(QCoreApplication::translate("VDuplicateProgressReporter", labels[stage]));
    if (progress)
        progress->repaint();
    QCoreApplication::processEvents();
}
