/*
 * Converts sRGB colours to a display profile through Little CMS, either as whole 8-bit images or
 * as a float lookup table. loadProfile sets the profile that both conversions share. Their
 * transforms and the table are built on first use inside const methods and kept until the next
 * loadProfile or the destructor drops them. getStatus stands apart: it opens the named file itself
 * and leaves the loaded profile alone.
 */
#include "VColorManagement.h"

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Little CMS reports errors through a handler; profiles that do not load are not worth a
// message here.
void quietErrorHandler(cmsContext, cmsUInt32Number, const char*) {}

// Reads the four characters from the high byte down and drops padding: 0x52474220 is "RGB " and
// gives "RGB".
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

// Marks a slot whose transform could not be built, while null means not tried yet, so a failure is
// not repeated for every image. It is no real handle and must never reach Little CMS.
void* const FailedTransform = reinterpret_cast<void*>(~std::uintptr_t(0));

// sRGB into the display profile. Null when Little CMS cannot join the two.
cmsHTRANSFORM makeTransform(cmsHPROFILE display, cmsUInt32Number format)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    if (!srgb)
        return nullptr;
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, format, display, format, INTENT_PERCEPTUAL, 0);
    // A finished transform no longer needs the profiles it was made from.
    cmsCloseProfile(srgb);
    return transform;
}

// The transform in slot, built the first time it is asked for; null when it cannot be built.
cmsHTRANSFORM cachedTransform(void*& slot, void* display, cmsUInt32Number format)
{
    if (!slot) {
        cmsHTRANSFORM made = makeTransform(static_cast<cmsHPROFILE>(display), format);
        slot = made ? made : FailedTransform;
    }
    return slot == FailedTransform ? nullptr : static_cast<cmsHTRANSFORM>(slot);
}

} // namespace

VColorManagement::VColorManagement()
{
    cmsSetLogErrorHandler(quietErrorHandler);
}

VColorManagement::~VColorManagement()
{
    releaseTransforms();
    if (profile)
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
}

void VColorManagement::releaseTransforms()
{
    for (void** slot : {&byteTransform, &floatTransform}) {
        if (*slot && *slot != FailedTransform)
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(*slot));
        *slot = nullptr;
    }
    // The table belongs to the old profile; make_CLUT takes an empty one as the sign to rebuild.
    clut.clear();
    transformed.clear();
    transformed.shrink_to_fit();
}

bool VColorManagement::loadProfile(const char* fileName)
{
    releaseTransforms();
    // Counts every call, also one that fails or only unloads the profile.
    ++generation;
    if (profile) {
        cmsCloseProfile(static_cast<cmsHPROFILE>(profile));
        profile = nullptr;
    }
    // An empty name unloads: the old profile is already closed, so false leaves none loaded.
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

// Returns rgb itself when there is nothing to convert, otherwise an internal buffer that the next
// call may overwrite and loadProfile frees. Rows are tightly packed, 3 bytes a pixel: a 2x2 image
// takes 12 bytes.
const unsigned char* VColorManagement::transformImage(const unsigned char* rgb, int width, int height) const
{
    if (!enabled || !profile || !rgb || width <= 0 || height <= 0)
        return rgb;
    cmsHTRANSFORM transform = cachedTransform(byteTransform, profile, TYPE_RGB_8);
    if (!transform)
        return rgb;
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    transformed.resize(pixels * 3); // grows once per size: no allocation per frame
    cmsDoTransform(transform, rgb, transformed.data(), cmsUInt32Number(pixels));
    return transformed.data();
}

// The table must have room for ClutSize cubed times 3 floats; it is left untouched on false.
// Unlike transformImage, this ignores enabled.
bool VColorManagement::make_CLUT(float* table) const
{
    if (!profile || !table)
        return false;
    if (clut.empty()) {
        cmsHTRANSFORM transform = cachedTransform(floatTransform, profile, TYPE_RGB_FLT);
        if (!transform)
            return false;
        constexpr int n = ClutSize;
        std::vector<float> grid(std::size_t(n) * n * n * 3);
        float* point = grid.data();
        // Red runs fastest, so a colour starts at ((b * n + g) * n + r) * 3. Dividing by n - 1
        // puts the last step at exactly 1: with n = 3 the steps would be 0, 0.5 and 1.
        for (int b = 0; b < n; ++b)
            for (int g = 0; g < n; ++g)
                for (int r = 0; r < n; ++r) {
                    *point++ = float(r) / float(n - 1);
                    *point++ = float(g) / float(n - 1);
                    *point++ = float(b) / float(n - 1);
                }
        clut.resize(grid.size());
        cmsDoTransform(transform, grid.data(), clut.data(), cmsUInt32Number(n * n * n));
    }
    std::memcpy(table, clut.data(), clut.size() * sizeof(float));
    return true;
}
