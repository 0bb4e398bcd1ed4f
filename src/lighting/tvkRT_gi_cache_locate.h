// Octree node shared by the realtime GI cache and the final-render photon maps, and the
// k-nearest search over it. The search is a template over the entry type so both caches use
// the same code; an entry needs only a `position` of three floats.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>

struct tvkRT_gi_node {
    tvkRT_gi_node* children; // 8 children or null for a leaf; index = x + 2y + 4z
    void* items;             // building: int32 index list; built: first entry of the leaf
    float center[3];
    int32_t subtree_count;
    int32_t leaf_count; // at most 32; kept when the leaf is split
    float radius;
    float power[3]; // total power of the subtree's entries
};

// Gathers the entries nearest to `query` within sqrt(distances[0]). On return distances[0]
// is the final squared search radius (the largest held distance once `max_count` were held),
// distances[1..n] and found[1..n] the entries in heap order; returns n. Both arrays need
// max_count + 1 places.
template <class Entry> class tvkRT_gi_locate
{
  public:
    tvkRT_gi_locate(const float query[3], int max_count, float* distances, const Entry** found)
        : m_max_count(max_count), m_distances(distances), m_found(found)
    {
        m_query[0] = query[0];
        m_query[1] = query[1];
        m_query[2] = query[2];
    }

    int run(const tvkRT_gi_node* root)
    {
        if (root && m_max_count > 0)
            visit(root, true);
        return m_held;
    }

  private:
    float distance2_to(const float p[3]) const
    {
        const float dx = p[0] - m_query[0], dy = p[1] - m_query[1], dz = p[2] - m_query[2];
        return dx * dx + dy * dy + dz * dz;
    }

    bool child_can_hold(const tvkRT_gi_node& node, int own, int child) const
    {
        const tvkRT_gi_node& c = node.children[child];
        if (c.subtree_count <= 0)
            return false;
        const int differs = own ^ child;
        for (int axis = 0; axis < 3; ++axis) {
            if (!(differs & (1 << axis)))
                continue;
            const float plane = m_query[axis] - node.center[axis];
            if (plane * plane >= m_distances[0])
                return false;
        }
        // A node's radius is its cell's diagonal, so every point of the cell lies within it of
        // the centre; the cell can hold a nearer entry only when the centre is within that
        // radius plus the search radius.
        const float reach = c.radius + std::sqrt(m_distances[0]);
        return distance2_to(c.center) <= reach * reach;
    }

    void visit(const tvkRT_gi_node* node, bool first)
    {
        if (!node->children) {
            visit_leaf(*node);
            return;
        }
        const int own = (m_query[0] >= node->center[0] ? 1 : 0) | (m_query[1] >= node->center[1] ? 2 : 0) |
                        (m_query[2] >= node->center[2] ? 4 : 0);
        if (first) {
            if (node->children[own].subtree_count > 0)
                visit(&node->children[own], true);
            for (int i = 1; i < 8; ++i)
                if (child_can_hold(*node, own, own ^ i))
                    visit(&node->children[own ^ i], false);
            return;
        }
        for (int child = 0; child < 8; ++child)
            if (child == own ? node->children[own].subtree_count > 0 : child_can_hold(*node, own, child))
                visit(&node->children[child], false);
    }

    void visit_leaf(const tvkRT_gi_node& leaf)
    {
        const Entry* entries = static_cast<const Entry*>(leaf.items);
        for (int i = 0; i < leaf.leaf_count; ++i) {
            const float d2 = distance2_to(entries[i].position);
            if (d2 >= m_distances[0])
                continue;
            if (m_held < m_max_count) {
                ++m_held;
                m_distances[m_held] = d2;
                m_found[m_held] = &entries[i];
                if (m_held == m_max_count) {
                    for (int k = m_held / 2; k >= 1; --k)
                        sift_down(k);
                    m_distances[0] = m_distances[1];
                }
            } else {
                m_distances[1] = d2;
                m_found[1] = &entries[i];
                sift_down(1);
                m_distances[0] = m_distances[1];
            }
        }
    }

    // Max-heap on distance, 1-based.
    void sift_down(int k)
    {
        for (;;) {
            int largest = k;
            const int l = 2 * k, r = 2 * k + 1;
            if (l <= m_held && m_distances[l] > m_distances[largest])
                largest = l;
            if (r <= m_held && m_distances[r] > m_distances[largest])
                largest = r;
            if (largest == k)
                return;
            std::swap(m_distances[k], m_distances[largest]);
            std::swap(m_found[k], m_found[largest]);
            k = largest;
        }
    }

    float m_query[3];
    int m_max_count;
    int m_held = 0;
    float* m_distances;
    const Entry** m_found;
};
