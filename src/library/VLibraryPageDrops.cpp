// What a library page takes from drags and the clipboard-like copy: scene materials dragged
// from the project's material list onto the materials list become library files, and a
// material copied from an entry (or from the scene) is pasted into the selected folder.
#include "VContext.h"
#include "VDragFormats.h"
#include "VFolderTreeWidget.h"
#include "VLibraryFolder.h"
#include "VLibraryListWidget.h"
#include "VLibraryPage.h"
#include "VLibraryPageKind.h"
#include "VMaterialLibrary.h"
#include "VMaterialLibraryItem.h"

#include <QDebug>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace
{

bool carriesSceneMaterials(const QMimeData* data)
{
    // The data may be null. Either format is enough, and only its presence is tested; the ids are
    // read at the drop.
    return data && (data->hasFormat(QLatin1String(VDragFormats::InprojectMaterialData)) ||
                    data->hasFormat(QLatin1String(VDragFormats::MultiInprojectMaterialData)));
}

// The dragged material ids; anything but a decimal number is left out.
QList<int> sceneMaterialIds(const QMimeData* data)
{
    QList<int> ids;
    const QStringList texts = VDragFormats::readStrings(data, VDragFormats::InprojectMaterialData,
                                                        VDragFormats::MultiInprojectMaterialData);
    for (const QString& text : texts) {
        int id = -1;
        // A bad id costs only itself and the rest of the drag still goes through. A negative
        // number is refused like text that does not parse, so -1 never gets into the list.
        if (VDragFormats::parseMaterialId(text, id) && id >= 0)
            ids << id;
        else
            qWarning().noquote() << QStringLiteral("Ignoring dropped material id: ") << text;
    }
    return ids;
}

} // namespace

void VLibraryPage::connectDrops()
{
    // What the list may take is decided here.
    listWidget->acceptDropsOnItems();
    connect(listWidget, &VLibraryListWidget::dragEnter, this, &VLibraryPage::dragEnter);
    connect(listWidget, &VLibraryListWidget::drop, this, &VLibraryPage::drop);
    connect(folderTree, &VFolderTreeWidget::dragEnter, this, &VLibraryPage::dragEnter);
    connect(folderTree, &VFolderTreeWidget::drop, this, &VLibraryPage::drop);
    if (kind == kMaterials)
        connect(listWidget, &VIconListWidget::copyItem, this, &VLibraryPage::copyMaterial);
}

bool VLibraryPage::takesSceneMaterials(const QMimeData* data) const
{
    // The list and the folder tree are connected to the same two slots, and sender() tells them
    // apart, so a drag over the tree is not taken. Outside a signal sender() is null, and the
    // answer is no as well.
    return kind == kMaterials && sender() == listWidget && carriesSceneMaterials(data);
}

void VLibraryPage::dragEnter(QDragEnterEvent* event)
{
    if (takesSceneMaterials(event->mimeData()))
        event->acceptProposedAction();
}

void VLibraryPage::drop(QDropEvent* event)
{
    if (!takesSceneMaterials(event->mimeData()))
        return;
    auto* materials = qobject_cast<VMaterialLibrary*>(library);
    const QList<int> ids = sceneMaterialIds(event->mimeData());
    // This comes before the event is accepted, so a drop without one usable id is not reported as
    // taken.
    if (!materials || ids.isEmpty())
        return;
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    // The target is the first selected folder, not the row under the cursor. Without a selection
    // null is passed on.
    VLibraryFolder* folder = selected.isEmpty() ? nullptr : VFolderTreeWidget::folderOf(selected.front());
    event->acceptProposedAction();
    materials->addSceneMaterials(ids, this, folder);
}

void VLibraryPage::copyMaterial(QListWidgetItem* row)
{
    if (kind != kMaterials)
        return;
    auto* item = qobject_cast<VMaterialLibraryItem*>(VLibraryListWidget::itemOf(row));
    // For a row that holds no material entry the cast gives null, and the id copied earlier stays
    // in place.
    if (!item)
        return;
    VContext::instance()->setCopiedMaterialId(item->materialId());
}

void VLibraryPage::pasteItem()
{
    const int copied = VContext::instance()->copiedMaterialId();
    const QList<QTreeWidgetItem*> selected = folderTree->selectedItems();
    // The value -1 stands for nothing copied. Unlike a drop, a paste needs exactly one selected
    // folder; with two selected it does nothing.
    if (copied == -1 || selected.size() != 1 || kind != kMaterials)
        return;
    VLibraryFolder* folder = VFolderTreeWidget::folderOf(selected.front());
    auto* materials = qobject_cast<VMaterialLibrary*>(library);
    if (!folder || folder->readOnly || !materials)
        return;
    // Nothing here clears the copied id, so the same material can be pasted again into another
    // folder.
    materials->addSceneMaterials({copied}, this, folder);
}
