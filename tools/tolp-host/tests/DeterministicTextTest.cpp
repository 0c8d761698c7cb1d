// SPDX-License-Identifier: Apache-2.0
// The deterministic form of log lines (--no-timing): what changes from run
// to run or from edit to edit is masked, what tells the line apart stays.
#include <gtest/gtest.h>

#include "Session.h"

namespace tolphost {
namespace {

TEST(DeterministicLogText, MasksLinesAndAddressesOnly) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      // The checkout's part of the path goes, the line number is masked,
      // the function and the path in the tree stay.
      {"[f] cannot get multiType! (getZeluFocalLength){#70:/home/u/src/tolpintf/platform/X.cpp}",
       "[f] cannot get multiType! (getZeluFocalLength){#(line):tolpintf/platform/X.cpp}"},
      {"[f] x (f){#1234:tolpintf/a.cpp}", "[f] x (f){#(line):tolpintf/a.cpp}"},
      // Only the closing location counts; a "{#" in the message stays.
      {"[f] map {#7:a} (f){#9:tolpintf/b.cpp}", "[f] map {#7:a} (f){#(line):tolpintf/b.cpp}"},
      // Not a location: nothing is masked.
      {"[f] (f){#abc:tolpintf/b.cpp}", "[f] (f){#abc:tolpintf/b.cpp}"},
      {"[f] (f){#:tolpintf/b.cpp}", "[f] (f){#:tolpintf/b.cpp}"},
      {"[f] ratio 2 line 116", "[f] ratio 2 line 116"},
      // Addresses go, tag values stay.
      {"[f] buffer 0x7ffd1234abcd tag 0x90030172", "[f] buffer 0x(address) tag 0x90030172"},
  };
  for (const auto& c : cases) EXPECT_EQ(deterministicLogText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace tolphost
