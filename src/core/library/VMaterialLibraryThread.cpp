/*
 * Runs the library's full load on a thread of its own.
 */
#include "VMaterialLibraryThread.h"

#include "VMaterialLibrary.h"

void VMaterialLibraryThread::run()
{
    library->loadAll();
}
