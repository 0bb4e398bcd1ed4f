// Thread-safe first-in first-out queue of pointers. get() gives null when empty, so null
// items are not stored.
#pragma once
#include <memory>

class tvkQueue
{
  public:
    tvkQueue();
    ~tvkQueue();
    tvkQueue(const tvkQueue&) = delete;
    tvkQueue& operator=(const tvkQueue&) = delete;

    void put(void* item);
    void* get();
    bool is_empty() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
