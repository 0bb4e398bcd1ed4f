/*
 * Keeps a scene's declared and open outputs and carries pixels to them. open_all picks the
 * declarations, sets the options to the channels they need, opens the drivers and, for files,
 * textures or bloom, allocates one float frame of the whole image. Blocks go to drivers at once
 * through deliver and into the frame through frame_store; save_images writes from that frame.
 * Opening, closing and declaring hold m_lock exclusively, while pixel delivery, check_input and
 * save_images share it, so tile threads work side by side and no output disappears during a call.
 */
#include "output/tvk_output_set.h"
#include "output/tvk_output.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "defs/tvk_installer.h"
#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "image/tvk_image_cache.h"
#include "image/tvk_image_write.h"
#include "output/tvk_bloom.h"
#include "output/tvk_channel_layout.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output_declarations.h"
#include "output/tvk_output_driver.h"
#include "output/tvk_pixel_buffer.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_shader.h"
#include "scene/tvk_status.h"

namespace
{
bool same(const std::string& a, const char* b)
{
    return a == b;
}

bool is_file_type(const std::string& type)
{
    return same(type, "jpeg") || same(type, "png") || same(type, "tiff8") || same(type, "tiff") ||
           same(type, "exr");
}

// Whether a file type writes that data.
bool file_writes(const std::string& type, const std::string& data)
{
    if (same(data, "rgb") || same(data, "rgba"))
        return true;
    if (same(type, "exr"))
        return same(data, "z") || same(data, "n");
    int first = 0, last = 0;
    // PNG holds at most four channels: "f1-4" gives 4 - 1 = 3 and passes, "f1-5" gives 4 and is
    // refused.
    if (same(type, "png") && tvk_channel_range_parse(data.c_str(), &first, &last))
        return last - first < 4;
    return false;
}

// Accepts float, int and boolean entries of the matching size; a missing entry or another type
// gives the fallback. The bytes are copied out with memcpy, as a byte buffer promises no float
// alignment.
float float_parameter(const tvkOutput_declaration& d, const char* name, float fallback)
{
    const tvkParameter_entry* e = d.parameters.find(name);
    if (!e)
        return fallback;
    if (e->type == tvkFLOAT && e->bytes.size() == sizeof(float)) {
        float v;
        std::memcpy(&v, e->bytes.data(), sizeof v);
        return v;
    }
    if ((e->type == tvkINT || e->type == tvkBOOLEAN) && e->bytes.size() == sizeof(int32_t)) {
        int32_t v;
        std::memcpy(&v, e->bytes.data(), sizeof v);
        return float(v);
    }
    return fallback;
}

tvkOptions& options_of(tvkScene* scene)
{
    return *scene->options();
}
} // namespace

tvkOutput_set::tvkOutput_set(tvkScene* scene) : m_scene(scene) {}

tvkOutput_set::~tvkOutput_set()
{
    m_ending = true; // the scene's status may be gone already
    close_all();
}

// Reports the current size, zero included, so the scene's memory account also falls again after
// the frame is released.
void tvkOutput_set::report_frame_memory()
{
    if (!m_ending)
        tvk_memory_report(m_scene, this, tvkMEMORY_FRAME_BUFFERS, m_frame.size() * sizeof(float));
}

// ---- driver types and declarations ----

void tvkOutput_set::register_driver(const char* name, tvkInstaller* installer)
{
    if (!name || !*name)
        return;
    // Registration excludes readers, because open_all and driver_type look into the same map.
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (installer)
        m_driver_types[name] = installer;
    else
        m_driver_types.erase(name);
}

tvkInstaller* tvkOutput_set::driver_type(const char* name) const
{
    if (!name)
        return nullptr;
    std::shared_lock<std::shared_mutex> guard(m_lock);
    auto it = m_driver_types.find(name);
    return it == m_driver_types.end() ? nullptr : it->second;
}

// The caller must hold m_lock, since the driver map is read here. *kind may be unset when the
// answer is false. Built-in types are tested first, so a driver registered as "png" or "texture"
// is never chosen by that name.
bool tvkOutput_set::classify(const tvkOutput_declaration& d, Kind* kind, bool warn) const
{
    const char* problem = nullptr;
    if (d.name.empty()) {
        problem = "has no name";
    } else if (is_file_type(d.type)) {
        *kind = FILE;
        if (!file_writes(d.type, d.data))
            problem = "cannot write that data";
    } else if (same(d.type, "texture")) {
        *kind = TEXTURE;
        if (!same(d.data, "rgb") && !same(d.data, "rgba"))
            problem = "cannot write that data";
    } else if (same(d.type, "tvk_bloom")) {
        *kind = BLOOM;
    } else if (m_driver_types.count(d.type)) {
        *kind = DRIVER;
    } else {
        problem = "has an unknown type";
    }
    if (problem && warn)
        tvk_warning("Output \"%s\" of type \"%s\" with data \"%s\" %s\n", d.name.c_str(), d.type.c_str(),
                    d.data.c_str(), problem);
    return problem == nullptr;
}

bool tvkOutput_set::declare(const char* name, const char* type, const char* data)
{
    tvkOutput_declaration d;
    d.name = name ? name : "";
    d.type = type ? type : "";
    d.data = data ? data : "";
    std::unique_lock<std::shared_mutex> guard(m_lock);
    Kind kind;
    // A driver type must be registered before an output of that type is declared, or the
    // declaration is refused here.
    if (!classify(d, &kind, true))
        return false;
    m_declared.push_back(std::move(d));
    return true;
}

bool tvkOutput_set::declare_parameter(const char* name, int type, const void* value)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    if (m_declared.empty() || !name)
        return false;
    return m_declared.back().parameters.set(name, type, value);
}

tvkPixel_buffer* tvkOutput_set::keep_pixel_buffer(std::unique_ptr<tvkPixel_buffer> buffer)
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    m_pixel_buffers.push_back(std::move(buffer));
    // The vector holds unique_ptrs, so this address stays valid when the vector grows.
    return m_pixel_buffers.back().get();
}

tvkScene_api* tvkOutput_set::declaration_api()
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // Created on first request and then reused, so every caller shares one declaration state.
    if (!m_declaration_api)
        m_declaration_api = std::make_unique<tvkOutput_declarations>(m_scene);
    return m_declaration_api.get();
}

// ---- drivers ----

bool tvkOutput_set::create_driver(Output& o)
{
    // The subscript cannot insert an empty entry here: open_all has just classified the output as
    // DRIVER under the same lock.
    tvkInstaller* installer = m_driver_types[o.declaration.type];
    const int size = installer->instance_size();
    // An instance smaller than the base class cannot contain one, so such an installer is refused
    // before anything is allocated.
    if (size < int(sizeof(tvkOutput_driver)))
        return false;
    o.installer = installer;
    o.memory = tvk_malloc(size_t(size));
    std::memset(o.memory, 0, size_t(size));
    o.instance = installer->create_instance(nullptr, o.memory);
    if (!o.instance) {
        tvk_free(o.memory);
        o.memory = nullptr;
        return false;
    }
    // The installer works with the instance pointer and the engine with the base pointer. The two
    // may differ, so both are kept.
    o.driver = static_cast<tvkOutput_driver*>(installer->upcast(o.instance));
    // Only what the declaration gives: an undeclared parameter keeps the driver's own value.
    for (const tvkParameter_entry& e : o.declaration.parameters.entries()) {
        // Both locals give e.value room to build an array value in, so they have to live until
        // set_parameter returns.
        tvkArray array;
        std::vector<const char*> texts;
        const void* value = e.value(array, texts);
        // For a string the entry yields the address of the char pointer, while the installer is
        // given the pointer itself.
        if (e.type == tvkSTRING)
            value = *static_cast<const char* const*>(value);
        if (!installer->set_parameter(o.instance, e.name.c_str(), e.type, value))
            tvk_warning("Output \"%s\" has no parameter \"%s\" of that type, ignored\n",
                        o.declaration.name.c_str(), e.name.c_str());
    }
    return true;
}

bool tvkOutput_set::open_driver(Output& o)
{
    const char* title = o.declaration.name.empty() ? nullptr : o.declaration.name.c_str();
    const int channels = same(o.declaration.data, "rgba") ? 4 : 3;
    // Drivers show colour from float 0. Data "rgba" asks for four channels and anything else for
    // three. The result also goes into frame_open, which decides whether blocks and end_frame
    // reach the driver.
    o.frame_open = o.driver->open(m_scene, m_width, m_height, 0, title, 0, channels);
    if (!o.frame_open)
        tvk_warning("Cannot initialize output driver \"%s\"\n", o.declaration.type.c_str());
    return o.frame_open;
}

void tvkOutput_set::destroy_driver(Output& o)
{
    // A null driver means never built or already destroyed, so a repeated call does nothing.
    if (!o.driver)
        return;
    // The order matters: the installer releases the instance while it still exists, the destructor
    // is then called by hand because the memory came from tvk_malloc, and the memory goes last.
    o.installer->release_instance(o.instance);
    o.driver->~tvkOutput_driver();
    tvk_free(o.memory);
    o.memory = o.instance = nullptr;
    o.driver = nullptr;
}

void tvkOutput_set::end_frames()
{
    for (Output& o : m_open)
        if (o.driver && o.frame_open) {
            o.driver->end_frame(m_scene);
            // Clearing the flag gives each opened frame one end_frame, even when exit follows end.
            o.frame_open = false;
        }
}

void tvkOutput_set::close_all()
{
    // Takes the lock itself and the mutex is not recursive, so callers must not hold it; init and
    // exit call this before they lock.
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // Frames end before the drivers are destroyed, so each driver sees its end_frame first.
    end_frames();
    for (Output& o : m_open)
        destroy_driver(o);
    m_open.clear();
    m_frame.clear();
    // clear() alone keeps the capacity; this asks for the memory back.
    m_frame.shrink_to_fit();
    report_frame_memory();
    m_tiles.exit();
}

// ---- lifecycle ----

void tvkOutput_set::open_all()
{
    tvkOptions& opt = options_of(m_scene);
    const uint32_t flags = opt.output_flags;
    const bool program = (flags & 0x4) != 0;
    const std::vector<tvkOutput_declaration>* source = nullptr;
    if (program)
        source = &m_declared;
    else if (flags & 0x2)
        source = &m_scene->outputs;
    m_width = std::max(opt.width, 1);
    m_height = std::max(opt.height, 1);
    m_files_dropped = false;

    bool alpha = false, depth = false, normals = false;
    int extra = 0;
    // The conditional makes a temporary copy that lives for the whole loop. With no source the
    // copy is empty and nothing opens.
    for (const tvkOutput_declaration& d : source ? *source : std::vector<tvkOutput_declaration>{}) {
        Output o;
        o.declaration = d;
        // Scene files come from outside: a bad declaration there is skipped, not fatal.
        if (!classify(d, &o.kind, !program))
            continue;
        if ((flags & 0x40) && o.kind != DRIVER)
            continue;
        if (o.kind == BLOOM && program && !(flags & 0x8))
            continue;
        int first = 0, last = 0;
        // A JPEG never carries alpha, so it does not ask for it.
        if (o.kind == TEXTURE || (same(d.data, "rgba") && !same(d.type, "jpeg")))
            alpha = true;
        if (o.kind == FILE && same(d.data, "z"))
            depth = true;
        if (o.kind == FILE && same(d.data, "n"))
            normals = true;
        // The highest channel read sets the count, because channels are rendered from the first
        // on: "f5-7" needs seven, not three.
        if (o.kind == FILE && tvk_channel_range_parse(d.data.c_str(), &first, &last))
            extra = std::max(extra, last);
        m_open.push_back(std::move(o));
    }

    // The render produces what the opened outputs need: colour always, alpha, depth,
    // normals and pixel-buffer channels only when an output takes them. The shading
    // triples (0x10 … 0x80) stay as the program set them.
    tvkCamera* camera = tvk_camera_get(m_scene);
    const auto* buffer = camera ? static_cast<const tvkPixel_buffer*>(camera->pixel_buffer) : nullptr;
    // A buffer the program has stored in the camera wins; the scene's own is built only when that
    // slot is empty and a pass needs channels.
    if (camera && !buffer && extra > 0)
        buffer = switch_on_scene_pixel_buffer(*camera);
    // The buffer may define more channels than the outputs read, and pixels need room for all of
    // them.
    if (buffer && buffer->valid())
        extra = std::max(extra, buffer->channel_count());
    opt.depth_requested = depth ? 1 : 0;
    opt.normals_requested = normals ? 1 : 0;
    opt.extra_channels = extra;
    // Bits 0x10 to 0x80 survive and the rest is rebuilt. An old mask of 0x21 with alpha and extra
    // channels becomes 0x20 + 0x1 + 0x2 + 0x100 = 0x123.
    opt.output_mask = (opt.output_mask & 0xF0u) | 0x1u | (alpha ? 0x2u : 0u) | (extra > 0 ? 0x100u : 0u);
    tvk_options_update(&opt);
    // Samplers render one plain colour output, or every kind of the mask per sample.
    opt.output_count = std::popcount(opt.output_mask);
    // Read after the update and then kept: the frame's size and every offset into it use this one
    // value until the outputs are opened anew.
    m_channels = opt.channel_count;
    m_number_limit = block_number_limit();

    // Drivers open once the options say what a block pixel holds: they read it at open.
    for (Output& o : m_open) {
        if (o.kind != DRIVER)
            continue;
        // A driver that was built but fails to open is destroyed at once; either failure leaves
        // driver null for the removal below.
        if (!create_driver(o))
            tvk_warning("Cannot initialize output driver \"%s\"\n", o.declaration.type.c_str());
        else if (!open_driver(o))
            destroy_driver(o);
    }
    // From here on an open DRIVER entry has an instance behind it.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [](const Output& o) { return o.kind == DRIVER && !o.driver; }),
                 m_open.end());

    const bool needs_frame =
        std::any_of(m_open.begin(), m_open.end(), [](const Output& o) { return o.kind != DRIVER; });
    m_frame.clear();
    if (needs_frame) {
        try {
            // The factors are widened before multiplying, so a large image cannot overflow int. An
            // image of 640 x 480 with 4 channels takes 1,228,800 floats.
            m_frame.assign(size_t(m_width) * size_t(m_height) * size_t(m_channels), 0.0f);
        } catch (const std::bad_alloc&) {
            tvk_warning("Not enough memory for a %d x %d image; no files will be written\n", m_width,
                        m_height);
            // Rendering goes on for the drivers alone, and this flag later makes save_images
            // answer false.
            m_files_dropped = true;
            m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                        [](const Output& o) { return o.kind != DRIVER; }),
                         m_open.end());
        }
    }
    report_frame_memory();
}

tvkPixel_buffer* tvkOutput_set::switch_on_scene_pixel_buffer(tvkCamera& camera)
{
    // Job scenes carry the pixel buffer as the camera's "pixel" shader; pass outputs that
    // read its channels switch it on as the program does with the declared one.
    const tvkShader* shader = camera.pixel;
    // Any other "pixel" shader leaves the camera untouched, and the passes then read as zero.
    if (!shader || std::strcmp(shader->type_name(), "pixel_buffer") != 0)
        return nullptr;
    auto buffer = std::make_unique<tvkPixel_buffer>();
    const int clown = shader->parameter_index("clown_material");
    const int layers = shader->parameter_index("render_layers");
    const char* const* clown_text =
        clown >= 0 ? static_cast<const char* const*>(shader->value(clown)) : nullptr;
    // An absent, null or empty text means no clown setting and is not an error; only a text that
    // fails to parse warns.
    if (clown_text && *clown_text && **clown_text && !buffer->set_clown(*clown_text))
        tvk_warning("Pixel buffer: bad channel range \"%s\" for \"clown_material\"\n", *clown_text);
    if (layers >= 0) {
        const auto* array = static_cast<const tvkArray*>(shader->value(layers));
        std::vector<std::string> texts;
        for (int32_t i = 0; array && array->data && i < array->count; ++i) {
            const char* text = static_cast<char* const*>(array->data)[i];
            texts.emplace_back(text ? text : "");
        }
        // Called even for an empty list, since the parameter exists; a shader without the
        // parameter skips this step.
        if (!buffer->set_layers(texts))
            tvk_warning("Pixel buffer: bad channel range in \"render_layers\"\n");
    }
    // Added directly instead of through keep_pixel_buffer, which would lock m_lock again while
    // open_all runs under it.
    m_pixel_buffers.push_back(std::move(buffer));
    // Storing the pointer in the camera also means that the next opening finds a buffer there and
    // does not build a second one.
    camera.pixel_buffer = m_pixel_buffers.back().get();
    return m_pixel_buffers.back().get();
}

int32_t tvkOutput_set::block_number_limit() const
{
    // At 640 x 480 with 32-pixel blocks this gives (20 + 2) * (15 + 2) = 374. The spare two per
    // axis cover partial tiles at the edges, and 64-bit arithmetic with the clamp keeps the result
    // within int32_t.
    const int64_t tile = std::max(options_of(m_scene).block_size, 1);
    const int64_t limit = (m_width / tile + 2) * (m_height / tile + 2);
    return int32_t(std::min<int64_t>(limit, INT32_MAX));
}

bool tvkOutput_set::init()
{
    // Old outputs are closed before the options are read and changed for the new ones; close_all
    // has dropped its lock again when the next line takes it.
    close_all();
    std::unique_lock<std::shared_mutex> guard(m_lock);
    open_all();
    return !m_open.empty();
}

bool tvkOutput_set::begin()
{
    {
        // The inner scope frees the lock before init() is reached below, because close_all takes
        // it again.
        std::unique_lock<std::shared_mutex> guard(m_lock);
        if (!m_open.empty()) {
            // A frame left open is ended first, so a driver never gets two open calls without an
            // end_frame between them.
            end_frames();
            // Only the size and what follows from it are read anew. The choice of outputs, the
            // mask and m_channels stay as open_all left them, so a change to those needs init.
            m_width = std::max(options_of(m_scene).width, 1);
            m_height = std::max(options_of(m_scene).height, 1);
            m_number_limit = block_number_limit();
            for (Output& o : m_open)
                if (o.driver && !open_driver(o))
                    destroy_driver(o);
            m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                        [](const Output& o) { return o.kind == DRIVER && !o.driver; }),
                         m_open.end());
            // A new frame starts from black in the files' frame.
            if (std::any_of(m_open.begin(), m_open.end(), [](const Output& o) { return o.kind != DRIVER; }))
                m_frame.assign(size_t(m_width) * size_t(m_height) * size_t(m_channels), 0.0f);
            report_frame_memory();
            return true;
        }
    }
    return init();
}

void tvkOutput_set::end()
{
    std::unique_lock<std::shared_mutex> guard(m_lock);
    end_frames();
}

void tvkOutput_set::exit()
{
    close_all();
    std::unique_lock<std::shared_mutex> guard(m_lock);
    // Declarations go only on exit, so init can reopen the same ones for further images; after
    // exit a program has to declare again.
    m_declared.clear();
}

int tvkOutput_set::open_count() const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return int(m_open.size());
}

bool tvkOutput_set::files_dropped() const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_files_dropped;
}

int tvkOutput_set::driver_count() const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return int(
        std::count_if(m_open.begin(), m_open.end(), [](const Output& o) { return o.driver != nullptr; }));
}

int tvkOutput_set::check_input()
{
    // A shared lock lets render threads ask while others deliver blocks, so query_stop can run at
    // the same time as put_block on one driver.
    std::shared_lock<std::shared_mutex> guard(m_lock);
    // Every driver answers, also between the frames of an animation.
    for (Output& o : m_open) {
        if (!o.driver)
            continue;
        // The first driver that answers true decides and later ones are not asked. Any status
        // other than save-and-stop counts as an abort, even the initial 0 if the driver leaves it
        // alone.
        int status = 0;
        if (o.driver->query_stop(&status))
            return status == tvkOUTPUT_SAVE_AND_STOP ? tvkOUTPUT_SAVE_AND_STOP : tvkOUTPUT_ABORT;
    }
    return tvkOUTPUT_NO_EVENT;
}

// ---- pixels ----

void tvkOutput_set::frame_store(const tvkImage_block* block, int stride)
{
    // The frame is empty when only drivers are open, and there is then nothing to store.
    if (m_frame.empty())
        return;
    // Clips to the image. A 32-wide block at x = -8 fills columns 0 to 23, and the source index x
    // - block->x then starts at its column 8.
    const int x0 = std::max(block->x, 0), x1 = std::min(block->x + block->width, m_width);
    const int y0 = std::max(block->y, 0), y1 = std::min(block->y + block->height, m_height);
    // With a stride unlike the frame's, only the channels both have are copied; further frame
    // channels keep their values.
    const int n = std::min(stride, m_channels);
    for (int y = y0; y < y1; ++y) {
        // Blocks count rows from the top and the frame from the bottom, so in a 480-row image row
        // 0 is stored as row 479. Tile threads write here under a shared lock, which works as long
        // as their blocks do not overlap.
        float* row = m_frame.data() + size_t(m_height - 1 - y) * size_t(m_width) * size_t(m_channels);
        for (int x = x0; x < x1; ++x) {
            const float* from =
                block->pixels() +
                (size_t(y - block->y) * size_t(block->width) + size_t(x - block->x)) * size_t(stride);
            std::copy(from, from + n, row + size_t(x) * size_t(m_channels));
        }
    }
}

// Hands a block to each driver with an open frame, passing the caller's own block where possible
// and a clipped or renumbered copy otherwise. The caller holds m_lock, and the block needs its
// number 24 bytes in front, as number() reads it from there.
void tvkOutput_set::deliver(tvkImage_block* block, int stride, bool constant, bool add)
{
    const bool inside = block->x >= 0 && block->y >= 0 && block->width >= 0 && block->height >= 0 &&
                        block->x + block->width <= m_width && block->y + block->height <= m_height;
    // Drivers size per-block caches by the image and tile size they opened with; a number
    // beyond that goes to them as no number.
    const bool numbered = block->number() < m_number_limit;
    // Without a copy the drivers get the caller's memory itself. A negative number is below the
    // limit too, so it alone does not force a copy.
    tvkImage_block* shown = block;
    if (!inside || !numbered) {
        // Drivers do not clip: hand them only the part inside the image they opened.
        const int x0 = std::max(block->x, 0), x1 = std::min(block->x + block->width, m_width);
        const int y0 = std::max(block->y, 0), y1 = std::min(block->y + block->height, m_height);
        // A block wholly outside the image has no part to show, and leaving here also keeps the
        // sizes below from going negative.
        if (x1 <= x0 || y1 <= y0)
            return;
        const size_t floats = constant ? size_t(stride) : size_t(x1 - x0) * size_t(y1 - y0) * size_t(stride);
        // The copy keeps a usable number, so a clipped edge tile still matches the driver's cache
        // entry for it.
        shown = tvk_image_block_alloc(x0, y0, x1 - x0, y1 - y0, floats, numbered ? block->number() : -1);
        if (constant) {
            std::copy(block->pixels(), block->pixels() + stride, shown->pixels());
        } else {
            // Rows are copied one at a time because the source row is as wide as the full block
            // and the target row only as wide as the visible part.
            for (int y = y0; y < y1; ++y) {
                const float* from =
                    block->pixels() +
                    (size_t(y - block->y) * size_t(block->width) + size_t(x0 - block->x)) * size_t(stride);
                std::copy(from, from + size_t(x1 - x0) * size_t(stride),
                          shown->pixels() + size_t(y - y0) * size_t(x1 - x0) * size_t(stride));
            }
        }
    }
    for (Output& o : m_open) {
        // Between frames a driver still exists but its frame is closed, so blocks arriving then
        // pass it by.
        if (!o.driver || !o.frame_open)
            continue;
        if (constant)
            o.driver->put_constant_block(shown);
        else if (add)
            o.driver->add_block(shown);
        else
            o.driver->put_block(shown);
    }
    // Only the copy is freed, as the original belongs to the caller. A driver must therefore not
    // keep the pointer after its call returns.
    if (shown != block)
        tvk_image_block_free(shown);
}

void tvkOutput_set::put_block(tvkImage_block* block, int stride, bool constant)
{
    if (!block || stride < 1)
        return;
    std::shared_lock<std::shared_mutex> guard(m_lock);
    deliver(block, stride, constant, false);
    // Preview values stay out of the frame: a constant block holds one pixel, and frame_store
    // would read a full rectangle of them.
    if (!constant)
        frame_store(block, stride);
}

void tvkOutput_set::put_frame(const tvkImage_frame* frame, bool final_pixels)
{
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    std::shared_lock<std::shared_mutex> guard(m_lock);
    // The frame carries no channel count of its own, so its floats must be packed by the options'
    // channels_per_pixel.
    const int stride = std::max(options_of(m_scene).channels_per_pixel, 1);
    // Strips of rows keep the copy small for large images.
    const int strip = 64;
    const size_t row_floats = size_t(frame->width) * size_t(stride);
    for (int y = 0; y < frame->height; y += strip) {
        // The last strip takes what is left: 150 rows go out as 64, 64 and 22.
        const int rows = std::min(strip, frame->height - y);
        // Drivers need a mutable block with a number in front, and a tvkImage_frame has neither,
        // hence the copy. The number is left at its default of -1.
        tvkImage_block* block = tvk_image_block_alloc(0, y, frame->width, rows, row_floats * size_t(rows));
        std::copy(frame->pixels() + size_t(y) * row_floats, frame->pixels() + size_t(y + rows) * row_floats,
                  block->pixels());
        // The last argument selects add_block rather than put_block on the drivers.
        deliver(block, stride, false, true);
        if (final_pixels)
            frame_store(block, stride);
        tvk_image_block_free(block);
    }
}

// ---- files ----

namespace
{
// The floats a file output writes, bottom row first, and the data name the writer takes.
struct File_pixels {
    std::vector<float> data;
    int channels = 0;
    std::string writer_data;
    bool tone = true; // gain and gamma apply (colour), not for pass channels
};

File_pixels extract(const std::string& data, const std::vector<float>& frame, int width, int height,
                    int stride, const tvkChannel_layout& l)
{
    File_pixels out;
    // These two lists run in parallel, with one entry per channel written: where to read it, and
    // the value to use when it was not rendered.
    std::vector<int> sources; // channel index in the frame, -1 = constant
    std::vector<float> constants;
    auto add = [&](int channel, float constant) {
        sources.push_back(channel);
        constants.push_back(constant);
    };
    int first = 0, last = 0;
    if (data == "rgb" || data == "rgba") {
        // Missing alpha becomes 1, so an "rgba" file from a render without alpha is opaque; the
        // other missing channels become 0.
        for (int c = 0; c < 3; ++c)
            add(c, 0.0f);
        if (data == "rgba")
            add(l.alpha, 1.0f);
        out.writer_data = data;
    } else if (data == "z") {
        add(l.depth, 0.0f);
        out.writer_data = data;
        out.tone = false;
    } else if (data == "n") {
        for (int c = 0; c < 3; ++c)
            add(l.normal < 0 ? -1 : l.normal + c, 0.0f);
        out.writer_data = data;
        out.tone = false;
    } else if (tvk_channel_range_parse(data.c_str(), &first, &last)) {
        const int count = last - first + 1;
        // For "f5-6" the count is 2, so three sources all point at index 4 and the file is grey.
        // "f5-8" takes indices 4 to 7, which with extra at 4 are frame channels 8 to 11.
        for (int c = 0; c < std::max(count, 3); ++c) {
            // One or two channels are shown as grey from the first.
            const int index = first - 1 + (count >= 3 ? c : std::min(c, 0));
            const int channel = l.extra < 0 ? -1 : l.extra + index;
            // A channel beyond the rendered pixel is written as 0 instead of being read from the
            // neighbouring pixel.
            add(channel < stride ? channel : -1, 0.0f);
        }
        out.writer_data = sources.size() == 4 ? "rgba" : "rgb";
        out.tone = false;
    }
    // Data that matched none of the forms leaves no sources, so the result has zero channels and
    // no floats.
    out.channels = int(sources.size());
    out.data.resize(size_t(width) * size_t(height) * sources.size());
    const size_t pixels = size_t(width) * size_t(height);
    // Pixels keep the frame's order, which already starts at the bottom row, so no flip is needed
    // here.
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < sources.size(); ++c)
            out.data[i * sources.size() + c] = sources[c] >= 0 && sources[c] < stride
                                                   ? frame[i * size_t(stride) + size_t(sources[c])]
                                                   : constants[c];
    return out;
}
} // namespace

bool tvkOutput_set::write_file(const Output& o, const std::vector<float>& frame,
                               const tvkChannel_layout& layout)
{
    File_pixels p = extract(o.declaration.data, frame, m_width, m_height, m_channels, layout);
    tvkFloat_pixels pixels;
    pixels.data = p.data.data();
    pixels.width = m_width;
    pixels.height = m_height;
    pixels.channels = p.channels;
    tvkImage_write_options w;
    // Pass data such as depth and normals skips the scene's gain and gamma and keeps the writer's
    // default options, so its values are not shifted like colours.
    if (p.tone) {
        w.gain = options_of(m_scene).gain;
        w.gamma = options_of(m_scene).gamma;
    }
    return tvk_image_write(o.declaration.name.c_str(), o.declaration.type.c_str(), p.writer_data.c_str(),
                           pixels, w);
}

bool tvkOutput_set::write_texture(const Output& o, const std::vector<float>& frame,
                                  const tvkChannel_layout& layout)
{
    if (!m_cache) {
        tvk_warning("No image cache for the texture output \"%s\"\n", o.declaration.name.c_str());
        return false;
    }
    // Textures are stored as four channels even when declared "rgb"; open_all asks for alpha for
    // each texture, so the real values are there.
    File_pixels p = extract("rgba", frame, m_width, m_height, m_channels, layout);
    auto image = std::make_unique<tvkImage>(m_width, m_height, 4, tvkPIXEL_FLOAT);
    // The sizes agree because the image is made with four float channels, just as "rgba" extracts
    // them.
    std::memcpy(image->data, p.data.data(), p.data.size() * sizeof(float));
    m_cache->add(o.declaration.name, std::move(image));
    return true;
}

bool tvkOutput_set::save_images()
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    bool ok = !m_files_dropped; // files the image had no memory for were not written
    // Here and below the call stands before `&& ok`, so one failure does not keep the remaining
    // outputs from being saved.
    for (const Output& o : m_open)
        if (o.kind == DRIVER && o.driver)
            ok = o.driver->save_image(m_scene) && ok;
    // Without a frame there are no files or textures to write, and the drivers' answers, with any
    // dropped files, are the result.
    if (m_frame.empty())
        return ok;
    const tvkChannel_layout layout = tvk_output_channel_layout(options_of(m_scene));
    // Colour and alpha sit at the front whatever else a pixel carries; the pass channels
    // are only where the layout says when it matches what was rendered.
    const bool passes_placed = layout.count == m_channels;
    // Post effects act on a copy, so saving twice never applies them twice.
    const std::vector<float>* source = &m_frame;
    std::vector<float> effected;
    for (const Output& o : m_open) {
        if (o.kind != BLOOM)
            continue;
        // The frame is copied once, at the first bloom; further blooms work on the same copy, so
        // their effects add up in declaration order.
        if (effected.empty())
            effected = m_frame;
        tvkBloom_settings s;
        // The struct's defaults serve as fallbacks: a bloom without an "intensity" gets 0 and
        // spreads no light.
        s.radius = float_parameter(o.declaration, "radius", s.radius);
        s.intensity = float_parameter(o.declaration, "intensity", s.intensity);
        s.vignetting = float_parameter(o.declaration, "vignetting_intensity", s.vignetting);
        tvk_bloom_apply(effected.data(), m_width, m_height, m_channels, s);
        // All files and textures read this copy from now on, whether they were declared before or
        // after the bloom.
        source = &effected;
    }
    for (const Output& o : m_open) {
        const bool colour = same(o.declaration.data, "rgb") || same(o.declaration.data, "rgba");
        // Only passes are refused on a mismatch, since their offsets come from the layout.
        // Textures are not tested, as they hold colour and alpha whatever their data says.
        if (o.kind == FILE && !colour && !passes_placed) {
            tvk_warning("Pass \"%s\" not written: its channels do not match the rendered pixels\n",
                        o.declaration.name.c_str());
            ok = false;
        } else if (o.kind == FILE) {
            ok = write_file(o, *source, layout) && ok;
        }
        if (o.kind == TEXTURE)
            ok = write_texture(o, *source, layout) && ok;
    }
    return ok;
}

// ---- per scene ----

bool tvk_output_type_is_file(const char* type)
{
    return type && is_file_type(type);
}

// Attaches one set per scene on first use and returns the same one afterwards; it lasts until
// tvk_output_release or the scene itself lets it go.
tvkOutput_set* tvk_output_set_of(tvkScene* scene)
{
    if (!scene)
        return nullptr;
    return &scene->attach_once<tvkOutput_set>(
        [](tvkScene* owner) { return std::make_unique<tvkOutput_set>(owner); });
}

// The detached set is destroyed as this function returns, and its destructor ends open frames and
// destroys the drivers. A later tvk_output_set_of call would attach a fresh, empty set.
void tvk_output_release(tvkScene* scene)
{
    if (!scene)
        return;
    // Closed outside the scene's attachment lock: drivers may call back into the engine.
    std::unique_ptr<tvkOutput_set> set = scene->detach<tvkOutput_set>();
}
