// Realtime GI cache: storing hits, closing a pass and building the octree, then irradiance
// lookups at random points on the same surfaces. Deposits lie on a floor and a wall, as a
// tracer pass over a simple room leaves them.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lighting/tvkRT_gi_cache.h"
#include "base/tvk_ray.h"

namespace
{

tvkRay deposit_ray(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    tvkRay ray;
    ray.photon_bounces = 1;
    if (u(rng) < 0.5) {
        ray.P = {10 * u(rng) - 5, 0, 10 * u(rng) - 5};
        ray.N = {0, 1, 0};
        ray.direction = {0, -1, 0};
    } else {
        ray.P = {0, 3 * u(rng), 10 * u(rng) - 5};
        ray.N = {1, 0, 0};
        ray.direction = {-1, 0, 0};
    }
    return ray;
}

void fill(tvkRT_gi_cache& cache, int n, std::mt19937& rng)
{
    const float power[3] = {1.f, 0.9f, 0.8f};
    for (int i = 0; i < n; ++i) {
        tvkRay ray = deposit_ray(rng);
        cache.store(&ray, power);
    }
    const float one = 1.f;
    cache.close_pass(&one, 1);
}

void BM_CacheStoreAndBuild(benchmark::State& state)
{
    const int n = int(state.range(0));
    tvkRT_gi_cache cache(static_cast<uint32_t>(n));
    for (auto _ : state) {
        std::mt19937 rng(1);
        cache.clear();
        fill(cache, n, rng);
        cache.build(nullptr);
        benchmark::DoNotOptimize(cache.root);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CacheStoreAndBuild)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CacheLookup(benchmark::State& state)
{
    const int n = int(state.range(0));
    tvkRT_gi_cache cache(static_cast<uint32_t>(n));
    std::mt19937 rng(1);
    fill(cache, n, rng);
    cache.build(nullptr);
    cache.fallback_radius2 = 0.05f;
    cache.max_found = int(state.range(1));
    std::vector<tvkRay> queries;
    for (int i = 0; i < 4096; ++i)
        queries.push_back(deposit_ray(rng));
    size_t q = 0;
    float out[3];
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.lookup(out, &queries[q]));
        q = (q + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CacheLookup)->Args({100000, 200})->Args({100000, 50})->Args({10000, 200});

} // namespace
