/*
 * Registers a callback that builds a VOutputWindow for an output image, unless Qt runs on a
 * platform plugin without a display, where nothing is registered.
 */
#include "VOutputWindowFactory.h"

#include "VContext.h"
#include "VOutputThread.h"
#include "VOutputWindow.h"
#include "output/VOutputImage.h"
#include "output/VOutputRenderStatus.h"

#include <QGuiApplication>

void install_output_window_factory()
{
    // Needs the QGuiApplication to exist: before that the platform name is empty and neither test
    // matches.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return;
    set_output_window_factory([](tvkRT_api* api, VOutputImage* image) -> QObject* {
        const VColorManagement* management = VContext::instance()->colorManagement();
        return new VOutputWindow(nullptr, output_scene(api), api, QStringLiteral("Output"), image,
                                 management);
    });
}
