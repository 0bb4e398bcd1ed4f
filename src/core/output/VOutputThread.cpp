/*
 * Runs a final render on a single shared thread and ties the image, its window and the scene
 * together for that time. Starting creates the image and window, stores the image in the scene and
 * launches run, which leaves its result in ok. The finished signal then brings cleanup to the
 * thread that owns the thread object, where the scene's pointer is cleared and the image is handed
 * over or deleted. A render API that is about to go must pass through end_output_render_on first.
 */
#include "VOutputThread.h"

#include "VOutputImage.h"
#include "VOutputRenderStatus.h"
#include "VRender_parm.h"
#include "VRenderOutputObserver.h"
#include "tvkRT_api.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"

#include <QCoreApplication>
#include <QVariant>
#include <QtDebug>

#include <exception>

namespace
{

void setWindowData(tvkRT_api* api, void* data)
{
    tvkScene* scene = api ? api->scene() : nullptr;
    if (!scene)
        return;
    tvk_repository_open(scene, VRenderOutputObserver::WindowDataKey);
    tvk_repository_set_pointer(scene, data);
    tvk_repository_close(scene);
}

// A function-local static exists from its first use, whatever the order of start-up. Until a
// factory is installed it is empty, and renders run without a window.
VOutputWindowFactory& windowFactory()
{
    static VOutputWindowFactory factory;
    return factory;
}

// The user still looks at the window after the render: it takes the image and deletes both
// when it is closed. A hidden window, or one of a render that ends the program, goes now.
void releaseImage(VOutputImage* image, bool exitWhenDone)
{
    QObject* window = image->window;
    // The direct call finishes the handover before the result is tested. It fails when the window
    // has no takeImage, and both objects are then deleted here.
    const bool keep = window && !exitWhenDone && window->property("visible").toBool() &&
                      QMetaObject::invokeMethod(window, "takeImage", Qt::DirectConnection);
    if (keep)
        return;
    // The window goes before the image, so it never outlives the pixels it shows.
    image->window = nullptr;
    delete window;
    image->release();
    delete image;
}

} // namespace

void set_output_window_factory(VOutputWindowFactory factory)
{
    windowFactory() = std::move(factory);
}

VOutputThread::VOutputThread()
{
    // The signal is emitted on the worker while this object belongs to the thread that created it,
    // so the call is queued there. outputThread() therefore has to be first called on the GUI
    // thread.
    connect(this, &QThread::finished, this, &VOutputThread::cleanup);
}

VOutputThread& outputThread()
{
    static VOutputThread thread;
    return thread;
}

void VOutputThread::run()
{
    if (!api) {
        ok = false;
        return;
    }
    // An exception that left run would end the program; a caught one becomes a failed render.
    try {
        VRender_parm parm;
        // The size stands only where get_render_parm does not overwrite it.
        parm.width = 800;
        parm.height = 600;
        api->get_render_parm(&parm);
        if (exitWhenDone) {
            // start_rendering answers 0 when stopped and -1 when it failed.
            if (const int rendered = api->start_rendering(); rendered <= 0) {
                if (rendered < 0)
                    tvk_error("Rendering failed\n");
                else
                    tvk_warning("Rendering was stopped\n");
                ok = false;
            } else {
                api->stop_rendering();
                ok = true;
            }
        } else {
            ok = api->render_image(&parm);
        }
    } catch (const std::exception& error) {
        qWarning() << "Exception when rendering the image." << error.what();
        ok = false;
    }
}

void VOutputThread::cleanup()
{
    // The scene must lose its pointer before the image is deleted or handed to the window.
    setWindowData(api, nullptr);
    if (image) {
        releaseImage(image, exitWhenDone);
        image = nullptr;
    }
    // The caller of a headless render reads `ok` for its result.
    if (exitWhenDone)
        QCoreApplication::exit(0);
    emit renderingDone(ok);
}

bool create_gui_output_window(VOutputThread* thread)
{
    if (!thread->api)
        return false;
    tvk_info("Creating GUI output window\n");
    thread->image = new VOutputImage;
    if (const VOutputWindowFactory& factory = windowFactory())
        thread->image->window = factory(thread->api, thread->image);
    // The image has to be in the scene before the thread starts, so the render can find it from
    // the beginning.
    setWindowData(thread->api, thread->image);
    thread->ok = false;
    thread->start(QThread::LowPriority);
    return true;
}

bool start_gui_output_render(tvkRT_api* api, bool exitWhenDone)
{
    VOutputThread& thread = outputThread();
    if (thread.isRunning())
        return false;
    thread.api = api;
    thread.exitWhenDone = exitWhenDone;
    return create_gui_output_window(&thread);
}

void end_output_render_on(tvkRT_api* api)
{
    VOutputThread& thread = outputThread();
    if (!api || thread.api != api)
        return;
    if (thread.isRunning()) {
        if (tvkScene* scene = api->scene())
            output_stop_request(scene);
        // After wait returns, run no longer uses the API, but cleanup has not necessarily run yet.
        thread.wait();
    }
    // The clean-up is queued to this thread when the render ends.
    QCoreApplication::sendPostedEvents(&thread, QEvent::MetaCall);
    thread.api = nullptr;
}
