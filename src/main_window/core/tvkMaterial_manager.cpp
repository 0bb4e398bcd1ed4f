/*
 * create() reads the context's realtime API once, so attach that API first; the context must not
 * be null.
 */
#include "tvkMaterial_manager.h"

#include "VContext.h"

tvkMaterial_manager::tvkMaterial_manager(VContext* owner, tvkRT_api* api) : context(owner), renderApi(api) {}

tvkMaterial_manager* tvkMaterial_manager::create(VContext* context)
{
    auto* manager = new tvkMaterial_manager(context, context->realtimeApi());
    context->setMaterialManager(manager);
    return manager;
}
