// Colour management of the display: the profile the realtime and output views are
// corrected to, and whether the correction is on.
#pragma once
#include <string>

class VColorManagement
{
  public:
    VColorManagement();
    ~VColorManagement();
    VColorManagement(const VColorManagement&) = delete;
    VColorManagement& operator=(const VColorManagement&) = delete;

    // Loads an ICC profile file (UTF-8 name). Silent: a missing or unreadable profile
    // leaves no profile loaded and answers false.
    bool loadProfile(const char* fileName);
    bool hasProfile() const { return profile != nullptr; }
    // A few lines describing the profile file (UTF-8 name) for the user: its description,
    // colour space, device class and version, or why it cannot be used. Loads nothing.
    std::string getStatus(const char* fileName) const;

    // The RGB bytes (width x height x 3) to show for an 8-bit image on the display. Display
    // transforms are not built yet: the image is shown as it is.
    const unsigned char* transformImage(const unsigned char* rgb, int width, int height) const;

    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }

  private:
    void* profile = nullptr; // cmsHPROFILE
    bool enabled = false;
};
