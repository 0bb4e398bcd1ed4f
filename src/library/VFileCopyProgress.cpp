/*
 * Works through a list of source and destination pairs, copying one file after another while the
 * dialog is shown. Showing it posts an event that comes back through event() and runs start(),
 * which settles a name conflict for each job and then has copyFile move the bytes in blocks. An
 * answer given for one conflict is kept in lastAction and forAll, so it can decide later ones,
 * while currentJob tells blockCopied which job is running.
 */
#include "VFileCopyProgress.h"

#include "VFileHelpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QScreen>

namespace
{

constexpr QEvent::Type kStartEvent = QEvent::User;

} // namespace

VFileCopyProgress::VFileCopyProgress(const CopyJobs& copyJobs, QWidget* parent)
    : QProgressDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), jobs(copyJobs)
{
    // The bar reaches its maximum at the end of each file. Automatic reset and close would then
    // hide the dialog after the first file of several.
    setAutoClose(false);
    setAutoReset(false);
}

void VFileCopyProgress::showEvent(QShowEvent* e)
{
    QProgressDialog::showEvent(e);
    // Posted rather than called directly, so that showEvent returns before the long copy loop
    // begins.
    QCoreApplication::postEvent(this, new QEvent(kStartEvent));
}

bool VFileCopyProgress::event(QEvent* e)
{
    if (e->type() == kStartEvent) {
        start();
        return true;
    }
    return QProgressDialog::event(e);
}

bool VFileCopyProgress::promptForName(const QString& initial, QString* answer)
{
    if (askName)
        return askName(this, initial, answer);
    bool accepted = false;
    *answer = QInputDialog::getText(this, tr("Rename"), tr("Rename file"), QLineEdit::Normal, initial,
                                    &accepted, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    return accepted;
}

QString VFileCopyProgress::settleConflict(const QString& source, QString destination)
{
    while (QFileInfo::exists(destination)) {
        // Once an answer was given for all conflicts, lastAction is reused and nobody is asked.
        if (!forAll) {
            const Answer answer = askConflict ? askConflict(QFileInfo(destination).absoluteFilePath(),
                                                            QFileInfo(source).absoluteFilePath(), this)
                                              : Answer{};
            lastAction = answer.action;
            forAll = answer.forAll;
        }
        if (lastAction == Overwrite) {
            // The old file goes first. If it cannot be removed, the empty result makes start()
            // skip this job and go on with the next.
            if (QFile::remove(destination))
                return destination;
            QMessageBox::warning(this, tr("Overwrite"),
                                 tr("Could not overwrite %1.\nPlease check permissions.")
                                     .arg(QDir::toNativeSeparators(destination)));
            return {};
        }
        if (lastAction != Rename)
            return {};
        // A new name is asked for every file, whatever "for all" said.
        forAll = false;
        QString name;
        do {
            if (!promptForName(QFileInfo(source).fileName(), &name) || name.simplified().isEmpty())
                return {};
            // A name, not a path: the file stays in the folder it was imported into.
        } while (hasPathSeparator(name));
        // The loop tests the new name as well: if a.png is renamed to b.png and b.png exists too,
        // that is a new conflict.
        destination = QFileInfo(destination).dir().filePath(name);
    }
    return destination;
}

void VFileCopyProgress::start()
{
    lastAction = 0;
    forAll = false;
    for (currentJob = 0; currentJob < jobs.size(); ++currentJob) {
        const QString& source = jobs[currentJob].first;
        if (filesIdentical(source, jobs[currentJob].second) || !QFileInfo::exists(source))
            continue;
        const QString destination = settleConflict(source, jobs[currentJob].second);
        if (destination.isEmpty())
            continue;
        // The range is this file's size in bytes, matching the totals copyFile reports. A file of
        // 150000 bytes moves the bar to 65536, 131072 and 150000.
        setRange(0, int(QFileInfo(source).size()));
        setLabelText(tr("Importing %1 out of %2 files\n%3 to %4")
                         .arg(currentJob + 1)
                         .arg(jobs.size())
                         .arg(QFileInfo(source).fileName(), QFileInfo(destination).absolutePath()));
        if (QWidget* owner = parentWidget())
            move(owner->mapToGlobal(owner->rect().center()) - rect().center());
        QApplication::setOverrideCursor(Qt::WaitCursor);
        copyFile(this, source, destination);
        QApplication::restoreOverrideCursor();
        if (wasCanceled())
            break;
    }
    close();
}

int VFileCopyProgress::copyFile(QProgressDialog* dialog, const QString& source, const QString& destination)
{
    QFile in(source);
    // The source is opened first, so an unreadable source leaves the destination untouched.
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    QFile out(destination);
    if (!out.open(QIODevice::WriteOnly))
        return 2;
    qint64 total = 0;
    while (!in.atEnd()) {
        if (dialog->wasCanceled())
            break;
        const QByteArray block = in.read(kBlockSize);
        const qint64 written = out.write(block);
        if (written <= 0)
            break;
        total += written;
        dialog->setValue(int(total));
        emit blockCopied(currentJob, total);
    }
    out.close();
    // Tested again after the loop, so a cancel during the last block also removes the file.
    if (dialog->wasCanceled()) {
        out.remove();
        dialog->close();
    }
    return 0;
}
