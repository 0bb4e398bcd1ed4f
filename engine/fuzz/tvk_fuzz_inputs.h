// The bodies of the fuzz targets, shared with the test that replays the fuzz corpus so
// every crasher found once stays fixed.
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "image/tvk_image.h"
#include "image/tvk_image_read.h"

#include "render/tvk_ies_profile.h"

#include "language/tvk_icon_line.h"
#include "language/tvk_material_file.h"
#include "language/tvk_scene_header.h"
#include "language/tvk_scene_reader.h"
#include "language/tvk_scene_writer.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_api.h"
#include "scene/tvk_scene_emit.h"

namespace tvk_fuzz
{

// Accepts every shader and reads every byte it is handed, so a sanitizer sees any value
// the reader passes that is shorter than its type says.
class Touching_builder : public tvkScene_api
{
  public:
    unsigned sum = 0;

    bool begin_shader(const char*, const char*) override
    {
        m_last = reinterpret_cast<tvkShader*>(static_cast<uintptr_t>(++m_shaders));
        return true;
    }
    tvkShader* last_shader() override { return m_last; }
    void set_parameter(const char* name, int type, const void* value) override
    {
        touch(name);
        touch_value(type, value);
    }
    void add_list_value(int type, const void* value) override { touch_value(type, value); }
    void begin_object(const char* name, bool) override { touch(name); }
    void begin_group(const char* name, bool) override { touch(name); }
    void begin_material(const char* name, bool) override { touch(name); }
    void named_material(const char* name, bool) override { touch(name); }
    void begin_camera(const char* name) override { touch(name); }
    void icon(const unsigned char* data, int size) override
    {
        for (int i = 0; i < size; ++i)
            sum += data[i];
    }

  private:
    void touch(const char* s)
    {
        for (; s && *s; ++s)
            sum += static_cast<unsigned char>(*s);
    }
    void touch_bytes(const void* p, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<const unsigned char*>(p)[i];
    }
    void touch_element(int type, const void* p)
    {
        if (type == tvkSTRING)
            touch(*static_cast<const char* const*>(p));
        else if (type == tvkSHADER)
            sum += static_cast<unsigned>(reinterpret_cast<uintptr_t>(*static_cast<tvkShader* const*>(p)));
        else
            touch_bytes(p, static_cast<size_t>(tvk_parameter_type_size(type)));
    }
    void touch_value(int type, const void* value)
    {
        if (!(type & tvkARRAY)) {
            touch_element(type, value);
            return;
        }
        const auto* array = static_cast<const tvkArray*>(value);
        int element = type & ~tvkARRAY;
        size_t size = element == tvkSTRING || element == tvkSHADER
                          ? sizeof(void*)
                          : static_cast<size_t>(tvk_parameter_type_size(element));
        for (int i = 0; i < array->count; ++i)
            touch_element(element,
                          static_cast<const unsigned char*>(array->data) + static_cast<size_t>(i) * size);
    }

    unsigned m_shaders = 0;
    tvkShader* m_last = nullptr;
};

// Drops every message: fuzzing prints nothing but findings.
class Quiet_messages : public tvkMessages
{
  public:
    void info(const char*) override {}
    void note(const char*) override {}
    void warning(const char*) override {}
    void vnote(const char*) override {}
    void important(const char*) override {}
    void error(const char*) override {}
    void critical(const char*) override {}
    void debug(const char*) override {}
    void print(const char*) override {}
};

// Scene text read as the program reads a scene into its engine: the engine's own builder makes
// the scene, which is brought up to date, walked by the emitter and cleared for the next input.
inline void scene_build(const char* text, size_t size)
{
    static tvkEngine* engine = tvk_init(0);
    tvkRender* render = tvk_get_render(engine);
    render->read_from("fuzz", [&](tvkScene_api* builder) {
        return tvk_scene_read_memory(builder, text, size, "fuzz") && !tvk_error_get();
    });
    tvkScene* scene = engine->scene();
    scene->update_locations();
    Touching_builder emitted;
    tvk_scene_emit(scene, &emitted);
    tvk_clear_scene(scene, 1);
}

// Scene text: read into a builder that touches every value, into the engine's builder, and
// into the writer (what it writes must read).
inline void scene_input(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Touching_builder builder;
    tvk_scene_read_memory(&builder, text, size, "fuzz");
    tvk_scene_text_probe(text, size);
    scene_build(text, size);

    char* buffer = nullptr;
    size_t written = 0;
    FILE* f = open_memstream(&buffer, &written);
    if (!f)
        return;
    tvkScene_api* writer = tvk_scene_api_file(f);
    writer->set_option(26, -1);
    bool read_ok = tvk_scene_read_memory(writer, text, size, "fuzz") && !tvk_error_get();
    tvk_scene_api_file_free(writer);
    std::fclose(f);
    // Raw text passes through the writer unchecked, so only inputs without it must
    // read back cleanly once written.
    bool has_raw = std::string(text, size).find("raw") != std::string::npos;
    if (read_ok && !has_raw) {
        // A clean read writes text that reads cleanly again.
        Touching_builder again;
        if (!tvk_scene_read_memory(&again, buffer, written, "fuzz-written") || tvk_error_get())
            __builtin_trap();
    }
    std::free(buffer);
}

// Material file text: header check, read, split, icon readers on every line.
inline void material_input(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    Touching_builder builder;
    int version = 0;
    tvk_material_file_read_memory(&builder, text, size, "fuzz", &version);
    std::string all(text, size);
    std::string head;
    for (const auto& part : tvk_material_file_split(all, &head))
        builder.sum += static_cast<unsigned>(part.name.size());
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        std::string line = all.substr(start, end - start);
        builder.sum += static_cast<unsigned>(tvk_icon_line_decode_image(line).size() +
                                             tvk_icon_line_decode_preview(line).size() +
                                             tvk_icon_line_decode_data(line).size());
        start = end + 1;
    }
}

// Image bytes by content. The ".tga" name lets inputs without a signature reach the TGA
// reader too.
inline void image_input(const uint8_t* data, size_t size)
{
    std::unique_ptr<tvkImage> image = tvk_image_read_memory(data, size, "fuzz.tga");
    if (!image)
        return;
    // Touch every byte the reader claims to have produced.
    const uint8_t* pixels = static_cast<const uint8_t*>(image->pixels());
    volatile uint8_t sum = 0;
    const size_t bytes = size_t(image->width) * size_t(image->height) * image->pixel_size();
    for (size_t i = 0; i < bytes; ++i)
        sum = uint8_t(sum + pixels[i]);
}

// Photometric profile text: parsed, then looked up in directions all around.
inline void ies_input(const uint8_t* data, size_t size)
{
    std::unique_ptr<tvkIes_profile> profile =
        tvkIes_profile::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!profile)
        return;
    volatile double sum = profile->mean_candela();
    for (int i = 0; i < 26; ++i)
        sum = sum + profile->candela(double(i % 3) - 1.0, double(i / 3 % 3) - 1.0, double(i / 9) - 1.0);
}

// For readers that take a path: writes each input to one scratch file of this process (made
// once, named after tag) and hands its path to read, with the engine's messages silenced.
template <class Read>
int read_through_scratch_file(const uint8_t* data, size_t size, const char* tag, Read read)
{
    static Quiet_messages quiet;
    static tvkMessages* previous = tvk_register_messages_class(&quiet);
    (void)previous;
    static const std::string path = [tag] {
        const char* folder = getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/fuzz-" + tag + "-XXXXXX";
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            abort();
        close(fd);
        return pattern;
    }();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    const bool written = size == 0 || fwrite(data, size, 1, file) == 1;
    fclose(file);
    if (written)
        read(path.c_str());
    return 0;
}

} // namespace tvk_fuzz
