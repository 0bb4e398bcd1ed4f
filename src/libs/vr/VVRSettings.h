// Turntable ("VR") output settings of one scene: what is rendered, how the web viewer behaves,
// where the output goes, the FTP target and the widget bundle. The record travels with the
// scene as the hex-encoded XML text "vr_data" the render API keeps and writes into scene files.
#pragma once
#include <QString>

#include <cstdint>

class tvkRT_api;
struct tvkRT_settings;
struct VRender_parm;

class VVRSettings
{
  public:
    enum Type {
        NoType = 0,
        Turntable = 1,
        Spherical = 2,
        Hemispherical = 3,
        Tumble = 4,
        Custom = 5,
        Animation = 6
    };
    enum CenterType { NoCenter = 0, EnvironmentCenter = 1, ObjectCenter = 2, CustomCenter = 3 };

    VVRSettings();

    // The frame counts the wizard offers: 1..360 a side for a grid, up to 3600 frames for an
    // animation turntable (one row). Stored texts outside them read as the defaults.
    static constexpr int32_t kMaxGridFrames = 360;
    static constexpr int32_t kMaxAnimationFrames = 3600;
    static int32_t maxHorizontalFrames(int32_t type);
    bool hasFrameCountsInRange() const;

    void setDefaults();
    // Clears the FTP target: no host, user or password, remote root "/", port 21.
    void resetFtp();

    // The stored text (hex of an XML document with one "vr_data" element) and back. toText never
    // carries the FTP password; fromText resets to the defaults first and keeps what it can read.
    QByteArray toText() const;
    void fromText(const char* text);

    // Hands the stored text to the render API (which copies it) so the next scene file carries it.
    void save(tvkRT_api* api) const;
    // Reads the text a get_settings call of the scene text put into settings.
    void load(const tvkRT_settings& settings);
    // The usual calling sequence: the API's scene text, when it has one, else the defaults.
    void loadFrom(tvkRT_api* api);

    // The output name is one plain path component; jobs, the page and deletion refuse others.
    bool hasSafeName() const;
    static bool isSafeName(const QString& name);

    // The frame-grid work folder <folder>/_temp_VistrelVR_<i>, the first i of 0..99 that is new.
    bool createTempFolder(QString& out) const;
    // A frame-grid job: hFrames x vFrames frames "%d.jpg" ("%d.png" for PNG) into folder
    // (null: the job's output folder is emptied, for queued renders). False, job untouched,
    // without a usable name, folder, size or grid.
    bool setupRenderJob(VRender_parm& job, const QString* folder) const;
    // An animation-turntable job: the frames of the job's time range as "%d.jpg" into a private
    // frames folder (made here, its path in the job's output folder). False when no folder
    // could be made or the name is unusable.
    bool setupAnimationRenderJob(VRender_parm& job);
    // Turns an animation turntable's frames into a one-row grid in reverse order and writes the
    // page from it (opening its instructions in the browser when asked); framesFolder is removed
    // afterwards when it is a private frames folder. False, with a warning, when the output could
    // not be written.
    bool createOutput(const QString& framesFolder, bool& iBooksWritten, bool openInstructions = true);
    // Removes framesFolder with its frames when it is a private frames folder of an animation
    // turntable job; any other folder stays.
    static void removeAnimationFrames(const QString& framesFolder);
    // Removes the files directly inside folder, then folder when it is empty.
    static void removeFolder(const QString& folder);
    // Removes an earlier output <folder>/<name> (page, frames, resources).
    void deleteOutput() const;
    // Writes the web output of a grid of frames <n>.<imageExtension> in framesFolder; false, with
    // a warning naming what, when any of it could not be written.
    bool writeWebPage(const QString& framesFolder, bool openInstructions, float azimuth, float inclination,
                      bool& iBooksWritten, bool forceUStart = false, bool forceVStart = false) const;

    // <folder>/<name>: the output folder of the page.
    QString outputFolder() const;

    QString name;
    // The user typed `name`: it is written as typed and never renumbered (not stored).
    bool nameTyped = false;
    QString folder;
    QString name_of_div;
    QString imageExtension;
    QString loadingIcon;
    int32_t hFrames;
    int32_t vFrames;
    int32_t quality;
    int32_t width;
    int32_t height;
    int32_t viewport_width;
    int32_t viewport_height;
    int32_t rotationDamping;
    int32_t mouseSensitivity;
    int32_t zoomOut;
    int32_t zoomIn;
    int32_t vrType;
    int32_t vrCenterType;
    int32_t centerNodeId;
    float uAngleBegin;
    float uAngleEnd;
    float vAngleBegin;
    float vAngleEnd;
    float backgroundColor[3];
    bool addDownScaleGUIButton;
    bool addPlayGUIButton;
    bool downScale;
    bool zoomOutEnabled;
    bool zoomInEnabled;
    bool vr_enabled;
    bool cameraSettingsChanged;
    bool showLoading;
    bool allowFullscreen;
    QString ftpHost;
    QString ftpUsername;
    QString ftpPassword;
    QString ftpRemoteRoot;
    uint16_t ftpPort;
    bool iBooksWidget;
    bool iBooksShowDialog;
    int32_t animTimeRange;
    bool animLoop;
};
