/*
 * Turns drag events over the realtime view into temporary material edits and, on release, into
 * lasting edits or file events posted to the window. dragEnter clears the per-drag state, dragMove
 * reads the data and previews it on the object under the cursor, and dragLeave or drop settles
 * what is left. The handlers are tied together by previewDepth: a preview that records an undo
 * step raises it, and takeBackPreviews undoes exactly that many steps. A new kind of preview must
 * therefore record its step before editing and count it. Cloud links add a second stage, because
 * their file may arrive long after the link was first seen.
 */
#include "VMainWindowDrops.h"

#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VContext.h"
#include "VDragAndDropDialog.h"
#include "VDragFormats.h"
#include "VFileEvents.h"
#include "VGuiHelpers.h"
#include "VNode.h"
#include "VRenderContext.h"
#include "VSystemHelpers.h"
#include "VUndo.h"
#include "library/VLibraryContext.h"
#include "tvkMaterial_manager.h"
#include "tvkScene_manager.h"

#include "tvkRT_api.h"
#include "render_api/tvkRT_material_file.h"
#include "tvkRT_pick.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"
#include "scene/tvk_material.h"

#include <QApplication>
#include <QCursor>
#include <QDataStream>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsView>
#include <QMenu>
#include <QMimeData>
#include <QWidget>

namespace
{

const QString kUriList = QStringLiteral("text/uri-list");
// Flags of the copies a cloud material preview makes of a loaded material.
constexpr int kCopyFlags = 32;

// An empty path is what a URL without a local file yields, so it is refused before the disk is
// asked. Directories are refused too.
bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

VMainWindowDrops::VMainWindowDrops(VContext* context, QWidget* window)
    : QObject(window), context(context), window(window)
{
    cursorPosition = [] { return QCursor::pos(); };
    // Asks the window system for the keys held at this moment; the state Qt keeps from the last
    // input event can be stale during a drag.
    keyboardModifiers = [] { return QApplication::queryKeyboardModifiers(); };
    runDialog = [](VDragAndDropDialog& dialog) {
        dialog.exec();
        return dialog.chosenType();
    };
    runMenu = [](QMenu& menu, const QPoint& at) { return menu.exec(at); };
}

VMainWindowDrops::~VMainWindowDrops() = default;

// ---------------------------------------------------------------- classification

QString VMainWindowDrops::dropSuffix(const QString& path)
{
    // For "Gear.PRT.3" QFileInfo would report "3", so the lower-cased name is searched for ".prt."
    // first and gives "prt". Plain "gear.prt" has no dot after the suffix, falls through to the
    // last line and gives "prt" as well.
    const QFileInfo info(path);
    const QString name = info.fileName().toLower();
    if (name.contains(QLatin1String(".prt.")))
        return QStringLiteral("prt");
    if (name.contains(QLatin1String(".asm.")))
        return QStringLiteral("asm");
    return info.suffix().toLower();
}

// Whole entries are compared, so "jp" does not match "*.jpg". The comparison is case-sensitive and
// does not trim: the list needs lower-case patterns with no spaces around the semicolons.
bool VMainWindowDrops::listNamesSuffix(const QString& list, const QString& suffix)
{
    // A file without an extension would otherwise be looked up as "*.".
    if (suffix.isEmpty())
        return false;
    // "*.prt.*" names the versioned files of a suffix ("gear.prt.3" has the suffix "prt").
    const QString wanted = QLatin1String("*.") + suffix;
    const QString versioned = wanted + QLatin1String(".*");
    const QStringList entries = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return entries.contains(wanted) || entries.contains(versioned);
}

// The disk is not touched, so a path that does not exist still gets a kind. Without a context both
// lists are out of reach and only "vsp" is recognised.
VMainWindowDrops::FileKind VMainWindowDrops::fileKind(const QString& path) const
{
    const QString suffix = dropSuffix(path);
    VLibraryContext* library = context ? context->library() : nullptr;
    if (context && listNamesSuffix(context->modelFileFilter(), suffix))
        return FileKind::Model;
    if (suffix == QLatin1String("vsp"))
        return FileKind::Package;
    if (library && listNamesSuffix(library->environmentFilter, suffix))
        return FileKind::Environment;
    if (library && listNamesSuffix(library->textureFilter, suffix))
        return FileKind::Texture;
    return FileKind::None;
}

bool VMainWindowDrops::isListedFile(const QString& path) const
{
    return isFile(path) && fileKind(path) != FileKind::None;
}

QString VMainWindowDrops::parameterMenuText(const QString& name)
{
    // Empty parts are kept, so "a__b" splits into "a", "" and "b" and comes back as "A  B" with
    // two spaces. The emptiness test below keeps part[0] from reading past an empty string.
    QStringList parts = name.split(QLatin1Char('_'));
    for (QString& part : parts)
        if (!part.isEmpty())
            part[0] = part[0].toUpper();
    return parts.join(QLatin1Char(' '));
}

// ---------------------------------------------------------------- reading drags

TvkLoftBay::ObjectManager* VMainWindowDrops::objectManager() const
{
    VCloudPlugin* plugin = context ? context->cloudPlugin() : nullptr;
    return plugin ? plugin->objectManager() : nullptr;
}

// A true result also proves that objectManager() is not null; dragMove and dropUrl rely on this
// when they call requestObject without checking. The empty-scheme test keeps a URL without a
// scheme from matching an empty link scheme.
bool VMainWindowDrops::isCloudLink(const QUrl& url) const
{
    TvkLoftBay::ObjectManager* manager = objectManager();
    return manager && !url.scheme().isEmpty() && url.scheme() == manager->linkScheme();
}

bool VMainWindowDrops::readVColor(const QMimeData* data, VColor& color, QString& name)
{
    QDataStream stream(data->data(QLatin1String(VDragFormats::VColorData)));
    // The byte layout of streamed Qt types depends on this version, so the side that writes the
    // data has to use the same one.
    stream.setVersion(QDataStream::Qt_4_8);
    VColor read;
    stream >> read;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The caller's colour is written only after a complete read. The name is optional: data that
    // ends after the colour still succeeds, with an empty name.
    color = read;
    QString readName;
    name = VDragFormats::readString(stream, readName) ? readName : QString();
    return true;
}

VMainWindowDrops::DragContent VMainWindowDrops::readDrag(const QMimeData* data, const QList<QUrl>& urls)
{
    // The first format that matches decides and the later ones are not looked at, even if the
    // matching one turns out to be empty. A drag that matches nothing leaves an empty path and
    // isColor false.
    DragContent content;
    if (data->hasFormat(QLatin1String(VDragFormats::TextureData))) {
        const QStringList paths =
            VDragFormats::decodeStrings(data->data(QLatin1String(VDragFormats::TextureData)));
        if (!paths.isEmpty())
            content.path = paths.front();
    } else if (data->hasFormat(kUriList)) {
        // Only the first URL counts here. A cloud link has no local file, so it leaves the path
        // empty and dragMove handles it separately.
        if (!urls.isEmpty())
            content.path = urls.front().toLocalFile();
    } else if (data->hasColor()) {
        content.color = VColor(qvariant_cast<QColor>(data->colorData()));
        content.isColor = true;
    } else if (data->hasFormat(QLatin1String(VDragFormats::VColorData))) {
        content.isColor = readVColor(data, content.color, content.colorName);
    }
    return content;
}

bool VMainWindowDrops::canAcceptDrop(const QMimeData* data) const
{
    return canAcceptDrop(data, readUrls(data));
}

bool VMainWindowDrops::canAcceptDrop(const QMimeData* data, const QList<QUrl>& urls) const
{
    if (!offersDropData(data))
        return false;
    // Once URLs or text are present, they alone decide, and one usable entry is enough. The other
    // formats are accepted on their presence, without decoding them.
    if (data->hasUrls() || data->hasText()) {
        for (const QUrl& url : urls)
            if (isCloudLink(url) || isListedFile(url.toLocalFile()))
                return true;
        return false;
    }
    return true;
}

// The null test matters because the public canAcceptDrop calls this before offersDropData has
// looked at the pointer.
QList<QUrl> VMainWindowDrops::readUrls(const QMimeData* data)
{
    return data && (data->hasUrls() || data->hasText()) ? urlsFromMimeData(data) : QList<QUrl>();
}

QList<QUrl> VMainWindowDrops::offeredUrls(const QMimeData* data)
{
    // The cache is recognised by the address of the data only. A later drag could reuse that
    // address, which is why enter, leave and drop all call forgetOfferedUrls.
    if (data != dragUrlsData || dragUrls.isEmpty()) {
        dragUrls = readUrls(data);
        dragUrlsData = data;
    }
    return dragUrls;
}

void VMainWindowDrops::forgetOfferedUrls()
{
    dragUrls.clear();
    dragUrlsData = nullptr;
}

bool VMainWindowDrops::offersDropData(const QMimeData* data)
{
    return data &&
           (data->hasUrls() || data->hasText() || data->hasFormat(QLatin1String(VDragFormats::TextureData)) ||
            data->hasColor() || data->hasFormat(QLatin1String(VDragFormats::VColorData)));
}

// Picking and node_at_pixel both get this position. Without a view the global position is returned
// unchanged.
QPoint VMainWindowDrops::viewPosition(const QWidget* view) const
{
    const QPoint global = cursorPosition();
    // The realtime view shows the image in a graphics scene whose points are the image's
    // pixels; a view larger than the image centres it, so a point of the view is no pixel.
    if (const auto* graphics = qobject_cast<const QGraphicsView*>(view))
        return graphics->mapToScene(graphics->viewport()->mapFromGlobal(global)).toPoint();
    return view ? view->mapFromGlobal(global) : global;
}

// ---------------------------------------------------------------- previews

void VMainWindowDrops::takeBackPreviews()
{
    // Each counted step is undone once, newest first. The count drops to zero even without an undo
    // stack, so the loop always ends.
    VUndo* undo = context->undo();
    while (previewDepth > 0) {
        if (undo)
            undo->undo();
        --previewDepth;
    }
}

void VMainWindowDrops::waitAndTakeBackPreviews()
{
    // Leaves early so that moves over the empty background do not wait for the render thread each
    // time.
    if (previewDepth <= 0)
        return;
    // The render thread first takes the preview commands still queued.
    if (tvkRT_api* api = context->realtimeApi())
        api->wait_for_commands();
    takeBackPreviews();
}

void VMainWindowDrops::previewOnNode(VNode* node, const DragContent& content)
{
    tvkMaterial_manager* manager = context->materialManager();
    if (!manager)
        return;
    // The order matters: the current material is remembered for dragLeave to restore, the node's
    // material becomes the edited one, and its state is recorded before anything below changes it.
    manager->remember_material(node->materialId);
    manager->edit_material(node->materialId, -1);
    // Only a recorded step is counted, so taking back never reaches an older change.
    if (manager->push_material_undo())
        ++previewDepth;
    if (content.isColor) {
        // A dragged colour previews on the first colour parameter; a material without one stays
        // unchanged, though its step is still recorded.
        const std::vector<tvkShader_edit_parm*> colors = manager->color_parameters();
        if (!colors.empty()) {
            const VColor::RGB rgb = content.color.getRGB();
            manager->set_color(colors.front()->name, rgb.r, rgb.g, rgb.b, content.colorName);
        }
    } else {
        if (manager->color_map.procedural) {
            manager->color_map.procedural = false;
            manager->color_map.enabled = false;
            manager->rebuild_composite();
        }
        // A drag without a local image (a cloud link still downloading, or a list whose first
        // file is no image) changes no map: the step only records the material, so a later
        // cloud preview on it is taken back too, and no broken map stays after a drop.
        if (!content.path.isEmpty() && fileKind(content.path) == FileKind::Texture) {
            load_texture_map_image(&manager->color_map, content.path, context, true);
            manager->color_map.enabled = true;
        }
    }
    manager->rebuild_composite();
    // dragMove compares against this node to avoid previewing again on every mouse move.
    previewNodeObject = node;
    context->setDropHint(0);
}

// ---------------------------------------------------------------- drag events

void VMainWindowDrops::dragEnter(QDragEnterEvent* event, const QWidget*)
{
    // The count restarts without undoing anything. A colour drop can leave its preview applied as
    // the final result, and that step must now stay in the undo history.
    previewDepth = 0;
    previewNodeObject = nullptr;
    cloudPreviewMaterial = -1;
    // Forgetting the path makes previewMaterialFile read the file again for the new drag, even if
    // it is the same one.
    cloudMaterialFile.clear();
    cloudMaterialId = -1;
    forgetOfferedUrls();
    // Qt sends no move to a widget that refused the enter, so the enter goes by the kinds of
    // data offered and each move decides on the data itself (canAcceptDrop). The files of a
    // drag from another program are read on the first move that can read them; one read
    // failing on a busy machine must not refuse the whole stay over the view.
    if (!context->fileDialogOpen() && offersDropData(event->mimeData())) {
        // Only an accepted enter is followed by a leave or a drop that clears the flag.
        context->setDragPreviewActive(true);
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void VMainWindowDrops::dragMove(QDragMoveEvent* event, const QWidget* view)
{
    const QMimeData* data = event->mimeData();
    const QList<QUrl> urls = offeredUrls(data);
    if (!canAcceptDrop(data, urls)) {
        event->ignore();
        return;
    }
    const QPoint position = viewPosition(view);
    const DragContent content = readDrag(data, urls);

    bool cloudLinkFound = false;
    if (data->hasUrls() || data->hasText()) {
        int cloudLinks = 0;
        QUrl lastLink;
        for (const QUrl& url : urls)
            if (isCloudLink(url)) {
                ++cloudLinks;
                lastLink = url;
            }
        // source() is set only for drags that start inside this application. Their cloud links are
        // accepted without a request or a preview.
        if (cloudLinks > 0 && event->source()) {
            event->acceptProposedAction();
            return;
        }
        // Moves arrive continuously, so a link is requested only when it differs from the one
        // already held. With two or more links none is requested.
        if (cloudLinks == 1 && lastLink != cloudLink) {
            cloudLink = lastLink;
            objectManager()->requestObject(lastLink, QString());
        }
        cloudLinkFound = cloudLinks > 0;
    }

    // On a drop these kinds become file events that do not depend on the object under the cursor,
    // so there is nothing to preview on it.
    if (!content.isColor && isFile(content.path)) {
        const FileKind kind = fileKind(content.path);
        if (kind == FileKind::Model || kind == FileKind::Package || kind == FileKind::Environment) {
            event->acceptProposedAction();
            return;
        }
    }

    tvkScene_manager* scene = context->sceneManager();
    VNode* node = scene ? scene->node_at_pixel(position.x(), position.y()) : nullptr;
    if (node) {
        // Materials are compared, not nodes: moving between two objects that share material 7
        // keeps the existing preview. The early return also skips the cloud step at the end.
        if (previewNodeObject && previewNodeObject->materialId == node->materialId) {
            event->acceptProposedAction();
            return;
        }
        // The old preview goes before the new one is recorded; otherwise the undo steps of several
        // objects would pile up during one drag.
        if (previewNodeObject)
            waitAndTakeBackPreviews();
        previewOnNode(node, content);
        event->acceptProposedAction();
    } else {
        // Over the background the last object gets its material back. A local file can still be
        // dropped there, and dropTexture then uses an image as backplate.
        waitAndTakeBackPreviews();
        previewNodeObject = nullptr;
        if (!content.path.isEmpty()) {
            context->setDropHint(2);
            event->acceptProposedAction();
        } else {
            event->ignore();
        }
    }

    // A lone cloud link has no local path, so the background branch above has ignored the event.
    // Accepting it again here keeps the link droppable anywhere in the view.
    if (cloudLinkFound) {
        previewCloudObject(position);
        event->acceptProposedAction();
    }
}

void VMainWindowDrops::dragLeave(QDragLeaveEvent* event, const QWidget*)
{
    event->ignore();
    forgetOfferedUrls();
    // The undo steps are taken back before the remembered material is restored below, so the
    // editor does not return while preview edits are still in place.
    takeBackPreviews();
    previewNodeObject = nullptr;
    context->setDropHint(0);
    context->setDragPreviewActive(false);
    if (tvkMaterial_manager* manager = context->materialManager()) {
        manager->restore_previous_material();
        emit manager->refreshMaterial(manager->material());
    }
    resetCloudDrag(true);
}

void VMainWindowDrops::refreshEditors()
{
    if (tvkMaterial_manager* manager = context->materialManager()) {
        manager->clear_material_history();
        emit manager->refreshMaterial(manager->material());
    }
}

// Qt takes ownership of a posted event, so it must be created with new. It is delivered from the
// event loop later, which lets the drop finish before the file is loaded.
void VMainWindowDrops::post(QEvent* event)
{
    QCoreApplication::postEvent(window, event);
}

void VMainWindowDrops::drop(QDropEvent* event, const QWidget* view)
{
    // The drop reads the data itself, as the program it comes from expects.
    forgetOfferedUrls();
    context->setDropHint(0);
    context->setDragPreviewActive(false);
    const QMimeData* data = event->mimeData();

    QList<QUrl> urls;
    if (data->hasFormat(QLatin1String(VDragFormats::TextureData))) {
        const QStringList paths =
            VDragFormats::decodeStrings(data->data(QLatin1String(VDragFormats::TextureData)));
        // An empty list becomes a URL without a path, which dropUrl refuses, so the event ends up
        // ignored.
        urls << QUrl::fromLocalFile(paths.isEmpty() ? QString() : paths.front());
    } else if (dropColorData(event)) {
        return;
    } else if (data->hasUrls() || data->hasText()) {
        urls = urlsFromMimeData(data);
    } else {
        event->ignore();
        return;
    }
    // The first URL that can be used ends the drop. With "notes.txt" and "wood.png", where only
    // png is listed, the first is passed over and the second applied. A cloud link whose file is
    // not ready also counts as not used.
    for (const QUrl& url : urls)
        if (dropUrl(url, event, view))
            return;
    event->ignore();
}

// False means the drag carries no readable colour and the caller should try URLs. True means the
// event is settled, including the cases where it was ignored.
bool VMainWindowDrops::dropColorData(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    QString colorName;
    // The colour goes into a member because hoverColorMenu needs it while the menu is open.
    if (data->hasColor())
        dropColorValue = VColor(qvariant_cast<QColor>(data->colorData()));
    else if (!data->hasFormat(QLatin1String(VDragFormats::VColorData)) ||
             !readVColor(data, dropColorValue, colorName))
        return false;

    tvkMaterial_manager* manager = context->materialManager();
    if (!manager) {
        event->ignore();
        return true;
    }
    const std::vector<tvkShader_edit_parm*> colors = manager->color_parameters();
    // Without Alt, or with fewer than two colour parameters, this block is skipped and the preview
    // from the last move stays as the result of the drop.
    if (colors.size() >= 2 && (event->modifiers() & Qt::AltModifier)) {
        context->setDragPreviewActive(true);
        QMenu menu(tr("Color"), window);
        connect(&menu, &QMenu::hovered, this, &VMainWindowDrops::hoverColorMenu);
        for (const tvkShader_edit_parm* parameter : colors) {
            const QString name = QString::fromUtf8(parameter->name);
            QAction* action = menu.addAction(API::tr(parameterMenuText(name).toLocal8Bit().constData()));
            // The visible text is reformatted and translated, so the raw parameter name travels in
            // the action's data for set_color.
            action->setData(name);
        }
        // The move's preview is removed first, so the menu starts from the unchanged material.
        // While the menu runs its own event loop, each hovered entry adds its preview through
        // hoverColorMenu.
        takeBackPreviews();
        QAction* chosen = runMenu(menu, cursorPosition());
        context->setDragPreviewActive(false);
        if (!chosen) {
            takeBackPreviews();
            event->ignore();
            manager->restore_previous_material();
            return true;
        }
        // The chosen entry is applied alone, whatever the menu last previewed.
        takeBackPreviews();
        const VColor::RGB rgb = dropColorValue.getRGB();
        // This step is deliberately not added to previewDepth: it is the lasting change, and
        // counting it would let a later take-back remove it.
        manager->push_material_undo();
        manager->set_color(chosen->data().toString().toLocal8Bit().constData(), rgb.r, rgb.g, rgb.b,
                           colorName);
        manager->rebuild_composite();
    }
    event->acceptProposedAction();
    refreshEditors();
    return true;
}

// Drops the references without aborting the transfer or deleting the shared object; resetCloudDrag
// does the abort when one is wanted.
void VMainWindowDrops::forgetCloudDrag()
{
    cloudShared = nullptr;
    cloudLink.clear();
    cloudLocalFile.clear();
    cloudThumbnail = QPixmap();
    QApplication::restoreOverrideCursor();
    window->unsetCursor();
}

bool VMainWindowDrops::dropUrl(const QUrl& url, QDropEvent* event, const QWidget* view)
{
    QString path = url.toLocalFile();
    if (isCloudLink(url)) {
        if (url == cloudLink) {
            // Without a shared object the state counts as 0, which takes the branch that only
            // forgets the drag.
            const int state = cloudShared ? cloudShared->state() : 0;
            if (state == 2 || state == 5) {
                // The path has to be copied first, because resetCloudDrag clears cloudLocalFile.
                path = cloudLocalFile;
                resetCloudDrag(true);
            } else {
                forgetCloudDrag();
            }
        } else {
            // This link was not the one requested during the moves, so it is requested now. Its
            // path is still empty and the function returns false below.
            objectManager()->requestObject(url, QString());
        }
    }
    if (!isFile(path))
        return false;
    // The events are handled later, so the path must not depend on the working directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    switch (fileKind(absolute)) {
    case FileKind::Model:
        // A dropped scene is imported like a model: it joins the open scene.
        post(new VImportFileEvent(absolute));
        break;
    case FileKind::Package:
        post(new VBundleFileEvent(absolute));
        break;
    case FileKind::Environment:
        post(new VEnvironmentFileEvent(absolute));
        break;
    case FileKind::Texture:
        // dropTexture accepts or ignores the event itself, hence the return that bypasses the
        // common accept below.
        dropTexture(absolute, event, view);
        return true;
    case FileKind::None:
        return false;
    }
    event->acceptProposedAction();
    return true;
}

void VMainWindowDrops::dropTexture(const QString& path, QDropEvent* event, const QWidget* view)
{
    const QPoint position = viewPosition(view);
    tvkRT_api* api = context->realtimeApi();
    tvkRT_pick pick;
    // Only whether something was hit matters here; the pick result is not read. Without a realtime
    // API this counts as a miss and the image becomes the backplate.
    const bool hit = api && api->pick(position.x(), position.y(), &pick);
    takeBackPreviews();
    previewNodeObject = nullptr;
    if (!hit) {
        if (VRenderContext* render = context->renderContext())
            render->setBackplate(path);
        event->acceptProposedAction();
        return;
    }
    tvkMaterial_manager* manager = context->materialManager();
    if (!manager) {
        event->ignore();
        return;
    }
    // A drop that no move announced: the texture still goes to the object under the cursor.
    tvkScene_manager* scene = context->sceneManager();
    if (VNode* node = scene ? scene->node_at_pixel(position.x(), position.y()) : nullptr)
        if (manager->material_id() != node->materialId)
            manager->edit_material(node->materialId, -1);

    // drop() cleared this flag, and it is raised again only while the dialog is open. The inner
    // scope destroys the dialog before the texture is applied.
    context->setDragPreviewActive(true);
    int type = VDragAndDropDialog::Cancelled;
    {
        VDragAndDropDialog dialog(path, position, context, window);
        dialog.move(cursorPosition() + QPoint(10, 10));
        type = runDialog(dialog);
    }
    context->setDragPreviewActive(false);
    applyChosenTexture(type, path, position);
    refreshEditors();
    event->acceptProposedAction();
}

void VMainWindowDrops::applyChosenTexture(int type, const QString& path, QPoint position)
{
    tvkMaterial_manager* manager = context->materialManager();
    // slotOf decides between three outcomes: a slot means a texture map, no slot with Label means
    // a label at the drop position, and anything else, such as Cancelled, changes nothing.
    if (tvkMaterial_texture* slot = VDragAndDropDialog::slotOf(context, type)) {
        // Recorded before the slot is touched and not counted as a preview, so one user undo
        // reverts the whole map change.
        manager->push_material_undo();
        if (slot->procedural) {
            slot->procedural = false;
            slot->enabled = false;
            manager->rebuild_composite();
        }
        load_texture_map_image(slot, path, context, true);
        slot->enabled = true;
        slot->procedural = false;
        manager->sync_texture_placement(slot);
        manager->rebuild_composite();
    } else if (type == VDragAndDropDialog::Label) {
        VDragAndDropDialog::addLabel(context, path, position, true);
    } else {
        takeBackPreviews();
        previewNodeObject = nullptr;
    }
}

void VMainWindowDrops::hoverColorMenu(QAction* action)
{
    tvkMaterial_manager* manager = context->materialManager();
    if (!manager || !action)
        return;
    // The previous entry's preview is undone before the next is recorded. Hovering three entries
    // takes the depth through 1, 0, 1, 0, 1, so at most one step is pending.
    takeBackPreviews();
    if (manager->push_material_undo())
        ++previewDepth;
    const VColor::RGB rgb = dropColorValue.getRGB();
    manager->set_color(action->data().toString().toLocal8Bit().constData(), rgb.r, rgb.g, rgb.b, QString());
    manager->rebuild_composite();
}

// ---------------------------------------------------------------- cloud links

void VMainWindowDrops::previewCloudObject(QPoint position)
{
    // Until a downloaded file has been set and exists on disk there is nothing to show, so this
    // can be called at any point of a cloud drag.
    if (!isFile(cloudLocalFile))
        return;
    tvkRT_api* api = context->realtimeApi();
    tvkMaterial_manager* manager = context->materialManager();
    if (!api || !manager)
        return;
    if (dropSuffix(cloudLocalFile) == QLatin1String("mtl"))
        previewMaterialFile(cloudLocalFile, position);
    else if (fileKind(cloudLocalFile) == FileKind::Texture) {
        // This branch edits the manager's current material and records no step of its own; it
        // relies on the one previewOnNode pushed.
        tvkRT_pick pick;
        if (!api->pick(position.x(), position.y(), &pick))
            return;
        load_texture_map_image(&manager->color_map, cloudLocalFile, context, true);
        manager->color_map.enabled = true;
        manager->color_map.procedural = false;
        manager->sync_texture_placement(&manager->color_map);
        manager->rebuild_composite();
    }
}

void VMainWindowDrops::previewMaterialFile(const QString& path, QPoint position)
{
    tvkRT_api* api = context->realtimeApi();
    VUndo* undo = context->undo();
    tvkScene_manager* scene = context->sceneManager();
    // Read once per drag: every read adds the file's materials to the scene again.
    if (path != cloudMaterialFile) {
        const tvkRT_material_file* file = api->load_material_file(QFile::encodeName(path).constData());
        const tvkMaterial* loaded = file && file->first ? file->first->material : nullptr;
        // The path is stored even when loading fails, with id -1, so an unreadable file is not
        // tried again on every move.
        cloudMaterialFile = path;
        cloudMaterialId = loaded ? loaded->id : -1;
    }
    // A local copy, because the modifier keys may replace it with a clone's id while the cached id
    // keeps naming the loaded material.
    int id = cloudMaterialId;
    if (id == -1 || !undo || !scene)
        return;
    // The assignment is one more preview step: the drag takes it back with the others when it
    // moves to another object or to the background, or leaves.
    VNode* node = scene->node_at_pixel(position.x(), position.y());
    if (!node) {
        // Cleared so that coming back to an object assigns the material anew.
        cloudPreviewMaterial = -1;
        return;
    }
    if (node->materialId == cloudPreviewMaterial)
        return;
    const Qt::KeyboardModifiers modifiers = keyboardModifiers();
    const bool keepTextures = modifiers & Qt::AltModifier;
    const bool keepLabels = modifiers & Qt::ControlModifier;
    // Alt carries over the object's textures and Control its labels. They go into a clone, so the
    // loaded material stays as it was for the next object.
    if (keepTextures || keepLabels) {
        if (tvkMaterial* material = tvk_material_get(api->scene(), id)) {
            if (char* name = tvk_material_create_unique_name_for_copy(api->scene(), material, kCopyFlags)) {
                if (tvkMaterial* clone = tvk_material_clone(api->scene(), material, name, kCopyFlags))
                    material = clone;
                tvk_free(name);
            }
            // A separate manager does the copying, which leaves the main manager on the material
            // it is editing.
            tvkMaterial_manager copier(context, api);
            copier.edit_material(material->id, -1);
            copier.copy_maps_from(node->materialId, keepTextures, keepLabels);
            copier.rebuild_composite();
            copier.release_edits();
            id = material->id;
        }
    }
    cloudPreviewMaterial = id;
    // The assignment may record nothing, so the counts are compared: 5 before and 6 after adds one
    // preview step, 5 and 5 adds none. The group makes the whole assignment a single step.
    const int before = undo->count();
    undo->beginGroup();
    scene->assign_material(id, node->objectId, false, false, true, true);
    undo->endGroup();
    if (undo->count() > before)
        ++previewDepth;
}

void VMainWindowDrops::resetCloudDrag(bool abort)
{
    if (cloudShared && abort) {
        const int state = cloudShared->state();
        // The transfer is aborted in every state except 4 and 5; the references are dropped in
        // either case.
        if (state != 4 && state != 5)
            cloudShared->abort();
    }
    forgetCloudDrag();
}
