// Shared pieces of the output tests: an engine scene, captured warnings, a scratch
// folder, a driver type that records what the engine calls, and one that captures the image.
#pragma once
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "defs/tvk_installer.h"
#include "output/tvk_output_driver.h"
#include "runtime/tvk_messages.h"

class tvkEngine;
class tvkOptions;
class tvkScene;

// A fresh engine and its scene, released at the end of the test.
class Test_scene
{
  public:
    Test_scene();
    ~Test_scene();
    tvkScene* scene() const { return m_scene; }
    tvkOptions& options() const;

  private:
    tvkEngine* m_engine;
    tvkScene* m_scene;
};

// Collects warnings while alive.
class Warning_capture : public tvkMessages
{
  public:
    Warning_capture();
    ~Warning_capture() override;
    void warning(const char* text) override;
    void critical(const char* text) override;
    std::vector<std::string> texts() const;
    bool contains(const std::string& part) const;

  private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_texts;
    tvkMessages* m_previous;
};

class Scratch_dir
{
  public:
    Scratch_dir();
    ~Scratch_dir();
    std::string file(const std::string& name) const { return (m_path / name).string(); }
    std::vector<std::string> names() const;
    const std::filesystem::path& path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// What a recording driver saw. Pixel checks expect channel 0 = x and channel 1 = y of
// the pixel (as the dummy samplers write them).
struct Driver_log {
    std::mutex lock;
    std::vector<std::string> calls; // "open", "block", "constant", "end_frame" (runs of blocks once)
    std::vector<int> coverage;      // deliveries per pixel in the current frame
    int width = 0, height = 0, first_channel = -1, channels = -1;
    std::string title;
    bool title_null = false;
    int misplaced = 0;                // block pixels whose value names another pixel
    int outside = 0;                  // block pixels outside the opened image
    std::multiset<int> block_numbers; // numbers kept in front of the blocks put
    int constants = 0;
    int block_numbers_bad = 0;            // constant blocks without their tile number
    std::set<int> constant_numbers;       // tile numbers of the constant blocks put so far
    int blocks_before_their_constant = 0; // blocks put before a constant block of their number
    int stride = 4;                       // floats per block pixel to read
    bool open_result = true;
    std::atomic<int> stop_status{0};   // 0 = do not stop
    int32_t parameters[3] = {0, 0, 0}; // down_sample, animation_mode, animation_end at open
    int instances_destroyed = 0;

    void call(const char* name);
    std::vector<std::string> calls_copy();
};

class Recording_driver : public tvkOutput_driver
{
  public:
    explicit Recording_driver(Driver_log* log) : m_log(log) {}
    ~Recording_driver() override;

    // Parameter block, right after the base part.
    int32_t down_sample = 1;
    int32_t animation_mode = 0;
    int32_t animation_end = 0;

    bool open(tvkScene* scene, int width, int height, int ignored, const char* name, int first_channel,
              int channels) override;
    void end_frame(tvkScene* scene) override;
    void put_block(tvkImage_block* block) override;
    void put_constant_block(tvkImage_block* block) override;
    bool query_stop(int* status) override;

  private:
    Driver_log* m_log;
};

class Recording_installer : public tvkInstaller
{
  public:
    explicit Recording_installer(Driver_log* log) : tvkInstaller("recording"), m_log(log) {}
    int instance_size() const override { return int(sizeof(Recording_driver)); }
    void* create_instance(void*, void* memory) override;
    const tvkInstaller_parameter* parameter_table() const override;
    int parameter_offset() const override { return 16; }

  private:
    Driver_log* m_log;
};

// The image an output received: every block's pixels (all the floats of a block pixel) at
// their place, NaN where no block came.
struct Captured_image {
    std::mutex lock;
    int width = 0, height = 0, stride = 0;
    std::vector<float> pixels;
    int blocks = 0, constant_blocks = 0;
    std::atomic<int> stop_status{0}; // what the driver answers when asked whether to stop; 0 = go on
};

class Image_capture_driver : public tvkOutput_driver
{
  public:
    explicit Image_capture_driver(Captured_image* image) : m_image(image) {}

    bool open(tvkScene* scene, int width, int height, int ignored, const char* name, int first_channel,
              int channels) override;
    void put_block(tvkImage_block* block) override;
    void put_constant_block(tvkImage_block* block) override;
    bool query_stop(int* status) override;

  private:
    Captured_image* m_image;
};

// Registers the capturing driver under a name of the test's choice.
class Image_capture_installer : public tvkInstaller
{
  public:
    Image_capture_installer(const char* name, Captured_image* image) : tvkInstaller(name), m_image(image) {}
    int instance_size() const override { return int(sizeof(Image_capture_driver)); }
    void* create_instance(void*, void* memory) override;
    const tvkInstaller_parameter* parameter_table() const override;

  private:
    Captured_image* m_image;
};
