// SPDX-License-Identifier: Apache-2.0
// The global operator new of this test program, which can be told to fail:
// the n-th allocation after arming throws std::bad_alloc (the nothrow forms
// return null), once. Every allocation of the process goes through it,
// inside the plug-in and the stand-ins included.
#pragma once

#include <cstddef>

namespace failing_new {

// Arms the n-th allocation from now (1 = the next one) to fail.
void failAllocation(long n);
void disarm();
// Failures injected since the last arming.
long failures();

}  // namespace failing_new
