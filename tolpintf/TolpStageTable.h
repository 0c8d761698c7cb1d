// SPDX-License-Identifier: Apache-2.0
// The one table of stage codes: each stage's enumerator (its code and its
// name) and the TolpPlatform operation the host calls with it. Tools and
// tests take their stage names, loops and calls from here; the checks below
// keep it in step with enum Stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "TolpIntf.h"

// X(enumerator, operation), in code order.
#define TOLP_STAGE_TABLE(X)                \
  X(STAGE_INIT_STATIC_METADATA, init)      \
  X(STAGE_OPEN, open)                      \
  X(STAGE_CONFIG_SESSION_PARAMS, config)   \
  X(STAGE_CONFIG_FAST_AEC, config)         \
  X(STAGE_CONFIG_P1_SIZE, config)          \
  X(STAGE_CONFIG_LOG_STREAM, config)       \
  X(STAGE_REQUEST_META, request)           \
  X(STAGE_REQUEST_SFR_DATA, request)       \
  X(STAGE_RESULT_ZRC_OVERRIDE, result)     \
  X(STAGE_REQUEST_STD_EXIF, request)       \
  X(STAGE_REQUEST_CAPTURE_META, request)   \
  X(STAGE_RESULT_HAL_META, result)         \
  X(STAGE_REQUEST_SENSOR_RESULT, request)  \
  X(STAGE_REQUEST_3A_DEBUG_INFO, request)  \
  X(STAGE_QUERY_3A_DEBUG_SIZE, request)    \
  X(STAGE_REQUEST_TUNING_DATA, request)    \
  X(STAGE_QUERY_TUNING_DATA_SIZE, request) \
  X(STAGE_FLUSH, flush)                    \
  X(STAGE_CLOSE, close)

namespace tolp {

// The TolpPlatform operation that receives a stage.
enum class StageOp { init, open, config, request, result, flush, close };

struct StageEntry {
  Stage code;
  const char* name;
  StageOp op;
};

#define TOLP_STAGE_ENTRY(stage, op) {stage, #stage, StageOp::op},
inline constexpr StageEntry kStageTable[] = {TOLP_STAGE_TABLE(TOLP_STAGE_ENTRY)};
#undef TOLP_STAGE_ENTRY

inline constexpr size_t kStageCount = sizeof(kStageTable) / sizeof(kStageTable[0]);

namespace stage_table_detail {
// Every code from the first to the last, each once, in order.
constexpr bool inCodeOrder() {
  for (size_t i = 0; i < kStageCount; ++i)
    if (static_cast<int32_t>(kStageTable[i].code) !=
        static_cast<int32_t>(STAGE_INIT_STATIC_METADATA) + static_cast<int32_t>(i))
      return false;
  return true;
}
}  // namespace stage_table_detail

static_assert(stage_table_detail::inCodeOrder(), "the stage table lists every stage once, in code order");
static_assert(kStageTable[kStageCount - 1].code == STAGE_CLOSE, "the stage table ends with the last stage");

// A stage's name without the enumerators' common prefix ("REQUEST_META").
constexpr std::string_view stageShortName(std::string_view name) {
  constexpr std::string_view kPrefix = "STAGE_";
  return name.substr(0, kPrefix.size()) == kPrefix ? name.substr(kPrefix.size()) : name;
}

// The stages one operation receives, in code order.
inline std::vector<int32_t> stagesOf(StageOp op) {
  std::vector<int32_t> codes;
  for (const StageEntry& e : kStageTable)
    if (e.op == op) codes.push_back(e.code);
  return codes;
}

// The table's entry of a code; null for a code no stage has.
constexpr const StageEntry* stageEntry(int32_t code) {
  const int32_t i = code - static_cast<int32_t>(STAGE_INIT_STATIC_METADATA);
  return i >= 0 && static_cast<size_t>(i) < kStageCount ? &kStageTable[i] : nullptr;
}

}  // namespace tolp
