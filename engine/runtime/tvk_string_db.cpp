/*
 * Keeps its own copies in a hash set, so the caller's buffer may change after add.
 */
#include "tvk_string_db.h"

#include <string>
#include <unordered_set>

struct tvkString_db::State {
    std::unordered_set<std::string> texts;
};

tvkString_db::tvkString_db() : state_(std::make_unique<State>()) {}

tvkString_db::~tvkString_db() = default;

bool tvkString_db::add(const char* text)
{
    // Null is stopped here, before a std::string is built from it.
    return text && state_->texts.insert(text).second;
}

bool tvkString_db::contains(const char* text) const
{
    return text && state_->texts.count(text) > 0;
}

int tvkString_db::count() const
{
    return static_cast<int>(state_->texts.size());
}
