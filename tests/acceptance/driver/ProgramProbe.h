// The test's side of the program's probe (the socket the program opens when started with
// "VISTREL_TEST_PROBE"): one JSON request, one JSON answer, each within a bounded time.
#pragma once
#include <QJsonObject>
#include <QString>

#include <memory>

class QLocalSocket;

class ProgramProbe
{
  public:
    ProgramProbe();
    ~ProgramProbe();

    // Connects once the program listens; false when it did not within the time.
    bool connect(const QString& path, int timeoutMs);
    bool isConnected() const;
    // The answer, or {"ok":false,"error":…} when the program did not answer in time.
    QJsonObject ask(const QJsonObject& request, int timeoutMs = 10000);

  private:
    QString socketPath;
    std::unique_ptr<QLocalSocket> socket;
};
