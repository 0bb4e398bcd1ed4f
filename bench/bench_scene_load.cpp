// From VRenderContext::loadScene to firstFrameRendered() for a scene of a few million
// triangles: parse, prepare, set up the realtime renderer and start it. The mesh is stored as
// a "tvkT" file the scene names, as imported geometry is; --inline writes it into the scene text.
// Also printed: when the realtime renderer published its first image, and when the mesh's
// full-quality tree replaced its quick first one.
//   bench_scene_load [--inline] [--announce-only] [stacks slices]   (default 1000 1000: 2 million
//   triangles; --announce-only ends at firstFrameRendered, for instruction counts of the load)
// The engine's render state before any Qt header (Qt's `slots` keyword would clash).
#include "render/tvk_render_state.h"

#include "VBipLoaderThread.h"
#include "VContext.h"
#include "VRenderContext.h"
#include "lighting/tvkTrimesh.h"
#include "runtime/tvk_memory.h"
#include "tvkRT_api.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

const char* kSceneStart = "//---tarvik:tsk:7---\n"
                          "camera \"active\" {\n  \"position\" vector 0 1 -5\n  \"direction\" vector 0 0 1\n"
                          "  \"up\" vector 0 1 0\n  \"fov\" float 45\n}\n"
                          "object \"sphere\" {\n  geometry \"triangles\" {\n";

// A sphere of 2 * stacks * slices triangles in the scene language, with a camera.
QByteArray sphereScene(int stacks, int slices)
{
    QByteArray text = kSceneStart;
    text += "    \"vertices\" point[] {\n";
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

template <typename T> T* heapArray(size_t count)
{
    return static_cast<T*>(tvk_malloc(count * sizeof(T)));
}

// The same sphere as a "tvkT" mesh with its unit normals, and a scene naming it.
bool writeSphereMesh(int stacks, int slices, const QString& meshPath, const QString& scenePath)
{
    tvkTrimesh mesh;
    mesh.vertex_count = (stacks + 1) * (slices + 1);
    mesh.triangle_count = 2 * stacks * slices;
    mesh.vertices = heapArray<float>(size_t(mesh.vertex_count) * 3);
    mesh.normals = heapArray<float>(size_t(mesh.vertex_count) * 3);
    mesh.normal_count = mesh.vertex_count;
    mesh.triangles = heapArray<int32_t>(size_t(mesh.triangle_count) * 3);
    const double pi = 3.14159265358979323846;
    float* v = mesh.vertices;
    float* n = mesh.normals;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            const double th = pi * i / stacks, ph = 2 * pi * j / slices;
            *n++ = float(std::sin(th) * std::cos(ph));
            *n++ = float(std::cos(th));
            *n++ = float(std::sin(th) * std::sin(ph));
            *v++ = n[-3];
            *v++ = 1.0f + n[-2];
            *v++ = n[-1];
        }
    int32_t* t = mesh.triangles;
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const int32_t a = i * (slices + 1) + j, b = a + 1, c = a + slices + 1, d = c + 1;
            const int32_t corners[6] = {a, b, c, b, d, c};
            std::memcpy(t, corners, sizeof corners);
            t += 6;
        }
    if (!mesh.save_tvk(meshPath.toLocal8Bit().constData()))
        return false;
    QFile file(scenePath);
    const QByteArray text =
        QByteArray(kSceneStart) + "    \"file\" string \"" + meshPath.toLocal8Bit() + "\"\n  }\n}\n";
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

bool writeInlineScene(int stacks, int slices, const QString& scenePath)
{
    QFile file(scenePath);
    return file.open(QIODevice::WriteOnly) && file.write(sphereScene(stacks, slices)) >= 0;
}

// Whether every quick first build of the scene's meshes has given way to its full build.
bool fullBuildsAdopted(tvkScene* scene)
{
    tvkRender_state& state = tvk_render_state(scene);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.compiled && !state.compiled->accel().full_builds_pending();
}

// Milliseconds on `clock` when `reached` first answers true, asked every 5 ms (at most 30 s).
qint64 timeWhen(const QElapsedTimer& clock, const std::function<bool()>& reached)
{
    QEventLoop loop;
    QTimer poll;
    qint64 when = -1;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (reached() || clock.elapsed() > 30000) {
            when = reached() ? clock.elapsed() : -1;
            loop.quit();
        }
    });
    poll.start(5);
    if (!reached())
        loop.exec();
    else
        when = clock.elapsed();
    return when;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bool inlineMesh = false, announceOnly = false;
    int firstNumber = 1;
    for (; firstNumber < argc && std::strncmp(argv[firstNumber], "--", 2) == 0; ++firstNumber) {
        inlineMesh = inlineMesh || std::strcmp(argv[firstNumber], "--inline") == 0;
        announceOnly = announceOnly || std::strcmp(argv[firstNumber], "--announce-only") == 0;
    }
    const int stacks = argc > firstNumber + 1 ? std::atoi(argv[firstNumber]) : 1000;
    const int slices = argc > firstNumber + 1 ? std::atoi(argv[firstNumber + 1]) : 1000;
    QTemporaryDir folder;
    const QString scene = folder.filePath(QStringLiteral("sphere.bip"));
    const bool written =
        inlineMesh ? writeInlineScene(stacks, slices, scene)
                   : writeSphereMesh(stacks, slices, folder.filePath(QStringLiteral("sphere.tvk")), scene);
    if (!written)
        return 1;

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
    // Wait in an event loop, not a polling one: the main thread takes no core from the loader.
    QEventLoop loop;
    QObject::connect(&render, &VRenderContext::firstFrameRendered, [&] {
        first = true;
        loop.quit();
    });
    QObject::connect(render.sceneLoader(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    clock.start();
    render.loadScene(scene);
    loop.exec();
    render.waitForSceneLoader();
    QCoreApplication::processEvents();
    const qint64 elapsed = clock.elapsed();
    std::printf("%d triangles (%s): loadScene to firstFrameRendered %lld ms (%s)\n", 2 * stacks * slices,
                inlineMesh ? "inline" : "tvkT file", static_cast<long long>(elapsed),
                first ? "announced" : "no first frame");
    if (tvkRT_api* api = first && !announceOnly ? render.currentApi() : nullptr) {
        const qint64 image = timeWhen(clock, [api] { return api->get_frame(false) != nullptr; });
        const qint64 full =
            timeWhen(clock, [api] { return api->scene() && fullBuildsAdopted(api->scene()); });
        std::printf("first realtime image published at %lld ms; full-quality trees in use at %lld ms\n",
                    static_cast<long long>(image), static_cast<long long>(full));
    }
    render.shutdownApi();
    context->setRenderContext(nullptr);
    return first ? 0 : 1;
}
