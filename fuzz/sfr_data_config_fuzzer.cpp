// SPDX-License-Identifier: Apache-2.0
// The SFR data configuration loader on arbitrary file content.
#include <set>

#include "FuzzSupport.h"
#include "HALConfigParser.h"

namespace {
std::set<std::string> actionTypes(const tolp::ActionRulesMap& actions) {
  std::set<std::string> keys;
  for (const auto& kv : actions) keys.insert(kv.first);
  return keys;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tolpfuzz::ScratchFile file(".xml");
  if (!file.write(data, size)) return 0;

  tolp::ActionRulesMap actions;
  std::vector<int32_t> whole;
  const bool ok = tolp::halconfig::parseSFRDataConfig(file.path(), actions, whole, "SFRDataConfig.xml");

  // A second run into containers left from the first must end the same:
  // the loader replaces what it is given and keeps nothing between files.
  tolp::ActionRulesMap actions2 = actions;
  std::vector<int32_t> whole2 = whole;
  TOLP_FUZZ_CHECK(tolp::halconfig::parseSFRDataConfig(file.path(), actions2, whole2, "SFRDataConfig.xml") == ok);
  TOLP_FUZZ_CHECK(whole2 == whole);
  TOLP_FUZZ_CHECK(actionTypes(actions2) == actionTypes(actions));

  // The record the host reads by layout is filled from these containers.
  tolp::SFRData record;
  tolp::halconfig::copySFRDataConfig(actions, whole, record);
  TOLP_FUZZ_CHECK(record.wholeSFRCalculation == whole);
  TOLP_FUZZ_CHECK(record.actionRules.size() == actions.size());
  return 0;
}
