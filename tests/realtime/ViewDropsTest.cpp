// Library items dragged onto the view: the hint per format, the live material preview on the
// parts sharing a material, the drop's copy or link with one undo step, refused payloads,
// and the Shift-click copy and paste of materials.
#include "SceneModelTestSupport.h"
#include "VContextServices.h"
#include "VRealtimeContext.h"
#include "VDragFormats.h"
#include "VRealtimeImage.h"

#include "base/tvk_ray.h"
#include "scene/tvk_material.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <QSignalSpy>

#include <memory>

namespace
{

// Drag payloads and mouse clicks are handed straight to a VRealtimeImage, and the results are read
// from the engine's objects, the undo stack and the shared context. The fixture builds five parts
// that wear Paint, a swatch that wears Red and a unit of two parts in Chrome. A test first aims
// the fake engine's pick at an object and then sends a drag or click at that same position, so the
// pick decides which part is under the pointer. A drag builds up a preview with undo steps of its
// own; a drop keeps the result, while a leave or empty space takes it back.
constexpr int kMouseLeft = Qt::LeftButton;
constexpr int kMouseRight = Qt::RightButton;
constexpr int kShiftKey = Qt::ShiftModifier;
constexpr int kCtrlKey = Qt::ControlModifier;

// The configuration is returned by value on each call, so a test changes a setting by writing to
// config before it clicks.
class PasteServices : public VContextServices
{
  public:
    VCoreConfiguration configuration() const override { return config; }
    VCoreConfiguration config;
};

// A drag payload as the library windows write it: one string in a Qt 4.8 stream.
std::unique_ptr<QMimeData> payload(const char* format, const QString& text)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The version has to be set before the write, since it governs how the stream encodes what
    // follows.
    stream.setVersion(QDataStream::Qt_4_8);
    stream << text;
    auto data = std::make_unique<QMimeData>();
    // The stream writes straight into bytes, so the array is already complete here although the
    // stream is still open.
    data->setData(QString::fromLatin1(format), bytes);
    return data;
}

class ViewDropsTest : public SceneModelTest
{
  protected:
    void SetUp() override
    {
        VContextServices::install(&services);
        fixture.group("Model", tvkGROUP_KEEP_ROW);
        for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
            parts.push_back(fixture.instance(name, "Paint"));
        fixture.end();
        // Swatches stays open while Unit is built inside it, which is why two end() calls follow
        // Knob2.
        fixture.group("Swatches", tvkGROUP_KEEP_ROW);
        swatch = fixture.instance("Swatch", "Red");
        fixture.group("Unit", tvkGROUP_ONE_UNIT);
        unitPart = fixture.instance("Knob", "Chrome");
        fixture.instance("Knob2", "Chrome");
        fixture.end();
        fixture.end();
        rebuild();
        paint = fixture.materialId("Paint");
        red = fixture.materialId("Red");
        context->setRealtime(&realtime);
        context->setCopiedMaterialId(-1);
        image = std::make_unique<VRealtimeImage>(context, nullptr);
        // The view asks this callback for the modifiers, so a key held down on the machine that
        // runs the tests cannot change the outcome.
        image->keyboardModifiers = [this] { return held; };
    }
    // The view goes first, while everything it was built on is still in place. The realtime
    // context and the services are members of this fixture and die with it, so the pointers to
    // them are withdrawn here before they can dangle.
    void TearDown() override
    {
        image.reset();
        context->setRealtime(nullptr);
        context->setCopiedMaterialId(-1);
        context->setDropHint(0);
        VContextServices::install(nullptr);
    }

    // The next pick at (x, y) hits the object.
    void aim(int x, int y, tvkObject* object)
    {
        ray.hit_object = object;
        api.hitX = x;
        api.hitY = y;
        api.hit.ray = &ray;
        api.hit.object_id = object->id;
        // The material is read at the time of the call. Once a preview has changed the part, the
        // hit still names the former material until aim is called again. The object must have at
        // least one material.
        api.hit.material_id = object->materials.front().material_id;
    }
    // No test sends an event at (-1, -1), so the picks that follow miss until the next aim.
    void aimAtNothing() { api.hitX = api.hitY = -1; }
    // The material the engine shows on each of the five sharing parts.
    std::vector<int> partMaterials() const
    {
        std::vector<int> ids;
        for (const tvkObject* part : parts)
            ids.push_back(part->materials.front().material_id);
        return ids;
    }
    // As long as parts, so it equals partMaterials() just when each of the parts wears id.
    std::vector<int> all(int id) const { return std::vector<int>(parts.size(), id); }
    // The last value the animation-update switch was given (-1: never written).
    int animationUpdate() const
    {
        // The loop runs to the end without a break, so a later write replaces an earlier one:
        // writes of 0 and then 1 give 1.
        int value = -1;
        for (const auto& [code, flag] : api.extraWrites)
            if (code == RTX_ANIMATION_UPDATE)
                value = flag;
        return value;
    }
    void shiftClick(int buttons, int modifiers)
    {
        // Press and release share one point, which makes this a click and not a drag. Tests aim at
        // (20, 30) to match it. The release passes 0 because no button is down any more.
        image->mousePress(20, 30, buttons, modifiers);
        image->mouseRelease(20, 30, 0, modifiers);
    }

    PasteServices services;
    VRealtimeContext realtime{nullptr};
    std::unique_ptr<VRealtimeImage> image;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    // The fake hit keeps the address of this ray, so it has to be a member that outlives the call
    // to aim.
    tvkRay ray;
    std::vector<tvkObject*> parts;
    tvkObject* swatch = nullptr;
    tvkObject* unitPart = nullptr;
    int paint = -1;
    int red = -1;
};

} // namespace

// The return value and the hint must agree: a hint of 0 goes with a refused payload. The material
// formats are refused when their text is not a number, is negative or names no material, and a
// valid id does not help a format the view does not know.
TEST_F(ViewDropsTest, EnterHintsByFormatAndRefusesOthers)
{
    struct Case {
        const char* format;
        QString text;
        int hint;
    };
    const QString redId = QString::number(red);
    const Case cases[] = {
        {VDragFormats::HdriData, "studio.hdr", 1},
        {VDragFormats::BackplateData, "street.jpg", 2},
        {VDragFormats::MaterialData, redId, 3},
        {VDragFormats::InprojectMaterialData, redId, 3},
        {"vistrel/vcolor", redId, 0},
        {"text/uri-list", "file:///tmp/a.bip", 0},
        {VDragFormats::MaterialData, "12a", 0},
        {VDragFormats::MaterialData, "-3", 0},
        {VDragFormats::MaterialData, "99999", 0}, // names no material
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.text.toStdString());
        // None of the cases expects 7, so a refused payload passes only if the view really writes
        // 0 and does not just leave the old hint standing.
        context->setDropHint(7);
        const auto data = payload(c.format, c.text);
        EXPECT_EQ(image->dragEnter(data.get(), QPoint(1, 1)), c.hint != 0);
        EXPECT_EQ(context->dropHint(), c.hint);
    }
    // A payload that is not a stream of one string carries no id.
    QMimeData broken;
    // The length is given because the literal consists of zero bytes, which would otherwise read
    // as an empty string. Two bytes are too few for the four-byte length that a streamed QString
    // starts with.
    broken.setData(VDragFormats::MaterialData, QByteArray("\x00\x00", 2));
    EXPECT_EQ(image->getMaterialId(&broken, VDragFormats::MaterialData), -1);
    EXPECT_FALSE(image->dragEnter(&broken, QPoint(1, 1)));
}

TEST_F(ViewDropsTest, APreviewShowsOnEverySharingPartOnceAndEmptySpaceTakesItBack)
{
    const auto data = payload(VDragFormats::MaterialData, QString::number(red));
    ASSERT_EQ(partMaterials(), all(paint));
    aim(10, 10, parts[0]);
    EXPECT_TRUE(image->dragMove(data.get(), QPoint(10, 10)));
    // The parts wear a copy of the library material, which itself stays as it was.
    const int shown = image->previewedMaterial();
    EXPECT_NE(shown, red);
    EXPECT_NE(shown, paint);
    EXPECT_EQ(partMaterials(), all(shown));
    // This pointer is good only while the preview lasts. After the preview is taken back the test
    // looks the material up again by its id.
    const tvkMaterial* copy = tvk_material_get(fixture.scene(), shown);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Red copy");
    EXPECT_EQ(swatch->materials.front().material_id, red);
    // How many steps a preview takes is left open; the test needs only that there are some and
    // that a repeated move adds none.
    const int steps = undo.count();
    EXPECT_GT(steps, 0);

    // Over the same part again: nothing more is pushed.
    EXPECT_TRUE(image->dragMove(data.get(), QPoint(10, 10)));
    EXPECT_EQ(undo.count(), steps);

    aimAtNothing();
    // The move is still accepted over empty space, since the payload itself is good; only the
    // preview goes. A drop at such a place is refused.
    EXPECT_TRUE(image->dragMove(data.get(), QPoint(50, 50)));
    EXPECT_EQ(partMaterials(), all(paint));
    EXPECT_EQ(image->previewedMaterial(), -1);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(tvk_material_get(fixture.scene(), shown), nullptr); // the copy went with the preview
    // Every step switched the animation update back on and left the list refresh on.
    EXPECT_EQ(animationUpdate(), 1);
    EXPECT_TRUE(undo.refreshMaterialsOnUndo());
    EXPECT_FALSE(context->dragPreviewActive());
}

TEST_F(ViewDropsTest, ALibraryDropGivesTheSharingPartsOneNewCopyThatOneUndoTakesBack)
{
    const auto data = payload(VDragFormats::MaterialData, QString::number(red));
    aim(10, 10, parts[2]);
    ASSERT_TRUE(image->dragEnter(data.get(), QPoint(10, 10)));
    ASSERT_TRUE(image->dragMove(data.get(), QPoint(10, 10)));
    // The spy starts after the preview, so it counts only what the drop itself emits.
    QSignalSpy follow(&realtime, &VRealtimeContext::updateEditMaterial);
    EXPECT_TRUE(image->drop(data.get(), QPoint(10, 10)));
    EXPECT_EQ(context->dropHint(), 0);

    const int copy = parts[0]->materials.front().material_id;
    EXPECT_NE(copy, red);
    EXPECT_NE(copy, paint);
    EXPECT_EQ(partMaterials(), all(copy));
    EXPECT_EQ(swatch->materials.front().material_id, red); // the library material stays apart
    const tvkMaterial* made = tvk_material_get(fixture.scene(), copy);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name, "Red copy"); // the preview's copy, not a second one
    ASSERT_EQ(follow.count(), 1);
    EXPECT_EQ(follow.at(0).at(0).toInt(), copy);
    // The signal carries the part under the pointer, parts[2], and not just any of the five that
    // changed.
    EXPECT_EQ(follow.at(0).at(1).toInt(), parts[2]->id);

    // A single undo has to restore all five parts and leave the stack empty, which holds only if
    // the preview's steps and the drop ended up as one step.
    undo.undo();
    EXPECT_EQ(partMaterials(), all(paint));
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(ViewDropsTest, AnInProjectDropLinksTheSameMaterial)
{
    const auto data = payload(VDragFormats::InprojectMaterialData, QString::number(red));
    aim(10, 10, parts[4]);
    // No enter or move comes before this, so the drop has to do the whole assignment by itself.
    EXPECT_TRUE(image->drop(data.get(), QPoint(10, 10)));
    EXPECT_EQ(partMaterials(), all(red));
}

// Each refused payload is wrong in one respect only: the first has the right format but text that
// is no id, the second a valid id in a foreign format.
TEST_F(ViewDropsTest, RefusedPayloadsAndDropsOutsideChangeNothing)
{
    aim(10, 10, parts[0]);
    const auto bad = payload(VDragFormats::MaterialData, "12a");
    EXPECT_FALSE(image->dragMove(bad.get(), QPoint(10, 10)));
    EXPECT_FALSE(image->drop(bad.get(), QPoint(10, 10)));
    const auto other = payload("text/plain", QString::number(red));
    EXPECT_FALSE(image->dragMove(other.get(), QPoint(10, 10)));
    EXPECT_FALSE(image->drop(other.get(), QPoint(10, 10)));
    EXPECT_EQ(partMaterials(), all(paint));

    // A drop on the background takes the preview back and refuses.
    const auto good = payload(VDragFormats::MaterialData, QString::number(red));
    // A preview has to be showing first, or the checks after the drop would pass without anything
    // being taken back.
    ASSERT_TRUE(image->dragMove(good.get(), QPoint(10, 10)));
    aimAtNothing();
    EXPECT_FALSE(image->drop(good.get(), QPoint(40, 40)));
    EXPECT_EQ(partMaterials(), all(paint));
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(ViewDropsTest, AStepPushedDuringTheDragSurvivesTheLeave)
{
    const auto data = payload(VDragFormats::MaterialData, QString::number(red));
    aim(10, 10, parts[1]);
    ASSERT_TRUE(image->dragMove(data.get(), QPoint(10, 10)));
    // This step lies on top of the preview's own, so the leave cannot simply undo from the top; it
    // has to remove the steps beneath and keep this one. The 800 marks the step so that it can be
    // recognised afterwards.
    undo.push(UndoResolution, 0, nullptr)->valueA = 800; // the view was resized meanwhile
    EXPECT_TRUE(image->dragLeave(data.get(), QPoint(10, 10)));
    EXPECT_EQ(partMaterials(), all(paint));
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.topType(), int(UndoResolution));
    EXPECT_EQ(undo.element(0)->valueA, 800);
    EXPECT_EQ(animationUpdate(), 1);
}

TEST_F(ViewDropsTest, ShiftLeftCopiesThePartsMaterialAndTheBackgroundCopiesNothing)
{
    aimAtNothing();
    EXPECT_EQ(image->copyMaterialAt(QPoint(20, 30)), 0);
    EXPECT_EQ(context->copiedMaterialId(), -1);
    aim(20, 30, swatch);
    shiftClick(kMouseLeft, kShiftKey);
    EXPECT_EQ(context->copiedMaterialId(), red);
    // A miss must leave the earlier copy alone: the id stays red and does not fall back to -1.
    aimAtNothing();
    shiftClick(kMouseLeft, kShiftKey);
    EXPECT_EQ(context->copiedMaterialId(), red);
}

// Without the library flag, Shift alone links and Ctrl with Shift copies; the old style swaps the
// two. So old style with Ctrl and Shift links, but the same keys with a library material give a
// copy.
TEST_F(ViewDropsTest, ShiftRightPastesLinkedOrCopiedByTheKeyAndALibraryMaterialIsAlwaysCopied)
{
    struct Case {
        bool oldStyle;
        int modifiers;
        bool library;
        bool linked; // the part gets the copied material itself
    };
    const Case cases[] = {
        {false, kShiftKey, false, true}, {false, kCtrlKey | kShiftKey, false, false},
        {true, kShiftKey, false, false}, {true, kCtrlKey | kShiftKey, false, true},
        {false, kShiftKey, true, false}, {true, kCtrlKey | kShiftKey, true, false},
    };
    tvkMaterial* copied = tvk_material_get(fixture.scene(), red);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldStyle << " " << c.modifiers << " " << c.library);
        services.config.oldStyleMaterialPaste = c.oldStyle;
        // All cases use the same material, so the flag is cleared as well as set; otherwise it
        // would carry over from one case to the next.
        if (c.library)
            copied->flags |= tvkMATERIAL_LIBRARY;
        else
            copied->flags &= ~tvkMATERIAL_LIBRARY;
        context->setCopiedMaterialId(red);
        aim(20, 30, parts[0]);
        shiftClick(kMouseRight, c.modifiers);
        const int now = parts[0]->materials.front().material_id;
        if (c.linked) {
            EXPECT_EQ(now, red);
        } else {
            EXPECT_NE(now, red);
            EXPECT_NE(now, paint);
            EXPECT_NE(tvk_material_get(fixture.scene(), now), nullptr);
        }
        // Only that part: the paste does not follow the other parts sharing its material.
        EXPECT_EQ(parts[1]->materials.front().material_id, paint);
        // This puts Paint back for the next case and shows that one undo is enough for a paste.
        undo.undo();
        EXPECT_EQ(parts[0]->materials.front().material_id, paint);
    }
    // Nothing copied: nothing pasted.
    context->setCopiedMaterialId(-1);
    services.config.oldStyleMaterialPaste = false;
    aim(20, 30, parts[0]);
    shiftClick(kMouseRight, kShiftKey);
    EXPECT_EQ(parts[0]->materials.front().material_id, paint);
}

// Only Knob is picked, yet Knob2 has to change with it because both belong to a group made as one
// unit. The configuration keeps its defaults here, and the expected link needs the old paste style
// to be off in them, since Shift alone would otherwise copy.
TEST_F(ViewDropsTest, PastingOnAUnitGivesTheWholeUnitTheMaterialAsOneStep)
{
    context->setCopiedMaterialId(red);
    aim(20, 30, unitPart);
    // The count is compared with its value before the paste, so the test does not depend on an
    // empty stack.
    const int before = undo.count();
    shiftClick(kMouseRight, kShiftKey);
    EXPECT_EQ(node("Knob")->materialId, red);
    EXPECT_EQ(node("Knob2")->materialId, red);
    undo.undo();
    EXPECT_EQ(undo.count(), before);
    EXPECT_EQ(node("Knob")->materialId, fixture.materialId("Chrome"));
    EXPECT_EQ(node("Knob2")->materialId, fixture.materialId("Chrome"));
}
