// Publishing a written turntable output by FTP: where the deployment's values come from (the
// scene's turntable settings or the preferences), the question before deploying, the progress
// dialog, and the iframe tag that embeds the published page elsewhere.
#pragma once
#include "VVRFtpSettings.h"

#include <QObject>
#include <QString>

class QWidget;
class VVRSettings;

class VVRFtp : public QObject
{
    Q_OBJECT

  public:
    VVRFtp(const VVRSettings* vrSettings, QWidget* dialogParent);

    // A scene or the preferences name a host.
    bool isConfigured() const;
    // The scene's five values when it names a host, else the preferences'; confirm and genTag
    // always from the preferences. A scene's password is its own when it carries one, else the
    // one kept for its login in the password store.
    static VVRFtpSettings ftpSettings(const VVRSettings& vrSettings, bool* fromScene = nullptr);
    bool deploy();
    // True when the upload completed and the dialog was accepted.
    bool deployWithSettings(const VVRFtpSettings& settings, bool unattended);
    static void testFtpSettings(const VVRSettings& vrSettings);

    // The HTML code that shows the uploaded output's page in another page.
    static QString iframeTag(const VVRFtpSettings& settings, const QString& name, int height);
    // Keeps a scene's password in the password store instead of the scene (empty removes it).
    static bool storeScenePassword(const QString& host, quint16 port, const QString& user,
                                   const QString& password);
    // The password kept for a scene's login, empty when none.
    static QString scenePassword(const QString& host, quint16 port, const QString& user);

    const QString& lastEmbedTag() const { return embedTag; }

  public slots:
    void copyToClipboard();

  private:
    void showEmbedTag(const VVRFtpSettings& settings);

    const VVRSettings* vrSettings;
    QWidget* dialogParent;
    QString embedTag;
};
