/*
 * Exercises the complete preferences dialog, first alone and then through the launcher that opens
 * it modally and acts on the result. Alone, it is checked for page order, list width, remembered
 * geometry, and what saving or cancelling writes to the configuration file. The launcher tests
 * register a callback that operates the modal dialog, start run(), and then check the follow-up
 * work: background shade, restart, material preview, library window and camera. Objects lent to
 * the global context are locals of the test, so each is withdrawn before it ends.
 */
#include "PreferencesTestSupport.h"
#include "RecordingApi.h"
#include "VCameraContext.h"
#include "VContext.h"
#include "VRenderContext.h"
#include "VContextServices.h"
#include "VPreferencesDialog.h"
#include "VPreferencesLauncher.h"
#include "VPreferencesPage.h"
#include "VFolderPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

namespace
{

// Records a restart or an exit instead of carrying it out, because a real one would end the test
// program.
class RecordingServices : public VContextServices
{
  public:
    void restartDetached(const QStringList& arguments) override { restarts << arguments; }
    void exitProcess(int code) override { exits.push_back(code); }
    QList<QStringList> restarts;
    std::vector<int> exits;
};

// Finds a button by its exact caption, so the texts used in the tests must match the dialog's.
// Returns null when there is none.
QPushButton* button(QWidget* dialog, const QString& text)
{
    for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

class PreferencesDialog : public PreferencesTest
{
  protected:
    QByteArray configFile() const
    {
        QFile file(config->filePath);
        // A missing file gives the same empty result as an empty one. The cancel test relies on
        // this to show that nothing was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(PreferencesDialog, PagesComeInTheirOrderWithTheirTitles)
{
    VPreferencesDialog dialog(context);
    const QStringList expected = {"General", "Interface",        "Folders",
                                  "Plugins", "Color Management", "Advanced"};
    ASSERT_EQ(dialog.pageList()->count(), expected.size());
    ASSERT_EQ(dialog.pageStack()->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dialog.pageList()->item(i)->text(), expected[i]);
        // List and stack have to stay in step, since the row number chosen in the list is used as
        // the index of the page.
        EXPECT_EQ(static_cast<VPreferencesPage*>(dialog.pageStack()->widget(i))->name(), expected[i]);
    }
    EXPECT_EQ(dialog.pageList()->objectName(), "VDarkListWidget");
    dialog.pageList()->setCurrentRow(4);
    EXPECT_EQ(dialog.pageStack()->currentIndex(), 4);
}

TEST_F(PreferencesDialog, ListIsAsWideAsTheWidestTitlePlus30AndNeverBelow80)
{
    VPreferencesDialog dialog(context);
    const QFontMetrics metrics(dialog.pageList()->font());
    int widest = 0;
    for (const char* title : {"General", "Interface", "Folders", "Plugins", "Color Management", "Advanced"})
        widest = std::max(widest, metrics.boundingRect(QString::fromLatin1(title)).width());
    // The width follows the font: a widest title of 120 pixels gives 150, while one of 40 gives 70
    // and is raised to 80.
    EXPECT_EQ(dialog.pageList()->width(), std::max(80, widest + 30));
    EXPECT_GE(dialog.pageList()->width(), 80);
}

// Saving twice without an edit: no question, no restart, and the second file equals the first.
TEST_F(PreferencesDialog, SaveChangesWithoutEditsWritesTheFileAndChangesNothing)
{
    // (A configuration without a file writes one when made.)
    ASSERT_TRUE(QFile::remove(config->filePath));
    {
        VPreferencesDialog dialog(context);
        button(&dialog, "Save changes")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.restartRequested());
    }
    // The first save may fill in defaults, so its file is the reference. A second save from a new
    // dialog must reproduce it byte for byte.
    const QByteArray first = configFile();
    ASSERT_FALSE(first.isEmpty());
    {
        VPreferencesDialog dialog(context);
        button(&dialog, "Save changes")->click();
        EXPECT_FALSE(dialog.restartRequested());
    }
    // Both sides become standard strings so that a failure prints readable text.
    EXPECT_EQ(QString::fromUtf8(configFile()).toStdString(), QString::fromUtf8(first).toStdString());
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join('\n').toStdString();
    // No setting changed, so saving must not send a single value to the render API.
    EXPECT_TRUE(api.writes.empty());
}

TEST_F(PreferencesDialog, CancelKeepsTheChosenThemeAndWritesNothing)
{
    ASSERT_TRUE(QFile::remove(config->filePath));
    {
        VPreferencesDialog dialog(context);
        auto* theme = dialog.findChild<QComboBox*>("theme");
        theme->setCurrentIndex(1);
        // Changing the index from code does not emit activated(), so the signal a user's choice
        // would cause is sent by hand.
        emit theme->activated(1);
        button(&dialog, "Cancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The theme was stored when it was chosen, and cancelling does not take it back. The change
    // lives only in memory here, as the file stays missing.
    EXPECT_EQ(config->stylesheet, ":/res/vistrel_dark.style");
    EXPECT_TRUE(configFile().isEmpty());
}

TEST_F(PreferencesDialog, ReopensWithTheGeometryItWasClosedWith)
{
    QRect closed;
    {
        VPreferencesDialog dialog(context);
        dialog.show();
        dialog.setGeometry(40, 50, 900, 700);
        // The geometry is read back rather than assumed, because the window system may not grant
        // exactly what was asked for.
        closed = dialog.geometry();
    }
    // The first dialog has been destroyed by now, so the new one can only know the geometry from
    // what was kept when it closed.
    VPreferencesDialog again(context);
    EXPECT_EQ(again.geometry(), closed);
}

TEST_F(PreferencesDialog, LauncherShadesTheBackgroundAfterSaving)
{
    config->backgroundBrightness = 2;
    std::vector<int> shades;
    VPreferencesFollowUps followUps;
    followUps.shadeBackground = [&](int level) { shades.push_back(level); };
    // The callback has to be registered before run(), which does not return until the modal dialog
    // is closed.
    whenModalShows([](QWidget* modal) { button(modal, "Save changes")->click(); });
    EXPECT_TRUE(VPreferencesLauncher::run(context, nullptr, followUps));
    // The level handed over is the one stored in the configuration, and it is passed on after a
    // save even though it was not changed.
    EXPECT_EQ(shades, std::vector<int>{2});

    whenModalShows([](QWidget* modal) { button(modal, "Cancel")->click(); });
    EXPECT_FALSE(VPreferencesLauncher::run(context, nullptr, followUps));
    // Cancelling makes run() return false and skips the follow-up, so the count stays at one.
    EXPECT_EQ(shades.size(), 1u);
}

// Both restart questions answered Yes: one confirmation, one restart with "-first", exit 0.
TEST_F(PreferencesDialog, LauncherRestartsOnceWhenBothPagesAskForIt)
{
    RecordingServices services;
    VContextServices::install(&services);
    int confirmations = 0;
    VPreferencesFollowUps followUps;
    followUps.confirmQuit = [&] {
        ++confirmations;
        return true;
    };
    // One answer is for the interface page and one for the folders page. Both ask during the same
    // save, yet the restart must happen once.
    prompts.answers = {VPromptService::Yes, VPromptService::Yes};
    prompts.files = {QStringList{folder(QStringLiteral("elsewhere/Scenes"))}};
    whenModalShows([](QWidget* modal) {
        // The experimental option makes the interface page ask for a restart when it is applied.
        modal->findChild<QCheckBox*>("experimental")->toggle();
        // Another scenes folder makes the folders page ask as well.
        modal->findChild<VFolderPage*>()->customizeFoldersRadio()->click();
        // The button opens a folder prompt, which takes the queued "elsewhere/Scenes" as the
        // user's choice.
        modal->findChild<QPushButton*>("ScenesButton")->click();
        button(modal, "Save changes")->click();
    });
    EXPECT_TRUE(VPreferencesLauncher::run(context, nullptr, followUps));
    VContextServices::install(nullptr);
    EXPECT_EQ(prompts.log.filter("question:").size(), 2);
    EXPECT_EQ(confirmations, 1);
    ASSERT_EQ(services.restarts.size(), 1);
    // The argument list holds "-first" and nothing else.
    EXPECT_EQ(services.restarts.front(), QStringList{"-first"});
    EXPECT_EQ(services.exits, std::vector<int>{0});
}

TEST_F(PreferencesDialog, LauncherGivesAChangedExistingEnvironmentToTheMaterialPreview)
{
    VRenderContext render(VContext::instance());
    RecordingApi* preview = nullptr;
    // The factory keeps a pointer to the API it creates, so the test can read which environment
    // the preview was given.
    render.setApiFactory([&] { return preview = new RecordingApi; });
    ASSERT_TRUE(render.initMaterialsApi());
    VContext::instance()->setRenderContext(&render);
    const QString image = path("studio.hdr");
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // file only has to exist.
    QFile(image).open(QIODevice::WriteOnly);

    struct Case {
        QString chosen;
        std::string expected;
    };
    // Unchanged, then a missing file, then an existing one.
    config->materialHdrImage = image;
    // The order of the cases matters. The first image equals the stored one and is not passed on.
    // The missing file is a change but cannot be used. Only because it was stored does the same
    // image count as a change in the third round, where it reaches the preview.
    for (const Case& c :
         {Case{image, "none"}, Case{path("missing.hdr"), "none"}, Case{image, image.toStdString()}}) {
        // The marker is put back each round, so a path left from an earlier one cannot pass for a
        // new one.
        preview->environmentPath = "none";
        whenModalShows([&](QWidget* modal) {
            modal->findChild<QLineEdit*>("environment")->setText(c.chosen);
            button(modal, "Save changes")->click();
        });
        EXPECT_TRUE(VPreferencesLauncher::run(context, nullptr, {}));
        EXPECT_EQ(preview->environmentPath, c.expected) << c.chosen.toStdString();
    }
    VContext::instance()->setRenderContext(nullptr);
}

TEST_F(PreferencesDialog, LauncherRedrawsAVisibleLibraryWhenItsGammaChanged)
{
    QWidget library;
    library.show();
    int shows = 0;
    // Counts show events and returns false, so the window still handles them as usual.
    struct Counter : QObject {
        int* count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &shows;
    // The filter is installed after the first show(), so only later shows are counted.
    library.installEventFilter(&counter);
    VPreferencesFollowUps followUps;
    followUps.libraryWindow = [&] { return &library; };

    whenModalShows([](QWidget* modal) { button(modal, "Save changes")->click(); });
    VPreferencesLauncher::run(context, nullptr, followUps);
    // Saving without touching the gamma option must leave the window alone.
    EXPECT_EQ(shows, 0);

    whenModalShows([](QWidget* modal) {
        modal->findChild<QCheckBox*>("libraryGamma")->toggle();
        button(modal, "Save changes")->click();
    });
    VPreferencesLauncher::run(context, nullptr, followUps);
    // A visible window gets a show event only after it has been hidden, so a count of one means it
    // was hidden and shown again. It must also end up visible.
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(library.isVisible());
}

TEST_F(PreferencesDialog, LauncherHandsTheNavigationOptionsToTheCamera)
{
    VCameraContext camera(VContext::instance());
    VContext::instance()->setCamera(&camera);
    // Starting from false makes sure that the true found in the camera comes from the dialog.
    config->undoCameraMovements = false;
    whenModalShows([](QWidget* modal) {
        modal->findChild<QCheckBox*>("undoCamera")->setChecked(true);
        modal->findChild<QCheckBox*>("invertAxis")->setChecked(true);
        button(modal, "Save changes")->click();
    });
    VPreferencesLauncher::run(context, nullptr, {});
    // This only clears the global pointer. The camera itself lives until the end of the test, so
    // its options can still be read below.
    VContext::instance()->setCamera(nullptr);
    EXPECT_TRUE(camera.navigationOptions().undoCameraMovements);
    // The box named "invertAxis" in the dialog arrives at the camera as the model mode of the 3D
    // mouse.
    EXPECT_TRUE(camera.navigationOptions().spaceNavigatorModelMode);
}

} // namespace
