/*
 * Serves the core without a desktop: messages become lines on standard error, programs are started
 * through QProcess, and the configuration calls answer with plain defaults and store nothing.
 * Callers reach the services through current(), which returns the installed object or one shared
 * built-in instance. install() only swaps a pointer, so an installed object must be replaced
 * before it is destroyed.
 */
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

// std::exit runs exit handlers and static destructors but does not unwind the stack, so the
// callers' locals are not destroyed.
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

bool VContextServices::runProgram(const QString& program, const QStringList& arguments, QObject* receiver,
                                  std::function<void(const QString& output)> done)
{
    // The receiver is the parent: if it is destroyed first, the process goes with it and `done` is
    // not called.
    auto* process = new QProcess(receiver);
    // Errors pass through to this process's own standard error, so `done` gets standard output
    // alone.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(process, &QProcess::finished, receiver, [process, done = std::move(done)] {
        done(QString::fromLocal8Bit(process->readAllStandardOutput()));
        process->deleteLater();
    });
    process->start(program, arguments);
    // Blocks until the program runs or fails to start. A failed start emits no finished signal, so
    // `done` stays uncalled and the process is deleted here.
    if (process->waitForStarted())
        return true;
    delete process;
    return false;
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
