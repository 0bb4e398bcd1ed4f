/*
 * Holds the one installed dialog provider and the answers given where an implementation overrides
 * no optional dialog: pickers return nothing chosen, and messages go to the log.
 */
#include "VLibraryUi.h"

#include <QDebug>

namespace
{
// Only a pointer is kept, so the provider must outlive its use or be replaced by install(nullptr).
VLibraryUi* installed = nullptr;
}

VLibraryUi* VLibraryUi::current()
{
    return installed;
}

void VLibraryUi::install(VLibraryUi* ui)
{
    installed = ui;
}

QString VLibraryUi::existingDirectory(QWidget*, const QString&)
{
    return {};
}

QStringList VLibraryUi::openFileNames(const QString&, const QString&)
{
    return {};
}

void VLibraryUi::information(QWidget*, const QString& title, const QString& text)
{
    qInfo().noquote() << title << text;
}

void VLibraryUi::copyFiles(const CopyJobs& jobs, QWidget*, const QString& title)
{
    qWarning().noquote() << title << ": no copy dialog installed," << jobs.size() << "files not copied";
}

void VLibraryUi::critical(QWidget* parent, const QString& title, const QString& text)
{
    warning(parent, title, text);
}

int VLibraryUi::askConflict(QWidget*, const QString& existing, const QString&, bool* forAll)
{
    qWarning().noquote() << "No conflict dialog installed:" << existing << "is kept";
    if (forAll)
        *forAll = false;
    // 2 means skip, and forAll is false, so the next conflict is asked about again.
    return 2;
}

QString VLibraryUi::saveFileName(QWidget*, const QString&, const QString&)
{
    return {};
}

std::unique_ptr<VLibraryUi::Progress> VLibraryUi::progress(QWidget*, const QString&, const QString&, int)
{
    return std::make_unique<Progress>();
}
