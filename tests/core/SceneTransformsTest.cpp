// Transform components and their degenerate case, setting components, reset, snap and
// centre with undo, scene scaling there and back, and object look-ups.
#include "SceneModelTestSupport.h"

#include "VCameraContext.h"

#include "scene/tvk_group.h"
#include "scene/tvk_object.h"

#include <cmath>
#include <functional>

namespace
{

// These tests build a small engine scene through the fixture, mirror it into nodes with a rebuild,
// then change matrices through the manager. Results are read back from the nodes, the engine
// groups, the transforms recorded by the fake api and the undo stack. Groups must be closed with
// end before the rebuild, and nodes are looked up by name only after it. The class adds a camera
// registered with the shared context, which the scene scaling test needs because scaling moves the
// camera too.
class SceneTransforms : public SceneModelTest
{
  protected:
    SceneTransforms() : camera(context) { context->setCamera(&camera); }
    // The body runs before the camera member is destroyed, so the context drops its pointer while
    // the camera still exists. Leaving this out would leave the context with a dangling pointer.
    ~SceneTransforms() override { context->setCamera(nullptr); }
    VCameraContext camera;
};

tvkMatrix scaled(double x, double y, double z)
{
    tvkMatrix m;
    m.scale(x, y, z);
    return m;
}

tvkMatrix translated(double x, double y, double z)
{
    tvkMatrix m;
    m.translate(x, y, z);
    return m;
}

// Uses EXPECT rather than ASSERT, so one run lists each differing element by index. The tolerance
// is absolute: it applies equally to rotation terms near 1 and to translations of any size.
void expectNear(const tvkMatrix& a, const tvkMatrix& b, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.data()[i], b.data()[i], tolerance) << "element " << i;
}

TEST_F(SceneTransforms, ComponentsGiveTheSmallestScaleAndRatiosAndDropTinyMoves)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    rebuild();
    VNode* model = node("Model");
    // Factors (2, 4, 8) split into the smallest one, 2, as the uniform scale and the ratios 2/2,
    // 4/2 and 8/2. The move is added after the scale, so 5 and -3 come back unscaled, while 1e-6
    // is small enough to be returned as exactly 0.
    model->localMatrix = scaled(2, 4, 8);
    model->localMatrix.translate(1e-6, 5, -3);
    double ratios[3], rotation[3], translation[3];
    float uniform = 0;
    ASSERT_TRUE(manager.node_transform_components(model, ratios, rotation, translation, uniform));
    EXPECT_FLOAT_EQ(uniform, 2.0f);
    EXPECT_DOUBLE_EQ(ratios[0], 1.0);
    EXPECT_DOUBLE_EQ(ratios[1], 2.0);
    EXPECT_DOUBLE_EQ(ratios[2], 4.0);
    EXPECT_EQ(translation[0], 0.0);
    EXPECT_DOUBLE_EQ(translation[1], 5.0);
    EXPECT_DOUBLE_EQ(translation[2], -3.0);

    // A flattened axis: ratios (1, 1, 1) and the magnitude as it is.
    model->localMatrix = scaled(0, 3, 3);
    ASSERT_TRUE(manager.node_transform_components(model, ratios, rotation, translation, uniform));
    // The smallest factor is 0 here, and dividing 3 by it gives no finite ratio. The call still
    // succeeds, but the factor 3 of the other two axes can't be recovered from what it returns.
    EXPECT_EQ(uniform, 0.0f);
    for (double ratio : ratios)
        EXPECT_EQ(ratio, 1.0);
}

TEST_F(SceneTransforms, SettingComponentsRoundTripsAndRefusesNonFiniteInput)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    rebuild();
    VNode* model = node("Model");
    // A reference matrix other than the identity separates two readings of the components: they
    // describe localMatrix * referenceMatrix, not localMatrix alone. With an identity reference
    // both readings would pass.
    model->referenceMatrix.translate(1, 0, 0);
    model->matrix = model->referenceMatrix;
    const double ratios[3] = {1, 1.5, 2}, rotation[3] = {10, 20, 30}, translation[3] = {4, -2, 7};
    ASSERT_TRUE(manager.set_node_transform_components(model, ratios, rotation, translation, 3.0f));
    tvkMatrix expected;
    // The uniform scale multiplies the ratios: 3 * (1, 1.5, 2) = (3, 4.5, 6). Scale, turn and move
    // must be applied in this order, or the turn and the scale would also alter the translation.
    expected.scale(3, 4.5, 6);
    expected.rotate_deg(10, 20, 30);
    expected.translate(4, -2, 7);
    expectNear(model->localMatrix * model->referenceMatrix, expected, 1e-9);
    ASSERT_FALSE(api.groupTransforms.empty());
    double readRatios[3], readRotation[3], readTranslation[3];
    float uniform = 0;
    // Reading returns the x move as 4 although the reference already holds a move of 1, so the
    // getter combines both matrices just as the setter does.
    manager.node_transform_components(model, readRatios, readRotation, readTranslation, uniform);
    EXPECT_NEAR(uniform, 3.0f, 1e-5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(readRatios[i], ratios[i], 1e-5);
        EXPECT_NEAR(readRotation[i], rotation[i], 1e-6);
        EXPECT_NEAR(readTranslation[i], translation[i], 1e-9);
    }

    // Refused input must leave no trace: the matrix is compared exactly, without tolerance, and
    // the count of sent transforms must stand still. One call has NaN in a ratio, the other an
    // infinite uniform scale.
    const tvkMatrix before = model->localMatrix;
    const size_t sent = api.groupTransforms.size();
    const double bad[3] = {1, NAN, 1};
    EXPECT_FALSE(manager.set_node_transform_components(model, bad, rotation, translation, 1.0f));
    EXPECT_FALSE(manager.set_node_transform_components(model, ratios, rotation, translation, INFINITY));
    EXPECT_EQ(model->localMatrix, before);
    EXPECT_EQ(api.groupTransforms.size(), sent);

    // Undo of a rotate element sets the recorded components back.
    VUndo_elem* element = undo.push(UndoRotate, 0, model);
    element->node = model;
    element->uniformScale = 1.0f; // scale (1, 1, 1), no turn, no move
    undo.undo();
    // The product becomes the identity, not localMatrix itself: that has to cancel the reference's
    // move of 1 in x.
    expectNear(model->localMatrix * model->referenceMatrix, tvkMatrix(), 1e-9);
}

TEST_F(SceneTransforms, ResetOfARotatedGroupSendsItsIdentityAndUndoBringsItBack)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    rebuild();
    VNode* model = node("Model");
    tvkMatrix turned;
    turned.rotate_deg(0, 90, 0);
    // Both matrices are written directly, past the manager, so nothing is sent to the engine yet.
    // The single transform counted below therefore comes from the reset.
    model->localMatrix = turned;
    model->matrix = turned;
    manager.reset_transforms({model});
    EXPECT_TRUE(model->localMatrix.is_identity(1e-12));
    EXPECT_TRUE(model->matrix.is_identity(1e-12));
    // ASSERT stops the test here if nothing was sent, because the next line reads element 0.
    ASSERT_EQ(api.groupTransforms.size(), 1u);
    expectNear(api.groupTransforms[0].second, tvkMatrix(), 1e-12);
    EXPECT_EQ(undo.topType(), UndoReset);
    undo.undo();
    expectNear(model->localMatrix, turned, 1e-12);
    expectNear(model->matrix, turned, 1e-12);
}

TEST_F(SceneTransforms, SnapLiftsTheBlockToTheGroundAndOneUndoRestoresEveryModel)
{
    fixture.group("Low", tvkGROUP_KEEP_ROW);
    tvkObject* low = fixture.instance("LowPart", "M", 2);
    fixture.end();
    fixture.group("High", tvkGROUP_KEEP_ROW);
    tvkObject* high = fixture.instance("HighPart", "M", 2);
    fixture.end();
    fixture.group("Side", tvkGROUP_KEEP_ROW);
    fixture.instance("SidePart", "M", 2);
    fixture.end();
    rebuild();
    // The parts stand where their own matrices put them: the engine's boxes are the geometry's.
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    const tvkMatrix down = translated(0.0, -2.5, 0.0), across = translated(10.0, 4.0, 0.0);
    // The parts are moved, not their groups, so the models' own matrices start as the identity and
    // what they hold later comes from place_nodes alone.
    manager.set_node_matrices(node("LowPart"), down, down);
    manager.set_node_matrices(node("HighPart"), across, across);
    const std::vector<VNode*> models{node("Low"), node("High"), node("Side")};
    // The lowest point is LowPart at y -2.5, so the lift is 2.5. High and Side get the same lift
    // although neither reaches below the ground, which keeps the models' positions relative to
    // each other.
    ASSERT_TRUE(manager.place_nodes(models, true, false));
    for (VNode* model : models)
        EXPECT_DOUBLE_EQ(model->matrix.data()[13], 2.5) << model->name.constData();
    EXPECT_DOUBLE_EQ(node("Low")->matrix.data()[12], 0.0) << "snap alone leaves x";
    // There is one undo element per model, yet the single undo below takes back all three, so the
    // elements are linked as one step.
    EXPECT_EQ(undo.count(), 3);
    undo.undo();
    for (VNode* model : models)
        EXPECT_TRUE(model->matrix.is_identity(1e-12));

    // Centre moves the horizontal middle (0 .. 11 in x, 0 .. 1 in z) to the origin, y alone.
    ASSERT_TRUE(manager.place_nodes(models, false, true));
    // HighPart spans x 10 to 11 and the others 0 to 1, so the middle is (0 + 11) / 2 = 5.5 and the
    // move is -5.5. In z it is (0 + 1) / 2 = 0.5, hence -0.5.
    EXPECT_DOUBLE_EQ(node("Side")->matrix.data()[12], -5.5);
    EXPECT_DOUBLE_EQ(node("Side")->matrix.data()[13], 0.0);
    EXPECT_DOUBLE_EQ(node("Side")->matrix.data()[14], -0.5);

    // A node with no geometry below it has no box to place, so the call reports failure.
    VNode empty;
    EXPECT_FALSE(manager.place_nodes({&empty}, true, true));
}

// A part's box is the geometry's own box carried by the part's world matrix: the strip spans
// x 0..1, y 0, z 0..1; turned 45 degrees about y (x goes towards -z) and moved by (10, 2, -3)
// its corners reach x 10..10 + sqrt(2) and z -3 -+ sqrt(1/2).
TEST_F(SceneTransforms, APartsBoundsEncloseItsTurnedAndMovedGeometry)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Strip", "M", 2);
    fixture.end();
    rebuild();
    tvkMatrix placed;
    placed.rotate_deg(0.0, 45.0, 0.0);
    placed.translate(10.0, 2.0, -3.0);
    manager.set_node_matrices(node("Strip"), placed, placed);

    // The sine and cosine of 45 degrees. Corner (x 1, z 0) lands at (half, -half), (0, 1) at
    // (half, half) and (1, 1) at (2 * half, 0), before the move is added.
    const double half = std::sqrt(0.5);
    const double expectedLow[3] = {10.0, 2.0, -3.0 - half};
    const double expectedHigh[3] = {10.0 + 2.0 * half, 2.0, -3.0 + half};
    // The node's box, the object's box and the export's box are all the placed one.
    const int strip = node("Strip")->objectId;
    struct Way {
        const char* name;
        std::function<bool(double*, double*)> box;
    };
    const Way ways[] = {
        {"node", [&](double* low, double* high) { return node("Strip")->bounds(low, high); }},
        {"object", [&](double* low, double* high) { return manager.object_bounds(strip, low, high); }},
        {"owner", [&](double* low, double* high) { return manager.owner_object_bounds(strip, low, high); }},
        {"export",
         [&](double* low, double* high) {
             // This call's result isn't tested; the lambda returns true only to fit the common
             // signature. For this route just the numbers below can fail.
             manager.export_bounds(manager.export_nodes(), low, high);
             return true;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // The box starts inverted, so a route that widens the box it is given ends with the same
        // result as one that overwrites it.
        double low[3] = {1e20, 1e20, 1e20}, high[3] = {-1e20, -1e20, -1e20};
        ASSERT_TRUE(way.box(low, high));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(low[axis], expectedLow[axis], 1e-12) << "axis " << axis;
            EXPECT_NEAR(high[axis], expectedHigh[axis], 1e-12) << "axis " << axis;
        }
    }
    double centre[3];
    // The centre is the middle of the placed box: x runs from 10 to 10 + 2 * half, so its middle
    // is 10 + half.
    ASSERT_TRUE(manager.node_center(node("Strip"), centre));
    EXPECT_NEAR(centre[0], 10.0 + half, 1e-12);
    EXPECT_NEAR(centre[1], 2.0, 1e-12);
    EXPECT_NEAR(centre[2], -3.0, 1e-12);
}

TEST_F(SceneTransforms, ScalingByATenthAndThenTenRestoresGroupsAndCamera)
{
    tvkGroup* model = fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.instance("Part");
    fixture.end();
    fixture.camera("active");
    rebuild();
    double before[16];
    // Values are copied because scale_scene writes into the engine group's own matrix; keeping the
    // pointer would compare the result with itself.
    std::copy(model->local, model->local + 16, before);
    camera.setPosition(tvkVector(3, 2, 4));
    const float startPosition[3] = {camera.position()[0], camera.position()[1], camera.position()[2]};
    manager.scale_scene(0.1f);
    EXPECT_NEAR(model->local[0], before[0] * 0.1, 1e-7);
    EXPECT_NEAR(camera.position()[0], startPosition[0] * 0.1f, 1e-5);
    // 0.1f has no exact binary form, so the way back can leave rounding errors and the comparisons
    // need a tolerance.
    manager.scale_scene(10.0f);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(model->local[i], before[i], 1e-6) << i;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(camera.position()[i], startPosition[i], 1e-5);
}

TEST_F(SceneTransforms, ObjectLookUpsAnswerOnlyForObjectsThatExist)
{
    fixture.group("Model", tvkGROUP_KEEP_ROW);
    fixture.group("Unit", tvkGROUP_KEEP_ROW | tvkGROUP_ONE_UNIT);
    tvkObject* inner = fixture.instance("Inner");
    fixture.end();
    tvkObject* loose = fixture.instance("Loose");
    fixture.end();
    rebuild();
    double low[3], high[3];
    EXPECT_TRUE(manager.object_bounds(loose->id, low, high));
    EXPECT_FALSE(manager.object_bounds(987654, low, high));
    // An object inside a one-unit group selects the group's node, while an object in an ordinary
    // group selects its own.
    EXPECT_EQ(manager.selectable_node_of_object(inner->id), node("Unit"));
    EXPECT_EQ(manager.selectable_node_of_object(loose->id), node("Loose"));
    EXPECT_EQ(manager.selectable_node_of_object(987654), nullptr);

    tvkMatrix moved;
    moved.translate(0, 3, 0);
    // This pending scale must not survive: applying a matrix makes it the node's whole placement
    // and resets localMatrix to the identity.
    node("Loose")->localMatrix = scaled(2, 2, 2);
    EXPECT_TRUE(manager.apply_object_matrix(loose->id, moved));
    EXPECT_EQ(node("Loose")->matrix, moved);
    EXPECT_TRUE(node("Loose")->localMatrix.is_identity());
    ASSERT_EQ(api.objectTransforms.size(), 1u);
    EXPECT_EQ(api.objectTransforms[0].second, moved);
    // An unknown id also returns true, so the result doesn't tell whether the object exists. The
    // unchanged count shows that nothing was sent for it.
    EXPECT_TRUE(manager.apply_object_matrix(987654, moved));
    EXPECT_EQ(api.objectTransforms.size(), 1u);
}

} // namespace
