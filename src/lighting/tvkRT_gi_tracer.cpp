/*
 * Traces photon passes into a context's back cache and hands the result to the front. Set-up runs
 * collect_lights, then plan_chains, which spreads roughly a hundred chains over the lights by
 * power. run_pass deals the chains out to workers, and finish_pass turns their counts into one
 * factor per light, closes the pass and indexes the cache. Realtime use repeats this in
 * thread_main, while a final render does it once through start_for_render. Passes walk lights and
 * paths without a lock of their own, so neither list may be rebuilt while a pass runs.
 */
#include "lighting/tvkRT_gi_tracer.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "defs/tvk_options.h"
#include "lighting/tvkRT_gi_cache.h"
#include "lighting/tvkRT_gi_cache_thread.h"
#include "lighting/tvkRT_gi_chain.h"
#include "lighting/tvkRT_gi_tracer_host.h"
#include "render/tvk_photon_emission.h"
#include "base/tvk_ray.h"
#include "render/tvk_ray_tracing.h"
#include "render/tvk_thread_state.h"
#include "scene/tvk_camera.h"
#include "scene/tvk_light.h"
#include "scene/tvk_material.h"
#include "scene/tvk_object.h"
#include "scene/tvk_scene.h"
#include "scene/tvk_scene_preview.h"
#include "scene/tvk_status.h"
#include "shading/tvk_info_shader.h"

namespace
{

constexpr int kDepositRecordSize = 264;
constexpr uint32_t kSwapClearAbove = 50000;
constexpr int kFreezeAfter = 200;

int engine_emit(tvkRay* ray, const tvkRT_gi_tracer::Light& light)
{
    // The engine emits from a point light through its material; emitting surfaces and the
    // environment through their shader.
    if (light.light_entry && light.light_entry->light)
        return tvk_call_material_shader(light.light_entry->material, 5);
    return tvk_call_photon_shader(nullptr, ray, light.shader);
}

tvkRT_gi_tracer::Emitter g_emitter = engine_emit;

// Answers that are negative, infinite or not a number become 0, so one bad shader cannot spoil the
// sum that plan_chains divides by.
float shader_power(tvkShader* shader)
{
    float power = 0.f;
    tvk_call_info_shader(nullptr, shader, tvkINFO_POWER, &power);
    return std::isfinite(power) && power > 0.f ? power : 0.f;
}

tvkOptions* options_of(tvkScene* scene)
{
    return scene ? static_cast<tvkOptions*>(tvk_info(scene, tvkINFO_OPTIONS)) : nullptr;
}

} // namespace

// One worker's share of a pass: index picks its chains, slot names the engine thread state it
// traces with. The new thread gets a pointer to this record, so it must stay in place until the
// join.
struct tvkRT_gi_tracer::Worker {
    tvkRT_gi_tracer* tracer;
    tvkScene* scene;
    int index;
    int slot;
    tvk_thread thread{};
};

void tvkRT_gi_tracer::set_emitter(Emitter emitter)
{
    g_emitter = emitter ? emitter : engine_emit;
}

// start_for_render leaves its hits in the back cache, so the swap must follow it to bring them to
// the front.
void tvkRT_gi_host::prepare_gi_for_render(tvkScene* scene)
{
    if (!gi_enabled() || !tracer)
        return;
    tracer->start_for_render(scene);
    tracer->swap_caches();
}

tvkRT_gi_tracer::tvkRT_gi_tracer(tvkRT_gi_host* context) : context(context) {}

tvkRT_gi_tracer::~tvkRT_gi_tracer()
{
    // A tracing thread left running would use the freed tracer.
    request_stop();
    join();
    clear_paths();
}

// Does nothing when no thread was started, so it can be called repeatedly. Without an earlier
// request_stop it would wait for as long as the thread keeps looping.
void tvkRT_gi_tracer::join()
{
    if (!thread_started)
        return;
    tvk_thread_join(thread);
    thread_started = false;
}

void tvkRT_gi_tracer::clear_paths()
{
    for (Path& p : paths)
        delete p.chain;
    paths.clear();
}

// Rebuilds the list in a fixed order: environment, emitting materials, then light entries. Paths
// refer to lights by index, so plan_chains has to run again after this. New lights start with
// weight 1, which makes the first plan depend on power alone.
void tvkRT_gi_tracer::collect_lights(tvkScene* scene)
{
    if (tvkRay* ray = tvk_get_primary_ray(scene, 0, tvkRAY_PHOTON))
        ray->weights[0] = ray->weights[1] = 1.f;
    lights.clear();
    total_power = 0.f;
    auto add = [this](tvkShader* shader, tvkLight_entry* entry, tvkObject* object, float power) {
        Light light;
        light.shader = shader;
        light.light_entry = entry;
        light.object = object;
        light.power = power;
        lights.push_back(light);
        total_power += power;
    };
    if (tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr; camera && camera->environment) {
        shader_power(camera->environment);
        tvk_call_info_shader(nullptr, camera->environment, tvkINFO_ENVIRONMENT_POWER_CHANGED, nullptr);
        add(camera->environment, nullptr, nullptr, shader_power(camera->environment));
    }
    // One light per emitting material: its photons leave every triangle that carries it (by
    // power), so a material on several objects must not be a light once per object.
    int emissive_count = 0;
    tvkObject** emissive = scene ? tvk_get_emissive_objects(scene, &emissive_count) : nullptr;
    std::set<const tvkMaterial*> emitting;
    for (int i = 0; emissive && i < emissive_count; ++i) {
        tvkObject* object = emissive[i];
        tvkMaterial* material = tvk_emitting_material(scene, object);
        if (material && material->shader() && emitting.insert(material).second)
            add(material->shader(), nullptr, object, tvk_emitted_power(scene, material));
    }
    // Mesh light items emit through their geometry, listed above among the emitting objects.
    for (auto* entry = scene ? static_cast<tvkLight_entry*>(tvk_info(scene, tvkINFO_LIGHTS)) : nullptr; entry;
         entry = entry->next)
        if (entry->shader && !tvk_light_entry_is_mesh_light_item(*entry))
            add(entry->shader, entry, nullptr, shader_power(entry->shader));
    // More lights than an entry's byte can name would mix up their pass factors.
    if (lights.size() > 256)
        lights.resize(256);
    for (Light& l : lights)
        l.tries = l.successes = 0;
}

// Gives each light a share of about 100 chains. Powers 3 and 1 on pass 0 give 75 and 25 chains; on
// a later pass each power is first scaled by the light's measured weight. With the default 500
// photons and limit of 1000, those 100 chains return a budget of 100000. The old chains and their
// accepted states are deleted.
uint32_t tvkRT_gi_tracer::plan_chains(tvkScene*, int budget, int limit)
{
    clear_paths();
    photons_per_chain = budget > 0 ? budget : 500;
    if (limit <= 0)
        limit = 2 * photons_per_chain;
    total_photons = 0;
    float e = 0.f;
    if (pass == 0) {
        e = total_power;
    } else {
        for (const Light& l : lights)
            e += l.power * l.weight;
    }
    uint64_t budget_total = 0;
    int c = 0;
    for (size_t k = 0; k < lights.size(); ++k) {
        const Light& l = lights[k];
        int n = e > 0.f ? int(l.power * l.weight / e * 100.f) : 0;
        // The share is truncated, so a weak light would get no chain and never be sampled; the
        // minimum is 1, or 10 for the environment. These minimums can push the total above 100.
        if (n < 1 && l.power > 0.f)
            n = 1;
        if (n < 10 && l.power > 0.f && l.is_environment())
            n = 10;
        for (int j = 0; j < n; ++j, ++c) {
            auto* chain = new tvkRT_gi_chain();
            // Seeds lie one chain's photon count apart: 100000, 100500, 101000 for 500 photons.
            // The unsigned arithmetic lets large products wrap with a defined result.
            chain->seed(int32_t(uint32_t(c) * uint32_t(photons_per_chain) + 100000u));
            chain->fill_uniform();
            paths.push_back({int32_t(k), photons_per_chain, limit, 0, 0, chain});
            total_photons += photons_per_chain;
            budget_total += uint64_t(limit);
        }
    }
    // The sum is kept in 64 bits and capped, so the returned count also fits a signed 32-bit
    // integer.
    return uint32_t(std::min<uint64_t>(budget_total, 0x7fffff00u));
}

void tvkRT_gi_tracer::give_caches_slot_and_reserve(uint32_t total)
{
    for (tvkRT_gi_cache* cache : {context->back(), context->front()})
        if (cache) {
            cache->tls_slot = tls_slot;
            cache->reserve(total);
        }
}

void tvkRT_gi_tracer::start(tvkScene* scene_in, bool with_thread)
{
    // One tracing thread per tracer: a thread still running is stopped first.
    if (thread_started) {
        request_stop();
        join();
    }
    pass = 0;
    collect_lights(scene_in);
    const uint32_t total = plan_chains(scene_in, 0, 0);
    // The flag is cleared only after the join above; done earlier, it would cancel the stop
    // request and the old thread would go on.
    stop.store(0);
    running.store(1);
    // The storage offset is allocated once and kept, so restarts reuse it.
    if (tls_slot == -1)
        tls_slot = tvk_tls_alloc(scene_in, kDepositRecordSize);
    give_caches_slot_and_reserve(total);
    scene = scene_in;
    if (with_thread)
        thread_started = tvk_thread_start(thread_entry, this, &thread, 0) == 0;
    if (with_thread && !thread_started)
        running.store(0);
}

void tvkRT_gi_tracer::start_for_render(tvkScene* scene_in)
{
    // A realtime tracing thread may be inside a pass over the chains planned below: it
    // traces only under the scene lock, so hold that for the whole set-up and pass.
    std::lock_guard scene_lock(*context);
    scene = scene_in;
    stop.store(0);
    running.store(1);
    // The quality sizes the photon budget: a scene file's value must not overflow it.
    const float wanted = context->gi_quality();
    // Quality 1 gives 10000 photons per chain, and the clamp keeps that between 100 and 1000000. A
    // value that is not finite counts as 1.
    const float q = std::isfinite(wanted) ? std::clamp(wanted, 0.01f, 100.f) : 1.f;
    if (tvkOptions* options = options_of(scene_in))
        options->thread_values[2] = options->thread_values[0];
    pass = 0;
    collect_lights(scene_in);
    const uint32_t total = plan_chains(scene_in, int(q * 10000.f), 0);
    if (context->back())
        context->back()->reserve(total);
    else
        context->set_back(new tvkRT_gi_cache(total));
    // Both caches must exist from here on: the slot is written to each, and swap_caches moves this
    // one to the back.
    if (!context->front())
        context->set_front(new tvkRT_gi_cache(100000));
    if (tls_slot == -1)
        tls_slot = tvk_tls_alloc(scene_in, kDepositRecordSize);
    context->back()->tls_slot = context->front()->tls_slot = tls_slot;
    run_pass(scene_in, true);
    tvkRT_gi_cache& back = *context->back();
    // finish_pass, at the end of run_pass, has already written realtime values here, so these must
    // come after it. Quality 1 gives max_found 200 and a radius factor of about 7.3; quality 4
    // gives 400 and about 5.7.
    back.max_found = q > 0.5f ? int32_t(std::sqrt(q) * 200.f) : 140;
    back.radius_factor = 10.f / (q + 10.f) * 8.f;
    back.min_found = 8;
}

// Starts the accumulation over with new lights, new chains and two empty caches. It takes no lock,
// so the caller must keep passes from running meanwhile: plan_chains deletes the chains they
// trace.
void tvkRT_gi_tracer::reset(tvkScene* scene_in)
{
    pass = 0;
    collect_lights(scene_in);
    const uint32_t total = plan_chains(scene_in, 0, 0);
    for (tvkRT_gi_cache* cache : {context->back(), context->front()})
        if (cache) {
            cache->reserve(total);
            cache->clear();
        }
}

// The old front becomes the cache the next pass fills. It is emptied only above 50000 stored hits;
// a smaller one keeps what it has.
void tvkRT_gi_tracer::swap_caches()
{
    tvkRT_gi_cache* old_front = context->front();
    context->set_front(context->back());
    context->set_back(old_front);
    if (old_front && old_front->stored() > kSwapClearAbove)
        old_front->clear();
}

// Returns how many hits the photon deposited, not what the emitter reported, so a photon that was
// emitted but left nothing counts as a failure. Rewinding the primary source makes the path read
// the chain's candidate from its first number.
int tvkRT_gi_tracer::emit(tvkRay* ray, const Light& light)
{
    tvkThread_state& thread = *ray->thread;
    thread.deposit_counter = 0;
    ray->current_object = light.object;
    ray->light = light.light_entry ? light.light_entry->light : nullptr;
    thread.secondary->rewind();
    thread.primary->rewind();
    g_emitter(ray, light);
    return thread.deposit_counter;
}

// Runs one chain for one pass. Each round first tries a path of fresh random numbers; if that
// deposits something it becomes the chain's state, otherwise a mutation of the state is tried.
// kept holds the deposit count of the last accepted mutation, so that a rejection can restore it.
void tvkRT_gi_tracer::trace_path_record(tvkScene* scene_in, tvkRay* ray, tvkRT_gi_deposit_record& record,
                                        int r, uint32_t& kept)
{
    Path& path = paths[size_t(r)];
    const Light& light = lights[size_t(path.light)];
    tvkRT_gi_chain& chain = *path.chain;
    tvkThread_state& thread = *ray->thread;
    // Including the pass number gives the secondary source another seed each pass. With 100 chains
    // of 500 photons, chain 3 in pass 2 gets (3 + 200) * 500 + 100000 = 201500.
    const int64_t seed = (int64_t(r) + int64_t(paths.size()) * pass) * path.photons + 100000;
    record.light = uint32_t(path.light);
    thread.primary = &chain;
    thread.environment_flag = light.is_environment() ? 1 : 0;
    thread.secondary->seed(int32_t(seed));
    if (light.light_entry)
        tvk_init_medium(ray, light.light_entry->material, 1.f);
    else
        tvk_init_medium(ray, 1.f);

    uint32_t tries = 0, successes = 0;
    int stored = 0, fails = 0;
    bool have_state = false;
    for (int i = 0; i < path.photons && stored < path.store_limit; ++i) {
        ++tries;
        chain.fill_uniform();
        const int u = emit(ray, light);
        record.count = 0;
        if (u > 0) {
            ++successes;
            // Only fresh paths count toward the store limit; deposits of mutated and repeated
            // paths do not.
            stored += u;
            std::copy(std::begin(chain.candidate), std::end(chain.candidate), chain.state);
            chain.frozen = 0;
            fails = 0;
            have_state = true;
            kept = 0;
            // found stays set for the chain's lifetime, so the restart happens once and cannot
            // keep the loop from ending.
            if (!chain.found) {
                // The first useful path starts the photon count again.
                chain.found = 1;
                i = 0;
            }
            continue;
        }
        // A frozen chain tries fresh paths only, until one of them deposits and thaws it.
        if (chain.frozen)
            continue;
        // When i is a multiple of 4, only the light's two numbers are mutated, and the other
        // fourteen stay as fill_uniform drew them this round.
        const bool path_step = i % 4 != 0;
        chain.mutate(chain.light, 0, 1);
        if (path_step)
            chain.mutate(chain.path, 2, 15);
        if (emit(ray, light) > 0) {
            tvkRT_gi_chain::Controller& c = path_step ? chain.path : chain.light;
            c.accepted += 1;
            c.ratio = float(c.accepted) / float(c.attempts);
            std::copy(std::begin(chain.candidate), std::end(chain.candidate), chain.state);
            fails = 0;
            have_state = true;
            kept = record.count;
        } else {
            // The 201st rejection in a row freezes the chain; any success in between resets the
            // count.
            if (++fails > kFreezeAfter)
                chain.frozen = 1;
            record.count = std::min<uint32_t>(kept, 16);
            if (have_state) {
                // The chain stays at its state: that state's deposits count once more.
                context->back()->redeposit(ray);
            } else {
                // The state was accepted in an earlier pass and has no deposits from this one to
                // repeat, so its path is traced again.
                std::copy(std::begin(chain.state), std::end(chain.state), chain.candidate);
                emit(ray, light);
                have_state = true;
            }
        }
    }
    if (tvk_stop_requested(scene_in))
        return;
    // Both counts cover fresh paths only, so their ratio estimates how often a random photon of
    // this light deposits. Mutated paths start from a useful one and would inflate it.
    path.pass_tries = tries;
    path.pass_successes = successes;
}

// Traces chains first, first + stride and so on: with a stride of 4, worker 1 takes 1, 5 and 9.
// Workers with different indices below the stride therefore never share a chain.
void tvkRT_gi_tracer::trace_light_range(tvkScene* scene_in, int first, int slot, int stride)
{
    tvkRay* ray = tvk_get_primary_ray(scene_in, slot, tvkRAY_PHOTON);
    if (!ray || !context->back() || stride < 1)
        return;
    ray->flags = interior ? 0x1100u : 0x11100u;
    // A ray without a slot state still traces, on a state of this call's own.
    tvkThread_state own_thread;
    if (!ray->thread)
        ray->thread = &own_thread;
    tvkRandom_source* const primary = ray->thread->primary;
    tvkRT_gi_deposit_record own_record{};
    tvkRT_gi_thread_state ts;
    char* base = tls_slot >= 0 ? static_cast<char*>(tvk_tls_base(scene_in, slot)) : nullptr;
    // Without thread-local storage the deposits go to a record on this stack, so tracing still
    // works.
    ts.deposits = base ? reinterpret_cast<tvkRT_gi_deposit_record*>(base + tls_slot) : &own_record;
    ts.deposits->count = 0;
    tvkRT_gi_thread_state* previous = tvkRT_gi_thread_state::current();
    tvkRT_gi_thread_state::set_current(&ts);
    uint32_t kept = 0;
    for (int r = first; r < int(paths.size()); r += stride) {
        trace_path_record(scene_in, ray, *ts.deposits, r, kept);
        if (tvk_stop_requested(scene_in))
            break;
    }
    // Everything lent to the thread and the ray is taken back here: ts and own_thread end with
    // this call, and the chain left as primary source may be deleted by the next plan.
    tvkRT_gi_thread_state::set_current(previous);
    ray->thread->primary = primary;
    ray->thread->environment_flag = 0;
    if (ray->thread == &own_thread)
        ray->thread = nullptr;
}

int tvkRT_gi_tracer::worker_main(void* arg)
{
    auto* w = static_cast<Worker*>(arg);
    tvk_scene_thread_init(w->scene, w->slot);
    w->tracer->trace_light_range(w->scene, w->index, w->slot, w->tracer->thread_count);
    tvk_scene_thread_exit(w->scene, w->slot);
    tvk_tls_free(w->scene, w->slot);
    return 0;
}

// With 8 engine threads a realtime pass uses 4 workers, in slots from 8 up, and a final render
// uses 8. The calling thread does share 0 itself, so one worker needs no extra thread.
void tvkRT_gi_tracer::run_pass(tvkScene* scene_in, bool all)
{
    int n = 1;
    tvk_info(scene_in, tvkINFO_THREADS, &n);
    n = std::max(n, 1);
    thread_count = std::max(all ? n : n / 2, 1);
    std::vector<Worker> workers(static_cast<size_t>(thread_count));
    int slot = n;
    for (int i = 0; i < thread_count; ++i) {
        // A slot that already has thread-local storage is taken to be in use and skipped, for at
        // most 100 steps per worker.
        for (int probe = 0; probe < 100 && tvk_tls_base(scene_in, slot); ++probe)
            ++slot;
        workers[size_t(i)] = {this, scene_in, i, slot, {}};
        ++slot;
    }
    std::vector<bool> started(static_cast<size_t>(thread_count), false);
    for (int i = 1; i < thread_count; ++i)
        started[size_t(i)] =
            tvk_thread_start(worker_main, &workers[size_t(i)], &workers[size_t(i)].thread, 0) == 0;
    worker_main(&workers[0]);
    for (int i = 1; i < thread_count; ++i) {
        if (started[size_t(i)])
            tvk_thread_join(workers[size_t(i)].thread);
        else
            worker_main(&workers[size_t(i)]); // no thread: its records still get traced
    }
    // The counts may be summed only now, when each worker has been joined or run here.
    finish_pass(scene_in);
}

// Weight is the success rate over all passes, and a factor is that weight divided by this pass's
// tries. 250 successes in 1000 first tries give 0.25 and 0.00025. The small addend makes both 0,
// not a division by zero, for a light without tries.
void tvkRT_gi_tracer::finish_pass(tvkScene* scene_in)
{
    std::vector<uint64_t> pass_tries(lights.size(), 0), pass_successes(lights.size(), 0);
    for (const Path& p : paths) {
        pass_tries[size_t(p.light)] += p.pass_tries;
        pass_successes[size_t(p.light)] += p.pass_successes;
    }
    std::vector<float> factors(lights.size(), 0.f);
    for (size_t k = 0; k < lights.size(); ++k) {
        Light& l = lights[k];
        if (l.tries > 0x0fffffffu || l.successes >= 0x0fffffffu) {
            // Halving both totals keeps their ratio while making room in 32 bits, and lets newer
            // passes count for more.
            l.tries /= 2;
            l.successes /= 2;
        }
        l.tries += uint32_t(pass_tries[k]);
        l.successes += uint32_t(pass_successes[k]);
        l.weight = float(l.successes) / (float(l.tries) + 1e-5f);
        factors[k] = l.weight / (float(pass_tries[k]) + 1e-5f);
    }
    if (tvkRT_gi_cache* back = context->back()) {
        back->close_pass(factors.data(), factors.size());
        if (interior) {
            back->max_found = 500;
            back->radius_factor = 30000.f / float(pass + 1000) + 2.f;
        } else {
            back->max_found = 200;
            // The factor shrinks as passes add up: 12 at pass 0, 3 at pass 900, and never below 2.
            // The interior formula above starts at 32 and reaches 12 at pass 2000.
            back->radius_factor = 1000.f / float(pass + 100) + 2.f;
        }
        back->min_found = 1;
        back->build(scene_in);
    }
    pass += 1;
    // After ten passes the weights are measured, so the chains are shared out once more, now by
    // power times success rate.
    if (pass == 10)
        plan_chains(scene_in, 0, 0);
}

int tvkRT_gi_tracer::thread_entry(void* arg)
{
    static_cast<tvkRT_gi_tracer*>(arg)->thread_main();
    return 0;
}

void tvkRT_gi_tracer::thread_main()
{
    {
        // The render thread resets the count under the scene lock too.
        std::lock_guard scene_lock(*context);
        pass = 0;
    }
    while (!stop.load()) {
        {
            std::lock_guard scene_lock(*context);
            // Stop is tested again because it may have been set while this thread waited for the
            // lock.
            if (!stop.load() && !context->final_rendering() && !context->saving_or_exporting())
                run_pass(scene, false);
        }
        if (!context->final_rendering() && !context->saving_or_exporting())
            context->queue_swap_caches();
        // The flag must be cleared before the command is queued, or a quick answer would be
        // overwritten and the wait below would miss it. Queued after the swap, the answer holds
        // back the next pass until the render thread has caught up.
        sync_flag.store(0);
        context->queue_sync(&sync_flag);
        // Stop ends the wait too, since the thread waiting in join may be the one that should
        // answer.
        while (!sync_flag.load() && !stop.load())
            tvk_sleep(5);
        while (context->paused()) {
            if (stop.load())
                break;
            tvk_sleep(20);
            if (tvk_stop_requested(scene))
                stop.store(1);
        }
    }
    if (tvkCamera* camera = scene ? tvk_camera_get(scene) : nullptr; camera && camera->environment)
        tvk_call_info_shader(nullptr, camera->environment, tvkINFO_ENVIRONMENT_GI_END, nullptr);
    running.store(0);
}
