// Builds the octree of tvkRT_gi_node (tvkRT_gi_cache_locate.h) over an array of entries: the
// realtime GI cache's hits and the final render's photon maps share it. An entry needs a
// `position` and a `power` of three floats each.
//
// Every entry is quantised to 30 bits per axis and inserted from the root; a leaf holds up to
// 32 entries and splits into 8 children when full. The array is then reordered in place so
// that each leaf's entries are one contiguous run; entries that found no room in a full
// deepest cell (more than 32 at one quantised position) are kept behind the indexed ones:
// counted, reordered, never looked up. Finally each node gets its subtree count, power, cell
// centre and radius (the cell's full diagonal).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lighting/tvkBlock_pool.h"
#include "lighting/tvkChunk_pool.h"
#include "lighting/tvkRT_gi_cache_locate.h"

template <class Entry> class tvkRT_gi_octree
{
  public:
    static constexpr int kLeafCapacity = 32;
    static constexpr int kDepthBits = 30;

    struct Result {
        tvkRT_gi_node* root = nullptr;
        int32_t node_count = 0; // inner nodes created by splits
        uint32_t indexed = 0;   // entries reachable from the leaves (the first ones of the array)
    };

    // Nodes come from `nodes` and stay valid until it is released; the leaf index lists use
    // `scratch`, which the caller may release once this returns. count must be below 2^31.
    static Result build(Entry* entries, uint32_t count, const float bounds_min[3], const float bounds_max[3],
                        tvkChunk_pool* nodes, tvkBlock_pool* scratch)
    {
        tvkRT_gi_octree builder(entries, bounds_min, bounds_max, nodes, scratch);
        Result result;
        result.root = builder.new_nodes(1);
        std::vector<uint32_t> order(count);
        std::vector<uint32_t> dropped;
        for (uint32_t i = 0; i < count; ++i)
            builder.insert(result.root, i, dropped);
        uint32_t filled = 0;
        builder.gather_leaves(result.root, order.data(), filled);
        result.indexed = filled;
        for (uint32_t d : dropped)
            order[filled++] = d;
        reorder(entries, order.data(), count);

        float center[3], size[3];
        for (int a = 0; a < 3; ++a) {
            center[a] = 0.5f * (bounds_min[a] + bounds_max[a]);
            size[a] = bounds_max[a] - bounds_min[a];
        }
        const float diagonal = std::sqrt(size[0] * size[0] + size[1] * size[1] + size[2] * size[2]);
        summarize(result.root, center, size, diagonal);
        result.node_count = builder.splits;
        return result;
    }

  private:
    static constexpr uint32_t kVisited = 0x80000000u;

    tvkRT_gi_octree(Entry* e, const float lo[3], const float hi[3], tvkChunk_pool* n, tvkBlock_pool* s)
        : entries(e), node_pool(n), scratch_pool(s)
    {
        for (int a = 0; a < 3; ++a) {
            bounds_min[a] = lo[a];
            const float extent = hi[a] - lo[a];
            inv_extent[a] = extent > 0.f ? 1.f / extent : 0.f;
        }
    }

    tvkRT_gi_node* new_nodes(int n)
    {
        auto* block = static_cast<tvkRT_gi_node*>(node_pool->alloc(uint32_t(n * sizeof(tvkRT_gi_node))));
        std::memset(static_cast<void*>(block), 0, n * sizeof(tvkRT_gi_node));
        return block;
    }

    void insert(tvkRT_gi_node* root, uint32_t index, std::vector<uint32_t>& dropped)
    {
        uint32_t q[3];
        for (int a = 0; a < 3; ++a) {
            const double scaled =
                double(entries[index].position[a] - bounds_min[a]) * inv_extent[a] * double(1u << kDepthBits);
            // Not a number (an infinite extent) lands in the first cell, like anything below it.
            q[a] = !(scaled > 0.0) ? 0u : uint32_t(std::min(scaled, double((1u << kDepthBits) - 1)));
        }
        tvkRT_gi_node* node = root;
        int depth = 0;
        while (node->children && depth < kDepthBits) {
            const uint32_t bit = 1u << (kDepthBits - 1 - depth);
            const int child = ((q[0] & bit) ? 1 : 0) | ((q[1] & bit) ? 2 : 0) | ((q[2] & bit) ? 4 : 0);
            node = &node->children[child];
            ++depth;
        }
        if (node->leaf_count < kLeafCapacity) {
            if (!node->items)
                node->items = scratch_pool->alloc(kLeafCapacity * sizeof(int32_t));
            static_cast<int32_t*>(node->items)[node->leaf_count++] = int32_t(index);
            return;
        }
        if (depth >= kDepthBits) {
            dropped.push_back(index);
            return;
        }
        ++splits;
        node->children = new_nodes(8);
        const int32_t* old_list = static_cast<const int32_t*>(node->items);
        insert(root, index, dropped);
        for (int k = 0; k < kLeafCapacity; ++k)
            insert(root, uint32_t(old_list[k]), dropped);
    }

    void gather_leaves(tvkRT_gi_node* node, uint32_t* order, uint32_t& filled)
    {
        if (node->children) {
            for (int k = 0; k < 8; ++k)
                gather_leaves(&node->children[k], order, filled);
            return;
        }
        const int32_t* list = static_cast<const int32_t*>(node->items);
        node->items = entries + filled;
        for (int k = 0; k < node->leaf_count; ++k)
            order[filled++] = uint32_t(list[k]);
    }

    // Place p receives entry order[p]; each cycle is walked once, each entry copied once.
    static void reorder(Entry* entries, uint32_t* order, uint32_t count)
    {
        for (uint32_t start = 0; start < count; ++start) {
            if (order[start] & kVisited)
                continue;
            const Entry first = entries[start];
            uint32_t place = start;
            for (;;) {
                const uint32_t source = order[place];
                order[place] |= kVisited;
                if (source == start) {
                    entries[place] = first;
                    break;
                }
                entries[place] = entries[source];
                place = source;
            }
        }
    }

    static int32_t summarize(tvkRT_gi_node* node, const float center[3], const float size[3], float radius)
    {
        int32_t total = 0;
        float power[3] = {0.f, 0.f, 0.f};
        if (node->children) {
            const float half[3] = {0.5f * size[0], 0.5f * size[1], 0.5f * size[2]};
            for (int k = 0; k < 8; ++k) {
                tvkRT_gi_node& child = node->children[k];
                float c[3];
                for (int a = 0; a < 3; ++a)
                    c[a] = center[a] + ((k >> a) & 1 ? 0.25f : -0.25f) * size[a];
                total += summarize(&child, c, half, 0.5f * radius);
                for (int a = 0; a < 3; ++a)
                    power[a] += child.power[a];
            }
        } else {
            total = node->leaf_count;
            const Entry* run = static_cast<const Entry*>(node->items);
            for (int i = 0; i < node->leaf_count; ++i)
                for (int a = 0; a < 3; ++a)
                    power[a] += run[i].power[a];
        }
        node->subtree_count = total;
        node->radius = radius;
        std::memcpy(node->center, center, sizeof node->center);
        std::memcpy(node->power, power, sizeof node->power);
        return total;
    }

    Entry* entries;
    tvkChunk_pool* node_pool;
    tvkBlock_pool* scratch_pool;
    float bounds_min[3];
    float inv_extent[3];
    int32_t splits = 0;
};
