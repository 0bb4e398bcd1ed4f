/*
 * Runs one library call on the new thread; any nonzero mode scans the folder.
 */
#include "LibraryUpdateThread.h"

#include "VAbstractLibrary.h"

void LibraryUpdateThread::run()
{
    if (mode == 0)
        library->refresh(true);
    else
        library->scanFolder(folder);
}
