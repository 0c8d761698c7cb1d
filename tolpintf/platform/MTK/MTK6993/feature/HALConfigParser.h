// SPDX-License-Identifier: Apache-2.0
// The device's two XML configuration files: the HAL camera configuration
// (UI zoom ratio per sensor work type) and the SFR data configuration (the
// limits of the host's SFR checks).
//
// HALConfigParser reads both once per process, on first use. The parsing
// itself lives in free functions that take a path and fill plain
// containers, so that it can be run on any number of files; nothing here
// throws.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "PlatformDependency.h"
#include "SFRRules.h"

namespace tolp {

using UiZoomRatioMap = std::unordered_map<std::string, std::vector<std::string>>;
using ActionRulesMap = std::unordered_map<std::string, ActionRules>;

namespace halconfig {

// Device paths and the property that names the board.
constexpr const char* kHALCameraConfigPath = "/odm/etc/camera/HALCameraConfig.xml";
constexpr const char* kSFRConfigDir = "odm/etc/camera/xmlfiles/";
constexpr const char* kSFRConfigName = "SFRDataConfig.xml";
constexpr const char* kBoardSFRConfigSuffix = "_SFRDataConfig.xml";
constexpr const char* kBoardProperty = "ro.boot.zelu.hardware.pcb.detect";
constexpr const char* kUnknownBoard = "unknown";

// True when the name can only ever name a file inside the xmlfiles folder:
// not empty, only letters, digits, '_', '-' and '.', and no "..".
bool isSafeBoardName(const std::string& board);

// Device path of the SFR data configuration: the generic file when it
// exists; otherwise the board's own file, unless the board is "unknown" or
// an unsafe name (logged and then treated as "unknown").
std::string chooseSFRDataConfigPath(bool genericExists, const std::string& board);

// Parses the HAL camera configuration at filePath into out (out is emptied
// only once the UI_ZOOMRATIO_PAIRS element is found). Messages name
// shownPath, or filePath when shownPath is empty. Returns false only when
// the document does not load.
bool parseHALCameraConfig(const std::string& filePath, UiZoomRatioMap& out,
                          const std::string& shownPath = std::string());

// Parses the SFR data configuration at filePath. actions is emptied once the
// document has loaded, whole once a root element is found. Returns true when
// the document loaded and the whole-SFR list converted.
bool parseSFRDataConfig(const std::string& filePath, ActionRulesMap& actions, std::vector<int32_t>& whole,
                        const std::string& shownPath = std::string());

// The complete loaders on the device files (device root, board property,
// file choice), into plain containers.
bool loadHALCameraConfigInto(UiZoomRatioMap& out);
bool loadSFRDataConfigInto(ActionRulesMap& actions, std::vector<int32_t>& whole);

// Copy of src with the same entries and a maximum load factor of 1.0; one
// debug line per entry on behalf of loadUiZoomRatioMap.
void copyUiZoomRatioMap(const UiZoomRatioMap& src, UiZoomRatioMap& dst);
// Replaces dst's action rules and whole-SFR list by copies of the sources.
void copySFRDataConfig(const ActionRulesMap& actions, const std::vector<int32_t>& whole, SFRData& dst);

}  // namespace halconfig

class HALConfigParser : public ISingleton<HALConfigParser> {
 public:
  // Reads both files; use getInstance() rather than building one.
  HALConfigParser();
  ~HALConfigParser() override;

  bool loadHALCameraConfig();
  bool loadSFRdataConfig();

  UiZoomRatioMap mUiZoomRatioMap;
  ActionRulesMap mActionRulesMap;
  std::vector<int32_t> mWholeSFRCalculation;
};

// What TolpRtParams::loadUiZoomRatioMap and loadSFRDataConfigMap do: obtain
// the singleton (reading both files on first use) and copy its content.
void copyUiZoomRatioMap(UiZoomRatioMap& dst);
void copySFRDataConfig(SFRData& dst);

}  // namespace tolp
