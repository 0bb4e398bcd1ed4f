// The turntable wizard's shell: the page order of each turntable kind, the buttons on each
// page, Render Now with its name checks and the render dialog's answer, Cancel, Render
// Options, and the keys it ignores.
#include "TurntableWizardTestSupport.h"
#include "VUndo.h"
#include "VVRRotationCenterWidget.h"
#include "VVRWizardModelWidget.h"
#include "VVRWizardStartPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cmath>

namespace
{

// Follows Next (or Back) from the current page, collecting the pages met.
QList<int> walk(VVRWizard& wizard, int steps, bool forward)
{
    QList<int> pages{wizard.currentIndex()};
    for (int i = 0; i < steps; ++i) {
        forward ? wizard.next() : wizard.back();
        pages << wizard.currentIndex();
    }
    return pages;
}

} // namespace

TEST_F(TurntableWizardTest, EachOrbitingKindLeadsThroughAllFivePagesAndBack)
{
    VVRWizard& wizard = makeWizard();
    wizard.show();
    for (int type = VVRSettings::Turntable; type <= VVRSettings::Custom; ++type) {
        SCOPED_TRACE(type);
        wizard.restart();
        qobject_cast<VVRWizardStartPage*>(wizard.page(VVRWizard::StartPage))->typeButton(type)->click();
        EXPECT_EQ(walk(wizard, 4, true), (QList<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(wizard.nextButton()->text(), QStringLiteral("Render Now"));
        EXPECT_TRUE(wizard.renderOptionsButton()->isVisible());
        EXPECT_TRUE(wizard.backButton()->isVisible());
        wizard.back();
        EXPECT_EQ(wizard.currentIndex(), VVRWizard::FramesPage);
        EXPECT_EQ(wizard.nextButton()->text(), QStringLiteral("Next"));
        EXPECT_FALSE(wizard.renderOptionsButton()->isVisible());
        EXPECT_EQ(walk(wizard, 3, false), (QList<int>{3, 2, 1, 0}));
        EXPECT_FALSE(wizard.backButton()->isVisible());
        // Back on the first page enables Next again.
        EXPECT_TRUE(wizard.nextButton()->isEnabled());
    }
    // Nothing asked about angles on the way: the camera stayed inside every kind's ranges.
    EXPECT_TRUE(prompts.log.isEmpty()) << prompts.log.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TurntableWizardTest, AnimationKindSkipsThePagesItsCameraDoesNotNeed)
{
    animateFor(10.0f);
    VVRWizard& wizard = makeWizard();
    wizard.show();
    pageOf<VVRWizardStartPage>(VVRWizard::StartPage)->typeButton(VVRSettings::Animation)->click();

    // Without a camera animation: start, initial view, animation, output, and back again.
    EXPECT_EQ(walk(wizard, 3, true), (QList<int>{0, 2, 5, 4}));
    EXPECT_EQ(walk(wizard, 3, false), (QList<int>{4, 5, 2, 0}));

    // An active camera with a child goes straight to the animation page.
    // The node owns its children.
    auto shot = std::make_unique<VNode>();
    shot->type = NodeCamera;
    shot->children.push_back(new VNode);
    shot->children.back()->type = NodeGroup;
    scene->set_active_camera(shot.get(), false);
    EXPECT_EQ(walk(wizard, 2, true), (QList<int>{0, 5, 4}));
    EXPECT_EQ(walk(wizard, 2, false), (QList<int>{4, 5, 0}));
    scene->clear_nodes();
}

TEST_F(TurntableWizardTest, RenderNowRefusesNamesThatAreNoSinglePlainFolderName)
{
    struct Case {
        const char* name;
        const char* message;
    };
    const QString unsafe =
        QStringLiteral("warning: VistrelVR Wizard: The name may not contain \"/\" or \"\\\" "
                       "and may not be \".\" or \"..\".");
    const Case cases[] = {
        {"", "warning: VistrelVR Wizard: Please specify a name."},
        {" \t  ", "warning: VistrelVR Wizard: Please specify a name."},
        {"a/b", nullptr},
        {"a\\b", nullptr},
        {"..", nullptr},
        {".", nullptr},
    };
    VVRWizard& wizard = makeWizard();
    wizard.show();
    pageOf<VVRWizardStartPage>(VVRWizard::StartPage)->typeButton(VVRSettings::Turntable)->click();
    walk(wizard, 4, true);
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::OutputPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.log.clear();
        vr().name = QString::fromLatin1(c.name);
        vr().vr_enabled = false;
        wizard.next();
        EXPECT_EQ(prompts.log, QStringList(c.message ? QString::fromLatin1(c.message) : unsafe));
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(wizard.currentIndex(), VVRWizard::OutputPage);
        EXPECT_FALSE(vr().vr_enabled);
    }
    EXPECT_EQ(host.renders, 0);
}

TEST_F(TurntableWizardTest, RenderNowHandsOverAndComesBackWhenTheRenderDialogRefuses)
{
    struct Case {
        int type;
        bool accept;
        bool visibleAfter;
        int pageAfter;
    };
    const Case cases[] = {
        {VVRSettings::Turntable, true, false, VVRWizard::OutputPage},
        {VVRSettings::Turntable, false, true, VVRWizard::OutputPage},
        {VVRSettings::Animation, false, true, VVRWizard::AnimationPage},
    };
    animateFor(2.0f);
    // A chosen centre lets Next on; the later pages leave it so.
    vr().vrCenterType = VVRSettings::EnvironmentCenter;
    VVRWizard& wizard = makeWizard();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.accept);
        wizard.restart();
        wizard.show();
        pageOf<VVRWizardStartPage>(VVRWizard::StartPage)->typeButton(c.type)->click();
        while (wizard.currentIndex() != VVRWizard::OutputPage)
            wizard.next();
        vr().name = QStringLiteral("Cube");
        vr().vr_enabled = false;
        host.accept = c.accept;
        const int renders = host.renders;
        const int refreshes = host.refreshes;
        camera->setLocked(true);
        wizard.next();
        EXPECT_EQ(host.renders, renders + 1);
        EXPECT_TRUE(vr().vr_enabled);
        EXPECT_FALSE(camera->isLocked());
        // Hiding the wizard let the render dialog show the settings as the wizard left them.
        EXPECT_EQ(host.refreshes, refreshes + 1);
        EXPECT_EQ(wizard.isVisible(), c.visibleAfter);
        EXPECT_EQ(wizard.currentIndex(), c.pageAfter);
        EXPECT_TRUE(wizard.nextButton()->isEnabled());
        wizard.hide();
    }
}

TEST_F(TurntableWizardTest, CancelRenderOptionsAndKeys)
{
    VVRWizard& wizard = makeWizard();
    wizard.show();
    pageOf<VVRWizardStartPage>(VVRWizard::StartPage)->typeButton(VVRSettings::Hemispherical)->click();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::CenterPage);

    // Escape and Enter neither close the wizard nor press a button.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&wizard, key);
        QTest::keyClick(wizard.nextButton(), key);
        EXPECT_TRUE(wizard.isVisible());
        EXPECT_EQ(wizard.currentIndex(), VVRWizard::CenterPage);
    }

    vr().name_of_div.clear();
    wizard.renderOptionsButton()->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(host.shows, 1);
    EXPECT_EQ(vr().name_of_div, QStringLiteral("VistrelVR"));

    wizard.show();
    camera->setLocked(true);
    wizard.cancelButton()->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_FALSE(camera->isLocked());
    EXPECT_EQ(host.renders, 0);

    // Opening again starts on the first page; the chosen kind is kept.
    wizard.restart();
    wizard.show();
    EXPECT_EQ(wizard.currentIndex(), VVRWizard::StartPage);
    EXPECT_FALSE(wizard.backButton()->isVisible());
    EXPECT_FALSE(wizard.renderOptionsButton()->isVisible());
    EXPECT_EQ(wizard.nextButton()->text(), QStringLiteral("Next"));
    EXPECT_TRUE(pageOf<VVRWizardStartPage>(VVRWizard::StartPage)
                    ->typeButton(VVRSettings::Hemispherical)
                    ->isChecked());
    EXPECT_EQ(wizard.headingLabel()->text(), QStringLiteral("Pick VistrelVR Mode"));
}

TEST_F(TurntableWizardTest, OnlyNextSavesTheSettingsIntoTheScene)
{
    const auto sceneWrites = [this] {
        return std::count_if(api->writes.begin(), api->writes.end(), [](const RecordingApi::Write& write) {
            return (write.mask & RTSET_EXTRA) && write.extra == RTX_SCENE_NAME;
        });
    };
    VVRWizard& wizard = makeWizard();
    wizard.show();
    pageOf<VVRWizardStartPage>(VVRWizard::StartPage)->typeButton(VVRSettings::Tumble)->click();
    const auto before = sceneWrites();
    wizard.next();
    EXPECT_EQ(sceneWrites(), before + 1);
    wizard.back();
    wizard.cancel();
    EXPECT_EQ(sceneWrites(), before + 1);
}

// The wizard moves the camera while the user chooses. Cancel puts it back where the wizard found
// it, with nothing to undo; a wizard ended by Render Now leaves the framed view as one step to
// undo, which gives the first view back. (The modified mark is seen in the running program.)
TEST_F(TurntableWizardTest, CancelPutsTheCameraBackAndAFinishedWizardIsOneStepToUndo)
{
    VUndo undo(context);
    context->setUndo(&undo);
    buildScene();
    camera->setDistance(42.0f, false);
    const VCameraRecord before = camera->record();
    vr().vrType = VVRSettings::Turntable;
    vr().vrCenterType = VVRSettings::ObjectCenter;
    vr().name = QStringLiteral("spin");
    VVRWizard& wizard = makeWizard();
    const auto samePlace = [](const VCameraRecord& a, const VCameraRecord& b) {
        for (int axis = 0; axis < 3; ++axis)
            if (std::abs(a.position[axis] - b.position[axis]) > 1e-4f ||
                std::abs(a.direction[axis] - b.direction[axis]) > 1e-4f)
                return false;
        return true;
    };
    // The Object centre frames the model: the camera leaves its place.
    const auto frameTheModel = [&] {
        wizard.restart();
        wizard.show();
        wizard.next();
        ASSERT_EQ(wizard.currentIndex(), VVRWizard::CenterPage);
        pageOf<VVRWizardModelWidget>(VVRWizard::CenterPage)
            ->chooser()
            ->buttons()
            ->button(VVRSettings::ObjectCenter)
            ->click();
        ASSERT_FALSE(samePlace(camera->record(), before));
    };

    frameTheModel();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::CameraPage);
    wizard.cancelButton()->click();
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(samePlace(camera->record(), before)) << "Cancel leaves the camera where the wizard put it";
    EXPECT_EQ(undo.count(), 0);

    frameTheModel();
    const VCameraRecord framed = camera->record();
    while (wizard.currentIndex() != VVRWizard::OutputPage)
        wizard.next();
    wizard.next();
    ASSERT_EQ(host.renders, 1);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_TRUE(samePlace(camera->record(), framed)) << "the turntable starts from the framed view";
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.topType(), int(UndoCamera));

    undo.undo();
    EXPECT_TRUE(samePlace(camera->record(), before)) << "the undo gives the first view back";
    EXPECT_EQ(undo.count(), 0);
    context->setUndo(nullptr);
}
