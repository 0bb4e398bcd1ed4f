// The material editor's four map slots: loading, reloading, showing, clearing and dropping
// textures, procedural textures on the buttons, and keeping synchronised placements in step.
#include "VMaterialEditPage.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VDragFormats.h"
#include "VEngineImages.h"
#include "VLibraryContext.h"
#include "VMaterialMapPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VMapThumbnail.h"
#include "VPromptService.h"
#include "VTextureButton.h"
#include "VTextureMapInputWidget.h"
#include "tvkMaterial_manager.h"
#include "tvkRT_api.h"
#include "VWaitCursor.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>

namespace
{

// Marks a string as a procedural key rather than a file path. The record's path holds the bare
// key, so "tvk_wood" is shown to the controls as "procedural:tvk_wood".
const QString kProcedural = QStringLiteral("procedural:");

// Matches the key exactly; an unknown key gives an empty string, and proceduralTexture then keeps
// its transparent icon.
QString proceduralIconPath(const QString& key)
{
    static const QList<QPair<QString, QString>> icons = {
        {"tvk_wood", ":ui/project/procedural_wood.png"},
        {"tvk_granite", ":ui/project/procedural_granite.png"},
        {"tvk_noise", ":ui/project/procedural_noise.png"},
        {"tvk_leather_tex", ":ui/project/procedural_leather.png"},
        {"tvk_fractal_noise", ":ui/project/procedural_fractal.png"},
        {"tvk_marble", ":ui/project/procedural_marble.png"},
        {"tvk_color_gradient", ":ui/project/procedural_gradient.png"},
        {"tvk_scratches_worley", ":ui/project/procedural_scratches.png"},
        {"tvk_worley", ":ui/project/procedural_cellular.png"},
        {"tvk_brushed", ":ui/project/procedural_brushed.png"},
        {"tvk_carbon", ":ui/project/procedural_carbon.png"},
        {"tvk_weave", ":ui/project/procedural_weave.png"}};
    for (const auto& icon : icons)
        if (icon.first == key)
            return icon.second;
    return QString();
}

} // namespace

// Fills one slot and brings its page, button and input in line, with one of three outcomes. A
// picture that loads goes into the record and enables it; a procedural record with an edit is only
// shown again on its page; in the remaining case the controls are cleared and the record is
// disabled. It does not commit, so callers such as loadTextureMap follow it with parameterUpdated.
void VMaterialEditPage::setMapTexture(const QString& path, int slot, bool forceReload, bool resetPlacement)
{
    tvkMaterial_texture* record = slotRecord(slot);
    if (!record)
        return;
    VWaitCursor wait;
    VMaterialMapPage* page = pages[slot];
    VTextureButton* button = buttons[slot];
    VTextureMapInputWidget* input = mapInput(slot);
    QPixmap picture;
    QSize source;
    // The prefix test comes before the load, so a procedural key never reaches the file loader. A
    // file that fails to load falls through to the branches below.
    if (!path.isEmpty() && !path.startsWith(kProcedural) &&
        loadMapThumbnail(context, path, picture, source, forceReload)) {
        // A file is replacing a procedural texture: the flags are cleared and the composite
        // rebuilt first, so the record is no longer procedural when load_texture_map_image
        // receives it.
        if (record->procedural && record->edit) {
            record->procedural = false;
            record->enabled = false;
            manager->rebuild_composite();
        }
        load_texture_map_image(record, path, context, resetPlacement);
        record->enabled = true;
        if (input) {
            // The input gets a 64 by 24 strip of the thumbnail, x 32 to 95 and y 52 to 75, which
            // is centred on the point (64, 64).
            input->setTexture(path, picture.isNull() ? picture : picture.copy(32, 52, 64, 24));
            input->setTextureEnabled(record->enabled, false);
            input->repaint();
        }
        if (page)
            page->setTexture(path, source.width(), source.height(), false, false);
        if (button) {
            button->setTexture(picture, path);
            button->setCheckBoxChecked(record->enabled);
        }
    } else if (record->procedural && record->edit) {
        if (page)
            page->setTexture(kProcedural + record->path, 1, 1, false, false);
    } else {
        if (input)
            input->clearTexture();
        if (page) {
            page->setTexture(QString(), 1, 1, false, false);
            page->setMapEnabled(false);
        }
        if (button)
            button->setCheckBoxChecked(false);
        record->enabled = false;
    }
    if (!page)
        return;
    // A synchronised page takes the placement of the other slots; a later enabled one wins.
    tvkMaterial_texture* firstEnabled = nullptr;
    // Slots are tried from 0 upwards, and the first enabled one is asked whether placements are
    // synchronised. It can be the slot just filled, since its record may have been enabled above.
    for (int other = 0; other < 4 && !firstEnabled; ++other)
        if (slotRecord(other)->enabled)
            firstEnabled = slotRecord(other);
    if (!firstEnabled || !manager->texture_sync(firstEnabled))
        return;
    for (int other : {tvkMaterial_manager::ColorSlot, tvkMaterial_manager::BumpSlot,
                      tvkMaterial_manager::SpecularSlot, tvkMaterial_manager::OpacitySlot})
        if (other != slot)
            page->syncFrom(slotRecord(other));
}

// Returns the path of an existing file, or an empty string when the dialog is cancelled or the
// file is missing; callers take empty as nothing chosen. The folder is remembered only for a file
// that passes this test.
QString VMaterialEditPage::chooseTextureFile()
{
    VConfigurationContext* configuration = context->configuration();
    const QString folder = configuration ? configuration->lastTextureFolder : QString();
    const QString filter = context->library() ? context->library()->textureFilter : QString();
    context->setFileDialogOpen(true);
    // The library separates its patterns with semicolons, a Qt filter with spaces: "*.png;*.jpg"
    // becomes "Textures (*.png *.jpg)". The copy is needed because replace works in place and
    // filter is const.
    const QString path = VPromptService::openFileName(
        this, tr("Open Texture"), folder,
        filter.isEmpty() ? QString() : tr("Textures (%1)").arg(QString(filter).replace(';', ' ')));
    context->setFileDialogOpen(false);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QString();
    if (configuration)
        configuration->set(&VConfigurationContext::lastTextureFolder, QFileInfo(path).absolutePath());
    return path;
}

// The slot comes from origin, or from the signal's sender when none is given, so code that calls
// this directly should pass the control. Procedural slots are left alone.
void VMaterialEditPage::loadTextureMap(QWidget* origin)
{
    const int slot = mapOfSender(origin ? origin : sender());
    if (slot < 0 || slotRecord(slot)->procedural)
        return;
    const QString path = chooseTextureFile();
    if (path.isEmpty())
        return;
    setMapTexture(path, slot, false, false);
    parameterUpdated();
}

void VMaterialEditPage::refreshTextureMap(QWidget* origin)
{
    const int slot = mapOfSender(origin ? origin : sender());
    if (slot < 0)
        return;
    const QString path = slotRecord(slot)->path;
    tvkRT_api* api = context->realtimeApi();
    // The renderer has to release its image before the forced load can bring in the file's present
    // content. Without a realtime API, or when the release fails, the slot stays as it is and the
    // user is told.
    if (api && api->free_image(path.toUtf8().constData()))
        setMapTexture(path, slot, true, false);
    else
        VPromptService::current().showMessage(
            {VPromptService::Severity::Warning, tr("Texture"), tr("Failed to reload texture %1").arg(path)},
            this);
}

void VMaterialEditPage::visibleTextureMap()
{
    auto* button = qobject_cast<VTextureButton*>(sender());
    const int slot = mapOfSender(button);
    if (slot < 0)
        return;
    tvkMaterial_texture* record = slotRecord(slot);
    // An empty slot has nothing to switch on, so a file is asked for first; a cancelled dialog
    // takes the tick back and leaves the record untouched.
    if (record->path.isEmpty() && !record->procedural) {
        const QString path = chooseTextureFile();
        if (path.isEmpty()) {
            button->setCheckBoxChecked(false);
            return;
        }
        setMapTexture(path, slot, false, false);
        button->setCheckBoxChecked(true);
    }
    record->enabled = button->isCheckBoxChecked();
    parameterUpdated();
    showMapPage(slot);
    if (pages[slot])
        pages[slot]->setMapEnabled(record->enabled);
    if (VTextureMapInputWidget* input = mapInput(slot))
        input->setTextureEnabled(record->enabled, false);
}

// Empties the record before parameterUpdated, so that the commit already sees the cleared slot,
// and only then clears the controls.
void VMaterialEditPage::deleteTextureMap(QWidget* origin)
{
    const int slot = mapOfSender(origin ? origin : sender());
    if (slot < 0)
        return;
    tvkMaterial_texture* record = slotRecord(slot);
    record->enabled = false;
    record->path.clear();
    parameterUpdated();
    if (VTextureMapInputWidget* input = mapInput(slot))
        input->clearTexture();
    if (pages[slot]) {
        pages[slot]->setTexture(QString(), 1, 1, false, false);
        pages[slot]->setMapEnabled(false);
    }
    if (buttons[slot]) {
        buttons[slot]->clearTexture();
        buttons[slot]->setCheckBoxChecked(false);
    }
}

// Has to run as a slot, because the target is found through sender(). The source argument matters
// only when it stands for another map slot, whose procedural settings are then copied.
void VMaterialEditPage::loadTextureMapFromDrop(const QMimeData* data, QWidget* source)
{
    if (!data)
        return;
    QString path;
    if (data->hasUrls()) {
        // An empty list gives an empty URL, and a URL that is not a local file gives an empty
        // string, so both end at the path check below.
        path = data->urls().value(0).toLocalFile();
    } else {
        const char* format = data->hasFormat(VDragFormats::TextureData) ? VDragFormats::TextureData
                             : data->hasFormat(VDragFormats::InternalTextureData)
                                 ? VDragFormats::InternalTextureData
                                 : nullptr;
        if (!format)
            return;
        path = VDragFormats::decodeStrings(data->data(format)).value(0);
    }
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile())
        path = VEngineImages::resolve(path);
    const int target = mapOfSender(sender());
    if (target < 0)
        return;
    // A real file is loaded with its placement reset. Other names, procedural keys among them, are
    // handed to the target's page, which is then brought to the front.
    if (!path.contains(kProcedural) && QFileInfo(path).isFile()) {
        setMapTexture(path, target, false, true);
    } else if (pages[target]) {
        pages[target]->setTexture(path, 0, 0, true, true);
        showMapPage(target);
    }
    const int from = mapOfSender(source);
    // The copy comes after the target has taken its texture, and the page is refreshed because its
    // record changed underneath it. A slot dropped on itself copies nothing.
    if (from >= 0 && from != target) {
        tvkMaterial_manager::copy_procedural_map_parameters(slotRecord(from), slotRecord(target));
        if (pages[target])
            pages[target]->refresh();
    }
    parameterUpdated();
}

// Shows or removes a procedural texture on the controls of the slot whose record is map, matched
// by address. Switching off empties the path and then asks for a file; loadTextureMap returns at
// once for a procedural record, so that flag must be off before this call for the dialog to
// appear.
void VMaterialEditPage::proceduralTexture(bool enable, tvkMaterial_texture* map)
{
    if (!map || !manager)
        return;
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        if (slotRecord(i) == map)
            slot = i;
    QPixmap icon(60, 64);
    icon.fill(Qt::transparent);
    const QString iconPath = proceduralIconPath(map->path);
    if (!iconPath.isEmpty())
        icon.load(iconPath);
    VTextureButton* button = slot >= 0 ? buttons[slot] : nullptr;
    VTextureMapInputWidget* input = mapInput(slot);
    if (enable) {
        if (button) {
            button->setTexture(icon, kProcedural + map->path);
            button->setCheckBoxChecked(map->enabled);
        }
        if (input)
            input->setTexture(kProcedural + map->path, icon);
        return;
    }
    if (button)
        button->clearTexture();
    if (input)
        input->clearTexture();
    map->path.clear();
    if (button)
        loadTextureMap(button);
}

// Takes the placement from the first other slot running the same procedural shader, recognised by
// an equal path, and stops there. If bump and specular both match, the colour page follows bump,
// because bump is tried first.
void VMaterialEditPage::syncWithMatchingProceduralMap(tvkMaterial_texture* map)
{
    if (!map || !manager)
        return;
    if (!map->procedural || !map->edit) {
        qDebug() << "Only sync procedural shaders.";
        return;
    }
    if (!manager->texture_sync(map))
        return;
    int own = -1;
    for (int i = 0; i < 4; ++i)
        if (slotRecord(i) == map)
            own = i;
    for (int other : {tvkMaterial_manager::BumpSlot, tvkMaterial_manager::ColorSlot,
                      tvkMaterial_manager::SpecularSlot, tvkMaterial_manager::OpacitySlot}) {
        tvkMaterial_texture* candidate = slotRecord(other);
        if (other == own || !candidate->procedural || !candidate->edit || candidate->path != map->path)
            continue;
        if (own >= 0 && pages[own])
            pages[own]->syncFrom(candidate);
        return;
    }
}

// Opens the Textures tab, index 1, at the colour page and asks for a file only when the slot has
// no path yet.
void VMaterialEditPage::showColorMap()
{
    if (!tabWidget)
        return;
    tabWidget->setCurrentIndex(1);
    colorButton();
    if (!slotRecord(tvkMaterial_manager::ColorSlot)->path.isEmpty())
        return;
    const QString path = chooseTextureFile();
    if (path.isEmpty())
        return;
    setMapTexture(path, tvkMaterial_manager::ColorSlot, false, false);
    parameterUpdated(kKeyColorMap);
}

// Does for the specular slot what showColorMap does for colour, but commits under its own key so
// the two count as different undo sources.
void VMaterialEditPage::showSpecularMap()
{
    if (!tabWidget)
        return;
    tabWidget->setCurrentIndex(1);
    specularButton();
    if (!slotRecord(tvkMaterial_manager::SpecularSlot)->path.isEmpty())
        return;
    const QString path = chooseTextureFile();
    if (path.isEmpty())
        return;
    setMapTexture(path, tvkMaterial_manager::SpecularSlot, false, false);
    parameterUpdated(kKeySpecularMap);
}
