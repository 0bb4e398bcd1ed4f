// The Favorites tab brings every library it refers to up itself, behind a progress display
// drawn inside the page, the first time it is shown and on "Refresh".
#include "VFavoritesPage.h"

#include "VColorLibrary.h"
#include "VFavoriteLibrary.h"
#include "VFavoritesLibrary.h"
#include "VFavoritesListWidget.h"
#include "VFavoritesTreeWidget.h"
#include "VImageLibrary.h"
#include "VLibraryContext.h"
#include "VMaterialLibrary.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QProgressDialog>

namespace
{

void letEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void initialize(VAbstractLibrary* library)
{
    if (library && !library->isInitialized())
        library->refresh(true);
}

bool allInitialized(std::initializer_list<VAbstractLibrary*> libraries)
{
    for (VAbstractLibrary* library : libraries)
        if (library && !library->isInitialized())
            return false;
    return true;
}

} // namespace

void VFavoritesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!initialized) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(LoadingEvent)));
        return;
    }
    // Another page may have deleted or replaced items meanwhile: the groups are found anew
    // (once every library is loaded, so no loading thread is walking its folders), then the
    // list follows the tree's current row.
    if (libraries && allInitialized({libraries->materialLibrary(), libraries->textureLibrary(),
                                     libraries->environmentLibrary(), libraries->backplateLibrary()}))
        resolveAgain();
    treeWidget->selectionChanged();
}

void VFavoritesPage::refreshClicked()
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(LoadingEvent)));
}

bool VFavoritesPage::event(QEvent* event)
{
    if (event->type() != QEvent::Type(LoadingEvent))
        return QWidget::event(event);
    // A loading already under way (its progress display lets events run) is not started twice.
    if (!progress)
        loadLibraries();
    return true;
}

void VFavoritesPage::loadingStepStarted(const QString& label, int value, const char* logLine)
{
    progress->setLabelText(label);
    progress->setValue(value);
    emit loadingStep(label, value);
    letEventsRun();
    qDebug() << logLine;
}

void VFavoritesPage::loadLibraries()
{
    progress = new QProgressDialog(this);
    progress->setWindowFlags(Qt::WindowFlags());
    progress->setAutoFillBackground(true);
    progress->setRange(0, 5);
    progress->setValue(0);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setCancelButton(nullptr);
    // Drawn inside the page, so never modal: a modal progress dialog would let every event,
    // user input too, run at each value it shows.
    progress->setFixedWidth(listWidget->width() - 20);
    progress->move(listWidget->mapTo(this, QPoint(0, 0)) + QPoint(10, 10));
    progress->show();
    letEventsRun();

    VMaterialLibrary* materials = libraries ? libraries->materialLibrary() : nullptr;
    loadingStepStarted(tr("Reading materials"), 1, "Initialize materials");
    initialize(materials);
    loadingStepStarted(tr("Reading textures"), 2, "Initialize textures");
    initialize(libraries ? libraries->textureLibrary() : nullptr);
    loadingStepStarted(tr("Reading environments"), 2, "Initialize environments");
    initialize(libraries ? libraries->environmentLibrary() : nullptr);
    loadingStepStarted(tr("Reading backplates"), 3, "Initialize backplates");
    initialize(libraries ? libraries->backplateLibrary() : nullptr);
    loadingStepStarted(tr("Reading colors"), 4, "Initialize colors");
    VColorLibrary* colors = libraries ? libraries->colorLibrary() : nullptr;
    if (colors && !colors->initialized())
        colors->scanFolders();
    loadingStepStarted(tr("Reading favorites"), 5, "Initialize favorites");
    initialized = true;
    if (favorites) {
        if (favorites->favorites().isEmpty())
            favorites->load();
        favorites->resolveItems();
        resolvePending = false;
        treeWidget->rebuild(favorites->favorites());
    }

    delete progress;
    progress = nullptr;
    current = nullptr;
    currentType = 0;
    listWidget->clear();
}
