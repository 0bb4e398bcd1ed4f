/*
 * Provides the engine scene, the message sink, the temporary folder and the two output drivers
 * that the output tests share. Each installer hands its driver a pointer to a log or image struct
 * owned by the test, so the results outlive the driver instance. The drivers write to that struct
 * under its mutex, while the stop status is an atomic read without it. open() must come before any
 * block, because it sets the stride and sizes the buffer the blocks are entered in.
 */
#include "output_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <new>

#include "defs/tvk_options.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output.h"
#include "api/tvk_engine.h"
#include "scene/tvk_scene.h"

// m_engine is declared before m_scene and so is set first. If the engine can't be created the
// scene stays null, and options() must then not be called.
Test_scene::Test_scene() : m_engine(tvk_init(0)), m_scene(m_engine ? m_engine->scene() : nullptr) {}

Test_scene::~Test_scene()
{
    // The scene comes from the engine, so its output is released before the engine exits.
    tvk_output_release(m_scene);
    tvk_exit(m_engine, 0);
}

tvkOptions& Test_scene::options() const
{
    return *m_scene->options();
}

// m_previous is the last member, so the mutex and the text list are already built when messages
// can start to arrive. Nested captures must end in reverse order to restore the right sink.
Warning_capture::Warning_capture() : m_previous(tvk_register_messages_class(this)) {}
Warning_capture::~Warning_capture()
{
    tvk_register_messages_class(m_previous);
}
void Warning_capture::warning(const char* text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_texts.emplace_back(text);
}
void Warning_capture::critical(const char* text)
{
    // warning() takes the lock. Taking it here as well would deadlock, as the mutex is not
    // recursive.
    warning(text);
}
std::vector<std::string> Warning_capture::texts() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_texts;
}
bool Warning_capture::contains(const std::string& part) const
{
    // Searches a copy, so the lock is not held during the search.
    for (const std::string& t : texts())
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

Scratch_dir::Scratch_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tvkoutput-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no scratch folder");
    m_path = pattern;
}
Scratch_dir::~Scratch_dir()
{
    std::error_code ignored;
    // Gives the owner full access again, in case a test took it away, so that the folder can be
    // emptied. The error code overloads keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_path, ignored);
}
std::vector<std::string> Scratch_dir::names() const
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
        out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

void Driver_log::call(const char* name)
{
    // The caller must hold the lock. The calls open, block, block, constant, block are kept as
    // open, block, constant, block.
    const bool another_block = !calls.empty() && calls.back() == "block" && std::string(name) == "block";
    if (!another_block)
        calls.emplace_back(name);
}
std::vector<std::string> Driver_log::calls_copy()
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

Recording_driver::~Recording_driver()
{
    std::lock_guard<std::mutex> guard(m_log->lock);
    ++m_log->instances_destroyed;
}

bool Recording_driver::open(tvkScene* scene, int width, int height, int, const char* name, int first_channel,
                            int channels)
{
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->call("open");
    // As real drivers do: block pixels are the options' floats per block pixel apart.
    m_log->stride = scene->options()->floats_per_block_pixel;
    m_log->width = width;
    m_log->height = height;
    m_log->first_channel = first_channel;
    m_log->channels = channels;
    // Keeps a null name apart from an empty one, since both give an empty title.
    m_log->title_null = name == nullptr;
    m_log->title = name ? name : "";
    // Coverage restarts with each open, whereas the error counters and the sets of numbers go on
    // adding up.
    m_log->coverage.assign(size_t(width) * size_t(height), 0);
    m_log->parameters[0] = down_sample;
    m_log->parameters[1] = animation_mode;
    m_log->parameters[2] = animation_end;
    return m_log->open_result;
}

void Recording_driver::end_frame(tvkScene*)
{
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->call("end_frame");
}

void Recording_driver::put_block(tvkImage_block* block)
{
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->call("block");
    m_log->block_numbers.insert(block->number());
    if (!m_log->constant_numbers.count(block->number()))
        ++m_log->blocks_before_their_constant;
    const float* p = block->pixels();
    for (int y = block->y; y < block->y + block->height; ++y)
        for (int x = block->x; x < block->x + block->width; ++x, p += m_log->stride) {
            if (x < 0 || y < 0 || x >= m_log->width || y >= m_log->height) {
                ++m_log->outside;
                // The loop header still advances p here, so p stays in step with x.
                continue;
            }
            // In an image 4 wide, pixel x=1, y=2 is entry 2*4+1 = 9.
            ++m_log->coverage[size_t(y) * size_t(m_log->width) + size_t(x)];
            if (p[0] != float(x) || p[1] != float(y))
                ++m_log->misplaced;
        }
}

void Recording_driver::put_constant_block(tvkImage_block* block)
{
    std::lock_guard<std::mutex> guard(m_log->lock);
    m_log->call("constant");
    ++m_log->constants;
    if (block->number() < 0)
        ++m_log->block_numbers_bad;
    m_log->constant_numbers.insert(block->number());
}

bool Recording_driver::query_stop(int* status)
{
    // Loaded once, so the value tested is the value reported. With 0 the caller's status is left
    // untouched.
    const int s = m_log->stop_status.load();
    if (s == 0)
        return false;
    *status = s;
    return true;
}

void* Recording_installer::create_instance(void*, void* memory)
{
    // Builds the driver in the caller's memory, which must hold instance_size() bytes.
    return memory ? new (memory) Recording_driver(m_log) : nullptr;
}

const tvkInstaller_parameter* Recording_installer::parameter_table() const
{
    // The rows follow the order of the driver's three int32_t fields; the row of type 0 closes the
    // table.
    static const tvkInstaller_parameter table[] = {
        {7, "down_sample", "downsample high resolution images"},
        {7, "animation_mode", "animation mode"},
        {7, "animation_end", "end animation mode"},
        {0, "", ""},
    };
    return table;
}

bool Image_capture_driver::open(tvkScene* scene, int width, int height, int, const char*, int, int)
{
    std::lock_guard<std::mutex> guard(m_image->lock);
    m_image->width = width;
    m_image->height = height;
    m_image->stride = scene->options()->floats_per_block_pixel;
    // NaN marks pixels no block reached. It never equals itself, so look for it with isnan.
    m_image->pixels.assign(size_t(width) * size_t(height) * size_t(m_image->stride), NAN);
    return true;
}

void Image_capture_driver::put_block(tvkImage_block* block)
{
    std::lock_guard<std::mutex> guard(m_image->lock);
    Captured_image& c = *m_image;
    ++c.blocks;
    const float* p = block->pixels();
    // Blocks must lie inside the opened image, as nothing is clipped here. With width 4 and stride
    // 4, pixel x=1, y=2 starts at float (2*4+1)*4 = 36.
    for (int y = block->y; y < block->y + block->height; ++y)
        for (int x = block->x; x < block->x + block->width; ++x, p += c.stride)
            std::copy(p, p + c.stride, c.pixels.begin() + (ptrdiff_t(y) * c.width + x) * c.stride);
}

void Image_capture_driver::put_constant_block(tvkImage_block*)
{
    std::lock_guard<std::mutex> guard(m_image->lock);
    // Constant blocks are only counted; their pixels are not copied.
    ++m_image->constant_blocks;
}

// Writes the status even when it is 0, unlike Recording_driver.
bool Image_capture_driver::query_stop(int* status)
{
    *status = m_image->stop_status.load();
    return *status != 0;
}

void* Image_capture_installer::create_instance(void*, void* memory)
{
    return memory ? new (memory) Image_capture_driver(m_image) : nullptr;
}

const tvkInstaller_parameter* Image_capture_installer::parameter_table() const
{
    static const tvkInstaller_parameter none[] = {{0, "", ""}};
    return none;
}
