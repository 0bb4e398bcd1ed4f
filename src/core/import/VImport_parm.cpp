#include "VImport_parm.h"

#include <cstring>

void VImport_parm::set_animation_file(const char* utf8)
{
    size_t length = utf8 ? std::strlen(utf8) : 0;
    if (length >= sizeof animation_file) {
        length = sizeof animation_file - 1;
        // Step back over continuation bytes so that no character is cut in two.
        while (length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(animation_file, utf8 ? utf8 : "", length);
    animation_file[length] = '\0';
}
