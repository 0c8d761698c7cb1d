// SPDX-License-Identifier: Apache-2.0
// Service manager of the NDK binder API.
#pragma once

#include <android/binder_ibinder.h>

#ifdef __cplusplus
extern "C" {
#endif

// The binder registered under instance, or null. The caller owns one strong
// reference (wrap it in ndk::SpAIBinder). checkService never waits.
AIBinder* AServiceManager_checkService(const char* instance);

// Like checkService; a device would wait for a starting service, the host
// answers at once.
AIBinder* AServiceManager_getService(const char* instance);

#ifdef __cplusplus
}
#endif
