// The local query server that answers other programs of the user about this one.
#pragma once
#include <QObject>
#include <QString>

class VQueryServer : public QObject
{
    Q_OBJECT

  public:
    VQueryServer();
    // Stops listening and announcing; nothing listens or announces yet.
    void stop();
    bool isRunning() const { return running; }
    // The window title announced to the local daemon.
    void setTitle(const QString& text) { windowTitle = text; }
    const QString& title() const { return windowTitle; }

  private:
    bool running = false;
    QString windowTitle;
};
