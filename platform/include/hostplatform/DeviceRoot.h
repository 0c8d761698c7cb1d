// SPDX-License-Identifier: Apache-2.0
// Control API: the host folder that stands for the device's "/".
#pragma once

#include <string>

namespace hostplatform {

// Overrides TOLP_DEVICE_ROOT for the rest of the process (or until
// resetDeviceRoot). An empty root means "/".
void setDeviceRoot(std::string root);

// Drops the override; the root comes from TOLP_DEVICE_ROOT again (read anew).
void resetDeviceRoot();

// The root in effect, without a trailing '/' unless it is "/" itself.
std::string deviceRoot();

}  // namespace hostplatform
