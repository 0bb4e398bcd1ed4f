// The turntable wizard's pages: the kind chooser with its previews, the rotation centre with
// the framing it computes, the initial view over the camera, the frame grid with its steps and
// range rules, the output size at the view's aspect, and the animation range.
#include "CameraTestSupport.h"
#include "TurntableWizardTestSupport.h"
#include "VDoubleSliderEdit.h"
#include "VIntegerSliderEdit.h"
#include "VRotationCenterChooser.h"
#include "VTurntableFeatureServices.h"
#include "VVRRotationCenterWidget.h"
#include "VVRWizardAnimationPage.h"
#include "VVRWizardCameraPage.h"
#include "VVRWizardFramesPage.h"
#include "VVRWizardModelWidget.h"
#include "VVRWizardRenderPage.h"
#include "VVRWizardStartPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>

namespace
{

constexpr double kDegrees = M_PI / 180.0;

QLineEdit* fieldOf(QWidget* sliderEdit)
{
    return sliderEdit->findChild<QLineEdit*>();
}

// The tree's texts, depth first, indented by level.
QStringList treeTexts(QTreeWidgetItem* item, int depth = 0)
{
    QStringList texts{QString(depth * 2, QLatin1Char(' ')) + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        texts << treeTexts(item->child(i), depth + 1);
    return texts;
}

// How far the centre of a sphere of that radius lies when the sphere just fits the 1200 x 675
// view, whose field of view spans the width: its height sees the narrower angle, of half
// tangent t, and the sphere touches that cone at radius / sin = radius sqrt(1 + t^2) / t.
double fittingDistance(double radius, double fieldOfView)
{
    const double t = std::tan(fieldOfView / 2.0 * kDegrees) * 675.0 / 1200.0;
    return radius * std::sqrt(1.0 + t * t) / t;
}

tvkVector lookAtOf(const VCameraContext& camera)
{
    return camera.orbitCentre();
}

} // namespace

// ---- start page

TEST_F(TurntableWizardTest, StartPageAppliesTheStoredKindOnlyOnItsFirstShowing)
{
    vr().vrType = VVRSettings::Hemispherical;
    vr().hFrames = 7;
    vr().vFrames = 3;
    vr().vAngleBegin = 10.0f;
    VVRWizard& wizard = makeWizard();
    auto* start = pageOf<VVRWizardStartPage>(VVRWizard::StartPage);
    wizard.show();
    EXPECT_TRUE(start->typeButton(VVRSettings::Hemispherical)->isChecked());
    EXPECT_TRUE(start->previewLabel(VVRSettings::Hemispherical)->isVisible());
    EXPECT_TRUE(start->previewTimer()->isActive());
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    // Showing the stored kind is no click: the values stay as the scene had them.
    EXPECT_EQ(vr().hFrames, 7);
    EXPECT_EQ(vr().vFrames, 3);
    EXPECT_EQ(vr().vAngleBegin, 10.0f);

    // Clicking Turntable after Spherical: one row at inclination 0.
    start->typeButton(VVRSettings::Spherical)->click();
    EXPECT_EQ(vr().vFrames, 9);
    EXPECT_EQ(vr().vAngleBegin, -80.0f);
    start->typeButton(VVRSettings::Turntable)->click();
    EXPECT_EQ(vr().vrType, VVRSettings::Turntable);
    EXPECT_EQ(vr().hFrames, 18);
    EXPECT_EQ(vr().vFrames, 1);
    EXPECT_EQ(vr().uAngleBegin, -180.0f);
    EXPECT_EQ(vr().uAngleEnd, 180.0f);
    EXPECT_EQ(vr().vAngleBegin, 0.0f);
    EXPECT_EQ(vr().vAngleEnd, 0.0f);
    EXPECT_FALSE(start->previewLabel(VVRSettings::Spherical)->isVisible());
    EXPECT_TRUE(start->previewLabel(VVRSettings::Turntable)->isVisible());
}

TEST_F(TurntableWizardTest, StartPageWithoutAKindOrWithoutAnAnimationKeepsNextOff)
{
    for (int stored : {int(VVRSettings::NoType), int(VVRSettings::Animation)}) {
        SCOPED_TRACE(stored);
        vr().vrType = stored;
        VVRWizard& wizard = makeWizard();
        auto* start = pageOf<VVRWizardStartPage>(VVRWizard::StartPage);
        wizard.show();
        EXPECT_EQ(start->findChild<QButtonGroup*>()->checkedButton(), nullptr);
        EXPECT_FALSE(wizard.nextButton()->isEnabled());
        for (int kind = 1; kind <= VVRWizardStartPage::kPreviewKinds; ++kind)
            EXPECT_FALSE(start->previewLabel(kind)->isVisible());
        QAbstractButton* animation = start->typeButton(VVRSettings::Animation);
        EXPECT_FALSE(animation->isEnabled());
        EXPECT_EQ(animation->toolTip(), QStringLiteral("Create an animation to use this option."));
        EXPECT_EQ(vr().vrType, stored);
    }

    // With an animation the kind is offered; choosing it changes no frame or angle.
    animateFor(3.0f);
    vr().setDefaults();
    const VVRSettings before = vr();
    VVRWizard& wizard = makeWizard();
    auto* start = pageOf<VVRWizardStartPage>(VVRWizard::StartPage);
    wizard.show();
    ASSERT_TRUE(start->typeButton(VVRSettings::Animation)->isEnabled());
    EXPECT_TRUE(start->typeButton(VVRSettings::Animation)->toolTip().isEmpty());
    start->typeButton(VVRSettings::Animation)->click();
    EXPECT_EQ(vr().vrType, VVRSettings::Animation);
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    EXPECT_EQ(vr().hFrames, before.hFrames);
    EXPECT_EQ(vr().vFrames, before.vFrames);
    EXPECT_EQ(vr().uAngleBegin, before.uAngleBegin);
    EXPECT_EQ(vr().vAngleEnd, before.vAngleEnd);
}

TEST_F(TurntableWizardTest, StartPagePreviewLoopsThroughTwentyDistinctFrames)
{
    VVRWizard& wizard = makeWizard();
    auto* start = pageOf<VVRWizardStartPage>(VVRWizard::StartPage);
    wizard.show();
    for (int kind = 1; kind <= VVRWizardStartPage::kPreviewKinds; ++kind) {
        SCOPED_TRACE(kind);
        for (int frame = 0; frame < VVRWizardStartPage::kPreviewFrames; ++frame) {
            ASSERT_EQ(start->previewFrame(kind, frame).size(), QSize(128, 128)) << frame;
        }
        // The camera moves: neighbouring frames differ.
        EXPECT_NE(start->previewFrame(kind, 0).toImage(), start->previewFrame(kind, 1).toImage());
    }
    start->typeButton(VVRSettings::Tumble)->click();
    QLabel* label = start->previewLabel(VVRSettings::Tumble);
    const QImage first = start->previewFrame(VVRSettings::Tumble, 0).toImage();
    start->showNextAnimationFrame();
    EXPECT_EQ(label->pixmap().toImage(), first);
    for (int tick = 1; tick < VVRWizardStartPage::kPreviewFrames; ++tick)
        start->showNextAnimationFrame();
    EXPECT_EQ(label->pixmap().toImage(), start->previewFrame(VVRSettings::Tumble, 19).toImage());
    start->showNextAnimationFrame();
    EXPECT_EQ(label->pixmap().toImage(), first);
}

// ---- rotation centre

TEST_F(TurntableWizardTest, EnvironmentAndObjectFrameTheModelBox)
{
    buildScene();
    camera->setFieldOfView(60.0f);
    VVRRotationCenterWidget chooser(context);
    QSignalSpy complete(&chooser, &VVRRotationCenterWidget::complete);
    QSignalSpy modes(&chooser, &VVRRotationCenterWidget::rotationCenterMode);
    // The model box runs from (-1, 0, -1) to (3, 2, 1): a diagonal of sqrt(16 + 4 + 4). The sphere
    // of half of it must fit the narrower of the two view directions, the height.
    const double expected = fittingDistance(std::sqrt(24.0) / 2.0, 60.0);
    struct Case {
        int id;
        tvkVector lookAt;
    };
    const Case cases[] = {{1, {0, 1, 0}}, {2, {1, 1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        chooser.buttons()->button(c.id)->click();
        EXPECT_NEAR(camera->distance(), expected, 1e-3);
        EXPECT_VECTOR_NEAR(lookAtOf(*camera), c.lookAt, 1e-5);
        EXPECT_EQ(complete.takeLast().at(0).toBool(), true);
        EXPECT_EQ(modes.takeLast().at(0).toInt(), c.id);
        EXPECT_FALSE(context->rotationCentrePicking());
    }

    // Without a realtime height there is nothing to frame for: the camera stays.
    camera->setDistance(5.0f, false);
    render->setRealtimeResolution(1200, 0);
    chooser.buttons()->button(1)->click();
    EXPECT_NEAR(camera->distance(), 5.0, 1e-5);
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(1, 1, 0), 1e-5);
    EXPECT_EQ(complete.takeLast().at(0).toBool(), true);
}

// Models in millimetres far from the origin, beside the start scene's ground (a part showing
// only the ground shader): Object and Custom on the models' row frame the models alone, however
// many units their box spans; the ground is stage, not model.
TEST_F(TurntableWizardTest, ObjectCentreFramesModelsOfAnyUnitWithoutTheGround)
{
    boxApi.boxes = {
        {"Ground", {{-20, 0, -20}, {20, 0, 20}}},
        {"Cube", {{1400, 300, -900}, {1600, 500, -700}}},
        {"Post", {{1480, 100, -820}, {1520, 700, -780}}},
    };
    fixture.setMaterialShader("Stage", "tvk_ground");
    fixture.instance("Ground", "Stage");
    fixture.group("Housing");
    fixture.instance("Cube");
    fixture.end();
    fixture.group("Shaft");
    fixture.instance("Post");
    fixture.end();
    fixture.camera("Shot");
    fixture.finish();
    scene->set_render_api(&boxApi);
    scene->rebuild_tree();
    ASSERT_TRUE(model()->findByName("Ground")->isGroundHelper());
    ASSERT_FALSE(model()->findByName("Cube")->isGroundHelper());

    camera->setFieldOfView(40.0f);
    VVRRotationCenterWidget chooser(context);
    // The models' box runs from (1400, 100, -900) to (1600, 700, -700).
    const double expected = fittingDistance(std::sqrt(200.0 * 200.0 * 2 + 600.0 * 600.0) / 2.0, 40.0);
    chooser.buttons()->button(VVRSettings::ObjectCenter)->click();
    EXPECT_NEAR(camera->distance(), expected, 1e-2);
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(1500, 400, -800), 1e-3);

    // The same for the Models row of the custom tree, which stands for all models.
    camera->setDistance(5.0f, false);
    chooser.buttons()->button(VVRSettings::CustomCenter)->click();
    chooser.tree()->setCurrentItem(chooser.tree()->topLevelItem(0));
    ASSERT_TRUE(chooser.tree()->topLevelItem(0)->isSelected());
    EXPECT_NEAR(camera->distance(), expected, 1e-2);
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(1500, 400, -800), 1e-3);
}

// A box the Object centre frames fills its frame and stays whole in it whichever way the
// turntable turns it: each corner, turned about the vertical axis through the box's middle in
// 5-degree steps, projects inside the picture the camera takes (its field of view spans the
// width), looked at level or from an inclined orbit, in a wide view and in a tall one.
TEST_F(TurntableWizardTest, ObjectCentreKeepsEveryCornerOfTheBoxInsideEveryTurntableFrame)
{
    fixture.group("Model");
    fixture.instance("Part");
    fixture.end();
    fixture.camera("Shot");
    fixture.finish();
    scene->set_render_api(&boxApi);
    scene->rebuild_tree();
    VVRRotationCenterWidget chooser(context);

    struct Case {
        const char* name;
        BoxApi::Box box;
        float inclination;
        int width, height;
        float fieldOfView;
    };
    const Case cases[] = {
        {"unit cube, level, wide view", {{-1, -1, -1}, {1, 1, 1}}, 0.0f, 1200, 675, 40.0f},
        {"millimetre housing, inclined", {{1400, 100, -900}, {1600, 700, -700}}, 30.0f, 1200, 675, 40.0f},
        {"flat plate, steeply inclined", {{-50, 0, -30}, {50, 5, 30}}, 60.0f, 1200, 675, 30.0f},
        {"tall shaft, tall view", {{-2, 0, -2}, {2, 40, 2}}, -15.0f, 600, 900, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxApi.boxes = {{"Part", c.box}};
        render->setRealtimeResolution(c.width, c.height);
        camera->setViewSize(c.width, c.height);
        camera->setFieldOfView(c.fieldOfView);
        camera->setInclination(c.inclination);
        chooser.buttons()->button(VVRSettings::ObjectCenter)->click();

        // The picture's frame from the camera's record: a point at depth z along the view lies
        // inside when |right offset| <= z tan(fov/2) and |up offset| <= z tan(fov/2) h / w.
        const VCameraRecord& shot = camera->record();
        const tvkVector position(shot.position[0], shot.position[1], shot.position[2]);
        const tvkVector view =
            tvkVector(shot.direction[0], shot.direction[1], shot.direction[2]).normalized();
        const tvkVector right = cross(view, tvkVector(shot.up[0], shot.up[1], shot.up[2])).normalized();
        const tvkVector up = cross(right, view);
        const double halfWidth = std::tan(double(c.fieldOfView) / 2.0 * kDegrees);
        const double halfHeight = halfWidth * c.height / c.width;
        const tvkVector middle((c.box.min[0] + c.box.max[0]) / 2, (c.box.min[1] + c.box.max[1]) / 2,
                               (c.box.min[2] + c.box.max[2]) / 2);
        // The box's middle is in the middle of the picture.
        EXPECT_NEAR(dot(middle - position, right), 0.0, 1e-3 * (middle - position).length());
        EXPECT_NEAR(dot(middle - position, up), 0.0, 1e-3 * (middle - position).length());

        double fullest = 0.0; // the largest share of the half frame a corner reaches
        int outside = 0;
        for (int step = 0; step < 72; ++step) {
            const double turn = step * 5.0 * kDegrees;
            for (int corner = 0; corner < 8; ++corner) {
                const double x = ((corner & 1) ? c.box.max[0] : c.box.min[0]) - middle.x;
                const double y = ((corner & 2) ? c.box.max[1] : c.box.min[1]) - middle.y;
                const double z = ((corner & 4) ? c.box.max[2] : c.box.min[2]) - middle.z;
                const tvkVector turned = middle + tvkVector(x * std::cos(turn) + z * std::sin(turn), y,
                                                            -x * std::sin(turn) + z * std::cos(turn));
                const double depth = dot(turned - position, view);
                ASSERT_GT(depth, 0.0) << "a corner behind the camera";
                const double across = std::abs(dot(turned - position, right)) / (depth * halfWidth);
                const double along = std::abs(dot(turned - position, up)) / (depth * halfHeight);
                fullest = std::max({fullest, across, along});
                outside += (across > 1.0 + 1e-6 || along > 1.0 + 1e-6) ? 1 : 0;
            }
        }
        EXPECT_EQ(outside, 0) << "corner positions outside the frame, reaching " << fullest
                              << " of the half frame";
        EXPECT_GT(fullest, 0.6) << "the box does not fill its frame";
    }
}

TEST_F(TurntableWizardTest, CustomCentreListsShownLivePartsAndFramesTheStoredOne)
{
    buildScene();
    camera->setFieldOfView(60.0f);
    VNode* right = model()->findByName("Right");
    ASSERT_NE(right, nullptr);
    const int rightId = right->engineItemId();
    ASSERT_GT(rightId, 0);
    // A real removal marks the whole subtree.
    model()->findByName("Far")->deleted = 1;
    vr().vrType = VVRSettings::Custom;
    vr().vrCenterType = VVRSettings::CustomCenter;
    vr().centerNodeId = rightId;
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardModelWidget>(VVRWizard::CenterPage);
    VVRRotationCenterWidget* chooser = page->chooser();
    QSignalSpy ids(chooser, &VVRRotationCenterWidget::selectedNodeId);
    wizard.show();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::CenterPage);
    EXPECT_EQ(wizard.headingLabel()->text(), QStringLiteral("Pick VistrelVR rotation center"));

    // The hidden group's part sits directly under the model; the deleted group, the light and
    // the camera are not listed.
    ASSERT_EQ(chooser->tree()->topLevelItemCount(), 1);
    EXPECT_EQ(treeTexts(chooser->tree()->topLevelItem(0)),
              (QStringList{"Models", "  Model", "    Left", "    Right", "    Inner"}));
    EXPECT_TRUE(chooser->tree()->isVisible());
    EXPECT_EQ(chooser->chosenNode(), right);
    ASSERT_EQ(selection->nodes().size(), 1u);
    EXPECT_EQ(selection->nodes().front(), right);
    EXPECT_TRUE(context->rotationCentrePicking());
    ASSERT_FALSE(ids.isEmpty());
    EXPECT_EQ(ids.last().at(0).toInt(), rightId);
    EXPECT_TRUE(wizard.nextButton()->isEnabled());
    // The right part runs from (1, 0, -1) to (3, 2, 1): a diagonal of sqrt(12).
    EXPECT_NEAR(camera->distance(), fittingDistance(std::sqrt(12.0) / 2.0, 60.0), 1e-3);
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(2, 1, 0), 1e-5);

    // Picking the model: the deleted far group adds nothing to its box.
    QTreeWidgetItem* modelItem = chooser->tree()->topLevelItem(0)->child(0);
    chooser->tree()->setCurrentItem(modelItem);
    EXPECT_EQ(vr().centerNodeId, model()->findByName("Model")->engineItemId());
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(1, 1, 0), 1e-5);
    EXPECT_EQ(vr().vrCenterType, VVRSettings::CustomCenter);

    // Leaving the page switches the outline off.
    wizard.next();
    EXPECT_FALSE(context->rotationCentrePicking());
}

TEST_F(TurntableWizardTest, CentrePageLeavesACameraTheUserSetAlone)
{
    buildScene();
    vr().vrType = VVRSettings::Turntable;
    vr().vrCenterType = VVRSettings::ObjectCenter;
    vr().cameraSettingsChanged = true;
    camera->setDistance(42.0f, false);
    const tvkVector lookAt = lookAtOf(*camera);
    VVRWizard& wizard = makeWizard();
    wizard.show();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::CenterPage);
    auto* chooser = pageOf<VVRWizardModelWidget>(VVRWizard::CenterPage)->chooser();
    EXPECT_TRUE(chooser->buttons()->button(VVRSettings::ObjectCenter)->isChecked());
    EXPECT_NEAR(camera->distance(), 42.0, 1e-4);
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), lookAt, 1e-9);

    // A first showing without a stored centre: nothing chosen, Next off.
    vr().vrCenterType = VVRSettings::NoCenter;
    wizard.back();
    wizard.next();
    EXPECT_EQ(chooser->buttons()->checkedButton(), nullptr);
    EXPECT_FALSE(wizard.nextButton()->isEnabled());
}

TEST_F(TurntableWizardTest, RenderDialogGetsTheChooserThroughTheTurntableServices)
{
    buildScene();
    VTurntableFeatureServices services;
    QWidget parent;
    std::unique_ptr<VRotationCenterChooser> made = services.createRotationCenterChooser(&parent);
    ASSERT_NE(made, nullptr);
    auto* chooser = qobject_cast<VVRRotationCenterWidget*>(made->widget());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->parentWidget(), &parent);
    QList<int> modes;
    made->rotationCenterModeChanged = [&modes](int mode) { modes << mode; };
    made->populate(-1);
    made->setCenterType(VVRSettings::ObjectCenter, false);
    EXPECT_EQ(modes, QList<int>{VVRSettings::ObjectCenter});
    EXPECT_VECTOR_NEAR(lookAtOf(*camera), tvkVector(1, 1, 0), 1e-5);
}

// ---- initial view

TEST_F(TurntableWizardTest, InitialViewMovesTheCameraAndFollowsIt)
{
    vr().vrType = VVRSettings::Turntable;
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardCameraPage>(VVRWizard::CameraPage);
    wizard.show();
    wizard.next();
    wizard.next();
    ASSERT_EQ(wizard.currentIndex(), VVRWizard::CameraPage);

    // 250 lies beyond the slider's end but inside the field's range.
    vr().cameraSettingsChanged = false;
    fieldOf(page->distanceField())->setText(QStringLiteral("250"));
    emit fieldOf(page->distanceField())->editingFinished();
    EXPECT_NEAR(camera->distance(), 250.0, 1e-3);
    EXPECT_TRUE(vr().cameraSettingsChanged);

    // An orbit made elsewhere shows in the page but is no change of the camera settings...
    vr().cameraSettingsChanged = false;
    camera->setAzimuth(40.0f);
    camera->setInclination(25.0f);
    EXPECT_NEAR(page->azimuthField()->value(), 40.0, 1e-3);
    EXPECT_NEAR(page->inclinationField()->value(), 25.0, 1e-3);
    EXPECT_FALSE(vr().cameraSettingsChanged);
    // ...a dolly is.
    camera->setDistance(12.0f, false);
    EXPECT_NEAR(page->distanceField()->value(), 12.0, 1e-4);
    EXPECT_TRUE(vr().cameraSettingsChanged);

    // The grid shows with the page only.
    const int thirds = page->gridChoice()->findText(QStringLiteral("Thirds"));
    page->gridChoice()->setCurrentIndex(thirds);
    page->gridActivated(thirds);
    EXPECT_EQ(context->cameraGridKind(), 2);

    // Turntable: Next fixes the vertical range at the camera's inclination.
    wizard.next();
    EXPECT_EQ(wizard.currentIndex(), VVRWizard::FramesPage);
    EXPECT_EQ(context->cameraGridKind(), 0);
    EXPECT_NEAR(vr().vAngleBegin, 25.0, 1e-3);
    EXPECT_NEAR(vr().vAngleEnd, 25.0, 1e-3);
    wizard.back();
    EXPECT_EQ(context->cameraGridKind(), 2);

    // Any other kind keeps its range.
    vr().vrType = VVRSettings::Hemispherical;
    vr().vAngleBegin = 0.0f;
    vr().vAngleEnd = 80.0f;
    page->onNext();
    EXPECT_EQ(vr().vAngleBegin, 0.0f);
    EXPECT_EQ(vr().vAngleEnd, 80.0f);
}

// ---- frames

TEST_F(TurntableWizardTest, FrameStepsDivideAFullCircleByTheFrameCount)
{
    struct Case {
        int hFrames, vFrames;
        float uBegin, uEnd, vBegin, vEnd;
        const char* images;
        const char* hStep;
        const char* vStep;
    };
    const Case cases[] = {
        {18, 9, -180, 180, -90, 90, "162", "20.0", "20.0"}, // 360 / 18, 180 / 9
        {18, 1, -180, 180, -90, 90, "18", "20.0", "N/A"},
        {18, 7, -180, 180, -90, 0, "126", "20.0", "15.0"}, // 90 / 6
        {10, 1, -90, 90, 0, 0, "10", "20.0", "N/A"},       // 180 / 9
        {1, 3, -180, 180, 0, 80, "3", "N/A", "40.0"},      // 80 / 2
    };
    vr().vrType = VVRSettings::Custom;
    makeWizard();
    auto* page = pageOf<VVRWizardFramesPage>(VVRWizard::FramesPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.images);
        vr().hFrames = c.hFrames;
        vr().vFrames = c.vFrames;
        vr().uAngleBegin = c.uBegin;
        vr().uAngleEnd = c.uEnd;
        vr().vAngleBegin = c.vBegin;
        vr().vAngleEnd = c.vEnd;
        page->updateLabels();
        EXPECT_EQ(page->imageCountLabel()->text(), QLatin1String(c.images));
        EXPECT_EQ(page->horizontalStepLabel()->text(), QLatin1String(c.hStep));
        EXPECT_EQ(page->verticalStepLabel()->text(), QLatin1String(c.vStep));
    }
}

TEST_F(TurntableWizardTest, AngleRangesStayOrderedInsideTheirLimits)
{
    struct Case {
        const char* field; // uBegin, uEnd, vBegin, vEnd
        float begin, end;  // before
        const char* typed;
        float wantBegin, wantEnd;
    };
    const Case cases[] = {
        {"uBegin", -180, 180, "180", 180, 180},   // equal: left alone
        {"uBegin", -180, 100, "179.5", 179, 180}, // 180.5 is above 180
        {"uBegin", -180, 100, "120", 120, 121},   {"uEnd", -100, 180, "-179.5", -180, -179},
        {"vEnd", 0, 80, "-90", -90, -89}, // -91 is below -90
        {"vEnd", 0, 80, "-30", -31, -30},         {"vBegin", -80, 80, "269.5", 269, 270},
    };
    vr().vrType = VVRSettings::Custom;
    makeWizard();
    auto* page = pageOf<VVRWizardFramesPage>(VVRWizard::FramesPage);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.typed);
        const bool horizontal = c.field[0] == 'u';
        float& begin = horizontal ? vr().uAngleBegin : vr().vAngleBegin;
        float& end = horizontal ? vr().uAngleEnd : vr().vAngleEnd;
        begin = c.begin;
        end = c.end;
        VDoubleSliderEdit* beginField = horizontal ? page->uBeginField() : page->vBeginField();
        VDoubleSliderEdit* endField = horizontal ? page->uEndField() : page->vEndField();
        beginField->updateValue();
        endField->updateValue();
        QLineEdit* typedInto =
            fieldOf(QString::fromLatin1(c.field).endsWith(QLatin1String("Begin")) ? beginField : endField);
        typedInto->setText(QString::fromLatin1(c.typed));
        emit typedInto->editingFinished();
        EXPECT_EQ(begin, c.wantBegin);
        EXPECT_EQ(end, c.wantEnd);
        EXPECT_EQ(beginField->value(), c.wantBegin);
        EXPECT_EQ(endField->value(), c.wantEnd);
    }
}

// Closing the program with the wizard open: the page it shows hands back what it set on the view
// while the wizard is still whole (under the sanitizers, a page called back from the base class's
// teardown is a fault of its own).
TEST_F(TurntableWizardTest, DestroyingTheWizardHandsBackWhatItsPageSetOnTheView)
{
    struct Case {
        int page;
        VVRSettings::Type kind;
    };
    for (const Case c : {Case{VVRWizard::CameraPage, VVRSettings::Turntable},
                         Case{VVRWizard::FramesPage, VVRSettings::Custom}}) {
        SCOPED_TRACE(c.page);
        vr().vrType = c.kind;
        vr().vrCenterType = VVRSettings::EnvironmentCenter;
        VVRWizard& shown = makeWizard();
        shown.show();
        for (int step = 0; step < VVRWizard::FramesPage && shown.currentIndex() != c.page; ++step)
            shown.next();
        ASSERT_EQ(shown.currentIndex(), c.page);
        if (c.page == VVRWizard::CameraPage) {
            context->setCameraGridKind(2);
        } else {
            ASSERT_EQ(context->dropHint(), 4);
        }
        wizard.reset();
        EXPECT_EQ(context->cameraGridKind(), 0);
        EXPECT_EQ(context->dropHint(), 0);
    }
}

TEST_F(TurntableWizardTest, FramesPageAsksAboutACameraOutsideTheRangesAndLocksTheStartView)
{
    vr().vrType = VVRSettings::Custom;
    vr().vrCenterType = VVRSettings::EnvironmentCenter;
    vr().vAngleBegin = -90.0f;
    vr().vAngleEnd = 10.0f;
    camera->setInclination(30.0f);
    camera->setAzimuth(20.0f);
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardFramesPage>(VVRWizard::FramesPage);
    wizard.show();
    while (wizard.currentIndex() != VVRWizard::FramesPage)
        wizard.next();
    // Only the frames that matter for the kind show.
    EXPECT_TRUE(page->angleGroup()->isVisible());
    EXPECT_TRUE(page->verticalFramesField()->isVisible());
    EXPECT_EQ(context->dropHint(), 4);
    EXPECT_FALSE(camera->isLocked());
    const float inclinationAtShow = camera->inclination();
    const float azimuthAtShow = camera->azimuth();

    prompts.answers = {VPromptService::No};
    wizard.next();
    EXPECT_EQ(wizard.currentIndex(), VVRWizard::FramesPage);
    ASSERT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(
        prompts.log.front(),
        QStringLiteral("question: Vistrel 5: The Inclination angle of the camera is not part of the chosen "
                       "Vertical Angle interval.\n\nThe Inclination angle is 30, but the vertical angle "
                       "interval is between -90 and 10.\nDo you wish to continue?"));

    // Orbiting during the preview; Yes goes on from the view the page began with, locked.
    camera->setAzimuth(-60.0f);
    prompts.log.clear();
    prompts.answers = {VPromptService::Yes};
    wizard.next();
    EXPECT_EQ(prompts.log.size(), 1);
    EXPECT_EQ(wizard.currentIndex(), VVRWizard::OutputPage);
    EXPECT_EQ(context->dropHint(), 0);
    EXPECT_TRUE(camera->isLocked());
    EXPECT_NEAR(camera->inclination(), inclinationAtShow, 1e-3);
    EXPECT_NEAR(camera->azimuth(), azimuthAtShow, 1e-3);

    // Back: the preview starts again with the camera free.
    wizard.back();
    EXPECT_EQ(wizard.currentIndex(), VVRWizard::FramesPage);
    EXPECT_FALSE(camera->isLocked());

    // A Turntable shows only its horizontal row.
    wizard.back();
    vr().vrType = VVRSettings::Turntable;
    wizard.next();
    EXPECT_TRUE(page->horizontalFramesField()->isVisible());
    EXPECT_FALSE(page->verticalFramesField()->isVisible());
    EXPECT_FALSE(page->verticalStepLabel()->isVisible());
    EXPECT_FALSE(page->angleGroup()->isVisible());
}

// ---- output

TEST_F(TurntableWizardTest, OutputSizeKeepsTheViewsAspect)
{
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardRenderPage>(VVRWizard::OutputPage);
    QStringList presets;
    for (QAction* action : page->presetMenu()->actions())
        presets << action->text();
    EXPECT_EQ(presets, (QStringList{"1920 x 1080", "1600 x 900", "1280 x 720", "1024 x 576", "800 x 450",
                                    "640 x 360"}));
    page->presetButtonSelected(page->presetMenu()->actions().at(1));
    EXPECT_EQ(vr().width, 1600);
    EXPECT_EQ(vr().height, 900);

    // 1000 / (1200 / 675) = 562.5: the half goes up. Leaving the height field as it shows
    // keeps the width typed (563 * 1200 / 675 = 1000.9 would make it 1001).
    page->widthField()->setText(QStringLiteral("1000"));
    emit page->widthField()->editingFinished();
    EXPECT_EQ(vr().height, 563);
    EXPECT_EQ(page->heightField()->text(), QStringLiteral("563"));
    emit page->heightField()->editingFinished();
    EXPECT_EQ(vr().width, 1000);
    EXPECT_EQ(page->widthField()->text(), QStringLiteral("1000"));
    // A height typed leads: 450 * 1200 / 675 = 800.
    page->heightField()->setText(QStringLiteral("450"));
    emit page->heightField()->editingFinished();
    EXPECT_EQ(vr().width, 800);
    emit page->widthField()->editingFinished();
    EXPECT_EQ(vr().height, 450);

    // A square view while the page shows.
    vr().vrType = VVRSettings::Turntable;
    wizard.show();
    while (wizard.currentIndex() != VVRWizard::OutputPage)
        wizard.next();
    EXPECT_EQ(wizard.headingLabel()->text(), QStringLiteral("Set VistrelVR Output"));
    // The first showing takes the view's own size.
    EXPECT_EQ(vr().width, 1200);
    EXPECT_EQ(vr().height, 675);
    render->setRealtimeResolution(800, 800);
    EXPECT_EQ(vr().height, vr().width);
    EXPECT_EQ(page->presetMenu()->actions().at(0)->text(), QStringLiteral("1920 x 1920"));
    // Once hidden, the page no longer follows the view.
    wizard.back();
    render->setRealtimeResolution(1600, 800);
    EXPECT_EQ(vr().height, 1200);
}

TEST_F(TurntableWizardTest, OutputNameFolderAndLoadingIcon)
{
    record->file_name = "/renders/bottle.0003.jpg";
    configuration.screenshotNumber = 7;
    configuration.animationFolder = scratchPath(QStringLiteral("anim"));
    vr().loadingIcon.clear();
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardRenderPage>(VVRWizard::OutputPage);
    EXPECT_EQ(vr().name, QStringLiteral("bottle_VR.7"));
    EXPECT_EQ(vr().folder, configuration.animationFolder);
    // Built without an icon, the page takes the built-in one.
    EXPECT_EQ(vr().loadingIcon, QLatin1String(VVRWizardRenderPage::kDefaultIcon));

    // A scene without an icon, shown later.
    vr().loadingIcon.clear();
    vr().vrType = VVRSettings::Turntable;
    wizard.show();
    while (wizard.currentIndex() != VVRWizard::OutputPage)
        wizard.next();
    EXPECT_EQ(page->iconNameLabel()->text(), QStringLiteral("None selected"));

    page->resetIconButton()->click();
    EXPECT_EQ(page->iconNameLabel()->text(), QStringLiteral("Default loading icon"));
    EXPECT_EQ(vr().loadingIcon, QStringLiteral(":/res/VR/vs_logo.png"));
    ASSERT_TRUE(page->iconPreviewLabel()->isVisible());
    EXPECT_EQ(page->iconPreviewLabel()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(":/res/VR/vs_logo.png")).convertToFormat(QImage::Format_ARGB32));

    // A file that is no image: stored and named, no preview; a long path shows its end.
    const QString longPath = scratchPath(QString(80, QLatin1Char('d')) + QStringLiteral("/not-an-image.png"));
    prompts.files = {QStringList(longPath)};
    page->iconChooseClicked();
    EXPECT_EQ(vr().loadingIcon, longPath);
    EXPECT_FALSE(page->iconPreviewLabel()->isVisible());
    EXPECT_TRUE(page->iconNameLabel()->text().startsWith(QChar(0x2026)));
    EXPECT_TRUE(page->iconNameLabel()->text().endsWith(QStringLiteral("not-an-image.png")));

    // Cancel on the output page frees the camera the frames page locked.
    camera->setLocked(true);
    wizard.cancel();
    EXPECT_FALSE(camera->isLocked());
}

// ---- animation

TEST_F(TurntableWizardTest, AnimationRangeSetsFramesAndRate)
{
    animateFor(10.0f);
    timeline->setFps(30.0);
    vr().vrType = VVRSettings::Animation;
    vr().animTimeRange = 0;
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardAnimationPage>(VVRWizard::AnimationPage);
    wizard.show();
    while (wizard.currentIndex() != VVRWizard::AnimationPage)
        wizard.next();
    EXPECT_EQ(record->frame_count, 300);
    EXPECT_EQ(record->first_frame, 0);
    EXPECT_EQ(record->last_frame, 300);
    EXPECT_EQ(vr().hFrames, 300);
    EXPECT_EQ(vr().vFrames, 1);
    EXPECT_EQ(page->lengthLabel()->text(), QStringLiteral("00:00:10:000"));
    EXPECT_EQ(page->rateLabel()->text(), QStringLiteral("30"));

    // 100 frames over 10 seconds.
    QLineEdit* frames = fieldOf(page->framesField());
    frames->setText(QStringLiteral("100"));
    emit frames->editingFinished();
    EXPECT_EQ(page->rateLabel()->text(), QStringLiteral("10"));
    EXPECT_EQ(record->fps, 10.0f);
    EXPECT_EQ(timeline->fps(), 10.0);
    EXPECT_EQ(record->first_frame, 0);
    EXPECT_EQ(record->last_frame, 100);

    // The work area from 2 to 6 seconds at 30 frames per second.
    struct Case {
        float start, end; // an end beyond the timeline follows its end
        int first, last;
        const char* duration;
    };
    const Case cases[] = {
        {2.0f, 6.0f, 60, 180, "00:00:04:000"},
        {2.0f, 100.0f, 60, 300, "00:00:08:000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        timeline->setFps(30.0);
        timeline->setWorkAreaStart(0.0f);
        timeline->setWorkAreaEnd(c.end);
        timeline->setWorkAreaStart(c.start);
        page->workAreaRangeButton()->click();
        EXPECT_EQ(vr().animTimeRange, 1);
        EXPECT_EQ(record->first_frame, c.first);
        EXPECT_EQ(record->last_frame, c.last);
        EXPECT_EQ(vr().hFrames, c.last - c.first);
        EXPECT_EQ(page->lengthLabel()->text(), QLatin1String(c.duration));
        EXPECT_EQ(page->rateLabel()->text(), QStringLiteral("30"));
    }

    // Loop: unchecked is stored, and shown again with the page.
    page->loopBox()->setChecked(true);
    page->loopBox()->setChecked(false);
    EXPECT_FALSE(vr().animLoop);
    vr().animLoop = true;
    wizard.next();
    wizard.back();
    EXPECT_TRUE(page->loopBox()->isChecked());
}

TEST_F(TurntableWizardTest, AnimationRangeOfNoLengthStoresNothing)
{
    animateFor(10.0f);
    timeline->setFps(30.0);
    timeline->setWorkAreaEnd(4.0f);
    timeline->setWorkAreaStart(4.0f);
    vr().vrType = VVRSettings::Animation;
    vr().animTimeRange = 0;
    vr().hFrames = 18;
    VVRWizard& wizard = makeWizard();
    auto* page = pageOf<VVRWizardAnimationPage>(VVRWizard::AnimationPage);
    wizard.show();
    while (wizard.currentIndex() != VVRWizard::AnimationPage)
        wizard.next();
    const int first = record->first_frame;
    const int last = record->last_frame;
    const float fps = record->fps;
    page->workAreaRangeButton()->click();
    EXPECT_EQ(page->rateLabel()->text(), QStringLiteral("N/A"));
    EXPECT_EQ(record->first_frame, first);
    EXPECT_EQ(record->last_frame, last);
    EXPECT_EQ(record->fps, fps);
    EXPECT_EQ(vr().animTimeRange, 0);
    QLineEdit* frames = fieldOf(page->framesField());
    frames->setText(QStringLiteral("50"));
    emit frames->editingFinished();
    EXPECT_EQ(page->rateLabel()->text(), QStringLiteral("N/A"));
    EXPECT_EQ(timeline->fps(), 30.0);
    EXPECT_EQ(record->fps, fps);
}
