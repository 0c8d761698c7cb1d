// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/EventBoard.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using NSCam::ATMsEventMgr;

// Tests a string board that components write and read by key through the ATMsEventMgr singleton,
// while the hostplatform calls seed it, list its stores and empty it. The board is shared by the
// whole process, so the fixture clears it both before and after a test. Seeded values are readable
// like stored ones but stay out of the store log.
class EventBoardTest : public ::testing::Test {
 protected:
  EventBoardTest() { hostplatform::clearEvents(); }
  ~EventBoardTest() override { hostplatform::clearEvents(); }
};

TEST_F(EventBoardTest, ReadLeavesTheOutputAloneForAnUnknownKey) {
  std::string out = "untouched";
  EXPECT_FALSE(ATMsEventMgr::getInstance().read("APP_TYPE", out));
  EXPECT_EQ(out, "untouched");

  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  EXPECT_TRUE(ATMsEventMgr::getInstance().read("APP_TYPE", out));
  EXPECT_EQ(out, "zeluCamera");

  // An empty string is a real value: the read still succeeds and overwrites the output, unlike a
  // read of an unknown key.
  ATMsEventMgr::getInstance().store("APP_TYPE", "");
  EXPECT_TRUE(ATMsEventMgr::getInstance().read("APP_TYPE", out));
  EXPECT_EQ(out, "");
}

TEST_F(EventBoardTest, StoreLogKeepsTheLatestStoresOldestFirstAndCountsThemAll) {
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");  // another component's value: not logged
  for (int i = 0; i < 5000; ++i) ATMsEventMgr::getInstance().store("MTK_FPS", std::to_string(i));
  ATMsEventMgr::getInstance().store("MTK_FPS", "4999");  // an unchanged value is a store too
  const auto stores = hostplatform::eventStores();
  ASSERT_EQ(stores.size(), 4096u);
  EXPECT_EQ(hostplatform::eventStoreCount(), 5001u);
  // 5001 stores were made and 4096 are kept, so the oldest 905 (values 0 to 904) are gone and 905
  // is now in front.
  EXPECT_EQ(stores.front().value, "905");
  EXPECT_EQ(stores[stores.size() - 2].value, "4999");
  EXPECT_EQ(stores.back().value, "4999");
  hostplatform::clearEvents();
  EXPECT_TRUE(hostplatform::eventStores().empty());
  EXPECT_EQ(hostplatform::eventStoreCount(), 0u);
}

TEST_F(EventBoardTest, ConcurrentWritersAndReadersSeeWholeValues) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 2000;
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([w] {
      const std::string own = "KEY_" + std::to_string(w);
      for (int i = 0; i < kRounds; ++i) {
        ATMsEventMgr::getInstance().store(own, std::to_string(i));
        // The writers share this key, each storing 64 copies of its own letter. A value mixed from
        // two stores would show a second letter or another length.
        ATMsEventMgr::getInstance().store("MTK_FPS", std::string(64, static_cast<char>('a' + w)));
      }
    });
  }
  for (int r = 0; r < 2; ++r) {
    threads.emplace_back([&bad] {
      for (int i = 0; i < kRounds; ++i) {
        std::string v;
        // A read that comes before the first store returns false, which is not counted as an
        // error.
        if (ATMsEventMgr::getInstance().read("MTK_FPS", v) &&
            (v.size() != 64 || v.find_first_not_of(v[0]) != std::string::npos))
          bad = true;
      }
    });
  }
  for (auto& t : threads) t.join();

  EXPECT_FALSE(bad) << "a reader saw a torn value";
  const auto board = hostplatform::eventSnapshot();
  // Only one thread writes a given KEY_ entry, so it must end at 1999 however the threads were
  // scheduled.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(board.at("KEY_" + std::to_string(w)), std::to_string(kRounds - 1));
}

}  // namespace
