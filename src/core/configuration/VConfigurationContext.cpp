// The configuration object as a whole: where its file lives, construction, loading,
// saving and the file search. The sections have files of their own.
#include "VConfigurationContext.h"

#include "VCloudSettings.h"
#include "VConfigurationKey.h"
#include "VPasswordStore.h"

#include "runtime/tvk_files.h"
#include "runtime/tvk_threads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSet>
#include <QSettings>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

Q_LOGGING_CATEGORY(lcConfiguration, "vistrel.configuration")

namespace
{

const QString fileVersion = QStringLiteral("%1.%2.%3").arg(5).arg(0).arg(80);
const QString ftpPasswordKey = QStringLiteral("ftpPassword");
const QString proxyPasswordKey = QStringLiteral("proxy_password");

// Environment values come through the engine, like every other lookup of its own.
QString environmentValue(const QString& name)
{
    char buffer[4096];
    if (!tvk_getenv(name.toLocal8Bit().constData(), buffer, sizeof buffer))
        return QString();
    return QString::fromUtf8(buffer);
}

QString joinedPath(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator()))
        return QDir::toNativeSeparators(folder + name);
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

bool findInTree(QString& fileName, const QString& folder, QSet<QString>& visited)
{
    // A link back to a folder above would otherwise send the search round for ever.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return false;
    visited.insert(canonical);

    const QDir dir(folder);
    const QString candidate = dir.filePath(fileName);
    if (QFileInfo::exists(candidate)) {
        fileName = QDir::toNativeSeparators(candidate);
        return true;
    }
    const QStringList subFolders =
        dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString& subFolder : subFolders) {
        if (findInTree(fileName, dir.filePath(subFolder), visited))
            return true;
    }
    return false;
}

} // namespace

VConfigurationContext::VConfigurationContext(int majorVersion)
    : VConfigurationContext(majorVersion, QCoreApplication::applicationDirPath())
{
}

VConfigurationContext::VConfigurationContext(int majorVersion, const QString& applicationFolder)
    : majorVersion(majorVersion), applicationFolder(applicationFolder)
{
    stylesheet = QStringLiteral(":/res/vistrel_light.style");
    materialHdrImage = QStringLiteral("Materials 2k.hdr");
    for (QList<int>* sizes : {&materialLibrarySizes, &environmentLibrarySizes, &backplateLibrarySizes,
                              &textureLibrarySizes, &screenshotLibrarySizes, &favoritesLibrarySizes})
        *sizes = {100, 200};
    coresToUse = usableCores();
    renderCoresToUse = usableCores();
    resetFtpSettings();

    settleResourceLocation();
    resourceRootFolder = resourceLocation;
    pluginFolder = joinedPath(applicationFolder, QStringLiteral("plugins"));
    const bool found = settleFilePath();

    resetDefaults();
    if (!found)
        save();
}

VConfigurationContext::~VConfigurationContext()
{
    // Older versions' instances only look at their folders; never write their files.
    if (majorVersion == 5 && saveOnExit)
        save();
}

void VConfigurationContext::settleResourceLocation()
{
    const QString versionFolder = QStringLiteral("Vistrel %1").arg(majorVersion);
    const QString environment = environmentValue(QStringLiteral("VISTREL%1").arg(majorVersion));

    const QSettings settings(QSettings::SystemScope, QStringLiteral("Tarvik"), versionFolder);
    const QString installed = settings.value(QStringLiteral("Resources"), QStringLiteral(".")).toString();

    resourceLocation = installed == QLatin1String(".") ? environment : installed;
    // Neither installed nor pointed at: the user's own data folder, never a relative
    // "Vistrel 5" in whatever folder the program was started from.
    if (resourceLocation.isEmpty())
        resourceLocation = joinedPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                                      QStringLiteral("Tarvik"));
    if (!installed.contains(versionFolder))
        resourceLocation = joinedPath(resourceLocation, versionFolder);
}

bool VConfigurationContext::settleFilePath()
{
    const QString fileName = QStringLiteral("vistrel%1.xml").arg(majorVersion);
    const QString inResources = joinedPath(resourceLocation, fileName);
    const QString inApplication = joinedPath(applicationFolder, fileName);

    filePath = inResources;
    bool found = false;
    if (QFileInfo::exists(inResources))
        found = true;
    // A file shipped beside the program wins; it is moved to the resources when it can be.
    if (QFileInfo::exists(inApplication)) {
        filePath = QFile::copy(inApplication, inResources) ? inResources : inApplication;
        found = true;
    }
    return found;
}

void VConfigurationContext::setSaveOnExit(bool enabled)
{
    saveOnExit = enabled;
}

void VConfigurationContext::setCloudSettings(VCloudSettings* settings)
{
    m_cloudSettings = settings;
}

QString VConfigurationContext::keyName(const void* member) const
{
    for (const KeyTable* table : {&userInterfaceKeys(), &miscKeys(), &networkKeys(), &importKeys()}) {
        for (const VConfigurationKey& key : *table) {
            const void* held = std::visit([this](auto m) -> const void* { return &(this->*m); }, key.member);
            if (held == member)
                return QString::fromLatin1(key.name);
        }
    }
    if (member == &pluginEnabled || member == &pluginSettings)
        return QStringLiteral("plugin");
    return folderKeyName(member);
}

void VConfigurationContext::resetFtpSettings()
{
    ftpHost.clear();
    ftpPort = 21;
    ftpRemoteRoot = QStringLiteral("/");
    ftpUsername.clear();
    ftpPassword.clear();
    ftpConfirm = true;
    ftpGenTag = true;
}

void VConfigurationContext::resetDefaults()
{
    // user interface
    defaultWidth = 800;
    defaultHeight = 450;
    spaceNavigatorMajorAxis = true;
    spaceNavigatorModelMode = false;
    spaceNavigatorSensitivity = 0.5f;
    showAdvancedMaterials = false;
    showToolbar = true;
    showOpenglPreview = true;
    disableObjectMoving = false;

    // misc
    screenshotNumber = 0;
    screenshotSaveCamera = true;
    screenshotPromptFilename = false;
    pauseAfterSeconds = 0;
    adjustAspectRatioToBackplate = true;
    nextUpdateCheck = 0;
    enableAutoUpdate = true;
    renderDpi = 300;
    renderAspectLock = true;
    experimental = false;
    experimentalFeatures = false;

    // network
    proxyPort = -1;
    proxyType = -1;
    enableProxyAuthentication = false;

    // import
    upVector = 1;
    stepUpVector = 1;
    igesUpVector = 1;
    proeUpVector = 2;
    fbxUpVector = 1;
    dwgUpVector = 1;
    sketchupUpVector = 2;
    rhinoUpVector = 2;
    aliasUpVector = 2;
    mayaUpVector = 1;
    aliasGroupBy = 0;
    objGroupBy = 0;
    for (float* quality : {&tessellationQuality, &stepTessellationQuality, &igesTessellationQuality,
                           &proeTessellationQuality, &aliasTessellationQuality, &mayaTessellationQuality})
        *quality = 0.2f;
    stepUseOldImporter = false;
    igesUseOldImporter = false;
    aliasAccurateTessellation = false;
    aliasSeparateMaterials = false;
    datakitAccurateTessellation = false;
    datakitSeparateMaterials = false;
    includeNurbs = false;
    centerModel = true;
    snapToGround = true;
    retainMaterials = true;
    adjustCamera = true;
}

bool VConfigurationContext::load()
{
    // A file without the records (an older one) keeps its passwords in the file.
    m_ftpPasswordRecordedInKeyring = m_proxyPasswordRecordedInKeyring = false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcConfiguration).nospace().noquote() << "Could not open " << filePath << " for reading.";
        return false;
    }

    QXmlStreamReader reader(&file);
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Sections are found at any depth; everything else is walked through.
        const auto name = reader.name();
        if (name == QLatin1String("vistrel_configuration"))
            continue;
        if (name == QLatin1String("folders"))
            readFoldersSection(reader);
        else if (name == QLatin1String("userinterface"))
            readUserInterfaceSection(reader);
        else if (name == QLatin1String("misc"))
            readMiscSection(reader);
        else if (name == QLatin1String("network"))
            readNetworkSection(reader);
        else if (name == QLatin1String("import"))
            readImportSection(reader);
        else if (name == QLatin1String("plugins"))
            readPluginsSection(reader);
        else if (name == QLatin1String("loftbay") && m_cloudSettings)
            m_cloudSettings->readSection(reader);
    }
    file.close();
    takeSecretsFromKeyring();

    if (!reader.hasError()) {
        if (m_cloudSettings && !m_cloudSettings->isLoadComplete())
            m_cloudSettings->loadIncomplete();
        return true;
    }
    qCWarning(lcConfiguration).nospace().noquote() << filePath << " contains errors.";
    return false;
}

QByteArray VConfigurationContext::buildDocument()
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("vistrel_configuration"));
    writer.writeAttribute(QStringLiteral("version"), fileVersion);
    writeFoldersSection(writer);
    writeUserInterfaceSection(writer);
    writeMiscSection(writer);
    writeNetworkSection(writer);
    writeImportSection(writer);
    writePluginsSection(writer);
    if (m_cloudSettings)
        m_cloudSettings->writeSection(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    return document;
}

bool VConfigurationContext::save()
{
    m_ftpPasswordForFile =
        secretForFile(ftpPasswordKey, ftpPassword, m_ftpPasswordInKeyring, m_ftpPasswordRecordedInKeyring);
    m_proxyPasswordForFile = secretForFile(proxyPasswordKey, proxyPassword, m_proxyPasswordInKeyring,
                                           m_proxyPasswordRecordedInKeyring);
    const bool holdsPasswords = !m_ftpPasswordForFile.isEmpty() || !m_proxyPasswordForFile.isEmpty();
    const QByteArray document = buildDocument();

    // Written aside and renamed over the old file, so a failed write leaves it intact.
    // A first run has no folder for the file yet.
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    QSaveFile file(filePath);
    // A writable file in a folder we may not create files in is written in place instead.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcConfiguration).nospace().noquote() << "Could not open " << filePath << " for writing.";
        return false;
    }
    // Passwords that the keyring could not take must at least stay ours alone.
    if (holdsPasswords)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(document) != document.size() || !file.commit()) {
        qCWarning(lcConfiguration).nospace().noquote() << "Could not write " << filePath << ".";
        return false;
    }
    return true;
}

QString VConfigurationContext::keyringService() const
{
    return QStringLiteral("Vistrel %1").arg(majorVersion);
}

QString VConfigurationContext::secretForFile(const QString& key, const QString& password,
                                             QString& lastInKeyring, bool& recordedInKeyring)
{
    // The file recorded a password in the keyring that could not be read at load: it is
    // still there, and the record stays until the user sets another.
    const bool unread = recordedInKeyring && lastInKeyring.isEmpty() && password.isEmpty();
    const QString forFile = passwordForFile(key, password, lastInKeyring);
    recordedInKeyring = forFile.isEmpty() && (!password.isEmpty() || unread);
    return forFile;
}

QString VConfigurationContext::passwordForFile(const QString& key, const QString& password,
                                               QString& lastInKeyring)
{
    // Already in the keyring: nothing to do, even when the keyring is out of reach now
    // (say, at exit after the application has gone).
    if (password == lastInKeyring)
        return {};
    VPasswordStore& store = VPasswordStore::current();
    if (!store.isAvailable())
        return password;
    const bool stored = password.isEmpty() ? store.remove(keyringService(), key)
                                           : store.write(keyringService(), key, password);
    if (!stored)
        return password;
    lastInKeyring = password;
    return {};
}

void VConfigurationContext::takeSecretsFromKeyring()
{
    VPasswordStore& store = VPasswordStore::current();
    const std::tuple<const QString&, QString&, QString&, bool&> secrets[] = {
        {ftpPasswordKey, ftpPassword, m_ftpPasswordInKeyring, m_ftpPasswordRecordedInKeyring},
        {proxyPasswordKey, proxyPassword, m_proxyPasswordInKeyring, m_proxyPasswordRecordedInKeyring},
    };
    for (const auto& [key, password, lastInKeyring, recordedInKeyring] : secrets) {
        // The keyring is asked only for a password the file says went there. A password
        // still in the file (an older file) wins; the next save moves it.
        if (!recordedInKeyring || !password.isEmpty() || !store.isAvailable())
            continue;
        if (const auto stored = store.read(keyringService(), key)) {
            password = *stored;
            lastInKeyring = *stored;
        } else {
            recordedInKeyring = false; // gone from the keyring: nothing left to ask for
        }
    }
}

QString VConfigurationContext::locateEnvironmentImage(const QString& path) const
{
    const QString fileName = QFileInfo(path).fileName();
    if (fileName.isEmpty())
        return path;
    for (const VFolderEntry& folder : environmentFolders) {
        QString found = fileName;
        if (findFileInTree(found, folder.path))
            return found;
    }
    return path;
}

int VConfigurationContext::usableCores()
{
    return tvk_hardware_threads();
}

bool VConfigurationContext::findFileInTree(QString& fileName, const QString& folder)
{
    QSet<QString> visited;
    return findInTree(fileName, folder, visited);
}
