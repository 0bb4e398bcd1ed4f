#include "VContextServices.h"

#include <QObject>
#include <QProcess>
#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{

std::atomic<VContextServices*> installed{nullptr};

void printMessage(const QString& title, const QString& text)
{
    const QByteArray line = (title.isEmpty() ? text : title + QStringLiteral(": ") + text).toLocal8Bit();
    std::fprintf(stderr, "%s\n", line.constData());
}

} // namespace

VContextServices::~VContextServices() = default;

void VContextServices::critical(const QString& title, const QString& text)
{
    printMessage(title, text);
}

void VContextServices::warning(const QString& title, const QString& text)
{
    printMessage(title, text);
}

void VContextServices::information(const QString& title, const QString& text)
{
    printMessage(title, text);
}

void VContextServices::exitProcess(int code)
{
    std::exit(code);
}

void VContextServices::restartDetached(const QStringList& arguments)
{
    QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

bool VContextServices::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void VContextServices::applyStyleSheet(const QString&) {}

void VContextServices::setDisplayGamma(float) {}

VConfigurationContext* VContextServices::createConfiguration(int, VCloudPlugin*)
{
    return nullptr;
}

VCoreConfiguration VContextServices::configuration() const
{
    VCoreConfiguration values;
    values.applicationFolder = QCoreApplication::applicationDirPath();
    return values;
}

void VContextServices::setSaveOnExit(bool) {}

void VContextServices::storeDefaultResolution(int, int) {}

void VContextServices::storeMaterialHdrImage(const QString&) {}

VPluginStates VContextServices::pluginStates() const
{
    return {};
}

void VContextServices::storePluginStates(const VPluginStates&) {}

void VContextServices::saveConfiguration() {}
void VContextServices::disableStereoMode() {}

VPixmapCache* VContextServices::createThumbnailCache()
{
    return nullptr;
}

void VContextServices::destroyThumbnailCache(VPixmapCache*) {}

VContextServices& VContextServices::current()
{
    if (VContextServices* services = installed.load())
        return *services;
    static VContextServices headless;
    return headless;
}

void VContextServices::install(VContextServices* services)
{
    installed.store(services);
}
