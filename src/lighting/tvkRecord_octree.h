// The octree of the final render's record caches (the ambient cache and the photon irradiance
// cache): a node holds `Lists` lists of records and a block of 8 children; a record is listed
// in every node of the first level whose edge is below the record's extent and whose cube
// overlaps the record's cube. Insertion runs under the owner's lock; lookups walk the tree
// without one: child blocks, list heads and list slots are published once with release stores
// and read with acquire loads.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "lighting/tvkBlock_pool.h"

template <int Lists> class tvkRecord_octree
{
  public:
    // A chain of list chunks: slots 0..6 hold records in insertion order, slot 7 the next chunk.
    struct Chunk {
        std::atomic<const void*> slots[8];
    };
    struct Node {
        std::atomic<Chunk*> heads[Lists];
        std::atomic<Node*> children; // child i offset by (i&1, i&2, i&4) half edges
    };
    static constexpr int kSlots = 7;
    static constexpr int kMaxPath = 32;

    void reset(const float corner[3], float edge)
    {
        for (int a = 0; a < 3; ++a)
            origin[a] = corner[a];
        edge_length = edge;
        inverse_edge = edge > 0.f ? 1.f / edge : 0.f;
        root.store(nullptr, std::memory_order_release);
    }

    // Lists the record at its level; the caller holds its insertion lock.
    void insert(const void* record, const float position[3], float extent, int list, tvkBlock_pool& nodes,
                tvkBlock_pool& lists)
    {
        Node* top = root.load(std::memory_order_relaxed);
        if (!top) {
            top = new_nodes(nodes, 1);
            root.store(top, std::memory_order_release);
        }
        insert_below(top, origin, edge_length, record, position, extent, list, nodes, lists);
    }

    // The nodes on the way down to position (quantised to `bits` bits per axis) whose list is
    // not empty, deepest first; returns how many.
    int path(const float position[3], int list, int bits, const Node** out) const
    {
        const Node* found[kMaxPath + 1];
        int n = 0;
        uint32_t q[3];
        for (int a = 0; a < 3; ++a) {
            const double scaled = double(position[a] - origin[a]) * inverse_edge * double(1u << bits);
            // Not a number (a point that is not one) lands in the first cell, like anything below it.
            q[a] = !(scaled > 0.0) ? 0u : uint32_t(std::fmin(scaled, double((1u << bits) - 1)));
        }
        const Node* node = root.load(std::memory_order_acquire);
        for (int bit = bits - 1; node; --bit) {
            if (node->heads[list].load(std::memory_order_acquire) && n < kMaxPath)
                found[n++] = node;
            const Node* children = node->children.load(std::memory_order_acquire);
            if (!children || bit < 0)
                break;
            const uint32_t mask = 1u << bit;
            node = &children[((q[0] & mask) ? 1 : 0) | ((q[1] & mask) ? 2 : 0) | ((q[2] & mask) ? 4 : 0)];
        }
        for (int k = 0; k < n; ++k)
            out[k] = found[n - 1 - k];
        return n;
    }

    template <class Visit> static void for_each(const Node* node, int list, Visit&& visit)
    {
        for (const Chunk* c = node->heads[list].load(std::memory_order_acquire); c;
             c = static_cast<const Chunk*>(c->slots[kSlots].load(std::memory_order_acquire)))
            for (int s = 0; s < kSlots; ++s)
                if (const void* r = c->slots[s].load(std::memory_order_acquire))
                    visit(r);
    }

    // Records listed in every node (a record listed in several nodes counts each time).
    int listed(int list) const
    {
        int count = 0;
        count_below(root.load(std::memory_order_acquire), list, count);
        return count;
    }

    bool empty() const { return root.load(std::memory_order_acquire) == nullptr; }

  private:
    static Node* new_nodes(tvkBlock_pool& pool, int n)
    {
        void* memory = pool.alloc(uint32_t(n * sizeof(Node)));
        std::memset(memory, 0, n * sizeof(Node));
        return new (memory) Node[n]();
    }

    static void append(Node* node, const void* record, int list, tvkBlock_pool& lists)
    {
        Chunk* last = nullptr;
        for (Chunk* c = node->heads[list].load(std::memory_order_relaxed); c;
             c = static_cast<Chunk*>(const_cast<void*>(c->slots[kSlots].load(std::memory_order_relaxed))))
            last = c;
        if (last)
            for (int s = 1; s < kSlots; ++s)
                if (!last->slots[s].load(std::memory_order_relaxed)) {
                    last->slots[s].store(record, std::memory_order_release);
                    return;
                }
        void* memory = lists.alloc(uint32_t(sizeof(Chunk)));
        std::memset(memory, 0, sizeof(Chunk));
        Chunk* fresh = new (memory) Chunk();
        fresh->slots[0].store(record, std::memory_order_relaxed);
        if (last)
            last->slots[kSlots].store(fresh, std::memory_order_release);
        else
            node->heads[list].store(fresh, std::memory_order_release);
    }

    void insert_below(Node* node, const float corner[3], float size, const void* record,
                      const float position[3], float extent, int list, tvkBlock_pool& nodes,
                      tvkBlock_pool& lists)
    {
        if (extent > size) {
            append(node, record, list, lists);
            return;
        }
        Node* children = node->children.load(std::memory_order_relaxed);
        const float half = 0.5f * size;
        for (int i = 0; i < 8; ++i) {
            const float child[3] = {corner[0] + ((i & 1) ? half : 0.f), corner[1] + ((i & 2) ? half : 0.f),
                                    corner[2] + ((i & 4) ? half : 0.f)};
            bool overlaps = true;
            for (int a = 0; a < 3 && overlaps; ++a)
                overlaps = std::fabs(child[a] + 0.5f * half - position[a]) < 0.5f * extent + 0.25f * size;
            if (!overlaps)
                continue;
            if (!children) {
                children = new_nodes(nodes, 8);
                node->children.store(children, std::memory_order_release);
            }
            insert_below(&children[i], child, half, record, position, extent, list, nodes, lists);
        }
    }

    static void count_below(const Node* node, int list, int& count)
    {
        if (!node)
            return;
        for_each(node, list, [&count](const void*) { ++count; });
        if (const Node* children = node->children.load(std::memory_order_acquire))
            for (int i = 0; i < 8; ++i)
                count_below(&children[i], list, count);
    }

    float origin[3] = {0, 0, 0};
    float edge_length = 0.f;
    float inverse_edge = 0.f;
    std::atomic<Node*> root{nullptr};
};
