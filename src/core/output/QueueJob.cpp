#include "QueueJob.h"

void registerQueueJobMetaTypes() {}
