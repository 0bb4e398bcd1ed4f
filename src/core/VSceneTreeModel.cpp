/*
 * Presents the live node tree to Qt views without copying it: an index carries its node as the
 * internal pointer, and rows are worked out from the scene's and the nodes' child lists on demand.
 * Going from node to index passes through holds() and rowOf(), which share the knownRows cache;
 * data requests go from index to node and into the static nodeData(). A structural change must
 * happen while its guard object lives, since the constructor sends Qt's begin call and the
 * destructor the matching end. While rebuildDepth is above zero the top level reads as empty and
 * no node counts as held.
 */
#include "VSceneTreeModel.h"

#include "tvkScene_manager.h"
#include "VFreeCamera.h"

#include <QIcon>

#include <algorithm>
#include <cstring>

namespace
{

const char* cameraIconPath(const VNode* node)
{
    // A viewset that matches kFreeCamera falls back to the plain camera icons.
    const bool viewset = node->isViewset() && node->name != kFreeCamera;
    if (node->isActiveCamera())
        return viewset ? ":/ui/project/viewset_icon_active.png"
                       : ":/ui/project/project_camera_icon_active.png";
    return viewset ? ":/ui/project/viewset_icon_inactive.png"
                   : ":/ui/project/project_camera_icon_inactive.png";
}

// False also for a node that is no animation or has no installer name, so callers then take their
// other icon.
bool installerIs(const VNode* node, const char* name)
{
    const VNode_animation* animation = VNode_animation::from(const_cast<VNode*>(node));
    const char* installer = animation ? animation->installerName() : nullptr;
    return installer && std::strcmp(installer, name) == 0;
}

// Translation, rotation and turntable-like animations. The camera icons are tried first, so a
// camera's animation never shows a linked icon.
const char* motionIconPath(const VNode* node, int kind)
{
    const bool cameraParent = node->parent && node->parent->type == NodeCamera;
    // A group id of -1 means the animation is not linked.
    const bool linked = node->animationGroupId() != -1;
    if (kind == DisplayTranslation) {
        if (cameraParent)
            return installerIs(node, "translation") ? ":/ui/project/animation_translation_icon.png"
                                                    : ":/ui/project/animation_camera_zoom_icon.png";
        return linked ? ":/ui/project/translation_linked.png" : ":/ui/project/tree_translation.png";
    }
    if (kind == DisplayRotation) {
        if (cameraParent)
            return installerIs(node, "orbit") ? ":/ui/project/animation_camera_orbit_icon.png"
                                              : ":/ui/project/animation_camera_inclination_icon.png";
        return linked ? ":/ui/project/rotation_linked.png" : ":/ui/project/tree_rotation.png";
    }
    // Reached by turntables and by DisplayOtherAnimation, which has no icon of its own.
    return linked ? ":/ui/project/turntable_linked.png" : ":/ui/project/tree_turntable.png";
}

} // namespace

VSceneTreeModel::VSceneTreeModel(const tvkScene_manager* manager, QObject* parent)
    : QAbstractItemModel(parent), scene(manager)
{
}

// ---------------------------------------------------------------- shape

const VNode* VSceneTreeModel::modelParent(const VNode* node)
{
    // A camera keeps the model root as its parent, yet its row is a top-level one.
    return node->type == NodeCamera ? nullptr : node->parent;
}

// Zero during a rebuild, which keeps topNode(), index() and the drag lookup away from node lists
// that are being replaced.
int VSceneTreeModel::topRowCount() const
{
    if (!scene || rebuildDepth > 0)
        return 0;
    return int(scene->top_nodes().size() + scene->camera_nodes().size());
}

const VNode* VSceneTreeModel::topNode(int row) const
{
    if (row < 0 || row >= topRowCount())
        return nullptr;
    const std::vector<VNode*>& tops = scene->top_nodes();
    // Cameras follow the model roots: with 3 roots, row 4 is camera_nodes()[1].
    return row < int(tops.size()) ? tops[row] : scene->camera_nodes()[row - tops.size()];
}

// Cached rows are hints that are checked against the live list, so inserts and moves need not
// update the cache. If A, B, C were cached as 0, 1, 2 and X is put in front, B's cached row 1 now
// holds A; the check fails and the siblings are scanned again.
int VSceneTreeModel::rowOf(const VNode* node) const
{
    const VNode* up = modelParent(node);
    const int count = up ? int(up->children.size()) : topRowCount();
    const auto nodeAtRow = [up, this](int row) { return up ? up->children[row] : topNode(row); };
    const auto known = [&]() {
        const auto found = knownRows.constFind(node);
        return found != knownRows.cend() && *found < count && nodeAtRow(*found) == node ? *found : -1;
    };
    if (const int row = known(); row >= 0)
        return row;
    // Caches all siblings at once, so asking for each of them in turn does not cost a scan per
    // node.
    for (int row = 0; row < count; ++row)
        knownRows.insert(nodeAtRow(row), row);
    // Still -1 when the node is missing from its parent's list, for example before it has been
    // attached.
    return known();
}

// Reads the node's type and parent, so a non-null pointer must refer to a live node; use
// nodeByDragIdentity() for a number that may be stale.
bool VSceneTreeModel::holds(const VNode* node) const
{
    if (!node || !scene || rebuildDepth > 0)
        return false;
    // Each node up to the top must be among its parent's rows, and the top among the top rows.
    for (const VNode* up = node; up; up = modelParent(up))
        if (rowOf(up) < 0)
            return false;
    return true;
}

QModelIndex VSceneTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (!parent.isValid()) {
        const VNode* node = topNode(row);
        return node ? createIndex(row, column, const_cast<VNode*>(node)) : QModelIndex();
    }
    const VNode* up = nodeAt(parent);
    // Only cells of the first column have children, the usual Qt tree convention; rowCount()
    // applies the same rule.
    if (!up || parent.column() != PartsColumn || row >= int(up->children.size()))
        return {};
    return createIndex(row, column, up->children[row]);
}

QModelIndex VSceneTreeModel::parent(const QModelIndex& child) const
{
    const VNode* node = nodeAt(child);
    const VNode* up = node ? modelParent(node) : nullptr;
    if (!up)
        return {};
    const int row = rowOf(up);
    // A parent index is given in PartsColumn even when the child is in the materials column, to
    // agree with index().
    return row < 0 ? QModelIndex() : createIndex(row, PartsColumn, const_cast<VNode*>(up));
}

int VSceneTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return topRowCount();
    const VNode* node = nodeAt(parent);
    return node && parent.column() == PartsColumn ? int(node->children.size()) : 0;
}

int VSceneTreeModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// The holds() check comes first, so rowOf() cannot return -1 below.
QModelIndex VSceneTreeModel::indexOf(const VNode* node, int column) const
{
    if (!holds(node))
        return {};
    return createIndex(rowOf(node), column, const_cast<VNode*>(node));
}

VNode* VSceneTreeModel::nodeAt(const QModelIndex& index)
{
    return index.isValid() ? static_cast<VNode*>(index.internalPointer()) : nullptr;
}

// ---------------------------------------------------------------- data

bool VSceneTreeModel::kindIsCheckable(int kind)
{
    switch (kind) {
    case DisplayGroup:
    case DisplayPart:
    case DisplayLight:
    case DisplayModel:
    case DisplayTranslation:
    case DisplayRotation:
    case DisplayTurntable:
    case DisplayFade:
    case DisplayCameraSwitch:
    case DisplayOtherAnimation:
        return true;
    default:
        return false;
    }
}

const char* VSceneTreeModel::iconPath(const VNode* node)
{
    if (!node)
        return "";
    const int kind = node->displayKind();
    switch (kind) {
    case DisplayGroup:
        return ":/ui/project/group.png";
    case DisplayPart:
        return ":/ui/project/geometry.png";
    case DisplayCamera:
        return cameraIconPath(node);
    case DisplayLight:
        return ":/ui/project/light.png";
    case DisplayModel:
        return ":/ui/project/model.png";
    case DisplayTranslation:
    case DisplayRotation:
    case DisplayTurntable:
    case DisplayOtherAnimation:
        return motionIconPath(node, kind);
    case DisplayFade:
        return ":/ui/project/animation_fade_icon.png";
    case DisplayCameraSwitch:
        // Stored without the slash after the colon.
        return ":ui/project/animation_switch_icon.png";
    // An empty string rather than null, which lets nodeData() read the first character without a
    // null check.
    default:
        return "";
    }
}

// Static and free of model state, so it works for a node that has no index. An unknown role, or a
// null node, gives an empty QVariant.
QVariant VSceneTreeModel::nodeData(const VNode* node, int column, int role)
{
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromUtf8(column == MaterialsColumn ? node->materialText() : node->name);
    case Qt::DecorationRole: {
        const char* path = iconPath(node);
        return column == PartsColumn && *path ? QVariant(QIcon(QString::fromLatin1(path))) : QVariant();
    }
    case Qt::CheckStateRole:
        if (column != PartsColumn || !kindIsCheckable(node->displayKind()))
            return {};
        // The box shows visibility, the reverse of the stored mark: hidden set means unchecked.
        return int(node->hidden ? Qt::Unchecked : Qt::Checked);
    case NodeRole:
        return QVariant::fromValue(const_cast<VNode*>(node));
    case NodeTypeRole:
        return node->type;
    case DisplayKindRole:
        return int(node->displayKind());
    case RowVisibleRole:
        return node->shown && !node->deleted;
    case HiddenRole:
        return node->hidden != 0;
    case DeletedRole:
        return node->deleted != 0;
    case ExpandedRole:
        return node->isExpanded();
    case CheckableRole:
        return kindIsCheckable(node->displayKind());
    case IconPathRole:
        return QString::fromLatin1(iconPath(node));
    case AnimationGroupRole:
        // The type is tested first, so other nodes report -1 without being asked for a group.
        return node->type == NodeAnimation ? node->animationGroupId() : -1;
    default:
        return {};
    }
}

QVariant VSceneTreeModel::data(const QModelIndex& index, int role) const
{
    return nodeData(nodeAt(index), index.column(), role);
}

QVariant VSceneTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == PartsColumn)
        return tr("Parts");
    if (section == MaterialsColumn)
        return tr("Materials");
    return {};
}

// The checkable flag only makes views draw the box. The model does not override setData(), so a
// click on the box changes nothing through it.
Qt::ItemFlags VSceneTreeModel::flags(const QModelIndex& index) const
{
    const VNode* node = nodeAt(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == PartsColumn && kindIsCheckable(node->displayKind()))
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// ---------------------------------------------------------------- drag identities

quint64 VSceneTreeModel::dragIdentity(const VNode* node)
{
    // Just the address as a number, so it means something only within this process and while the
    // node lives.
    return quint64(reinterpret_cast<quintptr>(node));
}

VNode* VSceneTreeModel::nodeByDragIdentity(quint64 identity) const
{
    // The number is compared with the live nodes, never followed.
    std::vector<const VNode*> pending;
    // Pushed last to first so that the stack yields the top row first; the children below are
    // reversed for the same reason. The walk therefore runs in display order, each node before its
    // children.
    for (int row = topRowCount() - 1; row >= 0; --row)
        pending.push_back(topNode(row));
    while (!pending.empty()) {
        const VNode* node = pending.back();
        pending.pop_back();
        if (dragIdentity(node) == identity)
            return const_cast<VNode*>(node);
        pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
    }
    return nullptr;
}

// ---------------------------------------------------------------- data changes

void VSceneTreeModel::announce(const VNode* node, int column, const QList<int>& roles)
{
    // Invalid for a node that is not held, so marks changed while a tree is being built or rebuilt
    // send no signal.
    const QModelIndex at = indexOf(node, column);
    if (at.isValid())
        emit dataChanged(at, at, roles);
}

void VSceneTreeModel::nameChanged(const VNode* node)
{
    announce(node, PartsColumn, {Qt::DisplayRole});
}

void VSceneTreeModel::materialChanged(const VNode* node)
{
    announce(node, MaterialsColumn, {Qt::DisplayRole});
}

void VSceneTreeModel::visibilityChanged(const VNode* node)
{
    // Both roles are derived from the hidden mark, so they are announced together.
    announce(node, PartsColumn, {Qt::CheckStateRole, HiddenRole});
}

void VSceneTreeModel::presenceChanged(const VNode* node)
{
    // A data change, not a row removal: a deleted or unshown node keeps its model row, and views
    // decide by RowVisibleRole whether to display it.
    announce(node, PartsColumn, {RowVisibleRole, DeletedRole});
}

void VSceneTreeModel::expansionChanged(const VNode* node)
{
    announce(node, PartsColumn, {ExpandedRole});
}

void VSceneTreeModel::lookChanged(const VNode* node)
{
    announce(node, PartsColumn, {Qt::DecorationRole, IconPathRole, DisplayKindRole, AnimationGroupRole});
}

// ---------------------------------------------------------------- structural changes

VSceneTreeModel::Insertion::Insertion(VSceneTreeModel* owner, const VNode* parent, int row)
{
    // Leaving model null here is what makes the destructor skip endInsertRows(), so begin and end
    // calls stay paired.
    if (!owner || owner->rebuildDepth > 0 || (parent && !owner->holds(parent)))
        return;
    model = owner;
    // A null parent gives an invalid index, which Qt takes as the top level; there the row counts
    // the model roots before the cameras.
    model->beginInsertRows(model->indexOf(parent), row, row);
}

VSceneTreeModel::Insertion::~Insertion()
{
    if (model)
        model->endInsertRows();
}

VSceneTreeModel::Removal::Removal(VSceneTreeModel* owner, const VNode* node)
{
    // holds() is false for null and during a rebuild, so neither needs a test of its own.
    if (!owner || !owner->holds(node))
        return;
    model = owner;
    // The row must be found while the node is still in its parent's list, so the guard has to be
    // made before the node is detached.
    const int row = model->rowOf(node);
    model->beginRemoveRows(model->indexOf(modelParent(node)), row, row);
    // The rows known of the nodes that go would only be checked and dropped later.
    model->knownRows.clear();
}

VSceneTreeModel::Removal::~Removal()
{
    if (model)
        model->endRemoveRows();
}

// Becomes a move, a removal or an insertion depending on which ends the model holds. A node coming
// from an unheld branch appears as new, and one going to an unheld parent disappears.
VSceneTreeModel::Move::Move(VSceneTreeModel* owner, const VNode* node, const VNode* newParent, int row)
{
    if (!owner || owner->rebuildDepth > 0 || !node)
        return;
    const bool from = owner->holds(node);
    const bool to = newParent ? owner->holds(newParent) : true;
    model = owner;
    if (from && to) {
        const QModelIndex source = model->indexOf(modelParent(node));
        const QModelIndex target = model->indexOf(newParent);
        const int sourceRow = model->rowOf(node);
        // Qt counts the place among the rows as they are before the move.
        const int destination = (source == target && row >= sourceRow) ? row + 1 : row;
        // Qt rejects a move onto the node's own place, so no begin call is made and kind stays
        // None.
        if (source == target && (destination == sourceRow || destination == sourceRow + 1)) {
            kind = None; // it stays where it is
            return;
        }
        // beginMoveRows() returns false for a move it cannot accept, such as one into the node's
        // own subtree; endMoveRows() must then not be called.
        kind = model->beginMoveRows(source, sourceRow, sourceRow, target, destination) ? Moved : None;
    } else if (from) {
        const int sourceRow = model->rowOf(node);
        model->beginRemoveRows(model->indexOf(modelParent(node)), sourceRow, sourceRow);
        kind = Removed;
    } else if (to) {
        model->beginInsertRows(model->indexOf(newParent), row, row);
        kind = Inserted;
    }
}

VSceneTreeModel::Move::~Move()
{
    // Follows the kind chosen in the constructor instead of asking holds() again, because the tree
    // has changed since then.
    switch (kind) {
    case Moved:
        model->endMoveRows();
        break;
    case Removed:
        model->endRemoveRows();
        break;
    case Inserted:
        model->endInsertRows();
        break;
    case None:
        break;
    }
}

VSceneTreeModel::Rebuild::Rebuild(VSceneTreeModel* owner) : model(owner)
{
    if (!model)
        return;
    // Only the outermost guard starts the reset: nested guards take the depth from 0 to 1 to 2 and
    // back, giving one reset in all. The depth rises before beginResetModel(), so listeners to
    // that signal already see an empty top level.
    if (model->rebuildDepth++ == 0) {
        model->beginResetModel();
        model->knownRows.clear();
    }
}

VSceneTreeModel::Rebuild::~Rebuild()
{
    // The depth falls to zero before endResetModel(), because views read the rows again during
    // that call and would otherwise find none.
    if (model && --model->rebuildDepth == 0) {
        // Drops entries keyed by nodes of the old tree, whose addresses may since have been
        // reused.
        model->knownRows.clear();
        model->endResetModel();
    }
}
