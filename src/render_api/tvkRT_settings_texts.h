// The texts the settings record hands out (plug-in data, turntable text, scene set, render-layer
// names): copies owned by the API, one set per calling thread, so a text stays as it was
// read until the same thread asks again, whatever other threads set or read meanwhile.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class tvkRT_settings_texts
{
  public:
    // The calling thread's copy of text; null for an empty text.
    const char* plugin_data(const std::string& text) { return keep(&Copies::plugin_data, text); }
    const char* vr_data(const std::string& text) { return keep(&Copies::vr_data, text); }
    const char* scene_set(const std::string& text) { return keep(&Copies::scene_set, text); }
    // The calling thread's copies of names, as an array of their texts (null when empty).
    const char* const* layer_names(const std::vector<std::string>& names);

  private:
    struct Copies {
        std::string plugin_data, vr_data, scene_set;
        std::vector<std::string> layers;
        std::vector<const char*> layer_texts;
    };
    Copies& mine();
    const char* keep(std::string Copies::*slot, const std::string& text);

    std::mutex m_lock;
    std::map<std::thread::id, Copies> m_copies;
};
