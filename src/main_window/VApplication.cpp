/*
 * Keeps the program's folder in a settings store that belongs to the organisation, and passes on
 * file-open events. The two path functions each build the store afresh, so no settings object is
 * held between them. The destructor withdraws the path, but the constructor does not write it:
 * that takes a separate call of writeActivePath().
 */
#include "VApplication.h"

#include <QFileInfo>
#include <QFileOpenEvent>
#include <QSettings>

namespace
{

const char kActivePathKey[] = "VistrelActivePath";

// The organisation's own store (not the application's), as the installer leaves it.
QSettings organisationStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarvik"));
}

} // namespace

VApplication::VApplication(int& argc, char** argv) : QApplication(argc, argv) {}

VApplication::~VApplication()
{
    removeActivePath();
}

bool VApplication::event(QEvent* event)
{
    if (event->type() == QEvent::FileOpen) {
        // Stored before the signal goes out, so a connected slot already gets this path from
        // openedFile().
        fileOpenPath = static_cast<QFileOpenEvent*>(event)->file();
        emit openFile(fileOpenPath);
        return true;
    }
    return QApplication::event(event);
}

void writeActivePath()
{
    QSettings store = organisationStore();
    if (!QFileInfo::exists(store.fileName()))
        return; // never created here
    store.setValue(QLatin1String(kActivePathKey), QCoreApplication::applicationDirPath());
}

void removeActivePath()
{
    QSettings store = organisationStore();
    if (QFileInfo::exists(store.fileName()) && store.contains(QLatin1String(kActivePathKey)))
        store.remove(QLatin1String(kActivePathKey));
}
