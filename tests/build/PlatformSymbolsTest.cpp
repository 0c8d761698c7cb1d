// SPDX-License-Identifier: Apache-2.0
// The plug-in links on a device only if every symbol it takes from the
// stand-ins' library is one of the platform interfaces that the device's
// libraries offer (tests/build/platform-interfaces.txt). A call into the
// stand-ins' control API or their helpers would link here and fail there.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "DynamicSymbols.h"

namespace {

using tolp::test::demangle;
using tolp::test::dynamicSymbols;
using tolp::test::SymbolKind;

const std::string kAllowedList = std::string(TOLP_SOURCE_DIR) + "/tests/build/platform-interfaces.txt";

std::vector<std::string> allowedPatterns() {
  std::vector<std::string> out;
  std::ifstream in(kAllowedList);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

// The entity a special symbol belongs to ("vtable for X" -> "X").
std::string entityOf(std::string name) {
  for (const char* prefix : {"vtable for ", "typeinfo name for ", "typeinfo for ", "VTT for ", "guard variable for ",
                             "non-virtual thunk to ", "virtual thunk to "}) {
    const std::string p(prefix);
    if (name.compare(0, p.size(), p) == 0) return name.substr(p.size());
  }
  return name;
}

bool allowed(const std::vector<std::string>& patterns, const std::string& mangled) {
  const std::string name = entityOf(demangle(mangled));
  for (const std::string& p : patterns)
    if (fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
  return false;
}

class PlatformSymbolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    patterns = allowedPatterns();
    ASSERT_FALSE(patterns.empty()) << "cannot read " << kAllowedList;
    standIns = dynamicSymbols(TOLP_HOSTPLATFORM_SO, SymbolKind::Defined);
    ASSERT_FALSE(standIns.empty()) << "cannot read the symbols of " << TOLP_HOSTPLATFORM_SO;
  }
  std::vector<std::string> patterns;
  std::set<std::string> standIns;
};

TEST_F(PlatformSymbolsTest, PluginTakesOnlyPlatformInterfacesFromTheStandIns) {
  const std::set<std::string> needed = dynamicSymbols(TOLP_PLUGIN_SO, SymbolKind::Undefined);
  ASSERT_FALSE(needed.empty()) << "cannot read the symbols of " << TOLP_PLUGIN_SO;
  size_t fromStandIns = 0;
  for (const std::string& s : needed) {
    if (!standIns.count(s)) continue;  // the C/C++ runtime and the other libraries
    ++fromStandIns;
    EXPECT_TRUE(allowed(patterns, s)) << "not a platform interface: " << demangle(s);
  }
  EXPECT_GT(fromStandIns, 0u) << "the plug-in should use some platform interfaces";
}

// The list itself must not let the stand-ins' own API through.
TEST_F(PlatformSymbolsTest, ListAdmitsNoneOfTheStandInsOwnApi) {
  size_t hostOnly = 0;
  for (const std::string& s : standIns) {
    const std::string name = entityOf(demangle(s));
    if (name.rfind("hostplatform::", 0) != 0 && name.rfind("devfs::", 0) != 0) continue;
    ++hostOnly;
    EXPECT_FALSE(allowed(patterns, s)) << "host-only symbol allowed: " << name;
  }
  EXPECT_GT(hostOnly, 0u);
}

}  // namespace
