// SPDX-License-Identifier: Apache-2.0
// A temporary folder that cannot be made is named, with the reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "TempFolder.h"

namespace tolphost {
namespace {

// Makes two folders from the same arguments to show that each call gives a new one, then forces a
// failure and checks the whole error text.
TEST(TempFolder, MadeFreshOrNamedWithTheReason) {
  const std::string base = testing::TempDir();
  const std::string made = makeTempFolder(base, "tolp-host-test", "the device copy");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  const std::string second = makeTempFolder(base, "tolp-host-test", "the device copy");
  EXPECT_NE(made, second);
  std::filesystem::remove_all(second);
  try {
    // The first folder is new and empty, so nothing called "missing" can exist inside it and
    // creation must fail.
    makeTempFolder(made + "/missing/", "tolp-host", "the device copy");
    FAIL() << "made a folder in a missing one";
  } catch (const std::runtime_error& e) {
    // The X's stay unfilled in the message, which keeps the full text predictable.
    EXPECT_EQ(std::string(e.what()), made +
                                         "/missing/tolp-host-XXXXXX: cannot create a temporary folder for the "
                                         "device copy: No such file or directory");
  }
  // Removed last because the failing path is built on it.
  std::filesystem::remove_all(made);
}

}  // namespace
}  // namespace tolphost
