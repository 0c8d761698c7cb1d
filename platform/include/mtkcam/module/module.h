// SPDX-License-Identifier: Apache-2.0
// Entry point of the camera HAL's module registry.
#pragma once

#include <cstdint>

// Module ids the plug-in asks for.
enum : uint32_t {
  MTKCAM_MODULE_ID_CAMERA_DEVICE = 0x30001,  // the camera-device module
};

// The factory function of a module: called without arguments, it returns the
// module (whose type depends on the id; see the module's header), or null when
// the HAL has none. The result itself is null for an unknown module id.
extern "C" void* getMtkcamModuleFactory(uint32_t moduleId);
