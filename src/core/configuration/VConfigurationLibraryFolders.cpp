// Library folders: the default-folder getters and the start-up creation and repair of
// the folder tree under the resource root.
#include "VConfigurationContext.h"

#include "VColorGamma.h"
#include "VFileHelpers.h"
#include "VPromptService.h"

#include <QDir>
#include <QFileInfo>

#include <tuple>
#include <utility>

namespace
{

QString joined(const QString& parent, const QString& name)
{
    return parent + QLatin1Char('/') + name;
}

QString nativeJoined(const QString& parent, const QString& name)
{
    return QDir::toNativeSeparators(joined(parent, name));
}

bool isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

bool isMissing(const QString& folder)
{
    return folder.isEmpty() || folder == QLatin1String(".") || !isDirectory(folder);
}

VFolderEntry defaultEntry(const QString& path)
{
    return VFolderEntry{path, false, true};
}

// Copies each shipped folder the resource root has no folder of that name for: a first start
// finds its libraries stocked, and a folder the user already has is never touched.
void stockResourceRoot(const QString& shipped, const QString& root)
{
    const QDir content(shipped);
    if (!content.exists())
        return;
    QDir().mkpath(root);
    for (const QString& name : content.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString target = joined(root, name);
        if (!QFileInfo::exists(target))
            copyDirectory(content.filePath(name), target);
    }
}

} // namespace

QString VConfigurationContext::defaultFolder(const VFolderList& folders)
{
    for (const VFolderEntry& entry : folders) {
        if (entry.isDefault)
            return entry.path;
    }
    return folders.isEmpty() ? QString() : folders.first().path;
}

QString VConfigurationContext::defaultMaterialFolder() const
{
    return defaultFolder(materialFolders);
}
QString VConfigurationContext::defaultEnvironmentFolder() const
{
    return defaultFolder(environmentFolders);
}
QString VConfigurationContext::defaultBackplateFolder() const
{
    return defaultFolder(backplateFolders);
}
QString VConfigurationContext::defaultTextureFolder() const
{
    return defaultFolder(textureFolders);
}
QString VConfigurationContext::defaultColorFolder() const
{
    return defaultFolder(colorFolders);
}
QString VConfigurationContext::defaultMaterialTemplateFolder() const
{
    return defaultFolder(materialTemplateFolders);
}

QString VConfigurationContext::shippedContentFolder() const
{
    return joined(applicationFolder, QStringLiteral("content"));
}

void VConfigurationContext::createLibraryFolders()
{
    // Set by hand to nothing: the folders go to the resource location, never to the disk's top.
    if (resourceRootFolder.trimmed().isEmpty())
        resourceRootFolder = resourceLocation;
    stockResourceRoot(shippedContentFolder(), resourceRootFolder);
    // Lists a first start has none of: one default folder under the resource root.
    const std::pair<VFolderList*, const char*> lists[] = {
        {&materialTemplateFolders, "MaterialTemplates"},
        {&colorFolders, "Colors"},
    };
    for (const auto& [list, subFolder] : lists) {
        if (!list->isEmpty())
            continue;
        const QString path = nativeJoined(resourceRootFolder, QString::fromLatin1(subFolder));
        list->append(defaultEntry(path));
        if (!QFileInfo::exists(path))
            QDir(resourceRootFolder).mkdir(QString::fromLatin1(subFolder));
    }

    if (animationFolder.isEmpty()) {
        animationFolder = joined(resourceRootFolder, QStringLiteral("Animations"));
        QDir().mkpath(animationFolder);
    }

    // Downloads live with the configuration, not under the (movable) resource root.
    downloadsFolder = joined(resourceLocation, QStringLiteral("Downloads"));
    const bool created = QDir().mkpath(downloadsFolder);
    for (const char* subFolder : {"Materials", "Environments", "Textures", "Backplates"})
        QDir().mkpath(joined(downloadsFolder, QString::fromLatin1(subFolder)));

    if (created) {
        // What matters on this platform is whether we ourselves can read and write there.
        const QFileInfo info(QFileInfo(downloadsFolder).absoluteFilePath());
        if (!info.isReadable() || !info.isWritable()) {
            VPromptService::warning(
                tr("Insufficient permissions for internal downloads folder: %1").arg(downloadsFolder) +
                QStringLiteral("\n\n") +
                tr("Both user and group requires read/write access permissions. This will yield "
                   "problems during runtime until it is fixed."));
        }
    } else {
        VPromptService::warning(
            tr("Could not create internal downloads folder: %1").arg(downloadsFolder) +
            QStringLiteral("\n\n") +
            tr("Insufficient permissions to complete operation. This will yield problems during "
               "runtime until it is fixed."));
    }

    VCOLOR::setEnableGammaCorrection(colorGammaCorrection);
}

QList<int> VConfigurationContext::repairMissingFolders()
{
    QList<int> missing;

    const std::tuple<QString*, int, const char*> singles[] = {
        {&screenshotFolder, ScreenshotFolderKind, "Renderings"},
        {&sceneFolder, SceneFolderKind, "Scenes"},
        {&animationFolder, AnimationFolderKind, "Animations"},
        {&favoritesFolder, FavoritesFolderKind, "Favorites"},
    };
    for (const auto& [folder, kind, fallback] : singles) {
        if (!isMissing(*folder))
            continue;
        *folder = nativeJoined(resourceRootFolder, QString::fromLatin1(fallback));
        if (isDirectory(*folder))
            continue;
        // Favourites are only a collection of the user's own; an empty folder will do.
        if (kind == FavoritesFolderKind && QDir(resourceRootFolder).mkdir(QString::fromLatin1(fallback)))
            continue;
        missing.append(kind);
    }

    const std::tuple<VFolderList*, int, const char*> lists[] = {
        {&backplateFolders, BackplateFolderKind, "Backplates"},
        {&textureFolders, TextureFolderKind, "Textures"},
        {&environmentFolders, EnvironmentFolderKind, "Environments"},
        {&materialFolders, MaterialFolderKind, "Materials"},
        {&colorFolders, ColorFolderKind, "Colors"},
        {&materialTemplateFolders, MaterialTemplateFolderKind, "MaterialTemplates"},
    };
    for (const auto& [list, kind, fallback] : lists) {
        if (!isMissing(defaultFolder(*list)))
            continue;
        const QString path = nativeJoined(resourceRootFolder, QString::fromLatin1(fallback));
        *list = VFolderList{defaultEntry(path)};
        if (!isDirectory(path))
            missing.append(kind);
    }
    return missing;
}
