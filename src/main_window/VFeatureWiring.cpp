/*
 * Stores what derived wirings share and gives them an empty default menu step.
 */
#include "VFeatureWiring.h"

VFeatureWiring::VFeatureWiring(VMainWindow& window, VContext* context) : window(window), context(context) {}

VFeatureWiring::~VFeatureWiring() = default;

void VFeatureWiring::addEntries(VMenuRegistry& menus)
{
    (void)menus;
}
