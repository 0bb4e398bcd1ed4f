/*
 * Reads the cache file on its own thread and hands over the entries.
 */
#include "VImageCacheThread.h"

#include "VImageLibrary.h"

void VImageCacheThread::run()
{
    library->takeCacheEntries(VImageLibrary::readCacheFile(library->cacheFilePath()));
}
