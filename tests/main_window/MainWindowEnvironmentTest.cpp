// The Environment menu and "Match Backplate..." over the real window and render API: the
// ground entries reach the engine through the Environment page with their undo and the
// page's boxes follow; the HDR editor entry and the options toolbar's button open the editor;
// matching the backplate shows a chosen backplate and starts the perspective tool.
#include "MainWindowTestSupport.h"
#include "VEditWiring.h"

#include "VCheckBox.h"
#include "VEnvironmentPage.h"
#include "VOptionsToolBar.h"
#include "VPerspectiveTool.h"
#include "VPluginHdrImage.h"
#include "VProjectWindow.h"
#include "VRenderContext.h"
#include "VUndo.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"
#include "image/tvk_image.h"
#include "shading/tvk_scene_images.h"

#include <QImage>
#include <QLibrary>
#include <QMenuBar>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <vector>

namespace
{

// Compares the exact text, including the "&" that marks a shortcut key, so the camera menu has to
// be asked for as "&Camera". Returns null when nothing matches.
QMenu* menuNamed(QMainWindow& window, const QString& title)
{
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && action->text() == title)
            return action->menu();
    return nullptr;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Shows each separator as "-", so one comparison checks the entries, their order and their
// grouping.
QStringList shownTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

} // namespace

class MainWindowEnvironmentTest : public MainWindowTest
{
  protected:
    // Works on a copy of the scene, so the fixture file stays unchanged. A failed ASSERT here only
    // leaves this helper; the test that called it goes on.
    void startOnBox()
    {
        start(optionsFor(copyFixture(QStringLiteral("box.bip"), QStringLiteral("cube.bip"))));
        ASSERT_TRUE(window);
    }
    tvkRT_api* api() const { return context->realtimeApi(); }
    tvkRT_settings engine(uint32_t mask) const
    {
        // Changes reach the engine as queued commands, so the queue has to be empty before
        // reading, or the old values could come back.
        api()->wait_for_commands();
        tvkRT_settings values{};
        EXPECT_TRUE(api()->get_settings(&values, tvkRT_settings_mask(mask), RTX_NONE));
        return values;
    }
};

TEST_F(MainWindowEnvironmentTest, GroundEntriesGoThroughThePageWithUndoAndShowTheEngineState)
{
    startOnBox();
    QMenu* environmentMenu = menuNamed(*window, QStringLiteral("Environment"));
    ASSERT_NE(environmentMenu, nullptr);
    EXPECT_EQ(shownTexts(environmentMenu),
              (QStringList{"HDRI Editor...", "-", "Background", "-", "Ground Shadows", "Ground Reflections",
                           "-", "Flatten Ground"}));
    VEnvironmentPage* page = child<VEnvironmentPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(child<VProjectWindow>()->page(VProjectWindow::Environment), page);

    struct Case {
        const char* text;
        uint32_t mask;
        // A pointer to member lets one loop read a different field of the settings for each entry.
        uint8_t tvkRT_settings::*field;
        VCheckBox* box;
    };
    const Case cases[] = {
        {"Ground Shadows", RTSET_GROUND_SHADOWS, &tvkRT_settings::ground_shadows, page->groundShadowsBox()},
        {"Ground Reflections", RTSET_GROUND_REFLECTIONS, &tvkRT_settings::ground_reflections,
         page->groundReflectionsBox()},
        {"Flatten Ground", RTSET_FLATTEN_GROUND, &tvkRT_settings::flatten_ground, page->flattenGroundBox()},
    };
    for (const Case& c : cases) {
        QAction* action = actionNamed(environmentMenu, QLatin1String(c.text));
        ASSERT_NE(action, nullptr) << c.text;
        const bool before = engine(c.mask).*c.field != 0;
        // The mark is read from the engine, whatever it showed before.
        action->setChecked(!before);
        emit environmentMenu->aboutToShow();
        EXPECT_EQ(action->isChecked(), before) << c.text;

        action->trigger();
        EXPECT_EQ(engine(c.mask).*c.field != 0, !before) << c.text;
        EXPECT_EQ(c.box->isChecked(), !before) << c.text;
        VUndo* undo = context->undo();
        EXPECT_EQ(undo->topType(), int(UndoSettings)) << c.text;
        // The newest undo element must cover just this entry's setting, so that undoing it cannot
        // change the other ground settings.
        EXPECT_EQ(undo->element(undo->count() - 1)->mask, c.mask) << c.text;
        emit environmentMenu->aboutToShow();
        EXPECT_EQ(action->isChecked(), !before) << c.text;

        // Undoes through the window's own wiring, the way the user would, so the page's box has to
        // follow the engine back as well.
        wiring<VEditWiring>()->undo();
        EXPECT_EQ(engine(c.mask).*c.field != 0, before) << c.text;
        EXPECT_EQ(c.box->isChecked(), before) << c.text;
    }
}

TEST_F(MainWindowEnvironmentTest, MatchBackplateShowsAChosenBackplateAndStartsMatching)
{
    startOnBox();
    QMenu* cameraMenu = menuNamed(*window, QStringLiteral("&Camera"));
    ASSERT_NE(cameraMenu, nullptr);
    const QStringList texts = shownTexts(cameraMenu);
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.mid(texts.size() - 2), (QStringList{"-", "Match Backplate..."}));
    QAction* match = cameraMenu->actions().last();
    VEnvironmentPage* page = child<VEnvironmentPage>();
    ASSERT_NE(page, nullptr);
    VPerspectiveTool* tool = context->perspectiveTool();
    ASSERT_NE(tool, nullptr);

    // Captured by reference below, so the test changes the chooser's answer just by assigning to
    // it. While it is empty, the chooser answers as if cancelled.
    QString chosen;
    QStringList asked;
    page->setFileChooser([&](const QString& title, const QString&, const QString&) {
        asked << title;
        return chosen;
    });
    // No backplate and the dialog cancelled: nothing is applied and nothing to match.
    ASSERT_EQ(QString::fromUtf8(api()->backplate()), QString());
    // Both flags and the number of undo steps are noted first, since a cancelled choice must leave
    // all of them alone.
    const uint32_t both = RTSET_BACKPLATE_VISIBLE | RTSET_ENVIRONMENT_VISIBLE;
    const tvkRT_settings before = engine(both);
    const int steps = context->undo()->count();
    match->trigger();
    EXPECT_EQ(asked, QStringList{"Open Backplate"});
    EXPECT_EQ(tool->mode(), int(VPerspectiveTool::Idle));
    EXPECT_EQ(engine(both).backplate_visible, before.backplate_visible);
    EXPECT_EQ(engine(both).environment_visible, before.environment_visible);
    EXPECT_EQ(context->undo()->count(), steps);

    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    chosen = scratch.filePath(QStringLiteral("street.png"));
    ASSERT_TRUE(picture.save(chosen));
    // The same entry again, now with a file to choose: the picture becomes the visible backplate,
    // the page's button follows and matching starts.
    match->trigger();
    EXPECT_EQ(engine(RTSET_BACKPLATE_VISIBLE).backplate_visible, 1);
    EXPECT_EQ(QString::fromUtf8(api()->backplate()), chosen);
    EXPECT_TRUE(page->backplateImageButton()->isChecked());
    // The first match starts in three-point mode, from the camera as it was.
    EXPECT_EQ(tool->mode(), int(VPerspectiveTool::ThreePoint));
    EXPECT_NE(tool->matchedCamera(), nullptr);
    // A new scene ends the match and forgets the old scene's camera.
    tool->new_scene();
    EXPECT_EQ(tool->mode(), int(VPerspectiveTool::Idle));
    EXPECT_EQ(tool->matchedCamera(), nullptr);
}

TEST_F(MainWindowEnvironmentTest, TheHdriEditorEntryAndTheToolbarButtonOpenTheEditor)
{
    const QString folder = scratch.filePath(QStringLiteral("plugins"));
    QDir().mkpath(folder + QStringLiteral("/64"));
    const QString library = folder + QStringLiteral("/64/libhdrieditor.so");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN_DIR "/libhdrieditor.so"), library));
    // Set before the window starts, with the library in the "64" folder below it, so the window
    // finds the plug-in when it comes up.
    services.pluginFolder = folder;
    startOnBox();
    // A second QLibrary on the same path reaches the copy that is already loaded, so it reads the
    // log written by the window's calls. The result is -1 if the log function cannot be found.
    auto opened = [&library] {
        QLibrary plugin(library);
        auto log = reinterpret_cast<QStringList* (*)()>(plugin.resolve("testPluginLog"));
        return log ? log()->count(QStringLiteral("openWindow")) : -1;
    };
    // Shows both that the log can be read, as it is not -1, and that starting the window has not
    // opened the editor yet.
    ASSERT_EQ(opened(), 0);
    actionNamed(menuNamed(*window, QStringLiteral("Environment")), QStringLiteral("HDRI Editor..."))
        ->trigger();
    EXPECT_EQ(opened(), 1);
    emit window->optionsToolBar()->showHDRIEditor();
    // The toolbar's signal must add exactly one more opening to the menu's, 1 + 1 = 2.
    EXPECT_EQ(opened(), 2);
}

TEST_F(MainWindowEnvironmentTest, LivePixelsBecomeOneEngineImagePerSizeShownAsTheEnvironment)
{
    startOnBox();
    VEnvironmentPage* page = child<VEnvironmentPage>();
    ASSERT_NE(page, nullptr);
    tvkScene* scene = api()->scene();
    ASSERT_NE(scene, nullptr);
    // The first number is taken already: the first image takes the next one.
    tvk_image_db_add(scene, "hdri_internal1.hdr", tvk_image_create_rgb_float(2, 2));

    // The plug-in's first row is bright; the engine keeps it as its last (top) row.
    std::vector<float> pixels(size_t(8) * 4 * 3, 0.0f);
    // Fills the first row only: 8 pixels of 3 floats, 24 of the 96 values. A single bright row
    // shows whether the rows are turned over.
    std::fill(pixels.begin(), pixels.begin() + 8 * 3, 1.0f);
    page->onHDRPluginUpdate(8, 4, pixels.data(), false);
    const VPluginHdrImage* first = page->pluginHdrImage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "hdri_internal2.hdr");
    const tvkImage* image = tvk_image_find(scene, "hdri_internal2.hdr");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image, first->engineImage());
    // Returns the first of a pixel's three floats. For x 5, y 3 and width 8 that is index (3 * 8 +
    // 5) * 3 = 87.
    auto pixel = [](const tvkImage* picture, int x, int y) {
        return static_cast<const float*>(
            picture->pixels())[(size_t(y) * size_t(picture->width) + size_t(x)) * 3];
    };
    EXPECT_FLOAT_EQ(pixel(image, 5, 3), 1.0f);
    EXPECT_FLOAT_EQ(pixel(image, 5, 0), 0.0f);
    api()->wait_for_commands();
    EXPECT_EQ(QString::fromUtf8(api()->environment()), "hdri_internal2.hdr");
    // An editor image leaves the file name as it was.
    EXPECT_FALSE(page->environmentNameEdit()->text().contains(QLatin1String("hdri_internal")));

    // The same size again is written into the same image.
    std::fill(pixels.begin(), pixels.end(), 0.25f);
    page->onHDRPluginUpdate(8, 4, pixels.data(), false);
    EXPECT_EQ(page->pluginHdrImage(), first);
    // The image pointer found earlier shows the new value, so the pixels were written in place and
    // not into a replacement.
    EXPECT_FLOAT_EQ(pixel(image, 5, 3), 0.25f);

    // Another size makes the next image.
    page->onHDRPluginUpdate(4, 4, pixels.data(), false);
    ASSERT_NE(page->pluginHdrImage(), nullptr);
    EXPECT_EQ(page->pluginHdrImage()->name(), "hdri_internal3.hdr");
    // The image of the earlier size stays in the scene under its own name when the page moves on
    // to the next one.
    EXPECT_NE(tvk_image_find(scene, "hdri_internal2.hdr"), nullptr);
    page->onHDRPluginUnload();
    EXPECT_EQ(page->pluginHdrImage(), nullptr);
}
