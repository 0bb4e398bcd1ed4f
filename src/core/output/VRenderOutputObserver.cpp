/*
 * Writes the rendered blocks of a frame into the published VOutputImage, flipped vertically, at
 * full size or reduced to fit the memory limit. open() finds the image, chooses the reduction and
 * builds its maps; the block methods then write pixels and report the changed rectangle through
 * notify(); end_frame() releases the maps and closes the frame. Blocks that arrive while no frame
 * is open are ignored. The pixel buffer lives in the image, not here, so later frames reuse it and
 * must have the same shown size. query_stop() reads the stop and save flags of that same image.
 */
#include "VRenderOutputObserver.h"

#include "VOutputImage.h"
#include "defs/tvk_options.h"
#include "output/tvk_image_block.h"
#include "runtime/tvk_memory.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace
{

// Starts at 64 MB, that is 67108864 bytes. Atomic, so it can be set from another thread than the
// one opening a frame. chooseReduction() reads it once per frame, so a change takes effect at the
// next open().
std::atomic<uint64_t> memoryLimit{uint64_t(64) << 20};

VOutputImage* publishedImage(tvkScene* scene)
{
    tvk_repository_open(scene, VRenderOutputObserver::WindowDataKey);
    // The cast checks nothing at run time, so whatever is published under this key has to be a
    // VOutputImage.
    auto* image = static_cast<VOutputImage*>(tvk_repository_get_pointer(scene));
    tvk_repository_close(scene);
    return image;
}

template <typename T> T* engineArray(int64_t count)
{
    return static_cast<T*>(tvk_malloc(size_t(count) * sizeof(T)));
}

// Entry i of a map from source to reduced positions; the trailing factor entries point one
// past the reduced edge, so ends of ranges can be looked up without a test.
unsigned* buildMap(int size, unsigned factor, int reduced)
{
    auto* map = engineArray<unsigned>(int64_t(size) + factor);
    // The clamp folds the remainder of the division into the last position: 1083 rows at factor 4
    // give 270 reduced rows, and rows 1080 to 1082 map to 269 instead of 270, which would lie
    // outside the image.
    for (int i = 0; i < size; ++i)
        map[i] = std::min(unsigned(i) / factor, unsigned(reduced - 1));
    for (unsigned i = 0; i < factor; ++i)
        map[size + int(i)] = unsigned(reduced);
    return map;
}

QString windowTitle(const char* name, int width, int height, bool downscaled, int shownWidth, int shownHeight)
{
    QString title =
        name ? QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)) : QStringLiteral("Graphics output");
    title += QStringLiteral(" [%1 x %2]").arg(width).arg(height);
    if (downscaled)
        title += QStringLiteral(" shown at [%1 x %2]").arg(shownWidth).arg(shownHeight);
    return title;
}

} // namespace

void set_output_window_memory_limit(uint64_t bytes)
{
    memoryLimit = bytes;
}

uint64_t output_window_memory_limit()
{
    return memoryLimit;
}

VRenderOutputObserver::VRenderOutputObserver() = default;

VRenderOutputObserver::~VRenderOutputObserver()
{
    freeReduction();
}

// The factor divides both edges, so memory falls with its square; hence the root. The root is
// rounded up, then raised to a power of two: a need of 30 times the limit gives 5.48, then 6, then
// a factor of 8. Values above 64 are returned unrounded. A limit of 0 means no limit.
unsigned VRenderOutputObserver::reductionFactor(uint64_t need, uint64_t limit)
{
    if (limit == 0 || need <= limit)
        return 1;
    const auto r = unsigned(std::ceil(std::sqrt(float(need) / float(limit))));
    if (r == 3)
        return 4;
    for (unsigned power = 8; power <= 64; power *= 2)
        if (r > power / 2 && r < power)
            return power;
    return r;
}

int VRenderOutputObserver::reducedSize(int size, unsigned factor)
{
    return std::max(size / int(factor), 4);
}

// The smallest of what the image stores, what was asked for and what a block pixel holds from
// firstChannel on. With a stride of 4, firstChannel 2 and 3 channels requested, only 2 are copied,
// so reads stay within one block pixel.
int VRenderOutputObserver::shownChannels() const
{
    const int available = std::max(0, blockPixelStride - firstChannel);
    return std::min({image->channels, int(channels), available});
}

// Changes no member when the image fits the limit. Otherwise it sets the reduction state and
// allocates two maps and the constant cache; open() catches std::bad_alloc from here and frees
// what was already built.
void VRenderOutputObserver::chooseReduction(int width, int height, int channelCount, int tile)
{
    const uint64_t limit = memoryLimit;
    const uint64_t need = VOutputImage::memoryNeeded(width, height, channelCount);
    tvk_info("Limiting output window memory to %0.0f MB (memory usage would otherwise be %0.0f MB)\n",
             double(std::ceil(float(limit) / 1048576.0f)), double(std::ceil(float(need) / 1048576.0f)));
    const unsigned chosen = reductionFactor(need, limit);
    if (chosen <= 1)
        return;
    downscaled = 1;
    factor = chosen;
    // A full square of source pixels thus sums to its average: at factor 4, 16 pixels count 0.0625
    // each.
    weight = 1.0f / float(chosen * chosen);
    const int reducedWidth = reducedSize(width, chosen);
    const int reducedHeight = reducedSize(height, chosen);
    columnMap = buildMap(width, chosen, reducedWidth);
    rowMap = buildMap(height, chosen, reducedHeight);
    tile = std::max(tile, 1);
    // Holds one pixel of blockPixelStride floats per block number. The divisions drop partial
    // tiles, which the two extra per direction cover: 1920 x 1080 in tiles of 32 gives 62 * 35 =
    // 2170 blocks, or 8680 floats at a stride of 4.
    constantCacheFloats = int64_t(width / tile + 2) * (height / tile + 2) * blockPixelStride;
    // Zero-filled, so a real block whose constant never came subtracts nothing.
    constantCache = engineArray<float>(constantCacheFloats);
    std::memset(constantCache, 0, size_t(constantCacheFloats) * sizeof(float));
    tvk_info("Downscaling image by factor %d\n", int(chosen));
}

// Resets the pointers because open(), end_frame() and the destructor can each call it in turn, and
// a stale pointer would be freed twice. The flag downscaled is left as it is; open() resets it.
void VRenderOutputObserver::freeReduction()
{
    tvk_free(columnMap);
    tvk_free(rowMap);
    tvk_free(constantCache);
    columnMap = rowMap = nullptr;
    constantCache = nullptr;
    constantCacheFloats = 0;
}

bool VRenderOutputObserver::open(tvkScene* scene, int width, int height, int, const char* name, int first,
                                 int channelCount)
{
    firstChannel = std::max(first, 0);
    channels = channelCount;
    int tile = 32;
    // Scene options, when present, replace the animation settings and the stride held in the
    // members. Progressive rendering turns off the subtraction of constant blocks in reference().
    if (auto* options = static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS))) {
        blockPixelStride = options->floats_per_block_pixel;
        cacheConstantBlocks = options->progressive ? 0 : options->constant_block;
        animationMode = options->animation_mode;
        animationEnd = options->animation_end;
        tile = options->block_size;
    }
    stopDecided = 0;
    openScene = scene;
    image = publishedImage(scene);
    if (!image) {
        tvk_critical("Output window was not initialized before starting render!");
        return false;
    }
    if (width <= 0 || height <= 0) {
        tvk_critical("Output window cannot show an image of %d x %d pixels\n", width, height);
        return false;
    }

    // Frees what an earlier frame may have left before chooseReduction() overwrites the pointers,
    // then returns to full size, since chooseReduction() writes these members only when it
    // reduces.
    freeReduction();
    downscaled = 0;
    factor = 1;
    weight = 1.0f;
    fullWidth = width;
    fullHeight = height;
    try {
        if (downSample)
            chooseReduction(width, height, channelCount, tile);
    } catch (const std::bad_alloc&) {
        freeReduction();
        tvk_critical("Not enough memory for the output window\n");
        return false;
    }
    const int shownWidth = downscaled ? reducedSize(width, factor) : width;
    const int shownHeight = downscaled ? reducedSize(height, factor) : height;

    if (!image->data) {
        if (!image->allocate(shownWidth, shownHeight, channelCount)) {
            freeReduction();
            tvk_critical("Not enough memory for an output window of %d x %d pixels\n", shownWidth,
                         shownHeight);
            return false;
        }
        // Queued calls run later, in the thread the window object belongs to. Qt looks the methods
        // up by name at run time, so renaming one in the window is not caught by the compiler.
        if (image->window)
            for (const char* method : {"show", "raise", "setFocus"})
                QMetaObject::invokeMethod(image->window, method, Qt::QueuedConnection);
    } else if (image->width != shownWidth || image->height != shownHeight) {
        // The window keeps the buffer of the first frame; a frame of another size would write
        // past it.
        freeReduction();
        tvk_critical("The output window cannot change its image size during a render\n");
        return false;
    }
    if (image->window)
        QMetaObject::invokeMethod(
            image->window, "newRender", Qt::QueuedConnection,
            Q_ARG(QString, windowTitle(name, width, height, downscaled, shownWidth, shownHeight)));
    // Set last: the block methods test it first, so they touch neither image nor maps after an
    // open() that failed.
    isOpen = 1;
    return true;
}

// The values to subtract from a real block because put_constant_block() already added them. Zeros
// are returned when subtraction is off or the block number lies outside the cache, so callers can
// subtract without a test. The result already starts at firstChannel.
const float* VRenderOutputObserver::reference(const tvkImage_block* block) const
{
    static const float zero[64] = {};
    if (!cacheConstantBlocks || !constantCache)
        return zero;
    const int64_t at = int64_t(block->number()) * blockPixelStride;
    if (at < 0 || at + blockPixelStride > constantCacheFloats)
        return zero;
    return constantCache + at + firstChannel;
}

// Row 0 of the frame goes to the last row of the image. The source pointer advances for clipped
// pixels too; otherwise the rest of the block would be read from the wrong place.
void VRenderOutputObserver::copyBlock(const tvkImage_block* block)
{
    const int n = shownChannels();
    const float* source = block->pixels() + firstChannel;
    for (int y = block->y; y < block->y + block->height; ++y)
        for (int x = block->x; x < block->x + block->width; ++x, source += blockPixelStride)
            if (x >= 0 && x < image->width && y >= 0 && y < image->height)
                std::memcpy(image->pixel(x, image->height - 1 - y), source, size_t(n) * sizeof(float));
}

// Adds each source pixel's weighted share to its reduced pixel, so the parts of one reduced pixel
// may come from several blocks. Clipping is against the full size, because the maps are indexed by
// source position.
void VRenderOutputObserver::accumulateBlock(const tvkImage_block* block)
{
    const int n = shownChannels();
    const float* ref = reference(block);
    const float* source = block->pixels() + firstChannel;
    for (int y = block->y; y < block->y + block->height; ++y)
        for (int x = block->x; x < block->x + block->width; ++x, source += blockPixelStride) {
            if (x < 0 || x >= fullWidth || y < 0 || y >= fullHeight)
                continue;
            float* target = image->pixel(int(columnMap[x]), image->height - 1 - int(rowMap[y]));
            for (int c = 0; c < n; ++c)
                target[c] += (source[c] - ref[c]) * weight;
        }
}

// Sums the source rows that fall on one reduced row in a buffer, then overwrites that stretch of
// the image. A block delivered again therefore replaces its earlier values, where
// accumulateBlock() would add to them.
void VRenderOutputObserver::replaceRows(const tvkImage_block* block)
{
    const int x0 = std::clamp(block->x, 0, fullWidth - 1);
    const int x1 = std::clamp(block->x + block->width - 1, 0, fullWidth - 1);
    const int first = int(columnMap[x0]);
    const int count = int(columnMap[x1]) - first + 1;
    const int stored = image->channels;
    const int n = shownChannels();
    const float* ref = reference(block);
    std::vector<float> row(size_t(count) * size_t(stored), 0.0f);
    const float* source = block->pixels() + firstChannel;
    for (int y = block->y; y < block->y + block->height; ++y) {
        const bool inside = y >= 0 && y < fullHeight;
        for (int x = block->x; x < block->x + block->width; ++x, source += blockPixelStride) {
            if (!inside || x < 0 || x >= fullWidth)
                continue;
            float* target = row.data() + (int(columnMap[x]) - first) * stored;
            for (int c = 0; c < n; ++c)
                target[c] += (source[c] - ref[c]) * weight;
        }
        // A reduced row is complete when the next source row maps elsewhere, or the block or image
        // ends. At factor 4, source rows 0 to 3 are summed and written after row 3, and the buffer
        // is cleared for rows 4 to 7.
        const bool lastRow = y + 1 == block->y + block->height || y + 1 >= fullHeight;
        if (inside && (lastRow || rowMap[y + 1] != rowMap[y])) {
            std::memcpy(image->pixel(first, image->height - 1 - int(rowMap[y])), row.data(),
                        row.size() * sizeof(float));
            std::fill(row.begin(), row.end(), 0.0f);
        }
    }
}

// Reports the changed rectangle in image coordinates with exclusive ends. The vertical flip swaps
// the edges: in an unreduced image 100 rows high, block rows 0 to 31 become 68 up to 100.
void VRenderOutputObserver::notify(const tvkImage_block* block)
{
    const int x = std::clamp(block->x, 0, fullWidth);
    const int y = std::clamp(block->y, 0, fullHeight);
    const int xEnd = std::clamp(block->x + block->width, 0, fullWidth);
    const int yEnd = std::clamp(block->y + block->height, 0, fullHeight);
    int sx = x, ex = xEnd, sy = image->height - yEnd, ey = image->height - y;
    if (downscaled) {
        const int h = image->height;
        sx = int(columnMap[x]);
        // Adding factor - 1 rounds the end up, so a partly covered pixel is included: at factor 4,
        // an end of 34 looks up entry 37 and gives 9. At the right edge the lookup lands in the
        // extra entries of buildMap(), which hold the reduced width.
        ex = int(columnMap[std::min(xEnd + int(factor) - 1, fullWidth + int(factor) - 1)]);
        sy = h - int(rowMap[std::min(yEnd + int(factor) - 1, fullHeight + int(factor) - 1)]);
        ey = h - int(rowMap[std::min(y, fullHeight - 1)]);
    }
    QMetaObject::invokeMethod(image, "pixelsUpdated", Qt::QueuedConnection, Q_ARG(int, sx), Q_ARG(int, sy),
                              Q_ARG(int, ex), Q_ARG(int, ey));
}

void VRenderOutputObserver::put_block(tvkImage_block* block)
{
    if (!isOpen || !block)
        return;
    if (downscaled)
        accumulateBlock(block);
    else
        copyBlock(block);
    notify(block);
}

void VRenderOutputObserver::add_block(tvkImage_block* block)
{
    if (!isOpen || !block)
        return;
    if (downscaled)
        replaceRows(block);
    else
        copyBlock(block);
    notify(block);
}

// Fills the whole block with its first pixel. When reduced, the value is added and also cached, so
// that accumulateBlock() can take it back: at factor 2, a constant of 0.5 adds 0.125, and a real
// 0.8 then adds 0.3 * 0.25 = 0.075, giving 0.2, the same as 0.8 * 0.25.
void VRenderOutputObserver::put_constant_block(tvkImage_block* block)
{
    if (!isOpen || !block)
        return;
    const int n = shownChannels();
    const float* value = block->pixels() + firstChannel;
    if (downscaled) {
        const int64_t at = int64_t(block->number()) * blockPixelStride;
        // Stores the pixel from channel 0 on; reference() adds firstChannel when reading.
        if (constantCache && at >= 0 && at + blockPixelStride <= constantCacheFloats)
            std::memcpy(constantCache + at, block->pixels(), size_t(blockPixelStride) * sizeof(float));
    }
    for (int y = std::max(block->y, 0); y < std::min(block->y + block->height, fullHeight); ++y)
        for (int x = std::max(block->x, 0); x < std::min(block->x + block->width, fullWidth); ++x) {
            if (downscaled) {
                float* target = image->pixel(int(columnMap[x]), image->height - 1 - int(rowMap[y]));
                for (int c = 0; c < n; ++c)
                    target[c] += value[c] * weight;
            } else {
                std::memcpy(image->pixel(x, image->height - 1 - y), value, size_t(n) * sizeof(float));
            }
        }
    notify(block);
}

void VRenderOutputObserver::end_frame(tvkScene* scene)
{
    const bool stop = stopDecided || tvk_stop_requested(scene);
    // After a failed open() the image may be null, so nothing below may run.
    if (!isOpen)
        return;
    if (image->window)
        QMetaObject::invokeMethod(image->window, "frameDone", Qt::AutoConnection);
    // Without animation, at its end or on a stop no further frame is expected, so the image is
    // marked and query_stop() will report it.
    if (!animationMode || animationEnd || stop)
        image->stopRequested = true;
    freeReduction();
    isOpen = 0;
}

// Writes status only when it returns true. A decision holds until the next open() clears it.
bool VRenderOutputObserver::query_stop(int* status)
{
    if (stopDecided) {
        *status = tvkOUTPUT_ABORT;
        return true;
    }
    if (!image)
        return false;
    // The engine waits for the window's answer after the last frame: once it reports the
    // render done, no more frames come, and the window keeps the picture on its own.
    if (isOpen && (!animationMode || animationEnd) && openScene && tvk_rendering_done(openScene))
        image->stopRequested = true;
    // The save request is looked at only by the call that makes the decision; later calls take the
    // first branch and report tvkOUTPUT_ABORT.
    stopDecided = image->stopRequested ? 1 : 0;
    if (!stopDecided)
        return false;
    *status = image->saveRequested ? tvkOUTPUT_SAVE_AND_STOP : tvkOUTPUT_ABORT;
    return true;
}
