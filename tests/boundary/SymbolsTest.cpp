// SPDX-License-Identifier: Apache-2.0
// The library exports exactly the host's entry points.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "DynamicSymbols.h"

namespace {

// Compares the demangled names the built plug-in defines with a fixed list, in both directions, so
// a lost entry point and a leaked one each fail the test. Because the names are gathered in a set,
// mangled variants that demangle to the same text, such as those of one destructor, count as a
// single entry.
std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> out;
  for (const std::string& s : tolp::test::dynamicSymbols(library, tolp::test::SymbolKind::Defined))
    out.insert(tolp::test::demangle(s));
  return out;
}

TEST(SymbolsTest, ExportsExactlyTheHostInterface) {
  // Each entry must match the demangler's text character for character, parameter types included,
  // so changing a signature means changing its line here too.
  const std::set<std::string> expected = {
      "createTolpPlatformObj",
      "destroyTolpPlatformObj",
      "tolp::createIns()",
      "tolp::TolpPlatform::~TolpPlatform()",
      "tolp::TolpPlatform::registerCB(tolp::RegisterInfo&)",
      "tolp::TolpPlatform::notify()",
      "tolp::TolpPlatform::init(tolp::InitParam&)",
      "tolp::TolpPlatform::open(tolp::OpenParam&)",
      "tolp::TolpPlatform::config(tolp::ConfigParam&)",
      "tolp::TolpPlatform::request(tolp::RequestParam&)",
      "tolp::TolpPlatform::result(tolp::ResultParam&)",
      "tolp::TolpPlatform::flush(tolp::FlushParam&)",
      "tolp::TolpPlatform::close(tolp::CloseParam&)",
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
  // An unreadable library would otherwise report each expected name as missing and hide the real
  // cause.
  ASSERT_FALSE(actual.empty()) << "could not read the symbol table of " << TOLP_PLUGIN_SO;
  for (const auto& s : expected) EXPECT_EQ(actual.count(s), 1u) << "missing: " << s;
  // Checking name by name, rather than comparing the sets whole, puts the offending symbol in the
  // failure message.
  for (const auto& s : actual) EXPECT_EQ(expected.count(s), 1u) << "extra: " << s;
}

}  // namespace
