/*
 * Keeps the context pointer; no QObject parent is set at construction.
 */
#include "VPluginContext.h"

VPluginContext::VPluginContext(VContext* owner) : context(owner) {}
