// SPDX-License-Identifier: Apache-2.0
// Binder objects of the NDK binder API (the part the plug-in uses).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Opaque, reference-counted handle of a service object.
typedef struct AIBinder AIBinder;

void AIBinder_incStrong(AIBinder* binder);
// Drops one strong reference; the handle is freed with the last one.
void AIBinder_decStrong(AIBinder* binder);

#ifdef __cplusplus
}
#endif
