// SPDX-License-Identifier: Apache-2.0
// The device maker's pre-ISP utility (companion-chip helpers).
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

class PreISPUtil {
 public:
  // The process-wide utility (never null).
  static PreISPUtil* getInstance();

  // Runs the GC1 CRC tooling check of the companion chip for a result; when
  // the check produced a verdict it adds ZELU_FEEDBACK_GC1CRCTOOLINGTEST
  // (int32) to appMeta. A null appMeta is ignored.
  virtual void ABPTestForGC1(NSCam::IMetadata* appMeta) = 0;

 protected:
  virtual ~PreISPUtil() = default;
};
