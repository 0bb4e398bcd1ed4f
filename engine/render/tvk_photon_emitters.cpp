/*
 * Sorts emitters into one group of all and one per material, then draws from a group in proportion
 * to luminance. build() must run before pick() or flux(), which both resolve their key through
 * group_of and change nothing. Members are indices into the list given to build(), so that list's
 * order must match the caller's.
 */
#include "render/tvk_photon_emitters.h"

#include <algorithm>
#include <cmath>

#include "math/tvk_colour.h"

namespace
{

} // namespace

void tvkPhoton_emitters::build(const std::vector<Emitter>& emitters)
{
    all_ = Group();
    groups_.clear();
    group_index_.clear();
    std::unordered_map<const void*, int> by_material;
    for (int i = 0; i < int(emitters.size()); ++i) {
        const Emitter& e = emitters[size_t(i)];
        all_.members.push_back(i);
        // The index is that of the group about to be appended; a known material keeps its old one.
        auto [found, added] = by_material.emplace(e.material, int(groups_.size()));
        if (added)
            groups_.emplace_back();
        groups_[size_t(found->second)].members.push_back(i);
    }
    auto finish = [&](Group& g) {
        std::vector<float> powers;
        powers.reserve(g.members.size());
        for (int i : g.members) {
            const tvkVectorf& flux = emitters[size_t(i)].flux;
            g.flux += flux;
            powers.push_back(std::max(tvk_luminance(flux), 0.f));
        }
        g.choice = tvkDistribution1D(powers.data(), int(powers.size()));
    };
    finish(all_);
    for (Group& g : groups_)
        finish(g);
    // Materials go in before shaders, and emplace never replaces a key. A null material's group
    // gets no material key, because null already means all emitters.
    for (const auto& [material, index] : by_material) {
        if (material)
            group_index_.emplace(material, index);
    }
    // A shader names the group of its material (the first one, should two share it).
    for (int i = 0; i < int(emitters.size()); ++i) {
        const Emitter& e = emitters[size_t(i)];
        if (e.shader)
            group_index_.emplace(e.shader, by_material[e.material]);
    }
}

const tvkPhoton_emitters::Group* tvkPhoton_emitters::group_of(const void* key) const
{
    if (!key)
        return &all_;
    const auto found = group_index_.find(key);
    return found == group_index_.end() ? nullptr : &groups_[size_t(found->second)];
}

bool tvkPhoton_emitters::pick(const void* key, float u, Choice& out) const
{
    const Group* g = group_of(key);
    if (!g || g->members.empty())
        return false;
    float pdf = 0.f;
    int bin = 0;
    const float x = g->choice.sample(u, pdf, bin);
    const int count = g->choice.count();
    out.emitter = g->members[size_t(bin)];
    out.probability = pdf / float(count);
    // With 4 members and x = 0.6, bin 2 leaves 0.6 * 4 - 2 = 0.4 to reuse. The clamp keeps
    // rounding from reaching 1.
    out.reuse = std::clamp(x * float(count) - float(bin), 0.f, std::nextafter(1.f, 0.f));
    return out.probability > 0.f;
}

tvkVectorf tvkPhoton_emitters::flux(const void* key) const
{
    const Group* g = group_of(key);
    return g ? g->flux : tvkVectorf{0.f, 0.f, 0.f};
}
