/*
 * Holds the one registered mesh reader in an atomic; registering replaces the previous one.
 */
#include "scene/tvk_mesh_loader.h"

#include <atomic>

namespace
{
std::atomic<tvkMesh_loader> g_loader{nullptr};
}

void tvk_register_mesh_loader(tvkMesh_loader loader)
{
    g_loader.store(loader);
}

tvkMesh_loader tvk_registered_mesh_loader()
{
    return g_loader.load();
}
