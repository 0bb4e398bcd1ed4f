/*
 * Lists the numbered copies that lie beside the scene file, previews the selected one and puts it
 * back in place of the scene. The constructor only builds the widgets; a timer then calls
 * populateRevisions(), which adds the scene file itself as the last row. accept() and
 * revertToSelected() recognise the current scene by that position. accept() only sets the dialog's
 * result, while revertToSelected() moves the files and reads the selection from the list, so the
 * dialog must still exist when it is called.
 */
#include "VRevisionManager.h"

#include "VContext.h"
#include "VPromptService.h"
#include "VSceneIcon.h"
#include "tvkRT_api.h"
#include "tvkRT_settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <map>

namespace
{
// A blank of fixed size, so the preview keeps its room in the layout while there is no icon to
// show.
QPixmap transparentPicture()
{
    QPixmap picture(256, 256);
    picture.fill(Qt::transparent);
    return picture;
}
} // namespace

VRevisionManager::VRevisionManager(QWidget* parent, VContext* context)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      context(context ? context : VContext::instance())
{
    setWindowTitle(tr("Revision Manager"));

    list = new QListWidget(this);
    list->setMinimumWidth(200);
    connect(list, &QListWidget::itemSelectionChanged, this, &VRevisionManager::selectionChanged);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(tr("Revision list"), this));
    left->addWidget(list);

    preview = new QLabel(this);
    preview->setPixmap(transparentPicture());
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(tr("Preview revision"), this));
    right->addWidget(preview);
    right->addStretch();

    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    deleteButton = new QPushButton(tr("Delete old revisions"), this);
    cancel = new QPushButton(tr("Cancel"), this);
    revert = new QPushButton(tr("Revert to selected version"), this);
    revert->setEnabled(false);
    connect(deleteButton, &QPushButton::clicked, this, &VRevisionManager::deleteAllRevisions);
    connect(revert, &QPushButton::clicked, this, &VRevisionManager::accept);
    connect(cancel, &QPushButton::clicked, this, &VRevisionManager::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(deleteButton);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(revert);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    // The list is filled from the event loop and not from here, because populateRevisions() may
    // show a message and close the dialog with done(), which would have no lasting effect before
    // the dialog is shown.
    startTimer = new QTimer(this);
    startTimer->setSingleShot(true);
    connect(startTimer, &QTimer::timeout, this, &VRevisionManager::populateRevisions);
    startTimer->start(10);
}

// Returns the number at the end of a revision's name, or -1 for other names. For the scene
// "a.bip", "a.bip.12" gives 12, while "a.bip.", "a.bip.bak" and "a.bip.1.bak" give -1.
int VRevisionManager::revisionNumber(const QString& sceneFileName, const QString& revisionName)
{
    // Only "<scene>.<digits>": deleting the revisions must never take another file along.
    const QString prefix = sceneFileName + QLatin1Char('.');
    if (!revisionName.startsWith(prefix))
        return -1;
    const QStringView rest = QStringView(revisionName).mid(prefix.size());
    // The digits are checked by hand because toInt() alone would also accept a sign or surrounding
    // spaces, as in "+5".
    const bool digits = !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    bool number = false;
    // A number too large for int, such as 2147483648, leaves `number` false and so gives -1.
    const int revision = digits ? rest.toInt(&number, 10) : -1;
    return number ? revision : -1;
}

QStringList VRevisionManager::listRevisions(const QString& scenePath)
{
    const QFileInfo scene(scenePath);
    const QString name = scene.fileName();
    // Oldest first, so that of two names with one number the newer one stands.
    const QStringList candidates = scene.absoluteDir().entryList(
        {name + QStringLiteral(".*")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    // The map puts the names in numeric order, so revision 2 comes before revision 10, which
    // sorting by text would not do.
    std::map<int, QString> revisions;
    for (const QString& candidate : candidates) {
        const int revision = revisionNumber(name, candidate);
        if (revision >= 0)
            revisions[revision] = candidate;
    }
    QStringList ordered;
    for (const auto& [revision, file] : revisions)
        ordered << file;
    return ordered;
}

// Falls back to 1 when there is no engine, the query fails or the stored number is not positive,
// so the result can always serve as a file suffix.
int VRevisionManager::sceneRevision(tvkRT_api* api)
{
    tvkRT_settings settings{};
    if (!api || !api->get_settings(&settings, RTSET_EXTRA, RTX_REVISION))
        return 1;
    return settings.extra.i > 0 ? settings.extra.i : 1;
}

void VRevisionManager::setSceneRevision(tvkRT_api* api, int revision)
{
    if (!api)
        return;
    tvkRT_settings settings{};
    settings.extra.i = revision;
    api->set_settings(&settings, RTSET_EXTRA, RTX_REVISION);
}

QString VRevisionManager::scenePath() const
{
    return context ? context->fileName() : QString();
}

void VRevisionManager::populateRevisions()
{
    startTimer->stop();
    const QString scene = scenePath();
    const QStringList revisions = listRevisions(scene);
    // With nothing to choose from, the dialog closes itself as rejected.
    if (revisions.isEmpty()) {
        VPromptService::information(tr("No revisions available."), this, tr("Revisions"));
        done(QDialog::Rejected);
        return;
    }
    list->clear();
    const QFileInfo sceneInfo(scene);
    const QDir folder = sceneInfo.absoluteDir();
    for (const QString& name : revisions) {
        const QFileInfo revision(folder.filePath(name));
        const QString text = sceneInfo.fileName() + QStringLiteral(",  ") +
                             tr("Revision %1").arg(revisionNumber(sceneInfo.fileName(), name)) +
                             QStringLiteral(",  ") +
                             revision.lastModified().toString(QStringLiteral("hh:mm dd-MMM-yyyy"));
        auto* item = new QListWidgetItem(text, list);
        // The row carries the full path; the preview and the revert read it from here, since the
        // visible text is translated and formatted.
        item->setData(Qt::UserRole, revision.absoluteFilePath());
    }
    // Must stay the last row added: a row after it would be taken for the current scene, and this
    // one for a revision.
    auto* latest = new QListWidgetItem(tr("Latest revision"), list);
    latest->setData(Qt::UserRole, sceneInfo.absoluteFilePath());
    // Selecting the row runs selectionChanged(), which loads the first preview and enables the
    // revert button.
    list->setCurrentItem(latest);
}

void VRevisionManager::selectionChanged()
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    // Clearing the list can also end the selection, and then there is no first item to read.
    if (selected.isEmpty())
        return;
    revert->setEnabled(true);
    const QPixmap icon = readSceneIcon(selected.first()->data(Qt::UserRole).toString());
    preview->setPixmap(icon.isNull() ? transparentPicture() : icon);
}

// Without a selection the dialog stays open. The last row ends as rejected, so Accepted means that
// a real revision was chosen.
void VRevisionManager::accept()
{
    if (list->selectedItems().isEmpty()) {
        VPromptService::warning(tr("Please select a revision to revert to."), this, tr("Revisions"));
        return;
    }
    // The current file is no revision to go back to.
    if (list->currentRow() == list->count() - 1)
        done(QDialog::Rejected);
    else
        done(QDialog::Accepted);
}

// Sets the current scene aside under a free number, copies the chosen revision into its place and
// returns the number after the one used, or -1 when nothing was reverted. With the scene at
// revision 3 and "a.bip.3" already there, "a.bip" becomes "a.bip.4" and the result is 5. The
// number is not stored in the engine here.
int VRevisionManager::revertToSelected()
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty() || list->row(selected.first()) == list->count() - 1)
        return -1;
    const QString chosen = selected.first()->data(Qt::UserRole).toString();
    const QString scene = scenePath();
    int revision = sceneRevision(context ? context->realtimeApi() : nullptr);
    // A revision file of that number (left by an earlier revert) is kept: the next free one is used.
    while (QFileInfo::exists(scene + QLatin1Char('.') + QString::number(revision)))
        ++revision;
    const QString aside = scene + QLatin1Char('.') + QString::number(revision);

    // The rename has to come before the copy: QFile::copy() refuses to overwrite an existing file,
    // and the current state is kept as a revision this way.
    if (!QFile::rename(scene, aside)) {
        const QString text = QStringLiteral("Could not rename ") + scene + QStringLiteral(" to ") + aside;
        qWarning().noquote() << text;
        VPromptService::warning(text, parentWidget(), tr("Revisions"));
        return -1;
    }
    if (!QFile::copy(chosen, scene)) {
        const QString text = QStringLiteral("Could not copy ") + chosen + QStringLiteral(" to ") + scene;
        qWarning().noquote() << text;
        // The scene file comes back as it was.
        QFile::remove(scene);
        // QFile::rename() does not overwrite either, so whatever the failed copy left had to be
        // removed first.
        if (!QFile::rename(aside, scene))
            qWarning().noquote() << QStringLiteral("Could not rename ") + aside + QStringLiteral(" to ") +
                                        scene;
        VPromptService::warning(text, parentWidget(), tr("Revisions"));
        return -1;
    }
    return revision + 1;
}

void VRevisionManager::deleteAllRevisions()
{
    if (VPromptService::question(tr("Delete all old revisions and only keep the latest?"),
                                 VPromptService::Yes | VPromptService::No, VPromptService::No, this,
                                 tr("Revisions")) != VPromptService::Yes)
        return;
    const QString scene = scenePath();
    const QDir folder = QFileInfo(scene).absoluteDir();
    // Only names that listRevisions() accepts are removed, so the scene itself stays. A file that
    // can't be deleted is logged and the loop goes on.
    for (const QString& name : listRevisions(scene)) {
        const QString path = folder.filePath(name);
        if (!QFile::remove(path))
            qWarning().noquote() << QStringLiteral("Could not delete revision: ") + path;
    }
    // Ends as rejected because the current scene has not changed and there is nothing to revert
    // to.
    done(QDialog::Rejected);
}
