// The import manager: recognises a model file, runs the import thread with the importer for
// its format, reads the result into the engine scene, places it and keeps the outcome (error
// flag and text, values a scene file delivered) for the main window.
#pragma once
#include <QObject>
#include <QString>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VImportFormat.h"
#include "VImportPlacement.h"

class VImportHost;
class tvkRT_api;
class tvkScene;
class tvkGroup;
class tvkCamera;
class tvkMatrix;
struct VImport_parm;
struct VImportSavedSettings;
class tvkRender;
class tvkScene_api;
class VImporterProcess;
class VLiveLinkListenerThread;
class VQueryServer;
class tvkLive_link;

class tvkImport_manager : public QObject
{
    Q_OBJECT

  public:
    // The length unit of the CAD importer's output (millimetres), in metres.
    static constexpr float kCadImporterMetresPerUnit = 0.001f;

    explicit tvkImport_manager(VImportHost* host);
    ~tvkImport_manager() override;

    // CAD link: switches listening on (port -1: the stored one) or off, and tells the daemon.
    void set_live_link(bool enabled, int port);
    bool live_link_enabled() const { return liveLinkEnabled; }
    int live_link_port() const { return liveLinkPort; }
    // Listen on every interface instead of the loopback only (before set_live_link).
    void set_live_link_any_interface(bool on);
    // The query server that announces the link's port (not owned; may stay null).
    void set_query_server(VQueryServer* server) { queryServer = server; }
    void start_live_link_listener();
    void stop_live_link_listener();
    // A new listener thread on the link's listening socket (kept from the last stream).
    void resume_live_link_listener();
    // The import run's CAD-link read: the waiting connection's stream into the builder (with
    // linking off, it listens on the stored port itself first).
    bool receive_live_link(tvkScene_api* builder);
    // Ends a reception under way (the user cancelled).
    void cancel_live_link();
    tvkLive_link& live_link() { return *liveLink; }
    VLiveLinkListenerThread* live_link_listener() const { return listener; }
    // Whether imports apply the current material template.
    void set_use_material_template(bool on) { useMaterialTemplate = on; }
    bool use_material_template() const { return useMaterialTemplate; }
    // SolidWorks and Solid Edge: the dedicated importers instead of the generic CAD importer.
    void set_use_dedicated_importer(bool on) { useDedicatedImporter = on; }
    bool use_dedicated_importer() const { return useDedicatedImporter; }

    // The folder of the importer programs (UTF-8); empty: the application's folder.
    void set_importer_folder(const std::string& folder) { importerFolder = folder; }
    // The most scene text an importer program may write; more ends the import with an error.
    void set_output_limit(long long bytes) { outputLimit = bytes; }
    long long output_limit() const { return outputLimit; }

    // Recognises the file, pauses rendering, marks the API busy and starts the import thread.
    bool start_import_thread(VImport_parm* parm);
    // Whether the last start or run failed; the message goes to text.
    bool error_text(QString& text) const;
    // What the importer program of the last run said about a model it imported all the same
    // (vertices it dropped, say); empty when it said nothing.
    const QString& warning_text() const { return warningText; }
    bool was_cancelled() const { return cancelled; }
    // Stops a running importer program and sets the render API not busy.
    void cancel_importer_process();
    // Joins an import thread that has ended (after importFinished, or running cleared).
    void join_import_thread();
    bool import_thread_started() const { return thread.joinable(); }

    // The engine's progress (0..1) and mode text of the running import.
    float progress_value() const;
    QByteArray mode_text() const;

    // Values an imported scene file delivered (none: empty, -1, 0).
    const std::string& scene_camera_name() const { return sceneCameraName; }
    int scene_width() const { return sceneWidth; }
    int scene_height() const { return sceneHeight; }
    float scene_gamma() const { return sceneGamma; }
    // The box the view's camera is to be fitted to after the run (the whole scene); false when
    // the run asked for no fit. Taking it clears it.
    bool take_camera_fit(double min[3], double max[3]);
    const VImportFormat& import_format() const { return format; }

    // The import thread's work, in this order: the importer for the file, then one run.
    void importer_for_file();
    // Its first part: the last transform, clearing the scene, the merge switches, the ".asm" kind.
    void prepare_import();
    bool check_bip_file();
    bool run_import(const char* name, FILE* stream);
    // Runs the importer program (a name in the importer folder), keeps what it writes in a
    // spool file of its own and, once the program has ended well, imports that.
    bool run_external_importer(const char* program);
    // Starts the program with the arguments: with a pipe's write descriptor, its output goes
    // there and the result is 0 while it runs; without (-1), it is waited for and the result is
    // its exit code (128 reported as -1). -1 (as unsigned) when it cannot be executed.
    unsigned launch_importer(const char* program, const std::vector<std::string>& arguments, int writeFd);
    // The program's arguments after its own name, for output going to outputName ("-": the pipe).
    std::vector<std::string> importer_arguments(const char* outputName) const;
    // Waits for the program after its output ended and turns its exit into the outcome.
    void finish_importer_process();
    void mark_hidden_materials(tvkScene* scene, bool retained);

    // Placement of the last import's group.
    void place_imported_geometry(tvkScene* scene, float unitsBefore, bool placementFlag, tvkGroup* group,
                                 tvkCamera* keepCamera);
    void up_axis_rotation(int value, tvkMatrix& out) const;
    void fit_camera_and_environment(tvkScene* scene, tvkGroup* group);
    // Environment and ground sizes for a new scene whose extent (largest corner distance) is r.
    static void environment_sizes(double r, float& environment, float& ground);

    // Run and placement work on this record and this API (set by start_import_thread; tests
    // set them directly).
    void set_run_target(VImport_parm* record, tvkRT_api* renderApi);
    // The scene-file probe: 0 a scene, 15 a scene marked for import, else a failure code.
    static int scene_file_check(const char* path);
    // The contact named in messages that send the user for help.
    static const char* support_address();

  signals:
    // Emitted by the import thread as it ends.
    void importFinished();

  public slots:
    // A CAD connection is waiting: it is imported, then the next one is listened for.
    void incomingLiveLinkData();

  private:
    void thread_main();
    void run_importer_for_format();
    void set_error(const QString& text);
    void set_start_error(const char* program, int code);
    bool run_importer_into_file(const char* program, const std::string& spool);
    bool read_importer_output(const std::string& spool);
    // After a cancel: the run ends as cancelled, not as failed. False when no cancel came.
    bool take_cancel();
    QString importer_text() const;
    QString output_too_large_text() const;
    // The start of what the program wrote on its standard error (at most a few kilobytes).
    QString importer_messages() const;
    // The import's model file, for messages.
    QString model_text() const;
    QString cannot_import_text() const;
    void correct_up_axis(tvkMatrix& m) const;
    void finish_successful_run(tvkScene* scene, tvkRender* render, tvkScene_api* builder, tvkGroup* group,
                               tvkCamera* keepCamera, float unitsBefore, bool retained,
                               VImportSavedSettings& saved);

    VImportHost* host;
    tvkRT_api* api = nullptr;
    std::string sceneCameraName;
    int sceneWidth = -1;
    int sceneHeight = -1;
    float sceneGamma = 0.0f;
    bool cameraFitPending = false;
    VImportBox cameraFit;
    VImportFormat format{};
    VImport_parm* parm = nullptr;
    bool useDedicatedImporter = false;
    bool cancelled = false;
    bool error = false;
    QString errorText;
    QString warningText;
    // Where the running importer program's standard error goes (a file of its spool folder).
    std::string messagesPath;
    bool useMaterialTemplate = false;
    bool processRunning = false;
    std::unique_ptr<VImporterProcess> process;
    std::string importerName;
    std::string importerFolder;
    long long outputLimit = 8LL << 30;
    std::thread thread;
    bool liveLinkEnabled = false;
    int liveLinkPort = -1;
    std::unique_ptr<tvkLive_link> liveLink;
    VLiveLinkListenerThread* listener = nullptr;
    VQueryServer* queryServer = nullptr;
};
