#pragma once

#include "VFolderEntry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <type_traits>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;
class VCloudSettings;
struct VConfigurationKey;

// The program's configuration, held in memory as plain members and kept in one XML file
// ("vistrel<major>.xml") in the resource location. Everyone reads the members directly and
// writes them through set(), which announces the change, then calls save() when it must
// persist. No lock: it lives on the GUI thread; other threads only read plain values.
class VConfigurationContext : public QObject
{
    Q_OBJECT

  public:
    // Uses the folder of the running executable as the application folder.
    explicit VConfigurationContext(int majorVersion);
    VConfigurationContext(int majorVersion, const QString& applicationFolder);
    ~VConfigurationContext() override;

    bool load();
    bool save();
    void setSaveOnExit(bool enabled);

    void resetDefaults();
    void resetFtpSettings();

    // Writes one setting: `key` is the member that holds it (&VConfigurationContext::renderDpi).
    // A value equal to the one held changes nothing; a new one is stored and announced with
    // keyChanged. True when the value changed.
    template <typename T> bool set(T VConfigurationContext::*key, const std::type_identity_t<T>& value);
    // The file's name of the setting a member of this object holds ("render_dpi", "last_open",
    // "material" for the material folders); empty for what the file does not keep.
    QString keyName(const void* member) const;

    QString locateEnvironmentImage(const QString& path) const;
    static bool findFileInTree(QString& fileName, const QString& folder);
    // The processors this process may run on (its CPU affinity), counted as the engine counts
    // the threads it renders with: every cores list and report uses this one count.
    static int usableCores();

    // Library folders.
    static QString defaultFolder(const VFolderList& folders);
    QString defaultMaterialFolder() const;
    QString defaultEnvironmentFolder() const;
    QString defaultBackplateFolder() const;
    QString defaultTextureFolder() const;
    QString defaultColorFolder() const;
    QString defaultMaterialTemplateFolder() const;
    // Stocks the resource root from the program's shipped content, then makes the folders a
    // first start has none of.
    void createLibraryFolders();
    QList<int> repairMissingFolders();
    // The folder beside the program that holds its own content: one folder for each resource
    // folder an installation brings (the starter materials, environments and backplates).
    QString shippedContentFolder() const;

    // Kinds returned by repairMissingFolders().
    enum FolderKind {
        ScreenshotFolderKind = 0,
        BackplateFolderKind = 1,
        TextureFolderKind = 2,
        EnvironmentFolderKind = 3,
        SceneFolderKind = 4,
        MaterialFolderKind = 5,
        AnimationFolderKind = 6,
        ColorFolderKind = 7,
        MaterialTemplateFolderKind = 8,
        FavoritesFolderKind = 9,
    };

    // The cloud-sharing plug-in's settings, which keep a section of their own in the
    // file; null while the plug-in is absent. Not owned.
    void setCloudSettings(VCloudSettings* settings);

    // The value that switches the hidden modes "experimental" and "debug" on.
    static constexpr int hiddenModeAccessValue = 508070;

    // Section readers and writers, used by load() and save().
    bool readFoldersSection(QXmlStreamReader& reader);
    bool writeFoldersSection(QXmlStreamWriter& writer);
    bool readUserInterfaceSection(QXmlStreamReader& reader);
    bool writeUserInterfaceSection(QXmlStreamWriter& writer);
    bool readMiscSection(QXmlStreamReader& reader);
    bool writeMiscSection(QXmlStreamWriter& writer);
    bool readNetworkSection(QXmlStreamReader& reader);
    bool writeNetworkSection(QXmlStreamWriter& writer);
    bool readImportSection(QXmlStreamReader& reader);
    bool writeImportSection(QXmlStreamWriter& writer);
    bool readPluginsSection(QXmlStreamReader& reader);
    bool writePluginsSection(QXmlStreamWriter& writer);

  signals:
    // A setting changed through set(); `key` is its name as keyName gives it.
    void keyChanged(const QString& key);

  public:
    // --- the file and its places ---
    QString filePath;
    int majorVersion = 5;
    bool saveOnExit = true;
    QString applicationFolder;
    QString resourceLocation;
    QString pluginFolder;

    // --- folders ---
    QString resourceRootFolder;
    QString screenshotFolder;
    QString sceneFolder;
    QString animationFolder;
    QString favoritesFolder;
    QString lastOpenFolder;
    QString lastImportFolder;
    QString lastEnvironmentFolder;
    QString lastBackplateFolder;
    QString lastTextureFolder;
    VFolderList materialFolders;
    VFolderList environmentFolders;
    VFolderList textureFolders;
    VFolderList backplateFolders;
    VFolderList colorFolders;
    VFolderList materialTemplateFolders;
    QString downloadsFolder;

    // --- user interface ---
    int defaultWidth = 800;
    int defaultHeight = 450;
    bool defaultKeepAspectRatio = false;
    bool defaultLockResolution = false;
    QString language;
    QString title;
    QStringList recentFiles;
    bool spaceNavigatorMajorAxis = true;
    bool spaceNavigatorModelMode = false;
    float spaceNavigatorSensitivity = 0.5f;
    bool showAdvancedMaterials = false;
    QPoint preferencePosition;
    QPoint libraryPosition;
    QSize librarySize;
    bool showToolbar = true;
    bool showOptionsToolbar = true;
    QPoint mainwindowPosition;
    QPoint settingsPosition;
    QSize settingsSize;
    QString stylesheet;
    bool showOpenglPreview = true;
    bool useSlowObjectHighlight = false;
    int disableOutlineMode = 0;
    int disableOutlineLimit = 1000000;
    bool disableObjectMoving = false;
    int materialIconSize = 64;
    int environmentIconSize = 64;
    int backplateIconSize = 64;
    int textureIconSize = 64;
    int screenshotIconSize = 64;
    int inprojectIconSize = 64;
    int colorIconSize = 64;
    int favoritesIconSize = 64;
    bool materialListMode = false;
    bool environmentListMode = false;
    bool backplateListMode = false;
    bool textureListMode = false;
    bool screenshotListMode = false;
    bool colorListMode = false;
    bool favoritesListMode = false;
    bool inprojectListMode = false;
    QList<int> materialLibrarySizes;
    QList<int> environmentLibrarySizes;
    QList<int> backplateLibrarySizes;
    QList<int> textureLibrarySizes;
    QList<int> screenshotLibrarySizes;
    QList<int> favoritesLibrarySizes;
    int toolbarSize = 32;
    bool toolbarShowText = true;
    bool stretchToolbar = false;
    bool autoToolbar = false;
    bool showWelcomeWindow = true;
    bool undoCameraMovements = false;
    bool ignoreMaterialLibraryIncompatibility = false;
    int backgroundBrightness = 0;
    bool reverseScrollingCameraDistance = false;
    bool enableWindowDocking = true;
    int filterState = 3;
    bool enableHeadsupDisplay = false;
    bool enableCoordinateLegend = false;
    bool warningChangeSceneHierarchy = true;
    bool enableRealtimeSubmenus = false;
    bool showProjectMaterialViewInMaterialEditTab = true;
    int tabHeaderStyleLibrary = 3;
    int tabHeaderStyleProject = 3;

    // --- misc ---
    QString startupHdr;
    int screenshotNumber = 0;
    bool screenshotSaveCamera = true;
    bool screenshotPromptFilename = false;
    int screenshotFormat = 0;
    int screenshotCompression = 99;
    int pauseAfterSeconds = 0;
    bool adjustAspectRatioToBackplate = true;
    int nextUpdateCheck = 0;
    bool enableAutoUpdate = true;
    int renderDpi = 300;
    // The render dialog's output size keeps the realtime view's aspect ratio.
    bool renderAspectLock = true;
    bool experimental = false;
    bool debug = false;
    bool experimentalFeatures = false;
    bool enableGpu = true;
    bool oldStyleMaterialPaste = false;
    int maxPreviewFrames = 8;
    float maxPreviewTime = 2.5f;
    int maxPreviewMode = 1;
    bool colorGammaCorrection = true;
    bool colorLibraryGammaCorrection = true;
    bool stereoModeEnable = false;
    bool stereoRendering = false;
    float stereoEyeDistance = 0.1f;
    QString ftpHost;
    quint16 ftpPort = 21;
    QString ftpRemoteRoot;
    QString ftpUsername;
    QString ftpPassword;
    bool ftpConfirm = true;
    bool ftpGenTag = true;
    QString materialHdrImage;
    bool showLightSources = true;
    bool enableLiveLinking = true;
    // CAD plug-ins on other machines may connect (the loopback only when off).
    bool liveLinkAnyInterface = false;
    bool useGlossInsteadOfRoughness = false;
    QString iccColorProfile;
    bool enableColorManagement = false;
    bool enableBackupVersions = false;
    int coresToUse = 0;
    int renderCoresToUse = 0;
    bool useRealtimeCoresSetting = false;
    bool linkDuplicateMaterials = false;
    int maxPromptInprojectMaterials = 50;
    qint64 maxOutputWindowMemory = 67108864;
    int backupVersionCount = 5; // "backup_history_depth"

    // --- network ---
    QString proxyHost;
    int proxyPort = -1;
    int proxyType = -1;
    QString proxyUsername;
    QString proxyPassword;
    bool enableProxyAuthentication = false;
    QString networkQueueLocation;

    // --- import ---
    int upVector = 1;
    int stepUpVector = 1;
    int igesUpVector = 1;
    int proeUpVector = 2;
    int fbxUpVector = 1;
    int dwgUpVector = 1;
    int sketchupUpVector = 2;
    int rhinoUpVector = 2;
    int aliasUpVector = 2;
    int aliasGroupBy = 0;
    int objGroupBy = 0;
    float tessellationQuality = 0.2f;
    float stepTessellationQuality = 0.2f;
    float igesTessellationQuality = 0.2f;
    float proeTessellationQuality = 0.2f;
    float aliasTessellationQuality = 0.2f;
    float mayaTessellationQuality = 0.2f;
    bool stepUseOldImporter = false;
    bool igesUseOldImporter = false;
    bool aliasAccurateTessellation = false;
    bool aliasSeparateMaterials = false;
    bool datakitAccurateTessellation = false;
    bool datakitSeparateMaterials = false;
    bool includeNurbs = false;
    bool centerModel = true;
    bool snapToGround = true;
    bool sldUseNewImporter = false;
    bool solidedgeUseNewImporter = false;
    bool keepSeparateParts = false;
    bool showImportSettings = false;
    int geometryScale = 0;
    int geometryUnit = 0;
    int importAction = 1;
    bool retainMaterials = true;
    bool adjustCamera = true;
    bool objComputeNormals = true;
    int mayaUpVector = 1; // not stored in the file

    // --- plug-ins ---
    QMap<QString, bool> pluginEnabled;
    QMap<QString, QByteArray> pluginSettings;

  private:
    using KeyTable = std::vector<VConfigurationKey>;
    static const KeyTable& userInterfaceKeys();
    static const KeyTable& miscKeys();
    static const KeyTable& networkKeys();
    static const KeyTable& importKeys();

    QString folderKeyName(const void* member) const;
    void settleResourceLocation();
    bool settleFilePath();
    QByteArray buildDocument();
    void takeSecretsFromKeyring();
    QString secretForFile(const QString& key, const QString& password, QString& lastInKeyring,
                          bool& recordedInKeyring);
    QString passwordForFile(const QString& key, const QString& password, QString& lastInKeyring);
    QString keyringService() const;

    VCloudSettings* m_cloudSettings = nullptr;
    // What the keyring holds for each password as far as this instance knows, so a save
    // only touches the keyring for passwords that changed.
    QString m_ftpPasswordInKeyring;
    QString m_proxyPasswordInKeyring;
    // Texts the current save writes for the passwords: empty when the keyring took them.
    QString m_ftpPasswordForFile;
    QString m_proxyPasswordForFile;
    // What the file records: the keyring holds the password (the only case it is asked).
    bool m_ftpPasswordRecordedInKeyring = false;
    bool m_proxyPasswordRecordedInKeyring = false;
};

template <typename T>
bool VConfigurationContext::set(T VConfigurationContext::*key, const std::type_identity_t<T>& value)
{
    T& held = this->*key;
    if (held == value)
        return false;
    held = value;
    emit keyChanged(keyName(&held));
    return true;
}
