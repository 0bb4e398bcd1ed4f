// The features' wirings. Each wiring file registers its wiring with an order (VISTREL_WIRING);
// the main window makes every registered wiring, in that order, and runs their steps. Where
// two features add entries to one menu group, those of the lower order come first.
#pragma once
#include "VFeatureWiring.h"

#include <memory>
#include <vector>

class VFeatureWirings
{
  public:
    using Maker = std::unique_ptr<VFeatureWiring> (*)(VMainWindow& window, VContext* context);

    // Registers a wiring: made once per main window, by `make`.
    struct Registration {
        Registration(const char* name, int order, Maker make);
    };
    // The registered wirings' names, in their order.
    static std::vector<const char*> names();

    // Makes every registered wiring, in order.
    VFeatureWirings(VMainWindow& window, VContext* context);
    // Deletes them, the last made first.
    ~VFeatureWirings();
    VFeatureWirings(const VFeatureWirings&) = delete;
    VFeatureWirings& operator=(const VFeatureWirings&) = delete;

    // The steps of VFeatureWiring: the making steps in the wirings' order, the closing ones
    // the other way round (a wiring may use what one before it made).
    void createWindows();
    void addEntries(VMenuRegistry& menus);
    void connectFeatures();
    void placeDocks();
    void closeSceneWindows();
    void quit();

    // The wiring of that class; null when none is registered.
    template <class Wiring> Wiring* find() const
    {
        for (const auto& wiring : made)
            if (auto* found = dynamic_cast<Wiring*>(wiring.get()))
                return found;
        return nullptr;
    }

  private:
    std::vector<std::unique_ptr<VFeatureWiring>> made;
};

// Registers the wiring class from its own file: VISTREL_WIRING(VTimelineWiring, 60).
#define VISTREL_WIRING(Wiring, order)                                                                        \
    static const VFeatureWirings::Registration registration##Wiring(                                         \
        #Wiring, order, [](VMainWindow& window, VContext* context) -> std::unique_ptr<VFeatureWiring> {      \
            return std::make_unique<Wiring>(window, context);                                                \
        })
