// Two models imported one after the other through File > Import... with real input: with the
// import options' "Same Scale as Last Import" and the location kept ("Keep Original"), the
// second lands beside the first, where its file puts it, not on the same spot. The places are
// read back from the scene the program saves.
#include "Driver.h"
#include "RoadSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace
{

// An ASCII STL box from min to max.
bool writeBox(const QString& path, const std::array<double, 3>& min, const std::array<double, 3>& max)
{
    const auto corner = [&](int i) {
        return QStringLiteral("%1 %2 %3")
            .arg(i & 1 ? max[0] : min[0])
            .arg(i & 2 ? max[1] : min[1])
            .arg(i & 4 ? max[2] : min[2]);
    };
    // Two triangles for each face, by corner index (bit 0 x, bit 1 y, bit 2 z).
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    QString text = QStringLiteral("solid box\n");
    for (const auto& face : faces) {
        text += QStringLiteral(" facet normal 0 0 0\n  outer loop\n");
        for (int corners : face)
            text += QStringLiteral("   vertex ") + corner(corners) + QLatin1Char('\n');
        text += QStringLiteral("  endloop\n endfacet\n");
    }
    text += QStringLiteral("endsolid box\n");
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
}

// Whether the scene tree has a row of that text.
bool treeHasRow(Driver& driver, const QString& text)
{
    for (const Entry& row : driver.items(sceneTree()))
        if (row.text == text)
            return true;
    return false;
}

// Clicks a check box or radio button on its mark, as a user does (it takes clicks only there
// and on its text), until the program shows it checked: the dialog lays itself out again after
// a choice (the unit row comes and goes), and a click that met the old place is given again.
bool check(Driver& driver, const Find& button)
{
    return Driver::waitUntil([&] {
        std::optional<Shown> shown = driver.widget(button);
        if (shown && !shown->checked)
            driver.screen().click(QPoint(shown->shown.left() + 8, shown->shown.center().y()));
        shown = driver.widget(button);
        return shown && shown->checked;
    });
}

struct Box {
    std::array<double, 3> min{1e300, 1e300, 1e300}, max{-1e300, -1e300, -1e300};
    bool overlaps(const Box& other) const
    {
        for (int i = 0; i < 3; ++i)
            if (max[i] <= other.min[i] + 1e-9 || other.max[i] <= min[i] + 1e-9)
                return false;
        return true;
    }
};

// The box of a top-level group of a saved scene: its vertices placed by the group's transform
// (rows; a point is a row vector, the translation the last row). The nested groups of an import
// carry no transform of their own.
std::optional<Box> groupBox(const QString& scene, const QString& group)
{
    const qsizetype start = scene.indexOf(QStringLiteral("\ngroup \"%1\" {").arg(group));
    if (start < 0)
        return std::nullopt;
    qsizetype end = scene.indexOf(QStringLiteral("\ngroup \""), start + 1);
    const QString block = scene.mid(start, end < 0 ? -1 : end - start);
    const QRegularExpression number(QStringLiteral("[-+0-9.eE]+"));
    const auto numbers = [&](const QString& text) {
        QList<double> values;
        for (const QRegularExpressionMatch& m : number.globalMatch(text))
            values << m.captured().toDouble();
        return values;
    };
    const QRegularExpression transformLine(QStringLiteral("group_local_transform([^\n]*)"));
    QList<QList<double>> transforms;
    for (const QRegularExpressionMatch& m : transformLine.globalMatch(block))
        transforms << numbers(m.captured(1));
    const QRegularExpression vertexList(QStringLiteral("\"vertices\" point\\[\\] \\{([^}]*)\\}"));
    const QRegularExpressionMatch vertices = vertexList.match(block);
    if (transforms.size() != 1 || transforms.front().size() != 16 || !vertices.hasMatch())
        return std::nullopt;
    const QList<double> m = transforms.front();
    const QList<double> points = numbers(vertices.captured(1));
    Box box;
    for (qsizetype p = 0; p + 2 < points.size(); p += 3)
        for (int i = 0; i < 3; ++i) {
            const double placed =
                points[p] * m[i] + points[p + 1] * m[4 + i] + points[p + 2] * m[8 + i] + m[12 + i];
            box.min[i] = std::min(box.min[i], placed);
            box.max[i] = std::max(box.max[i], placed);
        }
    return box;
}

} // namespace

TEST(ImportBeside, ASecondModelKeptAtItsOriginalPlaceLandsBesideTheFirst)
{
    Driver driver;
    const QString left = driver.scratchPath(QStringLiteral("left.stl"));
    const QString right = driver.scratchPath(QStringLiteral("right.stl"));
    // Two unit boxes one unit apart along x, as two parts of one assembly are exported.
    ASSERT_TRUE(writeBox(left, {0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(writeBox(right, {2, 0, 0}, {3, 1, 1}));
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.waitForLog(QStringLiteral("Scene ready")));
    // The project window's scene tree shows each import when it has arrived.
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("VMainToolButton"), QStringLiteral("Project"))));
    ASSERT_TRUE(driver.widget(sceneTree()));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
    ASSERT_TRUE(driver.answerFileDialog(left));
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
    ASSERT_TRUE(Driver::waitUntil([&] { return treeHasRow(driver, QStringLiteral("left.stl")); },
                                  Driver::kRenderWaitMs));

    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Import...")}));
    ASSERT_TRUE(driver.answerFileDialog(right));
    ASSERT_TRUE(
        check(driver, Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Add to Scene"))));
    ASSERT_TRUE(check(
        driver, Find::withText(QStringLiteral("QRadioButton"), QStringLiteral("Same Scale as Last Import"))));
    ASSERT_TRUE(check(driver, Find::withText(QStringLiteral("QCheckBox"), QStringLiteral("Keep Original"))))
        << "the location's Keep Original box takes a click";
    for (const QString& box : {QStringLiteral("Center Geometry"), QStringLiteral("Snap to Ground")}) {
        const std::optional<Shown> shown = driver.widget(Find::withText(QStringLiteral("QCheckBox"), box));
        ASSERT_TRUE(shown);
        ASSERT_FALSE(shown->checked) << box.toStdString() << " goes with Keep Original";
    }
    ASSERT_TRUE(driver.click(Find::withText(QStringLiteral("QPushButton"), QStringLiteral("&Import"))));
    ASSERT_TRUE(Driver::waitUntil([&] { return treeHasRow(driver, QStringLiteral("right.stl")); },
                                  Driver::kRenderWaitMs));

    const QString saved = driver.scratchPath(QStringLiteral("two.bip"));
    ASSERT_TRUE(driver.chooseMenu({QStringLiteral("File"), QStringLiteral("Save As...")}));
    ASSERT_TRUE(driver.answerFileDialog(saved));
    ASSERT_TRUE(Driver::waitUntil([&] { return QFileInfo(saved).size() > 0; }));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString scene = QString::fromUtf8(file.readAll());
    const std::optional<Box> first = groupBox(scene, QStringLiteral("left.stl"));
    const std::optional<Box> second = groupBox(scene, QStringLiteral("right.stl"));
    ASSERT_TRUE(first && second) << "both imports are in the saved scene";
    EXPECT_FALSE(first->overlaps(*second)) << "the second import lies on the first";
    // At the same scale and where its file puts it: the first box, moved along x by the files'
    // offset (2) times that scale.
    const double scale = first->max[0] - first->min[0];
    EXPECT_GT(scale, 0.0);
    for (int i = 0; i < 3; ++i) {
        const double offset = i == 0 ? 2.0 * scale : 0.0;
        EXPECT_NEAR(second->min[i], first->min[i] + offset, 1e-4) << "axis " << i;
        EXPECT_NEAR(second->max[i], first->max[i] + offset, 1e-4) << "axis " << i;
    }
}
