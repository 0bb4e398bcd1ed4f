// The scene loader: parses and prepares a scene file on its own thread so the GUI stays
// responsive, then starts realtime rendering and announces the new scene.
#pragma once
#include <QByteArray>
#include <QThread>

class VContext;
class VMaterialLibrary;
class tvkRT_api;

class VBipLoaderThread : public QThread
{
    Q_OBJECT

  public:
    // What one load works with, taken when it starts.
    struct Job {
        tvkRT_api* api = nullptr;
        tvkRT_api* previewApi = nullptr;
        QByteArray scenePath;
        bool enableGpu = false;
        int coresToUse = 0;
        bool timing = false;
        VMaterialLibrary* materialLibrary = nullptr;
    };

    explicit VBipLoaderThread(VContext* context);

    // Starts a load of the job; false (and nothing changes) while a load runs.
    bool startLoad(const Job& job);

    int errorCode = 1;
    bool parseFailed = false;
    bool setupFailed = false;
    bool startFailed = false;

  protected:
    void run() override;

  private:
    void step(const char* label) const;

    VContext* context;
    QByteArray spare;
    Job job;
    qint64 startedAt = 0;
};
