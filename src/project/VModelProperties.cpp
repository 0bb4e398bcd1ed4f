/*
 * Fills the scene panel and carries a typed name through to the scene file. Values are pulled in
 * by refresh(); nothing here listens for scene changes, so the owner has to call it. A typed name
 * is completed, checked against existing files and, for a saved scene, applied on disk before the
 * context learns of it. A refusal at any step therefore leaves the scene's file name as it was and
 * puts the old text back.
 */
#include "VModelProperties.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VPromptService.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "tvkScene_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include <cmath>

namespace
{

// The texts are only marked for translation here. unitsText() passes them through tr() when they
// are shown, so they follow the current language.
struct UnitName {
    float factor;
    const char* text;
};

// Scene units per metre.
const UnitName kUnits[] = {
    {1.0f, QT_TRANSLATE_NOOP("VModelProperties", "Meter")},
    {100.0f, QT_TRANSLATE_NOOP("VModelProperties", "Centimeter")},
    {1000.0f, QT_TRANSLATE_NOOP("VModelProperties", "Millimeter")},
    {39.37008f, QT_TRANSLATE_NOOP("VModelProperties", "Inches")},
    {3.28084f, QT_TRANSLATE_NOOP("VModelProperties", "Feet")},
};

} // namespace

VModelProperties::VModelProperties(VContext* owner, QWidget* parent)
    : QWidget(parent), context(owner), nameField(new QLineEdit), triangles(new QLabel), parts(new QLabel),
      units(new QLabel)
{
    auto* layout = new QFormLayout(this);
    layout->addRow(new QLabel(QStringLiteral("<h3>") + tr("Scene Information") + QStringLiteral("</h3>")));
    layout->addRow(tr("Name") + QLatin1Char(':'), nameField);
    layout->addRow(tr("Units") + QLatin1Char(':'), units);
    layout->addRow(tr("Parts") + QLatin1Char(':'), parts);
    layout->addRow(tr("Triangles") + QLatin1Char(':'), triangles);
    connect(nameField, &QLineEdit::editingFinished, this, &VModelProperties::nameEditingFinished);
}

QString VModelProperties::unitsText(float factor)
{
    // The tolerance absorbs rounding in stored factors: 39.37 differs from 39.37008 by 0.00008 and
    // still reads as inches, while 3.28 is 0.00084 away from feet and gives "Unknown".
    for (const UnitName& unit : kUnits)
        if (std::fabs(factor - unit.factor) < 0.0001f)
            return tr(unit.text);
    return tr("Unknown");
}

void VModelProperties::refresh()
{
    const QString fileName = context->fileName();
    nameField->setText(QFileInfo(fileName).fileName());
    nameField->setToolTip(QDir::toNativeSeparators(fileName));
    const tvkScene_manager* scene = context->sceneManager();
    triangles->setText(QString::number(scene ? quint64(scene->polygon_total()) : 0));
    parts->setText(QString::number(scene ? quint32(scene->counted_instances()) : 0));
    // Only the scene-units value is asked for. Without an API the zeroed settings are not
    // interpreted and the label says "Unknown".
    tvkRT_settings settings{};
    tvkRT_api* api = context->realtimeApi();
    if (api)
        api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_UNITS);
    units->setText(api ? unitsText(settings.extra.f) : tr("Unknown"));
    nameField->clearFocus();
}

QString VModelProperties::completedName(const QString& typed)
{
    // A name is a file name in the scene's own folder: no folder parts, and not a folder itself.
    if (typed.simplified().isEmpty() || typed.contains(QLatin1Char('/')) ||
        typed.contains(QLatin1Char('\\')) || typed == QLatin1String(".") || typed == QLatin1String(".."))
        return {};
    // The suffix test ignores case, so "lamp.BIP" stays as typed. "lamp" and "lamp." both become
    // "lamp.bip", and "lamp.obj" becomes "lamp.obj.bip".
    if (QFileInfo(typed).suffix().toLower() == QLatin1String("bip"))
        return typed;
    return typed + (typed.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
           QStringLiteral("bip");
}

void VModelProperties::refuse(const QString& currentName, const QString& text)
{
    // The old name goes back before the warning, because a line edit that loses focus can report
    // the end of editing again and would otherwise bring the refused text back here.
    nameField->setText(currentName);
    VPromptService::warning(text, this, tr("Name"));
}

void VModelProperties::nameEditingFinished()
{
    // Editing also ends when the field loses focus, which can happen while the program closes. No
    // file is renamed then.
    if (context->quitting())
        return;
    const QString current = context->fileName();
    const QFileInfo currentInfo(current);
    const QString currentName = currentInfo.fileName();
    const QString name = completedName(nameField->text());
    if (name.isEmpty()) {
        refuse(currentName, tr("Please input a valid name."));
        return;
    }
    // The completed name is compared, so typing "lamp" for a scene called "lamp.bip" changes
    // nothing.
    if (name == currentName)
        return;
    const QString exists = tr("File %1 already exists. Please use another name.").arg(name);
    QString target = currentInfo.dir().filePath(name);
    if (QFileInfo::exists(target)) {
        refuse(currentName, exists);
        return;
    }
    if (currentInfo.exists()) {
        if (!QFile::rename(current, target)) {
            refuse(
                currentName,
                tr("File %1 could not be renamed to %2.\nPlease check permissions.").arg(currentName, name));
            return;
        }
    } else {
        // A scene not saved yet is named into the scenes folder.
        const VConfigurationContext* configuration = context->configuration();
        // The target moves to another folder, so the test for an existing file has to be repeated
        // there. Nothing is written to disk on this path; only the scene's file name changes.
        target = QDir(configuration ? configuration->sceneFolder : QString()).filePath(name);
        if (QFileInfo::exists(target)) {
            refuse(currentName, exists);
            return;
        }
    }
    nameField->setText(name);
    // Reached only when the rename on disk has succeeded or there was no file to rename, so the
    // context does not point to a name that failed.
    context->setFileName(target);
    nameField->setToolTip(QDir::toNativeSeparators(context->fileName()));
}
