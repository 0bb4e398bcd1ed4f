// The shader parameter panel over hand-built parameter entries: rows in label-table order,
// the group editors, the "Advanced" section, groups and sections of unknown types, the
// Position group, the bump filter, the hint flags of the rows, display names and the slots
// that write edits back.
#include "VAccordionWidget.h"
#include "VCheckBox.h"
#include "VColorWidget.h"
#include "VComboBox.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VMaterialPropertiesWidget.h"
#include "VParameterGroup.h"
#include "VRoughnessWidget.h"
#include "VScaleWidget.h"
#include "tvkMaterial_texture.h"

#include "base/tvk_types.h"
#include "render_api/tvkShader_edit.h"
#include "runtime/tvk_memory.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

// A procedural map record of a given type name over entries built by hand; a texture panel
// matches label-table entries against that name.
class HandBuiltMap
{
  public:
    // The type name goes into the path, as it does for a procedural map in the editor. The record
    // holds a plain pointer to the edit, which this object owns.
    explicit HandBuiltMap(const char* typeName, int projection = ProjectionBox)
    {
        record.path = QString::fromLatin1(typeName);
        record.procedural = true;
        record.projection = projection;
        record.edit = edit.get();
    }
    // Packs the value by type: a float as its own bytes, int and bool as an int, so 4 is stored as
    // the integer 4. Colours and strings get none and are filled in by the test itself. Returning
    // the map lets calls be chained.
    HandBuiltMap& add(const char* name, int type, const char* help = "", float value = 0.0f)
    {
        tvkShader_edit_parm entry;
        std::strncpy(entry.name, name, 30);
        entry.type = type;
        entry.help = help;
        if (type == tvkFLOAT)
            std::memcpy(entry.value, &value, sizeof value);
        else if (type == tvkINT || type == tvkBOOLEAN) {
            const int number = int(value);
            std::memcpy(entry.value, &number, sizeof number);
        }
        edit->entries.push_back(entry);
        return *this;
    }
    // The result is dereferenced without a check, so the name has to be one that was added before.
    tvkShader_edit_parm& entry(const char* name) { return *edit->entry(name); }
    // The manager is null: these panels work on the record alone, with no scene or engine behind
    // them.
    std::unique_ptr<VMaterialPropertiesWidget> panel(bool bumpMap = false)
    {
        return std::make_unique<VMaterialPropertiesWidget>(nullptr, &record, bumpMap, false);
    }

    std::unique_ptr<tvkShader_edit> edit = std::make_unique<tvkShader_edit>();
    tvkMaterial_texture record;
};

// What a laid-out row shows first: a group editor's title, a check box's text, or the row's
// own label.
QString titleOf(QWidget* row)
{
    // The order of the casts matters. A roughness editor would otherwise be treated as an ordinary
    // row, and the prefix keeps its title apart from a plain label with the same text. A widget
    // with no label at all gives an empty string.
    if (auto* roughness = qobject_cast<VRoughnessWidget*>(row))
        return QStringLiteral("[roughness] ") + roughness->title();
    if (auto* box = qobject_cast<QCheckBox*>(row))
        return box->text();
    if (auto* text = qobject_cast<QLabel*>(row))
        return text->text();
    if (auto* label = row->findChild<QLabel*>())
        return label->text();
    return QString();
}

// The widgets the panel laid out, top to bottom (stretches left out).
std::vector<QWidget*> laidOut(const VMaterialPropertiesWidget& panel)
{
    std::vector<QWidget*> widgets;
    QLayout* layout = panel.panelLayout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            widgets.push_back(widget);
    return widgets;
}

QStringList titles(const std::vector<QWidget*>& rows)
{
    QStringList out;
    for (QWidget* row : rows)
        out << titleOf(row);
    return out;
}

// Reads the number stored with each item, which can differ from the item's position in the box.
QList<int> itemCodes(const QComboBox* box)
{
    QList<int> codes;
    for (int i = 0; i < box->count(); ++i)
        codes << box->itemData(i).toInt();
    return codes;
}

void typeInto(QWidget* editor, const QString& text)
{
    auto* field = editor->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(text);
    emit field->editingFinished();
}

// ---------------------------------------------------------------- layout

TEST(MaterialPanelLayout, GlassRowsFollowTheLabelTableWithOneRoughnessAndOneDispersionEditor)
{
    // The ten entries are added out of order, so the order on the panel must come from the label
    // table. Seven rows result, because glossy, glossy_samples and dispersion_samples are taken in
    // by the two group editors. glossy starts at 0 and is 1 afterwards: building the panel already
    // writes to the record.
    HandBuiltMap glass("tvk_glass");
    glass.add("dispersion_samples", tvkINT, "", 4)
        .add("glossy", tvkBOOLEAN)
        .add("ior_out", tvkFLOAT, "", 1.0f)
        .add("roughness", tvkFLOAT, "", 0.1f)
        .add("transmission", tvkCOLOR)
        .add("abbe_number", tvkFLOAT, "", 40.0f)
        .add("thickness", tvkFLOAT)
        .add("glossy_samples", tvkINT, "", 8)
        .add("transmission_out", tvkCOLOR)
        .add("ior", tvkFLOAT, "", 1.5f);
    auto panel = glass.panel();
    EXPECT_EQ(
        titles(laidOut(*panel)),
        (QStringList{"Transmission", "Refraction Index", "Transmission Out", "Refraction Index Outside",
                     "Color Density", "[roughness] Roughness", "[roughness] Abbe Number (Dispersion)"}));
    // The roughness group took its bool along: the editor switches it on.
    EXPECT_EQ(glass.entry("glossy").value[0], 1);
    EXPECT_EQ(panel->advancedSection(), nullptr);
}

// The main list gets diffuse, specular and roughness, and the other float parameters go to the
// advanced section. The -adv- flag on roughness does not move its editor there, and glossy_samples
// has no row of its own.
TEST(MaterialPanelLayout, GroupFiveRowsGoToAdvancedAndAnAdvancedRoughnessStaysInTheMainList)
{
    HandBuiltMap plastic("tvk_plastic");
    plastic.add("fresnel", tvkFLOAT)
        .add("diffuse", tvkCOLOR)
        .add("ior", tvkFLOAT)
        .add("specular", tvkCOLOR)
        .add("roughness", tvkFLOAT, "-adv-")
        .add("specular_transmission", tvkFLOAT)
        .add("glossy_samples", tvkINT)
        .add("diffuse_transmission", tvkFLOAT);
    auto panel = plastic.panel();
    ASSERT_NE(panel->advancedSection(), nullptr);
    std::vector<QWidget*> rows = laidOut(*panel);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.back(), panel->advancedSection()) << "the advanced section comes last";
    // The section is no parameter row, so it is taken out before the titles are compared.
    rows.pop_back();
    EXPECT_EQ(titles(rows), (QStringList{"Diffuse", "Specular", "[roughness] Roughness"}));
    QStringList advanced;
    for (QWidget* row : panel->advancedSection()->findChildren<VDoubleSliderEdit*>())
        advanced << titleOf(row);
    EXPECT_EQ(advanced,
              (QStringList{"Diffuse Transmission", "Specular Transmission", "Refraction Index", "Fresnel"}));
}

TEST(MaterialPanelLayout, GroupsAndSectionsOfAnUnknownTypeMoveToTheirLastRun)
{
    HandBuiltMap unknown("my_texture");
    // Traced by entry, the order grows as A; A B; B A; B A Finish; B A Finish e; B A e Finish; and
    // with g it becomes A e Finish B. The hidden h also names Finish but must not move that
    // section below B.
    unknown.add("a", tvkFLOAT, "-pargroup,A-")
        .add("b", tvkFLOAT, "-pargroup,B-")
        .add("c", tvkFLOAT, "-pargroup,A-")
        .add("d", tvkFLOAT, "-section,Finish-")
        .add("e", tvkFLOAT)
        .add("f", tvkFLOAT, "-section,Finish-")
        .add("g", tvkFLOAT, "-pargroup,B-")
        .add("h", tvkFLOAT, "-hide- -section,Finish-");
    auto panel = unknown.panel();
    VParameterGroup* a = panel->groups().value("A");
    VParameterGroup* b = panel->groups().value("B");
    ASSERT_TRUE(a && b);
    const QList<VDoubleSliderEdit*> rows = panel->floatRows();
    ASSERT_EQ(rows.size(), 7) << "the hidden parameter has no row";
    // The test climbs from the row d to the accordion that holds it and takes that as the Finish
    // section.
    auto* finish = rows[3]->parentWidget();
    while (finish && !qobject_cast<VAccordionWidget*>(finish))
        finish = finish->parentWidget();
    ASSERT_NE(finish, nullptr);
    // A, B, A: A's widget moves below B; the Finish section moves below the plain row e, and
    // B moves below it for g.
    const std::vector<QWidget*> order = laidOut(*panel);
    EXPECT_EQ(order, (std::vector<QWidget*>{a, rows[4], finish, b}));
    // Each new run of a group puts its row into the header; the third row sits in A's header.
    for (int i : {0, 2})
        EXPECT_TRUE(a->isAncestorOf(rows[i]) && !a->body()->isAncestorOf(rows[i])) << i;
    // g starts a second run of B, so it goes to the header and not to the body, as c does in A.
    EXPECT_TRUE(b->isAncestorOf(rows[6]) && !b->body()->isAncestorOf(rows[6]));
    EXPECT_TRUE(finish->isAncestorOf(rows[3]) && finish->isAncestorOf(rows[5]));
}

// The counterpart of the test above: with no other entry in between, the first row takes the
// header and the next goes to the body, even though one is a float and the other an int.
TEST(MaterialPanelLayout, ConsecutiveRowsOfOneGroupFillItsBody)
{
    HandBuiltMap unknown("my_texture");
    unknown.add("first", tvkFLOAT, "-pargroup,Grain-").add("second", tvkINT, "-pargroup,Grain-");
    auto panel = unknown.panel();
    VParameterGroup* grain = panel->groups().value("Grain");
    ASSERT_NE(grain, nullptr);
    ASSERT_EQ(panel->intRows().size(), 1);
    EXPECT_TRUE(grain->body()->isAncestorOf(panel->intRows()[0]));
    EXPECT_FALSE(grain->body()->isAncestorOf(panel->floatRows()[0]));
}

// Adds the projection and one shift, and with all set the other four of the six parameters too.
// The shift carries -hide-, yet the cases below expect to see it: within the Position group when
// that is complete, or else as a plain row.
HandBuiltMap& withPosition(HandBuiltMap& map, int projection, bool all)
{
    map.add("uvmap_projection", tvkINT, "", float(projection));
    map.add("uvmap_shift_u", tvkFLOAT, "-hide-", 0.25f);
    if (all)
        map.add("uvmap_scale_u", tvkFLOAT, "", 2.0f)
            .add("uvmap_scale_v", tvkFLOAT, "", 3.0f)
            .add("uvmap_shift_v", tvkFLOAT)
            .add("uvmap_angle", tvkFLOAT);
    return map;
}

TEST(MaterialPanelLayout, ThePositionGroupNeedsAllSixParametersAndAGroupSixEntry)
{
    struct Case {
        const char* name;
        const char* type;
        int mapProjection;
        bool all;
        bool positionGroup;
        QList<int> choices;
        QStringList floatTitles; // the rows outside the Position group
    };
    const QList<int> always{0, 1, 2, 3, 4, 5, 6};
    // The seventh or eighth choice depends on the projection of the map record, while the selected
    // item comes from the uvmap_projection entry, which is 5 in all cases. A camera map thus
    // offers 7 in addition to 0 to 6, and a planar map offers 8.
    const Case cases[] = {
        {"brushed, box", "tvk_brushed", ProjectionBox, true, true, always, {"Bump Height"}},
        {"brushed, camera",
         "tvk_brushed",
         ProjectionCamera,
         true,
         true,
         always + QList<int>{7},
         {"Bump Height"}},
        {"brushed, planar",
         "tvk_brushed",
         ProjectionPlanar,
         true,
         true,
         always + QList<int>{8},
         {"Bump Height"}},
        {"wood has no Position entry", "tvk_wood", ProjectionBox, true, false, {}, {"Bump Height"}},
        {"two of six are plain rows",
         "tvk_brushed",
         ProjectionBox,
         false,
         false,
         {},
         {"Bump Height", "Uvmap Shift U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandBuiltMap map(c.type, c.mapProjection);
        map.add("bump_height", tvkFLOAT);
        withPosition(map, 5, c.all);
        auto panel = map.panel();
        ASSERT_EQ(panel->projectionBox() != nullptr, c.positionGroup);
        QStringList plain;
        // floatRows also lists the shift and angle editors inside the Position group. When the
        // group is there, these are left out and the bump height alone is kept.
        for (VDoubleSliderEdit* row : panel->floatRows())
            if (!c.positionGroup || row->findChild<QLabel*>()->text().startsWith(QLatin1String("Bump")))
                plain << titleOf(row);
        EXPECT_EQ(plain, c.floatTitles);
        // The accessors below belong to the Position group and have nothing to return without it.
        if (!c.positionGroup)
            continue;
        EXPECT_EQ(itemCodes(panel->projectionBox()), c.choices);
        EXPECT_EQ(panel->projectionBox()->currentData().toInt(), 5);
        EXPECT_FLOAT_EQ(panel->positionScale()->x(), 2.0f);
        EXPECT_FLOAT_EQ(panel->positionScale()->normalisedY(), 3.0f);
        EXPECT_EQ(panel->floatRows().size(), 4) << "bump height, shift x, shift y and angle";
    }
    // With only some of the six, the projection is an ordinary int row at the end.
    HandBuiltMap partial("tvk_brushed");
    // Two of the six parameters are not enough for the group, although the type has a table entry
    // for it.
    withPosition(partial, 5, false);
    auto panel = partial.panel();
    ASSERT_EQ(panel->intRows().size(), 1);
    EXPECT_EQ(titleOf(panel->intRows()[0]), QStringLiteral("Uvmap Projection"));
}

// Tries the numbers 0 to 11, so values beyond those the box offers are covered as well; 4, 5 and 6
// alone count as movable. A panel without a projection parameter is movable too.
TEST(MaterialPanelLayout, MovableProjectionsAreBoxSphericalAndCylindrical)
{
    for (int projection = 0; projection <= 11; ++projection) {
        HandBuiltMap map("tvk_brushed");
        withPosition(map, projection, true);
        const bool movable = projection == 4 || projection == 5 || projection == 6;
        EXPECT_EQ(map.panel()->isMovableProjection(), movable) << projection;
    }
    EXPECT_TRUE(HandBuiltMap("tvk_wood").panel()->isMovableProjection()) << "no projection parameter";
}

// One map is shown twice. depth appears with the bump flag set, tint without it, and both, which
// has neither hint, in the two panels alike.
TEST(MaterialPanelLayout, TheBumpFilterShowsBumpParametersOnlyOnTheBumpSlot)
{
    HandBuiltMap map("my_texture");
    map.add("depth", tvkFLOAT, "-bump-").add("tint", tvkFLOAT, "-nobump-").add("both", tvkFLOAT);
    for (bool bump : {false, true}) {
        auto panel = map.panel(bump);
        QStringList shown;
        for (VDoubleSliderEdit* row : panel->floatRows())
            shown << titleOf(row);
        EXPECT_EQ(shown, bump ? QStringList({"Depth", "Both"}) : QStringList({"Tint", "Both"})) << bump;
    }
}

TEST(MaterialPanelLayout, SyncIsABoxAtTheEndEvenWhenHiddenAndEmptyVectorsShowNone)
{
    HandBuiltMap map("my_texture");
    // sync is added first and marked as hidden, so neither its place in the vector nor the flag
    // may decide where it goes: it is still shown, as the last widget.
    map.add("sync", tvkBOOLEAN, "-hide-", 1).add("scale", tvkFLOAT);
    auto panel = map.panel();
    ASSERT_NE(panel->syncBox(), nullptr);
    EXPECT_TRUE(panel->syncBox()->isChecked());
    EXPECT_EQ(laidOut(*panel).back(), panel->syncBox());

    HandBuiltMap notBool("my_texture");
    // The special treatment needs a bool. A float of the same name is an ordinary row.
    notBool.add("sync", tvkFLOAT);
    auto plain = notBool.panel();
    EXPECT_EQ(plain->syncBox(), nullptr);
    EXPECT_EQ(plain->floatRows().size(), 1);

    auto empty = HandBuiltMap("my_texture").panel();
    EXPECT_EQ(titles(laidOut(*empty)), QStringList{"None"});
    HandBuiltMap hidden("my_texture");
    // An empty vector gets a "None" row, but a vector whose entries are all hidden lays out no
    // widget at all.
    hidden.add("secret", tvkFLOAT, "-noshow-");
    EXPECT_TRUE(laidOut(*hidden.panel()).empty());
}

// ---------------------------------------------------------------- hints of the rows

TEST(MaterialPanelHints, SliderRangesAndTypedLimitsComeFromTheHint)
{
    // A row gives the hint, the two ends the slider must reach, and a large typed number with the
    // value that is left of it.
    struct Case {
        int type;
        const char* help;
        double sliderLow, sliderHigh;
        const char* typedHigh; // a large value typed in
        double kept;           // what the edit keeps of it
    };
    // A missing upper end falls back to the default, so -spin,3- runs from 3 to 5. Typed floats
    // may pass the slider's end unless -limits caps them: 7 is kept, 9 becomes 4. Typed ints are
    // held to the slider's range, 50 to 9, unless -limits gives a wider one, 30 to 10. With
    // -limits,x,y- the numbers cannot be read and the typed int is kept whole.
    const Case cases[] = {
        {tvkFLOAT, "-spin,1,2-", 1, 2, "1000000", 1e6},
        {tvkFLOAT, "-spin,3-", 3, 5, "7", 7},
        {tvkFLOAT, "-spin,0,1,0.1- -limits,-1,4-", 0, 1, "9", 4},
        {tvkFLOAT, "", 0, 5, "1000000", 1e6},
        {tvkINT, "-spin,2,9-", 2, 9, "50", 9},
        {tvkINT, "-limits,x,y-", 0, 256, "99999999", 99999999},
        {tvkINT, "", 0, 256, "1000", 256},
        {tvkINT, "-spin,-4,4- -limits,-10,10-", -4, 4, "30", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        HandBuiltMap map("my_texture");
        map.add("value", c.type, c.help);
        auto panel = map.panel();
        tvkShader_edit_parm& entry = map.entry("value");
        // value(0) returns null when the panel made no such row, and the ASSERT below catches
        // that.
        QWidget* row = c.type == tvkFLOAT ? static_cast<QWidget*>(panel->floatRows().value(0))
                                          : static_cast<QWidget*>(panel->intRows().value(0));
        ASSERT_NE(row, nullptr);
        auto* slider = row->findChild<QSlider*>();
        // Reads the entry's bytes and not the widget, so the checks show what was written back.
        auto read = [&] {
            return c.type == tvkFLOAT ? double(*reinterpret_cast<float*>(entry.value))
                                      : double(*reinterpret_cast<int*>(entry.value));
        };
        // The slider's own positions need not equal the parameter's values, so the test drives it
        // to its ends and looks at what arrives in the entry.
        slider->setValue(slider->maximum());
        EXPECT_NEAR(read(), c.sliderHigh, 1e-6);
        slider->setValue(slider->minimum());
        EXPECT_NEAR(read(), c.sliderLow, 1e-6);
        typeInto(row, QString::fromLatin1(c.typedHigh));
        // The tolerance grows with the number, because a float cannot hold a large one to six
        // decimals: for 1000000 it is 1, for 4 it is 0.000004.
        EXPECT_NEAR(read(), c.kept, 1e-6 * std::max(1.0, c.kept));
    }
}

TEST(MaterialPanelHints, ChoiceItemsTakeTheirNamesAndTheLastMatchingItemIsSelected)
{
    struct Case {
        const char* help;
        int value;
        QStringList texts;
        QList<int> ids;
        int selected;
    };
    // The value 2 fits two items and the later one, at index 2, is selected. An id too large for
    // an int drops its item, which moves mid up to index 1. The value 7 fits no item, so nothing
    // is selected. A hint without items still makes a box. Names get a capital first letter but
    // keep their underscore.
    const Case cases[] = {
        {"-combobox,big_red;1,blue;2,blue;2", 2, {"Big_red", "Blue", "Blue"}, {1, 2, 2}, 2},
        {"-combobox,small;0,huge;99999999999,mid;5", 5, {"Small", "Mid"}, {0, 5}, 1},
        {"-combobox,a;1,b;2", 7, {"A", "B"}, {1, 2}, -1},
        {"-combobox-", 0, {}, {}, -1},
        {"-combobox,größe;3", 3, {"Größe"}, {3}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.help);
        HandBuiltMap map("my_texture");
        map.add("choice", tvkINT, c.help, float(c.value));
        auto panel = map.panel();
        // firstKey below needs a map that is not empty.
        ASSERT_EQ(panel->choiceBoxes().size(), 1);
        QComboBox* box = panel->choiceBoxes().firstKey();
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(itemCodes(box), c.ids);
        EXPECT_EQ(box->currentIndex(), c.selected);
    }
    // On a float the flag changes nothing.
    HandBuiltMap floating("my_texture");
    // The hint asks for a box, but choices are numbered by int, so a float keeps its slider row.
    floating.add("choice", tvkFLOAT, "-combobox,a;1");
    auto panel = floating.panel();
    EXPECT_TRUE(panel->choiceBoxes().isEmpty());
    EXPECT_EQ(panel->floatRows().size(), 1);
}

TEST(MaterialPanelNames, DisplayNamesSectionsAndGroupNames)
{
    // Underscores become spaces and each word gets a capital; a leading or doubled underscore
    // leaves no extra space, so _A gives A and a__b gives A B.
    const std::pair<const char*, const char*> names[] = {{"metal_flake_size", "Metal Flake Size"},
                                                         {"_A", "A"},
                                                         {"visible in caustics", "Visible In Caustics"},
                                                         {"a__b", "A B"},
                                                         {"x", "X"}};
    for (const auto& [name, shown] : names)
        EXPECT_EQ(VMaterialPropertiesWidget::displayName(QString::fromUtf8(name)), QString::fromUtf8(shown))
            << name;

    tvkShader_edit_parm entry;
    // With two sections in one hint the first is taken. A name with a space in it is not accepted,
    // an empty one gives an empty string, and so does an entry without any hint. Letters outside
    // ASCII and underscores come through unchanged.
    const std::pair<const char*, std::pair<const char*, const char*>> hints[] = {
        {"-section,Finish- -pargroup,Grain-", {"Finish", "Grain"}},
        {"-section,Ä_ß- -section,Second-", {"Ä_ß", ""}},
        {"-section,two words- -pargroup,-", {"", ""}},
        {nullptr, {"", ""}},
    };
    for (const auto& [help, expected] : hints) {
        entry.help = help;
        EXPECT_EQ(VMaterialPropertiesWidget::sectionOf(&entry), QString::fromUtf8(expected.first)) << help;
        EXPECT_EQ(VMaterialPropertiesWidget::parameterGroupOf(&entry), QString::fromUtf8(expected.second))
            << help;
    }
}

// ---------------------------------------------------------------- writing back

TEST(MaterialPanelWriteBack, ASwatchWritesItsColourAndSendsTheLow32BitsOfItsAddress)
{
    HandBuiltMap map("my_texture");
    map.add("tint", tvkCOLOR, "-kelvin-").add("other", tvkCOLOR);
    auto panel = map.panel();
    ASSERT_EQ(panel->swatches().size(), 2);
    VColorWidget* tint = nullptr;
    // The map is keyed by widget, which says nothing about the order of the entries, so the swatch
    // is found by the name of its entry.
    for (auto it = panel->swatches().begin(); it != panel->swatches().end(); ++it)
        if (std::strcmp(it.value()->name, "tint") == 0)
            tint = it.key();
    ASSERT_NE(tint, nullptr);
    EXPECT_TRUE(tint->colorTemperature);
    QSignalSpy updates(panel.get(), &VMaterialPropertiesWidget::parameterUpdated);
    tint->applyUserColor(QColor::fromRgbF(0.25f, 0.5f, 1.0f), QStringLiteral("Sky"));
    ASSERT_EQ(updates.size(), 1);
    // The signal carries an int, which is too small for a 64-bit address. The expected number is
    // worked out here in the same way: cut to 32 bits, then read as signed.
    EXPECT_EQ(updates[0][0].toInt(), int(quint32(reinterpret_cast<quintptr>(tint) & 0xffffffffu)));
    const float* rgb = reinterpret_cast<const float*>(map.entry("tint").value);
    // The colour may be rounded to 8 bits per channel on its way through the swatch, hence a
    // tolerance of one such step.
    EXPECT_NEAR(rgb[0], 0.25f, 1.0f / 255);
    EXPECT_NEAR(rgb[1], 0.5f, 1.0f / 255);
    EXPECT_NEAR(rgb[2], 1.0f, 1.0f / 255);
    const float* other = reinterpret_cast<const float*>(map.entry("other").value);
    EXPECT_EQ(other[0] + other[1] + other[2], 0.0f);
}

TEST(MaterialPanelWriteBack, ChangingOneChoiceBoxLeavesTheOtherBoxesValue)
{
    HandBuiltMap map("my_texture");
    // The second entry holds 7, which none of its items has, so its box shows no selection. If a
    // change wrote back all boxes at once, this 7 would be lost.
    map.add("first", tvkINT, "-combobox,a;1,b;2", 1).add("second", tvkINT, "-combobox,c;3,d;4", 7);
    auto panel = map.panel();
    QComboBox* first = nullptr;
    for (auto it = panel->choiceBoxes().begin(); it != panel->choiceBoxes().end(); ++it)
        if (it.value() == &map.entry("first"))
            first = it.key();
    ASSERT_NE(first, nullptr);
    QSignalSpy updates(panel.get(), &VMaterialPropertiesWidget::parameterUpdated);
    first->setCurrentIndex(1);
    EXPECT_EQ(*reinterpret_cast<int*>(map.entry("first").value), 2);
    EXPECT_EQ(*reinterpret_cast<int*>(map.entry("second").value), 7) << "the untouched box keeps its value";
    ASSERT_EQ(updates.size(), 1);
    // Choice boxes send 0 and not a number made from the widget, unlike the swatches and text
    // fields.
    EXPECT_EQ(updates[0][0].toInt(), 0);
}

TEST(MaterialPanelWriteBack, ATextFieldStoresAFreshEngineCopyAndRefreshRereadsEveryRow)
{
    HandBuiltMap map("my_texture");
    map.add("file", tvkSTRING).add("amount", tvkFLOAT, "", 1.0f).add("on", tvkBOOLEAN);
    // A string parameter holds a pointer in its value bytes. The text is therefore copied with the
    // engine's own function and the pointer, not the characters, is put into the entry.
    char* initial = tvk_strdup("old.ies");
    std::memcpy(map.entry("file").value, &initial, sizeof initial);
    auto panel = map.panel();
    ASSERT_EQ(panel->textFields().size(), 1);
    QLineEdit* field = panel->textFields().firstKey();
    EXPECT_EQ(field->text(), QStringLiteral("old.ies"));
    QSignalSpy updates(panel.get(), &VMaterialPropertiesWidget::parameterUpdated);
    field->setText(QStringLiteral("nouveau é.ies"));
    emit field->editingFinished();
    ASSERT_EQ(updates.size(), 1);
    // The number is taken from the same static function that the panel offers, so the test does
    // not depend on how it is made up.
    EXPECT_EQ(updates[0][0].toInt(), VMaterialPropertiesWidget::updateIdOf(field));
    const char* stored = nullptr;
    // The pointer is read again after the edit, since the entry now refers to a new copy. The é
    // must arrive there as the two UTF-8 bytes c3 a9.
    std::memcpy(&stored, map.entry("file").value, sizeof stored);
    EXPECT_STREQ(stored, "nouveau \xc3\xa9.ies");
    EXPECT_EQ(field->toolTip(), field->text());

    // Values changed elsewhere show after refreshValues.
    *reinterpret_cast<float*>(map.entry("amount").value) = 2.5f;
    map.entry("on").value[0] = 1;
    // The record was changed directly, so the widgets still show the old values. This call has to
    // bring the check box to ticked and the number field from 1 to 2.5.
    panel->refreshValues();
    EXPECT_EQ(panel->boolRows().value(0)->isChecked(), true);
    EXPECT_EQ(panel->floatRows().value(0)->findChild<QLineEdit*>()->text().toDouble(), 2.5);
}

} // namespace
