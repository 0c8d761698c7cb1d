// SPDX-License-Identifier: Apache-2.0
// SFR check limits as the SFR data configuration file gives them, and the
// SFRData record the host reads through the address handed out at stage 8.
//
// The host has its own definition of these records and reads them by layout:
// member order and types must not change.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolp {

// One <Rule>. Optional members stay empty when the attribute is absent or
// does not convert.
struct Rule {
  std::optional<int32_t> pSFRlimit_max;
  std::optional<int32_t> pSFRlimit_min;
  std::optional<int32_t> pblur_VH_min;
  std::optional<int32_t> pblur_VH_max;
  std::optional<float> pWholeSFRlimit_max;
  std::optional<float> pWholeSFRlimit_min;
  float slider = 0.0f;
};

// One <ZoomRange>: without bounds it covers every zoom value.
struct ZoomRules {
  float min = 0.0f;
  float max = std::numeric_limits<float>::max();
  std::vector<Rule> rules;
};

// One <SensorScenario>.
struct SeamlessRules {
  std::optional<bool> isHexSensorScenario;
  std::optional<bool> isQuadSensorScenario;
  std::optional<bool> isBayerSensorScenario;
  std::vector<ZoomRules> zoomRanges;
};

// One <AIGC>.
struct AigcRules {
  std::optional<bool> enabled;
  std::vector<SeamlessRules> sensorScenarios;
};

// One <Action>: either AIGC rules or plain zoom ranges, never both.
struct ActionRules {
  std::string type;
  std::vector<AigcRules> aigcRules;
  std::vector<ZoomRules> zoomRanges;
};

// The record whose address the host keeps (stage 8).
struct SFRData {
  std::vector<int32_t> ghostSfrData;
  std::vector<double> teleSfrData;
  bool mSFRDataEnable = false;
  std::vector<int32_t> wholeSFRCalculation;
  std::unordered_map<std::string, ActionRules> actionRules;  // max load factor 1.0 (the default)
};

}  // namespace tolp
