// SPDX-License-Identifier: Apache-2.0
// The fold multi-camera decision, row by row of its configuration and
// request tables. M (master front) is sensor 2, A (auxiliary main) sensor 5.
#include <gtest/gtest.h>

#include "TolpFoldRules.h"

namespace tolp {
namespace {

using Pairs = std::vector<std::pair<int32_t, int32_t>>;
using Active = std::unordered_map<uint32_t, int32_t>;

// Feeds decideFoldMaster one row at a time and compares its whole decision, without plug-in,
// provider or metadata. The last master goes in as a field and comes back in the result, so rows
// are independent of each other. One table covers the configuration case, where no sensor
// readiness is awaited, the other the request case, where a switch can wait for the target sensor.
// Many rows start from last master 9, which is neither sensor, so a kept value can be told from a
// chosen one.
constexpr int32_t M = 2, A = 5;

// One case: the fields up to lastBefore are inputs, apart from the name, and the rest are expected
// results. Pairs is a vector, so the order of the status entries is checked too.
struct Row {
  const char* name;
  bool configuration;
  int32_t state;
  std::vector<int32_t> ids;
  Active active;
  int32_t lastBefore;
  int32_t master;
  int32_t lastAfter;
  Pairs status;
  bool writeSwitch;
  bool unknownState;
};

void check(const Row& r) {
  SCOPED_TRACE(r.name);
  Active active = r.active;
  FoldInput in;
  in.configuration = r.configuration;
  in.deviceState = r.state;
  in.configuredIds = &r.ids;
  in.masterFront = M;
  in.auxMainFront = A;
  in.lastMaster = r.lastBefore;
  in.sensorActive = &active;
  const FoldDecision d = decideFoldMaster(in);
  EXPECT_EQ(d.master, r.master);
  EXPECT_EQ(d.lastMaster, r.lastAfter);
  EXPECT_EQ(Pairs(d.status.begin(), d.status.end()), r.status);
  EXPECT_EQ(d.writeSwitchState, r.writeSwitch);
  EXPECT_EQ(d.unknownDeviceState, r.unknownState);
  EXPECT_EQ(active.size(), r.active.size()) << "a lookup must not grow the map";
}

TEST(FoldRulesTest, ConfigurationTable) {
  // A single configured id becomes master whatever the posture, 0 or 4. With two ids or none,
  // posture 0 picks M and 4 picks A. Any other posture gives M, even when 5 is the only id, and
  // sets the unknown flag.
  const Row rows[] = {
      {"0, two ids", true, 0, {2, 5}, {}, 9, M, M, {{M, 0}, {A, 1}}, false, false},
      {"0, one id = A", true, 0, {5}, {}, 9, 5, 5, {{M, 1}, {A, 0}}, false, false},
      {"0, one id != A", true, 0, {2}, {}, 9, 2, 2, {{M, 0}, {A, 1}}, false, false},
      {"0, none", true, 0, {}, {}, 9, M, M, {{M, 0}, {A, 1}}, false, false},
      {"4, two ids", true, 4, {2, 5}, {}, 9, A, A, {{M, 1}, {A, 0}}, false, false},
      {"4, one id = M", true, 4, {2}, {}, 9, 2, 2, {{A, 1}, {M, 0}}, false, false},
      {"4, one id != M", true, 4, {5}, {}, 9, 5, 5, {{A, 0}, {M, 1}}, false, false},
      {"4, none", true, 4, {}, {}, 9, A, A, {{A, 0}, {M, 1}}, false, false},
      {"other state", true, 3, {2, 5}, {}, 9, M, M, {{M, 0}, {A, 1}}, false, true},
      {"other state, one id", true, -1, {5}, {}, 9, M, M, {{M, 0}, {A, 1}}, false, true},
  };
  for (const Row& r : rows) check(r);
}

TEST(FoldRulesTest, RequestTable) {
  // A single id is again taken at once, even if reported as 0. With two ids or none, the posture's
  // target must be reported as 1 or 5. For posture 4 with last master 2, a report of 1 for sensor
  // 5 makes 5 the master and turns 2 to status 1; a report of 0 keeps 2 and gives both status 0.
  // The switch flag is set in both cases and stays off once the target is already master. An
  // unknown posture keeps the last master.
  const Row rows[] = {
      {"0, one id = A", false, 0, {5}, {}, 9, 5, 5, {{M, 1}, {A, 0}}, false, false},
      {"0, one id != A", false, 0, {2}, {{2, 0}}, 9, 2, 2, {{M, 0}, {A, 1}}, false, false},
      {"0, two ids, nothing reported", false, 0, {2, 5}, {}, 9, 9, 9, {{M, 0}, {A, 0}}, true, false},
      {"0, two ids, M ready (1)", false, 0, {2, 5}, {{2, 1}}, 9, M, M, {{M, 0}, {A, 1}}, true, false},
      {"0, two ids, M ready (5), already master", false, 0, {2, 5}, {{2, 5}}, M, M, M, {{M, 0}, {A, 1}}, false, false},
      {"0, two ids, M not reported", false, 0, {2, 5}, {{5, 1}}, 9, 9, 9, {{M, 0}, {A, 0}}, true, false},
      {"0, two ids, M not ready", false, 0, {2, 5}, {{2, 0}}, 9, 9, 9, {{M, 0}, {A, 0}}, true, false},
      {"0, none, M ready", false, 0, {}, {{2, 1}}, 5, M, M, {{M, 0}, {A, 1}}, true, false},
      {"4, one id = M", false, 4, {2}, {}, 9, 2, 2, {{M, 0}, {A, 1}}, false, false},
      {"4, one id != M", false, 4, {5}, {}, 9, 5, 5, {{M, 1}, {A, 0}}, false, false},
      {"4, two ids, nothing reported", false, 4, {2, 5}, {}, 9, 9, 9, {{A, 0}, {M, 0}}, true, false},
      {"4, two ids, A ready (1)", false, 4, {2, 5}, {{5, 1}}, M, A, A, {{A, 0}, {M, 1}}, true, false},
      {"4, two ids, A ready (5), already master", false, 4, {2, 5}, {{5, 5}}, A, A, A, {{A, 0}, {M, 1}}, false, false},
      {"4, two ids, A not ready", false, 4, {2, 5}, {{5, 0}}, M, M, M, {{A, 0}, {M, 0}}, true, false},
      {"4, two ids, A not reported", false, 4, {2, 5}, {{2, 1}}, M, M, M, {{A, 0}, {M, 0}}, true, false},
      {"4, none, A ready", false, 4, {}, {{5, 1}}, M, A, A, {{A, 0}, {M, 1}}, true, false},
      {"other state", false, 2, {2, 5}, {{5, 1}}, 9, 9, 9, {{M, 0}, {A, 0}}, false, true},
      {"other state, one id", false, 7, {5}, {}, 9, 9, 9, {{M, 0}, {A, 0}}, false, true},
  };
  for (const Row& r : rows) check(r);
}

// A sensor already in the status map keeps its first status.
TEST(FoldRulesTest, AnIdIsInsertedOnce) {
  const std::vector<int32_t> ids{4, 7};
  FoldInput in;
  in.configuration = true;
  in.configuredIds = &ids;
  in.masterFront = 3;
  in.auxMainFront = 3;
  const FoldDecision d = decideFoldMaster(in);
  EXPECT_EQ(Pairs(d.status.begin(), d.status.end()), (Pairs{{3, 0}}));
}

}  // namespace
}  // namespace tolp
