#pragma once

// Registers the render-queue job types with Qt's meta-type system; the queue records are not
// built yet, so there is nothing to register.
void registerQueueJobMetaTypes();
