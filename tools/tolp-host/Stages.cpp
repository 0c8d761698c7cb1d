// SPDX-License-Identifier: Apache-2.0
#include "Stages.h"

#include <cctype>

#include "TolpStageTable.h"

namespace tolphost {

namespace {
Op opOf(tolp::StageOp op) {
  switch (op) {
    case tolp::StageOp::init: return Op::Init;
    case tolp::StageOp::open: return Op::Open;
    case tolp::StageOp::config: return Op::Config;
    case tolp::StageOp::request: return Op::Request;
    case tolp::StageOp::result: return Op::Result;
    case tolp::StageOp::flush: return Op::Flush;
    case tolp::StageOp::close: return Op::Close;
  }
  return Op::Init;
}
}  // namespace

const std::vector<StageInfo>& allStages() {
  static const std::vector<StageInfo> kStages = [] {
    std::vector<StageInfo> stages;
    for (const tolp::StageEntry& e : tolp::kStageTable) stages.push_back({e.code, e.name, opOf(e.op)});
    return stages;
  }();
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
  for (const StageInfo& s : allStages()) {
    const std::string_view full = s.name;
    if (equalsNoCase(name, full) || equalsNoCase(name, tolp::stageShortName(full))) return &s;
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
    out += tolp::stageShortName(s.name);
  }
  return out;
}

}  // namespace tolphost
