// The local query server that answers other programs of the user about this one.
#pragma once
#include <QObject>

class VQueryServer : public QObject
{
    Q_OBJECT

  public:
    VQueryServer();
    // Stops listening and announcing; nothing listens or announces yet.
    void stop();
    bool isRunning() const { return running; }

  private:
    bool running = false;
};
