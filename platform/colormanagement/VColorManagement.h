// Colour management of the display: the profile the realtime and output views are
// corrected to, and whether the correction is on.
#pragma once
#include <string>
#include <vector>

class VColorManagement
{
  public:
    // The edge of the lookup table make_CLUT fills.
    static constexpr int ClutSize = 33;

    VColorManagement();
    ~VColorManagement();
    VColorManagement(const VColorManagement&) = delete;
    VColorManagement& operator=(const VColorManagement&) = delete;

    // Loads an ICC profile file (UTF-8 name). Silent: a missing or unreadable profile
    // leaves no profile loaded and answers false.
    bool loadProfile(const char* fileName);
    bool hasProfile() const { return profile != nullptr; }
    // Counts the loads, so a user of the lookup table knows when to fetch it again.
    int profileGeneration() const { return generation; }
    // A few lines describing the profile file (UTF-8 name) for the user: its description,
    // colour space, device class and version, or why it cannot be used. Loads nothing.
    std::string getStatus(const char* fileName) const;

    // The RGB bytes (width x height x 3) to show for an 8-bit sRGB image on the display: the
    // image carried into the loaded profile, or the input itself when the correction is off,
    // no profile is loaded or the transform cannot be built. The answer stays valid until the
    // next call.
    const unsigned char* transformImage(const unsigned char* rgb, int width, int height) const;

    // Fills table with ClutSize^3 RGB float triples, red varying fastest, then green, then
    // blue: the sRGB value of each grid point carried into the loaded profile. False, with the
    // table untouched, without a profile or when the transform cannot be built.
    bool make_CLUT(float* table) const;

    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }

  private:
    void releaseTransforms();

    void* profile = nullptr; // cmsHPROFILE
    bool enabled = false;
    int generation = 0;
    // Built on first use for the loaded profile; (void*)-1 marks a transform that failed.
    mutable void* byteTransform = nullptr;  // cmsHTRANSFORM, 8-bit RGB
    mutable void* floatTransform = nullptr; // cmsHTRANSFORM, float RGB
    mutable std::vector<unsigned char> transformed;
    mutable std::vector<float> clut;
};
