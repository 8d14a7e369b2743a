#ifndef TALUVO_TEST_LOCAL_TYPE_STORE_H
#define TALUVO_TEST_LOCAL_TYPE_STORE_H

#include "MediaMeta.h"

// Store values of types local to LocalTypeStore.cpp, one in its anonymous
// namespace and one inside a static function.
void StoreLocalOfAnotherFile(Vendor::Taluvo::MediaLiteAny &any);
void StoreStaticFunctionLocalOfAnotherFile(Vendor::Taluvo::MediaLiteAny &any);

#endif
