/*
 * Keeps one fixed table that ties each stage code to its enumerator name and its operation, and
 * answers lookups from it by code, by name or by operation. The searches are linear and follow
 * table order, so the first match wins and listings come out in that order. Lookups return
 * pointers into the table, or null when nothing matches.
 */
#include "Stages.h"

#include <cctype>

#include "TolpIntf.h"

namespace tolphost {

const std::vector<StageInfo>& allStages() {
  // Built on the first call and never changed afterwards, so pointers handed out by the lookups
  // stay valid while the program runs.
  static const std::vector<StageInfo> kStages = {
      {tolp::STAGE_INIT_STATIC_METADATA, "STAGE_INIT_STATIC_METADATA", Op::Init},
      {tolp::STAGE_OPEN, "STAGE_OPEN", Op::Open},
      {tolp::STAGE_CONFIG_SESSION_PARAMS, "STAGE_CONFIG_SESSION_PARAMS", Op::Config},
      {tolp::STAGE_CONFIG_FAST_AEC, "STAGE_CONFIG_FAST_AEC", Op::Config},
      {tolp::STAGE_CONFIG_P1_SIZE, "STAGE_CONFIG_P1_SIZE", Op::Config},
      {tolp::STAGE_CONFIG_LOG_STREAM, "STAGE_CONFIG_LOG_STREAM", Op::Config},
      {tolp::STAGE_REQUEST_META, "STAGE_REQUEST_META", Op::Request},
      {tolp::STAGE_REQUEST_SFR_DATA, "STAGE_REQUEST_SFR_DATA", Op::Request},
      {tolp::STAGE_RESULT_ZRC_OVERRIDE, "STAGE_RESULT_ZRC_OVERRIDE", Op::Result},
      {tolp::STAGE_REQUEST_STD_EXIF, "STAGE_REQUEST_STD_EXIF", Op::Request},
      {tolp::STAGE_REQUEST_CAPTURE_META, "STAGE_REQUEST_CAPTURE_META", Op::Request},
      {tolp::STAGE_RESULT_HAL_META, "STAGE_RESULT_HAL_META", Op::Result},
      {tolp::STAGE_REQUEST_SENSOR_RESULT, "STAGE_REQUEST_SENSOR_RESULT", Op::Request},
      {tolp::STAGE_REQUEST_3A_DEBUG_INFO, "STAGE_REQUEST_3A_DEBUG_INFO", Op::Request},
      {tolp::STAGE_QUERY_3A_DEBUG_SIZE, "STAGE_QUERY_3A_DEBUG_SIZE", Op::Request},
      {tolp::STAGE_REQUEST_TUNING_DATA, "STAGE_REQUEST_TUNING_DATA", Op::Request},
      {tolp::STAGE_QUERY_TUNING_DATA_SIZE, "STAGE_QUERY_TUNING_DATA_SIZE", Op::Request},
      {tolp::STAGE_FLUSH, "STAGE_FLUSH", Op::Flush},
      {tolp::STAGE_CLOSE, "STAGE_CLOSE", Op::Close},
  };
  return kStages;
}

const StageInfo* stageByCode(int32_t code) {
  for (const StageInfo& s : allStages())
    if (s.code == code) return &s;
  return nullptr;
}

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter because toupper is undefined for negative char values other than EOF.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

const StageInfo* stageByName(std::string_view name) {
  constexpr std::string_view kPrefix = "STAGE_";
  for (const StageInfo& s : allStages()) {
    const std::string_view full = s.name;
    // Both forms are tried per row, so "request_meta" and "Stage_Request_Meta" find the same
    // entry. Each name in the table must start with the prefix, or the shortened form would be
    // wrong.
    if (equalsNoCase(name, full) || equalsNoCase(name, full.substr(kPrefix.size()))) return &s;
  }
  return nullptr;
}

const char* opName(Op op) {
  switch (op) {
    case Op::Init: return "init";
    case Op::Open: return "open";
    case Op::Config: return "config";
    case Op::Request: return "request";
    case Op::Result: return "result";
    case Op::Flush: return "flush";
    case Op::Close: return "close";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

std::string stageNamesOf(Op op) {
  std::string out;
  for (const StageInfo& s : allStages()) {
    if (s.op != op) continue;
    if (!out.empty()) out += ", ";
    // Pointer arithmetic skips the six prefix characters, so Op::Init yields
    // "INIT_STATIC_METADATA".
    out += s.name + 6;  // without "STAGE_"
  }
  return out;
}

}  // namespace tolphost
