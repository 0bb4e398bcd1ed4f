// The Edit menu's scene commands: undo, the scene unit (convert or correlate), clearing all
// geometry, adding ready-made geometry, and the selection commands.
#include "VEditWiring.h"

#include "VConfigurationContext.h"
#include "VContext.h"
#include "VFeatureWirings.h"
#include "VImportSession.h"
#include "VMainWindow.h"
#include "VMenuIds.h"
#include "VMenuRegistry.h"
#include "VPromptService.h"
#include "VRenderContext.h"
#include "VSceneUnitsDialog.h"
#include "VMoveTool.h"
#include "VSelection.h"
#include "VUndo.h"
#include "tvkScene_manager.h"

#include "defs/tvk_options.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "scene/tvk_scene.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <cmath>

namespace
{

// Builds the Edit menu's scene entries and carries out their commands. addEntries makes the
// actions once; the aboutToShow handlers bring labels, check marks and the model list up to date
// just before a menu opens, and the triggered handlers do the work. Commands fetch the scene,
// selection and undo list from the context when they run, and do nothing to an object that is
// absent. The unit table and sceneUnitActions share one index order, which turns a clicked entry
// back into its factor. Commands that change units or nodes work with the undo list, while
// clearing the geometry empties it.
struct SceneUnit {
    // Untranslated label, marked for the VMainWindow context; addEntries translates it when it
    // builds the submenu.
    const char* entry;
    // How many of this unit make one metre: 100 for centimetres, 39.37008 for inches.
    float factor;
};

// The units of the Set Scene Units submenu, in its order.
constexpr SceneUnit kSceneUnits[] = {{QT_TRANSLATE_NOOP("VMainWindow", "Meter"), 1.0f},
                                     {QT_TRANSLATE_NOOP("VMainWindow", "Inches"), 39.37008f},
                                     {QT_TRANSLATE_NOOP("VMainWindow", "Centimeter"), 100.0f},
                                     {QT_TRANSLATE_NOOP("VMainWindow", "Millimeter"), 1000.0f},
                                     {QT_TRANSLATE_NOOP("VMainWindow", "Feet"), 3.28084f}};

bool matchesUnit(float factor, float unit)
{
    return std::fabs(factor - unit) < 0.0001f;
}

// Returns 0 when the setting cannot be read. Callers take that as "no unit defined": it matches no
// table entry and gives no conversion factor.
float readSceneUnits(tvkRT_api* api)
{
    tvkRT_settings settings{};
    if (!api->get_settings(&settings, RTSET_EXTRA, RTX_SCENE_UNITS))
        return 0.0f;
    return settings.extra.f;
}

// Stores a tenth of the unit factor straight in the scene's options: 0.1 for metres, 100 for
// millimetres. Without a scene or an options block nothing is written.
void writeTextureScale(tvkRT_api* api, double unitFactor)
{
    if (tvkScene* scene = api->scene())
        if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)))
            options->scene_scale = float(unitFactor * 0.1);
}

// The abbreviation of a unit factor in messages (" units" for an unlisted one).
QString unitAbbreviation(float factor)
{
    // A free function has no tr(), so the context is named here; it must equal the one in the
    // QT_TRANSLATE_NOOP marks or the lookups find nothing.
    auto translated = [](const char* text) { return QCoreApplication::translate("VMainWindow", text); };
    if (std::fabs(factor) < 0.0001f)
        return translated(QT_TRANSLATE_NOOP("VMainWindow", " undefined unit"));
    if (matchesUnit(factor, 1.0f))
        return translated(QT_TRANSLATE_NOOP("VMainWindow", "m"));
    if (matchesUnit(factor, 100.0f))
        return translated(QT_TRANSLATE_NOOP("VMainWindow", "cm"));
    if (matchesUnit(factor, 1000.0f))
        return translated(QT_TRANSLATE_NOOP("VMainWindow", "mm"));
    if (matchesUnit(factor, 39.37008f))
        return translated(QT_TRANSLATE_NOOP("VMainWindow", "\""));
    if (matchesUnit(factor, 3.28084f))
        return translated(QT_TRANSLATE_NOOP("VMainWindow", "'"));
    return QStringLiteral(" units");
}

} // namespace

VISTREL_WIRING(VEditWiring, 20);

void VEditWiring::addEntries(VMenuRegistry& menus)
{
    using namespace VMenuIds;
    undoAction = menus.addAction(EditUndo, tr("Undo"));
    undoAction->setShortcut(QKeySequence::Undo);
    // The undo key works in every window of the program.
    undoAction->setShortcutContext(Qt::ApplicationShortcut);
    connect(undoAction, &QAction::triggered, this, &VEditWiring::undo);
    connect(menus.menu(Edit), &QMenu::aboutToShow, this, &VEditWiring::aboutToShowEditMenu);

    addGeometryMenu = menus.addSubmenu(EditGeometry, tr("Add Geometry"));
    connect(addGeometryMenu, &QMenu::aboutToShow, this, &VEditWiring::aboutToShowEditAddGeometryMenu);
    // Connected on the menu, not on its entries: the entries are thrown away and remade at each
    // opening, and this one connection serves them all.
    connect(addGeometryMenu, &QMenu::triggered, this, &VEditWiring::editAddGeometryMenuTriggered);
    connect(menus.addAction(EditGeometry, tr("Clear Geometry")), &QAction::triggered, this,
            &VEditWiring::clearGeometry);
    // The Ctrl+digit keys of the models work before the menu is first opened.
    aboutToShowEditAddGeometryMenu();

    sceneUnitsMenu = menus.addSubmenu(EditUnits, tr("Set Scene Units"));
    for (const SceneUnit& unit : kSceneUnits) {
        QAction* action = sceneUnitsMenu->addAction(tr(unit.entry));
        // The actions are in no exclusive group, so nothing here keeps a single one checked;
        // aboutToShowEditSceneUnitsMenu resets the marks at each opening.
        action->setCheckable(true);
        // Appended in table order: the position in this list is the index into kSceneUnits.
        sceneUnitActions << action;
    }
    connect(sceneUnitsMenu, &QMenu::aboutToShow, this, &VEditWiring::aboutToShowEditSceneUnitsMenu);
    connect(sceneUnitsMenu, &QMenu::triggered, this, &VEditWiring::editSceneUnitsMenuTriggered);
}

void VEditWiring::undo()
{
    if (VUndo* undoManager = context->undo())
        undoManager->undo();
}

void VEditWiring::aboutToShowEditMenu()
{
    VUndo* undoManager = context->undo();
    if (!undoManager || undoManager->count() == 0) {
        undoAction->setText(tr("Undo"));
        undoAction->setEnabled(false);
        return;
    }
    // Shows what would be undone, as the plain label, a dash and the text of the newest step.
    undoAction->setText(tr("Undo") + QStringLiteral(" - ") + undoManager->topText());
    undoAction->setEnabled(true);
}

void VEditWiring::aboutToShowEditSceneUnitsMenu()
{
    // Cleared before the early return and the search, so a missing renderer or an unlisted factor
    // leaves no unit checked.
    for (QAction* action : sceneUnitActions)
        action->setChecked(false);
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    const float factor = readSceneUnits(api);
    // Checked in the order the units are tested: metres, inches, centimetres, millimetres, feet.
    for (int index : {0, 1, 2, 3, 4})
        if (matchesUnit(factor, kSceneUnits[index].factor)) {
            sceneUnitActions[index]->setChecked(true);
            return;
        }
}

// Gathers the old unit and sizes, asks whether to convert or correlate, records the undo step and
// only then changes the scene. Convert rescales the scene along with the unit; correlate changes
// the unit and leaves the geometry's numbers alone.
void VEditWiring::editSceneUnitsMenuTriggered(QAction* action)
{
    tvkRT_api* api = context->realtimeApi();
    const int chosen = sceneUnitActions.indexOf(action);
    if (!api || chosen < 0)
        return;
    tvkRT_settings sizes{};
    // Read before anything changes: the undo step stores these old sizes and the conversion
    // multiplies them.
    api->get_settings(&sizes, tvkRT_settings_mask(RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE), RTX_NONE);
    const float environmentSize = sizes.environment_size;
    const float groundSize = sizes.ground_size;
    const float oldFactor = readSceneUnits(api);
    const float newFactor = kSceneUnits[chosen].factor;
    // New units per old unit: metres to millimetres gives 1000 / 1 = 1000, inches to feet 3.28084
    // / 39.37008, about 0.0833. An undefined old unit gives 0, which avoids the division and later
    // skips the scaling.
    const float conversion = oldFactor > 0.0f ? newFactor / oldFactor : 0.0f;
    const bool oldDefined = std::fabs(oldFactor) >= 0.0001f;

    VSceneUnitsDialog dialog(&window, unitAbbreviation(oldFactor), unitAbbreviation(newFactor),
                             double(conversion), oldDefined);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool convert = dialog.convertChosen();
    VUndo* undo = context->undo();
    if (undo) {
        // Pushed before the settings are written. Both kinds keep the old factor; only a
        // conversion also needs the scale and the two old sizes.
        VUndo_elem* element = undo->push(convert ? UndoConvertUnits : UndoCorrelateUnits, -1, nullptr);
        element->units = oldFactor;
        if (convert) {
            element->factor = conversion;
            element->groundSize = groundSize;
            element->environmentSize = environmentSize;
        }
    }
    tvkRT_settings units{};
    units.extra.f = newFactor;
    api->set_settings(&units, RTSET_EXTRA, RTX_SCENE_UNITS);
    // Follows the new unit for both choices, since it depends on the factor alone.
    writeTextureScale(api, double(newFactor));
    // From metres to centimetres, a length of 2 becomes 200 and means the same size; had the user
    // chosen correlate, it would stay 2 and now mean 2 cm.
    if (convert && conversion > 0.0f) {
        // The scene keeps its nodes: the tree, the selection and every earlier undo step stay.
        if (tvkScene_manager* scene = context->sceneManager())
            scene->scale_scene(conversion);
        tvkRT_settings scaled{};
        // Ground and environment sizes are settings, not nodes, so they are scaled separately by
        // the same factor to keep their proportion to the model.
        scaled.ground_size = conversion * groundSize;
        scaled.environment_size = conversion * environmentSize;
        api->set_settings(&scaled, tvkRT_settings_mask(RTSET_ENVIRONMENT_SIZE | RTSET_GROUND_SIZE), RTX_NONE);
    }
    emit window.sceneUnitsChanged();
}

void VEditWiring::clearGeometry()
{
    const VPromptService::Button answer = VPromptService::question(
        tr("Are you sure you want to clear the geometry?"), VPromptService::Yes | VPromptService::No,
        VPromptService::No, &window, tr("Clear Geometry"));
    if (answer == VPromptService::No)
        return;
    // Set before the renderer is looked up, so the flag holds even when there is no renderer to
    // clear.
    context->importSession()->setSceneWithoutModel(true);
    tvkRT_api* api = context->realtimeApi();
    if (!api)
        return;
    // Emptied while its nodes still exist, so that it does not go on referring to removed ones.
    if (VSelection* selection = context->selection())
        selection->clear(true);
    api->clear_scene();
    // The steps below rely on the scene being empty, so the queued clear has to finish first.
    api->wait_for_commands();
    // Earlier steps belong to geometry that is gone. This also means that clearing cannot be
    // undone.
    if (VUndo* undo = context->undo())
        undo->clear();
    if (tvkScene_manager* scene = context->sceneManager())
        scene->rebuild_tree();
    emit context->sceneUpdated();
}

// Rebuilds the whole list from the Models folder, so files added while the program runs appear at
// the next opening. Without a configured resource folder only Ground Plane is offered.
void VEditWiring::aboutToShowEditAddGeometryMenu()
{
    addGeometryMenu->clear();
    addGeometryMenu->addAction(tr("Ground Plane"));
    VConfigurationContext* configuration = context->configuration();
    QFileInfoList files;
    if (configuration && !configuration->resourceRootFolder.isEmpty()) {
        // In the order of the listing; backdrops first, then the models with Ctrl+1 to Ctrl+8.
        const QDir folder(QDir(configuration->resourceRootFolder).filePath(QStringLiteral("Models")));
        // Unsorted leaves the order to the file system, and with it which model gets which
        // Ctrl+digit key.
        files = folder.entryInfoList({QStringLiteral("*.obj"), QStringLiteral("*.bip")},
                                     QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    }
    auto addEntry = [this](const QFileInfo& file) {
        // baseName stops at the first dot: "chair.v2.obj" is listed as "chair". A name without a
        // translation is shown as it is.
        const QByteArray name = file.baseName().toUtf8();
        QAction* action = addGeometryMenu->addAction(QCoreApplication::translate("API", name.constData()));
        // The handler imports from this path; the label is only for display.
        action->setData(file.absoluteFilePath());
        return action;
    };
    auto isBackdrop = [](const QFileInfo& file) {
        return file.baseName().startsWith(QLatin1String("backdrop"), Qt::CaseInsensitive);
    };
    for (const QFileInfo& file : files)
        if (isBackdrop(file))
            addEntry(file);
    addGeometryMenu->addSeparator();
    int digit = 0;
    for (const QFileInfo& file : files) {
        if (isBackdrop(file))
            continue;
        QAction* action = addEntry(file);
        // Counts models only, so backdrops use up no key: digit 0 gives Ctrl+1, digit 7 gives
        // Ctrl+8, and a ninth model gets none.
        if (digit < 8)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + digit++)));
    }
}

void VEditWiring::editAddGeometryMenuTriggered(QAction* action)
{
    // Ground Plane carries no path and is known by its label, so this text must stay the same as
    // the one used when the menu is built.
    if (action->text() == tr("Ground Plane")) {
        addGroundPlane();
        return;
    }
    const QString path = action->data().toString();
    if (path.isEmpty())
        return;
    window.importFile(path, false);
    if (tvkRT_api* api = context->realtimeApi())
        api->check_modified(false, true);
}

void VEditWiring::addGroundPlane()
{
    if (tvkScene_manager* scene = context->sceneManager())
        scene->add_ground_plane();
}

void VEditWiring::selectionMove()
{
    if (VMoveTool* move = context->moveTool())
        move->moveSelection();
}

void VEditWiring::selectionDuplicate()
{
    tvkScene_manager* scene = context->sceneManager();
    VSelection* selection = context->selection();
    if (!scene || !selection)
        return;
    // A copy of the list, so duplicating may change the selection without disturbing the nodes
    // being worked on.
    const std::vector<VNode*> nodes = selection->nodes();
    VConfigurationContext* configuration = context->configuration();
    // Materials are linked only when a configuration exists and asks for it.
    scene->duplicate_nodes(nodes, configuration && configuration->linkDuplicateMaterials);
    // Resumes rendering even if it was paused before the command.
    context->renderContext()->setRenderPaused(false);
    emit context->sceneUpdated();
}

void VEditWiring::selectionDelete()
{
    tvkScene_manager* scene = context->sceneManager();
    VUndo* undo = context->undo();
    // Without an undo list nothing is deleted, since the step could not be recorded.
    if (!scene || !undo)
        return;
    // Several nodes go in one undo step.
    undo->beginGroup();
    scene->delete_selection();
    undo->endGroup();
}

void VEditWiring::selectionHide()
{
    tvkScene_manager* scene = context->sceneManager();
    VUndo* undo = context->undo();
    if (!scene || !undo)
        return;
    // Grouped as in selectionDelete, so one undo brings back everything hidden together; nothing
    // may return between begin and end.
    undo->beginGroup();
    scene->hide_selection();
    undo->endGroup();
}

// Works from the undo list rather than the selection: what comes back is what was hidden last.
void VEditWiring::selectionUnhide()
{
    if (VUndo* undo = context->undo())
        undo->showLastHidden();
}
