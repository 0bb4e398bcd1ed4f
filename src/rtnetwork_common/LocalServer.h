// The listening end of the local link: accepted clients become state channels. The socket is
// owner-only, and a client that runs as another user is refused.
#pragma once
#include <QLocalServer>
#include <QList>
#include <QPointer>

#include <sys/types.h>

class LocalStateConnection;

class LocalServer : public QLocalServer
{
    Q_OBJECT

  public:
    explicit LocalServer(QObject* parent = nullptr);

    // The next accepted channel (owned by the server until reparented), or null.
    LocalStateConnection* nextStateConnection();
    bool hasPendingConnections() const override;
    QLocalSocket* nextPendingConnection() override;
    // The user a client must run as; the own user unless a test says otherwise.
    void setExpectedPeerUid(uid_t uid) { expectedPeerUid = uid; }

  signals:
    void clientRefused(const QString& reason);

  protected:
    void incomingConnection(quintptr descriptor) override;

  private:
    uid_t expectedPeerUid;
    QList<QPointer<LocalStateConnection>> pending;
};
