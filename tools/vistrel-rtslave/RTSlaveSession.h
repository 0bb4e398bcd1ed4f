// The render slave's side of a realtime network session: reports itself to the master, loads
// the scene the master names from the scene folder, applies the master's changes to its render
// API in this process and sends the rows of its band of every new frame, tagged with the
// generation they were rendered for. The render API renders the band alone (its row region),
// widened to whole 4 x 4 cells of the image so every row comes out as in a one-machine render.
#pragma once
#include "RTSlaveFrameRate.h"
#include "RTSlaveOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QVariant>

class RTSlaveLink;
class tvkRT_api;

class RTSlaveSession : public QObject
{
    Q_OBJECT

  public:
    explicit RTSlaveSession(const RTSlaveOptions& options, QObject* parent = nullptr);
    ~RTSlaveSession() override;

    // False when the render API did not start (failureReason says why).
    bool start();
    // Why the session failed; empty while it has not, or when it ended as the master asked.
    // The program prints it last, once the render API is gone, so it is the last line of the
    // slave's log, where the queue program takes a failed task's reason from.
    QString failureReason() const { return failure; }

  signals:
    // The session is over: the program ends with this code.
    void finished(int exitCode);

  private:
    struct Band {
        int firstRow = 0, endRow = 0;
        int width = 0, height = 0;
        // The rows the render API renders: the band widened to multiples of 4.
        int renderFirst = 0, renderEnd = 0;
    };

    void onReady();
    void onMessage(const QByteArray& body);
    void onFrameWritten();
    void logMessage(int type, const QMap<QString, QVariant>& values);
    void reportFrameRate();
    void pollFrame();
    // Sends pixels of the band with the passes they hold and the rows the render API rendered.
    void sendBand(const QByteArray& pixels, int passes, int renderedFirst, int renderedEnd);

    void loadScene(const QString& fileName);
    // Reports a scene that did not load and keeps why, until a scene loads.
    void failLoad(const QString& code, const QString& text);
    void setBand(const QMap<QString, QVariant>& values);
    // Gives the render API the band's size and rows.
    void applyBand();
    void setSettings(const QMap<QString, QVariant>& values);
    void setEnvironment(const QString& path, bool forceReload);
    bool applyChange(int type, const QMap<QString, QVariant>& values);
    // Waits until the render thread has taken the changes, then frames carry generation.
    void changesTaken(const QMap<QString, QVariant>& values);
    void sendError(const QString& code, const QString& text);
    void sendState(int type, const QMap<QString, QVariant>& values = {});
    // The file a name from the master stands for in the scene folder; empty for a name with
    // a folder part or one that leaves the folder.
    QString sceneFile(const QString& name) const;

    RTSlaveOptions options;
    tvkRT_api* api = nullptr;
    RTSlaveLink* link;
    QTimer reportTimer;
    QTimer pollTimer;
    QFile log;
    bool loaded = false;
    // Why the last scene the master named did not load; empty once one loaded.
    QString loadFailure;
    QString failure;
    bool rendering = false;
    bool haveBand = false;
    bool previewSent = false;
    Band band;
    // The image size the render API was last given.
    int appliedWidth = 0, appliedHeight = 0;
    int generation = 0;
    int framesSent = 0;
    int framesWritten = 0;
    RTSlaveFrameRate frameRate;
    QElapsedTimer clock;
};
