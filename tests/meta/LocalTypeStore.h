#ifndef TALUVO_TEST_LOCAL_TYPE_STORE_H
#define TALUVO_TEST_LOCAL_TYPE_STORE_H

#include "MediaMeta.h"

// Stores a value of a type local to LocalTypeStore.cpp.
void StoreLocalOfAnotherFile(Vendor::Taluvo::MediaLiteAny &any);

#endif
