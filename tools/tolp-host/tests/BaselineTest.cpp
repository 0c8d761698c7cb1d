// SPDX-License-Identifier: Apache-2.0
// Build against build: what two calls at the same position are found to do
// differently, where two runs part, and the records a run streams read back.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "Baseline.h"

namespace tolphost {

bool operator==(const DifferenceItem& a, const DifferenceItem& b) {
  return a.kind == b.kind && a.what == b.what && a.baseline == b.baseline && a.tested == b.tested;
}
void PrintTo(const DifferenceItem& d, std::ostream* os) {
  *os << d.kind << " " << d.what << ": " << d.baseline.value_or("(none)") << " -> " << d.tested.value_or("(none)");
}

namespace {

CallRecord call(const std::string& where, uint32_t frame) {
  CallRecord r = makeRecord(where, "request", 7, "STAGE_REQUEST_META");
  r.frame = frame;
  r.args = {{"frame", std::to_string(frame)}};
  return r;
}

ObjectChange appChange(std::vector<Delta> deltas) { return {"app metadata", 3, 4, std::move(deltas)}; }

LogLine warning(const std::string& text) { return {5, "tolp", text, "", false}; }

struct ItemCase {
  const char* name;
  CallRecord baseline, tested;
  std::vector<DifferenceItem> want;
};

TEST(BaselineCompare, ItemsOfTwoCalls) {
  const CallRecord base = call("requests[0]", 100);
  std::vector<ItemCase> cases;
  const auto with = [&](auto edit) {
    CallRecord r = base;
    edit(r);
    return r;
  };
  cases.push_back({"same", base, base, {}});
  cases.push_back({"another value written",
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_ZOOM_DONE", "i32[1] 0", "i32[1] 1"}})};
                   }),
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_ZOOM_DONE", "i32[1] 0", "i32[1] 2"}})};
                   }),
                   {{"change", "app metadata: TAG_ZOOM_DONE", "i32[1] 1", "i32[1] 2"}}});
  cases.push_back({"only the new build writes, one build removes",
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_B", "i32[1] 5", ""}})};
                   }),
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_A", "", "i32[1] 1"}})};
                   }),
                   {{"change", "app metadata: TAG_B", "(removed)", "i32[1] 5 (unchanged)"},
                    {"change", "app metadata: TAG_A", "(not set)", "i32[1] 1"}}});
  cases.push_back({"the value handed in differs too",
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_A", "i32[1] 0", "i32[1] 1"}})};
                   }),
                   with([](CallRecord& r) {
                     r.changes = {appChange({{"TAG_A", "i32[1] 2", "i32[1] 1"}})};
                   }),
                   {{"change", "app metadata: TAG_A", "(i32[1] 0 -> i32[1] 1)", "(i32[1] 2 -> i32[1] 1)"}}});
  cases.push_back({"answers",
                   with([](CallRecord& r) {
                     r.answers = {{"fastAecEnabled", "false"}, {"pSFRData", "set"}};
                   }),
                   with([](CallRecord& r) {
                     r.answers = {{"fastAecEnabled", "true"}};
                   }),
                   {{"answer", "answer fastAecEnabled", "false", "true"}, {"answer", "answer pSFRData", "set", {}}}});
  cases.push_back({"effects: one replaced, one gained, the common ones left out",
                   with([](CallRecord& r) {
                     r.effects = {"a", "b", "c"};
                   }),
                   with([](CallRecord& r) {
                     r.effects = {"a", "B", "c", "d"};
                   }),
                   {{"effect", "effect", "b", "B"}, {"effect", "effect", {}, "d"}}});
  cases.push_back({"log lines",
                   with([](CallRecord& r) {
                     r.log = {warning("x"), warning("y")};
                   }),
                   with([](CallRecord& r) { r.log = {warning("y")}; }),
                   {{"log", "log", "W tolp    : x", {}}}});
  for (const ItemCase& c : cases) EXPECT_EQ(differencesOf(c.baseline, c.tested), c.want) << c.name;
}

TEST(BaselineCompare, RunsMatchedByPositionAndWhereTheyPart) {
  CallRecord changed = call("requests[1]", 101);
  changed.effects = {"provider set(27) = 1"};
  const std::vector<CallRecord> base = {call("requests[0]", 100), call("requests[1]", 101), call("requests[2]", 102)};
  const std::vector<CallRecord> tested = {call("requests[0]", 100), changed, call("requests[2]", 102)};

  Comparison same = compareRuns(base, base);
  EXPECT_EQ(same.compared, 3u);
  EXPECT_TRUE(same.differences.empty());
  EXPECT_EQ(same.parting, "");

  Comparison one = compareRuns(base, tested);
  ASSERT_EQ(one.differences.size(), 1u);
  EXPECT_EQ(one.differences[0].index, 1u);
  EXPECT_EQ(one.differences[0].where, "requests[1]");
  EXPECT_EQ(one.differences[0].frame, 101u);

  const std::vector<CallRecord> cut(tested.begin(), tested.begin() + 2);
  const Comparison shorter = compareRuns(base, cut);
  EXPECT_EQ(shorter.compared, 2u);
  EXPECT_EQ(shorter.differences.size(), 1u);
  EXPECT_EQ(shorter.parting,
            "the runs part after call 2 (request STAGE_REQUEST_META (7)  requests[1]  frame=101): the new run ended "
            "there, the baseline run played 1 more, from request STAGE_REQUEST_META (7)  requests[2]  frame=102");

  const std::vector<CallRecord> other = {call("requests[0]", 100), call("requests[5]", 105)};
  const Comparison parted = compareRuns(other, base);
  EXPECT_EQ(parted.compared, 1u);
  EXPECT_EQ(parted.parting,
            "the runs part at call 2: the baseline run played request STAGE_REQUEST_META (7)  requests[5]  frame=105, "
            "the new run request STAGE_REQUEST_META (7)  requests[1]  frame=101");
  // The same request of another iteration (--repeat) is another call.
  const std::vector<CallRecord> later = {call("requests[0]", 100), call("requests[1]", 201)};
  EXPECT_EQ(compareRuns(later, base).compared, 1u);
}

// What a run streams through the reporter reads back as the same calls; a
// line the run did not finish is not read.
TEST(BaselineCompare, StreamedRecordsReadBack) {
  char path[] = "/tmp/tolp-host-records-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  CallRecord r = call("requests[0]", 100);
  r.changes = {appChange({{"TAG_ZOOM_DONE", "i32[1] 0", "i32[1] 1"}, {"TAG_B", "i32[1] 5", ""}})};
  r.answers = {{"fastAecEnabled", "true"}};
  r.effects = {"file written /proc/x: \"4944\"\n(was \"250\")"};
  r.log = {warning("two\nlines"), {4, "ulog", "u", "", true}};
  {
    ReportOptions options;
    options.quiet = true;
    options.recordFd = fd;
    Reporter reporter(options);
    reporter.add(r);
    reporter.add(makeRecord("", "device", 0, "files written (in the copy)"));
  }
  ASSERT_EQ(write(fd, "{\"where\":", 9), 9);
  close(fd);
  FILE* f = fopen(path, "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  for (int ch; (ch = fgetc(f)) != EOF;) text += static_cast<char>(ch);
  fclose(f);
  unlink(path);

  const std::vector<CallRecord> back = readRecords(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].frame, 100u);
  EXPECT_EQ(back[0].stage, 7);
  EXPECT_TRUE(differencesOf(r, back[0]).empty());
  EXPECT_EQ(back[1].op, "device");
  const Comparison c = compareRuns({r}, {back[0]});
  EXPECT_TRUE(c.differences.empty() && c.parting.empty());
}

}  // namespace
}  // namespace tolphost
