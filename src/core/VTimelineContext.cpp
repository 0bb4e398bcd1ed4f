// The timeline context: construction, the bars and the selection.
#include "VTimelineContext.h"

#include "VContext.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

// The steady clock playback runs on by default, in milliseconds since it started.
std::function<qint64()> steadyClock()
{
    // The returned function outlives this call and may be copied, so the copies share one timer
    // that lives as long as they do.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    return [started] { return started->elapsed(); };
}

} // namespace

VTimelineContext::VTimelineContext(VContext* owner)
    : context(owner), root(new VFolderTimeline(tr("Root timeline"), this, nullptr)), timer(new QTimer(this)),
      catchUpTimer(new QTimer(this)), clock(steadyClock())
{
    // The member initialiser has already set 30 fps, which gives an interval of 33 ms.
    timer->setInterval(playbackInterval());
    connect(timer, &QTimer::timeout, this, &VTimelineContext::onPlaybackTimerTimeout);
    catchUpTimer->setSingleShot(true);
    catchUpTimer->setInterval(kCatchUpIntervalMs);
    connect(catchUpTimer, &QTimer::timeout, this, &VTimelineContext::catchUpSceneTime);
    if (context) {
        connect(context, &VContext::sceneUpdated, this, &VTimelineContext::sceneUpdated);
        // Loading only raises a flag; the next sceneUpdated() consumes it when it chooses which
        // time to set.
        connect(context, &VContext::newScene, this, [this] { sceneLoading = true; });
    }
}

VTimelineContext::~VTimelineContext()
{
    selected.clear();
    // Detached folders hang below no parent, so deleting the root would not reach them.
    qDeleteAll(detachedFolders);
    delete root;
}

void VTimelineContext::setClock(std::function<qint64()> milliseconds)
{
    clock = std::move(milliseconds);
}

float VTimelineContext::endTime() const
{
    return root->end().seconds();
}

int VTimelineContext::visibleAnimationCount() const
{
    return int(std::count_if(bars.keyBegin(), bars.keyEnd(),
                             [](const VNode_animation* node) { return !node->hidden; }));
}

// ---------------------------------------------------------------- bars

void VTimelineContext::addAnimation(VNode_animation* node)
{
    // Adding a node twice is harmless: the second call finds it in the map and returns.
    if (!node || node->deleted || bars.contains(node))
        return;
    // Only the active camera's animations are on the timeline.
    tvkScene_manager* scene = context ? context->sceneManager() : nullptr;
    // Animations whose parent is not a camera pass this test, and without a scene manager it is
    // skipped.
    if (scene && node->parent && node->parent->type == NodeCamera && node->parent != scene->active_camera())
        return;
    // A group of linked animations has one bar, its first node's.
    const int groupId = node->animationGroupId();
    // Group id -1 means unlinked, so such nodes are not compared. Of two nodes with group id 7,
    // the one added second gets no bar and no map entry.
    if (groupId != -1 && std::any_of(bars.keyBegin(), bars.keyEnd(), [groupId](const VNode_animation* other) {
            return other->animationGroupId() == groupId;
        }))
        return;
    auto* bar = new VAnimationTimeline(node, this);
    root->insertChild(bar);
    bars.insert(node, bar);
    // Announced last, when the bar is already in both the folder and the map.
    emit timelineAdded(node);
}

void VTimelineContext::removeAnimation(VNode_animation* node, bool notify)
{
    // Emptied even for a node without a bar, because the selection holds bare pointers and may
    // include the bar deleted below.
    selected.clear();
    emit timelineSelectionChanged();
    if (VAnimationTimeline* bar = bars.value(node)) {
        if (VFolderTimeline* folder = bar->parent())
            folder->removeChild(bar);
        // Folder and map let go of the bar before the delete, so neither is left with a dangling
        // pointer.
        bars.remove(node);
        delete bar;
        if (notify && removals)
            emit timelineDeleted(node);
        // Losing the bar can shorten the timeline. With the time at 8 s and the end now at 5 s,
        // the time moves to 5 s and the work area is asked to end there too.
        if (current > endTime()) {
            const float end = endTime();
            setCurrentSec(end);
            setWorkAreaEnd(end);
        }
    }
    if (visibleAnimationCount() == 0)
        stopPlayback();
}

void VTimelineContext::onRemoveTimeline(VTimeline* a, VFolderTimeline* parent)
{
    // The depth counts nested calls, since taking an emptied folder out of its parent can bring
    // control back here for that parent. Only the outermost call frees the folders.
    ++removalDepth;
    emit removeTimeline(a, parent);
    VFolderTimeline* above = parent->parent();
    if (parent->childCount() == 0 && above) {
        // The root has no parent, so it stays even when it is empty.
        above->removeChild(parent);
        detachedFolders.append(parent);
    }
    // The views hold the detached folders until the whole cascade has been announced.
    if (--removalDepth == 0) {
        // The member list is emptied before the deletes, so neither a later cascade nor the
        // destructor can free the same folder again.
        const QList<VFolderTimeline*> folders = std::exchange(detachedFolders, {});
        qDeleteAll(folders);
    }
}

void VTimelineContext::clear()
{
    stopPlayback();
    // Listeners hear this while the bars still exist; the map, the selection and the bars
    // themselves go afterwards.
    emit clearTimeline();
    bars.clear();
    // No selection entry may outlive its bar.
    const bool hadSelection = !selected.isEmpty();
    selected.clear();
    root->clearChildren();
    if (hadSelection)
        emit timelineSelectionChanged();
}

void VTimelineContext::rebuild(const std::vector<VNode_animation*>& nodes)
{
    clear();
    for (VNode_animation* node : nodes)
        addAnimation(node);
}

void VTimelineContext::updateTimeline(VNode_animation* node)
{
    if (VAnimationTimeline* bar = bars.value(node))
        emit timelineChanged(bar);
}

void VTimelineContext::renameAnimation(VNode_animation* node, const QString& name)
{
    if (!node || name.simplified().isEmpty())
        return;
    if (VUndo* undo = context ? context->undo() : nullptr)
        if (VUndo_elem* element = undo->push(UndoRename, 0, node)) {
            // The old name must be stored before the rename below. A repeated rename of the same
            // node in the same undo group fills a scratch element instead, so A to B to C is
            // undone straight to A.
            element->node = node;
            element->text = node->displayName();
        }
    node->rename(name.toUtf8());
    updateTimeline(node);
    emit animationNameUpdated(node);
}

// ---------------------------------------------------------------- selection

void VTimelineContext::clearSelection()
{
    selected.clear();
    emit timelineSelectionChanged();
}

void VTimelineContext::replaceSelection(const QList<VTimeline*>& timelines)
{
    selected.clear();
    // Listeners are told twice: once with the selection empty, once with the new bars in it.
    emit timelineSelectionChanged();
    selected = timelines;
    emit timelineSelectionChanged();
}

void VTimelineContext::setSelectedTimelines(const QList<VTimeline*>& timelines)
{
    replaceSelection(timelines);
}

void VTimelineContext::setSelectedTimeline(VTimeline* timeline)
{
    // A null bar gives an empty selection, not a selection with a null entry.
    replaceSelection(timeline ? QList<VTimeline*>{timeline} : QList<VTimeline*>{});
}

void VTimelineContext::setSelectedAnimations(const QList<VNode_animation*>& nodes)
{
    if (nodes.isEmpty()) {
        clearSelection();
        return;
    }
    QList<VTimeline*> timelines;
    // A linked animation shown by another node's bar is not a key of the map, so it also yields a
    // null entry.
    for (VNode_animation* node : nodes)
        timelines.append(bars.value(node));
    replaceSelection(timelines);
}

QList<VNode_animation*> VTimelineContext::selectedAnimations() const
{
    QList<VNode_animation*> nodes;
    for (const VTimeline* timeline : selected)
        if (VNode_animation* node = timeline ? timeline->animationNode() : nullptr)
            nodes.append(node);
    return nodes;
}
