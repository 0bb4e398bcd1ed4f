// The scene loading progress is a modal dialog over the main window. The loader reports its
// last progress ("Done") after the first frame has closed the dialog; on a slow load that report
// used to show the dialog again, and the dialog, destroyed while shown, left the main window
// blocked: no click or key reached it any more.
#include "VLoadingProgressDialog.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{

// Whether the window is blocked by a modal window, as the window itself is told.
class BlockWatch : public QObject
{
  public:
    bool blocked = false;
    int timesBlocked = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked) {
            blocked = true;
            ++timesBlocked;
        } else if (event->type() == QEvent::WindowUnblocked) {
            blocked = false;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(LoadingProgressDialog, ProgressReportedAfterTheFirstFrameLeavesTheMainWindowUsable)
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    BlockWatch watch;
    mainWindow.installEventFilter(&watch);

    bool shownAfterClose = false;
    {
        VLoadingProgressDialog dialog(nullptr, &mainWindow);
        // A load that has run longer than the dialog's show delay.
        dialog.setMinimumDuration(0);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.close();           // the first frame
            dialog.setProgress(1.0f); // the loader's "Done"
            dialog.setStatus(QStringLiteral("Done"));
            shownAfterClose = dialog.isVisible();
        });
        dialog.exec();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_FALSE(shownAfterClose) << "the closed loading dialog showed itself again";
    EXPECT_EQ(watch.timesBlocked, 1) << "the dialog blocked the window once, while the load ran";
    EXPECT_FALSE(watch.blocked) << "the main window is still blocked after the dialog is gone";
}
