// The render-layer half of the object panel: the layer list and the layer commands.
#include "VObjectProperties.h"

#include "VContext.h"
#include "VNode.h"
#include "VPromptService.h"
#include "tvkScene_manager.h"

#include <QComboBox>
#include <QSignalBlocker>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace
{

// Doubles as the item data of the "None" entry, so choosing that entry passes -1 straight to
// setRenderLayer.
constexpr int kNoLayer = -1;
// Marks the "-" entry and an empty selection in the box; it must not reach a node as a layer.
constexpr int kMixedLayers = -2;
// Scenes whose objects sit on layers that have no names get this many numbered names.
constexpr int kNumberedLayers = 10;

} // namespace

// Clears and refills the box from the scene's names. Each entry carries its layer number as item
// data, because sorting separates the row from the number.
void VObjectProperties::refreshLayers()
{
    tvkScene_manager* scene = context->sceneManager();
    std::set<int> used;
    for (const VNode* node : nodes)
        used.insert(node->renderLayer());
    // Refilling moves the current index, and without the blocker listeners would take that for a
    // choice by the user.
    const QSignalBlocker blocker(layers);
    layers->clear();
    layers->addItem(tr("None"), kNoLayer);
    const QStringList names = scene ? scene->render_layers() : QStringList();
    if (names.isEmpty() && scene && scene->uses_render_layer(kNoLayer)) {
        for (int i = 0; i < kNumberedLayers; ++i)
            scene->add_render_layer(tr("Layer %1").arg(i));
        if (!scene->render_layers().isEmpty())
            refreshLayers();
        return;
    }
    // Pairing each name with its position keeps the layer number through the sort: names Wall, Car
    // become the rows None (-1), Car (1), Wall (0).
    std::vector<std::pair<QString, int>> sorted;
    for (int i = 0; i < names.size(); ++i)
        sorted.emplace_back(names[i], i);
    // Ordered by the names' code units, as typed.
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [name, index] : sorted)
        layers->addItem(name, index);
    if (used.size() > 1) {
        layers->insertItem(0, QStringLiteral("-"), kMixedLayers);
        layers->setCurrentIndex(0);
    } else if (used.size() == 1 && !nodes.isEmpty()) {
        // The nodes share one layer here, so the first one speaks for all. If the layer has no
        // entry, the box stays on "None", its first item.
        const int index = layers->findData(nodes.front()->renderLayer());
        if (index >= 0)
            layers->setCurrentIndex(index);
    }
}

int VObjectProperties::currentLayer() const
{
    const int index = layers->currentIndex();
    return index < 0 ? kMixedLayers : layers->itemData(index).toInt();
}

// Assigns the nodes before the cleanup, so that a layer just added counts as used and keeps its
// name.
void VObjectProperties::setLayer(int layer)
{
    for (VNode* node : nodes)
        node->setRenderLayer(layer);
    removeUndefinedLayers();
    refreshLayers();
}

// Reads the layer before the box is rebuilt, since index means nothing afterwards. Choosing "-"
// leaves the nodes on their separate layers.
void VObjectProperties::layerActivated(int index)
{
    const int layer = index < 0 ? kMixedLayers : layers->itemData(index).toInt();
    if (layer != kMixedLayers) {
        for (VNode* node : nodes)
            node->setRenderLayer(layer);
    }
    removeUndefinedLayers();
    refreshLayers();
}

void VObjectProperties::removeUndefinedLayers()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    // From the top down: deleting a name moves the higher layers down one.
    for (int n = int(scene->render_layers().size()) - 1; n >= 0; --n)
        if (!scene->uses_render_layer(n))
            scene->delete_render_layer(n);
}

void VObjectProperties::addLayer()
{
    tvkScene_manager* scene = context->sceneManager();
    if (!scene)
        return;
    for (;;) {
        const std::optional<QString> typed =
            VPromptService::textInput(tr("Render Layer Name"), QString(), this, tr("Add Render Layer"));
        if (!typed || typed->simplified().isEmpty())
            return;
        // A negative result means the name is taken, so the loop warns and asks again; cancelling
        // or a blank name ends it.
        const int layer = scene->add_render_layer(*typed);
        if (layer >= 0) {
            setLayer(layer);
            return;
        }
        VPromptService::warning(tr("Render layer %1 already exists. Please choose another name.").arg(*typed),
                                this, tr("Render Layer"));
    }
}

// Moving the nodes to no layer also drops the layer's name if no other object uses it.
void VObjectProperties::removeFromLayer()
{
    const int layer = currentLayer();
    if (layer == kNoLayer || layer == kMixedLayers)
        return;
    setLayer(kNoLayer);
}

// Only a real layer can be renamed. The number stays the same, so no node is touched, but the list
// is rebuilt because the new name may sort elsewhere.
void VObjectProperties::renameLayer()
{
    tvkScene_manager* scene = context->sceneManager();
    const int layer = currentLayer();
    if (!scene || layer == kNoLayer || layer == kMixedLayers)
        return;
    const QString current = layers->currentText();
    for (;;) {
        const std::optional<QString> typed =
            VPromptService::textInput(tr("Render Layer Name"), current, this, tr("Rename Render Layer"));
        if (!typed || typed->simplified().isEmpty())
            return;
        if (scene->rename_render_layer(layer, *typed)) {
            refreshLayers();
            return;
        }
    }
}
