// SPDX-License-Identifier: Apache-2.0
// What one replay produced: a record per call into the plug-in (what it
// changed, answered, caused and logged), and the reporter that prints the
// records as text and/or one JSON document and keeps the latency figures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <hostplatform/MetadataCounters.h>
#include <hostplatform/PlatformCosts.h>

#include "Costs.h"
#include "MetaFormat.h"

namespace tolphost {

struct LogLine {
  int priority = 0;
  std::string tag;
  std::string text;
  std::string head;   // logcat "threadtime" head (time, pid, tid, priority, tag) of when it was written
  bool ulog = false;  // written to the unified logger (else to the Android log)
};

// The changes of one object the plug-in was handed (a metadata object or a
// host record). Entry counts are given for metadata objects only.
struct ObjectChange {
  std::string object;
  std::optional<size_t> entriesBefore;
  std::optional<size_t> entriesAfter;
  std::vector<Delta> deltas;
};

struct CallRecord {
  std::string where;  // scenario path of what was played, e.g. "requests[1].results[0]"
  std::string op;     // "init", "request", ... or a session step ("create", "platform")
  int32_t stage = 0;  // 0 for steps that are not stages
  std::string title;  // the stage name or the step's name; latencies are grouped by it (steps: op + title)
  // The iteration of the request section (--repeat) it was played in; -1 outside it.
  int iteration = -1;
  std::vector<std::pair<std::string, std::string>> args;  // what was passed
  std::vector<ObjectChange> changes;
  std::vector<std::pair<std::string, std::string>> answers;  // what the plug-in wrote back
  std::vector<std::string> effects;                          // what the stand-ins saw
  std::vector<LogLine> log;
  // Values after the call of the tags the HTML report plots over the frames
  // (in the JSON document only).
  std::vector<std::pair<std::string, std::string>> values;
  std::optional<uint32_t> frame;           // the request's or result's frame number
  int64_t ns = -1;                         // time spent in the plug-in; -1 when the step is not timed
  hostplatform::MetadataCounts meta{};     // what the metadata container did during the call
  int64_t heapBytes = 0;                   // heap growth over the call (RunOptions::heapInUse)
  hostplatform::PlatformCosts platform{};  // platform calls the call made (and their time, when timed)
  int64_t allocations = -1;                // the plug-in's own heap allocations (RunOptions::allocations)

  bool changedSomething() const { return !changes.empty(); }
};

CallRecord makeRecord(std::string where, std::string op, int32_t stage, std::string title);

// A file a report is written to, opened before the session plays so that a
// path that cannot be written is refused before any work is done. "-" is
// stdout.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // what names the output in messages ("JSON report"). False, with the
  // reason in error(), when the file cannot be created.
  bool open(const std::string& path, const char* what);
  bool isOpen() const { return mFile != nullptr; }
  // Writes text now; a failure is told by writeAndClose.
  void append(const std::string& text);
  // Writes text and closes the file (stdout is flushed); false, with the
  // reason in error(), when a write or the close fails.
  bool writeAndClose(const std::string& text);
  // "PATH: cannot write the JSON report: No such file or directory".
  const std::string& error() const { return mError; }

 private:
  bool fail();
  std::string mPath;
  std::string mWhat;
  FILE* mFile = nullptr;
  int mWriteErrno = 0;  // the first failed append's
  std::string mError;
};

struct ReportOptions {
  bool quiet = false;         // only the summary line
  bool noTiming = false;      // leave out latencies, timestamps and PIDs
  std::string jsonPath;       // "" none, "-" stdout
  std::string htmlPath;       // "" none: the self-contained HTML page of the report
  std::string logcatPath;     // "" none: the log lines of the calls printed, as logcat "threadtime" lines
  std::string logcatAllPath;  // "" none: every log line of the run, printed or not (TOLP_LOGCAT)
  // >= 0: every record is also written there as it is made, one JSON object
  // a line, so that a run that dies part way still leaves what it did.
  int recordFd = -1;
  int minLogPriority = 4;  // log lines below this are not printed
  // Only these calls are printed (the summary and the table count every
  // call): frames from first to last, stage codes (empty: every stage).
  std::optional<std::pair<uint32_t, uint32_t>> frames;
  std::vector<int32_t> stages;
  bool costs = false;      // the platform-call table and summary (--costs)
  bool costTimes = false;  // the stand-ins timed themselves: split call times into own and platform
};

// Whether --frames and --stage let the call of this stage and frame be printed.
bool passesFilters(const ReportOptions& options, int32_t stage, const std::optional<uint32_t>& frame);

struct SessionInfo {
  std::string scenario;
  std::string description;
  std::string plugin;
  std::string factory;
  std::string device;
  int iterations = 1;
};

class Reporter {
 public:
  explicit Reporter(ReportOptions options);
  ~Reporter();

  // True when per-call details (changes, effects, log) are wanted at all.
  bool wantsDetail() const {
    return !mOptions.quiet || !mOptions.jsonPath.empty() || !mOptions.htmlPath.empty() || mOptions.recordFd >= 0;
  }
  int minLogPriority() const { return mOptions.minLogPriority; }

  // Creates the report files (--json, --html, --logcat) before anything is played;
  // false, with the reason in error(), when one of them cannot be.
  bool openOutputs();
  void begin(const SessionInfo& info);
  // The loaded plug-in's build id, for the JSON document and the HTML page.
  void setBuildId(const std::string& id);
  void add(CallRecord record);
  // Prints the latency table and the summary; writes the JSON document and
  // the HTML page. Returns false, with the reason in error(), when one of
  // them could not be written.
  bool finish();
  const std::string& error() const { return mError; }

  // Frames seen, for the summary.
  void noteFrame(uint32_t frame);

 private:
  struct StageStats {
    std::vector<int64_t> ns;
    size_t calls = 0, changes = 0, answers = 0, effects = 0, warnings = 0, errors = 0;
    bool isStage = false;
    StageCosts costs;
  };
  bool openOutput(OutputFile& file, const std::string& path, const char* what);
  bool printed(const CallRecord& r) const;
  void printRecord(const CallRecord& r);
  bool costTimes() const { return mOptions.costTimes && !mOptions.noTiming; }
  void printStats();
  std::string summaryLine() const;
  // Stages that were called but neither changed nor answered anything, nor
  // had a side effect the stand-ins saw.
  std::vector<std::string> idleStages() const;

  ReportOptions mOptions;
  SessionInfo mInfo;
  FILE* mOut = stdout;
  std::vector<std::string> mStageOrder;
  std::map<std::string, StageStats> mStats;
  size_t mCalls = 0, mChanged = 0, mEffects = 0, mLogLines = 0, mWarnings = 0, mErrors = 0;
  int64_t mTotalNs = 0;
  hostplatform::PlatformCosts mPlatform{};
  std::optional<uint32_t> mMinFrame, mMaxFrame;
  struct Json;
  std::unique_ptr<Json> mJson;
  OutputFile mJsonFile, mHtmlFile, mLogcatFile, mLogcatAllFile;
  bool mLogcatEvery = false;  // --quiet: the logcat file gets every line, as nothing is printed
  std::string mError;
};

// Median, 99th percentile and maximum of a set of latencies.
struct Latency {
  int64_t median = 0, p99 = 0, max = 0;
};
Latency latencyOf(std::vector<int64_t> ns);

char priorityLetter(int priority);

// A log line as the report prints it: its logcat head (left out with
// noTiming) and text.
std::string logcatLine(const LogLine& l, bool noTiming);

// "561.3 us" below 10 ms, "12.35 ms" from there; ties round up.
std::string formatDuration(int64_t ns);

}  // namespace tolphost
