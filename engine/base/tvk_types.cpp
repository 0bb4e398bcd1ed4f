/*
 * Gives the byte size and alignment from which parameter blocks are laid out; a code without a
 * known size takes 0 bytes.
 */
#include "base/tvk_types.h"

int tvk_parameter_type_size(int type)
{
    switch (type) {
    case tvkCOLOR:
        return 12;
    case tvkFLOAT:
        return 4;
    case tvkVECTOR:
        return 24;
    case tvkINT:
        return 4;
    case tvkBOOLEAN:
        return 4;
    case tvkMATRIX:
        return 128;
    case tvkSTRING:
        return sizeof(char*);
    case tvkSHADER:
        return sizeof(void*);
    case tvkWINDOW:
        return 16;
    case tvkREGION:
        return 16;
    default:
        // Array codes match no case above: 0x8003, an array of floats, takes one tvkArray whatever
        // its count.
        if (type & tvkARRAY)
            return sizeof(tvkArray);
        return 0;
    }
}

int tvk_parameter_type_alignment(int type)
{
    switch (type) {
    case tvkVECTOR:
    case tvkMATRIX:
    case tvkSTRING:
    case tvkSHADER:
        return 8;
    default:
        return (type & tvkARRAY) ? 8 : 4;
    }
}
