// SPDX-License-Identifier: Apache-2.0
// Control API: which host call a thread is making.
//
// The replay tool numbers each call it makes into the plug-in and sets that
// number on the calling thread; every entry the stand-ins add to their call
// logs carries the number of the thread it was made on. When several threads
// call the plug-in at once, each call's side effects can still be told apart.
#pragma once

#include <cstdint>

namespace hostplatform {

// The number set on this thread; 0 when none is.
uint64_t callTag();
void setCallTag(uint64_t tag);

}  // namespace hostplatform
