/*
 * Checks the geometry types by comparing computed results with values worked out by hand or
 * reached by a second route. Layout is settled at compile time by the two assertions; everything
 * else runs as independent tests that share no state. Most matrix tests build their input with
 * compose, which appends scale, rotation and translation in that order, and then push points,
 * directions or normals through it. Points behave as row vectors, so the leftmost factor of a
 * product acts first. Comparisons use absolute tolerances through the expect_near overloads, and
 * exact equality appears where the arithmetic involves small numbers that doubles hold exactly.
 */
#include "math/tvk_box.h"
#include "math/tvk_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

static_assert(sizeof(tvkMatrix) == 128, "scene files and commands copy matrices as 16 doubles");
// Standard layout rules out virtual functions, so no hidden pointer can sit among the 128 bytes
// that get copied.
static_assert(std::is_standard_layout_v<tvkMatrix>);

namespace
{

constexpr double pi = std::numbers::pi;

// The tolerance is absolute and applies to each component separately. The matrix overload has no
// default tolerance, so a call with two arguments and a braced list resolves to this one.
void expect_near(const tvkVector& actual, const tvkVector& expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expect_near(const tvkMatrix& actual, const tvkMatrix& expected, double tolerance)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "row " << r << " col " << c;
}

// Takes absolute values, so a large negative element counts too. The inverse test multiplies this
// by the same figure for the inverse to scale its tolerance.
double largest_element(const tvkMatrix& matrix)
{
    double largest = 0;
    for (int i = 0; i < 16; ++i)
        largest = std::max(largest, std::abs(matrix.data()[i]));
    return largest;
}

// Each call appends to what is already there, so the translation comes last and is neither scaled
// nor rotated. Angles are in degrees here, while get_transformation answers in radians; callers
// that feed its result back must multiply by 180 / pi.
tvkMatrix compose(const tvkVector& scale, const tvkVector& rotation_deg, const tvkVector& translation)
{
    tvkMatrix matrix;
    matrix.scale(scale.x, scale.y, scale.z);
    matrix.rotate_deg(rotation_deg.x, rotation_deg.y, rotation_deg.z);
    matrix.translate(translation);
    return matrix;
}

TEST(Matrix, RotationSignsFollowTheUpAxisTable)
{
    struct Case {
        tvkVector degrees;
        tvkVector from;
        tvkVector to;
    };
    // The last two rows fix the order of the axes. With (90, 0, 90), y goes to z under the x turn
    // and the z turn leaves it there; turning about z first would send y to -x instead.
    const Case cases[] = {
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // X up
        {{-90, 0, 0}, {0, 0, 1}, {0, 1, 0}},   // Z up
        {{0, 0, 270}, {-1, 0, 0}, {0, 1, 0}},  // -X up
        {{0, 0, 180}, {0, -1, 0}, {0, 1, 0}},  // -Y up
        {{-270, 0, 0}, {0, 0, -1}, {0, 1, 0}}, // -Z up
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},    // right-handed about y: z towards x
        {{90, 0, 90}, {0, 1, 0}, {0, 0, 1}},   // x is applied before z
        {{90, 0, 90}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rotate_deg(" << c.degrees.x << ", " << c.degrees.y << ", " << c.degrees.z << ")");
        tvkMatrix matrix;
        matrix.rotate_deg(c.degrees.x, c.degrees.y, c.degrees.z);
        // The matrix holds no translation, so a direction and a position must land on the same
        // spot.
        expect_near(matrix.transform_dir(c.from), c.to);
        expect_near(matrix.transform_pos(c.from), c.to);
    }
}

TEST(Matrix, RotationAboutAnAxisIsRightHandedAndMatchesTheAxisRotations)
{
    const double angle = 0.7;
    struct Case {
        tvkVector axis;
        tvkVector euler_radians;
    };
    const Case cases[] = {
        {{1, 0, 0}, {angle, 0, 0}},
        {{0, 3, 0}, {0, angle, 0}}, // the axis need not be unit length
        {{0, 0, 1}, {0, 0, angle}},
    };
    // Both routes take radians: the general axis formula on one side, the per-axis angles on the
    // other. Agreement to 1e-15 leaves room for little more than the last bit of rounding.
    for (const Case& c : cases) {
        tvkMatrix around, euler;
        around.rotate_around_axis(angle, c.axis);
        euler.rotate(c.euler_radians.x, c.euler_radians.y, c.euler_radians.z);
        expect_near(around, euler, 1e-15);
    }

    tvkMatrix diagonal; // a third of a turn about (1,1,1) cycles the axes
    diagonal.rotate_around_axis(2 * pi / 3, {1, 1, 1});
    expect_near(diagonal.transform_dir(tvkVector(1, 0, 0)), {0, 1, 0});
    expect_near(diagonal.transform_dir(tvkVector(0, 1, 0)), {0, 0, 1});

    // A zero axis gives no direction to turn about, so the call has to leave the matrix as it was
    // even though the angle is 1.
    tvkMatrix unchanged;
    unchanged.rotate_around_axis(1.0, {0, 0, 0});
    EXPECT_TRUE(unchanged.is_identity());
}

TEST(Matrix, ProductsApplyTheLeftMatrixFirst)
{
    tvkMatrix move;
    move.translate(1, 0, 0);
    tvkMatrix grow;
    grow.scale(2, 2, 2);
    // Move first: 1 + 1 = 2, then doubled to 4. The swapped product below doubles first, 1 × 2 =
    // 2, and then adds 1 to reach 3.
    expect_near((move * grow).transform_pos(tvkVector(1, 0, 0)), {4, 0, 0});
    expect_near((grow * move).transform_pos(tvkVector(1, 0, 0)), {3, 0, 0});

    // Appending operations is the same as multiplying on the right.
    tvkMatrix appended = compose({1, 2, 3}, {10, 20, 30}, {4, 5, 6});
    tvkMatrix multiplied;
    tvkMatrix s, r, t;
    s.scale(1, 2, 3);
    r.rotate_deg(10, 20, 30);
    t.translate(4, 5, 6);
    multiplied = s * r * t;
    expect_near(appended, multiplied, 1e-14);

    // The compound operator must also multiply on the right, so s *= r *= t, written as two steps,
    // equals s * r * t and not the reverse order.
    tvkMatrix chained = s;
    chained *= r;
    chained *= t;
    expect_near(chained, multiplied, 1e-14);
}

TEST(Matrix, InverseUndoesTheTransformation)
{
    const tvkMatrix cases[] = {
        compose({1, 1, 1}, {0, 0, 0}, {5, -3, 2}),
        compose({2, 0.5, 3}, {33, -71, 145}, {-1, 2, 7}),
        compose({-1, 1, 1}, {10, 20, 30}, {0, 0, 0}),               // mirrored
        compose({1e-4, 1e-4, 1e-4}, {45, 45, 45}, {1e3, 1e3, 1e3}), // millimetre models far out
        compose({1e5, 2e5, 1e5}, {0, 90, 0}, {0, 0, 0}),
    };
    for (const tvkMatrix& matrix : cases) {
        // invert works in place and reports success through its return value, so the original is
        // kept for the products below.
        tvkMatrix inverse = matrix;
        ASSERT_TRUE(inverse.invert());
        // Rounding grows with the magnitudes involved (1e3 translations of 1e-4 scales).
        const double tolerance = 1e-14 * largest_element(matrix) * largest_element(inverse);
        // Both orders are checked. For the fourth case the largest elements are 1e3 and somewhat
        // over 1e7, which makes the tolerance a little over 1e-4; a fixed 1e-12 would reject a
        // correct inverse there.
        EXPECT_TRUE((matrix * inverse).is_identity(tolerance));
        EXPECT_TRUE((inverse * matrix).is_identity(tolerance));
        const tvkVector p(0.3, -7, 12);
        // Goes through the point transform as well, so the translation part of the inverse is
        // exercised and not just the product of the two matrices.
        expect_near(inverse.transform_pos(matrix.transform_pos(p)), p, 1e-8);
    }

    // A general (projective) matrix inverts too.
    tvkMatrix general;
    // Taken four at a time, the last values are 0.5, 0, 0.25 and 1 instead of 0, 0, 0 and 1, so an
    // inverse that assumes a plain affine matrix would give a wrong answer.
    const double values[16] = {2, 1, 0, 0.5, 0, 3, 1, 0, 1, 0, 4, 0.25, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
        general.data()[i] = values[i];
    tvkMatrix inverse = general;
    ASSERT_TRUE(inverse.invert());
    EXPECT_TRUE((general * inverse).is_identity(1e-12));
}

TEST(Matrix, SingularMatricesAreReportedAndLeftUnchanged)
{
    tvkMatrix flattened;
    // A zero scale in y makes the determinant exactly zero.
    flattened.scale(1, 0, 1);
    tvkMatrix projection = compose({1, 1, 1}, {30, 0, 0}, {1, 2, 3});
    projection.m[2][0] = projection.m[0][0] * 2; // row 2 = 2 × row 0
    projection.m[2][1] = projection.m[0][1] * 2;
    projection.m[2][2] = projection.m[0][2] * 2;
    projection.m[2][3] = projection.m[0][3] * 2;
    // With a NaN inside, the determinant is NaN too, and NaN compares unequal to zero. A check for
    // zero alone would let this matrix through.
    tvkMatrix not_finite;
    not_finite.m[1][1] = std::nan("");

    for (const tvkMatrix& singular : {tvkMatrix(0.0), flattened, projection, not_finite}) {
        tvkMatrix copy = singular;
        EXPECT_FALSE(copy.invert());
        // NaN is unequal to itself, so the last matrix needs the isnan branch; plain comparison
        // would report a change that did not happen.
        for (int i = 0; i < 16; ++i) // compares bit for bit, NaN included
            EXPECT_TRUE(copy.data()[i] == singular.data()[i] ||
                        (std::isnan(copy.data()[i]) && std::isnan(singular.data()[i])));
    }
}

TEST(Matrix, DecompositionRebuildsTheMatrix)
{
    struct Case {
        tvkVector scale;
        tvkVector degrees;
        tvkVector translation;
        bool angles_unique; // false at gimbal lock, where only the matrix must match
    };
    // In the rows marked true the y angle stays inside ±90 degrees and the others inside ±180,
    // which makes the angles comparable one by one. At y = ±90 the x and z turns share an axis, so
    // many pairs give the same matrix.
    const Case cases[] = {
        {{1, 1, 1}, {0, 0, 0}, {0, 0, 0}, true},
        {{2, 3, 4}, {10, 20, 30}, {1, -2, 3}, true},
        {{0.01, 0.01, 0.01}, {-170, 80, -45}, {100, 200, 300}, true},
        {{-2, 3, 4}, {10, 20, 30}, {1, 2, 3}, true}, // mirrored in x
        {{1, 1, 1}, {0, 0, 90}, {0, 0, 0}, true},    // up-axis detection reads these angles back
        {{1, 1, 1}, {-90, 0, 0}, {0, 0, 0}, true},
        {{1, 1, 1}, {25, 90, 40}, {0, 0, 0}, false}, // gimbal lock
        {{1, 1, 1}, {25, -90, 40}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale.x << " rotation " << c.degrees.x << ","
                                        << c.degrees.y << "," << c.degrees.z);
        const tvkMatrix original = compose(c.scale, c.degrees, c.translation);
        tvkVector translation, rotation, scale;
        original.get_transformation(translation, rotation, scale);
        expect_near(translation, c.translation, 1e-9);
        expect_near(scale, c.scale, 1e-9);
        if (c.angles_unique)
            expect_near(rotation * (180 / pi), c.degrees, 1e-9);
        // Rebuilding from the three parts is the check that holds in every row, gimbal lock
        // included.
        expect_near(compose(scale, rotation * (180 / pi), translation), original, 1e-9);
    }

    // A mirror in y or z comes back as a mirror in x with the matrix unchanged.
    const tvkMatrix mirrored_y = compose({1, -2, 1}, {15, 25, 35}, {0, 0, 0});
    tvkVector translation, rotation, scale;
    mirrored_y.get_transformation(translation, rotation, scale);
    // The matrix shows that it is mirrored but not along which axis: diag(1, -1, 1) equals
    // diag(-1, 1, 1) followed by a half turn about z. Scale signs and angles therefore differ from
    // the input, and just the rebuilt matrix can be compared.
    EXPECT_LT(scale.x, 0);
    expect_near(compose(scale, rotation * (180 / pi), translation), mirrored_y, 1e-9);
}

TEST(Matrix, NormalsStayPerpendicularUnderNonUniformScaleAndShear)
{
    tvkMatrix sheared = compose({3, 0.5, 2}, {20, 40, 60}, {5, 5, 5});
    // Added after compose, this tilts row 1 so that the rows are no longer perpendicular,
    // something no mix of scale before rotation can produce.
    sheared.m[1][0] += 0.7; // shear
    tvkMatrix mirrored = compose({-1, 2, 1}, {0, 30, 0}, {0, 0, 0});
    for (const tvkMatrix& matrix : {sheared, mirrored}) {
        const tvkVector t1(1, 2, 0.5), t2(-0.3, 0.4, 2);
        // The cross product is normal to the plane spanned by t1 and t2. Transforming it like a
        // direction would tilt it off the plane under uneven scale, so normals need the inverse
        // transpose.
        const tvkVector normal = matrix.transform_normal(cross(t1, t2));
        EXPECT_NEAR(dot(normal, matrix.transform_dir(t1)), 0, 1e-12);
        EXPECT_NEAR(dot(normal, matrix.transform_dir(t2)), 0, 1e-12);
        // A zero vector would pass both dot products above, so the length has to be checked as
        // well.
        EXPECT_GT(normal.length(), 0);
    }

    tvkMatrix stretch;
    stretch.scale(2, 1, 1);
    // The inverse scale 1/2 shows in the result, which means the normal is not brought back to
    // unit length; callers that need one must normalise it.
    expect_near(stretch.transform_normal(tvkVector(1, 0, 0)), {0.5, 0, 0});

    tvkMatrix flat; // a flattened matrix still gives the plane's normal direction
    flat.scale(1, 1, 0);
    // A zero z scale leaves the matrix without an inverse, so the normal has to be found without
    // dividing by the determinant.
    const tvkVector up = flat.transform_normal(tvkVector(0, 0, 1));
    EXPECT_GT(up.z, 0);
    EXPECT_NEAR(up.x, 0, 0);
}

TEST(Matrix, ScaleFactorAndNormalizeSeparateScaleFromRotation)
{
    const tvkMatrix scaled = compose({2, 5, 3}, {10, 20, 30}, {7, 8, 9});
    EXPECT_NEAR(scaled.largest_scale_factor(), 5, 1e-12);

    tvkMatrix normalized = scaled;
    normalized.normalize();
    // Scale goes, while rotation and the translation (7, 8, 9) stay as they were.
    expect_near(normalized, compose({1, 1, 1}, {10, 20, 30}, {7, 8, 9}), 1e-12);
    EXPECT_NEAR(normalized.largest_scale_factor(), 1, 1e-12);

    tvkMatrix mirrored = compose({-2, 1, 1}, {0, 0, 0}, {0, 0, 0});
    mirrored.normalize();
    EXPECT_NEAR(mirrored.determinant3(), -1, 1e-12) << "normalising keeps a mirror";

    tvkMatrix sheared;
    // Row 0 is (1, 0, 0) and row 1 becomes (0.5, 1, 0), so their dot product is 0.5 before
    // normalising and must be 0 afterwards.
    sheared.m[1][0] = 0.5;
    sheared.normalize();
    EXPECT_NEAR(dot(tvkVector(sheared.m[0][0], sheared.m[0][1], sheared.m[0][2]),
                    tvkVector(sheared.m[1][0], sheared.m[1][1], sheared.m[1][2])),
                0, 1e-12);
    EXPECT_NEAR(sheared.determinant3(), 1, 1e-12);

    // All three basis rows are zero, so there is no direction to keep. The absolute value leaves
    // open which handedness the rebuilt basis has.
    tvkMatrix collapsed(0.0);
    collapsed.m[3][3] = 1;
    collapsed.normalize();
    EXPECT_NEAR(std::abs(collapsed.determinant3()), 1, 1e-12) << "a degenerate basis is rebuilt";
}

TEST(Matrix, ConstructionAndElementwiseOperations)
{
    EXPECT_TRUE(tvkMatrix().is_identity());
    EXPECT_TRUE(tvkMatrix(1.0).is_identity());
    // The number fills the whole diagonal, m[3][3] included, so this is not a uniform scale by 3:
    // the last element is 3 as well.
    const tvkMatrix three(3.0);
    EXPECT_EQ(three.m[0][0], 3);
    EXPECT_EQ(three.m[3][3], 3);
    EXPECT_EQ(three.m[0][1], 0);

    tvkMatrix difference = three;
    difference -= tvkMatrix(1.0);
    EXPECT_EQ(difference, tvkMatrix(2.0));

    tvkMatrix nearly;
    // The deviation lies between the two tolerances: too large for the default, well inside 1e-6.
    nearly.m[2][1] = 1e-9;
    EXPECT_FALSE(nearly.is_identity());
    EXPECT_TRUE(nearly.is_identity(1e-6));
    nearly.make_identity();
    EXPECT_TRUE(nearly.is_identity());

    tvkMatrix basis;
    basis.translate(1, 1, 1);
    // set_basis also clears the earlier translation: (1, 0, 0) lands on (0, 1, 0), not (1, 2, 1).
    // The axes keep the length they are given, as the 2 in z shows.
    basis.set_basis({0, 1, 0}, {-1, 0, 0}, {0, 0, 2});
    expect_near(basis.transform_pos(tvkVector(1, 0, 0)), {0, 1, 0});
    expect_near(basis.transform_pos(tvkVector(0, 0, 1)), {0, 0, 2});
}

TEST(Box, EmptyExtendMergeAndTransform)
{
    tvkBox box;
    EXPECT_TRUE(box.is_empty());
    EXPECT_EQ(box.size(), tvkVector());
    // A box counts as empty when its minimum lies above its maximum, however it was built.
    EXPECT_TRUE(tvkBox({0, 0, 0}, {-1, -1, -1}).is_empty());

    // The first point has to become both corners; growing from a default box at the origin would
    // wrongly include (0, 0, 0).
    box.extend({1, 2, 3});
    EXPECT_FALSE(box.is_empty());
    EXPECT_EQ(box.min, tvkVector(1, 2, 3));
    EXPECT_EQ(box.max, tvkVector(1, 2, 3));
    // Each component is handled separately: x and z lower the minimum while y raises the maximum.
    // The sides are then 2, 2 and 3.
    box.extend({-1, 4, 0});
    EXPECT_EQ(box.min, tvkVector(-1, 2, 0));
    EXPECT_EQ(box.max, tvkVector(1, 4, 3));
    EXPECT_EQ(box.largest_side(), 3);
    EXPECT_EQ(box.center(), tvkVector(0, 3, 1.5));

    const tvkBox before = box;
    // An empty box is neutral on either side of a merge.
    box.merge(tvkBox());
    EXPECT_EQ(box, before);
    tvkBox merged;
    merged.merge(before);
    EXPECT_EQ(merged, before);

    tvkMatrix turn;
    turn.rotate_deg(0, 0, 45);
    turn.translate(10, 0, 0);
    // All corners are turned and boxed again, so the result grows: a corner at (1, 1) lies √2 from
    // the axis, giving 10 ± √2 in x.
    const tvkBox turned = tvkBox({-1, -1, -1}, {1, 1, 1}).transformed(turn);
    expect_near(turned.min, {10 - std::sqrt(2.0), -std::sqrt(2.0), -1});
    expect_near(turned.max, {10 + std::sqrt(2.0), std::sqrt(2.0), 1});
    EXPECT_TRUE(tvkBox().transformed(turn).is_empty());
}

TEST(Vector, CrossIsRightHandedAndZeroVectorsNormalizeToZero)
{
    EXPECT_EQ(cross(tvkVector(1, 0, 0), tvkVector(0, 1, 0)), tvkVector(0, 0, 1));
    EXPECT_EQ(cross(tvkVectorf(0, 1, 0), tvkVectorf(0, 0, 1)), tvkVectorf(1, 0, 0));

    tvkVector zero;
    // normalize returns the length from before the call. For zero it returns 0 and leaves the
    // vector alone, so callers can detect the case without meeting a NaN.
    EXPECT_EQ(zero.normalize(), 0);
    EXPECT_EQ(zero, tvkVector());
    tvkVectorf zerof;
    EXPECT_EQ(zerof.normalize(), 0);
    EXPECT_EQ(zerof, tvkVectorf());

    tvkVector v(3, 0, 4);
    EXPECT_EQ(v.normalize(), 5);
    EXPECT_NEAR(v.length(), 1, 1e-15);
}

} // namespace
