/*
 * Gives a test a temporary folder, a render API on a generated scene, and imports that run on the
 * calling thread. Call load before importing, since it creates the API that the import methods
 * lock and pass to the manager. Scene text built by boxObject reaches disk through write, and
 * sceneBox then tells where the geometry ended up.
 */
#include "ImportBench.h"

#include "defs/tvk_options.h"
#include "scene/tvk_scene.h"
#include "tvkRT_init_parm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

void ImportBenchHost::fitCameraToBox(const double min[3], const double max[3])
{
    ++fits;
    events.emplace_back(std::this_thread::get_id() == guiThread ? "fit camera"
                                                                : "fit camera off the GUI thread");
    std::copy(min, min + 3, fitMin);
    std::copy(max, max + 3, fitMax);
    if (onFit)
        onFit();
}

ImportBench::ImportBench()
{
    static int serial = 0;
    // The process id separates test programs running at once, and the counter separates benches
    // within one program.
    folder = fs::temp_directory_path() /
             ("vistrel_import_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(folder);
}

ImportBench::~ImportBench()
{
    // Null until load creates the API, so a bench may also be used for its folder alone.
    if (api) {
        if (rendering)
            api->stop_rendering();
        api->exit();
        tvkRT_free_api(api);
    }
    fs::remove_all(folder);
}

std::string ImportBench::write(const std::string& name, const std::string& body) const
{
    const std::string path = (folder / name).string();
    std::ofstream(path) << "//---tarvik:tsk:7---\n// Vistrel Scene File\n" << body;
    return path;
}

void ImportBench::load(const std::string& body, bool withRenderThread)
{
    const std::string path = write("base.bip", body);
    api = tvkRT_create_api();
    ASSERT_NE(api, nullptr);
    host.api = api;
    tvkRT_init_parm parm{};
    parm.scene_path = path.c_str();
    parm.direct_mode = withRenderThread ? 0 : 1;
    parm.thread_count = withRenderThread ? 2 : parm.thread_count;
    ASSERT_EQ(api->init(&parm), 0);
    ASSERT_EQ(api->load_scene(path.c_str()), 0);
    if (withRenderThread) {
        api->scene()->options()->realtime_width = 32;
        api->scene()->options()->realtime_height = 24;
        ASSERT_EQ(api->setup_scene(true), 0);
        ASSERT_EQ(api->start_rendering(), 1);
        rendering = true;
        api->wait_for_commands();
    }
}

bool ImportBench::import(VImport_parm& parm, const std::string& path)
{
    // The record holds a bare pointer, so the path lives in a member: parm.file stays valid after
    // the return, until the next import on this bench.
    file = path;
    parm.file = file.c_str();
    parm.running = true;
    manager.set_run_target(&parm, api);
    api->lock();
    manager.importer_for_file();
    api->unlock();
    // What the session does after the thread.
    double min[3], max[3];
    if (manager.take_camera_fit(min, max))
        host.fitCameraToBox(min, max);
    QString text;
    return !manager.error_text(text);
}

bool ImportBench::importOutput(VImport_parm& parm, const std::string& modelName, const std::string& body)
{
    file = (folder / modelName).string();
    const std::string output = write(modelName + ".out", body);
    FILE* stream = std::fopen(output.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    parm.file = file.c_str();
    parm.running = true;
    manager.set_run_target(&parm, api);
    api->lock();
    manager.prepare_import();
    const bool read = manager.run_import(file.c_str(), stream);
    api->unlock();
    std::fclose(stream);
    QString text;
    // A pending camera fit is not taken here, unlike in import, so a test can ask the manager for
    // it itself.
    return read && !manager.error_text(text);
}

tvkScene* ImportBench::scene() const
{
    return api->scene();
}

void ImportBench::sceneBox(double min[3], double max[3]) const
{
    tvk_scene_hierarchy_update_locations(scene());
    std::copy(scene()->bounds_min, scene()->bounds_min + 3, min);
    std::copy(scene()->bounds_max, scene()->bounds_max + 3, max);
}

std::string boxObject(const std::string& name, const double min[3], const double max[3],
                      const std::string& material, int materialId, bool define)
{
    std::ostringstream s;
    s << "object \"" << name << "\" {\n  geometry \"triangles\" {\n    \"vertices\" point[] {";
    // Bits 0, 1 and 2 of the corner number pick max over min for x, y and z. With min (1, 2, 3)
    // and max (4, 6, 8), corner 5 is binary 101 and gives 4 2 8.
    for (int corner = 0; corner < 8; ++corner)
        s << ' ' << (corner & 1 ? max : min)[0] << ' ' << (corner & 2 ? max : min)[1] << ' '
          << (corner & 4 ? max : min)[2];
    // Two triangles per side, wound counter-clockwise seen from outside; the indices depend on the
    // corner numbering above.
    s << " }\n    \"triangles\" int[] { 0 2 1 1 2 3 4 5 6 5 7 6 0 1 4 1 5 4 2 6 3 3 6 7 0 4 2 2 4 6 1 3 5 3 "
         "7 5 }\n"
         "  }\n";
    if (define)
        s << "  #define material \"" << material
          << "\" {\n    shader \"tvk_plastic\" { \"diffuse\" color 0.5 0.5 0.5 }\n"
          << "    id " << materialId << "\n  }\n";
    else
        s << "  material \"" << material << "\"\n";
    s << "}\n";
    return s.str();
}

VImport_parm keepRecord()
{
    VImport_parm parm;
    parm.keep_scene = true;
    parm.new_scene = false;
    parm.adjust_camera = parm.adjust_environment = false;
    parm.size_mode = VImport_parm::kKeepOriginalSize;
    parm.center = parm.snap_to_ground = false;
    return parm;
}

bool hasChildren()
{
    // With WNOHANG the call returns 0 at once for children still running, a process id for one
    // that ended, and -1 with ECHILD when there are none. It reaps an ended child, so asking again
    // can give another answer.
    return ::waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}
