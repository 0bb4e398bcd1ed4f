// The widget bundle: its id, its property list, its preview and the replace question.
#include "ScratchFolder.h"
#include "VRTestFrames.h"
#include "VScriptedPromptService.h"
#include "VVRIBooksWidget.h"
#include "VVRSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace
{

// The property list's dictionary as key -> value text.
QMap<QString, QString> readPlist(const QString& path)
{
    QFile file(path);
    // An unreadable file gives an empty map, so the caller's comparisons fail on empty values.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QMap<QString, QString> entries;
    // Holds the last key read until a string or integer follows. A value of another type is passed
    // over, and the next key replaces the waiting one.
    QString key;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("key"))
            key = xml.readElementText();
        else if (xml.name() == QLatin1String("string") || xml.name() == QLatin1String("integer"))
            entries[key] = xml.readElementText();
    }
    // Not fatal: the entries read before the fault are still returned. The check also catches a
    // name written into the list without its XML escapes.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

// Everything one widget test needs. The guard is declared after the prompt service it points to,
// so it is destroyed first and never refers to a service that is gone.
struct Bundle {
    ScratchFolder scratch{"vr_bundle"};
    VVRSettings settings;
    VScriptedPromptService prompts;
    VPromptServiceGuard guard{&prompts};

    explicit Bundle(const QString& name)
    {
        settings.folder = QString::fromStdString(scratch.folder());
        settings.name = name;
        settings.viewport_width = 640;
        settings.viewport_height = 360;
        settings.iBooksWidget = true;
        // Three frames, 0 to 2, are all the tests need, although the default grid of 18 by 9 would
        // have 162.
        drawFrames(QString::fromStdString(scratch.file("frames")), 0, 2);
    }
    // Goes through writeWebPage(), so the page and frames are produced before the bundle. The
    // result is the flag that call sets: true when a bundle was made, false when it was declined
    // or not asked for.
    bool write()
    {
        bool iBooks = false;
        settings.writeWebPage(QString::fromStdString(scratch.file("frames")), false, 0, 0, iBooks);
        return iBooks;
    }
    // The bundle lies beside the output folder and not inside it, under the same name plus the
    // ending.
    QString bundle() const { return settings.outputFolder() + QStringLiteral(".wdgt"); }
};

} // namespace

TEST(VRIBooksWidget, WidgetIds)
{
    struct Case {
        const char* name;
        const char* id;
    };
    // Letters stay, and a run of spaces between words becomes one hyphen; outer spaces vanish.
    // Digits, hyphens and non-ASCII letters are dropped: in "a - b" the two spaces give the two
    // hyphens of "a--b". A name that leaves nothing gets the fixed id.
    const Case cases[] = {
        {"My Car 2014", "My-Car-"},
        {"  Front   view  ", "Front-view"},
        {"2014", "VistrelVRIBookWidget"},
        {"a - b", "a--b"},
        {"Würfel", "Wrfel"},
        {"", "VistrelVRIBookWidget"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VVRIBooksWidget::widgetId(QString::fromUtf8(c.name)), QLatin1String(c.id)) << c.name;
}

TEST(VRIBooksWidget, BundleHoldsPropertiesPreviewAndTheOutput)
{
    // The name holds characters that XML must escape and that an id may not contain, so the
    // display name has to come back unchanged while the id shrinks to Car--Co-.
    Bundle b(QStringLiteral("Car & <Co> 2"));
    ASSERT_TRUE(b.write());
    const QMap<QString, QString> plist = readPlist(b.bundle() + QStringLiteral("/Info.plist"));
    EXPECT_EQ(plist.value(QStringLiteral("CFBundleDisplayName")), QStringLiteral("Car & <Co> 2"));
    EXPECT_EQ(plist.value(QStringLiteral("CFBundleName")), QStringLiteral("Car--Co-"));
    EXPECT_TRUE(plist.value(QStringLiteral("CFBundleIdentifier")).endsWith(QStringLiteral(".Car--Co-")));
    EXPECT_EQ(plist.value(QStringLiteral("MainHTML")), QStringLiteral("Car & <Co> 2.html"));
    EXPECT_EQ(plist.value(QStringLiteral("Width")), QStringLiteral("640"));
    EXPECT_EQ(plist.value(QStringLiteral("Height")), QStringLiteral("360"));
    EXPECT_EQ(plist.value(QStringLiteral("CFBundleVersion")), QStringLiteral("1.0"));

    // The preview is the first frame of the output, as PNG.
    const QString preview = b.bundle() + QStringLiteral("/Default.png");
    QFile png(preview);
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_TRUE(png.read(8).startsWith("\x89PNG"));
    png.close();
    const int first = frameOf(preview, 3);
    // Any of the three drawn frames passes, so this shows that the preview is a picture from the
    // output but not which one.
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2);
    EXPECT_TRUE(QFileInfo::exists(b.bundle() + QStringLiteral("/Car & <Co> 2.html")));
    EXPECT_TRUE(QFileInfo::exists(b.bundle() + QStringLiteral("/instructions.html")));
    // The third frame sits in row 0, column 2 of the grid, hence 0_2.
    EXPECT_TRUE(QFileInfo::exists(b.bundle() + QStringLiteral("/Car & <Co> 2/0_2.jpg")));
    EXPECT_TRUE(QFileInfo::exists(b.bundle() + QStringLiteral("/Car & <Co> 2/files/VistrelVR.js")));
    // No bundle stood there before, so nothing may be asked.
    EXPECT_TRUE(b.prompts.log.isEmpty());
}

TEST(VRIBooksWidget, ADeclinedReplaceKeepsTheOldBundle)
{
    Bundle b(QStringLiteral("shot"));
    // A bundle folder with a foreign file stands in for an earlier export. The file shows whether
    // the folder was kept, emptied or merged.
    QDir().mkpath(b.bundle());
    QFile old(b.bundle() + QStringLiteral("/old.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();

    // The answer has to be queued before the write, since the question comes up during that call.
    b.prompts.answers.push_back(VPromptService::No);
    EXPECT_FALSE(b.write());
    ASSERT_EQ(b.prompts.log.size(), 1);
    EXPECT_TRUE(b.prompts.log[0].contains(QStringLiteral("Do you want to replace the iBooks widget?")));
    // The old file must be the only entry: after a No, nothing of the new output may have been
    // added.
    EXPECT_EQ(entries(b.bundle()), QStringList{QStringLiteral("old.txt")});

    b.prompts.answers.push_back(VPromptService::Yes);
    EXPECT_TRUE(b.write());
    // After a Yes the old bundle is replaced as a whole, so its leftover file is gone and not
    // mixed with the new contents.
    EXPECT_FALSE(QFileInfo::exists(b.bundle() + QStringLiteral("/old.txt")));
    EXPECT_TRUE(QFileInfo::exists(b.bundle() + QStringLiteral("/Info.plist")));
}

TEST(VRIBooksWidget, NoBundleWithoutTheOutputOrWhenNotAsked)
{
    Bundle b(QStringLiteral("shot"));
    // Calls the widget directly, past writeWebPage(), so there is no output to pack: create()
    // reports false and leaves no folder behind.
    EXPECT_FALSE(VVRIBooksWidget(&b.settings).create()); // nothing written yet
    EXPECT_FALSE(QFileInfo::exists(b.bundle()));
    // Now the output does get written, and only the switched-off setting keeps the bundle from
    // appearing.
    b.settings.iBooksWidget = false;
    EXPECT_FALSE(b.write());
    EXPECT_FALSE(QFileInfo::exists(b.bundle()));
}

TEST(VRIBooksWidget, FirstImageSearchesFilesBeforeSubfolders)
{
    ScratchFolder scratch("vr_first");
    const QString root = QString::fromStdString(scratch.folder());
    VVRSettings s;
    VVRIBooksWidget widget(&s);
    EXPECT_TRUE(widget.findFirstImage(root + QStringLiteral("/missing")).isEmpty());
    drawFrames(root + QStringLiteral("/a"), 0, 0);
    // The folder tree is root/a/0.jpg and root/a/b/1.png, with nothing in the root itself, so each
    // search has to descend at least one level.
    drawFrames(root + QStringLiteral("/a/b"), 1, 1, 8, 6, QStringLiteral("png"));
    EXPECT_EQ(widget.findFirstImage(root), root + QStringLiteral("/a/0.jpg"));
    // The widget keeps a pointer to the settings, so the new extension counts for the next search.
    // Folder a has no PNG of its own, which sends the search on into b.
    s.imageExtension = QStringLiteral("png");
    EXPECT_EQ(widget.findFirstImage(root), root + QStringLiteral("/a/b/1.png"));
}
