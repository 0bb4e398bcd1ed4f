// Timeline folder paths and the folder text an animation keeps.
#include "VTimelinePaths.h"

#include <gtest/gtest.h>

#include <QString>

namespace
{

// Appending to an empty path adds no separator, and splitting drops empty elements, so leading,
// doubled and trailing slashes do no harm. A single element has an empty parent and is its own
// last element.
TEST(TimelinePathsTest, PathsJoinSplitAndClimb)
{
    EXPECT_EQ(timelinePathAppend(QString(), QStringLiteral("Doors")), QStringLiteral("Doors"));
    EXPECT_EQ(timelinePathAppend(QStringLiteral("Doors"), QStringLiteral("Left")),
              QStringLiteral("Doors/Left"));
    EXPECT_EQ(timelinePathElements(QStringLiteral("/Doors//Left/")),
              (QStringList{QStringLiteral("Doors"), QStringLiteral("Left")}));

    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    };
    const Case cases[] = {
        {"Doors/Left/Front", "Doors/Left", "Front"},
        {"Doors/Left", "Doors", "Left"},
        {"Doors", "", "Doors"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timelinePathParent(QString::fromUtf8(c.path)), QString::fromUtf8(c.parent)) << c.path;
        EXPECT_EQ(timelinePathLast(QString::fromUtf8(c.path)), QString::fromUtf8(c.last)) << c.path;
    }
}

// The path is returned in every case, while the id is written only when it is valid: a number from
// 1 to 1073741823 (2^30 - 1). Otherwise the caller's value stays.
TEST(TimelinePathsTest, FolderTextsGiveTheirPathAndAValidId)
{
    struct Case {
        const char* text;
        const char* path;
        int id; // starts at -5: -5 means left as it was
    };
    const Case cases[] = {
        {"Doors/Left|100003", "Doors/Left", 100003},
        {"Doors|x", "Doors", -5},
        {"Doors", "Doors", -5},
        {"Doors||12", "Doors", 12},
        {"", "", -5},
        // Ids count up from the largest one read: one at the limit would overflow the counter.
        {"Doors|2147483647", "Doors", -5},
        {"Doors|1073741824", "Doors", -5},
        {"Doors|1073741823", "Doors", 1073741823},
        {"Doors|-3", "Doors", -5},
        {"Doors|0", "Doors", -5},
    };
    for (const Case& c : cases) {
        // Reset for each case to a value no text can yield, so an untouched id is recognisable.
        int id = -5;
        EXPECT_EQ(timelineFolderName(QString::fromUtf8(c.text), id), QString::fromUtf8(c.path)) << c.text;
        EXPECT_EQ(id, c.id) << c.text;
    }

    // Setting an id replaces whatever follows the bar, number or not, and adds a bar and id where
    // there was none. The path stays as it was.
    const struct {
        const char* before;
        const char* after;
    } rewrites[] = {{"Doors/Left|100003", "Doors/Left|7"}, {"Doors", "Doors|7"}, {"Doors|x", "Doors|7"}};
    for (const auto& r : rewrites) {
        QString text = QString::fromUtf8(r.before);
        setTimelineFolderId(text, 7);
        EXPECT_EQ(text, QString::fromUtf8(r.after)) << r.before;
    }
}

} // namespace
