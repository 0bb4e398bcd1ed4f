// The material package writer: a zip archive of material files, the texture images they use
// and "Configuration.xml" listing both, last.
#include "VAbstractLibraryItem.h"
#include "VLibraryContext.h"
#include "VLibraryUi.h"
#include "Zip.h"
#include "render_api/types/tvkRT_api.h"
#include "render_api/types/tvkRT_texture_list.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_material.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

namespace
{

constexpr int kFindFlags = 48;
constexpr size_t kPathBytes = 1024;
const char* const kTitle = "Vistrel 5";

void criticalWithTitle(QWidget* parent, const QString& text)
{
    // Without a user interface the text goes to the log, so an export also works where no dialog
    // can be shown.
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->critical(parent, QString::fromLatin1(kTitle), text);
    else
        qCritical().noquote() << text;
}

void warning(QWidget* parent, const QString& text)
{
    if (VLibraryUi* ui = VLibraryUi::current())
        ui->warning(parent, QString::fromLatin1(kTitle), text);
    else
        qWarning().noquote() << text;
}

// The texture names the engine material of that name uses; empty when the preview scene has
// no such material (found tells which).
QStringList materialTextures(tvkRT_api* api, const QString& name, bool* found)
{
    QStringList names;
    *found = false;
    if (!api || !api->scene())
        return names;
    // The early returns stand before the lock. From here on no path may leave before unlock(), or
    // the API would stay locked.
    api->lock();
    tvkMaterial* material = tvk_material_find(api->scene(), name.toUtf8().constData(), kFindFlags);
    if (material) {
        *found = true;
        tvkRT_texture_list list;
        int capacity = 0;
        // The material is passed as an array of one. The names that come back, and the array that
        // holds them, are freed below.
        api->collect_material_textures(1, &material, &list, &capacity, nullptr);
        for (int i = 0; i < list.count; ++i) {
            if (list.names[i])
                names << QString::fromUtf8(list.names[i]);
            // fromUtf8() has copied the text, so the name can go. The array goes after the loop,
            // which still reads it.
            tvk_free(list.names[i]);
        }
        tvk_free(list.names);
    }
    api->unlock();
    return names;
}

QString resolveTexture(const QString& name)
{
    char path[kPathBytes];
    // An empty result means not found; the caller then warns and leaves the texture out.
    if (!tvk_fpath(name.toUtf8().constData(), path, sizeof path))
        return {};
    return QString::fromUtf8(path);
}

bool writeConfiguration(QFile& file, const QStringList& materials, const QStringList& textures)
{
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Bundle"));
    // Two materials and three textures give totalItems 5. A group without entries gets no element
    // at all.
    xml.writeAttribute(QStringLiteral("totalItems"), QString::number(materials.size() + textures.size()));
    if (!materials.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Materials"));
        for (const QString& name : materials)
            xml.writeTextElement(QStringLiteral("Material"), name);
        xml.writeEndElement();
    }
    if (!textures.isEmpty()) {
        xml.writeStartElement(QStringLiteral("Textures"));
        for (const QString& name : textures)
            xml.writeTextElement(QStringLiteral("Texture"), name);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    // QFile buffers its writes, so a full disk may show only at the flush; the error check has to
    // come after it.
    file.flush();
    return !xml.hasError() && file.error() == QFileDevice::NoError;
}

} // namespace

bool VLibraryContext::exportMaterialPackage(const QString& packagePath,
                                            const QList<VAbstractLibraryItem*>& items, QWidget* parent,
                                            tvkRT_api* preview)
{
    // A private work folder: two exports never share scratch files.
    QTemporaryDir work;
    const QString configurationPath = QDir(work.path()).filePath(QStringLiteral("Configuration.xml"));
    // Declared after the work folder, so it is closed before that folder is deleted when the
    // function returns.
    QFile configuration(configurationPath);
    if (!work.isValid() || !configuration.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        criticalWithTitle(parent,
                          QObject::tr("Could not create configuration file %1").arg(configurationPath));
        return false;
    }
    const auto status = [](int materials, int textures) {
        return QObject::tr("Exporting items..") + QLatin1Char('\n') +
               QObject::tr("%1 materials, %2 textures").arg(materials).arg(textures);
    };
    // Stays null without a user interface, which is why each use below tests it.
    std::unique_ptr<VLibraryUi::Progress> progress;
    if (VLibraryUi* ui = VLibraryUi::current())
        progress = ui->progress(parent, QObject::tr("Export Vistrel Materials"),
                                QObject::tr("Exporting items.."), int(items.size()));

    QStringList materialNames, textureNames, archiveFiles;
    int done = 0;
    for (VAbstractLibraryItem* item : items) {
        bool found = false;
        // A null item, or one whose material is not in the preview scene, leaves found false: it
        // adds nothing to the package but still counts as progress.
        const QStringList textures = item ? materialTextures(preview, item->name(), &found) : QStringList();
        if (found) {
            archiveFiles << item->filePath();
            materialNames << item->displayPath();
            for (const QString& texture : textures) {
                const QString path = resolveTexture(texture);
                // A missing texture does not stop the export; it is left out of both the archive
                // and the manifest.
                if (path.isEmpty()) {
                    warning(parent, QObject::tr("Could not locate texture: %1").arg(texture));
                    continue;
                }
                archiveFiles << path;
                textureNames << QFileInfo(path).fileName();
            }
            if (progress)
                progress->setLabel(status(int(materialNames.size()), int(textureNames.size())));
        }
        if (progress)
            progress->setValue(++done);
    }
    // Two materials that use /maps/oak.png add it twice; one entry remains in each list. This has
    // to happen before the manifest is written, because totalItems counts the entries.
    archiveFiles.removeDuplicates();
    textureNames.removeDuplicates();

    Zip zip(packagePath, true, false);
    zip.setMetaData(QStringLiteral("VISTREL.MATERIAL.PACKAGE"));
    QString failures;
    // The loop goes on after a failure, so that the final message can name each file that failed.
    for (const QString& file : archiveFiles) {
        if (zip.addFile(file))
            continue;
        failures += file + QLatin1Char('\n');
        qCritical().noquote() << "Could not add to archive:" << file;
    }
    // One failed file voids the whole package: the incomplete archive is closed and then deleted.
    if (!failures.isEmpty()) {
        zip.close();
        QFile::remove(packagePath);
        criticalWithTitle(parent, QObject::tr("Aborting! Failed to add the following files to the VMP:") +
                                      QLatin1Char('\n') + failures);
        return false;
    }
    // Written from the final lists and then closed, so that the whole text is on disk before
    // addFile() gets the path.
    const bool written = writeConfiguration(configuration, materialNames, textureNames);
    configuration.close();
    if (!written || !zip.addFile(configurationPath) || !zip.close()) {
        // A package without its manifest cannot be imported: it is not left behind.
        QFile::remove(packagePath);
        criticalWithTitle(parent, QObject::tr("Aborting! Failed to add the following files to the VMP:") +
                                      QLatin1Char('\n') + configurationPath);
        return false;
    }
    return true;
}
