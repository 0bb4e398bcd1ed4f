// The in-project material view's commands: the context menu, renaming, and the replacement
// of materials and colours by drops.
#include "VProjectMaterialView.h"

#include "VContext.h"
#include "VInprojectMaterials.h"
#include "VProjectMaterialModel.h"
#include "VPromptService.h"
#include "VRealtimeContext.h"
#include "VUndoGroupScope.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkShader_edit_parm.h"

#include <QContextMenuEvent>
#include <QListWidgetItem>
#include <QMenu>
#include <QSet>
#include <QTreeWidgetItem>

#include <vector>

void VProjectMaterialView::copyMaterial(int mat_id)
{
    // Only the id is handed over here, nothing of the material itself.
    context->setCopiedMaterialId(mat_id);
}

void VProjectMaterialView::selectPartsWithMaterial()
{
    const QList<int> ids = selectedMaterialIds();
    if (!ids.isEmpty() && model)
        model->selectPartsWithMaterials(ids);
}

// The first id is the one kept and the rest are passed as those to be reassigned to it: ids {4, 7,
// 9} call the scene with 4 and {7, 9}. Fewer than two ids leave nothing to link, and the range
// from begin() + 1 relies on the list not being empty.
void VProjectMaterialView::linkMaterials(const QList<int>& ids)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene || ids.size() < 2)
        return;
    scene->reassign_materials(ids.first(), std::vector<int>(ids.begin() + 1, ids.end()));
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}

void VProjectMaterialView::contextMenuEvent(QContextMenuEvent* event)
{
    // The selection is read once, before the menu opens, so the entries offered and the ids they
    // act on agree. Selecting parts is the exception, since that method reads the selection again.
    const QList<int> ids = selectedMaterialIds();
    const int n = int(ids.size());
    QMenu menu(this);
    // An action that does not suit the selection stays null instead of being shown disabled.
    QAction* edit = n == 1 ? menu.addAction(tr("Edit Material")) : nullptr;
    QAction* copy = n == 1 ? menu.addAction(tr("Copy Material")) : nullptr;
    QAction* rename = n == 1 ? menu.addAction(tr("Rename Material")) : nullptr;
    menu.addSeparator();
    QAction* renderSelected = n >= 1 ? menu.addAction(tr("Render Selected Thumbnail")) : nullptr;
    QAction* renderAll = menu.addAction(tr("Render All Thumbnails"));
    menu.addSeparator();
    QAction* link = n > 1 ? menu.addAction(tr("Link Materials")) : nullptr;
    menu.addSeparator();
    QAction* select = n >= 1 ? menu.addAction(tr("Select Parts with Material")) : nullptr;
    menu.addSeparator();
    QAction* save = n >= 1 ? menu.addAction(tr("Save to Library")) : nullptr;

    QAction* chosen = VPromptService::menu(&menu, event->globalPos());
    // This test must come before the comparisons. With nothing selected, edit is null, so a
    // dismissed menu would compare equal to it and ids.first() would be taken from an empty list.
    if (!chosen)
        return;
    if (chosen == edit) {
        if (VRealtimeContext* realtime = context->realtime())
            realtime->requestEditMaterial(ids.first(), -1);
    } else if (chosen == copy) {
        copyMaterial(ids.first());
    } else if (chosen == rename) {
        renameMaterial(ids.first());
    } else if (chosen == renderSelected) {
        renderItems(ids);
    } else if (chosen == renderAll) {
        // Takes the ids from the item map, so the selection plays no part.
        renderItems(items.keys());
    } else if (chosen == link) {
        linkMaterials(ids);
    } else if (chosen == select) {
        selectPartsWithMaterial();
    } else if (chosen == save) {
        if (VRealtimeContext* realtime = context->realtime())
            realtime->requestAddMaterial(ids);
    }
}

void VProjectMaterialView::renameMaterial(int id)
{
    const std::optional<QString> current = VInprojectMaterials::materialName(context, id);
    if (!current) {
        qWarning().noquote() << QStringLiteral("Could not find material with id: %1").arg(id);
        return;
    }
    VPromptService::TextRequest request;
    request.title = tr("Rename");
    request.label = tr("Rename Material");
    request.initialText = *current;
    const std::optional<QString> text = VPromptService::current().askText(request, this);
    // Simplifying only serves to reject a blank name. The text is passed on as typed, so " Red "
    // keeps its spaces.
    if (!text || text->simplified().isEmpty() || !model)
        return;
    if (!model->renameMaterial(id, *text))
        VPromptService::current().showMessage({VPromptService::Severity::Information,
                                               tr("Save material name"),
                                               tr("Could not save material name: %1").arg(*text)},
                                              this);
}

// Each id gets its own new copy of dst_id, so the replaced materials do not end up sharing one.
// The tree and list items are kept and given the new id. An id that occurs twice is replaced once:
// the second time it is no longer in the map and is skipped with a warning.
void VProjectMaterialView::replaceMaterial(QList<int> ids, int dst_id)
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    for (int id : ids) {
        // Opened inside the loop, so each replacement has an undo group of its own.
        const VUndoGroupScope group(context->undo());
        const auto found = items.find(id);
        if (found == items.end()) {
            qWarning().noquote() << QStringLiteral("Material %1 not found").arg(id);
            continue;
        }
        const int newId = scene->duplicate_material(dst_id, 32);
        if (newId < 0) {
            // A material that cannot be copied (one of another scene, or gone) replaces nothing.
            qWarning().noquote() << QStringLiteral("Material %1 could not be copied to replace material %2")
                                        .arg(dst_id)
                                        .arg(id);
            continue;
        }
        // The pair is copied out first, because erasing the entry invalidates the iterator.
        const QPair<QListWidgetItem*, QTreeWidgetItem*> pair = found.value();
        items.erase(found);
        // The id lives in three places: the role data of both items and the map key. They must
        // change together, or a lookup by one would miss the others.
        pair.first->setData(Qt::UserRole, newId);
        pair.second->setData(0, Qt::UserRole, newId);
        items.insert(newId, pair);
        scene->replace_material(id, newId, true);
        // Without a name for the new material the items keep their old text and no thumbnail is
        // requested.
        if (const std::optional<QString> name = VInprojectMaterials::materialName(context, newId)) {
            pair.first->setText(*name);
            pair.second->setText(0, *name);
            if (model)
                model->renderThumbnails({newId});
        }
    }
}

// Unlike a material replacement, this edits the materials in place, so their ids and items stay as
// they are. Only the first colour parameter is set; a material without one keeps its colours.
void VProjectMaterialView::replaceColor(QList<int> ids, VColor color, QString colorName)
{
    tvkMaterial_manager* materials = context->materialManager();
    if (!materials)
        return;
    const VColor::RGB rgb = color.getRGB();
    {
        // One group spans the loop, so the edits to all ids belong together. The block closes it
        // before the thumbnails are requested.
        const VUndoGroupScope group(context->undo());
        for (int id : ids) {
            // The calls below take no id and work on the material chosen here, so this has to come
            // first. The undo state is pushed before set_color, while the old colour is still in
            // place.
            materials->edit_material(id, -1);
            materials->push_material_undo();
            const std::vector<tvkShader_edit_parm*> colors = materials->color_parameters();
            if (!colors.empty())
                materials->set_color(colors.front()->name, rgb.r, rgb.g, rgb.b, colorName);
            materials->rebuild_composite();
            emit materials->refreshMaterial(materials->material());
        }
    }
    if (model)
        model->renderThumbnails(QSet<int>(ids.begin(), ids.end()));
}
