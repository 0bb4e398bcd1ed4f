// A large STL through its importer program into the open scene, timed from the start of the
// import to the first realtime frame of the new scene: the program's conversion, the scene
// text handed over, the engine's read, the placement and the realtime renderer's restart.
//   bench_import [stacks slices]   (default 242 242: 117 128 triangles, about 23 MB of text)
// Runs the import as the application does, without a window: no progress dialog, the GUI
// thread waiting in an event loop.
#include "VContext.h"
#include "VImportSession.h"
#include "VImport_parm.h"
#include "VRenderContext.h"
#include "tvkImport_manager.h"
#include "tvkRT_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace
{

// A sphere of 2 * stacks * slices facets as an ASCII STL, written as exporters write it.
bool writeSphereStl(int stacks, int slices, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const double pi = 3.14159265358979323846;
    auto point = [&](int i, int j, double out[3]) {
        const double th = pi * i / stacks, ph = 2 * pi * j / slices;
        out[0] = std::sin(th) * std::cos(ph);
        out[1] = 1.0 + std::cos(th);
        out[2] = std::sin(th) * std::sin(ph);
    };
    QByteArray text = "solid sphere\n";
    char line[160];
    auto facet = [&](const double* a, const double* b, const double* c) {
        text += "  facet normal 0.000000e+00 0.000000e+00 0.000000e+00\n    outer loop\n";
        for (const double* p : {a, b, c}) {
            std::snprintf(line, sizeof line, "      vertex %e %e %e\n", p[0], p[1], p[2]);
            text += line;
        }
        text += "    endloop\n  endfacet\n";
    };
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            double a[3], b[3], c[3], d[3];
            point(i, j, a);
            point(i, j + 1, b);
            point(i + 1, j, c);
            point(i + 1, j + 1, d);
            facet(a, b, c);
            facet(b, d, c);
        }
        if (file.write(text) != text.size())
            return false;
        text.clear();
    }
    text += "endsolid sphere\n";
    return file.write(text) == text.size();
}

// Milliseconds on clock when reached first answers true, asked every 5 ms (at most 120 s).
qint64 timeWhen(const QElapsedTimer& clock, const std::function<bool()>& reached)
{
    QEventLoop loop;
    QTimer poll;
    qint64 when = -1;
    // reached is asked once per tick: it may consume what it looks for.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (reached())
            when = clock.elapsed();
        if (when >= 0 || clock.elapsed() > 120000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return when;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int stacks = argc > 2 ? std::atoi(argv[1]) : 242;
    const int slices = argc > 2 ? std::atoi(argv[2]) : 242;
    QTemporaryDir folder;
    const QString stl = folder.filePath(QStringLiteral("sphere.stl"));
    if (!writeSphereStl(stacks, slices, stl))
        return 1;
    std::printf("%d triangles, %lld bytes of STL text\n", 2 * stacks * slices,
                static_cast<long long>(QFile(stl).size()));

    // The material-preview API loads "startup.bip" from the current folder.
    QDir::setCurrent(QStringLiteral(VISTREL_TEST_DATA));
    VContext* context = VContext::instance();
    VRenderContext render(context);
    context->setRenderContext(&render);
    if (!render.initGeneralApi())
        return 1;
    {
        QEventLoop loop;
        QObject::connect(&render, &VRenderContext::firstFrameRendered, &loop, &QEventLoop::quit);
        render.loadScene(QStringLiteral(VISTREL_TEST_DATA "/box.bip"));
        loop.exec();
        render.waitForSceneLoader();
    }
    tvkRT_api* api = render.currentApi();
    tvkImport_manager manager(context);
    manager.set_importer_folder(VISTREL_PROGRAM_DIR);
    VImportSession session(&manager, context);

    // What the realtime view would have shown of the old scene is taken first.
    QElapsedTimer settle;
    settle.start();
    timeWhen(settle, [api] { return api->get_frame(true) != nullptr; });

    const QByteArray file = stl.toUtf8();
    VImport_parm parm;
    parm.file = file.constData();
    QElapsedTimer clock;
    QString error;
    clock.start();
    const bool imported = session.import(parm);
    manager.error_text(error);
    const qint64 finished = clock.elapsed();
    // A frame ready now may have been published while the import paused rendering: the next one
    // is the first that surely shows the new scene.
    api->get_frame(true);
    const qint64 frame = imported ? timeWhen(clock, [api] { return api->get_frame(true) != nullptr; }) : -1;
    std::printf("import %s in %lld ms; first realtime frame at %lld ms%s%s\n", imported ? "done" : "failed",
                static_cast<long long>(finished), static_cast<long long>(frame), error.isEmpty() ? "" : ": ",
                error.toUtf8().constData());
    render.shutdownApi();
    context->setRenderContext(nullptr);
    return imported && frame >= 0 ? 0 : 1;
}
