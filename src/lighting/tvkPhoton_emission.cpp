/*
 * Fills the caustic, global and volume photon maps by tracing photons from the scene's lights on
 * the render threads. tvkPhoton_emit gathers the lights, divides the photon counts into one entry
 * per light and map, cuts the entries into work items and queues them; each worker takes items
 * until the queue is empty or the render stops. An item has its own range of map slots, so threads
 * store side by side, while the counts and seeds they share change under Emission's mutex. Only
 * after the barrier are the stored photons closed up and scaled, as that needs the final emission
 * counts.
 */
#include "lighting/tvkPhoton_emission.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>

#include "defs/tvk_options.h"
#include "lighting/tvkGI_parm.h"
#include "lighting/tvkPhoton_map.h"
#include "lighting/tvkPhoton_maps.h"
#include "output/tvk_output.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_thread_state.h"
#include "runtime/tvk_messages.h"
#include "runtime/tvk_queue.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_status.h"
#include "scene/tvk_thread_tasks.h"
#include "shading/tvk_info_shader.h"

namespace
{

constexpr int kSeedBlock = 100;
// Counted in blocks of kSeedBlock photons: 300 blocks are up to 30000 photons of one worker.
constexpr int kPollEveryBlocks = 300;
constexpr int kWarnAfterPhotons = 10000;
constexpr int kUserAbort = 4;
// Without an emission limit an item whose light reaches no storing surface would never end.
constexpr int kDefaultEmissionLimit = 100 * kWarnAfterPhotons;

// Rounds down, so the shares of one map do not add up to more than its total: 1000 photons over
// powers 1 and 2 give 333 and 666. The negated test also turns away a NaN sum.
int share(int total, float power, float sum)
{
    if (!(sum > 0.f) || total <= 0)
        return 0;
    return int(std::floor(double(total) * double(power) / double(sum)));
}

const char* map_word(int tag)
{
    return tag == tvkPHOTON_TAG_CAUSTIC ? "caustic" : tag == tvkPHOTON_TAG_GLOBAL ? "global" : "volume";
}

// The lights photons leave from: the light items, and one per emitting material of the scene's
// emitting objects (their triangles emit together, chosen by power), each entry standing for
// that material's light. A mesh light item's material emits through its item, not twice.
class Photon_lights
{
  public:
    explicit Photon_lights(tvkScene* scene);
    // m_entries points into this object's own m_materials, so a copy would refer to the entries of
    // the original.
    Photon_lights(const Photon_lights&) = delete;
    Photon_lights& operator=(const Photon_lights&) = delete;
    const std::vector<tvkLight_entry*>& entries() const { return m_entries; }

  private:
    std::vector<tvkLight_entry*> m_entries;
    std::deque<tvkLight_entry> m_materials; // entries made for emitting materials (stable addresses)
};

Photon_lights::Photon_lights(tvkScene* scene)
{
    // Materials that already have an emitter. The light items go first, so a mesh light's material
    // is in the set before the objects are searched; after that the set keeps a material shared by
    // several objects to one entry.
    std::set<const tvkMaterial*> taken;
    for (auto* entry = static_cast<tvkLight_entry*>(tvk_info(scene, tvkINFO_LIGHTS)); entry;
         entry = entry->next) {
        m_entries.push_back(entry);
        if (tvk_light_entry_is_mesh_light_item(*entry))
            taken.insert(entry->material);
    }
    int count = 0;
    tvkObject** objects = tvk_get_emissive_objects(scene, &count);
    const std::vector<tvkObject*> emitting(objects, objects + count); // the next call reuses the array
    for (tvkObject* object : emitting) {
        tvkMaterial* material = tvk_emitting_material(scene, object);
        if (!material || !taken.insert(material).second)
            continue;
        tvkLight_entry& entry = m_materials.emplace_back();
        entry.next = nullptr;
        entry.shader = material->shader();
        entry.material = material;
        entry.name = material->name.c_str();
        entry.object = object;
        entry.light = nullptr;
        // -1 asks for a share of the map's total by power, instead of a fixed count.
        entry.caustic_photons = entry.global_photons = entry.volume_photons = -1;
        m_entries.push_back(&entry);
    }
}

struct Emission {
    tvkScene* scene = nullptr;
    tvkOptions* options = nullptr;
    tvkPhoton_maps* maps = nullptr;
    std::vector<tvkLight_entry*> lights;
    tvkPhoton_budget budget;
    // The queue holds addresses of these elements and finish_item derives an index from them, so
    // the vector must not change size once emission starts.
    std::vector<tvkPhoton_item> items;
    std::vector<int> item_stored; // photons each item actually stored, at its first slot
    // Each entry's photons and stores so far over every thread, and whether its light was given
    // up on for storing nothing (under the lock).
    struct Progress {
        int photons = 0;
        int stored = 0;
        bool warned = false;
        bool given_up = false;
    };
    std::vector<Progress> progress;
    int limit = kDefaultEmissionLimit;
    tvkQueue queue;
    std::mutex lock;

    tvkPhoton_map* map_of(int tag) const
    {
        return tag == tvkPHOTON_TAG_CAUSTIC  ? maps->caustic
               : tag == tvkPHOTON_TAG_GLOBAL ? maps->global
                                             : maps->volume;
    }
};

// One render thread's share of the queue.
class Emission_worker
{
  public:
    Emission_worker(Emission& e, int slot) : emission(e), slot(slot) {}
    void run();

  private:
    // False when the light is given up on. photons receives the number emitted in either case,
    // which finish_item needs for the entry's total.
    bool emit_item(tvkRay* ray, const tvkPhoton_item& item, int& photons);
    void finish_item(const tvkPhoton_item& item, int photons);
    // Adds this item's photons and stores since its last report to its entry's; false when the
    // light is given up on (now, or before by another thread).
    bool report(int entry_index, int photons, int stored);
    void start_seed_block(tvkThread_state& thread, tvkPhoton_entry& entry);
    bool given_up(int entry_index);

    Emission& emission;
    int slot;
    // Made the thread's current record in run, so that stores made during a shader call reach this
    // item's cursor and counters.
    tvkGI_parm parm;
    int block_seed = 0;
    int blocks = 0;
    int last_mark = 0;
};

bool Emission_worker::given_up(int entry_index)
{
    std::lock_guard<std::mutex> guard(emission.lock);
    return emission.progress[size_t(entry_index)].given_up;
}

bool Emission_worker::report(int entry_index, int photons, int stored)
{
    std::lock_guard<std::mutex> guard(emission.lock);
    // The light's photons over all threads decide: each thread counting its own item up to the
    // limit emitted the limit once per thread for nothing.
    Emission::Progress& p = emission.progress[size_t(entry_index)];
    p.photons += photons;
    p.stored += stored;
    if (p.given_up)
        return false;
    // A single store by any thread keeps the light going. With a limit of 1000000, four threads at
    // 250000 photons each and no store end it together.
    if (p.stored == 0 && p.photons >= emission.limit) {
        p.given_up = true;
        tvk_warning("Emitted %d photons but stored none! Stopping\n", p.photons);
        return false;
    }
    if (p.stored == 0 && p.photons >= kWarnAfterPhotons && !p.warned) {
        p.warned = true;
        tvk_warning("Emitted %d photons but stored none!\n", p.photons);
    }
    return true;
}

// Reserves kSeedBlock consecutive seeds, under the lock because several threads may work on items
// of the same entry. With the counter and photon_seed at 0 the block starts at 1 and its photons
// use 1 to 100; the next block, in whichever item, starts at 101. So no two photons of an entry
// share a primary seed.
void Emission_worker::start_seed_block(tvkThread_state& thread, tvkPhoton_entry& entry)
{
    {
        std::lock_guard<std::mutex> guard(emission.lock);
        block_seed = entry.seed_counter + emission.options->photon_seed + 1;
        entry.seed_counter += kSeedBlock;
    }
    thread.secondary->seed(block_seed);
    ++blocks;
    // Only slot 0, the thread that called tvkPhoton_emit, polls for input; the other workers learn
    // of an abort through the stop request.
    if (slot == 0 && blocks % kPollEveryBlocks == 0 && tvk_output_check_input(emission.scene) == kUserAbort)
        tvk_stop_request(emission.scene);
}

// Emits photons until the item's slots are full, the render stops or the light is given up on.
// Before every block of kSeedBlock photons, the first included, it checks for a stop, reports what
// is new and takes fresh seeds.
bool Emission_worker::emit_item(tvkRay* ray, const tvkPhoton_item& item, int& photons)
{
    tvkPhoton_entry& entry = emission.budget.entries[size_t(item.entry)];
    tvkLight_entry* light = emission.lights[size_t(entry.light)];
    tvkPhoton_map* map = emission.map_of(item.tag);
    tvkThread_state& thread = *ray->thread;
    const bool caustic = item.tag == tvkPHOTON_TAG_CAUSTIC;
    ray->flags = caustic ? 0x10100u : item.tag == tvkPHOTON_TAG_GLOBAL ? 0x1100u : 0x4100u;
    thread.photon_mode = caustic ? 768 : 3072;
    for (int a = 0; a < 3; ++a) {
        thread.stored_min[a] = 1e20;
        thread.stored_max[a] = -1e20;
    }
    // item.first counts from the start of the map, and the ranges of a map's items do not overlap.
    parm.store_cursor = map->slots() + item.first;
    parm.store_remaining = item.budget;
    parm.stored_in_item = 0;
    ray->light = light->light;
    ray->current_object = light->object;
    tvk_init_medium(ray, light->material, 1.f);

    photons = 0;
    int reported_photons = 0, reported_stored = 0;
    // The loop itself does not lower store_remaining: it falls while the shader call traces the
    // photon. A photon can also store nothing, so photons and stores are counted apart.
    while (parm.store_remaining > 0) {
        const int n = photons % kSeedBlock;
        if (n == 0) {
            if (tvk_stop_requested(emission.scene))
                return true;
            // Only the difference goes in, because the entry's progress is a running sum: at
            // photon 200 this adds 100, not 200.
            if (!report(item.entry, photons - reported_photons, parm.stored_in_item - reported_stored))
                return false;
            reported_photons = photons;
            reported_stored = parm.stored_in_item;
            start_seed_block(thread, entry);
        }
        thread.primary->rewind();
        thread.secondary->rewind();
        // One seed per photon makes its primary sequence independent of how many numbers the
        // photon before it drew.
        thread.primary->seed(block_seed + n);
        ray->start_offset = 0.00001;
        ray->max_length = 1e20;
        ray->importance = 1.f;
        ray->child_importance = 1.f;
        if (emission.options->time_sampling)
            thread.time = thread.primary->next_uniform();
        tvk_call_material_shader(light->material, 5);
        ++photons;
        if (photons == emission.limit && parm.stored_in_item == 0) {
            // The item reached the limit alone, storing nothing: it ends (and so does its
            // light when no other item of it stored anything either).
            report(item.entry, photons - reported_photons, 0);
            return false;
        }
    }
    // The last block's stores count for the light too: the other items must not give it up.
    report(item.entry, photons - reported_photons, parm.stored_in_item - reported_stored);
    return true;
}

// Runs for skipped items too, with photons at 0; otherwise items_done would not reach items and
// the entry's summary would not be printed.
void Emission_worker::finish_item(const tvkPhoton_item& item, int photons)
{
    if (item.progress_mark > 0) {
        tvk_note(" %3d.0%%\n", item.progress_mark);
        if (slot == 0) {
            tvk_progress_set(emission.scene, float(item.progress_mark) / 100.f);
            last_mark = item.progress_mark;
        }
    }
    std::lock_guard<std::mutex> guard(emission.lock);
    tvkPhoton_entry& entry = emission.budget.entries[size_t(item.entry)];
    // emitted becomes the divisor when powers are scaled, so photons that stored nothing must
    // count as well.
    entry.emitted += photons;
    entry.stored += parm.stored_in_item;
    // The index comes from the item's address, so the caller has to pass the element of
    // emission.items itself and not a copy.
    emission.item_stored[size_t(&item - emission.items.data())] = parm.stored_in_item;
    if (++entry.items_done == entry.items && entry.emitted > 0) {
        const char* name = emission.lights[size_t(entry.light)]->name;
        tvk_info("Emitted %d photons from \"%s\" to get %d %s photons (%.3g per ray)\n", entry.emitted,
                 name ? name : "", entry.stored, map_word(entry.tag), double(entry.stored) / entry.emitted);
    }
}

// Works with this worker's parm as the thread's current record; the previous record and the ray's
// thread pointer are put back at the end.
void Emission_worker::run()
{
    tvkScene* scene = emission.scene;
    tvk_scene_thread_init(scene, slot);
    tvkRay* ray = tvk_get_primary_ray(scene, slot, tvkRAY_PHOTON);
    tvkThread_state own_thread;
    // A ray without a thread state borrows one from this stack frame; it is taken back below,
    // before the frame is gone.
    if (ray && !ray->thread)
        ray->thread = &own_thread;
    tvkGI_parm* previous = tvkGI_parm::current();
    tvkGI_parm::set_current(&parm);
    while (ray && !tvk_stop_requested(scene)) {
        auto* item = static_cast<tvkPhoton_item*>(emission.queue.get());
        if (!item)
            break;
        int photons = 0;
        // Cleared here as well as in emit_item: a skipped item would otherwise be credited with
        // the stores of the one before.
        parm.stored_in_item = 0;
        // The rest of a light's map given up on for storing nothing is skipped.
        if (!given_up(item->entry)) {
            tvk_remember_photon_ray(ray);
            emit_item(ray, *item, photons);
        }
        finish_item(*item, photons);
    }
    // Another worker may have taken the item marked 100, so slot 0 closes the display itself.
    if (slot == 0 && last_mark < 100) {
        tvk_note(" %3d.0%%\n", 100);
        tvk_progress_set(scene, 1.f);
    }
    tvkGI_parm::set_current(previous);
    if (ray && ray->thread == &own_thread)
        ray->thread = nullptr;
    if (slot != 0)
        tvk_scene_thread_exit(scene, slot);
}

class Emission_task : public tvkThread_task
{
  public:
    Emission_task(Emission& e, int slot) : worker(e, slot) {}
    void run() override { worker.run(); }

  private:
    Emission_worker worker;
};

// Moves each item's stored photons down behind the ones before, so the map's photons are
// 0 .. count - 1 with no slot an item left empty, and scales them by their light's emission.
void compact_into_maps(Emission& e)
{
    int cursor[3] = {0, 0, 0};
    // Items of a map come in rising slot order, so the cursor does not pass item.first and photons
    // only move down. If the items at slots 0 and 35 stored 20 and 25 photons, the second moves to
    // slot 20; its old range 35 to 59 and new range 20 to 44 overlap, hence memmove.
    for (size_t i = 0; i < e.items.size(); ++i) {
        const tvkPhoton_item& item = e.items[i];
        const int n = e.item_stored[i];
        tvkPhoton_map* map = e.map_of(item.tag);
        const tvkPhoton_entry& entry = e.budget.entries[size_t(item.entry)];
        if (n <= 0 || !map || entry.emitted <= 0)
            continue;
        const int which = item.tag == tvkPHOTON_TAG_CAUSTIC ? 0 : item.tag == tvkPHOTON_TAG_GLOBAL ? 1 : 2;
        tvkPhoton* slots = map->slots();
        if (cursor[which] != item.first)
            std::memmove(slots + cursor[which], slots + item.first, size_t(n) * sizeof(tvkPhoton));
        // Every item of an entry is scaled by the count of the whole entry, so all of them must
        // have finished by now.
        map->add_emitted(cursor[which], n, 1.f / float(entry.emitted));
        cursor[which] += n;
    }
}

// A map that no surface of the scene can hold photons of gets none: every light would emit up
// to the emission limit for it and store nothing.
void skip_maps_nothing_holds(tvkPhoton_budget& budget, const tvkPhoton_storage& storage)
{
    const int tags[3] = {tvkPHOTON_TAG_CAUSTIC, tvkPHOTON_TAG_GLOBAL, tvkPHOTON_TAG_VOLUME};
    const bool holds[3] = {storage.caustic, storage.global, storage.volume};
    int first[3] = {0, 0, 0};
    bool skipped[3] = {false, false, false};
    for (tvkPhoton_entry& entry : budget.entries) {
        const int m = entry.tag == tvkPHOTON_TAG_CAUSTIC ? 0 : entry.tag == tvkPHOTON_TAG_GLOBAL ? 1 : 2;
        if (!holds[m] && entry.budget > 0) {
            skipped[m] = true;
            entry.budget = 0;
        }
        // Offsets are laid out anew because a budget set to 0 no longer takes slots.
        entry.first = first[m];
        first[m] += entry.budget;
    }
    for (int m = 0; m < 3; ++m)
        if (skipped[m])
            tvk_info("No surface of the scene can hold %s photons: none are emitted for them\n",
                     map_word(tags[m]));
    budget.caustic_total = first[0];
    budget.global_total = first[1];
    budget.volume_total = first[2];
}

tvkPhoton_light_input light_input(tvkScene* scene, tvkLight_entry* entry)
{
    tvkPhoton_light_input in;
    float power = 0.f;
    if (!entry->light && entry->material)
        power = tvk_emitted_power(scene, entry->material); // an emitting material: its triangles' power
    else if (entry->shader && !tvk_call_info_shader(nullptr, entry->shader, tvkINFO_POWER, &power))
        power = 0.f;
    // A power that is not finite is not taken over: an infinite one would make the sum infinite
    // and the other lights' shares 0.
    if (std::isfinite(power))
        in.power = std::max(power, 0.f);
    in.caustic = entry->light ? entry->light->get_caustic_photons() : entry->caustic_photons;
    // Caustics come from the lamps alone: a path that leaves a surface finds an emitting surface
    // through mirrors and glass itself, and caustic photons from it would light the caustic twice.
    if (!entry->light || tvk_light_entry_is_mesh_light_item(*entry))
        in.caustic = 0;
    in.global = entry->light ? entry->light->get_global_photons() : entry->global_photons;
    in.volume = entry->light ? entry->light->get_volume_photons() : entry->volume_photons;
    return in;
}

} // namespace

// Makes three entries per light, in the order caustic, global, volume, even for a map that is
// switched off. A count of -1 becomes a share by power; a count of 0 or more is taken as it is.
// Returns false, and sets options.photons to 0, when no map has power to share and no light has a
// count above 0.
bool tvkPhoton_plan_budgets(const std::vector<tvkPhoton_light_input>& lights, tvkOptions& options,
                            tvkPhoton_budget& budget)
{
    budget = {};
    float caustic_sum = 0.f, global_sum = 0.f, volume_sum = 0.f;
    bool explicit_count = false;
    for (const tvkPhoton_light_input& l : lights) {
        if (l.caustic == -1)
            caustic_sum += l.power;
        if (l.global == -1)
            global_sum += l.power;
        if (l.volume == -1)
            volume_sum += l.power;
        explicit_count = explicit_count || l.caustic > 0 || l.global > 0 || l.volume > 0;
    }
    if (!(caustic_sum > 0.f)) {
        if (!(global_sum > 0.f) && !(volume_sum > 0.f) && !explicit_count) {
            options.photons = 0;
            return false;
        }
        // The powers left to share are all 0 here, and 0 over 1 gives a budget of 0, while
        // explicit counts go through unchanged.
        caustic_sum = 1.f;
    }
    if (!(global_sum > 0.f))
        global_sum = 1.f;
    if (!(volume_sum > 0.f))
        volume_sum = 1.f;

    const bool caustics = options.caustics != 0, gi = options.photon_gi != 0;
    int first[3] = {0, 0, 0};
    for (size_t i = 0; i < lights.size(); ++i) {
        const tvkPhoton_light_input& l = lights[i];
        const int own[3] = {l.caustic, l.global, l.volume};
        const int totals[3] = {options.caustic_photons, options.global_photons, options.volume_photons};
        const float sums[3] = {caustic_sum, global_sum, volume_sum};
        const bool on[3] = {caustics, gi, gi};
        const int tags[3] = {tvkPHOTON_TAG_CAUSTIC, tvkPHOTON_TAG_GLOBAL, tvkPHOTON_TAG_VOLUME};
        for (int m = 0; m < 3; ++m) {
            tvkPhoton_entry entry;
            entry.light = int(i);
            entry.tag = tags[m];
            if (on[m])
                entry.budget = std::max(own[m] >= 0 ? own[m] : share(totals[m], l.power, sums[m]), 0);
            // Entries of one map lie end to end: global budgets of 500 and 300 start at slots 0
            // and 500 and need 800 slots.
            entry.first = first[m];
            first[m] += entry.budget;
            budget.entries.push_back(entry);
        }
    }
    budget.caustic_total = first[0];
    budget.global_total = first[1];
    budget.volume_total = first[2];
    return true;
}

// Cuts each entry into ten pieces per thread, so a thread that finishes early finds more to do.
// With 4 threads a budget of 1010 gives 40 items of 25, except that the first takes the remainder
// too: 1010 - 39 × 25 = 35. A budget below 40 stays one item.
std::vector<tvkPhoton_item> tvkPhoton_plan_items(tvkPhoton_budget& budget, int threads)
{
    const int pieces = 10 * std::max(threads, 1);
    std::vector<tvkPhoton_item> items;
    for (size_t e = 0; e < budget.entries.size(); ++e) {
        tvkPhoton_entry& entry = budget.entries[e];
        entry.items = 0;
        if (entry.budget <= 0)
            continue;
        const int each = entry.budget / pieces;
        const int count = each == 0 ? 1 : pieces;
        int first = entry.first;
        for (int k = 0; k < count; ++k) {
            tvkPhoton_item item;
            item.entry = int(e);
            item.tag = entry.tag;
            item.first = first;
            item.budget = each == 0 ? entry.budget : k == 0 ? entry.budget - (pieces - 1) * each : each;
            first += item.budget;
            items.push_back(item);
        }
        entry.items = count;
    }
    // 43 items give a step of 4, so the 4th, 8th and so on up to the 40th carry the marks 10 to
    // 100. Fewer than ten items get no marks.
    const size_t step = items.size() / 10;
    if (step > 0)
        for (size_t i = step; i <= items.size() && i / step <= 10; i += step)
            items[i - 1].progress_mark = int(10 * (i / step));
    return items;
}

// Decides from powers and counts alone. The switches in the options and the surfaces able to store
// are not looked at, so true does not promise that photons will be emitted.
bool tvkPhoton_lights_emit(tvkScene* scene)
{
    const Photon_lights lights(scene);
    for (tvkLight_entry* light : lights.entries()) {
        const tvkPhoton_light_input in = light_input(scene, light);
        if (in.power > 0.f || in.caustic > 0 || in.global > 0 || in.volume > 0)
            return true;
    }
    return false;
}

// True only once the maps are filled, closed up and scaled. After a stop the maps exist but
// neither of the last two steps has run.
bool tvkPhoton_emit(tvkPhoton_maps& maps, tvkScene* scene)
{
    auto* options = scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
    if (!options)
        return false;
    Emission e;
    e.scene = scene;
    e.options = options;
    e.maps = &maps;
    // Has to live until emission ends, since e.lights points to entries it owns.
    const Photon_lights lights(scene);
    e.lights = lights.entries();
    std::vector<tvkPhoton_light_input> inputs;
    for (tvkLight_entry* light : e.lights)
        inputs.push_back(light_input(scene, light));
    if (!tvkPhoton_plan_budgets(inputs, *options, e.budget))
        return false;
    // Must come before the items are planned and the maps are sized, as both read the budgets it
    // changes.
    skip_maps_nothing_holds(e.budget, tvk_photon_storage(scene));
    e.limit = options->photon_emission_limit > 0 ? options->photon_emission_limit : kDefaultEmissionLimit;
    e.progress.assign(e.budget.entries.size(), Emission::Progress());
    int threads = 1;
    tvk_info(scene, tvkINFO_THREADS, &threads);
    threads = std::max(threads, 1);
    e.items = tvkPhoton_plan_items(e.budget, threads);
    e.item_stored.assign(e.items.size(), 0);

    const int total = e.budget.caustic_total + e.budget.global_total + e.budget.volume_total;
    if (total <= 0)
        return false; // nothing asked for: a render must not take empty maps for photons
    if (!maps.create(*options, e.budget.caustic_total, e.budget.global_total, e.budget.volume_total)) {
        // Every item needs its map: without them nothing can be stored.
        tvk_error("Not enough memory for %d photons\n", total);
        options->photons = 0;
        return false;
    }
    for (tvkPhoton_item& item : e.items)
        e.queue.put(&item);

    // The tasks refer to e, so both have to stay alive until the barrier has seen the other
    // threads finish.
    std::vector<std::unique_ptr<Emission_task>> tasks;
    for (int t = 1; t < threads; ++t) {
        tasks.push_back(std::make_unique<Emission_task>(e, t));
        tvk_add_thread_task(scene, tasks.back().get(), false);
    }
    // The calling thread works too, as slot 0, so a single-threaded render needs neither a task
    // nor the barrier.
    Emission_task(e, 0).run();
    tvk_progress_set(scene, 1.f);
    if (!tasks.empty())
        tvk_thread_barrier(scene);
    if (tvk_stop_requested(scene))
        return false;
    compact_into_maps(e);
    return true;
}
