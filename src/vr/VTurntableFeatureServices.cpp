#include "VTurntableFeatureServices.h"

#include "VVRIBooksWidgetDialog.h"
#include "VVRSettings.h"

bool VTurntableFeatureServices::createWorkFolder(const VVRSettings& settings, QString& folder)
{
    return settings.createTempFolder(folder);
}

void VTurntableFeatureServices::removeWorkFolder(const QString& folder)
{
    VVRSettings::removeFolder(folder);
}

bool VTurntableFeatureServices::setupRenderJob(const VVRSettings& settings, VRender_parm& job,
                                               const QString* folder)
{
    return settings.setupRenderJob(job, folder);
}

bool VTurntableFeatureServices::setupAnimationRenderJob(VVRSettings& settings, VRender_parm& job)
{
    return settings.setupAnimationRenderJob(job);
}

void VTurntableFeatureServices::createOutput(VVRSettings& settings, const QString& framesFolder,
                                             bool& iBooksWritten)
{
    settings.createOutput(framesFolder, iBooksWritten);
}

void VTurntableFeatureServices::deleteOutput(const VVRSettings& settings)
{
    settings.deleteOutput();
}

void VTurntableFeatureServices::writeWebPage(const VVRSettings& settings, const QString& framesFolder,
                                             bool openInstructions, float azimuth, float inclination,
                                             bool& iBooksWritten)
{
    settings.writeWebPage(framesFolder, openInstructions, azimuth, inclination, iBooksWritten);
}

void VTurntableFeatureServices::showIBooksNotice(VVRSettings& settings, QWidget* parent)
{
    VVRIBooksWidgetDialog notice(&settings, parent);
    notice.exec();
}
