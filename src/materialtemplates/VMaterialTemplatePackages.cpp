/*
 * Runs the dialogs around writing and reading a template package and leaves the package contents
 * to VMaterialTemplatePackage. Export lets the current template collect its materials, asks for a
 * path and writes there. Import extracts the chosen file, settles a name clash with the user and
 * only then installs under the resulting name. A cancelled dialog ends either run without a
 * further message, and the caller learns the outcome from the return value alone.
 */
#include "VMaterialTemplatePackages.h"

#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplatePackage.h"
#include "VPromptService.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <optional>

namespace
{

// Free functions have no QObject::tr(), so texts are looked up in the context
// "VMaterialTemplateManager"; their translations must be filed under that name.
QString tr(const char* text)
{
    return QCoreApplication::translate("VMaterialTemplateManager", text);
}

QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

// Asks for another name until it is free and usable; nothing when the user cancelled.
std::optional<QString> askNewName(const VMaterialTemplateManager& store, const QString& name, QWidget* parent)
{
    QString proposed = name;
    for (;;) {
        VPromptService::TextRequest request;
        request.title = tr("Rename Template");
        request.label = tr("Please rename the material template");
        request.initialText = proposed;
        const std::optional<QString> answer = VPromptService::current().askText(request, parent);
        if (!answer)
            return std::nullopt;
        // A rejected answer becomes the next proposal, so the user corrects the last input instead
        // of starting again from the original name.
        proposed = answer->trimmed();
        if (VMaterialTemplate::isSafeName(proposed) && !store.containsTemplate(proposed))
            return proposed;
    }
}

} // namespace

bool VMaterialTemplatePackages::exportPackage(VMaterialTemplateManager* store, tvkRT_api* api,
                                              QWidget* parent)
{
    VMaterialTemplate* current = store ? store->currentTemplate : nullptr;
    if (!current) {
        VPromptService::information(tr("Please choose a material template to export."), parent,
                                    tr("Material Template Export"));
        return false;
    }
    // Runs before the file chooser, so the materials have been collected even when the user then
    // cancels.
    current->collectMaterials(api);
    // For a template called Oak the chooser is offered Oak.vmtp in the desktop folder.
    const QString proposed = QDir(desktopFolder()).filePath(current->name() + QStringLiteral(".vmtp"));
    const QString path = VPromptService::saveFileName(parent, tr("Export Material Template"), proposed,
                                                      QStringLiteral("*.vmtp"));
    if (path.isEmpty())
        return false;
    if (!VMaterialTemplatePackage::write(*current, path)) {
        VPromptService::warning(tr("Failed to write to %1.\nPlease check permissions.").arg(path), parent,
                                tr("Material Template Export"));
        return false;
    }
    return true;
}

VMaterialTemplate* VMaterialTemplatePackages::importPackage(VMaterialTemplateManager* store, QWidget* parent)
{
    if (!store)
        return nullptr;
    const QString title = tr("Import Material Template");
    const QString path =
        VPromptService::openFileName(parent, title, desktopFolder(), QStringLiteral("*.vmtp"));
    if (path.isEmpty())
        return nullptr;
    VMaterialTemplatePackage package;
    // A package that extracts but has no rule file is refused with the same message as one that
    // does not extract.
    if (!package.extract(path) || package.ruleFile().isEmpty()) {
        VPromptService::warning(tr("No valid material template contained in %1").arg(path), parent, title);
        return nullptr;
    }
    QString name = package.templateName();
    // Becomes true only through the Overwrite answer; a free name or a renamed template is
    // installed with false.
    bool overwrite = false;
    if (store->containsTemplate(name)) {
        VPromptService::Question question;
        question.title = title;
        question.text = tr("Template already exists.") + QStringLiteral("\n\n") +
                        tr("Do you wish to rename or overwrite existing template?");
        question.buttons = VPromptService::Yes | VPromptService::No | VPromptService::Cancel;
        question.defaultButton = VPromptService::Cancel;
        question.buttonTexts = {{VPromptService::Yes, tr("Overwrite")}, {VPromptService::No, tr("Rename")}};
        const VPromptService::Button answer = VPromptService::current().ask(question, parent);
        if (answer == VPromptService::Yes) {
            overwrite = true;
        } else if (answer == VPromptService::No) {
            // askNewName() returns only names the store does not hold yet, so the clash is settled
            // and needs no second question.
            const std::optional<QString> renamed = askNewName(*store, name, parent);
            if (!renamed)
                return nullptr;
            name = *renamed;
        } else {
            return nullptr;
        }
    }
    const VMaterialTemplatePackage::Installed installed = package.install(*store, name, overwrite);
    // A failed install without an error text shows no message; the caller then sees just the null
    // result.
    if (!installed.imported && !installed.error.isEmpty())
        VPromptService::warning(installed.error, parent, title);
    return installed.imported;
}
