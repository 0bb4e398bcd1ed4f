/*
 * Keeps the context pointer; no QObject parent is set at construction.
 */
#include "VSelection.h"

VSelection::VSelection(VContext* owner) : context(owner) {}
