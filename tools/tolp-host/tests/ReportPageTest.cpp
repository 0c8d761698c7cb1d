// SPDX-License-Identifier: Apache-2.0
// The HTML page's data: bounded in size whatever the run, and saying what it
// left out.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Report.h"

namespace tolphost {
namespace {

// Made-up call records are played into a Reporter, and the HTML page it writes is read back and
// checked through the JSON embedded in it. requestCall() and line() build the records, and Page
// runs the reporter and holds both the page text and the parsed data. One test checks which
// iterations are shown and how the others are summed up; the other checks that the page stays
// below this many bytes.
constexpr size_t kPageLimit = 5'000'000;

// Each record carries exactly one change and the log it is given, so the totals a test expects
// follow from the number of calls. The frame is also stored as the text argument "frame", by which
// a test recognises a call on the page.
CallRecord requestCall(int iteration, uint32_t frame, std::vector<LogLine> log) {
  CallRecord r = makeRecord("requests[0]", "request", 2, "STAGE_REQUEST_META");
  r.iteration = iteration;
  r.frame = frame;
  r.args = {{"frame", std::to_string(frame)}};
  r.ns = 1000 + frame;
  r.changes.push_back({"app metadata", 1, 2, {{"ANDROID_CONTROL_ZOOM_RATIO", "", "float[1] 2"}}});
  r.log = std::move(log);
  return r;
}

LogLine line(int priority, std::string text) {
  LogLine l;
  l.priority = priority;
  l.tag = "tolp";
  l.text = std::move(text);
  l.head = "01-02 10:00:00.000  1  1 D tolp    : ";
  return l;
}

// Plays the calls into a reporter that writes only the page, and gives the
// page's size and its data.
class Page {
 public:
  Page(int iterations, const std::vector<CallRecord>& calls) {
    // The process id keeps test processes running at the same time from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("tolp-page-" + std::to_string(getpid()) + ".html")).string();
    ReportOptions options;
    options.quiet = true;
    options.noTiming = false;
    options.htmlPath = path;
    Reporter reporter(options);
    // EXPECT and not ASSERT, because the fatal form returns from the function and can't be used in
    // a constructor.
    EXPECT_TRUE(reporter.openOutputs()) << reporter.error();
    SessionInfo info;
    info.scenario = "long.json";
    info.iterations = iterations;
    reporter.begin(info);
    for (const CallRecord& c : calls) reporter.add(c);
    // The page is read only after finish(), once the reporter has been given all the calls.
    EXPECT_TRUE(reporter.finish()) << reporter.error();
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    html = text.str();
    std::filesystem::remove(path);
    const std::string open = "id=\"report-data\">";
    const size_t begin = html.find(open) + open.size();
    // The data ends at the first "</script>" after the marker, so that text must not occur inside
    // the JSON. Parsing gives null for broken JSON, which is why the tests check data before they
    // use it.
    data = cJSON_Parse(html.substr(begin, html.find("</script>", begin) - begin).c_str());
  }
  ~Page() { cJSON_Delete(data); }

  // Follows a dotted path one member at a time: "page.folded.calls" goes through page and folded
  // to calls. The result is null as soon as a part is missing, and otherwise points into the tree
  // that Page frees in its destructor.
  const cJSON* item(const char* path) const {
    const cJSON* at = data;
    std::string rest = path;
    while (at && !rest.empty()) {
      const size_t dot = rest.find('.');
      at = cJSON_GetObjectItemCaseSensitive(at, rest.substr(0, dot).c_str());
      rest = dot == std::string::npos ? "" : rest.substr(dot + 1);
    }
    return at;
  }
  // Gives -1 for a member that is missing or not a number, a value no count or frame can have, so
  // a missing member fails the comparison.
  double number(const char* path) const {
    const cJSON* at = item(path);
    return cJSON_IsNumber(at) ? at->valuedouble : -1;
  }
  size_t logLines(char priority) const {
    size_t n = 0;
    const cJSON* call = nullptr;
    cJSON_ArrayForEach(call, item("calls")) {
      const cJSON* l = nullptr;
      cJSON_ArrayForEach(l, cJSON_GetObjectItemCaseSensitive(call, "log")) {
        n += cJSON_GetObjectItemCaseSensitive(l, "priority")->valuestring[0] == priority;
        EXPECT_FALSE(cJSON_HasObjectItem(l, "head"));
      }
    }
    return n;
  }

  std::string html;
  cJSON* data = nullptr;
};

TEST(ReportPage, LongRunsShowTheFirstAndTheLastIterationAndCountTheRest) {
  std::vector<CallRecord> calls;
  // Frames run on across the iterations: iteration 0 has 0 to 9 and iteration 4 has 40 to 49. With
  // the first and last shown, index 9 is frame 9 and index 10 is frame 40.
  for (int it = 0; it < 5; ++it)
    for (uint32_t f = 0; f < 10; ++f) calls.push_back(requestCall(it, 10 * it + f, {line(5, "late frame")}));
  const Page page(5, calls);
  ASSERT_NE(page.data, nullptr);
  const cJSON* shown = page.item("calls");
  ASSERT_EQ(cJSON_GetArraySize(shown), 20);
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(shown, 9), "args")->child->valuestring,
            std::string("9"));
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(shown, 10), "args")->child->valuestring,
            std::string("40"));
  // Each shown call says its iteration (counted from 1), so the page can
  // give each iteration's steps their own columns.
  const auto iteration = [&](int k) {
    const cJSON* it = cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(shown, k), "iteration");
    return cJSON_IsNumber(it) ? it->valuedouble : -1;
  };
  EXPECT_EQ(iteration(9), 1);
  EXPECT_EQ(iteration(10), 5);
  EXPECT_EQ(page.number("page.folded.firstIteration"), 2);
  EXPECT_EQ(page.number("page.folded.lastIteration"), 4);
  // Three folded iterations of ten calls. Each call has one change and one log line of priority 5,
  // so calls, changes, log lines and warnings all come to 30.
  EXPECT_EQ(page.number("page.folded.calls"), 30);
  EXPECT_EQ(page.number("page.folded.changes"), 30);
  EXPECT_EQ(page.number("page.folded.logLines"), 30);
  EXPECT_EQ(page.number("page.folded.warnings"), 30);
  EXPECT_EQ(page.number("page.folded.firstFrame"), 10);
  EXPECT_EQ(page.number("page.folded.lastFrame"), 39);
  // The latency histogram still counts every call.
  double histogram = 0;
  const cJSON* bin = nullptr;
  cJSON_ArrayForEach(bin,
                     cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(page.item("stages"), 0), "latencyHistogram"))
      histogram += cJSON_GetArrayItem(bin, 1)->valuedouble;
  // 5 times 10 calls, not the 20 shown. Element 1 of a bin is its count.
  EXPECT_EQ(histogram, 50);
}

// However much one iteration logs, the page stays under its limit: debug
// lines go first, then the calls past the budget. Lines of '<', which the
// page writes six times as long, count as such.
TEST(ReportPage, StaysUnderItsLimitWhateverOneIterationLogs) {
  struct Case {
    const char* name;
    int fillerPriority;
    char fillerChar;
    uint32_t calls;
    bool callsDropped;
  };
  // Both cases overrun the limit if nothing is left out. 5000 debug lines of 1000 characters are
  // already 5,000,000 bytes, and 1500 lines of 1000 '<' written six times as long are 9,000,000.
  for (const Case& c : {Case{"debug lines", 3, 'x', 5000, false}, Case{"warnings of '<'", 5, '<', 1500, true}}) {
    SCOPED_TRACE(c.name);
    std::vector<CallRecord> calls;
    const std::string filler(1000, c.fillerChar);
    for (uint32_t f = 0; f < c.calls; ++f)
      calls.push_back(requestCall(0, f, {line(c.fillerPriority, filler), line(4, "kept " + std::to_string(f))}));
    const Page page(1, calls);
    ASSERT_NE(page.data, nullptr);
    EXPECT_LT(page.html.size(), kPageLimit);
    if (c.callsDropped) {
      const double shown = cJSON_GetArraySize(page.item("calls"));
      EXPECT_GT(shown, 0);
      EXPECT_EQ(page.number("page.droppedCalls"), c.calls - shown);
      // A shown call keeps its warning, so there are as many warnings as shown calls: whole calls
      // are dropped, not their lines.
      EXPECT_EQ(page.logLines('W'), shown);
    } else {
      // The debug lines are dropped from every call and counted under their letter. A kind of
      // which nothing was dropped has no member at all, so null is expected there and not 0.
      EXPECT_EQ(page.number("page.droppedLogLines.D"), c.calls);
      EXPECT_EQ(page.item("page.droppedLogLines.I"), nullptr);  // enough room once debug lines went
      EXPECT_EQ(page.logLines('I'), c.calls);
      EXPECT_EQ(page.item("page.droppedCalls"), nullptr);
    }
  }
}

}  // namespace
}  // namespace tolphost
