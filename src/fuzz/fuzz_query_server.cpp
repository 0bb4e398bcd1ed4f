// libFuzzer target: requests to the local query server.
#include "fuzz/VFuzzQueryServer.h"
#include "fuzz/VFuzzSupport.h"

#include <QCoreApplication>
#include <QSettings>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VFuzz::silenceQtMessages();
    static int argc = 1;
    static char name[] = "fuzz_query_server";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    // Settings of its own; the daemon port setting names a port where nothing listens.
    const QString root = VFuzz::scratchFolder();
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    QSettings(QStringLiteral("Tarvik"), QStringLiteral("Vistrel Daemon"))
        .setValue(QStringLiteral("daemon port"), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static VFuzz::SmallSceneHost host;
    static VQueryServer* server = [] {
        auto* made = new VQueryServer;
        made->setHost(&host);
        made->setDaemonFolder(VFuzz::scratchFolder()); // no daemon program there
        if (!made->restart())
            abort();
        return made;
    }();
    VFuzz::askQueryServer(*server, data, size);
    return 0;
}
