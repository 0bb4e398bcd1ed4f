// Colour management of the display: the profile the realtime and output views are
// corrected to, and whether the correction is on.
#pragma once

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

    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }

  private:
    void* profile = nullptr; // cmsHPROFILE
    bool enabled = false;
};
