/*
 * Holds the preset table, lists it in a menu and turns a row into a size. The loops have no row
 * count: they stop at the row with the empty label, which must stay last.
 */
#include "VResolutionPreset.h"

#include <QMenu>

namespace
{

// The third group is written with the multiplication sign and no spaces.
const VResolutionPreset kPresets[] = {
    {"800 x 600", 800, 600, false},
    {"1024 x 768", 1024, 768, false},
    {"1280 x 1024", 1280, 1024, false},
    {"1600 x 1200", 1600, 1200, false},
    {VResolutionPreset::kSeparatorLabel, -1, -1, false},
    {"640 x 480", 640, 480, false},
    {"720 x 480", 720, 480, false},
    {"1280 x 720", 1280, 720, false},
    {"1920 x 1080", 1920, 1080, false},
    {VResolutionPreset::kSeparatorLabel, -1, -1, false},
    {"1440\u00d7900", 1440, 900, false},
    {"1680\u00d71050", 1680, 1050, false},
    {"1920\u00d71200", 1920, 1200, false},
    {"2560\u00d71600", 2560, 1600, false},
    {VResolutionPreset::kSeparatorLabel, -1, -1, false},
    {"US Letter", 792, 612, false},
    {"US Tabloid", 1224, 792, false},
    {"A4", 842, 595, false},
    {"A3", 1191, 842, false},
    {VResolutionPreset::kSeparatorLabel, -1, -1, false},
    {"1:1", 1, 1, true},
    {"4:3", 4, 3, true},
    {"5:4", 5, 4, true},
    {"16:9", 16, 9, true},
    {"16:10", 16, 10, true},
    {"", -1, -1, false},
};

} // namespace

// A pixel row ignores currentWidth. An aspect row keeps it and derives the height: 16:9 at width
// 1000 gives 9000 / 16 = 562.5, cut to 562.
QSize VResolutionPreset::sizeFor(int currentWidth) const
{
    if (!aspectOnly)
        return QSize(width, height);
    // The product in integers, the division in double precision, truncated toward zero.
    return QSize(currentWidth, int(double(height * currentWidth) / double(width)));
}

const VResolutionPreset* VResolutionPreset::table()
{
    return kPresets;
}

// Separators are skipped, so their dashes find nothing, and an empty text meets no row before the
// end. The match is exact: "1440x900" with a letter x does not find the row written with the
// multiplication sign.
const VResolutionPreset* VResolutionPreset::find(const QString& text)
{
    for (const VResolutionPreset* row = table(); !row->isEnd(); ++row) {
        if (!row->isSeparator() && row->text() == text)
            return row;
    }
    return nullptr;
}

void VResolutionPreset::fillMenu(QMenu* menu)
{
    for (const VResolutionPreset* row = table(); !row->isEnd(); ++row) {
        // Entries carry the same text() that find compares, which is what leads a chosen entry
        // back to its row.
        if (row->isSeparator())
            menu->addSeparator();
        else
            menu->addAction(row->text());
    }
}
