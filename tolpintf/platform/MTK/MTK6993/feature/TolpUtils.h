// SPDX-License-Identifier: Apache-2.0
// Small shared helpers: the sensor work types and their printable names.
#pragma once

#include <cstdint>
#include <string>

namespace tolp {

// The one list of sensor work types; everything else is generated from it.
#define TOLP_SENSOR_WORK_TYPES(X)      \
  X(SENSOR_WORK_TYPE_MASTER)           \
  X(SENSOR_WORK_TYPE_SLAVEWIDE)        \
  X(SENSOR_WORK_TYPE_MASTERWIDE)       \
  X(SENSOR_WORK_TYPE_SLAVEVIDEO)       \
  X(SENSOR_WORK_TYPE_MASTERVIDEO)      \
  X(SENSOR_WORK_TYPE_DEPTH)            \
  X(SENSOR_WORK_TYPE_BOKEH_MASTER)     \
  X(SENSOR_WORK_TYPE_BOKEH_SLAVE)      \
  X(SENSOR_WORK_TYPE_FACEUNLOCK)       \
  X(SENSOR_WORK_TYPE_MICRO)            \
  X(SENSOR_WORK_TYPE_TELE)             \
  X(SENSOR_WORK_TYPE_TELE5X)           \
  X(SENSOR_WORK_TYPE_PORTRAIT)         \
  X(SENSOR_WORK_TYPE_PERISCOPE)        \
  X(SENSOR_WORK_TYPE_BOKEHTELE2)       \
  X(SENSOR_WORK_TYPE_BOKEHTELE4)       \
  X(SENSOR_WORK_TYPE_BOKEH2X5X)        \
  X(SENSOR_WORK_TYPE_DUALCAM2X5X)      \
  X(SENSOR_WORK_TYPE_SAT)              \
  X(SENSOR_WORK_TYPE_NIGHTVIDEOSAT)    \
  X(SENSOR_WORK_TYPE_NIGHTVIDEO)       \
  X(SENSOR_WORK_TYPE_BOKEHMOON)        \
  X(SENSOR_WORK_TYPE_BOKEHTUW)         \
  X(SENSOR_WORK_TYPE_NOVA)             \
  X(SENSOR_WORK_TYPE_BOKEHFOOD2)       \
  X(SENSOR_WORK_TYPE_TELE3X)           \
  X(SENSOR_WORK_TYPE_TELE3P5X)         \
  X(SENSOR_WORK_TYPE_TELE4X)           \
  X(SENSOR_WORK_TYPE_BOKEHTELE3P5M)    \
  X(SENSOR_WORK_TYPE_MULTICAMERA)      \
  X(SENSOR_WORK_TYPE_SECURECAMERA)     \
  X(SENSOR_WORK_TYPE_TELE3XEXTERNAL)   \
  X(SENSOR_WORK_TYPE_TELE3P5XEXTERNAL) \
  X(SENSOR_WORK_TYPE_AUXMAIN)          \
  X(SENSOR_WORK_TYPE_FRONTMULTICAMERA) \
  X(SENSOR_WORK_TYPE_SATEXTERNAL)

enum ZELU_SENSOR_WORKTYPE : int32_t {
#define TOLP_X_ENUM(name) name,
  TOLP_SENSOR_WORK_TYPES(TOLP_X_ENUM)
#undef TOLP_X_ENUM
      SENSOR_WORK_TYPE_COUNT_
};

namespace TolpUtils {

namespace detail {
constexpr const char* kSensorWorkTypeNames[] = {
#define TOLP_X_NAME(name) #name,
    TOLP_SENSOR_WORK_TYPES(TOLP_X_NAME)
#undef TOLP_X_NAME
};
static_assert(sizeof(kSensorWorkTypeNames) / sizeof(kSensorWorkTypeNames[0]) == 36,
              "the sensor work types are 0 to 35");
}  // namespace detail

template <class E>
std::string enumName(E value);

// "SENSOR_WORK_TYPE_TELE" for 10; "UNKNOWN(<value>)" for anything outside
// the table (negative values included).
template <>
inline std::string enumName<ZELU_SENSOR_WORKTYPE>(ZELU_SENSOR_WORKTYPE value) {
  const auto index = static_cast<uint32_t>(value);
  if (index < SENSOR_WORK_TYPE_COUNT_) return detail::kSensorWorkTypeNames[index];
  return "UNKNOWN(" + std::to_string(static_cast<int32_t>(value)) + ")";
}

}  // namespace TolpUtils
}  // namespace tolp
