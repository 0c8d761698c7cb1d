// SPDX-License-Identifier: Apache-2.0
#include "TolpStaticMetaRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "TolpUtils.h"

namespace tolp {

// Version 3 has no entry, so halCapacityOf answers nullopt for it. Each word includes
// 0x1000000000000000, which still fits a positive int64.
const std::unordered_map<int32_t, int64_t> HalVersionMap = {
    {0, 0x1000000000000000},
    {1, 0x1000000000000010},
    {2, 0x1000000000000040},
    {4, 0x1000000000000100},
};

namespace staticmeta {

namespace {

// Work-type names, indexed by work type; null where a type has none.
constexpr const char* kWorkTypeNames[] = {
    "Master",              // SENSOR_WORK_TYPE_MASTER
    "Wide",                // SENSOR_WORK_TYPE_SLAVEWIDE
    "Wide",                // SENSOR_WORK_TYPE_MASTERWIDE
    "Video",               // SENSOR_WORK_TYPE_SLAVEVIDEO
    "Video",               // SENSOR_WORK_TYPE_MASTERVIDEO
    "Depth",               // SENSOR_WORK_TYPE_DEPTH
    "Bokeh",               // SENSOR_WORK_TYPE_BOKEH_MASTER
    "RTBOnly",             // SENSOR_WORK_TYPE_BOKEH_SLAVE
    "FaceUnlock",          // SENSOR_WORK_TYPE_FACEUNLOCK
    "Macro",               // SENSOR_WORK_TYPE_MICRO
    "Tele",                // SENSOR_WORK_TYPE_TELE
    "Tele5x",              // SENSOR_WORK_TYPE_TELE5X
    "Portrait",            // SENSOR_WORK_TYPE_PORTRAIT
    "Periscope",           // SENSOR_WORK_TYPE_PERISCOPE
    "BokehTele2",          // SENSOR_WORK_TYPE_BOKEHTELE2
    "BokehTele4",          // SENSOR_WORK_TYPE_BOKEHTELE4
    nullptr,               // SENSOR_WORK_TYPE_BOKEH2X5X
    "DualCam",             // SENSOR_WORK_TYPE_DUALCAM2X5X
    nullptr,               // SENSOR_WORK_TYPE_SAT
    nullptr,               // SENSOR_WORK_TYPE_NIGHTVIDEOSAT
    nullptr,               // SENSOR_WORK_TYPE_NIGHTVIDEO
    "BokehMoon",           // SENSOR_WORK_TYPE_BOKEHMOON
    "BokehTUW",            // SENSOR_WORK_TYPE_BOKEHTUW
    "Nova",                // SENSOR_WORK_TYPE_NOVA
    "BokehFood2",          // SENSOR_WORK_TYPE_BOKEHFOOD2
    "Tele3xLong",          // SENSOR_WORK_TYPE_TELE3X
    "Tele3P5x",            // SENSOR_WORK_TYPE_TELE3P5X
    "Tele4x",              // SENSOR_WORK_TYPE_TELE4X
    "BokehTele3p5M",       // SENSOR_WORK_TYPE_BOKEHTELE3P5M
    "MultiCamera",         // SENSOR_WORK_TYPE_MULTICAMERA
    "SecureCamera",        // SENSOR_WORK_TYPE_SECURECAMERA
    "Tele3xLongExternal",  // SENSOR_WORK_TYPE_TELE3XEXTERNAL
    "Tele3P5xExternal",    // SENSOR_WORK_TYPE_TELE3P5XEXTERNAL
    "AuxMain",             // SENSOR_WORK_TYPE_AUXMAIN
    "FrontMultiCamera",    // SENSOR_WORK_TYPE_FRONTMULTICAMERA
};
// This checks the count, not the order: a name inserted or dropped in the wrong slot shifts the
// later ones unnoticed, so a type without a name needs its nullptr.
static_assert(sizeof(kWorkTypeNames) / sizeof(kWorkTypeNames[0]) == SENSOR_WORK_TYPE_SATEXTERNAL,
              "one name slot per work type below SENSOR_WORK_TYPE_SATEXTERNAL");

struct EisCameraType {
  ZELU_SENSOR_WORKTYPE workType;
  const char* name;
};
// Searched by value, so rows may stand in any order. SENSOR_WORK_TYPE_MULTICAMERA is "SAT" here
// but "MultiCamera" in kWorkTypeNames, so the tables cannot be merged.
constexpr EisCameraType kEisCameraTypes[] = {
    {SENSOR_WORK_TYPE_MASTER, "Master"},
    {SENSOR_WORK_TYPE_MASTERWIDE, "Wide"},
    {SENSOR_WORK_TYPE_TELE, "Tele"},
    {SENSOR_WORK_TYPE_TELE5X, "Tele5x"},
    {SENSOR_WORK_TYPE_NIGHTVIDEOSAT, "NightVideoSAT"},
    {SENSOR_WORK_TYPE_NIGHTVIDEO, "NightVideo"},
    {SENSOR_WORK_TYPE_TELE3X, "Tele3xLong"},
    {SENSOR_WORK_TYPE_TELE3P5X, "Tele3P5x"},
    {SENSOR_WORK_TYPE_TELE4X, "Tele4x"},
    {SENSOR_WORK_TYPE_MULTICAMERA, "SAT"},
    {SENSOR_WORK_TYPE_TELE3XEXTERNAL, "Tele3xLongExternal"},
    {SENSOR_WORK_TYPE_TELE3P5XEXTERNAL, "Tele3P5xExternal"},
};

struct MasterSelectName {
  float step;
  const char* name;
};
constexpr MasterSelectName kMasterSelectNames[] = {{0.6f, "Wide"}, {1.0f, "Master"}, {2.0f, "Tele"}, {5.0f, "Tele5x"}};

// Enough pixels that every larger count saturates, few enough that 15 times
// it cannot overflow int64.
constexpr int64_t kPixelClamp = int64_t{1} << 40;

}  // namespace

int32_t jpegMaxSize(int32_t yuv420Support, int32_t width, int32_t height) {
  const int64_t pixels = std::clamp<int64_t>(int64_t{width} * height, -kPixelClamp, kPixelClamp);
  // With support 1, 4000 x 3000 gives 180,000,000 / 10 * 5 / 4 + 524,280 = 23,024,280; any other
  // value gives 24,524,280. Each division truncates, so regrouping changes results: 5 pixels add 8
  // here, not 9. At 200,000,000 pixels the product 15 * pixels is 3,000,000,000, past int32, hence
  // the 64-bit arithmetic.
  const int64_t size = yuv420Support == 1 ? ((15 * pixels) / 10 * 5) / 4 + 524280 : 2 * pixels + 524280;
  // The upper limit takes effect from roughly 1.145 billion pixels with support 1 and 1.073
  // billion otherwise. Without the clamp the narrowing cast would not keep the value.
  return static_cast<int32_t>(
      std::clamp<int64_t>(size, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool capsOpticalZoom(const char* pcbDetect) {
  // 9 is the length of the prefix, so longer board texts match too; the two must change together.
  return pcbDetect != nullptr && std::strncmp(pcbDetect, "HW_QM7102", 9) == 0;
}

const char* workTypeName(uint32_t workType) {
  constexpr size_t kCount = sizeof(kWorkTypeNames) / sizeof(kWorkTypeNames[0]);
  // A null answer covers both an empty slot and a number past the table, so callers cannot tell
  // them apart.
  return workType < kCount ? kWorkTypeNames[workType] : nullptr;
}

const char* eisCameraTypeName(uint32_t workType) {
  for (const EisCameraType& t : kEisCameraTypes)
    if (static_cast<uint32_t>(t.workType) == workType) return t.name;
  return nullptr;
}

std::string zoomText(float value) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(value));
  // snprintf returns the length it wanted, which can exceed the buffer, so the copy is limited to
  // the 31 characters that fit; an error gives an empty text.
  return n > 0 ? std::string(buf, std::min<size_t>(static_cast<size_t>(n), sizeof(buf) - 1)) : std::string();
}

std::string masterSelectRangeText(const std::vector<float>& zoomSteps, const std::vector<float>& zoomRange) {
  std::string text;
  for (const float step : zoomSteps) {
    text += zoomText(step);
    text += ',';
    for (const MasterSelectName& m : kMasterSelectNames) {
      // Exact float comparison: a step gets a name only if it is the same float as the table's, so
      // 0.6f matches and 0.61f does not.
      if (m.step == step) {
        text += m.name;
        break;
      }
    }
  }
  // No separator follows a name: steps 0.6, 1, 2, 5 with a range ending in 10 give
  // "0.6,Wide1,Master2,Tele5,Tele5x,10". With both lists empty the text is ",0".
  float last = 0.0f;
  if (!zoomRange.empty())
    last = zoomRange.back();
  else if (!zoomSteps.empty())
    last = zoomSteps.back();
  text += ',';
  text += zoomText(last);
  return text;
}

std::optional<int64_t> halCapacityOf(int32_t halVersion) {
  auto it = HalVersionMap.find(halVersion);
  if (it == HalVersionMap.end()) return std::nullopt;
  return it->second;
}

std::vector<uint8_t> textBytes(const std::string& text, bool terminated) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  if (terminated) bytes.push_back(0);
  return bytes;
}

std::vector<uint8_t> physicalIdBytes(const std::vector<int32_t>& ids) {
  std::vector<uint8_t> bytes;
  for (const int32_t id : ids) {
    // The zero after each id is what separates them: ids 2 and 10 become the bytes 50, 0, 49, 48,
    // 0.
    const std::vector<uint8_t> one = textBytes(std::to_string(id), true);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

std::optional<std::vector<EisValue>> flattenEisConfigs(const cJSON* arrays) {
  if (!cJSON_IsArray(arrays)) return std::nullopt;
  std::vector<EisValue> values;
  const int outer = cJSON_GetArraySize(arrays);
  for (int i = 0; i < outer; ++i) {
    const cJSON* inner = cJSON_GetArrayItem(arrays, i);
    if (!cJSON_IsArray(inner)) continue;
    const int count = cJSON_GetArraySize(inner);
    for (int j = 0; j < count; ++j) {
      const cJSON* item = cJSON_GetArrayItem(inner, j);
      // The 0 for a non-number keeps later values in their positions. Indices are those of the
      // source, so [[1,2],"x",[3]] gives 1 at (0,0), 2 at (0,1) and 3 at (2,0).
      values.push_back({cJSON_IsNumber(item) ? item->valueint : 0, i, j});
    }
  }
  return values;
}

}  // namespace staticmeta
}  // namespace tolp
