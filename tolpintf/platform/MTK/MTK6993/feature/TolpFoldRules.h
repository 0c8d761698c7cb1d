// SPDX-License-Identifier: Apache-2.0
// The fold multi-camera decision: which of the front sensors streams as the
// physical master, and which sensors are wanted on (0) or off (1). A pure
// function of its inputs, so that both tables (configuration and request)
// are tested row by row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolp {

// Device (fold posture) states the provider reports under key 30.
constexpr int32_t kFoldDeviceStateFolded = 0;
constexpr int32_t kFoldDeviceStateUnfolded = 4;

struct FoldInput {
  bool configuration = false;                           // true at stream configuration, false per request
  int32_t deviceState = 0;                              // the provider's key 30
  const std::vector<int32_t>* configuredIds = nullptr;  // physical ids of the configured streams
  int32_t masterFront = -1;                             // M: the sensor of camera type 1
  int32_t auxMainFront = -1;                            // A: the sensor of camera type 7
  int32_t lastMaster = -1;                              // the physical master chosen before
  const std::unordered_map<uint32_t, int32_t>* sensorActive = nullptr;  // reported status per sensor
};

struct FoldDecision {
  int32_t master = -1;      // P
  int32_t lastMaster = -1;  // the new last master
  // (sensor id, wanted status) in insertion order; an id is inserted once,
  // and only the two front sensors (M and A) are, so two slots hold them.
  struct Statuses {
    std::array<std::pair<int32_t, int32_t>, 2> items{};
    size_t count = 0;
    const std::pair<int32_t, int32_t>* begin() const { return items.data(); }
    const std::pair<int32_t, int32_t>* end() const { return items.data() + count; }
    size_t size() const { return count; }
  } status;
  bool writeSwitchState = false;  // TAG_MASTER_SWITCH_STATE = 0 goes with the request
  bool unknownDeviceState = false;
};

// Reported statuses that mean a sensor is ready.
inline bool sensorReady(int32_t status) { return status == 1 || status == 5; }

FoldDecision decideFoldMaster(const FoldInput& in);

}  // namespace tolp
