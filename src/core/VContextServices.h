// What the application core asks of the layer that owns the desktop: message boxes, ending
// or restarting the process, the style sheet, and the configuration (made by the program,
// which owns the user's configuration file; tests answer without one). The core reads the
// configuration only through value snapshots; writes it needs go through the named operations.
//
// The default answers headless: messages go to standard error, exit ends the process, and
// there is no configuration object. The program installs the desktop one at start; tests
// install their own.
#pragma once
#include "VCameraNavigationOptions.h"
#include "VFolderEntry.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class VCloudPlugin;
class VConfigurationContext;
class VPixmapCache;

// The configuration values the core reads.
struct VCoreConfiguration {
    QString applicationFolder;
    QString resourceRootFolder;
    QString sceneFolder;
    QString renderingsFolder;
    // Downloaded library items go below it, one folder per library.
    QString downloadsFolder;
    // Each favourite group is a file in it.
    QString favoritesFolder;
    QString stylesheet;
    QString materialHdrImage;
    QString iccColorProfile;
    VFolderList environmentFolders;
    VFolderList backplateFolders;
    VFolderList textureFolders;
    VFolderList materialFolders;
    VFolderList colorFolders;
    VFolderList materialTemplateFolders;
    bool enableColorManagement = false;
    bool enableGpu = true;
    // The largest output window image in bytes; larger renders are shown reduced.
    qint64 maxOutputWindowMemory = 67108864;
    bool stereoRendering = false;
    float stereoEyeDistance = 0.1f;
    int coresToUse = 0;
    bool useGlossInsteadOfRoughness = false;
    VCameraNavigationOptions navigation;
    // The plug-in folder (its "32" and "64" sub-folders hold the libraries); empty: none.
    QString pluginFolder;
    // The user-interface language code.
    QString language;
    // Read by the realtime view.
    bool stereoModeEnable = false;
    int screenshotCompression = 99;
    int backgroundBrightness = 0;
    bool reverseScrollingCameraDistance = false;
    // The view's context menu groups its entries in submenus; Shift+right-click pastes a copy
    // (on) or links the copied material (off).
    bool enableRealtimeSubmenus = false;
    bool oldStyleMaterialPaste = false;
    // The realtime view's overlay: heads-up display, axis legend, light markers and the
    // selection outline with its size limit (mode 1 by video memory, 2 by triangle count).
    bool enableHeadsupDisplay = false;
    bool enableCoordinateLegend = false;
    bool showLightSources = true;
    bool showOpenglPreview = true;
    bool useSlowObjectHighlight = false;
    int disableOutlineMode = 0;
    int disableOutlineLimit = 1000000;
};

// The configuration's plug-in maps, both keyed by plug-in id.
struct VPluginStates {
    QMap<QString, bool> enabled;
    QMap<QString, QByteArray> settings;
};

class VContextServices
{
  public:
    virtual ~VContextServices();

    virtual void critical(const QString& title, const QString& text);
    virtual void warning(const QString& title, const QString& text);
    virtual void information(const QString& title, const QString& text);
    // Ends the process. A replacement that returns (tests) lets the caller go on, so callers
    // return right after it.
    virtual void exitProcess(int code);
    // Starts the program again, detached, with these arguments.
    virtual void restartDetached(const QStringList& arguments);
    // Starts another program detached, without waiting for it; false when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& arguments);
    // Starts another program and, once it has ended, hands its standard output to `done`
    // (from the event loop; nothing when `receiver` is gone by then). False when it could not
    // start.
    virtual bool runProgram(const QString& program, const QStringList& arguments, QObject* receiver,
                            std::function<void(const QString& output)> done);
    virtual void applyStyleSheet(const QString& sheet);
    // The display gamma the widgets draw colours with.
    virtual void setDisplayGamma(float gamma);

    // Creates the configuration for the major version, hands it the plug-in's settings
    // object, loads its file and creates the library folders. Owned by the caller.
    virtual VConfigurationContext* createConfiguration(int majorVersion, VCloudPlugin* cloudPlugin);
    virtual VCoreConfiguration configuration() const;
    virtual void setSaveOnExit(bool on);
    virtual void storeDefaultResolution(int width, int height);
    virtual void storeMaterialHdrImage(const QString& path);
    // The plug-in maps of the configuration and their write-back (in memory).
    virtual VPluginStates pluginStates() const;
    virtual void storePluginStates(const VPluginStates& states);
    // Writes the configuration file.
    virtual void saveConfiguration();
    // Stereo display could not be set up: "stereo_mode_enable" goes off in memory.
    virtual void disableStereoMode();

    // The thumbnail cache (capacity 100) and its release; the core never looks inside.
    virtual VPixmapCache* createThumbnailCache();
    virtual void destroyThumbnailCache(VPixmapCache* cache);

    // The installed services, else the headless default.
    static VContextServices& current();
    // Installs services (not owned); nullptr goes back to the default.
    static void install(VContextServices* services);
};
