#include "render/tvk_scene_compiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "defs/tvk_options.h"
#include "image/tvk_image.h"
#include "math/tvk_matrix.h"
#include "render/tvk_material_compiler.h"
#include "render/tvk_render_scene.h"
#include "render/tvk_shader_values.h"
#include "render/tvk_texture_placement.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_group.h"
#include "scene/tvk_group_item.h"
#include "scene/tvk_light.h"
#include "scene/tvk_mesh_loader.h"
#include "scene/tvk_scene_math.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_shader.h"
#include "shading/tvk_animation_eval.h"
#include "shading/tvk_camera_shader.h"
#include "base/tvk_shader_definition.h"
#include "shading/tvk_scene_images.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

tvkMatrix matrix_of(const double m[16])
{
    tvkMatrix out;
    std::memcpy(out.data(), m, sizeof(double) * 16);
    return out;
}

template <typename T> bool all_finite(const T* values, size_t count)
{
    return std::all_of(values, values + count, [](T v) { return std::isfinite(v); });
}

// The world frame of the camera and the numbers of its view, as the rays will use them: finite,
// and each half angle of a perspective view short of a right angle.
bool camera_is_finite(const tvkCamera& camera, const double p[3], const double d[3], const double u[3])
{
    if (!all_finite(p, 3) || !all_finite(d, 3) || !all_finite(u, 3))
        return false;
    if (camera.orthographic)
        return all_finite(camera.window, 4);
    return std::all_of(std::begin(camera.half_angles), std::end(camera.half_angles),
                       [](float a) { return std::isfinite(a) && std::fabs(a) < 90.0f; });
}

// A copy with room for one more entry, so padding it later does not copy it again.
template <typename T> void copy_with_spare(const std::vector<T>& from, std::vector<T>& to)
{
    to.reserve(from.size() + 1);
    to.assign(from.begin(), from.end());
}

class Compiler
{
  public:
    Compiler(tvkScene* scene, const tvkCompile_settings& settings, tvkRender_scene& out, bool update)
        : scene_(scene), settings_(settings), out_(out), update_(update)
    {
    }

    bool run()
    {
        place_over_shutter();
        scene_->update_locations();
        if (update_)
            out_.begin_update();
        else
            ++out_.update_counts().full_builds;
        ++out_.update_counts().material_compiles;
        walk(scene_->root());
        if (update_)
            out_.hide_untouched();
        setup_environment();
        setup_backplate();
        // Without a usable camera the scene cannot be rendered; an updated scene keeps its old
        // camera and is still built, so its light lists match its materials again.
        const bool camera = setup_camera();
        if (!camera && !update_)
            return false;
        if (!out_.build())
            return false;
        check_mesh_light_items();
        if (file_bounds_added_)
            scene_->update_locations();
        setup_ground();
        return camera;
    }

  private:
    // With motion blur sampled over time, the animation is evaluated at shutter close for the
    // placements objects move to, then at shutter open, where the scene is left and compiled.
    // Shutter times count from the time base (the frame's animation time).
    void place_over_shutter()
    {
        const tvkOptions* o = scene_->options();
        const bool over_time = o && o->time_sampling && o->shutter_close > o->shutter_open;
        out_.set_shutter(over_time ? o->shutter_open : 0.f, over_time ? o->shutter_close : 0.f);
        if (!over_time)
            return;
        const float base = std::isfinite(o->animation_time) ? o->animation_time : 0.f;
        tvk_animation_eval(scene_, base + o->shutter_close);
        scene_->update_locations();
        collect_close(scene_->root());
        tvk_animation_eval(scene_, base + o->shutter_open);
    }

    // A mesh light item lights through the geometry that carries its material; one whose
    // material no visible geometry carries emits nothing, and says so once.
    void check_mesh_light_items() const
    {
        static std::mutex lock;
        static std::set<std::string> warned;
        for (const tvkLight* light : mesh_light_items_) {
            const tvkMaterial* material =
                light->material_id >= 0 ? tvk_material_get(scene_, light->material_id) : nullptr;
            if (material && out_.light_made_from(material) >= 0)
                continue;
            std::lock_guard<std::mutex> guard(lock);
            if (warned.insert(light->name).second)
                tvk_warning(
                    "Light \"%s\": no geometry carries its mesh light material, so it emits nothing\n",
                    light->name.c_str());
        }
    }

    void collect_close(const tvkGroup* group)
    {
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (it->group && !hidden_group(it->group))
                collect_close(it->group);
            else if (it->object)
                close_[it->object] = world_of(it->object);
        }
    }

    void set_motion(int instance, const tvkObject* o)
    {
        auto found = close_.find(o);
        if (instance >= 0 && found != close_.end())
            out_.set_instance_motion(instance, found->second);
    }

    static bool hidden_group(const tvkGroup* g)
    {
        return !g->include || (g->flags & (tvkGROUP_DELETED | tvkGROUP_HIDDEN)) != 0;
    }
    static bool hidden_object(const tvkObject* o)
    {
        return (o->flags & (tvkOBJECT_HIDDEN | tvkOBJECT_DELETED)) != 0;
    }

    // World matrix of a placed object: the geometry's own transform, then the object's.
    static tvkMatrix world_of(const tvkObject* o)
    {
        tvkMatrix world = matrix_of(o->full);
        const tvkObject* g = o->geometry();
        if (g && g != o && g->has_transform)
            world = matrix_of(g->local) * world;
        return world;
    }

    static double mesh_area(const tvkMesh& mesh, const tvkMatrix& world, int32_t slot_material,
                            const std::vector<tvkMaterial_slot>& slots, int32_t wanted_id)
    {
        double area = 0.0;
        for (int t = 0; t < mesh.triangle_count(); ++t) {
            const int slot = mesh.materials.empty() ? 0 : mesh.materials[size_t(t)];
            const int32_t id =
                slot >= 0 && slot < int(slots.size()) ? slots[size_t(slot)].material_id : slot_material;
            if (id != wanted_id)
                continue;
            tvkVector p[3];
            for (int k = 0; k < 3; ++k) {
                const uint32_t i = mesh.triangles[size_t(t) * 3 + size_t(k)];
                if (size_t(i) * 3 + 2 >= mesh.vertices.size())
                    return area;
                p[k] = world.transform_pos(
                    tvkVector(mesh.vertices[i * 3], mesh.vertices[i * 3 + 1], mesh.vertices[i * 3 + 2]));
            }
            area += 0.5 * cross(p[1] - p[0], p[2] - p[0]).length();
        }
        return area;
    }

    // Emitters given by power need the area they spread over (a walk over every triangle, so
    // only for materials whose light depends on it).
    double area_of(int32_t id)
    {
        if (!areas_done_) {
            areas_done_ = true;
            collect_areas(scene_->root());
        }
        return areas_[id];
    }

    void collect_areas(const tvkGroup* group)
    {
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (!(it->flags & tvkITEM_VISIBLE))
                continue;
            if (it->group && !hidden_group(it->group))
                collect_areas(it->group);
            if (!it->object || hidden_object(it->object))
                continue;
            const tvkObject* o = it->object;
            const tvkObject* g = o->geometry();
            const tvkMesh* mesh = g ? model_mesh(g) : nullptr;
            if (!mesh)
                continue;
            const tvkMatrix world = world_of(o);
            for (const tvkMaterial_slot& slot : slots_of(o))
                areas_[slot.material_id] += mesh_area(*mesh, world, -1, slots_of(o), slot.material_id);
        }
    }

    static const std::vector<tvkMaterial_slot>& slots_of(const tvkObject* o)
    {
        // An instance without slots of its own shows its geometry's materials.
        const tvkObject* g = o->geometry();
        return o->materials.empty() && g ? g->materials : o->materials;
    }

    int material_index(int32_t id)
    {
        auto found = materials_.find(id);
        if (found != materials_.end())
            return found->second;
        const tvkMaterial* material = tvk_material_get(scene_, id);
        tvkRender_material compiled = tvk_compile_material(material, 1.0);
        // A material whose light follows the area it covers is compiled again with that area.
        const tvkRender_material doubled = tvk_compile_material(material, 2.0);
        if (doubled.emission.x != compiled.emission.x || doubled.emission.y != compiled.emission.y ||
            doubled.emission.z != compiled.emission.z)
            compiled = tvk_compile_material(material, area_of(id));
        compiled.source = material;
        compiled.shader = material ? material->shader() : nullptr;
        compiled.fade =
            compiled.shader &&
            std::strcmp(static_cast<const tvkShader*>(compiled.shader)->type_name(), "tvk_fade") == 0;
        const tvkShader* surface = material ? material->shader() : nullptr;
        // A composite lays its overlays (all but the list's last entry) over the last one.
        std::vector<tvkRender_overlay> overlays;
        bool presence = false;
        if (surface && std::strcmp(surface->type_name(), "tvk_composite") == 0) {
            const std::vector<const tvkShader*> layers = tvk_shader_list(surface, "shaders");
            const bool opacity_map = tvk_shader_number(surface, "opacity_map", 0.f) != 0.f;
            for (size_t i = 0; i + 1 < layers.size(); ++i) {
                tvkRender_overlay overlay;
                const bool usable = compile_overlay(layers[i], overlay);
                if (i == 0 && opacity_map)
                    presence = usable;
                if (usable)
                    overlays.push_back(overlay);
            }
            surface = layers.empty() ? nullptr : layers.back();
        }
        // A bump wrapper shades its "shader" with the normal its "bumpmap" bends.
        if (surface && std::strcmp(surface->type_name(), "tvk_bumpmap") == 0) {
            add_bump(tvk_shader_shader(surface, "bumpmap"), compiled);
            surface = tvk_shader_shader(surface, "shader");
        }
        compiled.colour_texture = colour_texture(surface, compiled);
        if (surface && std::strcmp(surface->type_name(), "tvk_leather") == 0)
            add_leather_grain(surface, compiled);
        // "use_diffuse_map_alpha": the colour map's alpha (or colour, by "opacity_mode") is
        // whether the surface is there; the map's colour is then its straight colour.
        if (surface && compiled.colour_texture >= 0 && !presence &&
            tvk_shader_flag(surface, "use_diffuse_map_alpha", false) &&
            out_.texture(compiled.colour_texture).has_alpha()) {
            tvkRender_overlay cut;
            cut.texture = compiled.colour_texture;
            const int mode = int(tvk_shader_number(surface, "opacity_mode", 1.f));
            cut.opacity_mode = mode >= 1 && mode <= 3 ? mode : 1;
            overlays.insert(overlays.begin(), cut);
            presence = true;
            compiled.layer = true;
        }
        if (!overlays.empty()) {
            compiled.overlay_first = out_.add_overlays(overlays);
            compiled.overlay_count = int(overlays.size());
            compiled.presence_overlay = presence;
        }
        const int index = out_.add_material(compiled);
        materials_[id] = index;
        return index;
    }

    // Leather's own grain: cells of "scale" (four a unit of it) whose creases show "color2"
    // between "color1" tops, and a bump of "bumpiness" (unless maps take the colour or bump).
    void add_leather_grain(const tvkShader* leather, tvkRender_material& compiled)
    {
        auto grain = std::make_shared<tvkProcedural_texture>(tvkProcedural_texture::kLeather);
        grain->colour1 = unit_colour(tvk_shader_colour(leather, "color2", {0.15f, 0.07f, 0.03f}));
        grain->colour2 = unit_colour(tvk_shader_colour(leather, "color1", {0.25f, 0.12f, 0.06f}));
        const float scale = tvk_shader_number(leather, "scale", 1.f);
        grain->scale = std::isfinite(scale) ? std::clamp(scale, 1e-6f, 1e6f) : 1.f;
        const float bumpiness = tvk_shader_number(leather, "bumpiness", 0.3f);
        // Height of a grain top over its creases, in object units.
        grain->bump_height =
            0.02f * grain->scale * (std::isfinite(bumpiness) ? std::clamp(bumpiness, 0.f, 10.f) : 0.3f);
        grain->prepare();
        const int index = out_.add_procedural(grain);
        if (compiled.colour_texture < 0 && compiled.colour_procedural < 0)
            compiled.colour_procedural = index;
        if (compiled.bump_texture < 0 && compiled.bump_procedural < 0 && grain->bump_height > 0.f) {
            compiled.bump_procedural = index;
            compiled.bump_scale = 1.f;
        }
    }

    // A procedural texture from its parameters (values outside their limits clamped).
    static std::shared_ptr<const tvkProcedural_texture> make_procedural(const tvkShader* map,
                                                                        tvkProcedural_texture::Kind kind)
    {
        auto texture = std::make_shared<tvkProcedural_texture>(kind);
        auto number = [map](const char* name, float fallback, float low, float high) {
            const float v = tvk_shader_number(map, name, fallback);
            return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
        };
        auto colour = [map](const char* name, const char* other, const tvkVectorf& fallback) {
            return unit_colour(tvk_shader_colour(map, name, tvk_shader_colour(map, other, fallback)));
        };
        texture->colour1 = colour("color1", "color_1", {1.f, 1.f, 1.f});
        texture->colour2 = colour("color2", "color_2", {0.f, 0.f, 0.f});
        if (kind == tvkProcedural_texture::kWeave) {
            texture->colour1 = colour("thread_u", "thread_u", {0.6f, 0.6f, 0.6f});
            texture->colour2 = colour("thread_v", "thread_v", {0.4f, 0.4f, 0.4f});
            texture->colour3 = colour("gap_color", "gap_color", {0.f, 0.f, 0.f});
        }
        texture->scale = number("scale", 1.f, 1e-6f, 1e6f);
        texture->bump_height = number("bump_height", 0.1f, -100.f, 100.f);
        switch (kind) {
        case tvkProcedural_texture::kBrushed:
            texture->parameter1 = number("brush_length", 0.5f, 0.f, 100.f);
            texture->parameter2 = number("brush_density", 0.5f, 0.f, 1.f);
            break;
        case tvkProcedural_texture::kWeave:
            texture->parameter1 = number("thread_width", 0.8f, 0.f, 1.f);
            break;
        case tvkProcedural_texture::kMarble:
            texture->parameter1 = number("veins", 3.f, 0.f, 100.f);
            break;
        case tvkProcedural_texture::kWood:
            texture->parameter1 = number("ring_spacing", 0.05f, 1e-6f, 1000.f);
            texture->parameter2 = number("grain", 0.3f, 0.f, 1.f);
            break;
        case tvkProcedural_texture::kWorley:
            texture->parameter1 = number("jitter", 1.f, 0.f, 1.f);
            break;
        case tvkProcedural_texture::kScratches:
            texture->parameter1 = number("density", 0.3f, 0.f, 1.f);
            break;
        case tvkProcedural_texture::kCurvature:
            texture->parameter1 = number("radius", 0.01f, 0.f, 1e6f);
            break;
        case tvkProcedural_texture::kFractalNoise:
            texture->octaves = int(number("octaves", 6.f, 1.f, 16.f));
            break;
        case tvkProcedural_texture::kColourGradient:
            texture->direction = int(number("direction", 1.f, 0.f, 2.f));
            break;
        default:
            break;
        }
        // The woven and brushed patterns' surface coordinates; the solid ones' placement.
        tvk_read_uvmap_placement(map, texture->surface);
        texture->placement = texture->surface.placement;
        texture->prepare();
        return texture;
    }

    // One overlay of a composite: its own material with its colour map as straight colour,
    // and where it lies (its map's extent, or by "opacity_mode" when it uses the map's alpha).
    // An overlay whose picture is missing or disabled is left out: the surface below shows.
    // A procedural map covers everywhere, or by its colour (opacity modes 2 and 3).
    bool compile_overlay(const tvkShader* shader, tvkRender_overlay& overlay)
    {
        if (!shader)
            return false;
        tvkRender_material layer = tvk_compile_shader(shader, 1.0);
        layer.layer = true;
        layer.colour_texture = colour_texture(shader, layer);
        if (layer.colour_texture < 0 && layer.colour_procedural < 0)
            return false;
        overlay.material = out_.add_material(layer);
        overlay.texture = layer.colour_texture;
        overlay.procedural = layer.colour_procedural;
        const int mode = int(tvk_shader_number(shader, "opacity_mode", 0.f));
        overlay.opacity_mode =
            !tvk_shader_flag(shader, "use_diffuse_map_alpha", false) ? 0 : ((mode & 3) != 0 ? (mode & 3) : 1);
        return true;
    }

    // A bump map's picture, read as data: tangent-space normals or heights.
    void add_bump(const tvkShader* map, tvkRender_material& compiled)
    {
        if (!map || tvk_shader_flag(map, "disabled", false))
            return;
        const char* type = map->type_name();
        const bool normal_map = std::strcmp(type, "texture_normalmap_normal") == 0;
        tvkProcedural_texture::Kind kind;
        if (tvkProcedural_texture::kind_of(type, kind)) {
            // A procedural stands for heights of its "bump_height".
            compiled.bump_procedural = out_.add_procedural(make_procedural(map, kind));
            compiled.bump_scale = 1.f;
            return;
        }
        if (!normal_map && std::strcmp(type, "texture_bumpmap_normal") != 0)
            return;
        compiled.bump_texture = load_texture(map, true);
        compiled.bump_is_normal_map = normal_map;
        const float strength = tvk_shader_number(map, "bump_scale", 1.f);
        compiled.bump_scale = std::isfinite(strength) ? std::clamp(strength, -100.f, 100.f) : 1.f;
    }

    // An image map on the material's base colour becomes a texture of the render scene. A
    // disabled map, or one whose picture cannot be read, gives its "default_color" instead.
    int colour_texture(const tvkShader* shader, tvkRender_material& compiled)
    {
        if (!shader)
            return -1;
        for (const char* name : {"diffuse", "color", "base", "color1"}) {
            const int index = shader->parameter_index(name);
            const tvkShader* map = index >= 0 ? shader->sub_shader(index) : nullptr;
            if (!map)
                continue;
            const char* type = map->type_name();
            tvkProcedural_texture::Kind kind;
            if (tvkProcedural_texture::kind_of(type, kind)) {
                compiled.colour_procedural = out_.add_procedural(make_procedural(map, kind));
                return -1;
            }
            if (std::strcmp(type, "texture_rgb") != 0 && std::strcmp(type, "texture_rgba") != 0)
                continue;
            const int texture = tvk_shader_flag(map, "disabled", false) ? -1 : load_texture(map);
            if (texture < 0) {
                tvkVectorf& target = compiled.bsdf.metal ? compiled.bsdf.specular : compiled.bsdf.diffuse;
                target = unit_colour(tvk_shader_colour(map, "default_color", {0.f, 0.f, 0.f}));
            }
            return texture;
        }
        return -1;
    }

    static tvkVectorf unit_colour(const tvkVectorf& c)
    {
        auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f; };
        return {unit(c.x), unit(c.y), unit(c.z)};
    }

    // Everything a texture is made from, so equal maps share one texture.
    std::string texture_key(const tvkShader* map, const char* file, bool data) const
    {
        std::string key = file;
        key += '|';
        key += map->type_name();
        char numbers[96];
        std::snprintf(numbers, sizeof numbers, "|%d|%d", int(data), settings_.texture_filter);
        key += numbers;
        for (const char* name : {"project", "scale_u", "scale_v", "shift_u", "shift_v", "angle", "wrap",
                                 "color_scale", "contrast", "modulate", "two_sided", "texture_depth"}) {
            std::snprintf(numbers, sizeof numbers, "|%.9g", tvk_shader_number(map, name, 0.f));
            key += numbers;
        }
        const tvkVectorf fallback = tvk_shader_colour(map, "default_color", {0.f, 0.f, 0.f});
        std::snprintf(numbers, sizeof numbers, "|%.9g %.9g %.9g", fallback.x, fallback.y, fallback.z);
        key += numbers;
        if (const void* placement = tvk_shader_value(map, "transform_obj_to_uv", tvkMATRIX)) {
            const double* m = static_cast<const double*>(placement);
            for (int i = 0; i < 16; ++i) {
                std::snprintf(numbers, sizeof numbers, "|%.17g", m[i]);
                key += numbers;
            }
        }
        if (const char* second = tvk_shader_string(map, "texture2"))
            key += std::string("|") + second;
        return key;
    }

    // data: the picture holds values (normals, heights), not colour: no sRGB decoding.
    int load_texture(const tvkShader* map, bool data = false)
    {
        const char* file = tvk_shader_string(map, "texture");
        if (!file || !*file)
            return -1;
        const std::string key = texture_key(map, file, data);
        if (auto cached = out_.cached_texture(key))
            return out_.add_texture(cached);
        // A picture that could not be read is reported once; the map gives its default colour.
        if (out_.missing_texture(file))
            return -1;
        // "texture_rgba" is a label: its alpha lays it over the material's own colour.
        const bool label = std::strcmp(map->type_name(), "texture_rgba") == 0;
        std::shared_ptr<tvkTexture_map> texture = read_texture(file, data, label);
        if (!texture) {
            out_.note_missing_texture(file);
            return -1;
        }
        place_texture(map, *texture, data);
        if (texture->projection == tvkPROJECT_MATCAP_TEX) {
            const char* second = tvk_shader_string(map, "texture2");
            if (second && *second)
                read_texture(second, data, false, texture.get());
        }
        ++out_.update_counts().texture_builds;
        out_.cache_texture(key, texture);
        return out_.add_texture(texture);
    }

    // A texture of a picture file: 8-bit pictures stay 8-bit (decoded on each read), others
    // become linear floats. With `second`, the picture becomes that texture's second picture
    // instead. nullptr (or false) when the picture cannot be read.
    std::shared_ptr<tvkTexture_map> read_texture(const char* file, bool data, bool label,
                                                 tvkTexture_map* second = nullptr)
    {
        tvkImage* image = find_image(file, "texture");
        if (!image)
            return nullptr;
        std::shared_ptr<tvkTexture_map> texture;
        if (image->pixel_type == tvkPIXEL_BYTE && !image->alpha_premultiplied &&
            (image->channels == 3 || image->channels == 4)) {
            const int channels = label && image->channels == 4 ? 4 : 3;
            const bool srgb = !data && image->srgb_encoded;
            std::vector<uint8_t> pixels = byte_pixels(*image, channels);
            if (second)
                second->set_second(std::move(pixels), image->width, image->height, channels, srgb);
            else
                texture = std::make_shared<tvkTexture_map>(std::move(pixels), image->width, image->height,
                                                           channels, srgb);
            tvk_image_free(scene_, image, false);
            return texture;
        }
        Picture picture;
        const bool read = picture_of(image, 1.f, 1.f, picture, data);
        tvk_image_free(scene_, image, false);
        if (!read)
            return nullptr;
        if (second) {
            second->set_second(std::move(picture.rgb), picture.width, picture.height);
            return nullptr;
        }
        texture = std::make_shared<tvkTexture_map>(std::move(picture.rgb), picture.width, picture.height);
        if (label && !picture.alpha.empty())
            texture->set_alpha(picture.alpha);
        return texture;
    }

    // The first `channels` bytes of every pixel of an 8-bit picture, rows as stored.
    static std::vector<uint8_t> byte_pixels(const tvkImage& image, int channels)
    {
        const size_t w = size_t(image.width), c = size_t(channels), from = size_t(image.channels);
        std::vector<uint8_t> out(w * size_t(image.height) * c);
        for (int y = 0; y < image.height; ++y) {
            const uint8_t* src = image.row(y);
            uint8_t* dst = out.data() + size_t(y) * w * c;
            for (size_t x = 0; x < w; ++x)
                for (size_t k = 0; k < c; ++k)
                    dst[x * c + k] = src[x * from + k];
        }
        return out;
    }

    // Placement and adjustments of a map, read from its parameters; values outside their
    // limits are clamped.
    void place_texture(const tvkShader* map, tvkTexture_map& texture, bool data) const
    {
        auto finite = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
        tvk_read_texture_placement(map, texture);
        texture.lod_bias = settings_.texture_filter == 3 ? 0.f : -0.5f;
        if (data) {
            // Values, not colours: only the height's depth applies.
            texture.texture_depth =
                std::clamp(finite(tvk_shader_number(map, "texture_depth", 1.f), 1.f), -100.f, 100.f);
            return;
        }
        texture.colour_scale =
            std::clamp(finite(tvk_shader_number(map, "color_scale", 1.f), 1.f), 0.f, 100.f);
        texture.contrast = std::clamp(finite(tvk_shader_number(map, "contrast", 1.f), 1.f), 0.f, 100.f);
        texture.modulate = tvk_shader_flag(map, "modulate", false);
    }

    // Normals or texture coordinates with index lists of their own (checked by the reader to
    // match the triangles and the arrays).
    static bool has_own_index_lists(const tvkMesh& src)
    {
        const bool normals =
            !src.normal_triangles.empty() && src.normal_triangles.size() == src.triangles.size();
        const bool uvs = !src.uv_triangles.empty() && src.uv_triangles.size() == src.triangles.size() &&
                         src.uv_stride >= 2;
        return normals || uvs;
    }

    // The render mesh indexes every array alike: each distinct (position, normal, texture
    // coordinate) corner becomes one render vertex, so smooth shading and UVs survive and
    // corners that agree stay shared.
    static void corner_mesh(const tvkMesh& src, tvkRender_mesh& mesh)
    {
        const bool own_normals =
            !src.normal_triangles.empty() && src.normal_triangles.size() == src.triangles.size();
        const bool vertex_normals = !own_normals && src.normals.size() == src.vertices.size();
        const bool own_uvs = !src.uv_triangles.empty() && src.uv_triangles.size() == src.triangles.size() &&
                             src.uv_stride >= 2;
        const size_t stride = size_t(std::max(src.uv_stride, 1));
        const size_t normal_count = src.normals.size() / 3, uv_count = src.uv.size() / stride;
        const bool vertex_uvs = !own_uvs && src.uv_stride >= 2 && uv_count == size_t(src.vertex_count());
        std::unordered_map<uint64_t, uint32_t> corners;
        corners.reserve(src.triangles.size());
        mesh.triangles.reserve(src.triangles.size());
        for (size_t c = 0; c < src.triangles.size(); ++c) {
            const uint32_t v = src.triangles[c];
            const uint32_t n = own_normals ? src.normal_triangles[c] : (vertex_normals ? v : 0u);
            const uint32_t t = own_uvs ? src.uv_triangles[c] : (vertex_uvs ? v : 0u);
            // Up to 2^21 of each in the key; larger indices fall back to one vertex per corner.
            const bool keyed = v < (1u << 21) && n < (1u << 21) && t < (1u << 21);
            const uint64_t key = (uint64_t(v) << 42) | (uint64_t(n) << 21) | uint64_t(t);
            if (keyed) {
                auto found = corners.find(key);
                if (found != corners.end()) {
                    mesh.triangles.push_back(found->second);
                    continue;
                }
            }
            const uint32_t index = uint32_t(mesh.vertices.size() / 3);
            mesh.vertices.insert(mesh.vertices.end(), src.vertices.begin() + 3 * v,
                                 src.vertices.begin() + 3 * v + 3);
            if (own_normals || vertex_normals) {
                if (n < normal_count)
                    mesh.normals.insert(mesh.normals.end(), src.normals.begin() + 3 * n,
                                        src.normals.begin() + 3 * n + 3);
                else
                    mesh.normals.insert(mesh.normals.end(), {0.f, 0.f, 0.f});
            }
            if (own_uvs || vertex_uvs) {
                if (t < uv_count)
                    mesh.uvs.insert(mesh.uvs.end(), {src.uv[t * stride], src.uv[t * stride + 1]});
                else
                    mesh.uvs.insert(mesh.uvs.end(), {0.f, 0.f});
            }
            if (keyed)
                corners.emplace(key, index);
            mesh.triangles.push_back(index);
        }
    }

    static tvkMesh_key key_of(const tvkObject* geometry)
    {
        const tvkMesh& src = *geometry->mesh;
        tvkMesh_key key;
        key.geometry = geometry;
        key.vertices = src.vertices.data();
        key.triangles = src.triangles.data();
        key.vertex_floats = src.vertices.size();
        key.triangle_indices = src.triangles.size();
        key.normal_floats = src.normals.size();
        key.uv_floats = src.uv.size();
        key.material_slots = src.materials.size();
        key.revision = src.revision;
        return key;
    }

    // The triangles a geometry shows: its own, or for geometry that names a mesh file, the
    // file read once through the program's registered reader (null when it cannot be read).
    const tvkMesh* model_mesh(const tvkObject* geometry)
    {
        const tvkMesh* own = geometry->mesh.get();
        if (!own || own->triangle_count() > 0 || own->file.empty())
            return own;
        auto found = file_meshes_.find(geometry);
        if (found != file_meshes_.end())
            return found->second.get();
        std::unique_ptr<tvkMesh>& loaded = file_meshes_[geometry];
        const tvkMesh_loader loader = tvk_registered_mesh_loader();
        // Found like the scene's other files: as given, else through the search path.
        char resolved[4096];
        const char* name =
            tvk_fpath(own->file.c_str(), resolved, sizeof resolved) ? resolved : own->file.c_str();
        auto mesh = std::make_unique<tvkMesh>();
        if (!loader || !loader(name, *mesh) || mesh->triangle_count() == 0) {
            tvk_warning("Object \"%s\": mesh file \"%s\" cannot be read and is left out\n",
                        geometry->name.c_str(), own->file.c_str());
            return nullptr;
        }
        // The model knows this geometry's extent only now: give it the file's box, so the
        // scene's bounds and size (info codes 7 and 512) include it.
        tvkObject* model = const_cast<tvkObject*>(geometry);
        if (tvk_box_is_empty(model->box_min, model->box_max)) {
            for (int i = 0; i < mesh->vertex_count(); ++i) {
                const double point[3] = {mesh->vertices[size_t(i) * 3], mesh->vertices[size_t(i) * 3 + 1],
                                         mesh->vertices[size_t(i) * 3 + 2]};
                tvk_box_add_point(model->box_min, model->box_max, point);
            }
            file_bounds_added_ = true;
        }
        loaded = std::move(mesh);
        return loaded.get();
    }

    int mesh_index(const tvkObject* geometry)
    {
        auto found = meshes_.find(geometry);
        if (found != meshes_.end())
            return found->second;
        const tvkMesh_key key = key_of(geometry);
        if (const int kept = out_.find_mesh(key); kept >= 0) {
            meshes_[geometry] = kept;
            return kept;
        }
        const tvkMesh* source = model_mesh(geometry);
        if (!source) {
            meshes_[geometry] = -1;
            return -1;
        }
        const tvkMesh& src = *source;
        tvkRender_mesh mesh;
        if (has_own_index_lists(src)) {
            corner_mesh(src, mesh);
        } else {
            // With the entry of padding the render scene adds for Embree: no second copy for it.
            copy_with_spare(src.vertices, mesh.vertices);
            copy_with_spare(src.triangles, mesh.triangles);
            // Per-vertex normals only when they are indexed like the vertices.
            if (src.normals.size() == src.vertices.size())
                mesh.normals = src.normals;
            // Texture coordinates per vertex (the first two of each record) when indexed like them.
            if (src.uv_stride >= 2 && src.uv.size() == size_t(src.vertex_count()) * size_t(src.uv_stride)) {
                mesh.uvs.reserve(size_t(src.vertex_count()) * 2);
                for (size_t i = 0; i < src.uv.size(); i += size_t(src.uv_stride))
                    mesh.uvs.insert(mesh.uvs.end(), {src.uv[i], src.uv[i + 1]});
            }
        }
        if (!src.materials.empty() && src.materials.size() == size_t(src.triangle_count())) {
            mesh.triangle_slots.reserve(src.materials.size());
            for (int32_t slot : src.materials)
                mesh.triangle_slots.push_back(uint16_t(slot < 0 || slot > 65535 ? 65535 : slot));
        }
        const int index = out_.add_mesh(std::move(mesh));
        if (index < 0)
            tvk_warning("Object \"%s\" has unusable geometry and is left out\n", geometry->name.c_str());
        else
            out_.set_mesh_key(index, key);
        meshes_[geometry] = index;
        return index;
    }

    void add_object(const tvkObject* o)
    {
        const tvkObject* g = o->geometry();
        if (!g || !g->mesh || (g->mesh->triangle_count() == 0 && g->mesh->file.empty()))
            return;
        const int mesh = mesh_index(g);
        if (mesh < 0)
            return;
        std::vector<int> slot_materials;
        for (const tvkMaterial_slot& slot : slots_of(o))
            slot_materials.push_back(material_index(slot.material_id));
        if (slot_materials.empty())
            slot_materials.push_back(material_index(-1));
        // A fade ("tvk_fade") shows the object's next material, present by the opacity its
        // fade animations give it (a copy per object: objects fade apart).
        for (int& index : slot_materials) {
            const tvkRender_material& m = out_.material(index);
            if (!m.fade)
                continue;
            tvkRender_material faded = m;
            faded.presence = std::clamp(tvk_object_opacity(scene_, o), 0.f, 1.f);
            if (faded.presence != m.presence)
                index = out_.add_material(faded);
        }
        const int existing = update_ ? out_.find_instance(o) : -1;
        if (existing >= 0 && out_.instance_mesh(existing) == mesh) {
            out_.update_instance(existing, world_of(o), std::move(slot_materials));
            set_motion(existing, o);
            return;
        }
        if (existing >= 0)
            out_.hide_instance(existing, true); // its geometry changed: a new instance shows it
        set_motion(out_.add_instance(mesh, world_of(o), std::move(slot_materials), o), o);
    }

    void add_light(const tvkLight* light)
    {
        if (light->flags & (tvkLIGHT_HIDDEN | tvkLIGHT_DELETED))
            return;
        const tvkShader* shader = light->shader;
        if (!shader && light->material_id >= 0) {
            const tvkMaterial* m = tvk_material_get(scene_, light->material_id);
            shader = m ? m->shader() : nullptr;
        }
        if (shader && std::strcmp(shader->type_name(), "tvk_ies_light") == 0) {
            add_ies_light(light, shader);
            return;
        }
        if (shader && std::strcmp(shader->type_name(), "tvk_mesh_light") == 0) {
            // The geometry that carries the light's material emits with its parameters; the
            // item itself has no shape.
            mesh_light_items_.push_back(light);
            return;
        }
        if (!shader || std::strcmp(shader->type_name(), "tvk_point_light") != 0) {
            if (shader)
                tvk_warning("Light \"%s\": \"%s\" lights are not rendered yet\n", light->name.c_str(),
                            shader->type_name());
            return;
        }
        double power = tvk_shader_number(shader, "power", 100.f);
        // Lumen values are photometric: about 15 lumen per display watt of white light.
        if (tvk_shader_flag(shader, "lumen", false))
            power /= tvkLUMEN_PER_WATT;
        const tvkVectorf colour = tvk_shader_colour(shader, "color", {1.f, 1.f, 1.f});
        const tvkMatrix m = matrix_of(light->matrix);
        out_.add_point_light(
            {m.transform_pos(tvkVector(0, 0, 0)), colour * float(power / (4.0 * kPi)), light});
    }

    // A point light shaped by a photometric profile. A candela is a lumen per steradian and a
    // display watt is 15 lumen, so the intensity is candela / 15 in the point lights' unit: an
    // IES light and a point light of equal flux give equal power. A profile that cannot be used
    // warns once for its file and the light shines alike everywhere with "multiplier" x "color".
    void add_ies_light(const tvkLight* light, const tvkShader* shader)
    {
        const char* file = tvk_shader_string(shader, "file");
        const std::string path = file && *file ? resolve(file) : std::string();
        std::string why = "no profile file";
        std::shared_ptr<const tvkIes_profile> profile =
            path.empty() ? nullptr : tvkIes_profile::load(path.c_str(), &why);
        const tvkVectorf colour = tvk_shader_colour(shader, "color", {1.f, 1.f, 1.f});
        const float multiplier = tvk_shader_number(shader, "multiplier", 1.f);
        if (!profile || !profile->note().empty())
            warn_profile_once(file ? file : "", profile ? profile->note() : why);
        const tvkMatrix m = matrix_of(light->matrix);
        tvkPoint_light point;
        point.position = m.transform_pos(tvkVector(0, 0, 0));
        point.source = light;
        if (!profile) {
            point.intensity = colour * multiplier;
            out_.add_point_light(point);
            return;
        }
        point.intensity = colour * (multiplier / tvkLUMEN_PER_WATT);
        point.profile = std::move(profile);
        tvkMatrix to_light = m;
        to_light.m[3][0] = to_light.m[3][1] = to_light.m[3][2] = 0.0;
        if (to_light.invert())
            point.to_light = to_light;
        out_.add_point_light(point);
    }

    static void warn_profile_once(const std::string& file, const std::string& why)
    {
        static std::mutex lock;
        static std::set<std::string> warned;
        std::lock_guard<std::mutex> guard(lock);
        if (warned.insert(file).second)
            tvk_warning("IES profile \"%s\": %s\n", file.c_str(), why.c_str());
    }

    void walk(const tvkGroup* group)
    {
        for (const tvkGroup_item* it = group->first; it; it = it->next) {
            if (!(it->flags & tvkITEM_VISIBLE))
                continue;
            if (it->group) {
                if (!hidden_group(it->group))
                    walk(it->group);
            } else if (it->object) {
                if (!hidden_object(it->object))
                    add_object(it->object);
            } else if (it->light) {
                add_light(it->light);
            }
        }
    }

    std::string resolve(const char* name) const
    {
        char path[4096];
        if (tvk_fpath(name, path, sizeof path))
            return path;
        if (!settings_.scene_folder.empty()) {
            const std::string candidate = settings_.scene_folder + "/" + name;
            if (FILE* f = std::fopen(candidate.c_str(), "rb")) {
                std::fclose(f);
                return candidate;
            }
        }
        return {};
    }

    // A picture as linear RGB floats (bottom row first): through the scene's image cache (search
    // path, registered images), then the scene folder. sRGB-encoded pictures (8- and 16-bit
    // files) are decoded with the sRGB curve; every value then goes through 1 / gamma and
    // times scale.
    struct Picture {
        std::vector<float> rgb;
        std::vector<float> alpha; // straight coverage, for pictures with an alpha channel
        int width = 0, height = 0;
    };
    bool load_picture(const char* name, const char* what, float gamma, float scale, Picture& out,
                      bool data = false)
    {
        tvkImage* image = find_image(name, what);
        if (!image)
            return false;
        const bool read = picture_of(image, gamma, scale, out, data);
        tvk_image_free(scene_, image, false);
        return read;
    }

    // A picture from the scene's image cache (search path, registered images), else the scene
    // folder; the caller frees it. Warns when there is none.
    tvkImage* find_image(const char* name, const char* what)
    {
        tvkImage* image = tvk_image_load(scene_, name, true);
        if (!image) {
            const std::string path = resolve(name);
            image = path.empty() ? nullptr : tvk_image_load(scene_, path.c_str(), false);
        }
        if (!image)
            tvk_warning("Cannot load %s \"%s\"\n", what, name);
        return image;
    }

    bool picture_of(const tvkImage* image, float gamma, float scale, Picture& out, bool data)
    {
        // The float copy and the picture take four times the bytes of an 8-bit image: checked
        // before converting, and memory that runs out refuses the picture instead of the render.
        if (!tvk_image_size_ok(image->width, image->height,
                               int64_t(image->channels) * int64_t(sizeof(float)))) {
            tvk_warning("Cannot use a picture of %d x %d pixels: image too large\n", image->width,
                        image->height);
            return false;
        }
        try {
            return convert_picture(image, gamma, scale, out, data);
        } catch (const std::bad_alloc&) {
            tvk_warning("Cannot use a picture of %d x %d pixels: out of memory\n", image->width,
                        image->height);
            out = Picture();
            return false;
        }
    }

    static bool convert_picture(const tvkImage* image, float gamma, float scale, Picture& out, bool data)
    {
        std::unique_ptr<tvkImage> floats =
            data ? tvk_image_to_float(*image) : tvk_image_to_linear_float(*image);
        if (!floats)
            return false;
        const float exponent = 1.f / (gamma > 0.f ? gamma : 1.f);
        const size_t count = size_t(floats->width) * size_t(floats->height);
        const float* src = static_cast<const float*>(floats->data);
        out.rgb.resize(count * 3);
        for (size_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                const float v = std::max(src[i * size_t(floats->channels) + size_t(c)], 0.f);
                out.rgb[i * 3 + size_t(c)] = scale * (exponent == 1.f ? v : std::pow(v, exponent));
            }
        if (floats->channels == 4) {
            out.alpha.resize(count);
            for (size_t i = 0; i < count; ++i)
                out.alpha[i] = src[i * 4 + 3];
        }
        out.width = floats->width;
        out.height = floats->height;
        return true;
    }

    // Everything a picture is made from, so an update can tell whether it changed.
    static std::string picture_key(const char* name, float gamma, float brightness, const void* matrix)
    {
        std::string key = name;
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "|%.9g|%.9g|", gamma, brightness);
        key += numbers;
        if (matrix) {
            const double* m = static_cast<const double*>(matrix);
            for (int i = 0; i < 16; ++i) {
                std::snprintf(numbers, sizeof numbers, "%.17g,", m[i]);
                key += numbers;
            }
        }
        return key;
    }

    void setup_environment()
    {
        const tvkCamera* camera = tvk_camera_get(scene_);
        const tvkShader* shader = camera ? camera->environment : nullptr;
        tvk_camera_shader_prepared(shader);
        out_.set_background(tvk_shader_colour(shader, "background_color", {1.f, 1.f, 1.f}));
        out_.set_environment_visible(tvk_shader_flag(shader, "environment_visible", true));
        const char* name = tvk_shader_string(shader, "environment");
        if (!name || !*name || std::strcmp(name, "none") == 0) {
            out_.set_environment(nullptr);
            out_.set_environment_key({});
            return;
        }
        const std::string key = picture_key(name, tvk_shader_number(shader, "environment_gamma", 1.f),
                                            tvk_shader_number(shader, "environment_brightness", 1.f),
                                            tvk_shader_value(shader, "environment_orientation", tvkMATRIX));
        if (update_ && key == out_.environment_key())
            return; // the environment and its sampling distribution stay
        out_.set_environment(nullptr);
        out_.set_environment_key(key);
        ++out_.update_counts().environment_builds;
        // The environment gamma lifts (> 1) or deepens (< 1) the picture, as the camera shader does.
        Picture picture;
        if (!load_picture(name, "environment image", tvk_shader_number(shader, "environment_gamma", 1.f), 1.f,
                          picture))
            return;
        auto environment =
            std::make_shared<tvkEnvironment_map>(picture.rgb.data(), picture.width, picture.height);
        environment->set_brightness(tvk_shader_number(shader, "environment_brightness", 1.f));
        if (const void* m = tvk_shader_value(shader, "environment_orientation", tvkMATRIX))
            environment->set_orientation(matrix_of(static_cast<const double*>(m)));
        out_.set_environment(environment);
    }

    // The studio ground under the model and the environment's dome standing on the same floor
    // (both need the built scene's bounds).
    void setup_ground()
    {
        const tvkCamera* camera = tvk_camera_get(scene_);
        const tvkShader* shader = camera ? camera->environment : nullptr;
        tvk_camera_shader_prepared(shader);
        out_.set_ground(tvkGround());
        out_.set_dome(tvkEnvironment_dome());
        tvkBox box;
        const bool bounded = out_.bounds(box);
        const double floor = bounded ? box.min.y : 0.0;
        if (shader && out_.environment())
            out_.set_dome(studio_dome(shader, floor));
        if (!shader || !tvk_shader_flag(shader, "ground_visible", true) || !bounded)
            return;
        tvkGround ground;
        ground.enabled = true;
        ground.height = floor;
        const float size = tvk_shader_number(shader, "ground_size", 0.f);
        ground.half_size = size > 0.f ? 0.5 * size : 0.0;
        ground.shadows = tvk_shader_flag(shader, "ground_shadows", true);
        ground.reflections = tvk_shader_flag(shader, "ground_reflections", false);
        ground.shadow_colour = tvk_shader_colour(shader, "shadow_color", {0.f, 0.f, 0.f});
        ground.shadow_samples =
            std::clamp(int(std::lround(2.0 * tvk_shader_number(shader, "shadow_quality", 1.f))), 1, 32);
        ground.illumination = tvk_shader_flag(shader, "ground_illumination", false);
        if (tvk_shader_flag(shader, "sharp_shadows", false) && out_.environment())
            ground.sharp_direction = out_.environment()->irradiance_direction(tvkVector(0, 1, 0));
        out_.set_ground(ground);
    }

    // Environment size (the dome's radius), height (its centre above the floor, as a share
    // of the radius) and flatten ground.
    static tvkEnvironment_dome studio_dome(const tvkShader* shader, double floor)
    {
        tvkEnvironment_dome dome;
        const float size = tvk_shader_number(shader, "environment_size", 0.f);
        if (size > 0.f)
            dome.set(size, tvk_shader_number(shader, "environment_height", 0.1f), floor,
                     tvk_shader_flag(shader, "flatten_ground", true));
        return dome;
    }

    // How the backplate's linear values v become radiance x = scale * v^exponent. The picture
    // shows through the image's tone (brightness b, gamma g: display = (b x)^(1/g)) as
    // (brightness * p)^(1/gamma), p = v^(1/g0) being how it shows under the default tone g0.
    // So gamma and brightness 1 keep the picture's look whatever the image's tone, and the
    // image's own gamma and brightness give it the image's adjustment once.
    struct Backplate_tone {
        float exponent = 1.f;
        float scale = 1.f;
    };
    Backplate_tone backplate_tone(float gamma, float brightness) const
    {
        const auto usable = [](float value, float fallback) {
            return std::isfinite(value) && value > 0.f ? value : fallback;
        };
        const float default_gamma = tvkCompile_settings{}.image_gamma;
        gamma = usable(gamma, 1.f);
        brightness = std::isfinite(brightness) && brightness >= 0.f ? brightness : 1.f;
        const float image_gamma = usable(settings_.image_gamma, default_gamma);
        const float image_brightness = usable(settings_.image_brightness, 1.f);
        Backplate_tone tone;
        tone.exponent = image_gamma / (default_gamma * gamma);
        tone.scale = std::pow(brightness, image_gamma / gamma) / image_brightness;
        return tone;
    }

    // The backplate picture, laid out for the image's tone, when it is visible.
    void setup_backplate()
    {
        const tvkCamera* camera = tvk_camera_get(scene_);
        const tvkShader* shader = camera ? camera->environment : nullptr;
        tvk_camera_shader_prepared(shader);
        const char* name = tvk_shader_string(shader, "backplate");
        if (!name || !*name || std::strcmp(name, "none") == 0 ||
            !tvk_shader_flag(shader, "backplate_visible", true)) {
            out_.set_backplate({}, 0, 0);
            out_.set_backplate_key({});
            return;
        }
        const Backplate_tone tone = backplate_tone(tvk_shader_number(shader, "backplate_gamma", 1.f),
                                                   tvk_shader_number(shader, "backplate_brightness", 1.f));
        const std::string key = picture_key(name, tone.exponent, tone.scale, nullptr);
        if (update_ && key == out_.backplate_key())
            return;
        out_.set_backplate({}, 0, 0);
        out_.set_backplate_key(key);
        ++out_.update_counts().backplate_builds;
        Picture picture;
        if (!load_picture(name, "backplate image", 1.f, 1.f, picture))
            return;
        for (float& v : picture.rgb)
            v = tone.scale * (tone.exponent == 1.f ? v : std::pow(v, tone.exponent));
        out_.set_backplate(std::move(picture.rgb), picture.width, picture.height);
    }

    bool setup_camera()
    {
        const tvkCamera* camera = tvk_camera_get(scene_);
        if (!camera)
            camera = scene_->default_camera();
        if (!camera)
            return false;
        double p[3], d[3], u[3];
        camera->get_position_direction_up(p, d, u);
        // The camera's numbers may come from a file or a peer: rays from a frame that is not
        // finite would stop the tracer, so such a camera is not rendered.
        if (!camera_is_finite(*camera, p, d, u)) {
            tvk_error("Camera \"%s\" has a position, direction, up, angle of view or window that is not a "
                      "finite number in range\n",
                      camera->name.c_str());
            return false;
        }
        tvkCamera_rays rays;
        if (!rays.set_frame({p[0], p[1], p[2]}, {d[0], d[1], d[2]}, {u[0], u[1], u[2]})) {
            tvk_error("Camera \"%s\" has no viewing direction\n", camera->name.c_str());
            return false;
        }
        rays.set_image_size(settings_.width, settings_.height);
        if (camera->orthographic) {
            rays.set_orthographic(camera->window[0], camera->window[1], camera->window[2], camera->window[3]);
        } else {
            float l = camera->half_angles[0], r = camera->half_angles[1];
            float b = camera->half_angles[2], t = camera->half_angles[3];
            if (l == r && r == b && b == t) {
                // One field of view for the width: the height follows the image's aspect.
                const double v = std::atan(std::tan(l * kPi / 180.0) * settings_.height / settings_.width);
                b = t = float(v * 180.0 / kPi);
            }
            rays.set_perspective(l, r, b, t);
        }
        set_lens(*camera, rays);
        out_.set_camera(rays);
        return true;
    }

    // Depth of field: aperture radius = focal length / (2 f-stop), in scene units.
    void set_lens(const tvkCamera& camera, tvkCamera_rays& rays) const
    {
        const tvkShader* lens = camera.lens;
        if (!lens || std::strcmp(lens->type_name(), "rtrt_dof_effect") != 0 || camera.orthographic)
            return;
        const float fstop = tvk_shader_number(lens, "fstop", 0.f);
        const float focal_length = tvk_shader_number(lens, "focal_length", 0.f); // metres
        const float focus = tvk_shader_number(lens, "focal_dist", 0.f);
        if (fstop <= 0.f || focal_length <= 0.f || focus <= 0.f)
            return;
        const double meter_scale = settings_.meter_scale > 0.0 ? settings_.meter_scale : 1.0;
        rays.set_lens(focal_length / (2.0 * fstop) / meter_scale, focus);
        // The studio's lens samples (the final render's depth-of-field quality).
        const float lens_samples = tvk_shader_number(camera.environment, "lens_samples", 1.f);
        rays.set_lens_samples(std::isfinite(lens_samples) ? int(std::clamp(lens_samples, 1.f, 4096.f)) : 1);
    }

    tvkScene* scene_;
    const tvkCompile_settings& settings_;
    tvkRender_scene& out_;
    bool update_;
    bool areas_done_ = false;
    std::map<int32_t, double> areas_;
    std::map<int32_t, int> materials_;
    std::map<const tvkObject*, int> meshes_;
    std::map<const tvkObject*, tvkMatrix> close_; // placements at shutter close (motion blur)
    std::map<const tvkObject*, std::unique_ptr<tvkMesh>> file_meshes_; // null: cannot be read
    bool file_bounds_added_ = false;
    std::vector<const tvkLight*> mesh_light_items_; // lights through their material's geometry
};

} // namespace

bool tvk_compile_scene(tvkScene* scene, const tvkCompile_settings& settings, tvkRender_scene& out)
{
    if (!scene)
        return false;
    Compiler compiler(scene, settings, out, false);
    return compiler.run();
}

bool tvk_update_compiled_scene(tvkScene* scene, const tvkCompile_settings& settings, tvkRender_scene& out)
{
    if (!scene)
        return false;
    Compiler compiler(scene, settings, out, true);
    return compiler.run();
}
