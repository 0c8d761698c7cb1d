// The library exports exactly the host's entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> out;
  const std::string cmd = "nm -D --defined-only -C '" + library + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[4096];
  while (std::fgets(line, sizeof(line), p)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // "<address> <kind> <name>"
    const size_t first = s.find(' ');
    const size_t second = first == std::string::npos ? first : s.find(' ', first + 1);
    if (second != std::string::npos) out.insert(s.substr(second + 1));
  }
  pclose(p);
  return out;
}

TEST(SymbolsTest, ExportsExactlyTheHostInterface) {
  const std::set<std::string> expected = {
      "createTolpPlatformObj",
      "destroyTolpPlatformObj",
      "tolp::createIns()",
      "tolp::PlatformPFN::registerCB(tolp::RegisterInfo&)",
      "tolp::TolpRtParams::setSensorSwitchstate(bool)",
      "tolp::TolpRtParams::getSFRData(tolp::RequestParam&)",
      "tolp::TolpRtParams::getCCTlux()",
      "tolp::TolpRtParams::zeluCameraFlush()",
      "tolp::TolpPostProc::InsertToHalmetaMap(NSCam::IMetadata)",
      "tolp::TolpPostProc::GetHalmetaByIndex(unsigned int)",
      "tolp::TolpPostProc::halmetaMap",
      "tolp::TolpPostProc::halmetaIdx",
      "vtable for tolp::TolpPlatform",
      "typeinfo for tolp::TolpPlatform",
      "typeinfo name for tolp::TolpPlatform",
  };
  const std::set<std::string> actual = definedDynamicSymbols(TOLP_PLUGIN_SO);
  ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << TOLP_PLUGIN_SO;
  for (const auto& s : expected) EXPECT_EQ(actual.count(s), 1u) << "missing: " << s;
  for (const auto& s : actual) EXPECT_EQ(expected.count(s), 1u) << "extra: " << s;
}

}  // namespace
