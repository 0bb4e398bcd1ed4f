// The next final render's side of the render context: its render settings (the VRender_parm
// the render dialog, the headless render and the queue fill) and the scene's turntable
// settings, which live for the whole process.
//
// The record is replaced with every scene (the render API that filled it goes), so windows
// never keep it: they read it where they use it and write it through set() or setSettings(),
// which announce every change.
#pragma once
#include "VRender_parm.h"
#include "VVRSettings.h"

#include <functional>
#include <type_traits>

class tvkRT_api;

class VFinalRenderContext
{
  public:
    // `announce` runs after every change made through the setters.
    explicit VFinalRenderContext(std::function<void()> announce = {});
    ~VFinalRenderContext();
    VFinalRenderContext(const VFinalRenderContext&) = delete;
    VFinalRenderContext& operator=(const VFinalRenderContext&) = delete;

    // The record itself, for the core that hands it to the render API; null while none exists.
    VRender_parm* renderOutput() const { return output; }
    // Takes `parm` over; the settings held before are deleted.
    void setRenderOutput(VRender_parm* parm);
    // Makes the settings on first use (800 x 600, the rest from `api`), or refreshes them from
    // `api`; false when they exist and no API can refresh them.
    bool ensureOutput(tvkRT_api* api);
    // Drops the settings: the API they came from is going.
    void discardOutput();

    // Writes one setting of the next render: `field` is the record's member that holds it
    // (&VRender_parm::width). Nothing happens while there is no record, nor for the value held.
    // True when the value changed.
    template <typename T> bool set(T VRender_parm::*field, const std::type_identity_t<T>& value);
    // Writes the whole record at once (the render dialog's checks before a render); nothing
    // while there is no record.
    void setSettings(const VRender_parm& settings);

    // Whether the user typed the still image's file name: it is then written as typed and the
    // numbering leaves it alone (nextOutputFileName). The record carries it, so a saved scene
    // keeps it; a record made here starts numbered.
    bool fileNameTyped() const { return output && output->file_name_typed; }
    void setFileNameTyped(bool typed)
    {
        if (output)
            output->file_name_typed = typed;
    }

    VVRSettings& turntableSettings() { return turntable; }

  private:
    VRender_parm* output = nullptr;
    VVRSettings turntable;
    std::function<void()> announce;
};

template <typename T>
bool VFinalRenderContext::set(T VRender_parm::*field, const std::type_identity_t<T>& value)
{
    if (!output || output->*field == value)
        return false;
    output->*field = value;
    if (announce)
        announce();
    return true;
}
