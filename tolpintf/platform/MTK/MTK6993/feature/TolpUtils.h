// SPDX-License-Identifier: Apache-2.0
// Small shared helpers: the sensor work types and their printable names,
// and a per-frame scratch buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tolp {

// Room for a frame's scratch list: on the stack when its items fit N (the
// usual case), else in one heap block.
template <class T, size_t N>
class StackFirst {
 public:
  StackFirst() = default;
  StackFirst(const StackFirst&) = delete;
  StackFirst& operator=(const StackFirst&) = delete;
  // Room for n items, valid while this object lives.
  T* take(size_t n) {
    if (n <= N) return mStack;
    mHeap.resize(n);
    return mHeap.data();
  }

 private:
  T mStack[N]{};
  std::vector<T> mHeap;
};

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

// Values count up from 0 in list order: MASTER is 0, TELE is 10, SATEXTERNAL is 35. Inserting a
// row anywhere but at the end renumbers the later ones. The fixed int32_t base lets any int32_t be
// cast to this type, even -1, so enumName must cope with values outside the list.
enum ZELU_SENSOR_WORKTYPE : int32_t {
#define TOLP_X_ENUM(name) name,
  // Each row brings its own comma, so the entry after the list takes the next value, 36. That is
  // the number of types, not a type.
  TOLP_SENSOR_WORK_TYPES(TOLP_X_ENUM)
#undef TOLP_X_ENUM
      SENSOR_WORK_TYPE_COUNT_
};

namespace TolpUtils {

namespace detail {
// Same list and order as the enum, so a value indexes its own name.
constexpr const char* kSensorWorkTypeNames[] = {
#define TOLP_X_NAME(name) #name,
    TOLP_SENSOR_WORK_TYPES(TOLP_X_NAME)
#undef TOLP_X_NAME
};
// Adding or removing a row stops the build until this number is changed too; swapping two rows
// goes unnoticed.
static_assert(sizeof(kSensorWorkTypeNames) / sizeof(kSensorWorkTypeNames[0]) == 36,
              "the sensor work types are 0 to 35");
}  // namespace detail

// The name of a work type of the table as a string made once, for lookups
// by name that build no string per call; null for anything outside the table
// (negative values included).
inline const std::string* sensorWorkTypeName(ZELU_SENSOR_WORKTYPE value) {
  static const std::array<std::string, SENSOR_WORK_TYPE_COUNT_> names = [] {
    std::array<std::string, SENSOR_WORK_TYPE_COUNT_> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = detail::kSensorWorkTypeNames[i];
    return out;
  }();
  const auto index = static_cast<uint32_t>(value);
  return index < SENSOR_WORK_TYPE_COUNT_ ? &names[index] : nullptr;
}

template <class E>
std::string enumName(E value);

// "SENSOR_WORK_TYPE_TELE" for 10; "UNKNOWN(<value>)" for anything outside
// the table (negative values included).
template <>
inline std::string enumName<ZELU_SENSOR_WORKTYPE>(ZELU_SENSOR_WORKTYPE value) {
  if (const std::string* name = sensorWorkTypeName(value)) return *name;
  return "UNKNOWN(" + std::to_string(static_cast<int32_t>(value)) + ")";
}

}  // namespace TolpUtils
}  // namespace tolp
