// From VRenderContext::loadScene to firstFrameRendered() for a scene of a few million
// triangles: parse, prepare, set up the realtime renderer and start it.
//   bench_scene_load [stacks slices]   (default 1000 1000: 2 million triangles)
#include "VBipLoaderThread.h"
#include "VContext.h"
#include "VRenderContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// A sphere of 2 * stacks * slices triangles in the scene language, with a camera.
QByteArray sphereScene(int stacks, int slices)
{
    QByteArray text = "//---tarvik:tsk:7---\n"
                      "camera \"active\" {\n  \"position\" vector 0 1 -5\n  \"direction\" vector 0 0 1\n"
                      "  \"up\" vector 0 1 0\n  \"fov\" float 45\n}\n"
                      "object \"sphere\" {\n  geometry \"triangles\" {\n    \"vertices\" point[] {\n";
    const double pi = 3.14159265358979323846;
    char line[96];
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = pi * i / stacks, ph = 2 * pi * j / slices;
            std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", std::sin(th) * std::cos(ph),
                          1.0 + std::cos(th), std::sin(th) * std::sin(ph));
            text += line;
        }
    text += "    }\n    \"triangles\" int[] {\n";
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const int a = i * (slices + 1) + j, b = a + 1, c = a + slices + 1, d = c + 1;
            std::snprintf(line, sizeof line, "%d %d %d %d %d %d\n", a, b, c, b, d, c);
            text += line;
        }
    text += "    }\n  }\n}\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int stacks = argc > 2 ? std::atoi(argv[1]) : 1000;
    const int slices = argc > 2 ? std::atoi(argv[2]) : 1000;
    QTemporaryDir folder;
    const QString scene = folder.filePath(QStringLiteral("sphere.bip"));
    QFile file(scene);
    if (!file.open(QIODevice::WriteOnly) || file.write(sphereScene(stacks, slices)) < 0)
        return 1;
    file.close();

    // The material-preview API loads "startup.bip" from the current folder.
    QDir::setCurrent(QStringLiteral(VISTREL_TEST_DATA));
    VContext* context = VContext::instance();
    context->setLoaderTiming(true); // each step of the load with its time
    VRenderContext render(context);
    context->setRenderContext(&render);
    if (!render.initGeneralApi())
        return 1;

    QElapsedTimer clock;
    bool first = false;
    QObject::connect(&render, &VRenderContext::firstFrameRendered, [&] { first = true; });
    clock.start();
    render.loadScene(scene);
    while (!first && render.sceneLoader()->isRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    render.waitForSceneLoader();
    QCoreApplication::processEvents();
    const qint64 elapsed = clock.elapsed();
    std::printf("%d triangles: loadScene to firstFrameRendered %lld ms (%s)\n", 2 * stacks * slices,
                static_cast<long long>(elapsed), first ? "announced" : "no first frame");
    render.shutdownApi();
    context->setRenderContext(nullptr);
    return first ? 0 : 1;
}
