// Everything one scene's outputs hold: the registered driver types, the program's
// declarations and pixel buffers, the outputs open for the current image, the float frame
// the file outputs are written from, and the image's tiles. The free functions of
// tvk_output.h and tvk_image_tiles.h reach it with tvk_output_set_of.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "output/tvk_tile_manager.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_attachment.h"

class tvkCamera;
class tvkImage_cache;
class tvkInstaller;
class tvkOutput_driver;
class tvkPixel_buffer;
struct tvkChannel_layout;
struct tvkImage_block;
struct tvkImage_frame;

class tvkOutput_set : public tvkScene_attachment
{
  public:
    explicit tvkOutput_set(tvkScene* scene);
    ~tvkOutput_set();
    tvkOutput_set(const tvkOutput_set&) = delete;
    tvkOutput_set& operator=(const tvkOutput_set&) = delete;

    void register_driver(const char* name, tvkInstaller* installer);
    tvkInstaller* driver_type(const char* name) const;

    bool declare(const char* name, const char* type, const char* data);
    bool declare_parameter(const char* name, int type, const void* value);
    // Keeps a pixel buffer for the scene's life; returns it (the handle cameras hold).
    tvkPixel_buffer* keep_pixel_buffer(std::unique_ptr<tvkPixel_buffer> buffer);
    tvkScene_api* declaration_api();

    bool init();
    bool begin();
    void end();
    void exit();
    bool save_images();
    int check_input();
    void put_block(tvkImage_block* block, int stride, bool constant);
    void put_frame(const tvkImage_frame* frame, bool final_pixels);

    void set_image_cache(tvkImage_cache* cache) { m_cache = cache; }
    int open_count() const;
    int driver_count() const;
    // Whether the outputs opened last left out their files for want of memory for the image.
    bool files_dropped() const;
    tvkTile_manager& tiles() { return m_tiles; }

  private:
    enum Kind { DRIVER, FILE, TEXTURE, BLOOM };
    struct Output {
        tvkOutput_declaration declaration;
        Kind kind = FILE;
        tvkInstaller* installer = nullptr;
        void* memory = nullptr;
        void* instance = nullptr;
        tvkOutput_driver* driver = nullptr;
        bool frame_open = false;
    };

    bool classify(const tvkOutput_declaration& d, Kind* kind, bool warn) const;
    void open_all(); // m_lock held exclusively
    tvkPixel_buffer* switch_on_scene_pixel_buffer(tvkCamera& camera);
    bool create_driver(Output& o);
    bool open_driver(Output& o);
    void end_frames();
    void destroy_driver(Output& o);
    void close_all();
    bool write_file(const Output& o, const std::vector<float>& frame, const tvkChannel_layout& layout);
    bool write_texture(const Output& o, const std::vector<float>& frame, const tvkChannel_layout& layout);
    void frame_store(const tvkImage_block* block, int stride);
    int32_t block_number_limit() const;
    void deliver(tvkImage_block* block, int stride, bool constant, bool add);
    // Tells the scene's status how much the files' frame holds.
    void report_frame_memory();

    tvkScene* m_scene;
    mutable std::shared_mutex m_lock;
    std::map<std::string, tvkInstaller*> m_driver_types;
    std::vector<tvkOutput_declaration> m_declared;
    std::vector<std::unique_ptr<tvkPixel_buffer>> m_pixel_buffers;
    std::unique_ptr<tvkScene_api> m_declaration_api;
    std::vector<Output> m_open;
    int m_width = 0; // size the outputs were opened with
    int m_height = 0;
    int m_channels = 0;         // floats per frame pixel
    int32_t m_number_limit = 0; // block numbers drivers can take (see deliver)
    std::vector<float> m_frame; // bottom row first, m_channels floats a pixel
    bool m_files_dropped = false;
    bool m_ending = false; // being destroyed with its scene
    tvkImage_cache* m_cache = nullptr;
    tvkTile_manager m_tiles;
};

// The scene's output set (made on first use); nullptr for a null scene.
tvkOutput_set* tvk_output_set_of(tvkScene* scene);
