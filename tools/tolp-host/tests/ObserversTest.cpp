// SPDX-License-Identifier: Apache-2.0
// Side effects seen through the stand-ins: only what happened between mark
// and collect is reported.
#include <gtest/gtest.h>

#include <cutils/properties.h>
#include <hostplatform/CallTag.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/EventBoard.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "DeviceTree.h"
#include "Observers.h"

namespace tolphost {
namespace {

namespace fs = std::filesystem;

// Real side effects are made against a temporary device root: properties set, events stored, files
// written, renamed and removed. The text lines the observers return for them are then compared.
// The usual path is mark(), act, collect(), so a test must mark before it acts. ObserversTest
// covers the combined view with the root folder installed through setDeviceRoot, while
// FileObserverTest covers files alone on copies of a small pristine tree. The last test uses
// collectByCall() and take() instead, which sort effects by the tag a thread sets before it acts.
class ObserversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tolp-host-observers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    hostplatform::setDeviceRoot(root.string());
  }
  // The device root is set outside the fixture object and would outlive it, so it is reset before
  // the folder it names is deleted.
  void TearDown() override {
    hostplatform::resetDeviceRoot();
    fs::remove_all(root);
  }
  // The leading slash is dropped because joining a std::filesystem path with an absolute one
  // discards the left side: "/proc/x" must become root/"proc/x", not the host's own /proc/x. An
  // existing file is truncated, and the temporary stream closes at the end of its statement, so
  // the text is in the file before the caller goes on.
  void writeFile(const std::string& devicePath, const std::string& text) {
    const fs::path p = root / devicePath.substr(1);
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Compares whole lines. A line whose tail is not known in advance needs a prefix test instead,
  // as done for map0.raw below.
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  fs::path root;
};

TEST_F(ObserversTest, ReportsOnlyWhatHappenedSinceTheMark) {
  property_set("persist.tolphost.before", "1");
  // Written before the mark, so the first collect() must not list it, but its content has to be
  // remembered: the second round expects it back as (was "0").
  writeFile("/proc/zelu_idpa/misc_dev/camera", "0");
  Observers obs(root.string());
  obs.mark();
  property_set("persist.tolphost.during", "5");
  NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_KEY", "on");
  hostplatform::seedEvent("TOLPHOST_OTHER", "1");  // another component's value is not the plug-in's store
  // A hundred 0x01 bytes are not printable, so the line shows a length and hex bytes, "bytes[100]
  // 01 01", where "on" or "5" would be quoted as text.
  writeFile("/data/vendor/aisaCapmap/map0.raw", std::string(100, '\x01'));
  const std::vector<std::string> effects = obs.collect();
  EXPECT_TRUE(has(effects, "property_set persist.tolphost.during = \"5\" -> 0")) << testing::PrintToString(effects);
  EXPECT_TRUE(has(effects, "event store TOLPHOST_KEY = \"on\""));
  for (const std::string& e : effects) EXPECT_EQ(e.find("TOLPHOST_OTHER"), std::string::npos);
  // rfind(text, 0) == 0 is a prefix test, which leaves the rest of the dump open. Counting the
  // matches also proves that the file is listed exactly once.
  EXPECT_EQ(std::count_if(effects.begin(), effects.end(),
                          [](const std::string& e) {
                            return e.rfind("file created /data/vendor/aisaCapmap/map0.raw: bytes[100] 01 01", 0) == 0;
                          }),
            1);
  for (const std::string& e : effects) {
    EXPECT_EQ(e.find("persist.tolphost.before"), std::string::npos);
    EXPECT_EQ(e.find("/proc/"), std::string::npos);
  }

  // A second mark on the same object opens a new window. The property set in the first one must
  // not come back, while the files of the first one now serve as the earlier state.
  obs.mark();
  writeFile("/proc/zelu_idpa/misc_dev/camera", "1\n");
  NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_KEY", "on");
  fs::remove(root / "data/vendor/aisaCapmap/map0.raw");
  const std::vector<std::string> next = obs.collect();
  // The node was written as "1\n" but is shown as "1": the final newline is left out of the quoted
  // text.
  EXPECT_TRUE(has(next, "file written /proc/zelu_idpa/misc_dev/camera: \"1\" (was \"0\")"))
      << testing::PrintToString(next);
  EXPECT_TRUE(has(next, "event store TOLPHOST_KEY = \"on\"")) << "a store of an unchanged value is seen too";
  EXPECT_TRUE(has(next, "file removed /data/vendor/aisaCapmap/map0.raw"));
  EXPECT_FALSE(has(next, "property_set persist.tolphost.during = \"5\" -> 0"));
}

TEST_F(ObserversTest, FullLogsStillReportEachEntryAndAWrapIsCounted) {
  // Logs kept to their latest 4096 entries, already full: each look reports
  // what was added since the last one; when more was added in between than
  // the log keeps, the dropped entries are counted, not silently missed.
  struct Log {
    const char* name;
    std::function<void(int)> add;
    std::string line;  // of add(-1)
  };
  const std::vector<Log> logs = {
      {"event store", [](int i) { NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_FILL", std::to_string(i)); },
       "event store TOLPHOST_FILL = \"-1\""},
      {"property_set", [](int i) { property_set("persist.tolphost.fill", std::to_string(i).c_str()); },
       "property_set persist.tolphost.fill = \"-1\" -> 0"},
  };
  // Each log gets its own Observers, and the expected vectors are compared whole, so a line from
  // the other log would fail the test too.
  for (const Log& log : logs) {
    SCOPED_TRACE(log.name);
    Observers obs(root.string());
    // 5000 is more than the 4096 entries kept, so the log is full before the mark. From here on
    // its size no longer grows, and new entries can't be found by comparing sizes.
    for (int i = 0; i < 5000; ++i) log.add(i);
    obs.mark();
    // There is no mark() between the rounds, so collect() itself has to move the starting point.
    // Otherwise the second round would return the line twice.
    for (int round = 0; round < 2; ++round) {
      log.add(-1);
      EXPECT_EQ(obs.collect(), std::vector<std::string>{log.line});
    }
    // 4103 entries go into a log that keeps 4096, so 7 are lost. The result is one line for the
    // loss, placed first, and the 4096 kept entries: 4097 lines.
    for (int i = 0; i < 4096 + 7; ++i) log.add(i);
    const std::vector<std::string> wrapped = obs.collect();
    ASSERT_EQ(wrapped.size(), 4097u);
    EXPECT_EQ(wrapped.front(), lostEntriesLine(7, log.name));
  }
}

// Files written below the device: the same lines whether the tree is walked
// after every call, watched, or watched with the pristine folder it was
// copied from as the record of what was there before.
class FileObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolp-host-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    base = tmpl;
    // The steps of the next test change a.xml, delete gone.txt and append to lib.so. None of them
    // touches odm/etc.txt, which lies beside the folder etc, so a line about it would break the
    // count of effects.
    fs::create_directories(base / "pristine/odm/etc/camera");
    std::ofstream(base / "pristine/odm/etc/camera/a.xml") << "<a/>";
    std::ofstream(base / "pristine/odm/etc/camera/gone.txt") << "old";
    std::ofstream(base / "pristine/odm/etc/lib.so") << std::string(70000, 'L');
    std::ofstream(base / "pristine/odm/etc.txt") << "beside";
  }
  void TearDown() override { fs::remove_all(base); }
  // Static, because the step lambdas capture nothing and so have no fixture object to call it on.
  static void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  fs::path base;
};

TEST_F(FileObserverTest, WalkWatchAndPristineBaselineReportAlike) {
  // The effects are prefixes of the expected lines, in the order collect() returns them. An empty
  // list means that the step must go unreported.
  struct Step {
    const char* what;
    std::function<void(const fs::path&)> act;
    std::vector<std::string> effects;
  };
  // The steps build on each other, so their order matters. The rename expects "2" in a.txt from
  // the third step, and the folder move lists only a.xml because gone.txt was deleted before it. A
  // rename appears as one file created and one removed. The link to /dev/zero must give no line;
  // reading through it would never reach an end. The last step writes into the moved folder, so a
  // watch has to follow the folder to its new name.
  const std::vector<Step> steps = {
      {"a new file", [](const fs::path& r) { write(r / "data/a.txt", "1"); }, {"file created /data/a.txt: \"1\""}},
      {"the same content again", [](const fs::path& r) { write(r / "data/a.txt", "1"); }, {}},
      {"new content",
       [](const fs::path& r) { write(r / "data/a.txt", "2\n"); },
       {"file written /data/a.txt: \"2\" (was \"1\")"}},
      {"a file of the device changed",
       [](const fs::path& r) { write(r / "odm/etc/camera/a.xml", "<b/>"); },
       {"file written /odm/etc/camera/a.xml: \"<b/>\" (was \"<a/>\")"}},
      {"a large file appended to",
       [](const fs::path& r) { std::ofstream(r / "odm/etc/lib.so", std::ios::app) << "x"; },
       {"file written /odm/etc/lib.so: bytes[70001] 4c 4c 4c 4c 4c 4c 4c 4c ... (fnv "}},
      {"files in new folders",
       [](const fs::path& r) { write(r / "new/deep/b.bin", std::string(3, '\0')); },
       {"file created /new/deep/b.bin: bytes[3] 00 00 00"}},
      {"a file renamed",
       [](const fs::path& r) { fs::rename(r / "data/a.txt", r / "data/c.txt"); },
       {"file created /data/c.txt: \"2\"", "file removed /data/a.txt"}},
      {"a folder removed", [](const fs::path& r) { fs::remove_all(r / "new"); }, {"file removed /new/deep/b.bin"}},
      {"a link made", [](const fs::path& r) { fs::create_symlink("/dev/zero", r / "data/zero"); }, {}},
      {"a file of the device removed",
       [](const fs::path& r) { fs::remove(r / "odm/etc/camera/gone.txt"); },
       {"file removed /odm/etc/camera/gone.txt"}},
      {"a folder moved",
       [](const fs::path& r) { fs::rename(r / "odm/etc/camera", r / "odm/etc/cam"); },
       {"file created /odm/etc/cam/a.xml: \"<b/>\"", "file removed /odm/etc/camera/a.xml"}},
      {"a file in the moved folder",
       [](const fs::path& r) { write(r / "odm/etc/cam/d.txt", "d"); },
       {"file created /odm/etc/cam/d.txt: \"d\""}},
  };
  const struct {
    const char* mode;
    bool watch, pristine;
  } modes[] = {{"walk", false, false}, {"watch", true, false}, {"watch, pristine", true, true}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    // A separate copy for each mode, named "copy-", "copy-w" and "copy-wp", since the steps leave
    // the tree changed.
    const fs::path root = base / (std::string("copy-") + (m.watch ? "w" : "") + (m.pristine ? "p" : ""));
    copyDeviceTree((base / "pristine").string(), root.string());
    FileObserver files(root.string(), m.pristine ? (base / "pristine").string() : "", m.watch);
    // Without this check, a watch that could not be set up might go unnoticed and the mode would
    // no longer test what its name says.
    EXPECT_EQ(files.watching(), m.watch);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      files.mark();
      step.act(root);
      std::vector<std::string> effects;
      files.collect(effects);
      // The sizes must agree before the loop below indexes both lists. Stopping here also avoids
      // follow-on failures, as later steps need the state this one leaves.
      ASSERT_EQ(effects.size(), step.effects.size()) << testing::PrintToString(effects);
      // Prefixes are enough because the line for the large file goes on with a hash after "(fnv ".
      // There 'L' is 4c, and 70001 is the original 70000 bytes plus the appended x.
      for (size_t i = 0; i < effects.size(); ++i) EXPECT_EQ(effects[i].rfind(step.effects[i], 0), 0u) << effects[i];
    }
  }
}

TEST_F(FileObserverTest, LostEventsFallBackToOneWalk) {
  // More events than the kernel queues: the watch says so, one walk finds
  // every file, and the watch goes on after it.
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  size_t limit = 0;
  // The test has to create more than half as many files as the queue holds events, so an
  // unreadable or very large limit skips it.
  if (!(limitFile >> limit) || limit > 100000) GTEST_SKIP() << "inotify queue limit unknown or too large";
  const fs::path root = base / "copy";
  copyDeviceTree((base / "pristine").string(), root.string());
  FileObserver files(root.string(), (base / "pristine").string(), true);
  ASSERT_TRUE(files.watching());
  files.mark();
  // With a limit of 16384 this makes 8193 files. At three events each that is 24579, and even two
  // events a file would overflow the queue with 16386.
  const size_t n = limit / 2 + 1;  // three events a file: created, written, closed
  for (size_t i = 0; i < n; ++i) write(root / "data" / ("f" + std::to_string(i)), "x");
  std::vector<std::string> effects;
  files.collect(effects);
  EXPECT_EQ(effects.size(), n);
  EXPECT_TRUE(files.watching());
  // A second round after the overflow: one line for the new file alone shows that the files found
  // by the walk became part of the known state.
  files.mark();
  write(root / "data/after", "y");
  effects.clear();
  files.collect(effects);
  EXPECT_EQ(effects, std::vector<std::string>{"file created /data/after: \"y\""});
}

TEST_F(ObserversTest, CallsSideBySideEachGetTheirOwnEffects) {
  // Two threads, each making one tagged call, collected while both are on:
  // each call gets its own lines in the order collect() lists them, the
  // files it wrote through open() and write() among them (one line per
  // path, however many writes); a file written otherwise (no thread known)
  // is left for the end, under tag 0.
  Observers obs(root.string());
  obs.mark();
  EffectsByCall effects;
  // The property is set between two stores, yet the expected lists begin with the property line.
  // Lines are grouped by kind, and only within a kind does the order of the calls show.
  const auto call = [&](uint64_t tag, const std::string& name) {
    hostplatform::setCallTag(tag);
    NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_" + name, "1");
    property_set(("persist.tolphost." + name).c_str(), "1");
    NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_" + name, "2");
    fs::create_directories(root / "data");
    const int fd = ::open((root / "data" / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Two writes, "on" and "\n", end as one line showing "on", the content of the file as a whole
    // and not of a single write.
    for (const char* part : {"on", "\n"}) EXPECT_GT(::write(fd, part, std::strlen(part)), 0);
    ::close(fd);
    hostplatform::setCallTag(0);
  };
  std::thread a(call, 1, "A");
  a.join();
  writeFile("/proc/zelu_idpa/misc_dev/camera", "5");
  obs.collectByCall(effects, false);  // while B has not run yet
  std::thread b(call, 2, "B");
  b.join();
  obs.collectByCall(effects, false);
  EXPECT_EQ(Observers::take(effects, 1),
            (std::vector<std::string>{"property_set persist.tolphost.A = \"1\" -> 0", "event store TOLPHOST_A = \"1\"",
                                      "event store TOLPHOST_A = \"2\"", "file created /data/A: \"on\""}));
  EXPECT_EQ(Observers::take(effects, 2),
            (std::vector<std::string>{"property_set persist.tolphost.B = \"1\" -> 0", "event store TOLPHOST_B = \"1\"",
                                      "event store TOLPHOST_B = \"2\"", "file created /data/B: \"on\""}));
  // The camera node was written by the main thread through a stream. As long as collectByCall()
  // gets false it is held back, so nothing is listed under tag 0 yet; the call with true hands it
  // out.
  EXPECT_TRUE(Observers::take(effects, 0).empty());
  obs.collectByCall(effects, true);
  EXPECT_EQ(Observers::take(effects, 0),
            std::vector<std::string>{"file created /proc/zelu_idpa/misc_dev/camera: \"5\""});
}

}  // namespace
}  // namespace tolphost
