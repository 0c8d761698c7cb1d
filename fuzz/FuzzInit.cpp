// SPDX-License-Identifier: Apache-2.0
// Process set-up shared by every harness: the sample device as the device
// root, and the log kept quiet.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tolpfuzz::setUpProcess();
  return 0;
}
