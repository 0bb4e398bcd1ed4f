// Line detection of the perspective matcher: lines found at the edges of drawn rectangles,
// the edge threshold, peak picking, the strongest hundred, and grouping by vanishing point.
#include "VContext.h"
#include "VPerspectivePicker.h"
#include "VPerspectiveTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr double kRadians = std::numbers::pi / 180.0;

// A rectangle turned by `turn` degrees (picture coordinates, y down) about its centre.
struct Rectangle {
    double cx, cy, halfWidth, halfHeight, turn;
    bool contains(double x, double y) const
    {
        const double c = std::cos(turn * kRadians), s = std::sin(turn * kRadians);
        const double u = (x - cx) * c + (y - cy) * s;
        const double v = -(x - cx) * s + (y - cy) * c;
        return std::fabs(u) <= halfWidth && std::fabs(v) <= halfHeight;
    }
};

// White rectangles on black, each pixel the rectangles' cover of the unit square about its
// centre (sampled 4 x 4), three floats per pixel.
std::vector<float> drawRectangles(int width, int height, const std::vector<Rectangle>& shapes)
{
    std::vector<float> pixels(std::size_t(width * height * 3), 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int inside = 0;
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    for (const Rectangle& shape : shapes)
                        if (shape.contains(x - 0.375 + 0.25 * i, y - 0.375 + 0.25 * j)) {
                            ++inside;
                            break;
                        }
            std::fill_n(pixels.begin() + (x + y * width) * 3, 3, float(inside) / 16.0f);
        }
    return pixels;
}

// A picture dark above row `row` and `step` bright from it down.
std::vector<float> drawStep(int width, int height, int row, float step)
{
    std::vector<float> pixels(std::size_t(width * height * 3), 0.0f);
    for (std::size_t i = std::size_t(row * width * 3); i < pixels.size(); ++i)
        pixels[i] = step;
    return pixels;
}

// An edge a line should follow: its normal's angle (degrees) and distance from the corner.
struct Edge {
    double angle;
    double distance;
};

std::vector<Edge> edgesOf(const Rectangle& shape)
{
    std::vector<Edge> edges;
    for (int side = 0; side < 2; ++side) {
        const double angle = std::fmod(shape.turn + 90.0 * side + 180.0, 180.0);
        const double half = side == 0 ? shape.halfWidth : shape.halfHeight;
        const double centre = shape.cx * std::cos(angle * kRadians) + shape.cy * std::sin(angle * kRadians);
        edges.push_back({angle, centre - half});
        edges.push_back({angle, centre + half});
    }
    return edges;
}

// Records the passes and cancels the one named, at its given step.
class ScriptedProgress : public VPerspectiveProgress
{
  public:
    void start(const QString& label, const QString& cancelText, int maximum) override
    {
        labels.push_back(label.toStdString());
        cancelTexts.push_back(cancelText.toStdString());
        maxima.push_back(maximum);
        lastStep = -1;
    }
    bool step(int value) override
    {
        lastStep = value;
        return !(labels.back() == cancelPass && value == cancelStep);
    }
    void finish() override { ++finished; }

    std::vector<std::string> labels;
    std::vector<std::string> cancelTexts;
    std::vector<int> maxima;
    std::string cancelPass;
    int cancelStep = -1;
    int lastStep = -1;
    int finished = 0;
};

const std::vector<Rectangle> kTwoRectangles = {{60.0, 75.0, 30.0, 20.0, 20.0},
                                               {145.0, 70.0, 25.0, 35.0, 55.0}};

bool near(const VDetectedLine& line, const Edge& edge, double degrees, double pixels)
{
    return std::fabs(edge.angle - line.angle / kRadians) <= degrees &&
           std::fabs(edge.distance - line.distance) <= pixels;
}

TEST(PerspectiveDetect, LinesFollowTheRectanglesEdges)
{
    VPerspectiveTool tool(VContext::instance());
    tool.setImage(200, 150, drawRectangles(200, 150, kTwoRectangles));
    ScriptedProgress progress;
    tool.setProgress(&progress);
    tool.detect_lines();
    std::vector<Edge> edges = edgesOf(kTwoRectangles[0]);
    const std::vector<Edge> second = edgesOf(kTwoRectangles[1]);
    edges.insert(edges.end(), second.begin(), second.end());
    const std::vector<VDetectedLine>& lines = tool.lines();
    ASSERT_GE(lines.size(), 30u);
    // Every edge has a line at its angle (half-degree steps) among the strongest thirty.
    for (const Edge& edge : edges) {
        const auto on = [&](const VDetectedLine& line) { return near(line, edge, 0.5 + 1e-4, 2.0); };
        EXPECT_TRUE(std::any_of(lines.begin(), lines.begin() + 30, on))
            << "edge at " << edge.angle << " degrees, " << edge.distance;
    }
    // The strongest lines all run along some edge: a short edge's votes spread over a degree
    // or two of neighbouring angles, but never far.
    for (std::size_t k = 0; k < 11; ++k) {
        const VDetectedLine& line = lines[k];
        const auto along = [&](const Edge& edge) { return near(line, edge, 3.0, 4.0); };
        EXPECT_TRUE(std::any_of(edges.begin(), edges.end(), along))
            << "line " << k << " at " << line.angle / kRadians << " degrees, " << line.distance;
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const VDetectedLine& line = lines[k];
        // The ends lie on the line the angle and distance give, one pixel past each side.
        const double c = std::cos(line.angle), s = std::sin(line.angle);
        EXPECT_NEAR(line.x1 * c + line.y1 * s, line.distance, 1e-3);
        EXPECT_NEAR(line.x2 * c + line.y2 * s, line.distance, 1e-3);
        EXPECT_EQ(line.x1, -1.0f);
        EXPECT_EQ(line.x2, 201.0f);
        if (k > 0) {
            EXPECT_LE(line.votes, lines[k - 1].votes);
        }
    }
    EXPECT_LE(lines.size(), 100u);
    EXPECT_EQ(lines[0].group, 0);
    EXPECT_EQ(progress.labels, (std::vector<std::string>{"Finding edges", "Detecting lines",
                                                         "Fitting lines to vanishing points"}));
    EXPECT_EQ(progress.cancelTexts,
              (std::vector<std::string>{"Abort edge detection", "Abort line detection", "Abort fitting"}));
    EXPECT_EQ(progress.maxima, (std::vector<int>{193, 199, 19682}));
    EXPECT_EQ(progress.finished, 3);
}

TEST(PerspectiveDetect, EdgesBelowTheFloorGiveNoLines)
{
    // A step of s gives a Sobel magnitude of 4 s on the rows either side of it: 0.36 stays
    // under 0.4, 0.44 does not.
    const struct {
        float step;
        bool lines;
    } cases[] = {{0.09f, false}, {0.11f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        VPerspectiveTool tool(VContext::instance());
        tool.setImage(60, 40, drawStep(60, 40, 20, c.step));
        tool.detect_lines();
        EXPECT_EQ(!tool.lines().empty(), c.lines);
    }
    VPerspectiveTool tiny(VContext::instance());
    tiny.setImage(6, 40, drawStep(6, 40, 20, 1.0f));
    tiny.detect_lines();
    EXPECT_TRUE(tiny.lines().empty()) << "narrower than seven pixels";
}

TEST(PerspectiveDetect, ACancelledDetectionKeepsTheLinesBefore)
{
    for (const char* pass : {"Finding edges", "Detecting lines", "Fitting lines to vanishing points"}) {
        SCOPED_TRACE(pass);
        VPerspectiveTool tool(VContext::instance());
        VDetectedLine kept;
        kept.votes = 7;
        tool.setLines({kept});
        tool.setImage(200, 150, drawRectangles(200, 150, kTwoRectangles));
        ScriptedProgress progress;
        progress.cancelPass = pass;
        progress.cancelStep = 5;
        tool.setProgress(&progress);
        tool.detect_lines();
        ASSERT_EQ(tool.lines().size(), 1u);
        EXPECT_EQ(tool.lines()[0].votes, 7);
        EXPECT_EQ(progress.labels.back(), pass) << "no pass runs after the cancelled one";
        EXPECT_EQ(progress.lastStep, 5);
        EXPECT_EQ(progress.finished, int(progress.labels.size()));
    }
}

TEST(PerspectiveDetect, NearbyPeaksKeepTheStrongerOne)
{
    const int rows = 360, columns = 40;
    std::vector<float> accumulator(std::size_t(rows * columns), 0.0f);
    const auto set = [&](int row, int column, float value) {
        accumulator[std::size_t(row * columns + column)] = value;
    };
    set(100, 10, 4.0f); // found first, then beaten by the one two bins away
    set(102, 12, 5.0f);
    set(200, 10, 5.0f); // three bins apart in distance: both stay
    set(200, 13, 4.0f);
    set(300, 20, 3.0f); // three bins apart in angle: both stay
    set(303, 20, 6.0f);
    set(250, 30, 6.0f); // found first and stronger: the later one goes
    set(248, 32, 2.0f);
    set(1, 25, 9.0f); // the rows next to vertical are never searched
    set(358, 25, 9.0f);
    const std::vector<VHoughPeak> peaks = VPerspectiveTool::find_peaks(accumulator, rows, columns);
    std::set<std::pair<int, int>> found;
    for (const VHoughPeak& peak : peaks)
        found.insert({peak.angle, peak.distance});
    const std::set<std::pair<int, int>> expected = {{102, 12}, {200, 10}, {200, 13},
                                                    {300, 20}, {303, 20}, {250, 30}};
    EXPECT_EQ(found, expected);
}

TEST(PerspectiveDetect, SmoothingAveragesFiveByFiveAndClearsTheBorder)
{
    const int rows = 8, columns = 9;
    std::vector<float> accumulator(std::size_t(rows * columns), 0.0f);
    accumulator[std::size_t(4 * columns + 4)] = 25.0f;
    accumulator[std::size_t(0 * columns + 0)] = 50.0f;
    const std::vector<float> smoothed = VPerspectiveTool::smooth_accumulator(accumulator, rows, columns);
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            const bool inner = row >= 2 && row < rows - 2 && column >= 2 && column < columns - 2;
            float expected = 0.0f;
            if (inner && std::abs(row - 4) <= 2 && std::abs(column - 4) <= 2)
                expected += 1.0f;
            if (inner && row <= 2 && column <= 2)
                expected += 2.0f;
            EXPECT_FLOAT_EQ(smoothed[std::size_t(row * columns + column)], expected) << row << ", " << column;
        }
}

TEST(PerspectiveDetect, OnlyTheHundredStrongestPeaksBecomeLines)
{
    std::vector<VHoughPeak> peaks;
    for (int i = 0; i < 130; ++i)
        peaks.push_back({400 + (i * 37) % 130, 90, float((i * 53) % 130) + 0.75f});
    const std::vector<VDetectedLine> lines = VPerspectiveTool::peak_lines(peaks, 100);
    ASSERT_EQ(lines.size(), 100u);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(lines[std::size_t(k)].votes, 129 - k) << "values truncated, most first";
    // Angle bin 90 is 45 degrees; distance bin 210 is 10 past the offset 2 w = 200.
    const std::vector<VDetectedLine> one = VPerspectiveTool::peak_lines({{210, 90, 3.5f}}, 100);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].angle, std::numbers::pi / 4.0, 1e-6);
    EXPECT_NEAR(one[0].distance, 10.0, 1e-6);
    EXPECT_NEAR(one[0].y1, 10.0 * std::sqrt(2.0) + 1.0, 1e-4);
    EXPECT_NEAR(one[0].y2, 10.0 * std::sqrt(2.0) - 101.0, 1e-4);
    EXPECT_EQ(one[0].votes, 3);
}

// A line through `from` towards a point (w 1) or along a direction (w 0).
VDetectedLine lineTowards(double x, double y, double px, double py, double w)
{
    double dx = w != 0.0 ? px - x : px;
    double dy = w != 0.0 ? py - y : py;
    const double length = std::hypot(dx, dy);
    VDetectedLine line;
    line.x1 = float(x);
    line.y1 = float(y);
    line.x2 = float(x + 50.0 * dx / length);
    line.y2 = float(y + 50.0 * dy / length);
    return line;
}

TEST(PerspectiveDetect, LinesGroupByTheirVanishingPoints)
{
    // A far to the left, B far to the right, C at infinity (steep).
    const double points[3][3] = {{-300.0, 40.0, 1.0}, {500.0, 60.0, 1.0}, {0.1, 1.0, 0.0}};
    const int owners[] = {0, 1, 2, 1, 0, 2, 2, 1, 0, 1, 0, 2};
    const double starts[][2] = {{20, 30},  {150, 20}, {40, 120}, {170, 140}, {90, 100},  {120, 60},
                                {180, 80}, {60, 70},  {10, 140}, {100, 10},  {130, 130}, {70, 20}};
    std::vector<VDetectedLine> lines;
    for (std::size_t k = 0; k < std::size(owners); ++k) {
        const double* p = points[owners[k]];
        lines.push_back(lineTowards(starts[k][0], starts[k][1], p[0], p[1], p[2]));
    }
    ASSERT_TRUE(VPerspectiveTool::group_lines(lines, nullptr));
    int groupOf[3] = {-1, -1, -1};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        if (groupOf[owners[k]] < 0)
            groupOf[owners[k]] = lines[k].group;
        EXPECT_EQ(lines[k].group, groupOf[owners[k]]) << "lines past the tenth too";
    }
    EXPECT_EQ(groupOf[0], 0);
    EXPECT_EQ(std::set<int>(groupOf, groupOf + 3), (std::set<int>{0, 1, 2}));
}

TEST(PerspectiveDetect, GroupingsKeepLineZeroInGroupZeroAndTheFirstOfEqualScores)
{
    const std::vector<std::vector<int>> all = VPerspectiveTool::enumerate_groupings(10);
    ASSERT_EQ(all.size(), 19683u);
    EXPECT_EQ(all[1], (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0})) << "the second digit varies fastest";
    EXPECT_EQ(all[3], (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    std::set<std::vector<int>> distinct(all.begin(), all.end());
    EXPECT_EQ(distinct.size(), all.size());
    for (const std::vector<int>& digits : all)
        ASSERT_EQ(digits[0], 0);

    // Four lines: any two lines meet, so every grouping of at most two lines per group fits
    // exactly; the first that uses all three groups is 0 2 1 0.
    std::vector<VDetectedLine> four = {lineTowards(10, 10, 100, 20, 1), lineTowards(30, 80, 5, 1, 0),
                                       lineTowards(60, 20, -20, 90, 1), lineTowards(90, 90, 1, -3, 0)};
    ASSERT_TRUE(VPerspectiveTool::group_lines(four, nullptr));
    EXPECT_EQ((std::vector<int>{four[0].group, four[1].group, four[2].group, four[3].group}),
              (std::vector<int>{0, 2, 1, 0}));

    // Fewer than three lines are not grouped.
    std::vector<VDetectedLine> two = {four[1], four[2]};
    two[0].group = two[1].group = 0;
    ASSERT_TRUE(VPerspectiveTool::group_lines(two, nullptr));
    EXPECT_EQ(two[1].group, 0);
}

} // namespace
