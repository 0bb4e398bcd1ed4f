// The timeline window over the timeline tree's fixture scene: the real timeline context, a
// render context whose current API records the settings it is sent, a configuration in the
// test's scratch home, and none of the window's stored settings at the start.
#pragma once
#include "TimelineTreeFixture.h"

#include "VConfigurationContext.h"
#include "VTimelineWindow.h"

#include <QSettings>
#include <QTimer>

#include <functional>

class TimelineWindowTest : public TimelineTreeTest
{
  protected:
    TimelineWindowTest()
    {
        // The window brings its own tree.
        tree.reset();
        previousConfiguration = context->configuration();
        context->setConfiguration(&configuration);
        QSettings settings;
        for (const char* key : {"VTimelineWindow.geometry", "VTimelineWindow.columnWidth",
                                "VTimelineWindow.splitter", "VTimelineWindow.unit"})
            settings.remove(QLatin1String(key));
    }
    ~TimelineWindowTest() override
    {
        window.reset();
        context->setConfiguration(previousConfiguration);
    }

    // A floating window as the main window would restore it.
    void openWindow()
    {
        window = std::make_unique<VTimelineWindow>(context);
        window->loadGeometry();
        window->show();
        QApplication::processEvents();
    }
    RecordingApi* renderer() const { return dynamic_cast<RecordingApi*>(render.currentApi()); }

    // Runs the action, which opens a modal dialog; the dialog is handed to answer once it shows.
    static void whileModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer)
    {
        bool answered = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || answered)
                return;
            answered = true;
            answer(dialog);
        });
        poll.start();
        action();
        poll.stop();
        EXPECT_TRUE(answered) << "a modal dialog showed";
    }

    VConfigurationContext configuration{VContext::kMajorVersion};
    VConfigurationContext* previousConfiguration = nullptr;
    std::unique_ptr<VTimelineWindow> window;
};
