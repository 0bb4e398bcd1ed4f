/*
 * Reads a photometric text file into a grid of candela values and answers how strongly the light
 * shines in a given direction. load only fetches the bytes and hands them to parse, which checks
 * the counts, fills the angle and value tables, scales them and then integrates over the sphere by
 * calling candela on the nearly finished profile. Each failure reports a reason and yields
 * nullptr, so a caller never receives a half-filled profile. candela folds the direction into the
 * measured angles and interpolates between the four surrounding values.
 */
#include "render/tvk_ies_profile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "defs/tvk_parameter_value.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxAngles = 10000;
constexpr std::streamoff kMaxFileBytes = 16 << 20;

// Reads numbers one after another, whatever separates them (blanks, commas, new lines).
class Numbers
{
  public:
    // Keeps a reference to the text, which therefore has to outlive the reader.
    explicit Numbers(const std::string& text, size_t start) : text_(text), pos_(start) {}
    bool next(double& out)
    {
        while (pos_ < text_.size() &&
               (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ','))
            ++pos_;
        if (pos_ >= text_.size())
            return false;
        const char* begin = text_.c_str() + pos_;
        const char* end = nullptr;
        if (!tvk_parse_double(begin, &end, &out) || end == begin)
            return false;
        // The position moves past the number before the finite check, so an infinite value is
        // consumed even though the call fails.
        pos_ += size_t(end - begin);
        return std::isfinite(out);
    }

    // Characters left, used as an upper bound on how many numbers can follow before loops or
    // tables are sized by a count from the file.
    size_t remaining() const { return pos_ < text_.size() ? text_.size() - pos_ : 0; }

  private:
    const std::string& text_;
    size_t pos_;
};

bool fail(std::string* error, const char* why)
{
    if (error)
        *error = why;
    return false;
}

// Index i with a[i] <= v <= a[i+1] and the fraction between them (clamped at the ends).
void bracket(const std::vector<double>& a, double v, size_t& i, double& f)
{
    if (a.size() == 1 || v <= a.front()) {
        i = 0;
        f = 0.0;
        return;
    }
    if (v >= a.back()) {
        // A list of one was handled above, so size() - 2 cannot wrap around.
        i = a.size() - 2;
        f = 1.0;
        return;
    }
    i = size_t(std::upper_bound(a.begin(), a.end(), v) - a.begin()) - 1;
    const double span = a[i + 1] - a[i];
    f = span > 0.0 ? (v - a[i]) / span : 0.0;
}

} // namespace

std::unique_ptr<tvkIes_profile> tvkIes_profile::load(const char* path, std::string* error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail(error, "cannot open the file");
        return nullptr;
    }
    // Profiles are a few kilobytes; a bigger file is not one.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 when it fails, which the negative test catches before the size is used for
    // the buffer.
    if (size < 0 || size > kMaxFileBytes) {
        fail(error, "the file is too large for a photometric profile");
        return nullptr;
    }
    file.seekg(0, std::ios::beg);
    std::string text(size_t(size), '\0');
    if (!file.read(text.data(), size)) {
        fail(error, "cannot read the file");
        return nullptr;
    }
    return parse(text, error);
}

std::unique_ptr<tvkIes_profile> tvkIes_profile::parse(const std::string& text, std::string* error)
{
    const size_t tilt = text.find("TILT=");
    if (tilt == std::string::npos) {
        fail(error, "no TILT line");
        return nullptr;
    }
    const size_t line_end = text.find('\n', tilt);
    std::string note;
    std::string tilt_value =
        text.substr(tilt + 5, line_end == std::string::npos ? std::string::npos : line_end - tilt - 5);
    // Drops the carriage return of a CRLF line end too. For a blank value npos + 1 wraps to 0, so
    // the whole string is erased.
    tilt_value.erase(tilt_value.find_last_not_of(" \t\r") + 1);
    Numbers numbers(text, line_end == std::string::npos ? text.size() : line_end + 1);
    if (tilt_value == "INCLUDE") {
        // Lamp-to-luminaire geometry, pair count, angles and factors: read past them. The
        // profile is used for the lamp in its measured position, so the factors change nothing.
        double geometry, pairs, value;
        // The pair count is held to what the text can contain, which also bounds the loop below: 3
        // pairs mean 6 numbers to skip.
        if (!numbers.next(geometry) || !numbers.next(pairs) || pairs < 0 || pairs != std::floor(pairs) ||
            pairs > double(numbers.remaining() / 2)) {
            fail(error, "bad TILT=INCLUDE block");
            return nullptr;
        }
        for (double i = 0; i < 2 * pairs; ++i)
            if (!numbers.next(value)) {
                fail(error, "bad TILT=INCLUDE block");
                return nullptr;
            }
    } else if (tilt_value != "NONE") {
        // A tilt file of its own: the lamp is used in its measured position.
        note = "its tilt file is ignored";
    }
    // All 13 numbers have to be read to reach the angles, though just the multiplier, the two
    // counts and the photometry type are used.
    double head[13];
    for (double& v : head)
        if (!numbers.next(v)) {
            fail(error, "the header numbers are incomplete");
            return nullptr;
        }
    const double multiplier = head[2];
    const double vertical_count = head[3], horizontal_count = head[4];
    if (vertical_count < 1 || horizontal_count < 1 || vertical_count > kMaxAngles ||
        horizontal_count > kMaxAngles || vertical_count != std::floor(vertical_count) ||
        horizontal_count != std::floor(horizontal_count)) {
        fail(error, "bad angle counts");
        return nullptr;
    }
    if (head[5] != 1.0) {
        fail(error, "only type C photometry is supported");
        return nullptr;
    }
    // Every number takes at least two characters (a digit and a separator): counts the rest of
    // the file cannot hold are refused before anything is sized by them.
    const double needed = vertical_count + horizontal_count + vertical_count * horizontal_count;
    // The + 1 allows for the last number having no separator after it. With 5 vertical and 3
    // horizontal angles, 5 + 3 + 15 = 23 numbers need at least 45 characters.
    if (needed > double(numbers.remaining() + 1) / 2.0) {
        fail(error, "fewer values than the counts say");
        return nullptr;
    }
    auto profile = std::unique_ptr<tvkIes_profile>(new tvkIes_profile());
    profile->note_ = note;
    auto read = [&](std::vector<double>& out, size_t count) {
        out.resize(count);
        for (double& v : out)
            if (!numbers.next(v))
                return false;
        return true;
    };
    if (!read(profile->vertical_, size_t(vertical_count)) ||
        !read(profile->horizontal_, size_t(horizontal_count)) ||
        !read(profile->values_, size_t(vertical_count) * size_t(horizontal_count))) {
        fail(error, "fewer values than the counts say");
        return nullptr;
    }
    // bracket searches these lists by bisection and candela takes their ends as the limits, so
    // both rely on this order. Equal neighbours pass.
    if (!std::is_sorted(profile->vertical_.begin(), profile->vertical_.end()) ||
        !std::is_sorted(profile->horizontal_.begin(), profile->horizontal_.end())) {
        fail(error, "angles are not increasing");
        return nullptr;
    }
    // Negative results become 0. A product that overflows to infinity stays and is refused by the
    // check on max_ below.
    for (double& v : profile->values_)
        v = std::max(0.0, v * multiplier);
    profile->max_ = *std::max_element(profile->values_.begin(), profile->values_.end());
    // Mean over the sphere by a coarse quadrature.
    double sum = 0.0, weight = 0.0;
    // Equal steps in theta cover less of the sphere near the poles, hence the sine weight. A
    // profile of 100 candela over the lower half only gets a mean of 50. The tables must be
    // complete and scaled by now, since candela reads them.
    for (int i = 0; i < 64; ++i) {
        const double theta = kPi * (i + 0.5) / 64;
        for (int j = 0; j < 128; ++j) {
            const double phi = 2 * kPi * (j + 0.5) / 128;
            const double w = std::sin(theta);
            sum += w * profile->candela(std::sin(theta) * std::cos(phi), -std::cos(theta),
                                        std::sin(theta) * std::sin(phi));
            weight += w;
        }
    }
    profile->mean_ = weight > 0.0 ? sum / weight : 0.0;
    if (!std::isfinite(profile->mean_) || !std::isfinite(profile->max_)) {
        fail(error, "candela values out of range");
        return nullptr;
    }
    return profile;
}

double tvkIes_profile::candela(double x, double y, double z) const
{
    const double length = std::sqrt(x * x + y * y + z * z);
    if (length <= 0.0 || values_.empty())
        return 0.0;
    const double vertical = std::acos(std::clamp(-y / length, -1.0, 1.0)) * 180.0 / kPi; // 0 = down
    double horizontal = std::atan2(z, x) * 180.0 / kPi;
    if (horizontal < 0.0)
        horizontal += 360.0;
    // Profiles given for a quarter or half turn repeat by symmetry.
    const double last = horizontal_.back();
    // The last horizontal angle tells how much of the turn was measured. A single plane at 0
    // serves all directions; up to 90, an angle of 120 or 300 folds to 60; up to 180, 270 folds to
    // 90; beyond that the angle is used as it is.
    if (last <= 0.0)
        horizontal = 0.0;
    else if (last <= 90.0)
        horizontal = std::fmod(horizontal, 180.0) > 90.0 ? 180.0 - std::fmod(horizontal, 180.0)
                                                         : std::fmod(horizontal, 180.0);
    else if (last <= 180.0)
        horizontal = horizontal > 180.0 ? 360.0 - horizontal : horizontal;
    if (vertical > vertical_.back() || vertical < vertical_.front())
        return 0.0; // no light outside the measured cone
    size_t v, h;
    double fv, fh;
    bracket(vertical_, vertical, v, fv);
    bracket(horizontal_, horizontal, h, fh);
    const size_t nv = vertical_.size();
    // With a single angle in a list the upper neighbour is the same entry, so the interpolation
    // returns that value instead of reading past the table.
    const size_t v1 = std::min(v + 1, nv - 1), h1 = std::min(h + 1, horizontal_.size() - 1);
    auto at = [&](size_t hi, size_t vi) { return values_[hi * nv + vi]; };
    const double low = at(h, v) * (1 - fv) + at(h, v1) * fv;
    const double high = at(h1, v) * (1 - fv) + at(h1, v1) * fv;
    return low * (1 - fh) + high * fh;
}
