// Keeps the machine and its display awake while a final render runs in this process. The main
// window installs the desktop's inhibitor where the desktop offers one; without one nothing is
// held.
#pragma once

class VKeepAwake
{
  public:
    virtual ~VKeepAwake() = default;
    // Holds the machine awake until release; a second hold while held changes nothing.
    virtual void hold() = 0;
    virtual void release() = 0;

    // The installed inhibitor, or null.
    static VKeepAwake* current() { return installed(); }
    // Installs an inhibitor (not owned); null removes it.
    static void install(VKeepAwake* keepAwake) { installed() = keepAwake; }

  private:
    static VKeepAwake*& installed()
    {
        static VKeepAwake* keepAwake = nullptr;
        return keepAwake;
    }
};
