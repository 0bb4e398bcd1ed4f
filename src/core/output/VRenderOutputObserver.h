// The "qtgui" output driver: the engine builds it in its own memory for every window output,
// opens it per frame, hands it the rendered blocks from its tile threads and asks it whether to
// stop. It writes into the VOutputImage published under the scene's repository key, averaging
// blocks of source pixels down by a power of two when the image would exceed the memory limit,
// and tells the window about new frames by queued invocations.
#pragma once
#include "defs/tvk_installer.h"
#include "output/tvk_output_driver.h"

#include <atomic>
#include <cstdint>

class VOutputImage;

class VRenderOutputObserver : public tvkOutput_driver
{
  public:
    // The scene repository key under which the output thread publishes the image it fills.
    static constexpr char WindowDataKey[] = "VRenderOutputObserverWindowData";

    VRenderOutputObserver();
    ~VRenderOutputObserver() override;

    bool open(tvkScene* scene, int width, int height, int ignored, const char* name, int firstChannel,
              int channels) override;
    void end_frame(tvkScene* scene) override;
    void put_block(tvkImage_block* block) override;
    void put_constant_block(tvkImage_block* block) override;
    bool query_stop(int* status) override;
    void add_block(tvkImage_block* block) override;

    // The reduction factor for an image of need bytes under limit bytes (1: none).
    static unsigned reductionFactor(uint64_t need, uint64_t limit);
    // The reduced edge of an image edge under a factor (never below 4).
    static int reducedSize(int size, unsigned factor);

    // Parameter block, written by the engine in table order right after the base part.
    int32_t downSample = 1;
    int32_t animationMode = 0;
    int32_t animationEnd = 0;

  private:
    void chooseReduction(int width, int height, int channels, int tile);
    void freeReduction();
    void copyBlock(const tvkImage_block* block);
    void accumulateBlock(const tvkImage_block* block);
    void replaceRows(const tvkImage_block* block);
    void notify(const tvkImage_block* block);
    int shownChannels() const;
    const float* reference(const tvkImage_block* block) const;

    int32_t firstChannel = 0;
    int32_t blockPixelStride = 4;
    int32_t channels = 3;
    int32_t downscaled = 0;
    int32_t cacheConstantBlocks = 0;
    unsigned factor = 1;
    float weight = 1.0f;
    int fullWidth = 0;
    int fullHeight = 0;
    unsigned* columnMap = nullptr;
    unsigned* rowMap = nullptr;
    float* constantCache = nullptr;
    int64_t constantCacheFloats = 0;
    std::atomic<int> stopDecided{0};
    int32_t isOpen = 0;
    VOutputImage* image = nullptr;
    tvkScene* openScene = nullptr;
};

// The engine's maker of "qtgui" drivers.
class VOutput_installer : public tvkInstaller
{
  public:
    VOutput_installer();
    ~VOutput_installer() override;
    int instance_size() const override;
    void* create_instance(void* ignored, void* memory) override;
    void* upcast(void* instance) override;
    const tvkInstaller_parameter* parameter_table() const override;
    int parameter_offset() const override;
};

// The byte limit of an output image; the core sets it from the configuration before a render.
void set_output_window_memory_limit(uint64_t bytes);
uint64_t output_window_memory_limit();
