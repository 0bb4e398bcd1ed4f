// A set of texts that says whether a text was already added (used to write each of a
// list of texts once). Not synchronised: one owner at a time.
#pragma once
#include <memory>

class tvkString_db
{
  public:
    tvkString_db();
    ~tvkString_db();
    tvkString_db(const tvkString_db&) = delete;
    tvkString_db& operator=(const tvkString_db&) = delete;

    // True when the text is new (and now kept); false when it was already there or null.
    bool add(const char* text);
    bool contains(const char* text) const;
    int count() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};
