/*
 * Keeps one record pointer per thread, so each thread reads its own parameters without a lock.
 */
#include "lighting/tvkGI_parm.h"

#include <cmath>

#include "base/tvk_ray.h"

namespace
{

thread_local tvkGI_parm* t_gi_parm = nullptr;

} // namespace

tvkGI_parm* tvkGI_parm::current()
{
    return t_gi_parm;
}

// Takes no ownership: parm must outlive its time as current.
void tvkGI_parm::set_current(tvkGI_parm* parm)
{
    t_gi_parm = parm;
}

double tvkGI_parm::distance_to_camera(const tvkRay& hit) const
{
    const double d[3] = {hit.P.x - camera_position[0], hit.P.y - camera_position[1],
                         hit.P.z - camera_position[2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}
