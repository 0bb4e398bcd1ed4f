// The render API object: guards before init, start-up, scene loading codes, the header
// probe, the options block, scene naming and the forwarding base.
#include "ScratchFolder.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capture_sink.h"
#include "VRender_parm.h"
#include "render_api/tvkRT_api_base.h"
#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "tvkRT_init_parm.h"
#include "render_api/tvkRT_local_api.h"
#include "render_api/tvkRT_opt.h"
#include "render_api/tvkRT_scene_probe.h"
#include "render/tvk_image_sampler.h"
#include "api/tvk_engine.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace
{

// The tests drive the local API object from construction to release without ever starting realtime
// rendering, so queued commands stay in the queue where they can be counted. The usual path is
// init, then load_scene, then setup_scene, and single tests stop at the stage they examine or
// leave out init on purpose. Scene files are written to a scratch folder, and return codes,
// captured messages and the options record show what the API made of them. Where a case would
// leave state behind, it gets an API of its own.
struct ScratchDir : ScratchFolder {
    ScratchDir() : ScratchFolder("renderapi_api") {}
    // No test writes a file of this name, so loading or probing it must answer 4.
    std::string missing() const { return file("missing.bip"); }
};

// Owns one API. Tests that loop over cases build a new one per round, because things such as the
// scene name can be set only once.
struct RenderApiCalls {
    std::unique_ptr<tvkRT_local_api> api = std::make_unique<tvkRT_local_api>();
    // Takes the record by value: what init writes into it, such as the home folder, does not come
    // back to the caller.
    int init(tvkRT_init_parm parm = {})
    {
        // Without a fallback, init warns and assumes the current folder; that path has its own
        // test.
        if (!parm.fallback_home)
            parm.fallback_home = ".";
        return api->init(&parm);
    }
};

// A scene that loads with code 0: its header carries version 7, whereas 8 is refused as too new.
// The "version" value 83886160 is 5 * 16777216 + 80, the same code the context holds for version
// 5.0.80.
const char* kScene = "//---tarvik:tsk:7---\n// Vistrel Scene File - test\n"
                     "module \"tvkrtopt.so\" {\n"
                     "  \"version\" int 83886160\n"
                     "  \"active_scene_set\" string \"Studio\"\n"
                     "  \"tvk_paths\" string[] { \"/a\" \"/b\" }\n"
                     "  \"render_width\" int 1024\n"
                     "  \"animation_set_time\" float 2.5\n"
                     "  \"realtime_trace_level\" int 9\n"
                     "}\n"
                     "camera \"active\" {\n  \"position\" vector 0 0 -5\n  \"direction\" vector 0 0 1\n}\n";

} // namespace

TEST(RenderApiGuard, OperationsBeforeInitWarnAndFail)
{
    CaptureSink sink;
    tvkRT_local_api api;
    VRender_parm parm;
    parm.width = parm.height = 1;
    // The operations return different types, so each is wrapped in a function that gives a bool.
    // The lambdas capture nothing and therefore convert to plain function pointers.
    struct Case {
        const char* name;
        bool (*call)(tvkRT_api&, VRender_parm&);
    };
    // Every wrapper turns "nothing was done" into false: a null frame and a frame rate of 0 count
    // as failure just like a false answer.
    const Case cases[] = {
        {"is_busy", [](tvkRT_api& a, VRender_parm&) { return a.is_busy(); }},
        {"is_paused", [](tvkRT_api& a, VRender_parm&) { return a.is_paused(); }},
        {"wait_for_commands", [](tvkRT_api& a, VRender_parm&) { return a.wait_for_commands(); }},
        {"get_frame", [](tvkRT_api& a, VRender_parm&) { return a.get_frame(false) != nullptr; }},
        {"get_float_frame", [](tvkRT_api& a, VRender_parm&) { return a.get_float_frame(true) != nullptr; }},
        {"frame_rate", [](tvkRT_api& a, VRender_parm&) { return a.frame_rate() != 0.0f; }},
        {"get_render_parm", [](tvkRT_api& a, VRender_parm& p) { return a.get_render_parm(&p); }},
        {"set_render_parm", [](tvkRT_api& a, VRender_parm& p) { return a.set_render_parm(&p); }},
        {"check_modified", [](tvkRT_api& a, VRender_parm&) { return a.check_modified(false, true); }},
    };
    for (const Case& c : cases) {
        // Remembers how much warning text there was, so the comparison below sees only what this
        // call added: exactly one message.
        const size_t before = sink.texts("warning").size();
        EXPECT_FALSE(c.call(api, parm)) << c.name;
        EXPECT_EQ(sink.texts("warning").substr(before), "API not initialized\n") << c.name;
    }
    // Nothing is queued or changed: a later init starts clean.
    EXPECT_EQ(api.context(), nullptr);
}

TEST(RenderApiInit, WithoutLocatorOrFallbackAssumesTheCurrentFolder)
{
    CaptureSink sink;
    tvkRT_local_api api;
    tvkRT_init_parm parm;
    EXPECT_EQ(api.init(&parm), 0);
    EXPECT_NE(sink.texts("warning").find("Assuming . is the home directory\n"), std::string::npos);
    EXPECT_STREQ(api.home_folder(), ".");
    // Init also reports the chosen folder back through the caller's record.
    EXPECT_STREQ(parm.home_folder, ".");
    EXPECT_NE(api.context(), nullptr);
}

TEST(RenderApiInit, VersionTextAndProductText)
{
    CaptureSink sink;
    tvkRT_local_api api;
    EXPECT_STREQ(api.version_text(), "Vistrel [64 bit] v4.1.0");
    // Set before init, because init is where the context takes over the product text and the
    // version code checked below.
    api.set_version(5, 0, 80);
    EXPECT_STREQ(api.version_text(), "Vistrel [64 bit] v5.0.80");
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api.init(&parm), 0);
    EXPECT_EQ(api.context()->product_text, "Vistrel [64 bit] v5.0.80");
    // 5 * 16777216 + 80 = 83886160.
    EXPECT_EQ(api.context()->version_code, 5 * 16777216 + 80);
    EXPECT_NE(sink.texts("info").find("Vistrel [64 bit] v5.0.80\n"), std::string::npos);
}

TEST(RenderApiScene, SceneNameIsSetOnceAndLosesItsExtension)
{
    CaptureSink sink;
    struct Case {
        const char* path;
        const char* base;
    };
    // Only .bip, .tsk and .tesk at the very end are cut off: /s/car.bip.x ends in .x and stays
    // whole, as does the .obj path.
    const Case cases[] = {
        {"/s/car.bip", "/s/car"},     {"/s/car.tsk", "/s/car"},         {"/s/car.tesk", "/s/car"},
        {"/s/car.obj", "/s/car.obj"}, {"/s/car.bip.x", "/s/car.bip.x"},
    };
    for (const Case& c : cases) {
        // A new API per case, since a name that has been set is refused the second time.
        RenderApiCalls a;
        ASSERT_EQ(a.init(), 0);
        EXPECT_TRUE(a.api->set_scene_name(c.path));
        EXPECT_STREQ(tvk_get_scene_render(a.api->scene())->base_name(), c.base) << c.path;
        // The refusal must also leave the first name in place, which the next line checks.
        EXPECT_FALSE(a.api->set_scene_name("/other.bip"));
        EXPECT_STREQ(tvk_get_scene_render(a.api->scene())->base_name(), c.base);
    }
}

TEST(RenderApiScene, LoadCodesFollowTheHeader)
{
    CaptureSink sink;
    ScratchDir dir;
    struct Case {
        std::string path;
        int code;
    };
    // The files are written while the table is built, before any is loaded. A file with only the
    // 15 matching characters //---tarvik:tsk answers 5, while a longer text without the header
    // answers 12. The import marker on the second line gives 15 although the first line is valid.
    const Case cases[] = {
        {dir.missing(), 4},
        {dir.write("short.bip", "//---tarvik:tsk"), 5},
        {dir.write("tiny.bip", "//---ta"), 5},
        {dir.write("plain.bip", "just some text that is long enough\n"), 12},
        {dir.write("newer.bip", "//---tarvik:tsk:8---\n// Vistrel Scene File - x\n"), 11},
        {dir.write("import.bip", "//---tarvik:tsk:7---\n//---import:tsk:1---\n"), 15},
        {dir.write("good.bip", kScene), 0},
    };
    for (const Case& c : cases) {
        RenderApiCalls a;
        ASSERT_EQ(a.init(), 0);
        // The code is the expected result here, also where loading fails, so the path is printed
        // to tell the cases apart.
        EXPECT_EQ(a.api->load_scene(c.path.c_str()), c.code) << c.path;
    }
}

// The probe gives the codes of load_scene from the path alone, with no API object. A change to the
// codes has to be made in both tables.
TEST(RenderApiScene, ProbeCodes)
{
    ScratchDir dir;
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {
        {dir.missing(), 4},
        {dir.write("15.bip", "//---tarvik:tsk"), 5},
        {dir.write("other.bip", "#!/bin/sh\necho not a scene at all\n"), 12},
        {dir.write("v8.bip", "//---tarvik:tsk:8---\n"), 11},
        {dir.write("import.bip", "//---tarvik:tsk:7---\n//---import:tsk:1---\n"), 15},
        {dir.write("good.bip", kScene), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tvkRT_check_scene_file(c.path.c_str()), c.code) << c.path;
}

TEST(RenderApiScene, OptionsBlockFillsTheSharedRecord)
{
    CaptureSink sink;
    ScratchDir dir;
    RenderApiCalls a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.api->load_scene(dir.write("scene.bip", kScene).c_str()), 0);
    // A pointer to the record itself, not a copy; its address is compared again at the end.
    const tvkRT_opt* o = a.api->options();
    EXPECT_EQ(o->version, 83886160);
    EXPECT_EQ(o->active_scene_set, "Studio");
    EXPECT_EQ(o->search_folders, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(o->render.width, 1024);
    EXPECT_FLOAT_EQ(o->render.animation_set_time, 2.5f);
    // The key and the field have different names: "realtime_trace_level" ends up in ray_bounces.
    EXPECT_EQ(o->ray_bounces, 9);
    // The block is data: it is not kept as a module to load.
    for (const std::string& module : tvk_get_custom_modules(a.api->scene()))
        EXPECT_NE(module, "tvkrtopt.so");
    // A second opener of the same scene finds the same record.
    EXPECT_EQ(tvkRT_open_options(a.api->scene()), o);
}

TEST(RenderApiScene, OptionsBlockIgnoresKeysOfAnotherType)
{
    tvkRT_opt o;
    // Values are passed by address: for a string that is the address of the char pointer, for a
    // float the address of the number.
    const char* text = "x";
    const float half = 0.5f;
    // The key exists but holds an int. The answer is false and the field must keep its 0, as
    // checked below.
    EXPECT_FALSE(o.read_block_value("version", tvkSTRING, &text));
    EXPECT_FALSE(o.read_block_value("no_such_key", tvkFLOAT, &half));
    EXPECT_TRUE(o.read_block_value("meter_scale", tvkFLOAT, &half));
    EXPECT_EQ(o.version, 0);
    EXPECT_FLOAT_EQ(o.meter_scale, 0.5f);
}

// Object operations look the id up: a loaded object is queued, an unknown id is refused and
// named, and nothing is queued for it.
TEST(RenderApiObjects, UnknownObjectIdsAreRefusedByName)
{
    CaptureSink sink;
    RenderApiCalls a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.api->load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
    // 4097 is the id of an object in the box scene.
    EXPECT_TRUE(a.api->hide_object(4097));
    const size_t queued = a.api->context()->pending_commands().size();
    // No worker takes commands away, so a count of 1 means that hiding queued one command and that
    // loading had left none.
    EXPECT_EQ(queued, 1u);
    // The two refused calls use different ids, so each warning can be matched to its own call.
    EXPECT_FALSE(a.api->hide_object(999999));
    EXPECT_FALSE(a.api->delete_object(999998));
    EXPECT_EQ(a.api->context()->pending_commands().size(), queued);
    EXPECT_NE(sink.texts("warning").find("Cannot find object with id 999999\n"), std::string::npos);
    EXPECT_NE(sink.texts("warning").find("Cannot find object with id 999998\n"), std::string::npos);
}

TEST(RenderApiRecord, RenderSettingsRoundTripWithTheContextsFormat)
{
    CaptureSink sink;
    RenderApiCalls a;
    ASSERT_EQ(a.init(), 0);
    VRender_parm parm;
    parm.width = 320;
    parm.height = 200;
    parm.render_folder = "out";
    parm.file_name = "shot.0001.png";
    parm.output_type = VRENDER_PNG;
    parm.caustics_quality = 3.0f;
    ASSERT_TRUE(a.api->set_render_parm(&parm));
    // The path is joined the way the platform does it, so the expectation does not depend on the
    // separator.
    EXPECT_EQ(a.api->context()->output_path, (std::filesystem::path("out") / "shot.0001.png").string());
    EXPECT_FLOAT_EQ(a.api->options()->render.caustics_quality, 3.0f);
    VRender_parm back;
    // Starts with a different format from the one set above, so PNG can appear only if
    // get_render_parm really writes the field.
    back.output_type = VRENDER_EXR;
    ASSERT_TRUE(a.api->get_render_parm(&back));
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.file_name, "shot.0001.png");
    EXPECT_EQ(back.output_type, VRENDER_PNG);
}

TEST(RenderApiRecord, DefaultsAndDeepCopies)
{
    VRender_parm parm;
    EXPECT_EQ(parm.samples, 16);
    EXPECT_EQ(parm.ray_bounces, 6);
    EXPECT_EQ(parm.indirect_bounces, -1);
    EXPECT_FLOAT_EQ(parm.pixel_blur, 1.5f);
    EXPECT_STREQ(parm.output_driver, "qtgui");
    EXPECT_EQ(parm.frame_files, "frame.%d.jpg");
    // Four edges at -1 add up to -4.
    EXPECT_EQ(parm.region_sx + parm.region_sy + parm.region_ex + parm.region_ey, -4);
    // Changing the copy must not reach the first record, neither in its text nor in its plain
    // values.
    VRender_parm copy = parm;
    copy.frame_files = "job.%d.png";
    copy.add_to_queue = true;
    EXPECT_EQ(parm.frame_files, "frame.%d.jpg");
    EXPECT_FALSE(parm.add_to_queue);
}

namespace
{

// Records which operations reach the inner API.
class Recording : public tvkRT_local_api
{
  public:
    void set_version(int major, int minor, int build) override
    {
        // Notes the call and then runs the real operation, so the inner API still changes state
        // and gives true answers.
        calls += "set_version;";
        tvkRT_local_api::set_version(major, minor, build);
    }
    bool set_busy(bool busy) override
    {
        calls += "set_busy;";
        return tvkRT_local_api::set_busy(busy);
    }
    // Names in call order, each closed by a semicolon, so one comparison checks number and order
    // together.
    std::string calls;
};

} // namespace

TEST(RenderApiBase, ForwardsToTheInnerApi)
{
    Recording inner;
    // Works through a pointer to `inner`, which is declared first and therefore outlives it.
    tvkRT_api_base outer(&inner);
    outer.set_version(5, 0, 80);
    // The same method answers false and then true, so a base that returned a fixed value instead
    // of the inner API's answer would fail one of the two checks.
    EXPECT_FALSE(outer.set_busy(true));
    EXPECT_TRUE(outer.set_busy(false));
    EXPECT_EQ(inner.calls, "set_version;set_busy;set_busy;");
    EXPECT_STREQ(inner.version_text(), "Vistrel [64 bit] v5.0.80");
}

TEST(RenderApiLifetime, FreeRunsExitFirst)
{
    CaptureSink sink;
    tvkRT_api* api = tvkRT_create_api();
    ASSERT_NE(api, nullptr);
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api->init(&parm), 0);
    // No exit is called beforehand: the "Cleanup" note has to come from freeing alone. The pointer
    // must not be used after this.
    tvkRT_free_api(api);
    EXPECT_NE(sink.texts("note").find("Cleanup\n"), std::string::npos);
}

// A scene reloaded in the same API (exit, then init again): the second engine is released too.
TEST(RenderApiLifetime, AnApiStartedAgainAfterExitIsReleasedAgain)
{
    CaptureSink sink;
    tvkRT_api* api = tvkRT_create_api();
    ASSERT_NE(api, nullptr);
    tvkRT_init_parm parm;
    parm.fallback_home = ".";
    ASSERT_EQ(api->init(&parm), 0);
    // Releases the first engine but keeps the API object, which can then be initialised again.
    api->exit();
    ASSERT_EQ(api->init(&parm), 0);
    tvkRT_free_api(api);
    const std::string notes = sink.texts("note");
    size_t cleanups = 0;
    // Continuing at `at + 1` steps past the start of the last hit; searching from `at` would find
    // the same note forever.
    for (size_t at = notes.find("Cleanup\n"); at != std::string::npos; at = notes.find("Cleanup\n", at + 1))
        ++cleanups;
    // One note comes from the explicit exit and one from freeing the restarted API.
    EXPECT_EQ(cleanups, 2u);
}

TEST(RenderApiSetup, SceneSetAndHiddenMaterialsChooseWhatIsShown)
{
    CaptureSink sink;
    ScratchDir dir;
    // Group A belongs to the active set, B to another one and C to none. C also holds the object
    // whose material is to be hidden.
    const std::string scene = std::string("//---tarvik:tsk:7---\n") +
                              "module \"tvkrtopt.so\" { \"active_scene_set\" string \"Studio\" }\n"
                              "camera \"active\" { \"position\" vector 0 0 -5 \"direction\" vector 0 0 1 }\n"
                              "group \"A\" { \"model set\" string \"Studio\" }\n"
                              "group \"B\" { \"model set\" string \"Outdoor\" }\n"
                              "group \"C\" {\n"
                              "  object \"Cup\" {\n"
                              "    geometry \"triangles\" { \"vertices\" point[] { 0 0 0 1 0 0 0 1 0 } "
                              "\"triangles\" int[] { 0 1 2 } }\n"
                              "    #define material \"Chrome\" { shader \"tvk_metal\" { } id 5 }\n"
                              "  }\n"
                              "}\n";
    RenderApiCalls a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.api->load_scene(dir.write("sets.bip", scene).c_str()), 0);
    // Has to be filled in before setup_scene, which turns the names into hidden flags.
    a.api->options()->hidden_materials = {"Chrome"};
    ASSERT_EQ(a.api->setup_scene(true), 0);
    std::string shown;
    tvkObject* cup = nullptr;
    // Walks the top-level items only, collecting the names of visible groups and picking up the
    // object from the one group that has one.
    for (tvkGroup_item* item = a.api->scene()->root()->first; item; item = item->next)
        if (item->group) {
            if (!(item->group->flags & tvkGROUP_HIDDEN))
                shown += item->group->name;
            if (item->group->first && item->group->first->object)
                cup = item->group->first->object;
        }
    // B is hidden because its set differs, and C because it names no set while one is active.
    EXPECT_EQ(shown, "A");
    ASSERT_NE(cup, nullptr);
    // Hiding by material marks the object that uses it; the material itself must not carry bit 4,
    // as the next check shows.
    EXPECT_TRUE(cup->flags & tvkOBJECT_HIDDEN);
    EXPECT_FALSE(tvk_material_find(a.api->scene(), "Chrome")->flags & 4);
}

TEST(RenderApiSetup, RealtimeRenderersAreRegisteredAndChosenOutsideDirectMode)
{
    CaptureSink sink;
    // Both modes run the same steps: the renderers must be registered in each, and only the chosen
    // sampler may differ.
    for (const bool direct : {false, true}) {
        RenderApiCalls a;
        tvkRT_init_parm parm;
        parm.direct_mode = direct;
        ASSERT_EQ(a.init(parm), 0);
        ASSERT_EQ(a.api->load_scene(VISTREL_TEST_DATA "/box.bip"), 0);
        ASSERT_EQ(a.api->setup_scene(true), 0);
        EXPECT_TRUE(tvk_find_renderer(a.api->scene(), "rtrt_fast", nullptr, nullptr));
        tvkImage_sampler* sampler = tvk_get_image_sampler(a.api->scene());
        // Stops here on null, because the next line calls a method on the sampler.
        ASSERT_NE(sampler, nullptr);
        // Two truth values are compared: outside direct mode the name must be "rtrt" (true against
        // true), in direct mode it must be something else (false against false).
        EXPECT_EQ(std::string(sampler->name()) == "rtrt", !direct);
    }
}
