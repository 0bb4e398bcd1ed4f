// Output drivers: outputs that receive the image block by block while it renders (the
// program's window driver "qtgui" is one). A driver type is an installer registered per
// scene under its name; the engine builds one instance per declared output in memory of
// the installer's instance_size, writes the declared parameters into it (one 32-bit value
// per parameter from parameter_offset, only those the declaration gives), and per frame
// calls open → blocks (from tile threads) → end_frame. query_stop may come from any render
// thread at any time.
#pragma once
#include <cstdint>

class tvkInstaller;
class tvkScene;
struct tvkImage_block;

// Stop answers of query_stop (and of tvk_output_check_input).
enum tvkOutput_event : int {
    tvkOUTPUT_NO_EVENT = 0,
    tvkOUTPUT_ABORT = 4,        // stop now
    tvkOUTPUT_SAVE_AND_STOP = 5 // stop, and save the image rendered so far
};

class tvkOutput_driver
{
  public:
    tvkOutput_driver();
    tvkOutput_driver(const tvkOutput_driver&) = delete;
    tvkOutput_driver& operator=(const tvkOutput_driver&) = delete;

    // Virtual slots, in the order drivers are built against.
    // width, height: the full image; name: the output's title (UTF-8) or nullptr;
    // first_channel: first float of a block pixel to show; channels: how many.
    virtual bool open(tvkScene* scene, int width, int height, int ignored, const char* name,
                      int first_channel, int channels);
    virtual bool save_image(tvkScene* scene);
    virtual void end_frame(tvkScene* scene);
    virtual void put_block(tvkImage_block* block);
    virtual void put_constant_block(tvkImage_block* block);
    // true = stop, with tvkOUTPUT_ABORT or tvkOUTPUT_SAVE_AND_STOP in *status.
    virtual bool query_stop(int* status);
    virtual void add_block(tvkImage_block* block);
    virtual void put_preview_block(tvkImage_block* block);
    virtual ~tvkOutput_driver();

  protected:
    // Base part: after the table pointer, a zero word and the interface tag. Drivers'
    // parameter blocks start right behind it.
    int32_t m_reserved = 0;
    int32_t m_tag = 0x20006;
};

// Registers a driver type for a scene (again under the same name replaces it; nullptr
// removes it). The installer is not owned and must outlive the scene's outputs.
void tvk_register_output(tvkScene* scene, const char* name, tvkInstaller* installer);
tvkInstaller* tvk_output_driver_find(tvkScene* scene, const char* name);
