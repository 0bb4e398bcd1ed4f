// One colour read from a line of a CSV colour file: its name, the value format the line was
// read with, the numbers as read and the colour they make.
#pragma once
#include "VColor.h"

#include <QString>

#include <array>

struct VImportedColor {
    QString name;
    int format = 0;
    // For HEX the red, green and blue fractions; the fourth is used by CMYK only.
    std::array<float, 4> values{};
    VColor color;
};
