/*
 * Collects the wirings registered during static initialisation, then makes one of each for a
 * window and passes the steps on to them. Registration only appends; the sorting happens on a
 * copy, when names() or the constructor asks for it. The making steps walk the list forwards, the
 * closing steps and the destructor backwards.
 */
#include "VFeatureWirings.h"

#include <algorithm>
#include <string_view>

namespace
{

struct Entry {
    const char* name;
    int order;
    VFeatureWirings::Maker make;
};

// Filled while the program starts, before the first window is made.
std::vector<Entry>& registry()
{
    // Local to the function, so it exists at the first registration, whichever source file's
    // statics are initialised first.
    static std::vector<Entry> entries;
    return entries;
}

// In order; the names settle ties, so the order never depends on how the program was linked.
std::vector<Entry> sortedEntries()
{
    std::vector<Entry> entries = registry();
    // Compares the names' text, not their pointers: 60 "C", 20 "B", 60 "A" come out as B, A, C.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : std::string_view(a.name) < std::string_view(b.name);
    });
    return entries;
}

} // namespace

VFeatureWirings::Registration::Registration(const char* name, int order, Maker make)
{
    registry().push_back(Entry{name, order, make});
}

std::vector<const char*> VFeatureWirings::names()
{
    std::vector<const char*> names;
    for (const Entry& entry : sortedEntries())
        names.push_back(entry.name);
    return names;
}

VFeatureWirings::VFeatureWirings(VMainWindow& window, VContext* context)
{
    for (const Entry& entry : sortedEntries())
        made.push_back(entry.make(window, context));
}

VFeatureWirings::~VFeatureWirings()
{
    // A vector does not promise to destroy its elements last to first, so they are popped one by
    // one.
    while (!made.empty())
        made.pop_back();
}

void VFeatureWirings::createWindows()
{
    for (const auto& wiring : made)
        wiring->createWindows();
}

void VFeatureWirings::addEntries(VMenuRegistry& menus)
{
    for (const auto& wiring : made)
        wiring->addEntries(menus);
}

void VFeatureWirings::connectFeatures()
{
    for (const auto& wiring : made)
        wiring->connectFeatures();
}

void VFeatureWirings::placeDocks()
{
    for (const auto& wiring : made)
        wiring->placeDocks();
}

void VFeatureWirings::closeSceneWindows()
{
    for (auto wiring = made.rbegin(); wiring != made.rend(); ++wiring)
        (*wiring)->closeSceneWindows();
}

void VFeatureWirings::quit()
{
    for (auto wiring = made.rbegin(); wiring != made.rend(); ++wiring)
        (*wiring)->quit();
}
