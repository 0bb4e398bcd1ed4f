// What the library context holds of the colour library: its folders, the library itself and
// the road of a colour sent from an editor.
#include "ColorTestSupport.h"
#include "VColor.h"
#include "VColorLibrary.h"
#include "VColorLibraryGroup.h"
#include "VColorLibraryItem.h"
#include "VLibraryContext.h"

#include <gtest/gtest.h>

TEST(LibraryContextColors, FoldersComeInReverseOrderAndAllButTheDefaultAreShared)
{
    VLibraryContext context;
    context.addColorFolder("/a", false, false);
    context.addColorFolder("/b", true, true);
    context.addColorFolder("/c", false, false);
    // The last folder added comes first. The first flag passes through unchanged and the second
    // comes out inverted: "/b" goes in as true, true and is listed as true, false.
    const VColorFolderList expected{{"/c", false, true}, {"/b", true, false}, {"/a", false, true}};
    EXPECT_EQ(context.colorFolders(), expected);

    // There is no library until init, which gives the new one the folders added before it, in the
    // same order.
    EXPECT_EQ(context.colorLibrary(), nullptr);
    context.init("e", "b", "t", "r");
    ASSERT_NE(context.colorLibrary(), nullptr);
    EXPECT_EQ(context.colorLibrary()->folders(), expected);
    EXPECT_FALSE(context.colorLibrary()->initialized()); // loaded on first use only
}

TEST(LibraryContextColors, AColourFromAnEditorReachesTheColourLibrarysRequest)
{
    VLibraryContext context;
    CaughtMessages messages;
    context.saveColorToLibrary(VColor(1, 0, 0)); // before init: said, not lost silently
    EXPECT_EQ(messages.warnings.size(), 1);

    context.init("e", "b", "t", "r");
    QList<VColor> requested;
    // This connection has to follow init, because colorLibrary() is null until then.
    QObject::connect(context.colorLibrary(), &VColorLibrary::addColorToLibrary,
                     [&requested](const VColor& color) { requested << color; });
    context.saveColorToLibrary(VColor(0.1f, 0.2f, 0.3f));
    // Exactly one request: the red colour sent before init is not among those that arrive.
    EXPECT_EQ(requested, QList<VColor>{VColor(0.1f, 0.2f, 0.3f)});
    EXPECT_EQ(messages.debugLines, QStringList{"Save color to library"});
}

TEST(LibraryContextColors, TheContextSavesTheColourLibraryWhenItEnds)
{
    ScratchFolder scratch("vistrel_colors");
    const QString folder = qpath(scratch.folder());
    {
        // The inner scope destroys the context before the folder is read again; no line here saves
        // explicitly, so the write has to happen by then.
        VLibraryContext context;
        context.addColorFolder(folder, false, true);
        context.init("e", "b", "t", "r");
        context.colorLibrary()->scanFolders();
        // QList::value(0) gives a null second member when the list is empty, so the scan must have
        // provided a group file first.
        context.colorLibrary()->groupFiles().value(0).second->addColor("Stored", VColor(0.3f, 0.6f, 0.9f));
    }
    VColorLibrary again({{folder, false, false}});
    again.scanFolders();
    const VColorLibraryItem* stored = again.findItem("Colors/Stored");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->color(), VColor(0.3f, 0.6f, 0.9f));
}
