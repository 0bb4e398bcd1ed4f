// The "qtgui" output driver over a real engine scene: sizes, titles and reduction, the pixels
// it stores (by hand-computed means), the stop answers and the frame ends a window sees.
#include <gtest/gtest.h>

#include "VOutputImage.h"
#include "VOutputRenderStatus.h"
#include "VOutputThread.h"
#include "VQtguiOutput.h"
#include "VRenderOutputObserver.h"
#include "api/tvk_engine.h"
#include "capture_sink.h"
#include "render_api/tvkRT_api_base.h"
#include "defs/tvk_options.h"
#include "output/tvk_image_block.h"
#include "output/tvk_output.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

namespace
{

// Stands in for the output window: records what the driver invokes on it.
class FakeWindow : public QObject
{
    Q_OBJECT

  public:
    // Slot names in order of arrival. The driver's calls reach this window through the event
    // queue, so a test runs QCoreApplication::processEvents() before it reads the list.
    QStringList calls;
    QString title;

  public slots:
    void show() { calls << "show"; }
    void raise() { calls << "raise"; }
    void setFocus() { calls << "setFocus"; }
    void newRender(const QString& text)
    {
        calls << "newRender";
        title = text;
    }
    void frameDone() { calls << "frameDone"; }
};

// Makes sure a Qt application exists, because queued slot calls are delivered by its event
// processing. The result is null when another application was there first; callers use the
// function for its effect and ignore the pointer.
QCoreApplication* application()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so all three are
    // static rather than locals of the call.
    static int argc = 1;
    static char name[] = "output_driver_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app;
}

// Blocks come from tvk_image_block_alloc and have to go back through tvk_image_block_free, not
// through delete. With this deleter a temporary block is freed at the end of the full expression
// that passes it to the driver.
struct BlockDeleter {
    void operator()(tvkImage_block* block) const { tvk_image_block_free(block); }
};
using Block = std::unique_ptr<tvkImage_block, BlockDeleter>;

// A block whose pixel (x, y) holds value(x, y, channel) in its first three floats.
template <typename F> Block makeBlock(int x0, int y0, int w, int h, int stride, F value, int number = -1)
{
    // Room for stride floats per pixel. The cast comes first so that the whole product is computed
    // in size_t and not in int.
    Block block(tvk_image_block_alloc(x0, y0, w, h, size_t(w) * h * stride, number));
    float* p = block->pixels();
    // x and y are image coordinates, not offsets into the block, so value() sees the same position
    // whichever tile it fills. Pixels are packed row by row without padding: for w = 2 and stride
    // 4, the second row starts at float 8.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x, p += stride)
            for (int c = 0; c < stride; ++c)
                p[c] = value(x, y, c);
    return block;
}

// One pixel's worth of floats stands for the whole w x h area, so the storage is stride floats
// whatever the size. Such a block goes to put_constant_block, while put_block gets the full
// storage of makeBlock.
Block constantBlock(int x0, int y0, int w, int h, int stride, float value, int number)
{
    Block block(tvk_image_block_alloc(x0, y0, w, h, size_t(stride), number));
    for (int c = 0; c < stride; ++c)
        block->pixels()[c] = value;
    return block;
}

// Fixture that plays the engine's part around a driver: a real scene, an image published in the
// scene's repository and a fake window behind it. Each test calls open first, then hands over
// blocks, and reads the result straight from the image.
class OutputDriver : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        application();
        engine = tvk_init(0);
        scene = engine->scene();
        // Matches the stride of 4 that the tests pass to makeBlock and constantBlock.
        scene->options()->floats_per_block_pixel = 4;
        // The constant cache is off by default here; RealBlockReplacesTheConstantOfItsNumber
        // switches it on for one of its cases before opening.
        scene->options()->constant_block = 0;
        // As at the start of a render: the engine reports the render done only after it.
        tvk_rendering_done(scene, false);
        image.window = &window;
        // The driver finds the image through the scene and not through an argument, so this has to
        // come before any open.
        publish(&image);
        // The limit is not part of the scene or the driver, so a value set by one test would carry
        // over to the next. It is set here and again in TearDown, which also covers tests that do
        // not use this fixture.
        set_output_window_memory_limit(uint64_t(64) << 20);
    }
    void TearDown() override
    {
        // Outputs are released while their scene still exists; tvk_exit ends the engine that the
        // scene came from.
        tvk_output_release(scene);
        tvk_exit(engine, 0);
        set_output_window_memory_limit(uint64_t(64) << 20);
    }
    // Stores the pointer under the name the driver looks up. The repository keeps the address, so
    // the image must outlive its use by the scene; passing null withdraws it.
    void publish(VOutputImage* published)
    {
        tvk_repository_open(scene, "VRenderOutputObserverWindowData");
        tvk_repository_set_pointer(scene, published);
        tvk_repository_close(scene);
    }
    // Stored pixel of the picture's column x and row y counted from the top.
    const float* shown(int x, int yFromTop) { return image.pixel(x, image.height - 1 - yFromTop); }
    // An 8 x 8 RGB image reduced by 2 to 4 x 4 (8 * 8 * 12 = 768 bytes over a 200-byte limit).
    void openReducedByTwo()
    {
        // 768 / 200 = 3.84, whose root 1.96 rounds up to 2. A failed ASSERT in here returns from
        // this helper only, and the calling test goes on.
        set_output_window_memory_limit(200);
        ASSERT_TRUE(driver.open(scene, 8, 8, 0, "small", 0, 3));
        ASSERT_EQ(image.width, 4);
        ASSERT_EQ(image.height, 4);
    }

    tvkEngine* engine = nullptr;
    tvkScene* scene = nullptr;
    // Declared before image and driver and therefore destroyed after them, so image.window stays
    // valid for as long as either exists.
    FakeWindow window;
    VOutputImage image;
    VRenderOutputObserver driver;
};

TEST(OutputReduction, FactorFollowsTheSquareRootOfTheOverrun)
{
    const uint64_t limit = uint64_t(64) << 20;
    struct Case {
        double times; // need as a multiple of the limit
        unsigned factor;
    };
    // ceil(sqrt(times)) by hand: 1.46 -> 2, 2.12 -> 3 (-> 4), 3.08 -> 4, 3.16 -> 4, 7.07 -> 8,
    // 5.48 -> 6 (-> 8), 10 -> 10 (-> 16), 20 -> 32, 40 -> 64, 64 -> 64, 70 -> 70.
    const Case cases[] = {{0.5, 1}, {1.0, 1},  {2.1458, 2}, {4.5, 4},   {9.5, 4},   {10, 4},    {50, 8},
                          {30, 8},  {100, 16}, {400, 32},   {1600, 64}, {4096, 64}, {4830, 70}, {5, 4}};
    // A factor above 1 goes up to the next power of two as long as that is at most 64: 5 gives a
    // root of 2.24, then 3, then 4. Past 64 the rounded root is used as it is, so 4830 gives 69.5
    // and then 70. A need equal to the limit is not reduced.
    for (const Case& c : cases)
        EXPECT_EQ(VRenderOutputObserver::reductionFactor(uint64_t(double(limit) * c.times), limit), c.factor)
            << c.times << " times the limit";
    EXPECT_EQ(VOutputImage::memoryNeeded(4000, 3000, 3), 144000000u);
    EXPECT_EQ(VOutputImage::memoryNeeded(4000, 3000, 1), 144000000u) << "fewer channels are stored as three";
    // 10 x 10 pixels of 4 floats of 4 bytes: five channels are stored as four, just as one is
    // stored as three above.
    EXPECT_EQ(VOutputImage::memoryNeeded(10, 10, 5), 1600u);
}

TEST_F(OutputDriver, LargeRenderIsShownHalvedWithTitleAndLog)
{
    // Has to exist before open, which writes the log lines read below.
    CaptureSink sink;
    ASSERT_TRUE(driver.open(scene, 4000, 3000, 0, "car", 0, 3));
    // 4000 x 3000 x 12 = 144000000 bytes is 2.146 times the limit of 67108864; the root 1.46
    // rounds up to 2.
    EXPECT_EQ(image.width, 2000);
    EXPECT_EQ(image.height, 1500);
    EXPECT_EQ(image.channels, 3);
    // Counted in floats, not bytes: 2000 pixels of 3 channels.
    EXPECT_EQ(image.rowStride, 6000);
    const auto infos = sink.list("info");
    ASSERT_EQ(infos.size(), 2u);
    // 144000000 / 1048576 = 137.3, and the message rounds it up to 138.
    EXPECT_EQ(infos[0], "Limiting output window memory to 64 MB (memory usage would otherwise be 138 MB)\n");
    EXPECT_EQ(infos[1], "Downscaling image by factor 2\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(window.calls, QStringList({"show", "raise", "setFocus", "newRender"}));
    EXPECT_EQ(window.title, "\"car\" [4000 x 3000] shown at [2000 x 1500]");
}

TEST_F(OutputDriver, SmallRenderKeepsItsSizeAndTheDefaultTitle)
{
    // 800 x 600 x 16 = 7680000 bytes stay far below the limit, so the factor is 1 and the title
    // has no "shown at" part. The null name selects the default title.
    ASSERT_TRUE(driver.open(scene, 800, 600, 0, nullptr, 0, 4));
    EXPECT_EQ(image.width, 800);
    EXPECT_EQ(image.height, 600);
    EXPECT_EQ(image.channels, 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.title, "Graphics output [800 x 600]");
}

TEST_F(OutputDriver, NarrowImageKeepsFourColumns)
{
    // 6 x 4000 x 12 = 288000 bytes over 20000: sqrt(14.4) = 3.79, factor 4; 6 / 4 = 1 -> 4.
    set_output_window_memory_limit(20000);
    ASSERT_TRUE(driver.open(scene, 6, 4000, 0, nullptr, 0, 3));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 1000);
}

TEST_F(OutputDriver, NothingPublishedRefusesToOpen)
{
    // Replaces the pointer that SetUp stored, as if no window had been prepared. open then reports
    // one critical message, returns false and leaves the image without storage.
    publish(nullptr);
    CaptureSink sink;
    EXPECT_FALSE(driver.open(scene, 16, 16, 0, nullptr, 0, 3));
    const auto criticals = sink.list("critical");
    ASSERT_EQ(criticals.size(), 1u);
    EXPECT_EQ(criticals[0], "Output window was not initialized before starting render!");
    EXPECT_EQ(image.data, nullptr);
}

TEST_F(OutputDriver, FullSizeBlocksLandUpsideDownFromTheirFirstChannel)
{
    // The 1 is the first channel to show and the 3 the number of channels, so float 0 of each
    // block pixel is skipped.
    ASSERT_TRUE(driver.open(scene, 4, 3, 0, nullptr, 1, 3));
    // Float c of pixel (x, y) is 100 y + 10 x + c; the driver shows floats 1..3.
    const auto value = [](int x, int y, int c) { return float(100 * y + 10 * x + c); };
    driver.put_block(makeBlock(0, 0, 4, 1, 4, value).get());
    for (int x = 0; x < 4; ++x) {
        const float* top = image.pixel(x, 2); // engine row 0 is the stored top row
        EXPECT_EQ(top[0], float(10 * x + 1));
        EXPECT_EQ(top[2], float(10 * x + 3));
        EXPECT_EQ(image.pixel(x, 0)[0], 0.0f) << "the bottom row was not written";
    }
    // Covers engine rows 1 and 2 of three, which are stored rows 1 and 0, in columns 1 and 2. The
    // checks on columns 0 and 3 catch a fill that is one pixel too wide.
    driver.put_constant_block(constantBlock(1, 1, 2, 2, 4, 7.0f, 0).get());
    EXPECT_EQ(image.pixel(1, 1)[0], 7.0f);
    EXPECT_EQ(image.pixel(2, 0)[2], 7.0f);
    EXPECT_EQ(image.pixel(0, 1)[0], 0.0f);
    EXPECT_EQ(image.pixel(3, 0)[0], 0.0f);
}

TEST_F(OutputDriver, ReducedPixelIsTheMeanOfItsSourceBlock)
{
    openReducedByTwo();
    // Pixel values 1, 5, 9, 13 in channel 0: mean 7 (and 8, 9 in channels 1, 2).
    const auto value = [](int x, int y, int c) { return float(1 + 4 * (x - 2) + 8 * (y - 4) + c); };
    // Source columns 2..3 and rows 4..5 divided by 2 land in the single shown pixel (1, 2). Its
    // left and upper neighbours must stay zero.
    driver.put_block(makeBlock(2, 4, 2, 2, 4, value).get());
    const float* target = shown(1, 2);
    EXPECT_FLOAT_EQ(target[0], 7.0f);
    EXPECT_FLOAT_EQ(target[1], 8.0f);
    EXPECT_FLOAT_EQ(target[2], 9.0f);
    EXPECT_EQ(shown(0, 2)[0], 0.0f);
    EXPECT_EQ(shown(1, 1)[0], 0.0f);
}

TEST_F(OutputDriver, RealBlockReplacesTheConstantOfItsNumber)
{
    struct Case {
        int cache;
        float expected; // stored channel 0 after a constant 100 and the real block (mean 7)
    };
    // With the cache the constant is taken back: 100 + (28 - 400) / 4 = 7; without it the two add.
    for (const Case c : {Case{1, 7.0f}, Case{0, 107.0f}}) {
        scene->options()->constant_block = c.cache;
        scene->options()->progressive = 0;
        // Drops the storage of the previous case, so that the sums of this one start from zero.
        image.release();
        openReducedByTwo();
        // The number 3 ties this constant to the real block below; with the cache on, it is how
        // the driver knows which constant to take back.
        driver.put_constant_block(constantBlock(2, 4, 2, 2, 4, 100.0f, 3).get());
        EXPECT_FLOAT_EQ(shown(1, 2)[0], 100.0f);
        const auto value = [](int x, int y, int ch) { return float(1 + 4 * (x - 2) + 8 * (y - 4) + ch); };
        driver.put_block(makeBlock(2, 4, 2, 2, 4, value, 3).get());
        EXPECT_FLOAT_EQ(shown(1, 2)[0], c.expected) << "cache " << c.cache;
        driver.end_frame(scene);
    }
}

TEST_F(OutputDriver, AddBlockReplacesItsRowSegmentOnly)
{
    openReducedByTwo();
    // The parity of x and y gives the values 1, 5, 9 and 13 in any 2 x 2 block with even corners,
    // again a mean of 7 in channel 0.
    const auto value = [](int x, int y, int c) { return float(1 + 4 * (x % 2) + 8 * (y % 2) + c); };
    const auto right = [](int, int, int) { return 50.0f; };
    driver.put_block(makeBlock(4, 0, 2, 2, 4, right).get());
    driver.put_block(makeBlock(2, 0, 2, 2, 4, value).get());
    driver.put_block(makeBlock(2, 0, 2, 2, 4, value).get());
    EXPECT_FLOAT_EQ(shown(1, 0)[0], 14.0f) << "two puts add up";
    // put_block accumulates, 7 + 7 = 14, while add_block first clears the pixels its block covers
    // and then adds, which gives 7 again. Clearing the whole row would lose the 50 in the next
    // column.
    driver.add_block(makeBlock(2, 0, 2, 2, 4, value).get());
    EXPECT_FLOAT_EQ(shown(1, 0)[0], 7.0f);
    EXPECT_FLOAT_EQ(shown(1, 0)[2], 9.0f);
    EXPECT_FLOAT_EQ(shown(2, 0)[0], 50.0f) << "the next block's column is left alone";
    EXPECT_EQ(shown(0, 0)[0], 0.0f);
}

TEST_F(OutputDriver, EightTileThreadsFillTheImage)
{
    struct Case {
        uint64_t limit;
        int shownSize;
    };
    // Source pixel (x, y) holds x + 1000 y; a 2 x 2 mean is (2X + 0.5) + 1000 (2Y + 0.5).
    for (const Case c : {Case{uint64_t(64) << 20, 64}, Case{20000, 32}}) {
        // 64 x 64 x 12 = 49152 bytes fit in the first limit. Over 20000 they are 2.46 times too
        // many, the root 1.57 rounds up to 2, and the picture becomes 32 x 32.
        set_output_window_memory_limit(c.limit);
        image.release();
        ASSERT_TRUE(driver.open(scene, 64, 64, 0, nullptr, 0, 3));
        ASSERT_EQ(image.width, c.shownSize);
        std::vector<std::thread> threads;
        // The tiles are 8 pixels wide and high and the factor is 1 or 2, so no shown pixel gets
        // source pixels from two threads. What is tested is concurrent calls into one driver, not
        // two threads adding to the same pixel.
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([this, t] {
                // Thread t renders the 8 x 8 tiles of tile row t.
                for (int tx = 0; tx < 8; ++tx)
                    driver.put_block(makeBlock(tx * 8, t * 8, 8, 8, 4, [](int x, int y, int) {
                                         return float(x + 1000 * y);
                                     }).get());
            });
        // All threads are joined before the first ASSERT below: it may return from the test, and
        // destroying a thread that is still joinable terminates the program.
        for (std::thread& thread : threads)
            thread.join();
        const int f = 64 / c.shownSize;
        for (int Y = 0; Y < c.shownSize; ++Y)
            for (int X = 0; X < c.shownSize; ++X) {
                const float expected =
                    f == 1 ? float(X + 1000 * Y) : float(2 * X + 0.5 + 1000 * (2 * Y + 0.5));
                ASSERT_FLOAT_EQ(shown(X, Y)[0], expected) << X << ", " << Y << " at factor " << f;
            }
        driver.end_frame(scene);
    }
}

TEST_F(OutputDriver, StopAnswers)
{
    ASSERT_TRUE(driver.open(scene, 16, 16, 0, nullptr, 0, 3));
    int status = 0;
    EXPECT_FALSE(driver.query_stop(&status));
    image.saveRequested = true;
    image.stopRequested = true;
    EXPECT_TRUE(driver.query_stop(&status));
    EXPECT_EQ(status, 5) << "save and stop";
    image.saveRequested = false;
    image.stopRequested = false;
    // Both requests are withdrawn from the image, yet the answer stays a stop: the driver
    // remembers its decision. The save is not repeated, so the status falls from 5 to 4.
    for (int again = 0; again < 3; ++again) {
        status = 0;
        EXPECT_TRUE(driver.query_stop(&status));
        EXPECT_EQ(status, 4) << "once decided, every answer is a plain stop";
    }
}

TEST_F(OutputDriver, FrameEndsTellTheWindowWhenNoMoreFramesCome)
{
    struct Case {
        int animationMode, animationEnd;
        bool stops;
    };
    // A still frame, an animation with more frames to come, and the last frame of an animation.
    // All three use the same driver, so the stop decided in the first case must not survive into
    // the second.
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}}) {
        scene->options()->animation_mode = uint8_t(c.animationMode);
        scene->options()->animation_end = uint8_t(c.animationEnd);
        image.stopRequested = false;
        window.calls.clear();
        ASSERT_TRUE(driver.open(scene, 16, 16, 0, nullptr, 0, 3));
        driver.end_frame(scene);
        QCoreApplication::processEvents();
        EXPECT_EQ(image.stopRequested, c.stops) << c.animationMode << c.animationEnd;
        // The window hears of every frame's end, also when the animation goes on and no stop is
        // requested.
        EXPECT_TRUE(window.calls.contains("frameDone"));
        int status = 0;
        EXPECT_EQ(driver.query_stop(&status), c.stops);
    }
}

TEST_F(OutputDriver, RenderReportedDoneEndsTheWaitAfterTheLastFrame)
{
    struct Case {
        int animationMode, animationEnd;
        bool stops;
    };
    for (const Case c : {Case{0, 0, true}, Case{1, 0, false}, Case{1, 1, true}}) {
        scene->options()->animation_mode = uint8_t(c.animationMode);
        scene->options()->animation_end = uint8_t(c.animationEnd);
        image.stopRequested = false;
        // Clears the flag that the previous case set to true; otherwise the first query below
        // would already see a finished render.
        tvk_rendering_done(scene, false);
        ASSERT_TRUE(driver.open(scene, 16, 16, 0, nullptr, 0, 3));
        int status = 0;
        EXPECT_FALSE(driver.query_stop(&status)) << "the frame is still rendering";
        // Comes before end_frame on purpose: here query_stop itself has to notice the finished
        // render and set stopRequested. In the second case the render is done but more frames are
        // expected, so it keeps answering false.
        tvk_rendering_done(scene, true);
        EXPECT_EQ(driver.query_stop(&status), c.stops) << c.animationMode << c.animationEnd;
        EXPECT_EQ(image.stopRequested, c.stops);
        driver.end_frame(scene);
    }
}

TEST_F(OutputDriver, EngineWritesTheDeclaredParametersIntoTheDriver)
{
    register_qtgui_output(scene);
    scene->options()->width = 4000;
    scene->options()->height = 3000;
    scene->options()->output_flags = 0x4;
    struct Case {
        int32_t downSample;
        int shownWidth;
        size_t infos;
    };
    // The same 4000 x 3000 render both times. With down_sample 0 the picture keeps its full width
    // although it exceeds the memory limit; with 1 it is halved and the two log lines appear.
    for (const Case c : {Case{0, 4000, 0}, Case{1, 2000, 2}}) {
        image.release();
        CaptureSink sink;
        ASSERT_TRUE(tvk_output_declare(scene, "car", "qtgui", "rgb"));
        // Belongs between the declaration of the output and tvk_output_init, which opens the
        // driver with the value it was given.
        ASSERT_TRUE(tvk_output_declare_parameter(scene, "down_sample", 7, &c.downSample));
        ASSERT_TRUE(tvk_output_init(scene));
        EXPECT_EQ(image.width, c.shownWidth);
        EXPECT_EQ(sink.list("info").size(), c.infos) << "no memory log without down_sample";
        tvk_output_exit(scene);
    }
}

// A render API whose render shows one 8 x 8 frame through the scene's "qtgui" output, as the
// engine does: open, a block from the render thread, the frame's end.
class OneFrameApi : public tvkRT_api_base
{
  public:
    OneFrameApi() : tvkRT_api_base(tvkRT_create_api()), engine(tvk_init(0))
    {
        register_qtgui_output(engine->scene());
        engine->scene()->options()->width = 8;
        engine->scene()->options()->height = 8;
        engine->scene()->options()->output_flags = 0x4;
    }
    // Outputs go first, since they belong to the engine's scene, then the API handle created in
    // the constructor, and the engine last. The base destructor runs after all of this.
    ~OneFrameApi() override
    {
        tvk_output_release(engine->scene());
        tvkRT_free_api(inner());
        tvk_exit(engine, 0);
    }
    tvkScene* scene() override { return engine->scene(); }
    bool get_render_parm(VRender_parm*) override { return true; }
    bool render_image(VRender_parm*) override
    {
        tvkScene* s = engine->scene();
        if (!tvk_output_declare(s, "job", "qtgui", "rgb") || !tvk_output_init(s))
            return false;
        // Blocks carry the floats a pixel the options hold once the outputs are open.
        const int stride = s->options()->floats_per_block_pixel;
        Block block = makeBlock(0, 0, 8, 8, stride, [](int, int y, int) { return float(y); });
        // Each pixel holds its engine row, 0 to 7, which lets the thread test tell top from
        // bottom.
        tvk_output_put_block(s, block.get(), stride);
        tvk_output_end(s);
        tvk_output_exit(s);
        return true;
    }

  private:
    tvkEngine* engine;
};

// The output window as the output thread sees it: shown, and willing to take the image.
class KeepingWindow : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible MEMBER visible)

  public:
    bool visible = true;
    QStringList calls;
    // Owned once takeImage has run, and deleted with the window. offered is only the address given
    // to the factory and is not deleted through that member.
    VOutputImage* taken = nullptr;
    VOutputImage* offered = nullptr;
    ~KeepingWindow() override { delete taken; }

  public slots:
    // Records the title itself instead of the slot's name, so one list checks both the text and
    // the order.
    void newRender(const QString& title) { calls << title; }
    void frameDone() { calls << "frameDone"; }
    // Returning true tells the caller that the window now owns the image.
    bool takeImage()
    {
        taken = offered;
        return true;
    }
};

TEST(OutputThread, RenderLeavesItsWindowWithTheImageUnlessTheProgramEnds)
{
    application();
    struct Case {
        bool exitWhenDone;
        bool visible;
        bool windowKept;
    };
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        OneFrameApi api;
        // Becomes null by itself when the window is deleted, which is how the test sees whether
        // the window was kept.
        QPointer<KeepingWindow> window;
        // The lambda refers to locals of this loop pass, so the factory is reset below before they
        // go out of scope.
        set_output_window_factory([&](tvkRT_api*, VOutputImage* image) -> QObject* {
            auto* made = new KeepingWindow;
            made->visible = c.visible;
            made->offered = image;
            window = made;
            return made;
        });
        bool done = false, result = false;
        // connect without a receiver object runs the lambda directly in the emitting thread. It
        // writes to locals of this pass, hence the disconnect below.
        const QMetaObject::Connection connection =
            QObject::connect(&outputThread(), &VOutputThread::renderingDone, [&](bool ok) {
                done = true;
                result = ok;
            });
        ASSERT_TRUE(start_gui_output_render(&api, c.exitWhenDone));
        // The thread has to finish before the flags and the image are read; processEvents then
        // delivers what it left queued for the window.
        outputThread().wait();
        QCoreApplication::processEvents();
        QObject::disconnect(connection);
        set_output_window_factory(nullptr);
        EXPECT_TRUE(done);
        // A program-ending render goes through the engine's own start, which this API lacks.
        EXPECT_EQ(result, !c.exitWhenDone);
        EXPECT_EQ(outputThread().image, nullptr);
        ASSERT_EQ(!window.isNull(), c.windowKept) << c.exitWhenDone << c.visible;
        if (window) {
            EXPECT_EQ(window->calls, QStringList({"\"job\" [8 x 8]", "frameDone"}));
            ASSERT_NE(window->taken, nullptr);
            EXPECT_EQ(window->taken->pixel(0, 0)[0], 7.0f) << "engine row 7 is the stored bottom row";
            EXPECT_TRUE(window->taken->stopRequested) << "a still frame ends the render";
            // A kept window belongs to the test from here on; deleting it also deletes the image
            // it took.
            delete window.data();
        }
        tvk_repository_open(api.scene(), "VRenderOutputObserverWindowData");
        EXPECT_EQ(tvk_repository_get_pointer(api.scene()), nullptr)
            << "the image is withdrawn from the engine";
        tvk_repository_close(api.scene());
    }
}

} // namespace

TEST(OutputTexts, MemoryTimeAndCores)
{
    EXPECT_EQ(output_memory_text(10485760u), "10 MB");
    // From 10 x 1048576 bytes on the text is in MB. One byte less is 10239.999 KB, which is cut
    // off and not rounded up.
    EXPECT_EQ(output_memory_text(10485759u), "10239 KB");
    // Below the minutes form a time has one decimal. From there it starts with a space and gets an
    // hour field when needed: 3725 = 3600 + 2 x 60 + 5.
    const std::pair<float, const char*> times[] = {{12.34f, "12.3 secs"},
                                                   {100.0f, " 1:40"},
                                                   {3600.0f, " 1:00:00"},
                                                   {3725.0f, " 1:02:05"},
                                                   {0.0f, "0.0 secs"}};
    for (const auto& [t, text] : times)
        EXPECT_EQ(output_time_text(t), text) << t;
    EXPECT_EQ(output_cores_text(0), "0 core");
    EXPECT_EQ(output_cores_text(1), "1 core");
    EXPECT_EQ(output_cores_text(2), "2 cores");
    VOutputStatus status;
    status.text = "Rendering";
    status.memory = 20u << 20;
    status.cores = 8;
    status.elapsed = 12.34f;
    EXPECT_EQ(output_status_line(status, " of frame 3", 40),
              "Rendering 40% of frame 3 (20 MB, 8 cores, 12.3 secs)");
    // The finished line has no percentage and shows renderTime, 100 s as 1:40, although elapsed is
    // still 12.34. The double space before it is the leading space of the time text.
    status.text = "Rendering done";
    status.renderTime = 100.0f;
    EXPECT_EQ(output_status_line(status, QString(), 100), "Rendering done (20 MB, 8 cores,  1:40)");
}

#include "OutputDriverTest.moc"
