// Drags over the template rows: materials set a row's new material, the tree's own rows move,
// and parts dragged from the scene tree add rows.
#include "VMaterialTemplateTreeWidget.h"

#include "VContext.h"
#include "VDragFormats.h"
#include "VMaterialTemplate.h"
#include "VMaterialTemplateManager.h"
#include "VNode.h"
#include "VSceneTreeModel.h"
#include "VSceneTreeWidget.h"
#include "tvkRT_api.h"
#include "tvkScene_manager.h"

#include <QApplication>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMap>
#include <QMimeData>

#include <algorithm>
#include <map>
#include <vector>

namespace
{

// The format Qt's item views use for their own drags. Other views produce it too, which is why
// dropEvent() also compares the drag's source with this widget.
const QString kRowMove = QStringLiteral("application/x-qabstractitemmodeldatalist");

bool holdsMaterial(const QMimeData* data)
{
    return data->hasFormat(QLatin1String(VDragFormats::MaterialData)) ||
           data->hasFormat(QLatin1String(VDragFormats::InprojectMaterialData));
}

bool holdsNodes(const QMimeData* data)
{
    return data->hasFormat(QLatin1String(scene_tree_formats::kNodeMove));
}

// The parts at and below node that show a row of their own in the scene tree, in tree order.
void collectPartRows(const VNode* node, std::vector<const VNode*>& parts)
{
    using Model = VSceneTreeModel;
    // Only the node itself is subject to this test; its children are visited in any case, so a
    // visible part below a hidden one is still found. Adding the node before its children puts
    // parents first.
    if (node->displayKind() == DisplayPart &&
        Model::nodeData(node, Model::PartsColumn, Model::RowVisibleRole).toBool())
        parts.push_back(node);
    for (const VNode* child : node->children)
        collectPartRows(child, parts);
}

// Reads the payload as a run of 8-byte integers. An incomplete one at the end fails the status
// test and stops the loop, so 20 bytes give two numbers and the last 4 bytes are dropped.
QList<quint64> readIdentities(const QByteArray& payload)
{
    QDataStream stream(payload);
    // A fixed version keeps the reading independent of the Qt version the program is built with.
    stream.setVersion(QDataStream::Qt_4_8);
    QList<quint64> identities;
    while (!stream.atEnd()) {
        qint64 identity = 0;
        stream >> identity;
        if (stream.status() != QDataStream::Ok)
            break;
        identities << quint64(identity);
    }
    return identities;
}

} // namespace

void VMaterialTemplateTreeWidget::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only the format counts at this point; whether there is a row under the cursor or a current
    // template is settled on move and drop.
    if (holdsMaterial(data) || holdsNodes(data) || data->hasFormat(kRowMove))
        event->acceptProposedAction();
    else
        event->ignore();
}

void VMaterialTemplateTreeWidget::dragMoveEvent(QDragMoveEvent* event)
{
    const QMimeData* data = event->mimeData();
    const QPoint position = event->position().toPoint();
    // Materials are tested first here and in dropEvent(), so a drag that carries a material along
    // with Qt's row format is treated as a material.
    if (holdsMaterial(data)) {
        QTreeWidgetItem* row = itemAt(position);
        if (!row) {
            event->ignore();
            return;
        }
        // Selecting the row under the cursor shows which one would receive the material.
        clearSelection();
        row->setSelected(true);
        event->acceptProposedAction();
    } else if (data->hasFormat(kRowMove)) {
        markerShown = true;
        // Kept for more than painting: dropEvent() takes its target from this position, so the
        // rows land where the marker was last shown.
        markerPosition = position;
        viewport()->update();
        event->acceptProposedAction();
    } else if (holdsNodes(data)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void VMaterialTemplateTreeWidget::dragLeaveEvent(QDragLeaveEvent* event)
{
    hideMarker();
    event->accept();
}

void VMaterialTemplateTreeWidget::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (holdsMaterial(data)) {
        dropMaterial(event);
    } else if (data->hasFormat(kRowMove) && event->source() == this) {
        QTreeWidgetItem* target = itemAt(markerPosition);
        // Over empty space there is no target row, and -1 makes moveItems() return without
        // changing anything.
        moveItems(selectedItems(), target ? indexOfTopLevelItem(target) : -1);
        event->acceptProposedAction();
    } else if (holdsNodes(data) && event->source()) {
        dropNodes(event);
    } else {
        event->ignore();
    }
    // A drop is not followed by a leave event, so the marker has to be cleared here, whichever
    // branch ran.
    hideMarker();
}

void VMaterialTemplateTreeWidget::dropMaterial(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    // MaterialData wins when the drag offers both formats.
    const char* format = data->hasFormat(QLatin1String(VDragFormats::MaterialData))
                             ? VDragFormats::MaterialData
                             : VDragFormats::InprojectMaterialData;
    const QStringList strings = VDragFormats::decodeStrings(data->data(QLatin1String(format)));
    int number = -1;
    // Only the first string is used. A missing or unreadable id leaves the name empty, and the
    // drop is then ignored before the template is touched.
    const QString name =
        !strings.isEmpty() && VDragFormats::parseMaterialId(strings.front(), number)
            ? template_material_name(appContext ? appContext->realtimeApi() : nullptr, number)
            : QString();
    VMaterialTemplate* current = currentTemplate();
    QTreeWidgetItem* row = itemAt(event->position().toPoint());
    if (name.isEmpty() || !current || !row) {
        event->ignore();
        return;
    }
    // The old material is read from the cell to identify the mapping, so the cell may take the new
    // name only after the replacement.
    if (isCatchAll(row))
        current->replaceMapping(QStringLiteral("*"), row->text(1), QStringLiteral("*"), name);
    else
        current->replaceMapping(row->text(0), row->text(1), row->text(0), name);
    saveCurrent();
    row->setText(1, name);
    event->acceptProposedAction();
    QApplication::processEvents();
    clearSelection();
    row->setSelected(true);
}

void VMaterialTemplateTreeWidget::dropNodes(QDropEvent* event)
{
    // Tested here as well as in addNodeRows(), whose 0 would not tell a missing template from a
    // drop without parts; this way the event is ignored instead of accepted.
    if (!currentTemplate()) {
        event->ignore();
        return;
    }
    addNodeRows(event->mimeData()->data(QLatin1String(scene_tree_formats::kNodeMove)));
    event->acceptProposedAction();
    // addNodeRows() writes to the template only, so the tree shows the new rows once a listener
    // has refilled it.
    emit refreshItems();
}

// Works in three steps: the payload is resolved to parts, each part gives a source and a
// destination according to the template's sourceType, and the collected pairs are added to the
// template and saved together.
int VMaterialTemplateTreeWidget::addNodeRows(const QByteArray& payload)
{
    VMaterialTemplate* current = currentTemplate();
    tvkScene_manager* scene = appContext ? appContext->sceneManager() : nullptr;
    if (!current || !scene)
        return 0;
    // The numbers name live nodes of the scene tree, or nothing.
    std::vector<const VNode*> parts;
    for (quint64 identity : readIdentities(payload))
        if (const VNode* node = scene->tree_model()->nodeByDragIdentity(identity))
            collectPartRows(node, parts);

    // Stays empty without a render API; the rows then get a source but an empty destination.
    std::map<std::string, std::string> mapping;
    if (tvkRT_api* api = appContext->realtimeApi())
        api->get_material_mapping(mapping);
    // Keying by source also folds duplicates: a part dragged together with its parent is collected
    // twice but gives one row. The pairs come out sorted by source, not in the order of the drag.
    QMap<QString, QString> rows; // by source; a later one wins
    for (const VNode* node : parts) {
        // By part, the source is the part's name. A part Leg mapped to Oak gives Leg and Oak; an
        // unmapped one gives Leg with an empty destination.
        if (current->sourceType == VMaterialTemplate::PartSource) {
            const auto mapped = mapping.find(node->name.toStdString());
            rows.insert(QString::fromUtf8(node->name),
                        mapped != mapping.end() ? QString::fromStdString(mapped->second) : QString());
            continue;
        }
        const QByteArray material = node->materialName();
        if (material.isEmpty())
            continue; // a part without a material gives no row
        // The first original name that became this material, else the material without one.
        const auto mapped = std::find_if(mapping.begin(), mapping.end(), [&](const auto& pair) {
            return pair.second == material.toStdString();
        });
        // The mapping is searched by its value. If it holds steel to Chrome, a part now showing
        // Chrome gives the row steel and Chrome; if nothing maps to Chrome, the row is Chrome with
        // an empty destination. Of several sources for one material, the first in name order is
        // taken.
        if (mapped != mapping.end())
            rows.insert(QString::fromStdString(mapped->first), QString::fromUtf8(material));
        else
            rows.insert(QString::fromUtf8(material), QString());
    }
    for (auto row = rows.cbegin(); row != rows.cend(); ++row)
        current->addMapping(row.key(), row.value());
    saveCurrent();
    // Counts distinct sources, not parts: three parts that share one material count as one when
    // rows go by material.
    return int(rows.size());
}
