// The material editor page over tests/data/mat.bip: the tabs each material type gets, the type
// list with its headings and the types it lacks, undo steps per source of edits, type changes,
// renaming, a refresh that keeps the place, the map slots' tick boxes and the thumbnail.
#include "MaterialEditorTestSupport.h"
#include "VDoubleSliderEdit.h"
#include "VMaterialEditPage.h"
#include "VMaterialLabelPage.h"
#include "VMaterialMapPage.h"
#include "VMaterialPropertiesWidget.h"
#include "VPixmapLabel.h"
#include "VRoughnessWidget.h"
#include "VTextureButton.h"

#include "scene/tvk_material.h"
#include "scene/tvk_shader.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>

namespace
{

// A null tab widget gives an empty list, so a page without tabs fails the comparison instead of
// crashing the test.
QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

QStringList itemTexts(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

class MaterialEditPageTest : public MaterialEditorTest
{
  protected:
    // Gives the edited material another base shader the way the scene page does, and lets
    // the page refresh.
    bool switchType(VMaterialEditPage& page, const char* key)
    {
        // The answer is kept and returned last, so the page is refreshed after a refused key too.
        // Callers that depend on the change wrap the call in ASSERT_TRUE.
        const bool accepted = materials->set_shader(key);
        materials->rebuild_composite();
        // The refresh runs here directly, so callers can read the new tabs and type box at once,
        // without settle(), unlike after a choice in the combo box itself.
        page.refreshMaterial(materials->material());
        return accepted;
    }
};

TEST_F(MaterialEditPageTest, WithNothingEditedThePageAsksForAMaterial)
{
    VMaterialEditPage page(model.get());
    EXPECT_EQ(page.tabs(), nullptr);
    EXPECT_EQ(page.editedMaterialId(), -1);
    QStringList texts;
    // The text is looked for among all child labels, so the test does not depend on where the page
    // puts it.
    for (const QLabel* label : page.findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Please select a material to edit.")));
}

TEST_F(MaterialEditPageTest, TabsFollowTheKindOfTheBaseShader)
{
    VMaterialEditPage page(model.get());
    // The spy has to exist before the first editMaterial, whose signal it counts.
    QSignalSpy shown(&page, &VMaterialEditPage::showPage);
    page.editMaterial(kRedPlastic, kPart1);
    EXPECT_EQ(shown.count(), 1);
    struct Case {
        const char* key;
        QStringList tabs;
    };
    // The order goes from three tabs to one and back to three, so pages have to be taken away and
    // also come back. The first case sets the type the material already has.
    const Case cases[] = {
        {"tvk_plastic", {"Properties", "Textures", "Labels"}},
        {"tvk_point_light", {"Properties"}},
        {"tvk_cutaway", {"Properties", "Labels"}},
        {"tvk_mesh_light", {"Properties"}},
        {"tvk_metal", {"Properties", "Textures", "Labels"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(switchType(page, c.key)) << c.key;
        EXPECT_EQ(tabTexts(page.tabs()), c.tabs) << c.key;
        EXPECT_EQ(page.typeBox()->currentData().toString(), QString::fromLatin1(c.key));
        // The accessor has to be null exactly when the tab is absent, not point at a page that is
        // no longer shown.
        EXPECT_EQ(page.labelsPage() != nullptr, c.tabs.contains("Labels")) << c.key;
    }
    // Asking for the material already edited only shows the page.
    QComboBox* before = page.typeBox();
    page.editMaterial(kRedPlastic, kPart1);
    // The count was 1 after the first editMaterial and this call makes it 2, so the five refreshes
    // in the loop emitted nothing.
    EXPECT_EQ(shown.count(), 2);
    EXPECT_EQ(page.typeBox(), before) << "not rebuilt";
}

TEST_F(MaterialEditPageTest, TypesOutsideTheTableAreInsertedBeforeTheFirstGreaterText)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    struct Case {
        const char* key;
        QString label;
        QString before; // the item above it; empty: the label is the last item
        QString after;  // the item below it
    };
    // Each case names the neighbours the label must land between. "Welt-Form Plastic" goes above
    // "Wireframe" because "We" sorts before "Wi". The list is grouped, not sorted throughout: its
    // last regular item is "Area Light Diffuse".
    const Case cases[] = {
        {"pellamy_paint", "Corvex Paint", "Anisotropic", "Dielectric"},
        {"tvk_weltform_plastic", "Welt-Form Plastic", "Toon", "Wireframe"},
        // A key shown as itself starts with a lower-case letter: greater than every label.
        {"tvk_general", "tvk_general", "Area Light Diffuse", QString()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(switchType(page, c.key)) << c.key;
        const QStringList texts = itemTexts(page.typeBox());
        const int at = int(texts.indexOf(c.label));
        // indexOf gives -1 for a missing label, and the check of the item above needs an index of
        // at least 1.
        ASSERT_GE(at, 1) << c.key;
        EXPECT_EQ(page.typeBox()->currentIndex(), at) << c.key;
        EXPECT_EQ(texts.value(at - 1), c.before) << c.key;
        // value() returns an empty string past the end, which is how the empty text of the last
        // case says that nothing follows.
        EXPECT_EQ(texts.value(at + 1), c.after) << c.key;
        // Exactly one item more than the table: the label inserted for the previous case must be
        // gone after the next switch.
        EXPECT_EQ(texts.size(), material_type_table().size() + 1) << c.key;
    }
}

TEST_F(MaterialEditPageTest, HeadingsCannotBeChosenAndGeneralStaysAbsentOnceTheTableIsBuilt)
{
    // Set before the page exists. The options turned on further down are then expected to change
    // nothing in the list.
    configuration.showAdvancedMaterials = false;
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    // The enabled flag of an item is read from the combo box's model. The cast holds as long as
    // the page keeps the standard item model that QComboBox creates by default.
    auto* items = qobject_cast<QStandardItemModel*>(page.typeBox()->model());
    ASSERT_NE(items, nullptr);
    QStringList disabled;
    for (int i = 0; i < items->rowCount(); ++i)
        if (!(items->item(i)->flags() & Qt::ItemIsEnabled))
            disabled << items->item(i)->text();
    EXPECT_EQ(disabled, (QStringList{"--- Special Materials ---", "--- Light Source Materials ---"}));
    // A list with an inserted type has table size + 1 items, as the previous test checks, so this
    // limit lets the popup show it whole.
    EXPECT_EQ(page.typeBox()->maxVisibleItems(), material_type_table().size() + 2);
    configuration.showAdvancedMaterials = true;
    configuration.experimental = true;
    // The material already has this type. The call serves for its refresh, so that the texts below
    // are those after both options went on.
    switchType(page, "tvk_plastic");
    const QStringList texts = itemTexts(page.typeBox());
    EXPECT_FALSE(texts.contains("General"));
    EXPECT_FALSE(texts.contains("Cut Away"));
    EXPECT_EQ(texts.first(), "Advanced");
    EXPECT_EQ(texts.last(), "Area Light Diffuse");
}

TEST_F(MaterialEditPageTest, EditsFromOneSourceShareAnUndoStepAndARefreshStartsANewOne)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    // Two controls of the panel: its first plain slider and the roughness editor.
    auto sources = [&page]() -> std::vector<QWidget*> {
        // The controls are looked up on each call, so no pointer to them is kept across the
        // refresh that starts each case.
        auto* roughness = page.panel()->findChild<VRoughnessWidget*>();
        if (page.panel()->floatRows().isEmpty() || !roughness)
            return {};
        return {page.panel()->floatRows().front(), roughness->mainEdit()};
    };
    // The lambda gives an empty list when either control is missing; stopping here keeps the
    // indexing in the loop within range.
    ASSERT_EQ(sources().size(), 2u);
    struct Case {
        const char* name;
        std::vector<int> sliders; // 0 the slider, 1 the roughness editor
        int steps;
    };
    // Only the latest source counts. In "A B A" the second A follows B, so it opens a third step
    // instead of joining the first one.
    const Case cases[] = {{"A A", {0, 0}, 1}, {"A B A", {0, 1, 0}, 3}, {"B B B", {1, 1, 1}, 1}};
    for (const Case& c : cases) {
        // The refresh makes the page forget the last source. "A B A" starts with the control that
        // "A A" ended with, so without it the first edit would count as a continuation.
        page.refreshMaterial(materials->material());
        undo.clear();
        float value = 0.3f;
        // The value grows with each edit, to 0.35, 0.4 and 0.45, so no edit repeats the number
        // typed just before it.
        for (int slider : c.sliders) {
            typeInto(sources()[size_t(slider)], QString::number(value += 0.05f));
        }
        EXPECT_EQ(materialSteps(), c.steps) << c.name;
    }
    // The map pages share their value codes: a shift on the colour page and then one on the
    // bump page are one step.
    page.refreshMaterial(materials->material());
    undo.clear();
    ASSERT_NE(page.mapPage(tvkMaterial_manager::ColorSlot), nullptr);
    typeInto(page.mapPage(tvkMaterial_manager::ColorSlot)->shiftXEdit(), QStringLiteral("0.5"));
    typeInto(page.mapPage(tvkMaterial_manager::BumpSlot)->shiftXEdit(), QStringLiteral("0.25"));
    EXPECT_EQ(materialSteps(), 1);
    // The same key after a refresh opens a new step.
    page.parameterUpdated(77);
    page.parameterUpdated(77);
    // One step comes from the two shifts and one from both calls with 77. After the refresh below
    // the same key makes it three.
    EXPECT_EQ(materialSteps(), 2);
    page.refreshMaterial(materials->material());
    EXPECT_FALSE(materials->last_edit_source().has_value());
    page.parameterUpdated(77);
    EXPECT_EQ(materialSteps(), 3);
}

TEST_F(MaterialEditPageTest, ATypeChangeIsOneStepAndRebuildsAfterTheEventLoop)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    undo.clear();
    QComboBox* box = page.typeBox();
    // The item is found by its shader key, not by its visible label; findData gives -1 when the
    // key is absent.
    const int metal = box->findData(QStringLiteral("tvk_metal"));
    ASSERT_GE(metal, 0);
    box->setCurrentIndex(metal);
    // The step and its source are there as soon as setCurrentIndex returns; only the rebuild of
    // the page waits for the event loop.
    EXPECT_EQ(materialSteps(), 1);
    EXPECT_EQ(materials->last_edit_source(), VMaterialEditPage::kKeyTypeChange);
    EXPECT_EQ(page.typeBox(), box) << "the combo box whose signal runs is not deleted under it";
    // This replaces the combo box, so the old pointer must not be used for access afterwards; it
    // is fetched again before the next choice.
    settle();
    EXPECT_NE(page.typeBox(), box);
    EXPECT_EQ(page.typeBox()->currentData().toString(), QStringLiteral("tvk_metal"));
    EXPECT_STREQ(materials->base_shader_name(), "tvk_metal");

    // A key the engine refuses leaves the old type in place.
    box = page.typeBox();
    // The unknown key is added to the live combo box, so the refusal comes through the same path
    // as a real choice.
    box->addItem(QStringLiteral("Nothing"), QStringLiteral("tvk_no_such_shader"));
    box->setCurrentIndex(box->count() - 1);
    settle();
    EXPECT_EQ(page.typeBox()->currentData().toString(), QStringLiteral("tvk_metal"));
    EXPECT_STREQ(materials->base_shader_name(), "tvk_metal");
}

// The same edit on a second material is an undo step of its own: Red Plastic to Metal, then
// Lacquer to Metal (the same key, the type change's), and two undos give both their types back.
TEST_F(MaterialEditPageTest, TheSameEditOnASecondMaterialIsAStepOfItsOwn)
{
    constexpr int kPart2 = 5002;
    // The type is read from the scene, not from the manager, because the manager holds only the
    // material being edited and the test checks both.
    auto typeOf = [&](int material) {
        return std::string(tvk_material_get(api.scene(), material)->shader()->type_name());
    };
    ASSERT_EQ(typeOf(kRedPlastic), "tvk_plastic");
    ASSERT_EQ(typeOf(kLacquer), "tvk_advanced");
    VMaterialEditPage page(model.get());
    undo.clear();
    for (const auto& [material, object] : {std::pair{kRedPlastic, kPart1}, std::pair{kLacquer, kPart2}}) {
        page.editMaterial(material, object);
        QComboBox* box = page.typeBox();
        box->setCurrentIndex(box->findData(QStringLiteral("tvk_metal")));
        // The rebuild left over from this change has to finish before the next material is edited.
        settle();
        EXPECT_EQ(typeOf(material), "tvk_metal");
    }
    // Both changes carry the same key, so it is the switch of material that must keep them from
    // merging into one step.
    EXPECT_EQ(materialSteps(), 2);
    undo.undo();
    EXPECT_EQ(typeOf(kLacquer), "tvk_advanced");
    undo.undo();
    EXPECT_EQ(typeOf(kRedPlastic), "tvk_plastic");
    // Checked again to show that the second undo touched only Red Plastic.
    EXPECT_EQ(typeOf(kLacquer), "tvk_advanced");
}

TEST_F(MaterialEditPageTest, ARefusedNameIsReportedAndTheOldNameComesBack)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    QLineEdit* name = page.nameField();
    ASSERT_EQ(name->text(), QStringLiteral("Red Plastic"));
    // Another material already has this name.
    name->setText(QStringLiteral("Lacquer"));
    // setText does not emit editingFinished, so the test emits it, as Enter or a loss of focus
    // would.
    emit name->editingFinished();
    EXPECT_EQ(prompts.log,
              QStringList{"information: Save material name: Could not save material name: Lacquer"});
    EXPECT_EQ(name->text(), QStringLiteral("Red Plastic"));
    // The restored name is selected whole, so that typing replaces it.
    EXPECT_EQ(name->selectedText(), QStringLiteral("Red Plastic"));

    name->setText(QStringLiteral("Bright Red"));
    emit name->editingFinished();
    // Still the one entry from the refusal: an accepted name prompts nothing.
    EXPECT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(tvk_material_get(api.scene(), kRedPlastic)->name, "Bright Red");
    EXPECT_EQ(name->text(), QStringLiteral("Bright Red"));
}

TEST_F(MaterialEditPageTest, ARefreshKeepsTheShownMapPageAndTheSelectedLabel)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This comes first because the labels added below go to the material the manager is editing.
    materials->edit_material(kSticker, kCube);
    // Two labels are needed so that the selected row 1 can be told from row 0, where a lost
    // selection could end up.
    for (const char* name : {"a.png", "b.png"}) {
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::green);
        ASSERT_TRUE(image.save(folder.filePath(name)));
        tvkMaterial_texture label;
        label.projection = ProjectionPlanar;
        load_texture_map_image(&label, folder.filePath(name), context, true);
        materials->labels.push_back(label);
    }
    materials->rebuild_composite();
    VMaterialEditPage page(model.get());
    page.editMaterial(kSticker, kCube);
    ASSERT_EQ(tabTexts(page.tabs()), (QStringList{"Properties", "Textures", "Labels"}));

    struct Case {
        int slot;
        void (VMaterialEditPage::*show)();
    };
    // With two different slots, a refresh that falls back to one fixed map page fails in at least
    // one case.
    for (const Case& c : {Case{tvkMaterial_manager::OpacitySlot, &VMaterialEditPage::opacityButton},
                          Case{tvkMaterial_manager::BumpSlot, &VMaterialEditPage::bumpButton}}) {
        page.tabs()->setCurrentIndex(1);
        (page.*c.show)();
        page.refreshMaterial(materials->material());
        EXPECT_EQ(page.tabs()->currentIndex(), 1);
        EXPECT_EQ(page.currentMapPage(), page.mapPage(c.slot)) << c.slot;
        EXPECT_TRUE(page.mapButton(c.slot)->isChecked()) << c.slot;
    }
    page.tabs()->setCurrentIndex(2);
    page.labelsPage()->setCurrentLabelRow(1);
    page.refreshMaterial(materials->material());
    EXPECT_EQ(page.tabs()->currentWidget(), page.labelsPage());
    EXPECT_EQ(page.labelsPage()->currentLabelRow(), 1);
    // Addresses are compared: the page must work on the manager's own second label, not on a copy.
    EXPECT_EQ(page.labelsPage()->current(), &materials->labels[1]);
}

TEST_F(MaterialEditPageTest, TickingAnEmptySlotAsksForAFileAndCancellingUnticksIt)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    VTextureButton* opacity = page.mapButton(tvkMaterial_manager::OpacitySlot);
    ASSERT_NE(opacity, nullptr);
    // The prompt is expected only because the slot has no picture yet.
    ASSERT_TRUE(materials->opacity_map.path.isEmpty());
    undo.clear();
    // The tick and the signal together stand for a mouse click. No answer is scripted, so the file
    // prompt counts as cancelled.
    opacity->setCheckBoxChecked(true);
    emit opacity->checkClicked();
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_TRUE(prompts.log.front().contains("Open Texture")) << prompts.log.front().toStdString();
    EXPECT_FALSE(opacity->isCheckBoxChecked());
    EXPECT_FALSE(materials->opacity_map.enabled);
    EXPECT_EQ(materialSteps(), 0);
}

TEST_F(MaterialEditPageTest, TheHeaderShowsTheRenderedThumbnailAndEditsAskForAFreshOne)
{
    VMaterialEditPage page(model.get());
    page.editMaterial(kRedPlastic, kPart1);
    // The thumbnail is rendered from the event loop, so it has to be awaited before the pixmap is
    // read.
    settle();
    ASSERT_NE(page.thumbnailLabel(), nullptr);
    const QImage shown = page.thumbnailLabel()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(128, 128));
    // The painted preview changes from red to blue at x = 64, so 10 and 118 lie well inside the
    // two halves. A mirrored picture or swapped channels would fail here.
    EXPECT_EQ(shown.pixel(10, 64), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(118, 64), qRgb(0, 0, 255));
    // Created after the first thumbnail is done, so that only the updates caused by the two edits
    // are counted.
    QSignalSpy updated(model.get(), &VProjectMaterialModel::materialUpdated);
    page.parameterUpdated(5);
    page.parameterUpdated(6);
    settle();
    EXPECT_EQ(updated.count(), 1) << "the two commits of one pass render once";
}

} // namespace
