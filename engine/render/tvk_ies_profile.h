// Photometric light profiles in the IES LM-63 text format (type C photometry): candela by
// vertical angle (0 = straight down) and horizontal angle around the vertical axis.
#pragma once
#include <memory>
#include <string>
#include <vector>

class tvkIes_profile
{
  public:
    // Parses the text of an IES file (LM-63 1986 to 2002, type C photometry); nullptr with the
    // reason in error for anything malformed. Counts are checked against what the text can hold
    // before anything is sized by them; TILT=INCLUDE blocks are read past, a tilt file is
    // ignored (see note()).
    static std::unique_ptr<tvkIes_profile> parse(const std::string& text, std::string* error = nullptr);
    // Reads a file of at most 16 MiB.
    static std::unique_ptr<tvkIes_profile> load(const char* path, std::string* error = nullptr);
    // What was read but not used (empty when nothing), for a warning.
    const std::string& note() const { return note_; }

    // Candela toward a direction in the light's own frame (y up; nadir is -y).
    double candela(double x, double y, double z) const;
    double max_candela() const { return max_; }
    // Mean candela over the sphere (for the light's power).
    double mean_candela() const { return mean_; }

  private:
    std::vector<double> vertical_;   // degrees, increasing
    std::vector<double> horizontal_; // degrees, increasing
    std::vector<double> values_;     // horizontal-major: values_[h * vertical + v]
    double max_ = 0.0, mean_ = 0.0;
    std::string note_;
};
