/*
 * Turns the plug-in's callbacks into events posted to the object given as context, so the work
 * happens later in that object's thread.
 */
#include "VCloudEvents.h"

#include <QCoreApplication>
#include <QObject>

namespace
{
// Takes ownership of the event: Qt's queue deletes it after delivery, and without a receiver it is
// deleted here. The context must have been a QObject* when it became a void*.
void post(void* context, QEvent* event)
{
    if (!context) {
        delete event;
        return;
    }
    QCoreApplication::postEvent(static_cast<QObject*>(context), event);
}
} // namespace

void postSharedObjectNew(TvkLoftBay::SharedObject* object, void* context)
{
    post(context, new SharedObjectNewEvent(object));
}

void postSharedObjectState(TvkLoftBay::SharedObject* object, int state, void* context)
{
    post(context, new SharedObjectStateEvent(object, state));
}

void postSharedObjectProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total, void* context)
{
    post(context, new SharedObjectProgressEvent(object, received, total));
}

void postSharedObjectThumbState(TvkLoftBay::SharedObject* object, int state, void* context)
{
    post(context, new SharedObjectThumbStateEvent(object, state));
}

void postShowCloudWindow(void* window, void* context)
{
    // The method is looked up by name at run time, so renaming showLoftBay in the receiver breaks
    // this call without a compile error. The window argument is only tested.
    if (window && context)
        QMetaObject::invokeMethod(static_cast<QObject*>(context), "showLoftBay", Qt::QueuedConnection);
}
