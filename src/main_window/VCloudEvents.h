// Reports of the cloud-sharing plug-in about shared objects being fetched, posted to the main
// window. The plug-in calls the posting functions from its own threads with the window as
// context; they only post, and the window handles the events on the GUI thread.
#pragma once
#include <QEvent>
#include <QString>
#include <QUrl>

namespace TvkLoftBay
{
class SharedObject;
}

class SharedObjectNewEvent : public QEvent
{
  public:
    static constexpr int kType = 3000;
    explicit SharedObjectNewEvent(TvkLoftBay::SharedObject* object) : QEvent(Type(kType)), object(object) {}
    ~SharedObjectNewEvent() override;
    TvkLoftBay::SharedObject* const object;
};

class SharedObjectStateEvent : public QEvent
{
  public:
    static constexpr int kType = 3001;
    SharedObjectStateEvent(TvkLoftBay::SharedObject* object, int state, int type = kType)
        : QEvent(Type(type)), object(object), state(state)
    {
    }
    ~SharedObjectStateEvent() override;
    TvkLoftBay::SharedObject* const object;
    const int state;
};

class SharedObjectProgressEvent : public QEvent
{
  public:
    static constexpr int kType = 3002;
    SharedObjectProgressEvent(TvkLoftBay::SharedObject* object, qint64 received, qint64 total)
        : QEvent(Type(kType)), object(object), received(received), total(total)
    {
    }
    ~SharedObjectProgressEvent() override;
    TvkLoftBay::SharedObject* const object;
    const qint64 received;
    const qint64 total;
};

class SharedObjectImportedEvent : public QEvent
{
  public:
    static constexpr int kType = 3003;
    SharedObjectImportedEvent(const QUrl& url, const QString& path)
        : QEvent(Type(kType)), url(url), path(path)
    {
    }
    ~SharedObjectImportedEvent() override;
    const QUrl url;
    const QString path;
};

class SharedObjectThumbStateEvent : public SharedObjectStateEvent
{
  public:
    static constexpr int kType = 3004;
    SharedObjectThumbStateEvent(TvkLoftBay::SharedObject* object, int state)
        : SharedObjectStateEvent(object, state, kType)
    {
    }
    ~SharedObjectThumbStateEvent() override;
};

// The callbacks handed to the plug-in; context is the main window (nothing is posted without one).
void postSharedObjectNew(TvkLoftBay::SharedObject* object, void* context);
void postSharedObjectState(TvkLoftBay::SharedObject* object, int state, void* context);
void postSharedObjectProgress(TvkLoftBay::SharedObject* object, qint64 received, qint64 total, void* context);
void postSharedObjectThumbState(TvkLoftBay::SharedObject* object, int state, void* context);
// Asks the main window (context) to show the cloud dock when called with a window; queued, so
// the plug-in may call it from any thread.
void postShowCloudWindow(void* window, void* context);
