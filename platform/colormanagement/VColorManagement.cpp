#include "VColorManagement.h"

#include <lcms2.h>

namespace
{

// Little CMS reports errors through a handler; profiles that do not load are not worth a
// message here.
void quietErrorHandler(cmsContext, cmsUInt32Number, const char*) {}

} // namespace

VColorManagement::VColorManagement()
{
    cmsSetLogErrorHandler(quietErrorHandler);
}

VColorManagement::~VColorManagement()
{
    if (profile)
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
}

bool VColorManagement::loadProfile(const char* fileName)
{
    if (profile) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
        profile = nullptr;
    }
    if (!fileName || !*fileName)
        return false;
    profile = cmsOpenProfileFromFile(fileName, "r");
    return profile != nullptr;
}
