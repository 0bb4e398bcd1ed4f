// The render object of a scene (one per scene): version handshake, scene path and parse,
// reads into the scene, set-up, thread count, the builder option word and the builders.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "base/tvk_types.h"
#include "scene/tvk_builder_flags.h"

#include <functional>

class tvkScene_builder;

// Bits of tvkRender::update: what changed since the scene was set up for tracing.
enum tvkRender_update : int {
    tvkUPDATE_VISIBILITY = 0x2,
    tvkUPDATE_GEOMETRY = 0x40 // positions or geometry
};

class tvkRender
{
  public:
    static constexpr int kInterfaceVersion = 0x20006;

    explicit tvkRender(tvkEngine* engine);
    ~tvkRender();
    tvkRender(const tvkRender&) = delete;
    tvkRender& operator=(const tvkRender&) = delete;

    // Refuses other versions with "Incorrect tvkrender version".
    bool accept_version(int version, const char* banner);
    const char* error_text() const;
    tvkScene* scene() const;
    tvkOptions* options() const;

    void set_scene_path(const char* path);
    const char* scene_path() const { return m_scene_path.c_str(); }
    void set_name(const char* name, int length);      // render-object name
    void set_base_name(const char* name, int length); // scene base name
    const char* name() const { return m_name.c_str(); }
    const char* base_name() const { return m_base_name.c_str(); }
    void take_path_options(const char* path);

    // Parses the scene path into the scene. false when it could not be read.
    bool parse();
    // Error text of the last parse or read (syntax errors the reader recovered from).
    const char* scene_error_text() const;
    // Reads a file by name, or the stream when given, under the builder option word; new
    // content goes under a new last-import group (not with the programmatic bit). With the
    // update bit the read's parts update the scene's last import in place instead
    // (tvk_group_update_in_place), which stays the last import.
    bool read(const char* name, FILE* stream);
    // The same import of new geometry, from a source that drives the builder itself (a stream
    // of builder calls from another program); source answers whether it went through.
    bool read_from(const char* name, const std::function<bool(tvkScene_api*)>& source);

    int setup(int mode);
    bool initialise(int a, int b, int c);
    void close(int mode);
    void update(int value);
    // Options changed by the program: the serial tells a render to take them again.
    void options_changed() { ++m_options_serial; }
    int options_serial() const { return m_options_serial; }

    int thread_count() const { return m_threads; }
    void set_thread_count(int threads);
    void set_debug_memory(bool on);
    void set_option_byte(bool on) { m_option_byte = on; }

    void add_no_load_module(const char* name);
    // Built-in module names are accepted; nothing is loaded from disk.
    bool load_module(const char* name);
    bool init_modules();

    void set_flags(int value, int mask);
    int flags() const { return m_flags; }

    // Shader of a definition, owned by the scene; null with a warning when unknown.
    tvkShader* create_shader(const char* type_name);

    tvkScene_api* declaration_api();
    tvkScene_api* builder();
    tvkScene_builder* scene_builder();
    void release_builder();

  private:
    bool read_into_scene(const char* name, bool is_parse,
                         const std::function<bool(tvkScene_builder*)>& source);

    tvkEngine* m_engine;
    std::string m_error;
    std::string m_scene_error;
    std::string m_scene_path;
    std::string m_name;
    std::string m_base_name;
    int m_threads;
    int m_flags = 0;
    bool m_debug_memory = false;
    bool m_option_byte = false;
    bool m_initialised = false;
    int m_options_serial = 0;
    std::unique_ptr<tvkScene_builder> m_builder;
    std::unique_ptr<tvkScene_api> m_declarations;
};

// The render picks up options the program wrote (after tvk_options_update).
void tvk_render_update(tvkScene* scene);
