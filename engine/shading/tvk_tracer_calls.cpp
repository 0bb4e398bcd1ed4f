/*
 * Holds three function pointers that the setters replace and the forwarding functions call. Each
 * forwarder loads its atomic once into a local, so the pointer it tests is the one it calls even
 * if a setter runs in between.
 */
#include "shading/tvk_tracer_calls.h"

#include <atomic>

namespace
{

std::atomic<tvkShadow_call> g_shadows{nullptr};
std::atomic<tvkTexture_uv_call> g_texture_uv{nullptr};
std::atomic<tvkProbe_numbers_call> g_probe_numbers{nullptr};

} // namespace

void tvk_set_shadow_call(tvkShadow_call call)
{
    g_shadows.store(call);
}

void tvk_set_texture_uv_call(tvkTexture_uv_call call)
{
    g_texture_uv.store(call);
}

void tvk_shading_shadows(float colour[3], tvkRay* light_ray, tvkRay* hit_ray)
{
    if (const tvkShadow_call call = g_shadows.load())
        call(colour, light_ray, hit_ray);
}

int tvk_shading_texture_uv(const tvkRay* ray, const tvkShader* shader, float out[2])
{
    const tvkTexture_uv_call call = g_texture_uv.load();
    return call ? call(ray, shader, out) : 0;
}

void tvk_set_probe_numbers_call(tvkProbe_numbers_call call)
{
    g_probe_numbers.store(call);
}

bool tvk_probe_numbers(tvkRay* ray, tvkProbe_numbers kind, int index, float& u, float& v)
{
    const tvkProbe_numbers_call call = g_probe_numbers.load(std::memory_order_relaxed);
    // With no call installed or a null ray, u and v are left untouched.
    return call && ray && call(ray, kind, index, u, v);
}
