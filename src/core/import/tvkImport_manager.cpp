#include "tvkImport_manager.h"

tvkImport_manager::tvkImport_manager(VContext* owner) : context(owner) {}
