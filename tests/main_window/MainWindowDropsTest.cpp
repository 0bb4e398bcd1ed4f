// Drops on the realtime view: which drags are taken, the file events a drop posts, texture
// and colour previews on the object under the cursor and how they are taken back, the colour
// menu, the texture-type dialog's result applied, and cloud-sharing links.
#include "DropTestSupport.h"

#include "VCloudObjects.h"
#include "VCloudPlugin.h"
#include "VColor.h"
#include "VDragAndDropDialog.h"
#include "VDragFormats.h"

#include <QAction>
#include <QDataStream>
#include <QMenu>

namespace
{

using Kind = VMainWindowDrops::FileKind;

// The stream holds the colour and then the name, and a reader has to take them out in that order.
// An empty name is still written, so the layout is the same for named and unnamed colours.
QByteArray vcolorData(const VColor& color, const QString& name)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // QDataStream does not record its version in the bytes, so writer and reader must agree on
    // one. Without this line the encoding would follow the default of whichever Qt the test is
    // built with.
    stream.setVersion(QDataStream::Qt_4_8);
    stream << color << name;
    return bytes;
}

// The caller owns the drag and hands it on as a raw pointer, so it has to outlive the enter, move
// and drop calls that use it.
std::unique_ptr<QMimeData> colorDrag(const VColor& color, const QString& name = QString())
{
    auto data = std::make_unique<QMimeData>();
    data->setData(VDragFormats::VColorData, vcolorData(color, name));
    return data;
}

// Gives the same vector type that color() is compared with, so EXPECT_EQ checks the three
// components exactly, without a tolerance.
std::vector<float> rgb(float r, float g, float b)
{
    return {r, g, b};
}

// Files offered by another program, whose list cannot be read until it says so (a transfer
// between two programs on a busy X server can fail).
class FilesReadLate : public QMimeData
{
  public:
    // The URLs are really stored, so the drag lists its file format from the start, even while
    // reading that format still fails.
    explicit FilesReadLate(const QString& path) { setUrls({QUrl::fromLocalFile(path)}); }
    bool readable = false;
    // How often the file list was asked of the program the drag comes from.
    mutable int listReads = 0;

  protected:
    // QMimeData's own getters, urls() among them, fetch their data through this virtual, so
    // overriding it is enough to make a read fail and to count it.
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format == QLatin1String("text/uri-list"))
            ++listReads;
        // An invalid QVariant makes urls() come back empty, as after a failed transfer. The count
        // is raised before this, so failed reads are counted too.
        return readable ? QMimeData::retrieveData(format, type) : QVariant();
    }
};

} // namespace

// ---------------------------------------------------------------- classification

TEST_F(DropTest, FilesAreClassifiedByWholeEntriesOfTheLists)
{
    struct Case {
        const char* name;
        Kind kind;
    };
    // None of these files is created, so the kind has to come from the name alone. Upper case
    // matches as well, and a trailing number is skipped: "gear.prt.3" counts as "prt".
    for (const Case& c :
         {Case{"gear.prt.3", Kind::Model}, Case{"part.asm.12", Kind::Model}, Case{"Scene.BIP", Kind::Model},
          Case{"bracket.stp", Kind::Model}, Case{"house.3dm", Kind::Model},
          Case{"package.vsp", Kind::Package}, Case{"sky.exr", Kind::Environment},
          Case{"sky.hdr", Kind::Environment}, Case{"sky.hdz", Kind::Environment},
          Case{"sky.dds", Kind::Environment}, Case{"photo.jpg", Kind::Texture},
          Case{"photo.PNG", Kind::Texture}, Case{"photo.tga", Kind::Texture},
          // "*.st" is no entry, although "*.stp" and "*.stl" begin with it.
          Case{"model.st", Kind::None}, Case{"README", Kind::None}, Case{"notes.txt", Kind::None},
          Case{"run.sh", Kind::None}}) {
        EXPECT_EQ(drops->fileKind(scratch.filePath(QLatin1String(c.name))), c.kind) << c.name;
    }
    // A last part made of digits is passed over and the result is in lower case, so "PART.ASM.12"
    // gives "asm". Otherwise only the last part counts: "b.tar.GZ" gives "gz", not "tar.gz".
    EXPECT_EQ(VMainWindowDrops::dropSuffix("/a/gear.prt.3"), "prt");
    EXPECT_EQ(VMainWindowDrops::dropSuffix("/a/PART.ASM.12"), "asm");
    EXPECT_EQ(VMainWindowDrops::dropSuffix("/a/b.tar.GZ"), "gz");
}

TEST_F(DropTest, OnlyListedExistingFilesColoursAndTexturesAreAccepted)
{
    const QString model = file("gear.prt.3");
    EXPECT_TRUE(drops->canAcceptDrop(urls({model}).get()));
    // The suffix "obj" is listed, but the path was never created, so existence is checked as well
    // as the name.
    EXPECT_FALSE(drops->canAcceptDrop(urls({scratch.filePath("missing.obj")}).get()));
    EXPECT_FALSE(drops->canAcceptDrop(urls({file("notes.txt")}).get()));
    // A listed file anywhere in the list is enough.
    EXPECT_TRUE(drops->canAcceptDrop(urls({file("notes.txt"), model}).get()));

    // The suffix would be accepted for a local file, so this refusal comes from the URL not being
    // local.
    QMimeData remote;
    remote.setUrls({QUrl("https://example.com/model.obj")});
    EXPECT_FALSE(drops->canAcceptDrop(&remote));
    // Some programs offer a file only as plain text. The URL on the first line is enough, and the
    // junk line after it must not spoil the drag.
    QMimeData text;
    text.setText(QUrl::fromLocalFile(model).toString() + "\n  junk");
    EXPECT_TRUE(drops->canAcceptDrop(&text));

    EXPECT_TRUE(drops->canAcceptDrop(colorDrag(VColor(1, 0, 0)).get()));
    QMimeData qtColor;
    qtColor.setColorData(QColor(Qt::red));
    EXPECT_TRUE(drops->canAcceptDrop(&qtColor));
    QMimeData texture;
    texture.setData(VDragFormats::TextureData, VDragFormats::encodeStrings({image("t.png")}));
    EXPECT_TRUE(drops->canAcceptDrop(&texture));
    // Encoded in the same way as the texture drag above, so it is the format name that decides,
    // not the content.
    QMimeData material;
    material.setData(VDragFormats::MaterialData, VDragFormats::encodeStrings({"11"}));
    EXPECT_FALSE(drops->canAcceptDrop(&material));
}

TEST_F(DropTest, OnlyAnAcceptedEnterStartsThePreviewState)
{
    const auto model = urls({file("box.obj")});
    EXPECT_TRUE(enter(model.get()));
    EXPECT_TRUE(context->dragPreviewActive());

    // No leave is sent here, so the flag set by the accepted enter is cleared by hand. Otherwise
    // the check after the refused enter could not tell a new flag from the old one.
    context->setDragPreviewActive(false);
    QMimeData other;
    other.setData("application/x-other", "1");
    EXPECT_FALSE(enter(&other));
    EXPECT_FALSE(context->dragPreviewActive()) << "an ignored enter gets no leave or drop to clear it";

    // An editor's texture file dialog is open.
    context->setFileDialogOpen(true);
    // The same drag was accepted at the top of the test, so only the open dialog can be the reason
    // for this refusal.
    EXPECT_FALSE(enter(model.get()));
    EXPECT_FALSE(context->dragPreviewActive());
}

// Qt sends no move to a widget that refused the enter: a refusal there for a read that failed
// once would refuse the drag for as long as it stays over the view.
TEST_F(DropTest, FilesThatCannotBeReadOnEnteringAreTakenOnTheNextMove)
{
    // The file list starts out unreadable, so the enter can go only by the format the drag offers,
    // not by the names in the list.
    FilesReadLate data(image("plate.png"));
    EXPECT_TRUE(enter(&data)) << "the drag offers files";
    EXPECT_FALSE(move(&data, background())) << "the files could not be read";
    // From here the reads succeed. The failed read on the earlier move must not have been kept as
    // an empty list, or this move would be refused too.
    data.readable = true;
    EXPECT_TRUE(move(&data, background())) << "the files are read on this move";
    EXPECT_EQ(context->dropHint(), 2) << "an image shown where no surface is becomes the backplate";
}

// Each read asks the dragging program across the X server; on a busy machine every one can
// take seconds, so the moves of one drag share one read.
TEST_F(DropTest, AnotherProgramsFileListIsReadOncePerDrag)
{
    const QString png = image("plate.png");
    FilesReadLate data(png);
    data.readable = true;
    ASSERT_TRUE(enter(&data));
    EXPECT_TRUE(move(&data, pixelOf("Plastic Card")));
    EXPECT_TRUE(move(&data, background()));
    EXPECT_TRUE(move(&data, pixelOf("Metal Card")));
    // One enter and three moves, over two objects and the background, add up to a single read.
    EXPECT_EQ(data.listReads, 1);
    EXPECT_EQ(mapFile(kMetal, "color"), png.toStdString())
        << "the list read once still previews on the object under the cursor";
    // The leave ends the drag and with it the stored list. The same data object entering again is
    // a new drag, so the count goes from 1 to 2 and not further.
    leave();
    ASSERT_TRUE(enter(&data));
    EXPECT_TRUE(move(&data, background()));
    EXPECT_EQ(data.listReads, 2) << "a new drag reads its list again";
}

// ---------------------------------------------------------------- file drops

TEST_F(DropTest, DroppedFilesPostTheirEventWithTheAbsolutePath)
{
    struct Case {
        const char* name;
        int type;
    };
    const QPoint over = pixelOf("Plastic Card");
    for (const Case& c :
         {Case{"gear.prt.3", VImportFileEvent::kType}, Case{"scene.bip", VImportFileEvent::kType},
          Case{"bundle.vsp", VBundleFileEvent::kType}, Case{"sky.exr", VEnvironmentFileEvent::kType}}) {
        // Each round expects exactly one event, so those of the round before have to go first.
        window.posted.clear();
        const QString path = file(QLatin1String(c.name));
        const auto data = urls({path});
        ASSERT_TRUE(enter(data.get()));
        EXPECT_TRUE(move(data.get(), over)) << c.name;
        // Only pictures, colours and materials change the object under the cursor. Scenes,
        // packages and environments are accepted on a move but leave it alone.
        EXPECT_EQ(drops->previewUndoDepth(), 0) << "no preview for " << c.name;
        EXPECT_TRUE(drop(data.get(), over)) << c.name;
        ASSERT_EQ(window.posted.size(), 1u) << c.name;
        EXPECT_EQ(window.posted[0].type, c.type) << c.name;
        EXPECT_EQ(window.posted[0].path, path) << c.name;
    }
    // Four drops were made and each only posted an event, so the undo stack must still be empty.
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DropTest, OfSeveralFilesOnlyTheFirstOfAListedKindIsUsed)
{
    // The order matters: "notes.txt" is not listed and "gone.obj" does not exist, so both are
    // skipped. "sky.hdr" is the first usable file, and "gear.obj" after it is ignored although it
    // would be accepted alone.
    const auto data =
        urls({file("notes.txt"), scratch.filePath("gone.obj"), file("sky.hdr"), file("gear.obj")});
    // There was no enter or move before this drop, so the drop has to read and sort the list by
    // itself.
    EXPECT_TRUE(drop(data.get(), background()));
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].type, VEnvironmentFileEvent::kType);
    EXPECT_TRUE(window.posted[0].path.endsWith("sky.hdr"));

    window.posted.clear();
    // Only the two skipped entries are left, so the drop is refused and must not post anything.
    const auto nothing = urls({file("notes.txt"), scratch.filePath("gone.obj")});
    EXPECT_FALSE(drop(nothing.get(), background()));
    EXPECT_TRUE(window.posted.empty());
}

// ---------------------------------------------------------------- texture previews

TEST_F(DropTest, AnImageIsPreviewedAsColourMapAndTakenBackOnTheNextObjectAndOnLeave)
{
    // The manager starts on a material that the drag never crosses, so the check after the leave
    // can tell a real return to it from a leftover of the preview.
    materials->edit_material(kFilm, -1);
    const std::vector<float> plasticBefore = color(top(kPlastic), "diffuse");
    const QString png = image("wood.png");
    const auto data = urls({png});

    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), pixelOf("Plastic Card")));
    // A preview is an ordinary step on the undo stack, and the depth says how many steps belong to
    // the drag. Taking a preview back therefore means undoing that many steps.
    EXPECT_EQ(drops->previewUndoDepth(), 1);
    EXPECT_EQ(drops->previewNode()->materialId, kPlastic);
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), png.toStdString());
    EXPECT_EQ(undo.count(), 1);

    // Moving on over the same material previews nothing new.
    ASSERT_TRUE(move(data.get(), pixelOf("Plastic Card") + QPoint(1, 1)));
    // The point is one pixel further but on the same object. A second step here would pile up with
    // every mouse move.
    EXPECT_EQ(undo.count(), 1);

    ASSERT_TRUE(move(data.get(), pixelOf("Metal Card")));
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "") << "A's preview is taken back before B's";
    EXPECT_EQ(color(top(kPlastic), "diffuse"), plasticBefore);
    EXPECT_EQ(mapFile(kMetal, "color"), png.toStdString());
    // The count stays level because the plastic's step is undone before the metal's is made: 1 - 1
    // + 1 = 1.
    EXPECT_EQ(undo.count(), 1);

    // After the leave the stack must be as it was before the drag, so no preview can later be
    // undone or redone as if it were the user's own edit.
    leave();
    EXPECT_EQ(mapFile(kMetal, "color"), "");
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(drops->previewUndoDepth(), 0);
    EXPECT_EQ(materials->material_id(), kFilm) << "the manager edits again what it edited before";
    EXPECT_FALSE(context->dragPreviewActive());
}

TEST_F(DropTest, AnImageOverTheBackgroundShowsTheBackplateHintAndAColourIsRefusedThere)
{
    const auto data = urls({image("plate.png")});
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), pixelOf("Plastic Card")));
    // Leaving the object for the background takes the preview back just as moving to another
    // object does, but the drag stays accepted and shows the hint instead.
    EXPECT_TRUE(move(data.get(), background()));
    EXPECT_EQ(context->dropHint(), 2);
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "");
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(drops->previewNode(), nullptr);

    const auto colour = colorDrag(VColor(0, 1, 0));
    ASSERT_TRUE(enter(colour.get()));
    // The enter was accepted because the drag holds a colour. The move is refused because a colour
    // needs an object's parameter to land on.
    EXPECT_FALSE(move(colour.get(), background()));
}

// ---------------------------------------------------------------- texture drops

TEST_F(DropTest, AnImageDroppedOnAnObjectAsksForTheMapTypeNextToTheCursor)
{
    const QString png = image("bumps.png");
    const auto data = urls({png});
    const QPoint over = pixelOf("Plastic Card");
    QPoint dialogAt;
    int shown = 0;
    // Stands in for the modal dialog, and its return value is the chosen map type. The checks
    // inside it run in the middle of the drop, the one moment when the drag's preview is gone and
    // the choice is not yet applied.
    drops->runDialog = [&](VDragAndDropDialog& dialog) {
        ++shown;
        dialogAt = dialog.pos();
        EXPECT_TRUE(context->dragPreviewActive());
        EXPECT_EQ(undo.count(), 0) << "the drag's own preview is taken back first";
        return int(VDragAndDropDialog::Bump);
    };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), over));
    EXPECT_TRUE(drop(data.get(), over));

    EXPECT_EQ(shown, 1);
    // The dialog opens 10 pixels right of and below the cursor, in screen coordinates, so the
    // view's own position has to be added to the drop point.
    EXPECT_EQ(dialogAt, view.mapToGlobal(over) + QPoint(10, 10));
    EXPECT_EQ(materials->material_id(), kPlastic);
    EXPECT_EQ(materials->bump_map.path, png);
    EXPECT_TRUE(materials->bump_map.enabled);
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "") << "the colour-map preview did not stay";
    EXPECT_EQ(undo.count(), 1) << "the chosen map is one step";
    EXPECT_FALSE(context->dragPreviewActive());
    // Neither the preview nor the chosen map may leave an entry behind in the manager's history.
    EXPECT_TRUE(materials->history.empty());

    // One undo has to remove the whole map. The preview's step is already gone, so this cannot
    // bring the colour map back.
    undo.undo();
    EXPECT_TRUE(materials->bump_map.path.isEmpty());
}

TEST_F(DropTest, ACancelledDialogLeavesTheMaterialAsItWasAndTheDropAccepted)
{
    const std::vector<float> before = color(top(kPlastic), "diffuse");
    const auto data = urls({image("x.png")});
    // Cancelling still counts as a handled drop and returns true, unlike a dismissed colour menu,
    // which makes the drop ignored.
    drops->runDialog = [](VDragAndDropDialog&) { return int(VDragAndDropDialog::Cancelled); };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), pixelOf("Plastic Card")));
    EXPECT_TRUE(drop(data.get(), pixelOf("Plastic Card")));
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "");
    EXPECT_EQ(color(top(kPlastic), "diffuse"), before);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DropTest, ALabelDropAddsOnePlanarLabelOnTop)
{
    // The picture is wider than high on purpose: with a square one the scale check below could not
    // tell the two directions apart.
    const QString png = image("logo.png", 40, 10);
    const auto data = urls({png});
    drops->runDialog = [](VDragAndDropDialog&) { return int(VDragAndDropDialog::Label); };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), pixelOf("Metal Card")));
    EXPECT_TRUE(drop(data.get(), pixelOf("Metal Card")));
    ASSERT_EQ(materials->labels.size(), 1u);
    const tvkMaterial_texture& label = materials->labels.front();
    EXPECT_EQ(label.path, png);
    EXPECT_EQ(label.projection, int(ProjectionPlanar));
    EXPECT_FALSE(label.repeat);
    EXPECT_EQ(label.image_width, 40);
    EXPECT_EQ(label.image_height, 10);
    // The vertical scale follows the picture's proportions: at 40 by 10 pixels it is a quarter of
    // the horizontal one, so the label is not stretched.
    EXPECT_FLOAT_EQ(label.scale_v, 10.0f * label.scale_u / 40.0f);
    EXPECT_EQ(undo.count(), 1);
}

TEST_F(DropTest, ALabelImageTheEngineCannotLoadAddsNothing)
{
    // The name passes as a picture, so the enter and the move accept it. That the content is no
    // image shows only when it is loaded for the label.
    const QString broken = file("broken.png", "not a picture");
    const auto data = urls({broken});
    drops->runDialog = [](VDragAndDropDialog&) { return int(VDragAndDropDialog::Label); };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), pixelOf("Metal Card")));
    // The drop is still accepted although no label is added. The failed load must not leave an
    // empty label or an undo step.
    EXPECT_TRUE(drop(data.get(), pixelOf("Metal Card")));
    EXPECT_TRUE(materials->labels.empty());
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DropTest, AnImageDroppedWithoutAMoveStillGoesToTheObjectUnderTheCursor)
{
    materials->edit_material(kFilm, -1);
    const QString png = image("late.png");
    drops->runDialog = [](VDragAndDropDialog&) { return int(VDragAndDropDialog::Opacity); };
    const auto data = urls({png});
    ASSERT_TRUE(enter(data.get()));
    // With no move there is no preview and no remembered object, so the drop has to find the
    // object at its own position. The manager then edits the metal, not the film it was on.
    EXPECT_TRUE(drop(data.get(), pixelOf("Metal Card")));
    EXPECT_EQ(materials->material_id(), kMetal);
    EXPECT_EQ(materials->opacity_map.path, png);
}

TEST_F(DropTest, AnImageOnTheBackgroundOpensNoDialog)
{
    int shown = 0;
    // The comma expression counts the call and returns 0. The test only needs the count to stay at
    // zero.
    drops->runDialog = [&](VDragAndDropDialog&) { return ++shown, 0; };
    QMimeData data;
    // Uses the texture format instead of file URLs, so this path is covered for a picture dragged
    // from inside the program as well.
    data.setData(VDragFormats::TextureData, VDragFormats::encodeStrings({image("plate.png")}));
    ASSERT_TRUE(enter(&data));
    ASSERT_TRUE(move(&data, background()));
    EXPECT_TRUE(drop(&data, background()));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(undo.count(), 0);
    // The move over the background showed the hint, and the drop has to clear it because no leave
    // follows a drop.
    EXPECT_EQ(context->dropHint(), 0);
}

// ---------------------------------------------------------------- colours

TEST_F(DropTest, AColourIsPreviewedOnTheFirstColourParameterAndKeptByTheDrop)
{
    const auto data = colorDrag(VColor(0.25f, 0.5f, 0.75f), QStringLiteral("Sky"));
    const QPoint over = pixelOf("Plastic Card");
    int menus = 0;
    // Counts the menus and picks nothing. If a menu did open, the null result would make the drop
    // fail as well.
    drops->runMenu = [&](QMenu&, const QPoint&) { return ++menus, nullptr; };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), over));
    // The plastic has four colour parameters, and without a menu the first of them, "diffuse",
    // takes the colour.
    EXPECT_EQ(color(top(kPlastic), "diffuse"), rgb(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(drop(data.get(), over));
    EXPECT_EQ(menus, 0) << "no menu without Alt";
    EXPECT_EQ(color(top(kPlastic), "diffuse"), rgb(0.25f, 0.5f, 0.75f));
    // The drop keeps the previewed colour as exactly one step, where a preview left beside a
    // second, final change would give two.
    EXPECT_EQ(undo.count(), 1);
    EXPECT_TRUE(materials->history.empty());

    // A Qt colour (from another program) over the metal's one parameter, even with Alt.
    QMimeData qtColor;
    qtColor.setColorData(QColor(255, 0, 0));
    ASSERT_TRUE(enter(&qtColor));
    ASSERT_TRUE(move(&qtColor, pixelOf("Metal Card")));
    EXPECT_TRUE(drop(&qtColor, pixelOf("Metal Card"), Qt::AltModifier));
    EXPECT_EQ(menus, 0) << "one colour parameter needs no menu";
    // QColor's 0 to 255 channels arrive as 0 to 1, so 255, 0, 0 becomes 1, 0, 0.
    EXPECT_EQ(color(top(kMetal), "color"), rgb(1, 0, 0));
}

TEST_F(DropTest, WithAltTheColourMenuPicksTheParameterAndPreviewsWhatItHovers)
{
    const std::vector<float> diffuse = color(top(kPlastic), "diffuse");
    const std::vector<float> specular = color(top(kPlastic), "specular");
    const auto data = colorDrag(VColor(0.1f, 0.2f, 0.3f), QStringLiteral("Navy"));
    const QPoint over = pixelOf("Plastic Card");
    QStringList texts;
    // Plays the user while the menu is open: it hovers the second and fourth entries and then
    // picks the third. Hovering goes through the same signal as a real mouse, so the preview
    // handlers run.
    drops->runMenu = [&](QMenu& menu, const QPoint& at) -> QAction* {
        EXPECT_EQ(at, view.mapToGlobal(over));
        EXPECT_EQ(menu.title(), "Color");
        EXPECT_TRUE(context->dragPreviewActive());
        EXPECT_EQ(color(top(kPlastic), "diffuse"), diffuse) << "the move's preview is taken back";
        for (QAction* action : menu.actions())
            texts << action->text();
        menu.actions().at(1)->hover();
        EXPECT_EQ(color(top(kPlastic), "specular"), rgb(0.1f, 0.2f, 0.3f));
        menu.actions().at(3)->hover();
        // Each hover first takes back the one before, so at most one parameter shows the dragged
        // colour at a time.
        EXPECT_EQ(color(top(kPlastic), "specular"), specular) << "the hovered preview moves on";
        EXPECT_EQ(color(top(kPlastic), "specular_transmission"), rgb(0.1f, 0.2f, 0.3f));
        // This entry was never hovered, so the result has to come from the returned action and not
        // from the last preview.
        return menu.actions().at(2);
    };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), over));
    EXPECT_TRUE(drop(data.get(), over, Qt::AltModifier));

    EXPECT_EQ(texts, (QStringList{"Diffuse", "Specular", "Diffuse Transmission", "Specular Transmission"}));
    EXPECT_EQ(color(top(kPlastic), "diffuse_transmission"), rgb(0.1f, 0.2f, 0.3f));
    // Only the picked parameter may keep the colour. The move's preview on "diffuse" and both
    // hover previews have to be gone.
    EXPECT_EQ(color(top(kPlastic), "diffuse"), diffuse);
    EXPECT_EQ(color(top(kPlastic), "specular_transmission"), rgb(0, 0, 0))
        << "the last hover's preview did not stay";
    EXPECT_FALSE(context->dragPreviewActive());
    // Underscores become spaces and each word gets a capital. They are replaced one for one, so
    // "a__b" keeps two spaces.
    EXPECT_EQ(VMainWindowDrops::parameterMenuText("subsurface_color"), "Subsurface Color");
    EXPECT_EQ(VMainWindowDrops::parameterMenuText("a__b"), "A  B");
}

TEST_F(DropTest, ADismissedColourMenuTakesEveryPreviewBackAndIgnoresTheDrop)
{
    materials->edit_material(kFilm, -1);
    const std::vector<float> diffuse = color(top(kPlastic), "diffuse");
    const auto data = colorDrag(VColor(0.9f, 0.9f, 0.1f));
    const QPoint over = pixelOf("Plastic Card");
    // Hovers one entry before closing the menu without a choice, so there is a menu preview to
    // take back and not just the one from the move.
    drops->runMenu = [](QMenu& menu, const QPoint&) -> QAction* {
        menu.actions().at(0)->hover();
        return nullptr;
    };
    ASSERT_TRUE(enter(data.get()));
    ASSERT_TRUE(move(data.get(), over));
    // A dismissed menu makes the drop ignored. The colour, the undo stack and the manager's
    // material all return to what they were before the drag.
    EXPECT_FALSE(drop(data.get(), over, Qt::AltModifier));
    EXPECT_EQ(color(top(kPlastic), "diffuse"), diffuse);
    EXPECT_EQ(undo.count(), 0);
    EXPECT_EQ(materials->material_id(), kFilm);
}

// ---------------------------------------------------------------- cloud-sharing links

namespace
{

// A transfer whose state is set by the test. Counting an abort does not change the state, so a
// repeated abort would show in the count.
class FakeSharedObject : public TvkLoftBay::SharedObject
{
  public:
    int state() const override { return current; }
    void abort() override { ++aborts; }
    int current = 0;
    int aborts = 0;
};

// Only records what was asked for and never downloads. The tests report the object and its file
// themselves through setCloudObject and setCloudFile.
class FakeObjectManager : public TvkLoftBay::ObjectManager
{
  public:
    QString linkScheme() const override { return QStringLiteral("vcloud"); }
    void requestObject(const QUrl& link, const QString& name) override
    {
        requested << link;
        names << name;
    }
    QList<QUrl> requested;
    QStringList names;
};

// Offers nothing but the object manager. The null settings and service mean the drop code under
// test has to manage without them.
class FakeCloudPlugin : public VCloudPlugin
{
  public:
    VCloudSettings* settings() override { return nullptr; }
    VLoftBayService* service() override { return nullptr; }
    TvkLoftBay::ObjectManager* objectManager() override { return &manager; }
    FakeObjectManager manager;
};

class CloudDropTest : public DropTest
{
  protected:
    // The base fixture comes first because it provides the context that the plug-in is set on.
    void SetUp() override
    {
        DropTest::SetUp();
        previousPlugin = context->cloudPlugin();
        context->setCloudPlugin(&plugin);
        link.setUrls({QUrl("vcloud://share/object/17")});
    }
    void TearDown() override
    {
        // The plug-in is a member of this fixture and dies with it, so the context must get its
        // old pointer back before anything else is torn down.
        context->setCloudPlugin(previousPlugin);
        DropTest::TearDown();
    }

    FakeCloudPlugin plugin;
    VCloudPlugin* previousPlugin = nullptr;
    FakeSharedObject object;
    QMimeData link;
};

} // namespace

TEST_F(CloudDropTest, ALinkIsRequestedOnceAndItsDownloadedFileIsDroppedWhenTheTransferEnded)
{
    ASSERT_TRUE(drops->canAcceptDrop(&link));
    ASSERT_TRUE(enter(&link));
    move(&link, background());
    // A second move with the same link must not start a second request, or every mouse move would
    // ask for the object again.
    move(&link, background() + QPoint(1, 0));
    ASSERT_EQ(plugin.manager.requested, QList<QUrl>{QUrl("vcloud://share/object/17")});
    EXPECT_EQ(plugin.manager.names, QStringList{QString()});
    EXPECT_EQ(drops->cloudUrl(), QUrl("vcloud://share/object/17"));

    // The window's cloud events report the object and its file.
    const QString downloaded = file("chair.obj");
    object.current = 5;
    drops->setCloudObject(&object);
    drops->setCloudFile(downloaded);
    // The ended transfer's file is handled like a dropped local file: "chair.obj" is a model, so
    // an import event is posted with its path.
    EXPECT_TRUE(drop(&link, background()));
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].type, VImportFileEvent::kType);
    EXPECT_EQ(window.posted[0].path, downloaded);
    EXPECT_EQ(object.aborts, 0) << "an ended transfer is not aborted";
    EXPECT_TRUE(drops->cloudUrl().isEmpty());
    EXPECT_EQ(drops->cloudObject(), nullptr);
}

TEST_F(CloudDropTest, AnEndedTransferWithoutAFileDropsNothingAndAnUnfinishedOneIsForgotten)
{
    ASSERT_TRUE(enter(&link));
    move(&link, background());
    object.current = 5;
    drops->setCloudObject(&object);
    // State 5 says the transfer has ended, but no file was ever reported, so there is nothing to
    // drop and the drop is refused.
    EXPECT_FALSE(drop(&link, background()));
    EXPECT_TRUE(window.posted.empty());

    // Still downloading (state 1): the drop forgets the object without aborting it.
    ASSERT_TRUE(enter(&link));
    move(&link, background());
    object.current = 1;
    drops->setCloudObject(&object);
    // A file name is known here, but the transfer is still in state 1. The name alone must not be
    // enough to import a half-written file.
    drops->setCloudFile(file("half.obj"));
    EXPECT_FALSE(drop(&link, background()));
    EXPECT_TRUE(window.posted.empty());
    EXPECT_EQ(object.aborts, 0);
    EXPECT_EQ(drops->cloudObject(), nullptr);
    EXPECT_TRUE(drops->cloudFile().isEmpty());
}

TEST_F(CloudDropTest, LeavingAbortsATransferThatHasNotEnded)
{
    struct Case {
        int state;
        int aborts;
    };
    // States 1 to 3 still run and are aborted once on leaving; 4 and 5 have ended and are left
    // alone.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{3, 1}, Case{4, 0}, Case{5, 0}}) {
        // The same object serves every round, so its count starts again from zero each time.
        object.aborts = 0;
        ASSERT_TRUE(enter(&link));
        move(&link, background());
        object.current = c.state;
        drops->setCloudObject(&object);
        leave();
        EXPECT_EQ(object.aborts, c.aborts) << "state " << c.state;
        EXPECT_TRUE(drops->cloudUrl().isEmpty());
    }
}

TEST_F(CloudDropTest, ADownloadedImageIsPreviewedOnTheObjectUnderTheCursor)
{
    const QString png = image("shared.png");
    ASSERT_TRUE(enter(&link));
    // The file is reported while the drag is already over the view, so the next move has to pick
    // it up and preview it.
    drops->setCloudFile(png);
    EXPECT_TRUE(move(&link, pixelOf("Metal Card")));
    EXPECT_EQ(mapFile(kMetal, "color"), png.toStdString());
    leave();
    EXPECT_EQ(mapFile(kMetal, "color"), "");
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(CloudDropTest, ADownloadedMaterialFileIsPreviewedOnOneObjectAtATimeAndTakenBackOnLeave)
{
    // Finds the object again by its pixel on each call, because a preview swaps the material on
    // the node. An empty name means that there was no object or no material there.
    const auto materialName = [this](const char* object) {
        VNode* node = scene.node_at_pixel(pixelOf(object).x(), pixelOf(object).y());
        const tvkMaterial* material = node ? tvk_material_get(api.scene(), node->materialId) : nullptr;
        return material ? material->name : std::string();
    };
    const int materialsBefore = tvk_material_count(api.scene());
    ASSERT_TRUE(enter(&link));
    drops->setCloudFile(QStringLiteral(VISTREL_TEST_DATA "/lib.mtl"));

    EXPECT_TRUE(move(&link, pixelOf("Plastic Card")));
    EXPECT_EQ(materialName("Plastic Card"), "Car Paint");
    EXPECT_TRUE(materials->color_map.path.isEmpty()) << "no empty colour map is switched on";
    EXPECT_TRUE(move(&link, pixelOf("Plastic Card") + QPoint(1, 0)));
    EXPECT_TRUE(move(&link, pixelOf("Metal Card")));
    EXPECT_EQ(materialName("Plastic Card"), "Plastic");
    EXPECT_EQ(materialName("Metal Card"), "Car Paint");
    // The first preview adds two materials to the scene. The later moves, one of them to another
    // object, must reuse them; a second reading would raise the count again.
    EXPECT_EQ(tvk_material_count(api.scene()), materialsBefore + 2) << "the file is read once";

    leave();
    EXPECT_EQ(materialName("Metal Card"), "Metal");
    EXPECT_EQ(materialName("Plastic Card"), "Plastic");
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "");
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(CloudDropTest, WithAltADownloadedMaterialIsCopiedAndKeepsTheObjectsColourMap)
{
    const QString png = image("metal-map.png");
    // Gives the metal a colour map of its own, which the preview has to keep. The undo stack is
    // then cleared, so the zero at the end counts only what the drag left behind.
    materials->edit_material(kMetal, -1);
    materials->color_map.path = png;
    materials->color_map.enabled = true;
    materials->rebuild_composite();
    undo.clear();
    materials->edit_material(kFilm, -1);

    // The modifiers are read through this hook during a move, so the test can hold Alt without a
    // real keyboard.
    drops->keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::AltModifier); };
    ASSERT_TRUE(enter(&link));
    drops->setCloudFile(QStringLiteral(VISTREL_TEST_DATA "/lib.mtl"));
    EXPECT_TRUE(move(&link, pixelOf("Metal Card")));

    VNode* metal = scene.node_at_pixel(pixelOf("Metal Card").x(), pixelOf("Metal Card").y());
    ASSERT_NE(metal, nullptr);
    const tvkMaterial* shown = tvk_material_get(api.scene(), metal->materialId);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->name, "Car Paint") << "a copy, not the loaded material itself";
    // rfind from position 0 tests for a prefix: the copy's name starts with "Car Paint" but has
    // something added.
    EXPECT_EQ(shown->name.rfind("Car Paint", 0), 0u) << shown->name;
    // A manager of its own reads the shown material, so the one taking part in the drag keeps its
    // state. It releases its edits once it has read the path.
    tvkMaterial_manager reader(context, &api);
    reader.edit_material(metal->materialId, -1);
    EXPECT_EQ(reader.color_map.path, png) << "Alt keeps the object's texture maps";
    reader.release_edits();
    const tvkMaterial* loaded = tvk_material_find(api.scene(), "Car Paint");
    ASSERT_NE(loaded, nullptr);
    tvkMaterial_manager original(context, &api);
    original.edit_material(loaded->id, -1);
    EXPECT_TRUE(original.color_map.path.endsWith("flakes.png")) << "the loaded material is left alone";
    original.release_edits();

    leave();
    // The preview had put another material on the node, so it is looked up again to see that its
    // own material id is back.
    metal = scene.node_at_pixel(pixelOf("Metal Card").x(), pixelOf("Metal Card").y());
    EXPECT_EQ(metal->materialId, kMetal);
    EXPECT_EQ(undo.count(), 0);
}

TEST_F(DropTest, AListWhoseFirstFileIsNoImageLeavesNoMapOnTheObjectItCrossed)
{
    const QString model = file("part.obj");
    // The first entry is neither picture nor model, and the model comes second. The move accepts
    // the list because of the model, so it must not treat the first entry as a colour map.
    const auto data = urls({file("notes.txt"), model});
    const QPoint over = pixelOf("Plastic Card");
    ASSERT_TRUE(enter(data.get()));
    EXPECT_TRUE(move(data.get(), over));
    EXPECT_TRUE(drop(data.get(), over));
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0].path, model);
    // Both the path and the switch are checked, since a map switched on with an empty path would
    // also change the object.
    EXPECT_TRUE(materials->color_map.path.isEmpty());
    EXPECT_FALSE(materials->color_map.enabled);
    EXPECT_EQ(mapFile(kPlastic, "diffuse"), "");
}
