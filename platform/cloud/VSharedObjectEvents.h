// Events about shared objects of the cloud-sharing service. The plug-in reports from its own
// threads through plain callbacks, which only post these events; the receivers handle them on
// the GUI thread.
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
    ~SharedObjectNewEvent() override = default;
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
    ~SharedObjectStateEvent() override = default;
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
    ~SharedObjectProgressEvent() override = default;
    TvkLoftBay::SharedObject* const object;
    const qint64 received;
    const qint64 total;
};

// Posted to the main window once a downloaded object became a library entry of that name.
class SharedObjectImportedEvent : public QEvent
{
  public:
    static constexpr int kType = 3003;
    SharedObjectImportedEvent(const QUrl& url, const QString& path)
        : QEvent(Type(kType)), url(url), path(path)
    {
    }
    ~SharedObjectImportedEvent() override = default;
    const QUrl url;
    const QString path;
};
