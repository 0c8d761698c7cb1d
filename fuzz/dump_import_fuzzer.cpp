// SPDX-License-Identifier: Apache-2.0
// The dump importer on any text: it imports or refuses with a DumpError,
// and whatever it imports is a scenario the replay tool reads.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DumpParser.h"
#include "Import.h"
#include "Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  tolphost::Dump dump;
  try {
    dump = tolphost::parseDump(text);
  } catch (const tolphost::DumpError&) {
    return 0;
  }
  std::string scenario;
  try {
    std::vector<std::string> warnings;
    tolphost::importedList(dump);
    scenario = tolphost::importedScenario(dump, "fuzz.txt", warnings);
  } catch (const tolphost::DumpError&) {
    return 0;  // read, but not importable (a log over too many frames)
  }
  try {
    tolphost::parseScenario(scenario, "imported.json");
  } catch (const tolphost::ScenarioError& e) {
    std::fprintf(stderr, "an imported scenario is refused: %s\n", e.what());
    std::abort();
  }
  return 0;
}
