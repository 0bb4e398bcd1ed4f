// Reports of the cloud-sharing plug-in about shared objects being fetched, posted to the main
// window. The plug-in calls the posting functions from its own threads with the window as
// context; they only post, and the window handles the events on the GUI thread.
#pragma once
#include "VSharedObjectEvents.h"

class SharedObjectThumbStateEvent : public SharedObjectStateEvent
{
  public:
    static constexpr int kType = 3004;
    SharedObjectThumbStateEvent(TvkLoftBay::SharedObject* object, int state)
        : SharedObjectStateEvent(object, state, kType)
    {
    }
    ~SharedObjectThumbStateEvent() override = default;
};

// The callbacks handed to the plug-in; context is the main window (nothing is posted without one).
void postSharedObjectNew(TvkLoftBay::SharedObject* object, void* context);
void postSharedObjectState(TvkLoftBay::SharedObject* object, int state, void* context);
void postSharedObjectProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total, void* context);
void postSharedObjectThumbState(TvkLoftBay::SharedObject* object, int state, void* context);
// Asks the main window (context) to show the cloud dock when called with a window; queued, so
// the plug-in may call it from any thread.
void postShowCloudWindow(void* window, void* context);
