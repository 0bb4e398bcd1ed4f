// One import on the GUI thread, from the start of the import thread to the scene tree that
// shows its result: the application's import-running flag, the progress dialog (a window's,
// made through the progress factory) or a plain wait, a cancel, the outcome a scene file
// delivered, the rebuilt tree, and the announcements. The CAD link's transfers go through it
// too. Without a progress factory it runs headless: it waits for the thread in an event loop.
#pragma once
#include <QObject>
#include <QString>

#include <functional>

class QEventLoop;
class VImportHost;
class tvkImport_manager;
class tvkRT_api;
struct VImport_parm;

class VImportSession : public QObject
{
    Q_OBJECT

  public:
    // Runs the progress dialog over a running import until the render API is no longer busy
    // or the user confirmed a cancel; answers whether the user cancelled.
    using ProgressFactory = std::function<bool(tvkImport_manager& manager, tvkRT_api* api)>;

    VImportSession(tvkImport_manager* manager, VImportHost* host, QObject* parent = nullptr);

    void setProgressFactory(ProgressFactory factory) { progressFactory = std::move(factory); }

    // One import with the record's options; returns once the import thread has ended. False
    // when it could not start or reported an error (importError says why); true otherwise,
    // after a cancel too.
    bool import(VImport_parm& parm);
    // A model the user chose, with the options of the import dialog: the core made ready for
    // it first (playback stopped, rendering resumed, the move tool left), same-scale imports
    // continuing the last import's transform, and the undo history cleared after it.
    bool importModel(VImport_parm& parm);
    // The CAD link connection that is waiting, imported with the shared record defaults: the
    // first transfer into a scene without a model clears the scene and places and frames its
    // geometry, later ones update the geometry in place.
    bool liveLinkImport(VImport_parm& defaults);

    // Whether a CAD link transfer is being imported (until liveLinkImport returns): what it
    // reports must not hold up the link, which listens again only once it returned.
    bool liveLinkImportRunning() const { return linkImport; }

    // Whether the scene holds no model yet (a new scene, or its geometry cleared); a model
    // import clears it.
    bool sceneWithoutModel() const { return withoutModel; }
    void setSceneWithoutModel(bool on) { withoutModel = on; }

    // The title of the box an import error is shown in.
    static QString errorTitle();
    // The title of the box an importer's warnings are shown in.
    static QString warningTitle();

  signals:
    // The tree shows the scene as the import left it (also after a failure or a cancel).
    void sceneUpdated();
    // The import is over (or could not start); ok as import() returns.
    void importFinished(bool ok);
    // Why an import failed or was refused, for the user.
    void importError(const QString& text);
    // What the importer said about a model it imported all the same (parts it left out).
    void importWarning(const QString& text);
    // An imported scene file brought its realtime resolution.
    void sceneResolution(int width, int height);
    // A CAD link transfer is about to be imported.
    void liveLinkStarting();

  private:
    void waitForImportThread(const VImport_parm& parm);
    // The import thread announced its end: a wait under way checks its record again.
    void importThreadEnded();
    // After the progress dialog: a cancelled import's thread stopped, or a finished one's
    // error or outcome taken. The import's result.
    bool endCancelledImport(const VImport_parm& parm, tvkRT_api* api);
    bool takeOutcome(const VImport_parm& parm, tvkRT_api* api);

    tvkImport_manager* manager;
    VImportHost* host;
    ProgressFactory progressFactory;
    bool withoutModel = false;
    bool linkImport = false;
    QEventLoop* waitLoop = nullptr;
};
