// The template window's actions: filling the list, showing a template's rows, making,
// duplicating, exporting and importing templates, editing rows and applying a template.
#include "VMaterialTemplateDialog.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateList.h"
#include "VMaterialTemplateManager.h"
#include "VMaterialTemplatePackages.h"
#include "VMaterialTemplateTreeWidget.h"
#include "VNode.h"
#include "VPromptService.h"
#include "VSceneSelectionDialog.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QLabel>
#include <QPushButton>

#include <map>
#include <utility>
#include <vector>

namespace
{

// The source name stored for the catch-all row. Edits write this text and not the one the tree
// displays for that row.
const QString kCatchAll = QStringLiteral("*");

// (material name, part name) of every part with a material.
void collectPartMaterials(const VNode* node, std::vector<std::pair<QString, QString>>& parts)
{
    // Only objects and instances that have a material and are not deleted count as parts; -1 marks
    // a node without a material.
    if ((node->type == NodeObject || node->type == NodeInstance) && node->materialId != -1 && !node->deleted)
        parts.emplace_back(QString::fromUtf8(node->materialName()), QString::fromUtf8(node->name));
    // Children are visited even when the node itself was left out, so a group without a material
    // still yields the parts below it.
    for (const VNode* child : node->children)
        collectPartMaterials(child, parts);
}

// One catch-all row, last: added when there is no row, moved when it is not last.
bool normaliseRows(VMaterialTemplate& rules)
{
    // Only the last row is tested. False means the rows were left as they were, and the caller
    // uses that to avoid writing the files.
    if (!rules.mappings.empty() && rules.mappings.back().isCatchAll())
        return false;
    QString destination;
    // Erases each catch-all and remembers its destination; with several, the last one's
    // destination wins. Rows "*" to Steel, A to B become A to B, "*" to Steel. An empty template
    // ends up with a single catch-all without a destination.
    for (auto row = rules.mappings.begin(); row != rules.mappings.end();) {
        if (row->isCatchAll()) {
            destination = row->dst;
            row = rules.mappings.erase(row);
        } else {
            ++row;
        }
    }
    // The destination is carried over, but the flag is the template's flag for new rows, not the
    // one the erased row had.
    rules.mappings.push_back({kCatchAll, destination, rules.newRowFlag()});
    return true;
}

} // namespace

void VMaterialTemplateDialog::populateTemplateList()
{
    // Cut off while the list is refilled: a selection signal in between would run templateSelected
    // on a half-filled list and could change the current template.
    disconnect(list, &QListWidget::itemSelectionChanged, this, &VMaterialTemplateDialog::templateSelected);
    list->clear();
    VMaterialTemplateManager* templates = store();
    if (templates)
        for (const VMaterialTemplate* item : templates->templates())
            list->addTemplateItem(item->name(), item->readOnly);
    connect(list, &QListWidget::itemSelectionChanged, this, &VMaterialTemplateDialog::templateSelected);
    if (templates && templates->currentTemplate) {
        // The current template is found again by its name, as clear() destroyed the old items.
        const QList<QListWidgetItem*> found =
            list->findItems(templates->currentTemplate->name(), Qt::MatchExactly);
        if (!found.isEmpty()) {
            found.front()->setSelected(true);
            // templateSelected reads the current item and not the selection, so selecting the item
            // alone would not be enough.
            list->setCurrentItem(found.front());
        }
    }
    // Called directly too, because with no current template no selection signal need come, and the
    // rows, labels and Apply button would go on showing the former template.
    templateSelected();
}

void VMaterialTemplateDialog::templateSelected()
{
    // Everything is emptied before the lookup, so the early return below leaves a blank pane with
    // Apply disabled.
    tree->clear();
    apply->setEnabled(false);
    templateName->clear();
    sourceType->clear();
    VMaterialTemplateManager* templates = store();
    QListWidgetItem* item = list->currentItem();
    VMaterialTemplate* shown = templates && item ? templates->findTemplate(item->text()) : nullptr;
    if (!shown)
        return;
    // Set before the rows are shown, since adding, deleting, editing and applying all work on the
    // manager's current template and not on the list's item.
    templates->currentTemplate = shown;
    emit templates->updated();
    // Saved only when the rows had to be put in order, so merely selecting a well-formed template
    // writes nothing.
    if (normaliseRows(*shown))
        shown->save(context->realtimeApi());
    for (const VMaterialTemplateMapping& row : shown->mappings)
        VMaterialTemplateTreeWidget::addMappingItem(tree, row.src, row.dst, row.flag);
    templateName->setText(shown->name());
    sourceType->setText(
        tr("Source Type:") + QStringLiteral("  ") +
        (shown->sourceType == VMaterialTemplate::MaterialSource ? tr("Material") : tr("Part")));
    apply->setEnabled(true);
}

// Makes an empty-handed start for both manual and automatic templates. On true, the manager's
// current template is the new one, which addAutomaticTemplate relies on; on false, the current
// template is unchanged.
bool VMaterialTemplateDialog::createTemplate(int type)
{
    VMaterialTemplateManager* templates = store();
    if (!templates)
        return false;
    const QString name = uniqueTemplateName();
    VMaterialTemplate* created = templates->createTemplate(name, context->realtimeApi());
    if (!created) {
        VConfigurationContext* config = context->configuration();
        // The warning names the first configured folder if there is one; with no configuration or
        // no folder it asks for the folder to be set up.
        const QString text =
            config && !config->materialTemplateFolders.isEmpty()
                ? tr("Failed to create %1 material template.\nPlease check write permissions to %2.")
                      .arg(name, config->materialTemplateFolders.front().path)
                : tr("Failed to create %1 material template.\nPlease setup the folder to material "
                     "templates.")
                      .arg(name);
        VPromptService::warning(text, this, tr("Failed"));
        return false;
    }
    // The type has to be set before the list is refreshed: the refresh displays it, and saves the
    // template if a catch-all row must be added.
    created->setSourceType(type);
    templates->currentTemplate = created;
    emit templates->updated();
    // Selects the new template as well, since the refresh looks for the current one.
    populateTemplateList();
    return true;
}

void VMaterialTemplateDialog::addManualTemplatePart()
{
    createTemplate(VMaterialTemplate::PartSource);
}

void VMaterialTemplateDialog::addManualTemplateMaterial()
{
    createTemplate(VMaterialTemplate::MaterialSource);
}

void VMaterialTemplateDialog::addAutomaticTemplatePart()
{
    addAutomaticTemplate(VMaterialTemplate::PartSource);
}

void VMaterialTemplateDialog::addAutomaticTemplateMaterial()
{
    addAutomaticTemplate(VMaterialTemplate::MaterialSource);
}

void VMaterialTemplateDialog::addAutomaticTemplate(int type)
{
    // A failed creation has already been reported by createTemplate, so nothing more is said here.
    if (!createTemplate(type))
        return;
    // Neither pointer needs a test: createTemplate returned true, so the manager exists and its
    // current template was just made.
    VMaterialTemplate* created = store()->currentTemplate;
    tvkRT_api* api = context->realtimeApi();
    std::map<std::string, std::string> mapping;
    // Without the render API the mapping stays empty, and without a scene the part list does; the
    // template is filled from what there is and saved all the same.
    if (api)
        api->get_material_mapping(mapping);
    std::vector<std::pair<QString, QString>> parts;
    if (tvkScene_manager* scene = context->sceneManager())
        for (const VNode* top : scene->top_nodes())
            collectPartMaterials(top, parts);
    created->populateFromScene(mapping, parts, type);
    created->save(api);
    // The refresh inside createTemplate ran before the rows were filled in, so a second one is
    // needed to show them.
    populateTemplateList();
}

void VMaterialTemplateDialog::duplicateTemplate()
{
    VMaterialTemplateManager* templates = store();
    // A missing manager and a failed copy both end in the same warning.
    if (templates && templates->duplicateCurrentTemplate(uniqueTemplateName())) {
        populateTemplateList();
        return;
    }
    VPromptService::warning(
        tr("Failed to duplicate the current material template.\nPlease check permission for "
           "the folder with the material templates."),
        this, tr("Duplicate Material Template"));
}

void VMaterialTemplateDialog::importClicked()
{
    VMaterialTemplateManager* templates = store();
    // A null result leaves the list and the current template untouched, and no message is given
    // here.
    if (VMaterialTemplate* imported = VMaterialTemplatePackages::importPackage(templates, this)) {
        templates->currentTemplate = imported;
        emit templates->updated();
        populateTemplateList();
    }
}

void VMaterialTemplateDialog::exportClicked()
{
    VMaterialTemplatePackages::exportPackage(store(), context->realtimeApi(), this);
}

void VMaterialTemplateDialog::addItem()
{
    VMaterialTemplate* current = store() ? store()->currentTemplate : nullptr;
    if (!current)
        return;
    // The placeholder for the source follows what the template matches by, material or part; the
    // user then replaces it.
    const QString source =
        current->sourceType == VMaterialTemplate::MaterialSource ? tr("Original Material") : tr("Part");
    // The tree row is built from the mapping that addMapping returns, so it shows what the
    // template actually stored.
    const VMaterialTemplateMapping added = current->addMapping(source, tr("New Material"));
    QTreeWidgetItem* row =
        VMaterialTemplateTreeWidget::addMappingItem(tree, added.src, added.dst, added.flag);
    tree->scrollToItem(row);
    // Leaves the new row as the only selected one, so a deletion that follows does not take rows
    // selected earlier.
    tree->clearSelection();
    tree->setCurrentItem(row);
    row->setSelected(true);
    current->save(context->realtimeApi());
}

void VMaterialTemplateDialog::deleteItem()
{
    VMaterialTemplate* current = store() ? store()->currentTemplate : nullptr;
    if (!current)
        return;
    VPromptService::Question question;
    question.title = tr("Delete");
    question.text = tr("Delete the selected items?");
    question.buttons = VPromptService::Yes | VPromptService::No;
    question.defaultButton = VPromptService::No;
    if (VPromptService::current().ask(question, this) != VPromptService::No) {
        // selectedItems returns a list of its own, so deleting rows inside the loop does not
        // disturb the iteration.
        for (QTreeWidgetItem* row : tree->selectedItems()) {
            // The catch-all row is never removed, only its destination is emptied, which keeps the
            // template's last row in place.
            if (VMaterialTemplateTreeWidget::isCatchAll(row)) {
                current->replaceMapping(kCatchAll, row->text(1), kCatchAll, QString());
                row->setText(1, QString());
            } else {
                // The mapping goes first because the row's texts identify it; deleting the item
                // also takes it out of the tree.
                current->removeMapping(row->text(0), row->text(1));
                delete row;
            }
        }
    }
    // Runs after either answer: a No also clears the selection, saves the unchanged template and
    // selects the first row.
    tree->clearSelection();
    current->save(context->realtimeApi());
    if (QTreeWidgetItem* first = tree->topLevelItem(0)) {
        tree->setCurrentItem(first);
        first->setSelected(true);
    }
}

// Takes the tree as the truth and rebuilds all mappings from it, top to bottom, so both edited
// texts and a changed row order reach the template.
void VMaterialTemplateDialog::templateUpdated()
{
    VMaterialTemplate* current = store() ? store()->currentTemplate : nullptr;
    if (!current)
        return;
    std::vector<VMaterialTemplateMapping> rows;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = tree->topLevelItem(i);
        const QString source = VMaterialTemplateTreeWidget::isCatchAll(row) ? kCatchAll : row->text(0);
        // The flag has no column; it travels as data on column 0 and would be lost if only the
        // texts were read back.
        rows.push_back({source, row->text(1), row->data(0, VMaterialTemplateTreeWidget::FlagRole).toInt()});
    }
    // Replaces the whole list, so a mapping without a row in the tree disappears; the tree must
    // hold the complete current template when this runs.
    current->mappings = rows;
    current->save(context->realtimeApi());
}

void VMaterialTemplateDialog::applyScene()
{
    VMaterialTemplate* current = store() ? store()->currentTemplate : nullptr;
    tvkScene_manager* scene = context->sceneManager();
    if (!current || !scene)
        return;
    // A null node stands for the whole scene, where applySelected passes the chosen node.
    scene->apply_material_template(nullptr, *current, true);
    // Emitted after the template is applied, so that whoever lists the project's materials
    // refreshes against the new assignments.
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}

void VMaterialTemplateDialog::applySelected()
{
    VSceneSelectionDialog picker(context, this);
    if (picker.exec() != QDialog::Accepted)
        return;
    // Read only after the picker has closed, because exec runs an event loop during which the
    // current template or the scene may change. Accepting without a chosen node changes nothing.
    VNode* node = picker.selectedNode();
    VMaterialTemplate* current = store() ? store()->currentTemplate : nullptr;
    tvkScene_manager* scene = context->sceneManager();
    if (!node || !current || !scene)
        return;
    scene->apply_material_template(node, *current, true);
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}
