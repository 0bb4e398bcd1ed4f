// The import dialog (which options it offers for a file and what it writes into the import
// record and the configuration) and the import progress dialog (closing when the import is no
// longer busy, the cancel question and its two answers).
#include "ImportBench.h"
#include "ScratchHomeApplication.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VImportDialog.h"
#include "VImportProgressDialog.h"
#include "VImport_parm.h"
#include "VScriptedPromptService.h"
#include "tvkImport_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace
{

// Operates the import dialog and the import progress dialog through their widgets, mostly found by
// visible text, and checks what reaches the import record, the configuration and the prompt log.
// One application serves all the tests, started and stopped by a global environment. Each test's
// fixture puts its own prompt service, configuration and import manager in place and takes them
// out again afterwards. The option tests click and accept without an event loop; the progress
// tests run exec(), so they schedule their action beforehand and use the busy flag to say whether
// the import is still going.
class DialogsEnvironment : public testing::Environment
{
  public:
    void SetUp() override { application.start(); }
    void TearDown() override { application.stop(); }

  private:
    // Constructed together with the environment, before main; start() is called only from SetUp.
    ScratchHomeApplication application{"vistrel_import_dialogs_test"};
};

// The variable exists for its initialiser, which runs before main and so registers the environment
// before any test starts. GoogleTest owns the environment and deletes it.
const auto* registered = testing::AddGlobalTestEnvironment(new DialogsEnvironment);

// Returns the first descendant of type T whose whole text matches, or null. The comparison
// includes any mnemonic ampersand, and T has to be a widget class with a text() method.
template <typename T> T* byText(QWidget* parent, const QString& text)
{
    for (T* widget : parent->findChildren<T*>())
        if (widget->text() == text)
            return widget;
    return nullptr;
}

class ImportDialogs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Checked first because the configuration and the files of the tests all go under this
        // folder.
        ASSERT_TRUE(root.isValid());
        VPromptService::install(&prompts);
        config = std::make_unique<VConfigurationContext>(5, root.filePath(QStringLiteral("app")));
        config->setSaveOnExit(false);
        // The configuration is in the context before the import manager is constructed from that
        // context.
        VContext::instance()->setConfiguration(config.get());
        manager = std::make_unique<tvkImport_manager>(VContext::instance());
        VContext::instance()->setImportManager(manager.get());
    }
    void TearDown() override
    {
        // Runs before the members are destroyed, so neither the context nor the prompt service
        // keeps a pointer to an object that is gone.
        VContext::instance()->setImportManager(nullptr);
        VContext::instance()->setConfiguration(nullptr);
        VPromptService::install(nullptr);
    }

    // A file of that name in the scratch folder (its content only matters for scene files).
    QByteArray file(const char* name, const std::string& content = "model") const
    {
        const QString path = root.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString()) << content;
        // The tests keep this array in a local declared before the record and the dialog, so the
        // pointer that parm.file is set from stays valid as long as either exists.
        return path.toUtf8();
    }

    // Members are destroyed in reverse order: the manager goes before the configuration, and the
    // folder is removed last, after everything that was given a path in it.
    QTemporaryDir root;
    VScriptedPromptService prompts;
    std::unique_ptr<VConfigurationContext> config;
    std::unique_ptr<tvkImport_manager> manager;
};

} // namespace

TEST_F(ImportDialogs, SingleModeOffersNoModesAndNoRetainedMaterials)
{
    const QByteArray path = file("part.stp");
    VImport_parm parm;
    parm.file = path.constData();
    // The last argument selects single mode; the other tests pass false.
    VImportDialog dialog(VContext::instance(), &parm, true);
    QRadioButton* add = byText<QRadioButton>(&dialog, QStringLiteral("Add to Scene"));
    ASSERT_NE(add, nullptr);
    // isVisibleTo asks whether the widget would show if the dialog did. The dialog is never shown
    // here, so isVisible() would be false for every widget and prove nothing.
    EXPECT_FALSE(add->isVisibleTo(&dialog));
    QCheckBox* retain = byText<QCheckBox>(&dialog, QStringLiteral("Retain Materials"));
    // The box may be absent or merely hidden; both count as not offered.
    EXPECT_TRUE(!retain || !retain->isVisibleTo(&dialog));
    dialog.accept();
    EXPECT_FALSE(parm.keep_scene);
    EXPECT_TRUE(parm.new_scene);
}

TEST_F(ImportDialogs, AStoredNewGeometryActionOpensOnAddToSceneAndStoresIt)
{
    // Set before the dialog is constructed, because the choice is checked straight after
    // construction. The stored numbers are 0 for new geometry, 1 for adding to the scene and 2 for
    // updating geometry.
    config->importAction = 0;
    const QByteArray path = file("part.stl");
    VImport_parm parm;
    parm.file = path.constData();
    VImportDialog dialog(VContext::instance(), &parm, false);
    QRadioButton* add = byText<QRadioButton>(&dialog, QStringLiteral("Add to Scene"));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isChecked());
    dialog.accept();
    EXPECT_EQ(config->importAction, 1);
    EXPECT_TRUE(parm.keep_scene);
    EXPECT_FALSE(parm.new_scene);
}

TEST_F(ImportDialogs, KeepOriginalLocationExcludesCentreAndSnap)
{
    const QByteArray path = file("part.obj");
    VImport_parm parm;
    parm.file = path.constData();
    VImportDialog dialog(VContext::instance(), &parm, false);
    QCheckBox* centre = byText<QCheckBox>(&dialog, QStringLiteral("Center Geometry"));
    QCheckBox* snap = byText<QCheckBox>(&dialog, QStringLiteral("Snap to Ground"));
    QCheckBox* keep = byText<QCheckBox>(&dialog, QStringLiteral("Keep Original"));
    ASSERT_TRUE(centre && snap && keep);
    // click() acts as the user would and emits clicked(), which setChecked() does not. It also
    // toggles, so the box has to start unchecked for the next check to hold.
    keep->click();
    EXPECT_TRUE(keep->isChecked());
    EXPECT_FALSE(centre->isChecked());
    EXPECT_FALSE(snap->isChecked());
    // The exclusion works the other way too: snapping switches "Keep Original" off, but centring
    // does not come back, as the record shows after accepting.
    snap->click();
    EXPECT_TRUE(snap->isChecked());
    EXPECT_FALSE(keep->isChecked());
    dialog.accept();
    EXPECT_FALSE(parm.center);
    EXPECT_TRUE(parm.snap_to_ground);
    EXPECT_FALSE(config->centerModel);
    EXPECT_TRUE(config->snapToGround);
}

TEST_F(ImportDialogs, UpdateGeometryHidesLocationSizeOrientationAndMaterials)
{
    const QByteArray path = file("part.obj");
    VImport_parm parm;
    parm.file = path.constData();
    VImportDialog dialog(VContext::instance(), &parm, false);
    // One widget of each group: its visibility follows the group's.
    QWidget* location = byText<QCheckBox>(&dialog, QStringLiteral("Center Geometry"));
    QWidget* size = byText<QRadioButton>(&dialog, QStringLiteral("Automatic"));
    QWidget* orientation = nullptr;
    // The orientation list has no text of its own to search for, so it is recognised by its six
    // entries with "Z" at index 2.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>())
        if (combo->count() == 6 && combo->itemText(2) == QLatin1String("Z"))
            orientation = combo;
    QRadioButton* update = byText<QRadioButton>(&dialog, QStringLiteral("Update Geometry"));
    ASSERT_TRUE(location && size && orientation && update);
    // Checked before the click as well, so that the hiding seen afterwards is the work of the
    // click.
    for (QWidget* w : {location, size, orientation})
        EXPECT_TRUE(w->isVisibleTo(&dialog));
    update->click();
    for (QWidget* w : {location, size, orientation})
        EXPECT_FALSE(w->isVisibleTo(&dialog));
    QCheckBox* retain = byText<QCheckBox>(&dialog, QStringLiteral("Retain Materials"));
    EXPECT_TRUE(!retain || !retain->isVisibleTo(&dialog));
    dialog.accept();
    EXPECT_TRUE(parm.update_geometry);
    EXPECT_EQ(config->importAction, 2);
}

TEST_F(ImportDialogs, AValidSceneFileOpensOnOpenFile)
{
    // The name and the header lines together make this a scene file, the case in which the dialog
    // offers to open it.
    const QByteArray path = file("scene.bip", "//---tarvik:tsk:7---\n// Vistrel Scene File\n");
    VImport_parm parm;
    parm.file = path.constData();
    VImportDialog dialog(VContext::instance(), &parm, false);
    QRadioButton* open = nullptr;
    QRadioButton* import = nullptr;
    // byText needs the whole label; these two buttons are recognised by how their labels begin.
    for (QRadioButton* radio : dialog.findChildren<QRadioButton*>()) {
        if (radio->text().startsWith(QLatin1String("Open file")))
            open = radio;
        if (radio->text().startsWith(QLatin1String("Import file")))
            import = radio;
    }
    ASSERT_TRUE(open && import);
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    EXPECT_TRUE(open->isChecked());
    EXPECT_EQ(ok->text(), QStringLiteral("&Open"));
    dialog.accept();
    EXPECT_TRUE(parm.open_scene);

    import->click();
    // The button's label follows the chosen mode. The same dialog is then accepted a second time,
    // which must set open_scene back to false and not leave the earlier true.
    EXPECT_EQ(ok->text(), QStringLiteral("&Import"));
    dialog.accept();
    EXPECT_FALSE(parm.open_scene);
}

TEST_F(ImportDialogs, AcceptWritesTheChosenOptionsIntoRecordAndConfiguration)
{
    const QByteArray path = file("mesh.stl");
    VImport_parm parm;
    parm.file = path.constData();
    VImportDialog dialog(VContext::instance(), &parm, false);
    // A radio button, which sets the size. The check box with the same text sets the location, so
    // the type given to byText decides which one is found.
    byText<QRadioButton>(&dialog, QStringLiteral("Keep Original"))->click();
    QComboBox* units = nullptr;
    QComboBox* up = nullptr;
    // Both lists are recognised by an entry: "inches" for the units, "-Z" for the up axis.
    for (QComboBox* combo : dialog.findChildren<QComboBox*>()) {
        if (combo->findText(QStringLiteral("inches")) >= 0)
            units = combo;
        if (combo->findText(QStringLiteral("-Z")) >= 0)
            up = combo;
    }
    ASSERT_TRUE(units && up);
    units->setCurrentIndex(units->findText(QStringLiteral("inches")));
    // findText matches whole entries by default, so "Z" does not find "-Z".
    up->setCurrentIndex(up->findText(QStringLiteral("Z")));
    // Sets the state instead of clicking, so the box ends up off however it started.
    byText<QCheckBox>(&dialog, QStringLiteral("Adjust Camera to Look at Geometry"))->setChecked(false);
    dialog.accept();
    EXPECT_EQ(parm.size_mode, VImport_parm::kKeepOriginalSize);
    EXPECT_EQ(config->geometryScale, VImport_parm::kKeepOriginalSize);
    // An inch is 0.0254 m; the scene keeps 1/0.0254 = 39.37008 of them per metre.
    EXPECT_FLOAT_EQ(parm.unit_scale, 0.0254f);
    // The record holds the unit as a factor in metres, the configuration as a number for the
    // choice made.
    EXPECT_EQ(config->geometryUnit, 1);
    // The up axis is stored as the position in the list, where "Z" is at index 2.
    EXPECT_EQ(parm.up_axis, 2);
    EXPECT_EQ(config->upVector, 2);
    EXPECT_FALSE(parm.adjust_camera);
    EXPECT_FALSE(config->adjustCamera);
}

// ---------------------------------------------------------------- progress dialog

class ImportProgress : public ImportDialogs
{
  protected:
    void SetUp() override
    {
        // This override replaces the base version, so the prompt service, configuration and
        // manager are set up only if it is called here.
        ImportDialogs::SetUp();
        bench.load("");
    }
    // Runs `act` on the open dialog once its event loop runs.
    static void whenShown(std::function<void()> act) { QTimer::singleShot(0, std::move(act)); }

    // Brings its own manager and api, which the progress dialogs are given in place of the
    // fixture's manager.
    ImportBench bench;
};

TEST_F(ImportProgress, AnImportThatHasEndedClosesTheDialogAtTheFirstTick)
{
    ASSERT_FALSE(bench.api->is_busy());
    VImportProgressDialog dialog(&bench.manager, bench.api);
    // exec() returns 1 after a cancel as well, so cancelled() is what tells the two endings apart.
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_FALSE(dialog.cancelled());
    EXPECT_TRUE(prompts.log.isEmpty());
}

TEST_F(ImportProgress, EscapeAsksAndTheAnswerDecides)
{
    const struct {
        VPromptService::Button answer;
        bool cancelled;
    } cases[] = {{VPromptService::Cancel, false}, {VPromptService::Ok, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cancelled ? "Cancel import" : "Continue import");
        // The prompt service is shared by both rows; clearing its log makes the count of one
        // question below hold for each row.
        prompts.log.clear();
        // Has to be set before exec(), or the dialog would close at its first tick and no question
        // would be asked.
        bench.api->set_busy(true);
        VImportProgressDialog dialog(&bench.manager, bench.api);
        bool openAfterAnswer = false;
        // Scheduled before exec(), which blocks until the dialog closes; the action runs from the
        // event loop that exec() starts.
        whenShown([&] {
            // The answer is queued first because reject() asks the question at once, before it
            // returns.
            prompts.answers.push_back(c.answer);
            dialog.reject(); // what Escape and closing the window do
            // Read straight after the answer, while the import still counts as busy: Cancel must
            // leave the dialog open and Ok must have closed it.
            openAfterAnswer = dialog.isVisible();
            // The import ends: a dialog still open closes at its next tick.
            bench.api->set_busy(false);
        });
        EXPECT_EQ(dialog.exec(), 1);
        EXPECT_EQ(dialog.cancelled(), c.cancelled);
        EXPECT_EQ(openAfterAnswer, !c.cancelled);
        // Stops the test unless there is exactly one entry, so that the index below is valid.
        ASSERT_EQ(prompts.log.size(), 1);
        EXPECT_TRUE(prompts.log[0].contains(QLatin1String("Are you sure you want to cancel import?")))
            << prompts.log[0].toStdString();
    }
}

TEST_F(ImportProgress, TheCancelButtonAsksTheSameQuestion)
{
    // Stays busy until exec() has returned, so here the confirmed cancel alone closes the dialog,
    // not the end of the import.
    bench.api->set_busy(true);
    VImportProgressDialog dialog(&bench.manager, bench.api);
    whenShown([&] {
        prompts.answers.push_back(VPromptService::Ok);
        byText<QPushButton>(&dialog, QStringLiteral("Cancel import"))->click();
    });
    EXPECT_EQ(dialog.exec(), 1);
    EXPECT_TRUE(dialog.cancelled());
    EXPECT_EQ(prompts.log.size(), 1);
    bench.api->set_busy(false);
}
