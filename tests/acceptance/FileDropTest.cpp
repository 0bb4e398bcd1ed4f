// Files dragged onto the realtime view from another program, as from a file manager, with a
// real press, moves and release: a model is imported, a scene is imported into the open one,
// an image dropped where the view shows no surface
// becomes the backplate.
#include "Driver.h"
#include "FileDragSource.h"
#include "RoadSupport.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace
{

bool isViolet(const QColor& c)
{
    return c.red() > 2 * c.green() + 20 && c.blue() > 2 * c.green() + 20;
}

} // namespace

// The STEP assembly (a red box with two blue pins) dropped on the view of the start scene.
TEST(FileDrop, AModelFileDroppedOnTheViewIsImported)
{
    Driver driver;
    const QString model = driver.copyTestData(QStringLiteral("assembly.stp"));
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.widget(sceneTree()));
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);
    FileDragSource files(driver.screen(), {model});
    ASSERT_TRUE(files.isShown());

    // Beside the welcome panel, which sits in the middle of the view.
    ASSERT_TRUE(files.dragTo(view->shown.topLeft() + QPoint(40, 40)));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Import"), QStringLiteral("VImportDialog")))
        << "the drop asks for the import options as File > Import does";
    // The model's row opens onto the parts under their STEP names.
    ASSERT_TRUE(Driver::waitUntil(
        [&] {
            const std::optional<Entry> row = driver.item(sceneTree(), QStringLiteral("assembly.stp"), 0);
            return row && row->expandable;
        },
        Driver::kRenderWaitMs))
        << "the imported model's row shows in the scene tree";
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("assembly.stp")));
    ASSERT_TRUE(driver.expandItem(sceneTree(), QStringLiteral("Fixture")));
    const auto rowsNamed = [&](const QString& text) {
        int count = 0;
        for (const Entry& row : driver.items(sceneTree()))
            count += row.text == text;
        return count;
    };
    EXPECT_TRUE(Driver::waitUntil([&] { return rowsNamed(QStringLiteral("Pin")) == 2; }));
    EXPECT_EQ(rowsNamed(QStringLiteral("Base")), 1);
}

// The cube's scene dropped on the view of the road's: the import options come as File > Import
// gives them for a scene, and "Import file" merges the cube into the road's scene, which stays
// open, its file untouched.
TEST(FileDrop, ASceneDroppedOnTheViewIsImportedIntoTheOpenScene)
{
    Driver driver;
    const QString road = driver.copyTestData(QStringLiteral("road.bip"));
    const QString cube = driver.copyTestData(QStringLiteral("cube.bip"));
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    ASSERT_TRUE(driver.start({road}));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.item(sceneTree(), QStringLiteral("Studio")));
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);

    FileDragSource files(driver.screen(), {cube});
    ASSERT_TRUE(files.isShown());
    ASSERT_TRUE(files.dragTo(view->shown.center()));
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Import file\nImports the bip into the current scene. "
                                                  "Customize the import with the settings below."),
                                   QStringLiteral("VImportDialog")))
        << "the drop asks for the import options of a scene";
    ASSERT_TRUE(driver.clickButton(QStringLiteral("Import"), QStringLiteral("VImportDialog")));
    EXPECT_TRUE(driver.item(sceneTree(), QStringLiteral("cube.bip"), Driver::kRenderWaitMs))
        << "the cube's scene joins the tree";
    EXPECT_TRUE(driver.item(sceneTree(), QStringLiteral("Studio"))) << "beside the road's own rows";
    EXPECT_FALSE(driver.log().contains(QStringLiteral("Scene ready: Vistrel 5.0  - cube.bip")))
        << "the cube's scene is not opened";
    EXPECT_EQ(readAll(road), readAll(Driver::testData(QStringLiteral("road.bip"))));
}

// A violet picture dropped on the top of the road's view with its floor taken out, where the
// view shows the environment and no surface.
TEST(FileDrop, AnImageDroppedWhereTheViewShowsNoSurfaceBecomesTheBackplate)
{
    Driver driver;
    const QString scene = driver.copyTestData(QStringLiteral("road.bip"));
    QByteArray text = readAll(scene);
    const qsizetype floor = text.indexOf("  object \"Floor\"");
    const qsizetype fixture = text.indexOf("  group \"Fixture\"");
    ASSERT_TRUE(floor > 0 && fixture > floor);
    text.remove(floor, fixture - floor);
    QFile file(scene);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    file.close();
    driver.copyTestData(QStringLiteral("../../samples/studio.hdr"));
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(QColor(170, 20, 200));
    const QString plate = driver.scratchPath(QStringLiteral("plate.png"));
    ASSERT_TRUE(picture.save(plate));
    ASSERT_TRUE(driver.start({scene}));
    ASSERT_TRUE(
        driver.waitForLog(QStringLiteral("Scene ready: Vistrel 5.0  - road.bip"), Driver::kRenderWaitMs));
    ASSERT_TRUE(driver.placeMainWindow());
    const std::optional<Shown> view = driver.widget(Find::named(QStringLiteral("RealtimeView")));
    ASSERT_TRUE(view);
    ASSERT_TRUE(Driver::waitUntil([&] { return middleOf(driver.grab(view->shown), Hue::Red).has_value(); },
                                  Driver::kRenderWaitMs))
        << "the base shows red";
    ASSERT_LT(pixelsOf(driver.grab(view->shown), isViolet), 50) << "the scene shows no violet of its own";

    FileDragSource files(driver.screen(), {plate});
    ASSERT_TRUE(files.isShown());
    ASSERT_TRUE(files.dragTo(QPoint(view->shown.center().x(), view->shown.top() + 8)));
    EXPECT_TRUE(Driver::waitUntil([&] { return pixelsOf(driver.grab(view->shown), isViolet) > 2000; },
                                  Driver::kRenderWaitMs))
        << "the picture shows behind the model";
    EXPECT_TRUE(middleOf(driver.grab(view->shown), Hue::Red)) << "in front of it the base is still red";
    EXPECT_TRUE(driver.widgets(Find{{}, {}, QStringLiteral("Texture Map Type")}).isEmpty())
        << "a drop where no surface shows asks for no map type";
}
