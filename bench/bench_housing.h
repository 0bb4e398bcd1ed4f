// The concave scene of the final-render GI benchmarks: a housing of 4 x 2 x 4 open towards the
// camera with a block inside, every surface diffuse 0.7, under a uniform sky of radiance 1 that
// reaches the inside through the opening only. Written as scene text into a folder.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image/tvk_image.h"
#include "image/tvk_image_write.h"
#include "render/tvk_render_state.h"
#include "api/tvk_engine.h"
#include "api/tvk_render.h"
#include "scene/tvk_scene.h"

namespace bench
{

inline std::string housing_quad(const char* name, const char* corners, int id)
{
    return std::string("  object \"") + name +
           "\" {\n    geometry \"triangles\" {\n      \"vertices\" point[] { " + corners +
           " }\n      \"triangles\" int[] { 0 1 2  0 2 3 }\n    }\n    #define material \"" + name +
           "\" {\n      shader \"tvk_diffuse\" { \"diffuse\" color 0.7 0.7 0.7 }\n      id " +
           std::to_string(id) + "\n    }\n  }\n";
}

// Writes "sky.exr" and "housing.bip" into folder; returns the scene's path ("" on failure).
// studio: the sky is an HDRI of a studio instead, dim (0.2) but for one soft box of radiance 30
// (about 0.08 sr, 30 degrees up in front of the opening), which lights most of the inside.
inline std::string write_housing(const std::string& folder, bool studio = false)
{
    const std::string sky = folder + "/sky.exr", scene = folder + "/housing.bip";
    const int width = studio ? 32 : 16, height = studio ? 16 : 8;
    std::vector<float> pixels(size_t(width * height * 3), studio ? 0.2f : 1.f);
    if (studio) // rows from the bottom up; column 0 starts at the +z direction
        for (int row : {10, 11})
            for (int column : {30, 31, 0, 1})
                std::fill_n(pixels.begin() + (row * width + column) * 3, 3, 30.f);
    tvkFloat_pixels image;
    image.data = pixels.data();
    image.width = width;
    image.height = height;
    image.channels = 3;
    if (!tvk_image_write(sky.c_str(), "exr", "rgb", image))
        return {};
    std::string text = "//---tarvik:tsk:7---\ncamera \"active\" {\n  \"position\" vector 0 1 6\n"
                       "  \"direction\" vector 0 -0.1 -1\n  \"up\" vector 0 1 0\n  \"fov\" float 50\n"
                       "  \"reflection map\" shader \"rtrt_environment\" {\n    \"environment\" string \"" +
                       sky + "\"\n    \"ground_visible\" bool 0\n  }\n}\ngroup \"Scene\" {\n";
    text += housing_quad("Floor", "-2 0 -2  -2 0 2  2 0 2  2 0 -2", 1);
    text += housing_quad("Ceiling", "-2 2 -2  2 2 -2  2 2 2  -2 2 2", 2);
    text += housing_quad("Back", "-2 0 -2  2 0 -2  2 2 -2  -2 2 -2", 3);
    text += housing_quad("Left", "-2 0 -2  -2 2 -2  -2 2 2  -2 0 2", 4);
    text += housing_quad("Right", "2 0 -2  2 0 2  2 2 2  2 2 -2", 5);
    text += housing_quad("BlockTop", "-0.5 0.8 -0.5  -0.5 0.8 0.5  0.5 0.8 0.5  0.5 0.8 -0.5", 6);
    text += housing_quad("BlockFront", "-0.5 0 0.5  0.5 0 0.5  0.5 0.8 0.5  -0.5 0.8 0.5", 7);
    text += "}\n";
    std::FILE* f = std::fopen(scene.c_str(), "w");
    if (!f)
        return {};
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return scene;
}

// The housing written to a temporary folder, parsed and prepared for width x height; removed
// with its folder (and whatever the bench wrote there) at the end.
class Housing
{
  public:
    Housing(const char* tag, int width, int height, bool studio = false)
    {
        folder = std::string("/tmp/bench-") + tag + "-XXXXXX";
        if (!mkdtemp(folder.data()))
            return;
        const std::string path = write_housing(folder, studio);
        engine = tvk_init(0);
        tvkRender* render = tvk_get_render(engine);
        render->set_scene_path(path.c_str());
        if (!path.empty() && render->parse() && tvk_render_prepare(render->scene(), width, height))
            scene = render->scene();
        else
            std::fprintf(stderr, "cannot prepare the bench scene\n");
    }
    ~Housing()
    {
        if (scene)
            tvk_render_state_release(scene);
        if (engine)
            tvk_exit(engine, 0);
        for (const char* name : {"sky.exr", "housing.bip", "housing.tvka", "housing.tvkal"})
            std::remove(file(name).c_str());
        rmdir(folder.c_str());
    }
    Housing(const Housing&) = delete;
    Housing& operator=(const Housing&) = delete;

    std::string file(const char* name) const { return folder + "/" + name; }

    tvkScene* scene = nullptr;

  private:
    std::string folder;
    tvkEngine* engine = nullptr;
};

} // namespace bench
