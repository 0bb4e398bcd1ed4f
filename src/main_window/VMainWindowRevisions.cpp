// Recent-file tooltips with the scene icon, and the revision manager of the main window.
#include "VMainWindow.h"

#include "VContext.h"
#include "VMenu.h"
#include "VPixmapCache.h"
#include "VRevisionManager.h"
#include "VSceneIcon.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

// Shows the name, date and icon of a recent scene beside the menu. The old tooltip goes first, so
// there is one at most, and an action that is not a recent file just hides it.
void VMainWindow::showRecentFileTooltip(QAction* action)
{
    hideRecentFileTooltip();
    if (!action || !recentFileActions.contains(action))
        return;
    // refreshRecentActions puts the full path into the action's text, so the text serves as file
    // name and cache key.
    const QString path = action->text();
    QPixmap icon;
    VPixmapCache* cache = context->thumbnailCache();
    if (cache)
        icon = cache->pixmap(path);
    if (icon.isNull()) {
        icon = readSceneIcon(path);
        // A null icon is not cached, so a scene without one is read again the next time.
        if (cache && !icon.isNull())
            cache->insertIfAbsent(path, icon);
    }

    auto* tooltip = new QFrame(recentMenu, Qt::ToolTip);
    tooltip->setFrameShape(QFrame::Box);
    auto* layout = new QVBoxLayout(tooltip);
    if (!icon.isNull()) {
        auto* picture = new QLabel(tooltip);
        picture->setPixmap(icon);
        layout->addWidget(picture, 0, Qt::AlignHCenter);
    }
    const QFileInfo info(path);
    layout->addWidget(new QLabel(info.fileName(), tooltip), 0, Qt::AlignHCenter);
    layout->addWidget(
        new QLabel(tr("Last modified") + tr(": %1").arg(info.lastModified().toString(Qt::TextDate)), tooltip),
        0, Qt::AlignHCenter);
    tooltip->move(recentMenu->x() + recentMenu->width(), recentMenu->y());
    tooltip->show();
    recentTooltip = tooltip;
}

void VMainWindow::hideRecentFileTooltip()
{
    if (!recentTooltip)
        return;
    recentTooltip->close();
    // Deleted from the event loop rather than at once, as events for the frame may still be under
    // way.
    recentTooltip->deleteLater();
    recentTooltip = nullptr;
}

void VMainWindow::revisionManager()
{
    VRevisionManager dialog(this, context);
    if (dialog.exec() == QDialog::Accepted)
        revertToRevision(dialog);
}

// Saves the current state without a revision, lets the dialog put the chosen file in place, then
// opens the result. False means that the revert or the opening failed.
bool VMainWindow::revertToRevision(VRevisionManager& dialog)
{
    saveFile(false);
    const int next = dialog.revertToSelected();
    if (next < 0)
        return false;
    const QString scene = context->fileName();
    if (!openBIP(scene))
        return false;
    // The reopened file carries the number of the old revision. The next free one is set and saved
    // with the scene before the surplus revisions are pruned.
    VRevisionManager::setSceneRevision(context->realtimeApi(), next);
    saveFile(false);
    pruneRevisions(scene);
    return true;
}
