// The scene page's material actions on the chosen nodes (edit, copy, paste, link, unlink,
// change type) and the materials and colours dropped onto its rows.
#include "VScenePage.h"

#include "VColor.h"
#include "VContext.h"
#include "VDragFormats.h"
#include "VMaterialTypeTable.h"
#include "VNode.h"
#include "VRealtimeContext.h"
#include "VSceneTreeHelpers.h"
#include "VSceneTreeWidget.h"
#include "VSceneTreeWidgetItem.h"
#include "VUndoGroupScope.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"
#include "tvkShader_edit_parm.h"

#include <QComboBox>
#include <QDataStream>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <vector>

namespace
{

// The flags of a material copy that gets a unique copy name.
constexpr int kUniqueCopy = 32;

// The id string of a single-material drag format, as a material id; -1 when it is no number.
int droppedMaterialId(const QMimeData* data, const char* format)
{
    QDataStream stream(data->data(QLatin1String(format)));
    // Pins the stream layout, so reading does not follow the default of the Qt in use. The side
    // that writes the drag data has to use the same setting.
    stream.setVersion(QDataStream::Qt_4_8);
    QString text;
    int id = -1;
    if (!VDragFormats::readString(stream, text) || !VDragFormats::parseMaterialId(text, id))
        return -1;
    return id;
}

// Tells listeners of the material manager to update; does nothing when there is no manager.
void refreshInprojectMaterials(VContext* context)
{
    if (tvkMaterial_manager* materials = context->materialManager())
        emit materials->refreshInprojectMaterialsSignal();
}

} // namespace

// Acts on the first chosen row only. Ids from 0 up are materials, so 0 counts as one, and a
// negative id means there is nothing to edit.
void VScenePage::editMaterialAction()
{
    const QList<VSceneTreeWidgetItem*> items = chosenItems();
    VNode* node = items.isEmpty() ? nullptr : items.front()->node;
    if (node && node->materialId >= 0)
        if (VRealtimeContext* realtime = context->realtime())
            realtime->requestEditMaterial(node->materialId, node->objectId);
}

void VScenePage::copyAction()
{
    const QList<VSceneTreeWidgetItem*> items = chosenItems();
    VNode* node = items.isEmpty() ? nullptr : items.front()->node;
    // Only the id is remembered. The duplicate is not made until pasteAction runs, and a row
    // without a material leaves the earlier id in place.
    if (node && node->materialId >= 0)
        context->setCopiedMaterialId(node->materialId);
}

// Makes one duplicate of the remembered material and gives it to all chosen nodes: with three
// nodes there is one new material, shared by the three, not three.
void VScenePage::pasteAction()
{
    const int copied = context->copiedMaterialId();
    tvkScene_manager* scene = context->sceneManager();
    const std::vector<VNode*> nodes = scene_item_nodes(chosenItems());
    if (copied == -1 || !scene || nodes.empty())
        return;
    // A copy that could not be made changes nothing.
    const int duplicate = scene->duplicate_material(copied, kUniqueCopy);
    if (duplicate == -1)
        return;
    // Opened only after the duplicate exists, so an early return leaves no undo group behind.
    const Quiet rows(quietRows);
    const VUndoGroupScope group(context->undo());
    for (VNode* node : nodes)
        node->setMaterial(duplicate, true, false);
    refreshInprojectMaterials(context);
}

// Gives the first selected node's material to the others, which then share one id. With materials
// 4, 7, 9 in that order, the second and third nodes are assigned 4. Fewer than two nodes, or a
// first one without a material, changes nothing, but the refresh is still sent.
void VScenePage::linkMaterialAction()
{
    const std::vector<VNode*> nodes = scene_item_nodes(sceneTree->selectedSceneItems());
    const Quiet rows(quietRows);
    const VUndoGroupScope group(context->undo());
    if (nodes.size() >= 2 && nodes.front()->materialId >= 0)
        for (std::size_t i = 1; i < nodes.size(); ++i)
            VNode::assignMaterial(nodes[i], nodes.front()->materialId);
    refreshInprojectMaterials(context);
}

// Takes the selected rows only; unlike pasteAction it does not fall back to the current row.
void VScenePage::unlinkMaterialAction()
{
    const std::vector<VNode*> nodes = scene_item_nodes(sceneTree->selectedSceneItems());
    const Quiet rows(quietRows);
    const VUndoGroupScope group(context->undo());
    for (VNode* node : nodes)
        node->updateMixedMaterialMarks();
    refreshInprojectMaterials(context);
}

// Asks for a material type and applies it to the selected nodes, then reports the materials this
// gave.
void VScenePage::changeGroupShader()
{
    // CustomizeWindowHint switches off the default title bar buttons, leaving only the title; OK
    // and Cancel are the buttons that end the dialog.
    QDialog dialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(tr("Select Material Type"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* types = new QComboBox;
    types->setObjectName(QStringLiteral("materialTypes"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal);
    layout->addWidget(types);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const QVector<VMaterialTypeRow>& table = material_type_table();
    for (const VMaterialTypeRow& row : table) {
        // The visible text is the first part of the row and the type key its data, which is what
        // gets read back after OK.
        types->addItem(QIcon(), row.first, row.second);
        // A row without a type key is a heading.
        if (row.second.isEmpty())
            if (auto* model = qobject_cast<QStandardItemModel*>(types->model()))
                model->item(types->count() - 1)->setEnabled(false);
    }
    // As many visible lines as rows, so the open list need not scroll.
    types->setMaxVisibleItems(int(table.size()));
    types->setCurrentIndex(0);
    const int result = runMaterialTypeDialog ? runMaterialTypeDialog(dialog) : dialog.exec();
    if (result != QDialog::Accepted)
        return;
    // Kept in a local because constData below points into it and must stay valid for the whole
    // loop.
    const QByteArray type = types->currentData().toString().toLocal8Bit();
    // One set serves all the calls and holds an id once. If two nodes both yield material 7,
    // newInprojectMaterial(7) is emitted a single time.
    std::set<int> converted;
    {
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        for (VNode* node : scene_item_nodes(sceneTree->selectedSceneItems()))
            node->setMaterialShader(type.constData(), converted);
    }
    if (tvkMaterial_manager* materials = context->materialManager())
        for (int id : converted)
            emit materials->newInprojectMaterial(id);
    // Waits for the renderer's commands before the material edit is told to refresh, so the
    // refresh comes after the conversion.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    emit refreshMaterialEdit(converted);
}

// Decides from the row under the pointer whether a material may be dropped. Parts and lights
// qualify as they are, groups and models only with at least one child to receive it.
void VScenePage::dragMaterialMove(QDragMoveEvent* event)
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(event->position().toPoint());
    VNode* node = item ? item->node : nullptr;
    const int kind = node ? node->displayKind() : -1;
    const bool accepted = kind == DisplayPart || kind == DisplayLight ||
                          ((kind == DisplayGroup || kind == DisplayModel) && !node->children.empty());
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Selected rows take the material, and the row under the pointer only counts when nothing is
// selected. All checks come before the first change, so a refused drop alters nothing.
void VScenePage::dropMaterial(QDropEvent* event)
{
    QList<VSceneTreeWidgetItem*> targets = sceneTree->selectedSceneItems();
    if (targets.isEmpty())
        if (VSceneTreeWidgetItem* under = sceneTree->sceneItemAt(event->position().toPoint()))
            targets << under;
    tvkScene_manager* scene = context->sceneManager();
    const QMimeData* data = event->mimeData();
    std::vector<VNode*> nodes;
    // Cameras are filtered out; if nothing else remains, the drop is refused below.
    for (VNode* node : scene_item_nodes(targets))
        if (node->type != NodeCamera)
            nodes.push_back(node);
    const bool inProject = data->hasFormat(QLatin1String(VDragFormats::InprojectMaterialData));
    // The in-project format is preferred when the data carries it. An unreadable id arrives as -1.
    const int id =
        droppedMaterialId(data, inProject ? VDragFormats::InprojectMaterialData : VDragFormats::MaterialData);
    // Ids that are no numbers or name no material are refused.
    if (nodes.empty() || !scene || !scene->material_exists(id)) {
        event->ignore();
        return;
    }
    // A material already in the project is assigned under its own id and so is shared with its
    // other users. The other format goes through a duplicate first, and the nodes get the
    // duplicate's id.
    if (inProject) {
        {
            const Quiet rows(quietRows);
            const VUndoGroupScope group(context->undo());
            for (VNode* node : nodes)
                node->setMaterial(id, true, false);
        }
        event->acceptProposedAction();
        refreshInprojectMaterials(context);
        return;
    }
    const int duplicate = scene->duplicate_material(id, kUniqueCopy);
    if (duplicate == -1) {
        event->ignore();
        return;
    }
    {
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        for (VNode* node : nodes)
            node->setMaterial(duplicate, true, true);
    }
    event->acceptProposedAction();
}

// Wider than dragMaterialMove: groups and models qualify even without children.
void VScenePage::dragColorMove(QDragMoveEvent* event)
{
    VSceneTreeWidgetItem* item = sceneTree->sceneItemAt(event->position().toPoint());
    const int kind = item && item->node ? item->node->displayKind() : -1;
    if (kind == DisplayGroup || kind == DisplayPart || kind == DisplayLight || kind == DisplayModel)
        event->acceptProposedAction();
    else
        event->ignore();
}

void VScenePage::dropColor(QDropEvent* event)
{
    // Here the row under the pointer is added to the selection, not used in place of it.
    QList<VSceneTreeWidgetItem*> targets = sceneTree->selectedSceneItems();
    if (VSceneTreeWidgetItem* under = sceneTree->sceneItemAt(event->position().toPoint()))
        targets << under;
    std::vector<int> collected;
    for (VNode* node : scene_item_nodes(targets))
        node->collectMaterialIds(collected);
    // Only neighbouring repeats are merged.
    std::vector<int> ids;
    // For example 4, 4, 7, 4 becomes 4, 7, 4, so material 4 is edited twice.
    for (int id : collected)
        if (ids.empty() || ids.back() != id)
            ids.push_back(id);
    tvkMaterial_manager* materials = context->materialManager();
    QDataStream stream(event->mimeData()->data(QLatin1String(VDragFormats::VColorData)));
    stream.setVersion(QDataStream::Qt_4_8);
    VColor color;
    stream >> color;
    // The status is taken right after the colour. A drop without a readable name still works, with
    // an empty name, while one without a readable colour is refused.
    const bool colorRead = stream.status() == QDataStream::Ok;
    QString colorName;
    if (colorRead && !VDragFormats::readString(stream, colorName))
        colorName.clear();
    if (ids.empty() || !materials || !colorRead) {
        event->ignore();
        return;
    }
    const VColor::RGB rgb = color.getRGB();
    {
        const Quiet rows(quietRows);
        const VUndoGroupScope group(context->undo());
        for (int id : ids) {
            // Selects the material that the following calls work on, as they take no id. The undo
            // step has to be pushed before set_color so that it holds the old colour.
            materials->edit_material(id, -1);
            materials->push_material_undo();
            const std::vector<tvkShader_edit_parm*> colours = materials->color_parameters();
            // Only the first colour parameter is changed; a material without one keeps its values.
            if (!colours.empty())
                materials->set_color(colours.front()->name, rgb.r, rgb.g, rgb.b, colorName);
            materials->rebuild_composite();
        }
    }
    // Sent once, after the loop, for the material the manager then holds.
    emit materials->refreshMaterial(materials->material());
    event->acceptProposedAction();
}

void VScenePage::materialRenamed(int materialId, const QString& name)
{
    // An empty tree has no texts to update. The walk starts at the models row, so rows outside it
    // are not touched.
    if (sceneTree->topLevelItemCount() > 0 && modelsItem)
        set_material_text(modelsItem, materialId, name);
}
