/*
 * Manages the caustic, global and volume maps from filling to lookup. update is the entry point:
 * it loads the photon file if it can, otherwise runs the emission and saves the result, and builds
 * the octrees in both cases. During emission, store turns accepted hits into photons in the slots
 * of the running work item. save and load share one layout, magic, version and three blocks in the
 * order global, caustic, volume, so the two sides must change together. locate_photons reaches the
 * maps through the hit's thread.
 */
#include "lighting/tvkPhoton_maps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "defs/tvk_options.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton.h"
#include "lighting/tvkPhoton_emission.h"
#include "lighting/tvkPhoton_map.h"
#include "render/tvk_illum_api.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_files.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_status.h"

namespace
{

constexpr char kMagic[4] = {'P', 'H', 'O', 'T'};
constexpr char kOldMagic[4] = {'p', 'h', 'o', 't'};
constexpr uint32_t kVersion = 4;
// encode and decode cover exactly 40 bytes, so tvkPhoton must keep that size; a new field needs
// both functions and kVersion changed.
constexpr size_t kRecordSize = sizeof(tvkPhoton);
constexpr int kMarkedGlobal = tvkOBJECT_GLOBAL_PHOTONS;
constexpr int kMarkedCaustic = tvkOBJECT_CAUSTICS;
// No scene reaches this far from its origin. Beyond it the extent of a map (the difference of
// two coordinates) and the squares of the octree's cell diagonals would overflow to infinity.
constexpr float kMaxCoordinate = 1e15f;

int8_t quantised(double v)
{
    // Truncates toward zero on a symmetric scale: 0.5 becomes 63, 1 becomes 127 and -1 becomes
    // -127, so -128 does not occur.
    return static_cast<int8_t>(std::trunc(127.0 * std::clamp(v, -1.0, 1.0)));
}

void put_u32_le(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t get_u32_le(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_float_le(unsigned char* p, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put_u32_le(p, v);
}

float get_float_le(const unsigned char* p)
{
    const uint32_t v = get_u32_le(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The 40-byte little-endian record of a photon, whatever the host's byte order.
void encode(const tvkPhoton& photon, unsigned char* out)
{
    // Offsets: position 0, power 12, two single bytes from 24, direction 26, normal 29, then
    // floats at 32 and 36. decode reads the same places.
    for (int a = 0; a < 3; ++a) {
        put_float_le(out + 4 * a, photon.position[a]);
        put_float_le(out + 12 + 4 * a, photon.power[a]);
    }
    out[24] = photon.reserved;
    out[25] = photon.kind;
    for (int a = 0; a < 3; ++a) {
        out[26 + a] = static_cast<unsigned char>(photon.direction[a]);
        out[29 + a] = static_cast<unsigned char>(photon.normal[a]);
    }
    put_float_le(out + 32, photon.direction_weight);
    put_float_le(out + 36, photon.inverse_length);
}

void decode(const unsigned char* in, tvkPhoton& photon)
{
    for (int a = 0; a < 3; ++a) {
        photon.position[a] = get_float_le(in + 4 * a);
        photon.power[a] = get_float_le(in + 12 + 4 * a);
    }
    photon.reserved = in[24];
    photon.kind = in[25];
    for (int a = 0; a < 3; ++a) {
        photon.direction[a] = static_cast<int8_t>(in[26 + a]);
        photon.normal[a] = static_cast<int8_t>(in[29 + a]);
    }
    photon.direction_weight = get_float_le(in + 32);
    photon.inverse_length = get_float_le(in + 36);
}

int count_of(const tvkPhoton_map* map)
{
    return map ? map->count() : 0;
}

bool write_block(FILE* file, const tvkPhoton_map* map)
{
    const int count = count_of(map);
    // The header is the count plus one, high byte first, unlike the little-endian version and
    // records: 1000 photons give 1001, bytes 0, 0, 3, 233. A null map writes 1.
    const uint32_t header = uint32_t(count) + 1;
    const unsigned char head[4] = {
        static_cast<unsigned char>(header >> 24), static_cast<unsigned char>(header >> 16),
        static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header)};
    if (std::fwrite(head, 1, 4, file) != 4) {
        tvk_warning("Problems writing photon map header\n");
        return false;
    }
    // A lone photon is not written although its header says 2. read_block likewise stops at a
    // count of 1, so the next block starts right after this header.
    if (count < 2)
        return true;
    unsigned char record[kRecordSize];
    for (int i = 0; i < count; ++i) {
        encode(map->slots()[i], record);
        if (std::fwrite(record, 1, kRecordSize, file) != kRecordSize) {
            tvk_warning("Problems writing photon map data\n");
            return false;
        }
    }
    return true;
}

long bytes_left(FILE* file)
{
    // Finds the end by seeking, then returns to where the reader stood. If the end cannot be found
    // the result is 0, which read_block takes for a truncated file.
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return 0;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return end > here ? end - here : 0;
}

bool usable(const tvkPhoton& p)
{
    // The negated comparison makes a NaN position fail too.
    for (int a = 0; a < 3; ++a)
        if (!(std::fabs(p.position[a]) <= kMaxCoordinate) || !std::isfinite(p.power[a]))
            return false;
    return std::isfinite(p.direction_weight) && std::isfinite(p.inverse_length);
}

// Reads one map block into map. A header, count or photon run that the file cannot hold
// empties this map only.
void read_block(FILE* file, tvkPhoton_map& map, const char* name)
{
    unsigned char head[4];
    if (std::fread(head, 1, 4, file) != 4) {
        tvk_warning("Photonmap file is truncated! (Reading %s photons)\n", name);
        return;
    }
    // Undoes the + 1 of write_block in 64 bits, so a header of 0 becomes -1 and counts as empty
    // instead of wrapping to a huge number.
    const int64_t count = int64_t(uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 |
                                  uint32_t(head[3])) -
                          1;
    if (count <= 1)
        return;
    tvk_note("Reading %lld %s photons\n", static_cast<long long>(count), name);
    const int64_t available = bytes_left(file) / int64_t(kRecordSize);
    if (count > available) {
        // Never allocate for photons the file does not hold.
        std::fseek(file, 0, SEEK_END);
        // With the file now at its end, the blocks after this one read as truncated too; maps read
        // earlier keep their photons.
        tvk_warning("Photonmap file is truncated! (after %s photons)\n", name);
        return;
    }
    // load creates the maps with capacity 101 and room 103, so 69 to 100 photons stay in that
    // array, while other counts get one of their own size: 5000 photons lead to 5003 slots. The
    // int limit is tested before the cast.
    if (count >= map.capacity() || count < int64_t(map.capacity()) - 32 || count > map.room()) {
        if (count + 3 > std::numeric_limits<int>::max() || !map.reallocate(int(count + 3))) {
            tvk_warning("Out of memory loading photon map with %lld photons (recomputing it)\n",
                        static_cast<long long>(count));
            return;
        }
    }
    unsigned char record[kRecordSize];
    int64_t kept = 0;
    for (int64_t i = 0; i < count; ++i) {
        if (std::fread(record, 1, kRecordSize, file) != kRecordSize) {
            tvk_warning("Photonmap file is truncated! (after %s photons)\n", name);
            map.set_count(0);
            return;
        }
        // A photon with a value that is not a number, infinite or a position far outside any
        // scene would spread into every estimate (or the map's extent) it takes part in: it is
        // left out, as unusable ambient records are.
        decode(record, map.slots()[kept]);
        // A rejected photon's slot is overwritten by the next one, so the good photons end up
        // without gaps. kept does not pass i, which keeps it within the room ensured above.
        if (usable(map.slots()[kept]))
            ++kept;
    }
    if (kept < count)
        tvk_warning("%lld %s photons with unusable values were left out\n",
                    static_cast<long long>(count - kept), name);
    map.set_count(int(kept));
}

} // namespace

tvkPhoton_maps::tvkPhoton_maps()
{
    tvk_info("Initializing photon maps\n");
}

tvkPhoton_maps::~tvkPhoton_maps()
{
    clear();
}

void tvkPhoton_maps::clear()
{
    delete caustic;
    delete global;
    delete volume;
    caustic = global = volume = nullptr;
}

bool tvkPhoton_maps::create(const tvkOptions& options, int caustic_count, int global_count, int volume_count)
{
    clear();
    auto make = [](int n, const tvkPhoton_map_options& o) {
        return new tvkPhoton_map(n, o.estimate_count, o.max_radius2, o.estimate_mode);
    };
    caustic = make(caustic_count, options.caustic_map);
    global = make(global_count, options.global_map);
    volume = make(volume_count, options.volume_map);
    // A count of zero or less gives a map object without an array and still counts as success;
    // false means that a wanted array is missing.
    return (caustic_count <= 0 || caustic->has_array()) && (global_count <= 0 || global->has_array()) &&
           (volume_count <= 0 || volume->has_array());
}

void tvkPhoton_maps::build(tvkScene* scene)
{
    if (caustic)
        caustic->build(scene, "caustics");
    tvk_progress_set(scene, 0.4f);
    if (global)
        global->build(scene, "global");
    tvk_progress_set(scene, 0.8f);
    if (volume)
        volume->build(scene, "volume");
    tvk_progress_set(scene, 1.f);
}

bool tvkPhoton_maps::update(tvkScene* scene)
{
    auto* options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options)
        return false;
    // A load that fails falls through to the emission below.
    if (!options->photon_file.empty() && load(*options, options->photon_file.c_str())) {
        build(scene);
        return true;
    }
    if (!tvkPhoton_lights_emit(scene)) {
        // Nothing to trace: the emission pass is skipped, not run for nothing.
        tvk_warning("no light items or emitting objects: photon maps are empty\n");
        return false;
    }
    if (!tvkPhoton_emit(*this, scene)) {
        tvk_warning("No photons emitted\n");
        return false;
    }
    tvk_mode_set(scene, "Updating photonmap");
    build(scene);
    // Reached after an emission alone: loaded maps have returned above and are not written back.
    save(*options);
    return true;
}

void tvkPhoton_maps::save(const tvkOptions& options) const
{
    const std::string& path = options.photon_file;
    // Mode 'r' forbids writing, and 'w' writes unless the maps came from the file.
    if (path.empty() || options.photon_file_mode == 'r' || (options.photon_file_mode == 'w' && loaded_flag))
        return;
    // The same limit as in load: a single photon counts as empty, since write_block leaves it out.
    if (count_of(caustic) <= 1 && count_of(global) <= 1 && count_of(volume) <= 1) {
        tvk_warning("Cannot save empty photon map\n");
        return;
    }
    // Written into a new file of a unique name beside it and renamed over it, so a failed
    // write keeps the old maps.
    char temporary[4096] = "";
    const int fd = tvk_open_unique_beside(path.c_str(), temporary, sizeof temporary);
    FILE* file = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (!file) {
        // The file exists although fdopen failed: the descriptor still has to be closed here, and
        // the empty file must not stay behind.
        if (fd >= 0) {
            ::close(fd);
            std::remove(temporary);
        }
        tvk_warning("Could not open photon map file \"%s\"'\n", path.c_str());
        return;
    }
    tvk_info("Saving photon map with %d photons to \"%s\"\n",
             count_of(caustic) + count_of(global) + count_of(volume), path.c_str());
    unsigned char head[8];
    std::memcpy(head, kMagic, 4);
    put_u32_le(head + 4, kVersion);
    bool ok = std::fwrite(head, 1, 8, file) == 8;
    if (!ok)
        tvk_warning("Problems writing photon map header\n");
    ok = ok && write_block(file, global) && write_block(file, caustic) && write_block(file, volume);
    // Buffered bytes may be written as late as fclose, so its result counts as well. It stands
    // before ok in the expression so that the file is closed even after a failed write.
    ok = std::fclose(file) == 0 && ok;
    if (!ok || std::rename(temporary, path.c_str()) != 0) {
        std::remove(temporary);
        tvk_warning("Could not write photon map file \"%s\"; the previous file is kept\n", path.c_str());
    }
}

bool tvkPhoton_maps::load(const tvkOptions& options, const char* path)
{
    // Cleared first, so that every early return leaves the maps marked as not loaded.
    loaded_flag = false;
    if (options.photon_file_mode == 'c' || !path || !path[0])
        return false;
    FILE* file = tvk_fopen(path, "rb");
    if (!file) {
        tvk_warning("Could not open photon map file \"%s\"\n", path);
        return false;
    }
    unsigned char head[4];
    const bool have_magic = std::fread(head, 1, 4, file) == 4;
    if (have_magic && std::memcmp(head, kOldMagic, 4) == 0) {
        tvk_warning("Old style photon map file (recomputing)\n");
        std::fclose(file);
        return false;
    }
    if (!have_magic || std::memcmp(head, kMagic, 4) != 0) {
        tvk_warning("%s is not a photon map file (not loaded)\n", path);
        std::fclose(file);
        return false;
    }
    unsigned char version_bytes[4] = {0, 0, 0, 0};
    const size_t got = std::fread(version_bytes, 1, 4, file);
    // A file that ends inside the version gives 0, which the comparison below rejects.
    const uint32_t version = got == 4 ? get_u32_le(version_bytes) : 0;
    if (version != kVersion) {
        tvk_warning("Unsupported photon map version (%d) - recomputing\n", int(version));
        std::fclose(file);
        return false;
    }
    tvk_info("Loading photon map \"%s\"\n", path);
    // This discards the current maps, so it comes after the checks of the file's head. One photon
    // each is a placeholder: read_block fits the arrays to the counts in the file.
    if (!create(options, 1, 1, 1)) {
        tvk_error("Out of memory (photonmap)\n");
        std::fclose(file);
        return false;
    }
    tvkPhoton_map* order[3] = {global, caustic, volume};
    const char* names[3] = {"global", "caustics", "volume"};
    for (int m = 0; m < 3; ++m) {
        read_block(file, *order[m], names[m]);
        // A map that lost its array to a failed reallocation is given a small one again, 103
        // slots.
        if (order[m]->count() == 0 && !order[m]->has_array())
            order[m]->reallocate(order[m]->capacity() + 2);
    }
    std::fclose(file);
    // Returning false here makes update emit new photons instead of using an empty file.
    if (count_of(caustic) <= 1 && count_of(global) <= 1 && count_of(volume) <= 1)
        return false;
    loaded_flag = true;
    return true;
}

void tvkPhoton_maps::fill(tvkPhoton& photon, const float power[3], const tvkRay& hit)
{
    photon.position[0] = float(hit.P.x);
    photon.position[1] = float(hit.P.y);
    photon.position[2] = float(hit.P.z);
    std::memcpy(photon.power, power, sizeof photon.power);
    photon.reserved = 0;
    photon.kind = 3;
    const double d[3] = {hit.direction.x, hit.direction.y, hit.direction.z};
    const double n[3] = {hit.Ng.x, hit.Ng.y, hit.Ng.z};
    for (int a = 0; a < 3; ++a) {
        photon.direction[a] = quantised(d[a]);
        photon.normal[a] = quantised(n[a]);
    }
    // For unit vectors this is about 0.91 head-on and 10 at grazing incidence, where the 0.1 keeps
    // it finite. It uses the full-precision vectors, not the quantised bytes. The surface estimate
    // multiplies by it to cancel its own cosine factor.
    photon.direction_weight = float(1.0 / (std::fabs(d[0] * n[0] + d[1] * n[1] + d[2] * n[2]) + 0.1));
    // A distance of zero gives 0 instead of infinity, which usable would reject when the file is
    // read back.
    photon.inverse_length = hit.d > 0.0 ? float(1.0 / hit.d) : 0.f;
}

void tvkPhoton_maps::store(const float power[3], tvkRay* hit)
{
    tvkGI_parm* parm = tvkGI_parm::current();
    // Photons beyond the item's share are dropped. The cursor and the remaining count move
    // together below, which keeps the writes inside the item's slots.
    if (!hit || !parm || !parm->store_cursor || parm->store_remaining <= 0)
        return;
    // A single NaN or infinite power would spoil the sums of the estimates that include the
    // photon.
    if (!std::isfinite(power[0]) || !std::isfinite(power[1]) || !std::isfinite(power[2]))
        return;
    const tvkThread_state* thread = hit->thread;
    const auto* options =
        hit->scene ? static_cast<const tvkOptions*>(tvk_info(hit->scene, tvkINFO_OPTIONS)) : nullptr;
    // The object's flags win over the material's. With neither, the flags are 0, so an option that
    // keeps photons to marked surfaces drops the photon.
    const int object_flags = hit->hit_object     ? hit->hit_object->flags
                             : hit->hit_material ? hit->hit_material->flags
                                                 : 0;
    // An identifier of 0 means the thread keeps none: no hit is skipped for it.
    if (hit->flags & tvkPHOTON_CAUSTIC) {
        // The caustic flag is tested first, so a hit with both flags follows these rules alone. A
        // photon that has not bounced yet is direct light and is not stored as a caustic.
        if (hit->photon_bounces < 1)
            return;
        if (thread && thread->hit_id_caustic != 0 && hit->hit_id == thread->hit_id_caustic)
            return;
        if (options && options->keep_caustic_to_marked && !(object_flags & kMarkedCaustic))
            return;
    } else if (hit->flags & tvkPHOTON_GLOBAL) {
        if (thread && thread->hit_id_global != 0 && hit->hit_id == thread->hit_id_global)
            return;
        if (options && options->keep_global_to_marked && !(object_flags & kMarkedGlobal))
            return;
    } else {
        return; // volume photons are not stored by this rule
    }
    fill(*parm->store_cursor, power, *hit);
    ++parm->store_cursor;
    --parm->store_remaining;
    ++parm->stored_in_item;
    // Grows the thread's box by the stored position; rejected hits have returned before this point
    // and do not widen it.
    if (hit->thread) {
        const double p[3] = {hit->P.x, hit->P.y, hit->P.z};
        for (int a = 0; a < 3; ++a) {
            hit->thread->stored_min[a] = std::min(hit->thread->stored_min[a], p[a]);
            hit->thread->stored_max[a] = std::max(hit->thread->stored_max[a], p[a]);
        }
    }
}

int tvkPhoton_maps::locate_photons(tvkRay* hit, int map, float radius, int count, float* distances,
                                   const tvkPhoton** photons)
{
    // The test and the selection below rely on global being the lowest and volume the highest of
    // the three constants, with caustic between them.
    if (map < tvkPHOTONMAP_GLOBAL || map > tvkPHOTONMAP_VOLUME) {
        tvk_warning("Unknown photon type (%d) in tvk_locate_photons\n", map);
        return 0;
    }
    const auto* maps =
        hit && hit->thread ? static_cast<const tvkPhoton_maps*>(hit->thread->photon_maps) : nullptr;
    if (!maps || count <= 0)
        return 0;
    const tvkPhoton_map* chosen = map == tvkPHOTONMAP_GLOBAL    ? maps->global
                                  : map == tvkPHOTONMAP_CAUSTIC ? maps->caustic
                                                                : maps->volume;
    if (!chosen)
        return 0;
    // locate expects the starting squared radius in place 0 and puts photons from 1 on, so both
    // arrays need count + 1 places. Unlike in irradiance_estimate, a radius of 0 is not replaced
    // by the map's own.
    distances[0] = radius * radius;
    const float at[3] = {float(hit->P.x), float(hit->P.y), float(hit->P.z)};
    return chosen->locate(count, at, distances, photons);
}
