/*
 * Runs scene reads, set-up and option changes for one engine's scene, which it looks up through
 * the engine rather than storing. Parsing and importing share read_into_scene: a builder made on
 * first use receives the source's calls, and the outcome decides whether the new group is kept,
 * merged into the last import or removed. After reading, setup prepares the scene for tracing and
 * update refits it when things move. The flag word is held here and copied to the builder, so it
 * can be set before a builder exists.
 */
#include "api/tvk_render.h"

#include <algorithm>
#include <cstring>

#include "defs/tvk_options.h"
#include "language/tvk_scene_reader.h"
#include "output/tvk_output.h"
#include "render/tvk_render_state.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_threads.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_update.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_builder.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{

bool stop_requested(void* scene)
{
    // The cast relies on read_source having put the scene itself into stop_data.
    return tvk_stop_requested(static_cast<tvkScene*>(scene));
}

// Reads the file by name, or the stream when given, through the builder.
bool read_source(tvkScene_builder* b, tvkScene* s, const char* name, FILE* stream)
{
    tvkScene_read_options options;
    options.stop_requested = stop_requested;
    options.stop_data = s;
    // With a stream a null name becomes an empty string. Without one the name is passed on as it
    // is, so callers must supply it, as parse and read do.
    return stream ? tvk_scene_read_stream(b, stream, name ? name : "", options)
                  : tvk_scene_read_file(b, name, options);
}

} // namespace

tvkRender::tvkRender(tvkEngine* engine) : m_engine(engine)
{
    m_threads = tvk_hardware_threads();
}

// Defined here because the header only forward-declares the builder, and destroying its unique_ptr
// needs the complete type.
tvkRender::~tvkRender() = default;

bool tvkRender::accept_version(int version, const char*)
{
    // Only an exact match passes; success also clears the error of an earlier refusal.
    if (version == kInterfaceVersion) {
        m_error.clear();
        return true;
    }
    m_error = "Incorrect tvkrender version";
    return false;
}

const char* tvkRender::error_text() const
{
    return m_error.empty() ? nullptr : m_error.c_str();
}

tvkScene* tvkRender::scene() const
{
    return m_engine ? m_engine->scene() : nullptr;
}

tvkOptions* tvkRender::options() const
{
    return scene() ? scene()->options() : nullptr;
}

void tvkRender::set_scene_path(const char* path)
{
    m_scene_path = path ? path : "";
}

namespace
{

// The first length characters of name (all when negative) without a scene extension.
std::string base_of(const char* name, int length)
{
    if (!name)
        return {};
    // The length is capped at the end of the string, so a count that is too large cannot read past
    // it. For "shot.tsk", length 4 gives "shot" directly, while -1 takes all eight characters and
    // leaves the extension to the loop below.
    std::string text(name, length >= 0 ? std::min<size_t>(static_cast<size_t>(length), std::strlen(name))
                                       : std::strlen(name));
    for (const char* ext : {".bip", ".tsk", ".tesk"}) {
        const size_t n = std::strlen(ext);
        // At most one extension goes: "a.tsk.bip" becomes "a.tsk".
        if (text.size() >= n && text.compare(text.size() - n, n, ext) == 0) {
            text.resize(text.size() - n);
            break;
        }
    }
    return text;
}

} // namespace

void tvkRender::set_name(const char* name, int length)
{
    m_name = base_of(name, length);
}

void tvkRender::set_base_name(const char* name, int length)
{
    m_base_name = base_of(name, length);
}

void tvkRender::take_path_options(const char*) {}

bool tvkRender::read_into_scene(const char* name, bool is_parse,
                                const std::function<bool(tvkScene_builder*)>& source)
{
    tvkScene* s = scene();
    if (!s)
        return false;
    m_scene_error.clear();
    tvkScene_builder* b = scene_builder();
    tvkGroup* target = nullptr;
    // Kept before s->last_import is overwritten, so that a failed read or an update can put it
    // back.
    tvkGroup* previous_import = s->last_import;
    const bool programmatic = (b->flags_word() & tvkBUILD_PROGRAMMATIC) != 0;
    // An update reads into a group of its own first, then merges it into the last import.
    const bool update =
        !is_parse && !programmatic && previous_import && (b->flags_word() & tvkBUILD_UPDATE_GEOMETRY) != 0;
    if (!is_parse && !programmatic) {
        const char* slash = name ? std::strrchr(name, '/') : nullptr;
        // The group is named after the last path component, so "models/car.tsk" gives "car.tsk"; a
        // stream without a name gives "import".
        target = tvk_group_add(s->root(), slash ? slash + 1 : (name ? name : "import"));
        s->last_import = target;
    }
    // A scene's own output declarations replace those of the scene parsed before.
    if (is_parse)
        s->outputs.clear();
    // The target is null for a parse and for programmatic building, which get no import group.
    b->begin_read(target);
    const bool ok = source(b);
    // Taken before the result is tested, so a read that succeeded after recovering from errors
    // still leaves its text.
    if (const char* error = tvk_error_get())
        m_scene_error = error;
    if (!ok) {
        b->fail(1);
        // A failed import takes its partly filled group out again, and the earlier import becomes
        // the last one once more.
        if (target) {
            if (target->holding_item)
                s->destroy(target->holding_item);
            s->last_import = previous_import;
        }
        s->update_locations();
        return false;
    }
    b->close();
    if (update) {
        // The new group is only a temporary source here: its parts go into the previous import,
        // then its item is destroyed.
        tvk_group_update_in_place(s, previous_import, target);
        s->destroy(target->holding_item);
        s->last_import = previous_import;
    }
    return true;
}

bool tvkRender::parse()
{
    if (m_scene_path.empty()) {
        m_scene_error = "no scene path";
        return false;
    }
    const char* path = m_scene_path.c_str();
    return read_into_scene(path, true,
                           [&](tvkScene_builder* b) { return read_source(b, scene(), path, nullptr); });
}

const char* tvkRender::scene_error_text() const
{
    return m_scene_error.empty() ? nullptr : m_scene_error.c_str();
}

bool tvkRender::read(const char* name, FILE* stream)
{
    if (!name && !stream)
        return false;
    return read_into_scene(name, false,
                           [&](tvkScene_builder* b) { return read_source(b, scene(), name, stream); });
}

bool tvkRender::read_from(const char* name, const std::function<bool(tvkScene_api*)>& source)
{
    return read_into_scene(name, false, [&](tvkScene_builder* b) { return source(b); });
}

// Returns 0 on success and 1 when there is no scene or preparation fails, the reverse of the bool
// methods. New geometry and shader initialisation come before tvk_render_prepare, which builds the
// tracing data.
int tvkRender::setup(int)
{
    tvkScene* s = scene();
    if (!s)
        return 1;
    tvk_group_update_new_geometry(s, nullptr);
    tvk_call_init_shaders(s, -1);
    // Builds what tracing needs: acceleration, light lists, materials, camera.
    return tvk_render_prepare(s) ? 0 : 1;
}

bool tvkRender::initialise(int, int, int)
{
    m_initialised = true;
    return true;
}

void tvkRender::close(int)
{
    release_builder();
    m_initialised = false;
}

void tvkRender::update(int value)
{
    // Either bit is enough, and other bits have no effect. Locations are brought up to date before
    // the refit.
    if ((value & (tvkUPDATE_VISIBILITY | tvkUPDATE_GEOMETRY)) && scene()) {
        scene()->update_locations();
        tvk_render_refit(scene()); // only when the scene was set up for tracing
    }
}

void tvkRender::set_thread_count(int threads)
{
    // Zero or a negative count leaves the present setting alone.
    if (threads <= 0)
        return;
    m_threads = threads;
    if (tvkScene* s = scene()) {
        s->set_render_threads(threads);
        s->status().resize_slots(threads);
    }
}

void tvkRender::set_debug_memory(bool on)
{
    // Warns only on the change from off to on, not on repeated calls.
    if (on && !m_debug_memory)
        tvk_warning("Debug memory\n");
    m_debug_memory = on;
}

void tvkRender::add_no_load_module(const char* name)
{
    tvkScene* s = scene();
    if (!s || !name)
        return;
    auto& list = s->no_load_modules;
    if (std::find(list.begin(), list.end(), std::string(name)) == list.end())
        list.emplace_back(name);
}

bool tvkRender::load_module(const char*)
{
    return true; // built-in stand-ins only; nothing is loaded from disk
}

bool tvkRender::init_modules()
{
    return true;
}

void tvkRender::set_flags(int value, int mask)
{
    // Only bits in the mask change: flags 5 with value 2 and mask 3 become 6. m_flags is written
    // first because scene_builder may create the builder, which starts from it.
    m_flags = (m_flags & ~mask) | (value & mask);
    scene_builder()->set_flags_word(value, mask);
}

tvkShader* tvkRender::create_shader(const char* type_name)
{
    tvkShader* shader = tvk_shader_create(scene(), type_name);
    if (!shader)
        tvk_warning("Cannot find shader \"%s\"\n", type_name ? type_name : "");
    return shader;
}

tvkScene_api* tvkRender::declaration_api()
{
    // Outputs and the pixel buffer are declared to the scene's outputs.
    if (tvkScene_api* outputs = tvk_output_declaration_api(scene()))
        return outputs;
    // Without scene outputs the caller still gets an object, made once and owned here.
    if (!m_declarations)
        m_declarations = std::make_unique<tvkScene_api>();
    return m_declarations.get();
}

tvkScene_api* tvkRender::builder()
{
    return scene_builder();
}

tvkScene_builder* tvkRender::scene_builder()
{
    if (!m_builder) {
        m_builder = std::make_unique<tvkScene_builder>(scene());
        // The mask -1 copies the whole flag word, including bits set earlier. Opening a read
        // without a target group lets callers of builder() start at once.
        m_builder->set_flags_word(m_flags, -1);
        m_builder->begin_read(nullptr);
    }
    return m_builder.get();
}

void tvkRender::release_builder()
{
    // The builder is closed but not destroyed, so the next scene_builder call returns the same
    // object.
    if (m_builder)
        m_builder->close();
}

void tvk_render_update(tvkScene* scene)
{
    if (tvkRender* render = tvk_get_scene_render(scene))
        render->options_changed();
}
