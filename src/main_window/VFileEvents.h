// Deferred file actions posted to the main window: each event carries the absolute path of
// one file and runs from the window's event loop, after the code that posted it returned.
// They are made with new and posted with QCoreApplication::postEvent, so the queue owns them.
#pragma once
#include <QEvent>
#include <QString>

class VFileEvent : public QEvent
{
  public:
    VFileEvent(int type, const QString& path) : QEvent(QEvent::Type(type)), path(path) {}
    ~VFileEvent() override;

    const QString path;
};

// Opens a scene file.
class VOpenBIPFileEvent : public VFileEvent
{
  public:
    static constexpr int kType = 1002;
    explicit VOpenBIPFileEvent(const QString& path) : VFileEvent(kType, path) {}
};

// Imports a model file (scene files too).
class VImportFileEvent : public VFileEvent
{
  public:
    static constexpr int kType = 1005;
    explicit VImportFileEvent(const QString& path) : VFileEvent(kType, path) {}
};

// Opens a scene package.
class VBundleFileEvent : public VFileEvent
{
  public:
    static constexpr int kType = 1006;
    explicit VBundleFileEvent(const QString& path) : VFileEvent(kType, path) {}
};

// Loads an environment image.
class VEnvironmentFileEvent : public VFileEvent
{
  public:
    static constexpr int kType = 1007;
    explicit VEnvironmentFileEvent(const QString& path) : VFileEvent(kType, path) {}
};
