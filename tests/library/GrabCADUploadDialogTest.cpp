// The renderings upload dialog over a scratch renderings folder: which plug-in receives the
// selected paths, and that it receives exactly those.
#include "LibraryTestSupport.h"
#include "VConfigurationContext.h"
#include "VContext.h"
#include "VGrabCADUploadDialog.h"
#include "VPluginEvent.h"
#include "VPluginInterface.h"

#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

namespace
{

// A plug-in that keeps the files it is handed; only one with a renderings-tab menu object
// takes uploads.
class UploadPlugin : public VPluginInterface
{
  public:
    // The three plug-ins of the test differ in this flag alone, so it alone decides which one is
    // chosen.
    explicit UploadPlugin(bool hasMenu) : hasMenu(hasMenu) {}
    QString id() override { return {}; }
    QString name() override { return {}; }
    QString description() override { return {}; }
    bool initialize() override { return true; }
    int32_t type() override { return 1; }
    uint32_t capabilities() override { return 16; }
    uint32_t flags() override { return 0; }
    void setValue(int32_t, void*) override {}
    void getValue(int32_t key, void* out) override
    {
        // Without a menu object nothing is written, and whatever the caller put into out stays
        // there. With one, the caller gets a non-null address; the int behind it carries no
        // meaning.
        if (key == GetLibraryMenuItem && hasMenu)
            *static_cast<void**>(out) = &menuObject;
    }
    void setup() override {}
    void unload() override {}
    void openWindow() override {}
    void closeWindow() override {}
    void disable() override {}
    void enable() override {}
    void handleEvent(VPluginEvent* event) override
    {
        // Events of every kind are counted, so an expected count of 1 also rules out extra ones.
        // The list is copied to remain readable after the event is gone.
        ++events;
        if (event->kind == VPluginEvent::SelectedFiles)
            received = *static_cast<QStringList*>(event->data);
    }

    bool hasMenu;
    int menuObject = 0;
    int events = 0;
    QStringList received;
};

} // namespace

TEST(GrabCADUploadDialogTest, TheSelectedFilesGoToTheFirstPluginWithAMenuObjectOnly)
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.jpg", "d.png"})
        writeFile(dir.filePath(name), "pixels");
    VConfigurationContext configuration{5};
    configuration.screenshotFolder = dir.path();
    // The context is shared by the whole process and the configuration above is a local, so the
    // earlier pointer is kept and put back at the end.
    VConfigurationContext* previous = VContext::instance()->configuration();
    VContext::instance()->setConfiguration(&configuration);

    const struct {
        const char* what;
        // The first selection is deliberately out of alphabetical order: the paths are expected in
        // the order of selecting, not in that of the view. An empty selection still sends one
        // event, with an empty list.
        QStringList select;
    } cases[] = {{"three files", {"d.png", "a.png", "c.jpg"}}, {"nothing", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Their order in the list matters: the dialog has to pass over the first, deliver to the
        // second and stop before the third. New objects for each case start the counts at zero.
        UploadPlugin withoutMenu(false), first(true), second(true);
        VGrabCADUploadDialog dialog;
        dialog.uploadPlugins = [&] { return QList<VPluginInterface*>{&withoutMenu, &first, &second}; };
        // The model reads the folder on a thread of its own.
        QSignalSpy loaded(dialog.model(), &QFileSystemModel::directoryLoaded);
        // wait() runs the event loop so that the signal can arrive, for at most five seconds.
        if (loaded.isEmpty())
            loaded.wait(5000);
        QStringList expected;
        for (const QString& name : c.select) {
            const QModelIndex index = dialog.model()->index(dir.filePath(name));
            ASSERT_TRUE(index.isValid()) << name.toStdString();
            // Select adds to what is already selected, so earlier files stay. Rows takes in all
            // columns of a file, yet its path is expected only once.
            dialog.view()->selectionModel()->select(index,
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
            expected << QDir(dir.path()).filePath(name);
        }
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(withoutMenu.events, 0);
        EXPECT_EQ(first.events, 1);
        EXPECT_EQ(first.received, expected);
        EXPECT_EQ(second.events, 0);
    }
    VContext::instance()->setConfiguration(previous);
}
