// SPDX-License-Identifier: Apache-2.0
// The HAL camera configuration loader on arbitrary file content.
#include "FuzzSupport.h"
#include "HALConfigParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tolpfuzz::ScratchFile file(".xml");
  if (!file.write(data, size)) return 0;

  tolp::UiZoomRatioMap first;
  const bool loaded = tolp::halconfig::parseHALCameraConfig(file.path(), first, "HALCameraConfig.xml");

  // The loader keeps no state between files: a second run on the same
  // bytes, into a container that already holds entries, ends the same.
  tolp::UiZoomRatioMap second = first;
  TOLP_FUZZ_CHECK(tolp::halconfig::parseHALCameraConfig(file.path(), second, "HALCameraConfig.xml") == loaded);
  TOLP_FUZZ_CHECK(second == first);
  return 0;
}
