// SPDX-License-Identifier: Apache-2.0
// The stage codes of the host interface with their names and the operation
// of TolpPlatform that handles each one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolphost {

enum class Op { Init, Open, Config, Request, Result, Flush, Close };

struct StageInfo {
  int32_t code;
  const char* name;  // the enumerator's name, e.g. "STAGE_REQUEST_META"
  Op op;
};

const std::vector<StageInfo>& allStages();
const StageInfo* stageByCode(int32_t code);
// Accepts "STAGE_REQUEST_META" or "REQUEST_META", in any letter case.
const StageInfo* stageByName(std::string_view name);
const char* opName(Op op);
// The names of the stages of one operation, comma-separated (for messages).
std::string stageNamesOf(Op op);

}  // namespace tolphost
