// Line detection for the perspective matcher: a Sobel edge map, a Hough transform in half
// degree steps, peaks of the smoothed accumulator as lines, and the ten strongest lines
// sorted into the three direction groups that best share vanishing points.
#include "VPerspectiveTool.h"

#include "VPerspectivePicker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace
{

// The rows cover 0 to 179.5 degrees. That is enough for every direction, because the distance
// along the normal may be negative.
constexpr int kAngleRows = 360;    // half degrees
constexpr float kEdgeFloor = 0.4f; // weaker edges are dropped
constexpr float kVoteFloor = 0.1f; // weaker edge pixels do not vote
// Each further line triples the groupings to try: ten lines give 3^9 = 19683.
constexpr int kGroupedLines = 10;  // the strongest lines the groupings are tried on
constexpr int kGroups = 3;

// The 3 x 3 Sobel operator, rows along y, columns along x.
constexpr int kSobel[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};

// Index of the first of a pixel's three channels: (2, 1) in a picture 10 wide gives 12 * 3 = 36.
std::size_t at(int x, int y, int width)
{
    return (std::size_t(x) + std::size_t(y) * std::size_t(width)) * 3u;
}

// Runs a pass with its progress; false when it was cancelled.
class Pass
{
  public:
    // The destructor finishes what is started here, so a pass that returns early on a cancel
    // closes its progress too. Without a progress every step reports true and the pass runs to its
    // end.
    Pass(VPerspectiveProgress* progress, const QString& label, const QString& cancelText, int maximum)
        : progress(progress)
    {
        if (progress)
            progress->start(label, cancelText, maximum);
    }
    ~Pass()
    {
        if (progress)
            progress->finish();
    }
    bool step(int value) { return !progress || progress->step(value); }

  private:
    VPerspectiveProgress* progress;
};

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

// The smallest eigenvalue of a symmetric 3 x 3 matrix (closed form).
double smallestEigenvalue(const Matrix3& m)
{
    const double offDiagonal = m[0][1] * m[0][1] + m[0][2] * m[0][2] + m[1][2] * m[1][2];
    // A diagonal matrix has its eigenvalues on the diagonal. Handling it here also keeps p above
    // zero for the division below.
    if (offDiagonal == 0.0)
        return std::min({m[0][0], m[1][1], m[2][2]});
    // Shifting by the mean q and dividing by p brings the eigenvalues to 2 cos of three angles 120
    // degrees apart. For a diagonal of 2, 2, 2 with m[0][1] = 1, q is 2, p is 0.577, phi is 30
    // degrees, and the result is 2 + 1.155 * cos(150) = 1; the other two are 2 and 3.
    const double q = (m[0][0] + m[1][1] + m[2][2]) / 3.0;
    const double p2 = (m[0][0] - q) * (m[0][0] - q) + (m[1][1] - q) * (m[1][1] - q) +
                      (m[2][2] - q) * (m[2][2] - q) + 2.0 * offDiagonal;
    const double p = std::sqrt(p2 / 6.0);
    Matrix3 b;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            b[i][j] = (m[i][j] - (i == j ? q : 0.0)) / p;
    const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                       b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                       b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
    // Rounding can take the value just past 1 or -1, where acos would give NaN.
    const double r = std::clamp(det / 2.0, -1.0, 1.0);
    const double phi = std::acos(r) / 3.0;
    // phi lies between 0 and 60 degrees, so the angle lies between 120 and 180, where the cosine
    // is lowest; that picks the smallest of the three.
    return q + 2.0 * p * std::cos(phi + 2.0 * std::numbers::pi / 3.0);
}

// The lines in homogeneous form, in coordinates centred on their ends and scaled to about
// one, with unit normals: l . (x, y, 1) is a point's distance from the line.
std::vector<Vector3> homogeneousLines(const std::vector<VDetectedLine>& lines)
{
    // Centre and scale come from the lines passed in, so misfits can be compared only between
    // lines converted in the same call.
    double cx = 0.0;
    double cy = 0.0;
    for (const VDetectedLine& line : lines) {
        cx += line.x1 + line.x2;
        cy += line.y1 + line.y2;
    }
    // Two ends per line; the lower bound of 1 avoids dividing by zero for an empty list.
    const double count = 2.0 * double(std::max<std::size_t>(lines.size(), 1));
    cx /= count;
    cy /= count;
    double scale = 0.0;
    for (const VDetectedLine& line : lines)
        scale =
            std::max({scale, std::hypot(line.x1 - cx, line.y1 - cy), std::hypot(line.x2 - cx, line.y2 - cy)});
    // All ends on one point leave no extent to scale by.
    if (scale <= 0.0)
        scale = 1.0;
    std::vector<Vector3> out;
    for (const VDetectedLine& line : lines) {
        const double x1 = (line.x1 - cx) / scale, y1 = (line.y1 - cy) / scale;
        const double x2 = (line.x2 - cx) / scale, y2 = (line.y2 - cy) / scale;
        // The cross product of the two ends (x, y, 1). From (0, 0) to (1, 0) it is (0, 1, 0),
        // which gives the point (3, 2) its distance 2.
        Vector3 l{y1 - y2, x2 - x1, x1 * y2 - x2 * y1};
        const double normal = std::hypot(l[0], l[1]);
        // Coinciding ends define no normal; the line becomes all zeros and adds nothing to a
        // misfit.
        for (double& value : l)
            value = normal > 0.0 ? value / normal : 0.0;
        out.push_back(l);
    }
    return out;
}

// How far the lines of one group are from passing through one point (possibly at infinity):
// the least sum of squared l . v over unit v.
double groupMisfit(const std::vector<Vector3>& lines, const std::vector<int>& groups, int group)
{
    // Sums the products l * l^T, so that v^T * sum * v is the sum of squared l . v, and its least
    // value over unit v is the smallest eigenvalue. Two lines or fewer have a common point, so a
    // group needs three lines before it can score above 0. Lines marked -1 belong to no group.
    Matrix3 sum{};
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (groups[k] == group)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    sum[i][j] += lines[k][i] * lines[k][j];
    // Rounding leaves a trace of a misfit where the lines meet exactly; such groups tie.
    const double least = smallestEigenvalue(sum);
    return least <= 1e-12 * (sum[0][0] + sum[1][1] + sum[2][2]) ? 0.0 : least;
}

// Takes the groups by value, so trying a line in a group leaves the caller's assignment alone.
double misfitWith(const std::vector<Vector3>& lines, std::vector<int> groups, std::size_t line, int group)
{
    groups[line] = group;
    return groupMisfit(lines, groups, group);
}

} // namespace

bool VPerspectiveTool::find_edges(const std::vector<float>& image, int width, int height,
                                  std::vector<float>& edges, VPerspectiveProgress* progress)
{
    // Filled with zeros first: the map has its full size even if the picture is too small or the
    // pass is cancelled.
    edges.assign(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) * 3u, 0.0f);
    // Below 7 pixels the loops would have no pixel to visit. This returns true because false is
    // reserved for a cancel.
    if (width < 7 || height < 7 || image.size() < edges.size())
        return true;
    Pass pass(progress, tr("Finding edges"), tr("Abort edge detection"), width - 7);
    // A border of three pixels is left out and stays 0, so it casts no votes later.
    for (int x = 3; x <= width - 4; ++x) {
        for (int y = 3; y <= height - 4; ++y) {
            float strongest = 0.0f;
            for (int channel = 0; channel < 3; ++channel) {
                double gx = 0.0;
                double gy = 0.0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) {
                        const double value = image[at(x + j - 1, y + i - 1, width) + std::size_t(channel)];
                        // The same kernel serves both directions; swapping its indices transposes
                        // it for y.
                        gx += kSobel[i][j] * value;
                        gy += kSobel[j][i] * value;
                    }
                // The strongest channel counts, not a sum or brightness, so an edge between two
                // colours of equal brightness is found too.
                strongest = std::max(strongest, float(std::sqrt(gx * gx + gy * gy)));
            }
            // A straight vertical step of 0.2 in one channel gives 4 * 0.2 = 0.8 and stays; a step
            // of 0.09 gives 0.36 and is dropped.
            if (strongest < kEdgeFloor)
                strongest = 0.0f;
            std::fill_n(edges.begin() + std::ptrdiff_t(at(x, y, width)), 3, strongest);
        }
        if (!pass.step(x - 3))
            return false;
    }
    return true;
}

bool VPerspectiveTool::hough_lines(const std::vector<float>& edges, int width, int height,
                                   std::vector<float>& accumulator, VPerspectiveProgress* progress)
{
    // The columns hold distances from -2 * width up to 2 * width. For a width of 100 there are 400
    // of them, and distance 0 falls on column 200.
    const int columns = 4 * width;
    accumulator.assign(std::size_t(kAngleRows) * std::size_t(std::max(columns, 0)), 0.0f);
    if (width <= 0 || height <= 0)
        return true;
    double cosines[kAngleRows];
    double sines[kAngleRows];
    for (int row = 0; row < kAngleRows; ++row) {
        const double theta = row * 0.5 * std::numbers::pi / 180.0;
        cosines[row] = std::cos(theta);
        sines[row] = std::sin(theta);
    }
    Pass pass(progress, tr("Detecting lines"), tr("Abort line detection"), width - 1);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            const float value = edges[at(x, y, width)];
            if (value <= kVoteFloor)
                continue;
            // A pixel votes once per angle, for the line through it with that normal. Pixels on
            // one line agree on a single row and column, where their votes pile up, weighted by
            // edge strength.
            for (int row = 0; row < kAngleRows; ++row) {
                const double rho = x * cosines[row] + y * sines[row];
                // Rounds to the nearest column. floor matters below zero: a plain cast would turn
                // -0.5 into column 0, while floor gives -1, which the range check drops.
                const int column = int(std::floor(rho + 2.0 * width + 0.5));
                if (column >= 0 && column < columns)
                    accumulator[std::size_t(row) * std::size_t(columns) + std::size_t(column)] += value;
            }
        }
        if (!pass.step(x))
            return false;
    }
    return true;
}

std::vector<float> VPerspectiveTool::smooth_accumulator(const std::vector<float>& accumulator, int rows,
                                                        int columns)
{
    // The two outermost rows and columns stay 0, because the 5 x 5 window would reach past the
    // array there.
    std::vector<float> smoothed(accumulator.size(), 0.0f);
    for (int row = 2; row < rows - 2; ++row)
        for (int column = 2; column < columns - 2; ++column) {
            double sum = 0.0;
            for (int r = row - 2; r <= row + 2; ++r)
                for (int c = column - 2; c <= column + 2; ++c)
                    sum += accumulator[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
            // A mean, not a sum: 50 votes in a single cell become 2 in each of the 25 cells around
            // it, and the votes of the final lines are on this scale.
            smoothed[std::size_t(row) * std::size_t(columns) + std::size_t(column)] = float(sum / 25.0);
        }
    return smoothed;
}

std::vector<VHoughPeak> VPerspectiveTool::find_peaks(const std::vector<float>& accumulator, int rows,
                                                     int columns)
{
    std::vector<VHoughPeak> peaks;
    const auto value = [&](int row, int column) {
        return accumulator[std::size_t(row) * std::size_t(columns) + std::size_t(column)];
    };
    // Rows 0, 1, 358 and 359 stay out: no line is exactly vertical.
    const int lastRow = std::min(rows - 3, kAngleRows - 3);
    for (int column = 2; column <= columns - 3; ++column)
        for (int row = 2; row <= lastRow; ++row) {
            const float candidate = value(row, column);
            bool peak = true;
            // A peak must be strictly above all eight neighbours, so flat areas, the empty ones
            // among them, give none.
            for (int dr = -1; dr <= 1 && peak; ++dr)
                for (int dc = -1; dc <= 1 && peak; ++dc)
                    if ((dr || dc) && !(candidate > value(row + dr, column + dc)))
                        peak = false;
            if (!peak)
                continue;
            bool kept = true;
            for (auto it = peaks.begin(); it != peaks.end();) {
                // Of peaks fewer than 3 columns and 3 rows apart only the stronger stays, so (100,
                // 40) and (102, 41) do not become two nearly equal lines. On a tie the one found
                // first is kept.
                if (std::abs(it->distance - column) < 3 && std::abs(it->angle - row) < 3) {
                    if (!(it->value < candidate)) {
                        kept = false;
                        break;
                    }
                    it = peaks.erase(it);
                    continue;
                }
                ++it;
            }
            if (kept)
                peaks.push_back({column, row, candidate});
        }
    return peaks;
}

std::vector<VDetectedLine> VPerspectiveTool::peak_lines(std::vector<VHoughPeak> peaks, int width)
{
    std::stable_sort(peaks.begin(), peaks.end(),
                     [](const VHoughPeak& a, const VHoughPeak& b) { return a.value > b.value; });
    if (peaks.size() > std::size_t(kMaxLines))
        peaks.resize(std::size_t(kMaxLines));
    std::vector<VDetectedLine> lines;
    for (const VHoughPeak& peak : peaks) {
        const double theta = peak.angle / 2.0 * std::numbers::pi / 180.0;
        // Undoes the column offset of hough_lines, so the width must be that of the same picture.
        const double rho = peak.distance - 2.0 * width;
        VDetectedLine line;
        line.x1 = -1.0f;
        // Solves x * cos + y * sin = rho for y, one pixel outside the picture on either side. At
        // width 100, column 250 and row 180 give rho 50 at 90 degrees, a level line at y = 50. The
        // sine is not zero, since find_peaks starts at row 2, which is 1 degree.
        line.y1 = float((rho + std::cos(theta)) / std::sin(theta));
        line.x2 = float(width + 1);
        line.y2 = float((rho - (width + 1) * std::cos(theta)) / std::sin(theta));
        line.votes = int(peak.value);
        line.angle = float(theta);
        line.distance = float(rho);
        lines.push_back(line);
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const VDetectedLine& a, const VDetectedLine& b) { return a.votes > b.votes; });
    return lines;
}

std::vector<std::vector<int>> VPerspectiveTool::enumerate_groupings(int count)
{
    std::vector<std::vector<int>> groupings;
    if (count <= 0)
        return groupings;
    int total = 1;
    for (int k = 1; k < count; ++k)
        total *= kGroups;
    groupings.reserve(std::size_t(total));
    for (int index = 0; index < total; ++index) {
        std::vector<int> digits(std::size_t(count), 0);
        // Reads the index as base 3 digits, lowest first: index 5 of 3 lines gives {0, 2, 1}.
        for (int k = 1, rest = index; k < count; ++k, rest /= kGroups)
            digits[std::size_t(k)] = rest % kGroups;
        groupings.push_back(std::move(digits));
    }
    return groupings;
}

double VPerspectiveTool::grouping_score(const std::vector<VDetectedLine>& lines,
                                        const std::vector<int>& groups)
{
    // Only as many lines as there are group entries are scored, and there must be at least that
    // many lines.
    const std::vector<VDetectedLine> scored(lines.begin(), lines.begin() + std::ptrdiff_t(groups.size()));
    const std::vector<Vector3> homogeneous = homogeneousLines(scored);
    double score = 0.0;
    for (int group = 0; group < kGroups; ++group)
        score += groupMisfit(homogeneous, groups, group);
    return score;
}

bool VPerspectiveTool::group_lines(std::vector<VDetectedLine>& lines, VPerspectiveProgress* progress)
{
    const int count = int(std::min<std::size_t>(lines.size(), std::size_t(kGroupedLines)));
    // Three groups cannot all be filled by fewer than three lines; their groups stay as they came
    // in.
    if (count < kGroups)
        return true;
    const std::vector<std::vector<int>> groupings = enumerate_groupings(count);
    Pass pass(progress, tr("Fitting lines to vanishing points"), tr("Abort fitting"),
              int(groupings.size()) - 1);
    const std::vector<VDetectedLine> grouped(lines.begin(), lines.begin() + count);
    const std::vector<Vector3> homogeneous = homogeneousLines(grouped);
    // Points into groupings, which therefore has to stay unchanged until the last use below.
    const std::vector<int>* best = nullptr;
    double bestScore = 0.0;
    for (std::size_t index = 0; index < groupings.size(); ++index) {
        const std::vector<int>& groups = groupings[index];
        const bool allUsed = std::find(groups.begin(), groups.end(), 1) != groups.end() &&
                             std::find(groups.begin(), groups.end(), 2) != groups.end();
        if (allUsed) {
            double score = 0.0;
            for (int group = 0; group < kGroups; ++group)
                score += groupMisfit(homogeneous, groups, group);
            // The first of several equal scores wins. Ties are to be expected, as groups of one or
            // two lines score 0.
            if (!best || score < bestScore) {
                best = &groups;
                bestScore = score;
            }
        }
        // No group has been written yet, so a cancel leaves the lines untouched.
        if (!pass.step(int(index)))
            return false;
    }
    if (!best)
        return true;
    for (int k = 0; k < count; ++k)
        lines[std::size_t(k)].group = (*best)[std::size_t(k)];
    // The weaker lines join the group whose vanishing point they miss least.
    const std::vector<Vector3> all = homogeneousLines(lines);
    // -1 keeps the weaker lines out of every group's sum until one is tried.
    std::vector<int> groups(lines.size(), -1);
    std::copy(best->begin(), best->end(), groups.begin());
    // The misfits are taken again because converting the whole list changed centre and scale.
    double alone[kGroups];
    for (int group = 0; group < kGroups; ++group)
        alone[group] = groupMisfit(all, groups, group);
    for (std::size_t k = std::size_t(count); k < lines.size(); ++k) {
        int chosen = 0;
        double least = 0.0;
        for (int group = 0; group < kGroups; ++group) {
            // Compares what the line adds, not the total, so a group that already fits poorly is
            // not passed over for that. The groups are not updated, so each weaker line is
            // measured against the strongest ones only and their order does not matter.
            const double misfit = misfitWith(all, groups, k, group) - alone[group];
            if (group == 0 || misfit < least) {
                chosen = group;
                least = misfit;
            }
        }
        lines[k].group = chosen;
    }
    return true;
}

// Runs the passes in sequence, each on the result of the one before, and gathers the lines in a
// local list that replaces the shown ones only after the last pass.
void VPerspectiveTool::detect_lines()
{
    if (!hasImage())
        return;
    std::vector<float> edges;
    if (!find_edges(image, imageWidth, imageHeight, edges, detectionProgress))
        return;
    std::vector<float> accumulator;
    if (!hough_lines(edges, imageWidth, imageHeight, accumulator, detectionProgress))
        return;
    edges.clear();
    // Must equal the column count in hough_lines, because the accumulator is a flat array that the
    // next passes index by it.
    const int columns = 4 * imageWidth;
    accumulator = smooth_accumulator(accumulator, kAngleRows, columns);
    std::vector<VDetectedLine> found = peak_lines(find_peaks(accumulator, kAngleRows, columns), imageWidth);
    accumulator.clear();
    if (!group_lines(found, detectionProgress))
        return;
    detected = std::move(found);
    emit changed();
}
