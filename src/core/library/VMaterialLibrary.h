// The material library: loaded in the background, then handed to the realtime scene.
#pragma once
#include <atomic>

class VMaterialLibrary
{
  public:
    // Set once the library has finished loading.
    bool isLoaded() const { return loaded.load(); }
    void setLoaded(bool on) { loaded.store(on); }
    // Set by the scene loader when the hand-over must wait for the load to finish.
    bool handOverPending() const { return pending.load(); }
    void setHandOverPending(bool on) { pending.store(on); }

  private:
    std::atomic<bool> loaded{false};
    std::atomic<bool> pending{false};
};
