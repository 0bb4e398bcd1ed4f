// The final render's direct-light record cache: the direct light computed at a deep diffuse
// hit, reused by nearby hits of the same shading owner on the same surface. Insertion and
// record allocation take the lock; lookups take none.
#pragma once
#include <mutex>

#include "lighting/tvkRecord_octree.h"

class tvkBlock_pool;
class tvkChunk_pool;

struct tvkDirect_record {
    float position[3];
    float normal[3]; // Ng
    float radius2;
    float colour[3];
    const void* owner; // the shading data's owner: records answer only hits of the same one
};

class tvkAmbient_octree
{
  public:
    // Over the cube of edge `edge` from `origin` (the scene's box corner and size).
    tvkAmbient_octree(const float origin[3], float edge);
    ~tvkAmbient_octree();
    tvkAmbient_octree(const tvkAmbient_octree&) = delete;
    tvkAmbient_octree& operator=(const tvkAmbient_octree&) = delete;

    // Stores a record (a copy); one outside the scene warns and is dropped.
    void insert(const tvkDirect_record& record);
    // The colour of the nearest qualifying record within radius of position; false when none.
    bool lookup(float colour[3], const float position[3], const float normal[3], const void* owner,
                float radius) const;
    int records() const { return count; }

  private:
    float origin[3];
    float edge;
    tvkRecord_octree<1> tree;
    std::mutex lock;
    tvkBlock_pool* node_pool = nullptr;
    tvkChunk_pool* record_pool = nullptr;
    int count = 0;
};
