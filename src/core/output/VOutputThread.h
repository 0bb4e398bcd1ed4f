// The thread a final render started from the application runs on, so the GUI thread stays
// free; its clean-up runs back on the GUI thread once the thread has finished.
#pragma once
#include <QThread>

#include <functional>

class QObject;
class VOutputImage;
class tvkRT_api;

// Makes the window that shows a render's image (the main window installs it). It answers the
// window, or null for none; the clean-up hands the image to the window, which then owns it.
using VOutputWindowFactory = std::function<QObject*(tvkRT_api* api, VOutputImage* image)>;
void set_output_window_factory(VOutputWindowFactory factory);

class VOutputThread : public QThread
{
    Q_OBJECT

  public:
    VOutputThread();

    tvkRT_api* api = nullptr;
    // End the application's event loop when the render is over.
    bool exitWhenDone = false;
    // Result of the last render.
    bool ok = false;
    // The image of the running render, owned from window creation to the clean-up.
    VOutputImage* image = nullptr;

  public slots:
    void cleanup();

  signals:
    void renderingDone(bool ok);

  protected:
    void run() override;
};

// The one output thread of the program.
VOutputThread& outputThread();

// Starts a render on the output thread; false when it cannot start (no API, or a render
// is still running).
bool start_gui_output_render(tvkRT_api* api, bool exitWhenDone);
bool create_gui_output_window(VOutputThread* thread);
// Before a render API goes: a render of the output thread on it is asked to stop and waited
// for, and the thread's clean-up runs now; left queued, it would reach the freed API later.
void end_output_render_on(tvkRT_api* api);
