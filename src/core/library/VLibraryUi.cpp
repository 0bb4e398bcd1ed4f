#include "VLibraryUi.h"

#include <QDebug>

namespace
{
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
