#include "VColorManagement.h"

#include <lcms2.h>

#include <cstdio>
#include <string>

namespace
{

// Little CMS reports errors through a handler; profiles that do not load are not worth a
// message here.
void quietErrorHandler(cmsContext, cmsUInt32Number, const char*) {}

std::string signatureText(cmsUInt32Number signature)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((signature >> shift) & 0xff);
        if (c != ' ' && c != '\0')
            text += c;
    }
    return text;
}

std::string deviceClassText(cmsProfileClassSignature deviceClass)
{
    switch (deviceClass) {
    case cmsSigDisplayClass:
        return "Display";
    case cmsSigInputClass:
        return "Input";
    case cmsSigOutputClass:
        return "Output";
    case cmsSigColorSpaceClass:
        return "Color space";
    default:
        return signatureText(deviceClass);
    }
}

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

std::string VColorManagement::getStatus(const char* fileName) const
{
    if (!fileName || !*fileName)
        return "No profile selected.";
    cmsHPROFILE candidate = cmsOpenProfileFromFile(fileName, "r");
    if (!candidate)
        return std::string("Cannot read the profile \"") + fileName + "\".";
    char description[256] = {};
    cmsGetProfileInfoASCII(candidate, cmsInfoDescription, "en", "US", description, sizeof description);
    char version[32];
    std::snprintf(version, sizeof version, "%.1f", cmsGetProfileVersion(candidate));
    std::string status = std::string("Description: ") + description + "\n";
    status += "Color space: " + signatureText(cmsGetColorSpace(candidate)) + "\n";
    status += "Device class: " + deviceClassText(cmsGetDeviceClass(candidate)) + "\n";
    status += std::string("Version: ") + version;
    cmsCloseProfile(candidate);
    return status;
}

const unsigned char* VColorManagement::transformImage(const unsigned char* rgb, int, int) const
{
    return rgb;
}
