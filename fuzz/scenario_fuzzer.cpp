// SPDX-License-Identifier: Apache-2.0
// The replay tool's scenario reader on any text: it reads a scenario or
// refuses it with a ScenarioError, and nothing else (no crash, no other
// exception, no undefined behaviour on the way).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    tolphost::parseScenario(text, "fuzz.json");
  } catch (const tolphost::ScenarioError&) {
  }
  return 0;
}
