// SPDX-License-Identifier: Apache-2.0
#include "Report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "ReportHtml.h"
#include "ReportJson.h"

namespace tolphost {

// Collects the call records of a session and feeds them to the outputs: printed text, logcat
// files, a record stream and the JSON and HTML reports. Reporter::add is the single entry for
// records; it updates the totals and per-stage statistics first and then passes the record to each
// output that is switched on. Reporter::finish reads those totals for the table, the summary and
// the reports, so it has to come after the last add. Opening the outputs before begin and the
// first add matters for the logcat files, which receive their lines as the records arrive.
char priorityLetter(int priority) {
  // The priority is the index into this string: 5 gives 'W' and 6 gives 'E'. It has nine letters,
  // hence the upper bound of 8 in the check below.
  static const char kLetters[] = "??VDIWEFS";
  return (priority >= 0 && priority <= 8) ? kLetters[priority] : '?';
}

// A stored head is used as it is. Without one, or with noTiming, a short head is rebuilt from
// priority and tag, which carries no time or process id and so stays the same from run to run.
std::string logcatLine(const LogLine& l, bool noTiming) {
  if (!noTiming && !l.head.empty()) return l.head + l.text;
  std::string tag = l.tag;
  if (tag.size() < 8) tag.append(8 - tag.size(), ' ');
  return std::string(1, priorityLetter(l.priority)) + " " + tag + ": " + l.text;
}

CallRecord makeRecord(std::string where, std::string op, int32_t stage, std::string title) {
  CallRecord r;
  r.where = std::move(where);
  r.op = std::move(op);
  r.stage = stage;
  r.title = std::move(title);
  return r;
}

// Takes its samples by value because it sorts them. No samples give three zeros.
Latency latencyOf(std::vector<int64_t> ns) {
  Latency l;
  if (ns.empty()) return l;
  std::sort(ns.begin(), ns.end());
  const size_t n = ns.size();
  // An even count averages the two middle samples, in whole nanoseconds: 10, 20, 30 and 41 give
  // (20 + 30) / 2 = 25.
  l.median = n % 2 ? ns[n / 2] : (ns[n / 2 - 1] + ns[n / 2]) / 2;
  // Nearest-rank percentile, so the result is a latency that was really measured. With 150
  // samples, 148.5 rounds up to rank 149, which is index 148; with 10 samples the rank is 10 and
  // p99 equals the maximum.
  const size_t p99 = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
  l.p99 = ns[std::max<size_t>(p99, 1) - 1];
  l.max = ns.back();
  return l;
}

OutputFile::~OutputFile() {
  // Reached with an open file only when writeAndClose was not called. stdout belongs to the
  // process and is left open.
  if (mFile && mFile != stdout) std::fclose(mFile);
}

// Mode "w" creates the file or empties an existing one right here, so the old content is gone even
// if the session later fails.
bool OutputFile::open(const std::string& path, const char* what) {
  mPath = path;
  mWhat = what;
  mFile = path == "-" ? stdout : std::fopen(path.c_str(), "w");
  return mFile ? true : fail();
}

// Does not report a failure to the caller; the first one is kept in mWriteErrno for writeAndClose.
// errno is cleared beforehand so that a stale value is not taken for the cause, and EIO stands in
// when the library sets none.
void OutputFile::append(const std::string& text) {
  errno = 0;
  if (mFile && std::fwrite(text.data(), 1, text.size(), mFile) != text.size() && !mWriteErrno)
    mWriteErrno = errno ? errno : EIO;
}

bool OutputFile::writeAndClose(const std::string& text) {
  if (!mFile) return false;
  FILE* f = mFile;
  // Cleared before any write, so isOpen is false from here on, whatever the outcome, and the
  // destructor does not close the file a second time.
  mFile = nullptr;
  errno = 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // An earlier failed append makes the whole file a failure even if this last write succeeds, and
  // its errno is the one reported.
  if (mWriteErrno) {
    ok = false;
    errno = mWriteErrno;
  }
  if (f == stdout) {
    ok = std::fflush(f) == 0 && ok;
  } else {
    // fclose can change errno. The cause of an earlier failure is put back afterwards; if there
    // was none, the errno of fclose itself stands.
    const int saved = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok && saved) errno = saved;
  }
  return ok ? true : fail();
}

// Builds the message from the current errno, so callers must not make calls that could change it
// between the failure and this one.
bool OutputFile::fail() {
  mError = mPath + ": cannot write the " + mWhat + ": " + (errno ? std::strerror(errno) : "write failed");
  return false;
}

// Rounded on the integer, half up, so that the HTML page's script (which
// rounds its own way) prints the same digits from the same nanoseconds.
std::string formatDuration(int64_t ns) {
  const uint64_t n = ns < 0 ? 0 : static_cast<uint64_t>(ns);
  char buf[32];
  if (n < 10'000'000) {
    // Adding half a unit before the division rounds half up: 561,349 ns gives 5613 tenths, "561.3
    // us", and 561,350 ns gives 5614, "561.4 us".
    const uint64_t tenths = (n + 50) / 100;
    std::snprintf(buf, sizeof(buf), "%llu.%llu us", static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10));
  } else {
    // The same rounding in steps of 10,000 ns: 12,345,000 ns gives 1235 hundredths, printed as
    // "12.35 ms". The %02 keeps the zero in values such as 12.05.
    const uint64_t hundredths = (n + 5'000) / 10'000;
    std::snprintf(buf, sizeof(buf), "%llu.%02llu ms", static_cast<unsigned long long>(hundredths / 100),
                  static_cast<unsigned long long>(hundredths % 100));
  }
  return buf;
}

namespace {

// The HTML page's data stays below this, so that the page (with its script
// and styles) is under 5 MB however long the run.
constexpr size_t kPageDataBudget = 4'700'000;

// An empty before text means added (+), an empty after text removed (-), and two filled texts
// changed (~).
void printDelta(FILE* out, const Delta& d) {
  if (d.before.empty())
    std::fprintf(out, "     + %s: %s\n", d.what.c_str(), d.after.c_str());
  else if (d.after.empty())
    std::fprintf(out, "     - %s: %s\n", d.what.c_str(), d.before.c_str());
  else
    std::fprintf(out, "     ~ %s: %s -> %s\n", d.what.c_str(), d.before.c_str(), d.after.c_str());
}

// As logcat shows a message of several lines: each with the head.
void appendLogcat(OutputFile& file, const std::vector<LogLine>& log) {
  // The inner loop runs while begin <= size, not <, so an empty text still yields one line with
  // its head. For "a\nb", begin goes 0, 2, 4 and two lines are written; the min turns "no newline
  // found" into the end of the text.
  for (const LogLine& l : log)
    for (size_t begin = 0; begin <= l.text.size();) {
      const size_t end = std::min(l.text.find('\n', begin), l.text.size());
      file.append(l.head + l.text.substr(begin, end - begin) + "\n");
      begin = end + 1;
    }
}

// Writes straight to the descriptor, with no stdio buffer that a crash could lose. Unformatted
// JSON escapes newlines inside strings, so the one added here is the only line break of the
// record.
void writeRecord(int fd, const CallRecord& r) {
  cJSON* o = callJson(r, true, false);
  char* text = cJSON_PrintUnformatted(o);
  cJSON_Delete(o);
  if (!text) return;
  std::string line = std::string(text) + "\n";
  cJSON_free(text);
  // One write a line where it fits, so a run killed part way leaves whole lines.
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    // An interrupted write is retried from the same offset. Any other failure abandons the rest of
    // this record without a message, and the session goes on.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

// mLogcatEvery takes its value from quiet before the body can change it. Sending the JSON to
// stdout thus silences the text without widening the logcat file, which then still follows the
// frame and stage filters.
Reporter::Reporter(ReportOptions options) : mOptions(std::move(options)), mLogcatEvery(mOptions.quiet) {
  if (mOptions.jsonPath == "-") {
    mOptions.quiet = true;  // stdout carries the JSON document
    // The summary is printed even when quiet, so it has to move off stdout to keep the JSON
    // document parseable.
    mOut = stderr;
  }
  if (!mOptions.jsonPath.empty() || !mOptions.htmlPath.empty())
    mJson = std::make_unique<Json>(mOptions.noTiming, costTimes(), !mOptions.jsonPath.empty());
}

Reporter::~Reporter() = default;

bool Reporter::openOutput(OutputFile& file, const std::string& path, const char* what) {
  // An output that is not wanted or is already open counts as success, so openOutputs and the
  // later attempt in finish can both call this without truncating a file twice.
  if (path.empty() || file.isOpen() || file.open(path, what)) return true;
  mError = file.error();
  return false;
}

bool Reporter::openOutputs() {
  return openOutput(mJsonFile, mOptions.jsonPath, "JSON report") &&
         openOutput(mHtmlFile, mOptions.htmlPath, "HTML report") &&
         openOutput(mLogcatFile, mOptions.logcatPath, "logcat file") &&
         openOutput(mLogcatAllFile, mOptions.logcatAllPath, "logcat file");
}

void Reporter::begin(const SessionInfo& info) {
  mInfo = info;
  if (mJson) mJson->begin(info);
  if (mOptions.quiet) return;
  std::fprintf(mOut, "tolp-host: scenario %s, plug-in %s (factory %s), device %s\n", info.scenario.c_str(),
               info.plugin.c_str(), info.factory.c_str(), info.device.c_str());
  if (!info.description.empty()) std::fprintf(mOut, "  %s\n", info.description.c_str());
}

void Reporter::setBuildId(const std::string& id) {
  if (mJson) mJson->buildId(id);
}

void Reporter::noteFrame(uint32_t frame) {
  // The optionals tell "no frame yet" from frame 0, which is a valid number and must lower the
  // minimum.
  mMinFrame = mMinFrame ? std::min(*mMinFrame, frame) : frame;
  mMaxFrame = mMaxFrame ? std::max(*mMaxFrame, frame) : frame;
}

void Reporter::add(CallRecord r) {
  // Only timed records (ns of 0 or more) count as calls and enter the statistics. Untimed steps
  // skip this block but still add to the change, effect and log totals below and still reach the
  // outputs.
  if (r.ns >= 0) {
    ++mCalls;
    mTotalNs += r.ns;
    const std::string key = r.stage ? r.title : r.op + " " + r.title;
    auto [it, fresh] = mStats.try_emplace(key);
    // mStats sorts by key, so the order of first appearance is kept separately and used for the
    // table, the idle list and the reports.
    if (fresh) mStageOrder.push_back(key);
    StageStats& s = it->second;
    ++s.calls;
    s.isStage = r.stage != 0;
    // Adds a bool, so it counts calls that changed something: a record with three changed objects
    // adds 1. Answers and effects are counted the same way here, whereas mEffects below sums the
    // single effects.
    s.changes += r.changedSomething();
    s.answers += !r.answers.empty();
    s.effects += !r.effects.empty();
    for (const LogLine& l : r.log) {
      s.warnings += l.priority == 5;
      s.errors += l.priority >= 6;
    }
    // The samples are what latencyOf needs later. They grow with the length of the run and are
    // dropped when neither the table nor a JSON or HTML report will use them.
    if (!mOptions.noTiming || mJson) s.ns.push_back(r.ns);
    s.costs.add(r.platform, r.ns, costTimes());
    mPlatform += r.platform;
  }
  if (r.changedSomething()) ++mChanged;
  if (r.op != "device") mEffects += r.effects.size();  // the closing list repeats the calls' effects
  for (const LogLine& l : r.log) {
    ++mLogLines;
    mWarnings += l.priority == 5;
    mErrors += l.priority >= 6;
  }
  if (!mOptions.quiet && printed(r)) printRecord(r);
  if (mLogcatFile.isOpen() && (mLogcatEvery || printed(r))) appendLogcat(mLogcatFile, r.log);
  if (mLogcatAllFile.isOpen()) appendLogcat(mLogcatAllFile, r.log);
  if (mOptions.recordFd >= 0) writeRecord(mOptions.recordFd, r);
  if (mJson) mJson->add(r);
}

// Both filters must pass. The frame range includes both ends, so 3 to 5 admits 3, 4 and 5, and
// once it is set, a call without a frame number is refused.
bool passesFilters(const ReportOptions& options, int32_t stage, const std::optional<uint32_t>& frame) {
  if (options.frames && !(frame && *frame >= options.frames->first && *frame <= options.frames->second)) return false;
  return options.stages.empty() ||
         std::find(options.stages.begin(), options.stages.end(), stage) != options.stages.end();
}

bool Reporter::printed(const CallRecord& r) const { return passesFilters(mOptions, r.stage, r.frame); }

void Reporter::printRecord(const CallRecord& r) {
  std::string head = "== " + r.op + " " + r.title;
  if (r.stage) head += " (" + std::to_string(r.stage) + ")";
  if (!r.where.empty()) head += "  " + r.where;
  // Stage arguments fit the head line; the platform answers a scenario
  // gives are listed one a line.
  const bool argsOnHead = r.op != "platform";
  if (argsOnHead)
    for (const auto& [k, v] : r.args) head += "  " + k + "=" + v;
  if (!mOptions.noTiming && r.ns >= 0) head += "  [" + formatDuration(r.ns) + "]";
  std::fprintf(mOut, "%s\n", head.c_str());
  if (!argsOnHead)
    for (const auto& [k, v] : r.args) std::fprintf(mOut, "   given %s = %s\n", k.c_str(), v.c_str());
  for (const ObjectChange& c : r.changes) {
    std::string line = "   " + c.object + ":";
    if (c.entriesBefore && c.entriesAfter)
      line += " " + std::to_string(*c.entriesBefore) + " -> " + std::to_string(*c.entriesAfter) + " entries";
    std::fprintf(mOut, "%s\n", line.c_str());
    for (const Delta& d : c.deltas) printDelta(mOut, d);
  }
  // Said for stages only; a session step, with stage 0, is not expected to change anything.
  if (r.changes.empty() && r.stage) std::fprintf(mOut, "   (no change)\n");
  for (const auto& [k, v] : r.answers) std::fprintf(mOut, "   answer %s = %s\n", k.c_str(), v.c_str());
  for (const std::string& e : r.effects) std::fprintf(mOut, "   effect %s\n", e.c_str());
  for (const LogLine& l : r.log)
    std::fprintf(mOut, "   %s %s\n", l.ulog ? "ulog" : "log", logcatLine(l, mOptions.noTiming).c_str());
}

void Reporter::printStats() {
  std::fprintf(mOut, "\n%-32s %7s %7s %7s %7s %7s %7s", "stage", "calls", "changed", "answers", "effects", "warn",
               "error");
  if (!mOptions.noTiming) std::fprintf(mOut, " %11s %11s %11s", "median", "p99", "max");
  std::fprintf(mOut, "\n");
  for (const std::string& title : mStageOrder) {
    const StageStats& s = mStats.at(title);
    std::fprintf(mOut, "%-32s %7zu %7zu %7zu %7zu %7zu %7zu", title.c_str(), s.calls, s.changes, s.answers, s.effects,
                 s.warnings, s.errors);
    if (!mOptions.noTiming) {
      const Latency l = latencyOf(s.ns);
      std::fprintf(mOut, " %11s %11s %11s", formatDuration(l.median).c_str(), formatDuration(l.p99).c_str(),
                   formatDuration(l.max).c_str());
    }
    std::fprintf(mOut, "\n");
  }
  if (!mOptions.costs) return;
  // The pointers run parallel to mStageOrder, entry by entry. They stay valid because a std::map
  // does not move its elements and nothing is inserted meanwhile.
  std::vector<const StageCosts*> costs;
  for (const std::string& title : mStageOrder) costs.push_back(&mStats.at(title).costs);
  printCostTable(mOut, mStageOrder, costs, costTimes());
}

std::string Reporter::summaryLine() const {
  // Keeps the part after the last slash. Without a slash find_last_of returns npos, and npos + 1
  // wraps to 0, so the whole name is kept.
  const std::string scenario = mInfo.scenario.substr(mInfo.scenario.find_last_of('/') + 1);
  std::string s =
      "summary: " + scenario + ": " + std::to_string(mCalls) + " calls (" + std::to_string(mStats.size()) + " kinds), ";
  // Without details no change or side effect was looked for: none is claimed.
  if (wantsDetail())
    s += std::to_string(mChanged) + " changed something, " + std::to_string(mEffects) + " side effects, ";
  s += std::to_string(mLogLines) + " log lines (" + std::to_string(mWarnings) + " warnings, " +
       std::to_string(mErrors) + " errors)";
  if (mMinFrame) s += ", frames " + std::to_string(*mMinFrame) + "-" + std::to_string(*mMaxFrame);
  s += ", " + std::to_string(mInfo.iterations) + (mInfo.iterations == 1 ? " iteration" : " iterations");
  if (!mOptions.noTiming) s += ", " + formatDuration(mTotalNs) + " in the plug-in";
  if (mOptions.costs) {
    s += ", " + costSummary(mPlatform, mCalls);
    // Both sums grow in the same block of add, over the same timed calls, which is what makes the
    // subtraction meaningful.
    if (costTimes()) s += ", " + formatDuration(mTotalNs - mPlatform.ns) + " of it outside platform calls";
  }
  return s;
}

// The counts cover the whole run, so one call with a change, answer or effect is enough to keep a
// stage off this list. Log lines alone do not.
std::vector<std::string> Reporter::idleStages() const {
  std::vector<std::string> idle;
  for (const std::string& title : mStageOrder) {
    const StageStats& s = mStats.at(title);
    if (s.isStage && s.changes == 0 && s.answers == 0 && s.effects == 0) idle.push_back(title);
  }
  return idle;
}

bool Reporter::finish() {
  if (!mOptions.quiet) printStats();
  const std::string summary = summaryLine();
  const std::vector<std::string> idle = idleStages();
  std::fprintf(mOut, "%s\n", summary.c_str());
  // Said either way, so a session meant to exercise every stage shows it did.
  if (wantsDetail()) {
    std::string line = "stages without effect:";
    if (idle.empty()) line += " none";
    for (const std::string& name : idle) line += " " + name;
    std::fprintf(mOut, "%s\n", line.c_str());
  }
  std::fflush(mOut);
  bool ok = true;
  // A failed file does not stop the others from being written. The first error is the one kept,
  // and ok stays false from then on.
  const auto close = [&](OutputFile& file, const std::string& content) {
    if (!file.isOpen() || file.writeAndClose(content)) return;
    if (ok) mError = file.error();
    ok = false;
  };
  // The lines were appended during the run, so nothing is left to write; closing is the point
  // where an earlier failed append comes to light.
  close(mLogcatFile, "");
  close(mLogcatAllFile, "");
  if (!mJson) return ok;
  // Per-stage figures are handed over only now, since they are final once the last record is in.
  // They and the closing summary must precede the text and page calls below, which print the
  // document.
  for (const std::string& title : mStageOrder) mJson->stage(title, mStats.at(title), latencyOf(mStats.at(title).ns));
  mJson->close(summary, idle);
  // tolp-host opens them before playing; a program that did not opens them now.
  if ((!mJsonFile.isOpen() && !openOutput(mJsonFile, mOptions.jsonPath, "JSON report")) ||
      (!mHtmlFile.isOpen() && !openOutput(mHtmlFile, mOptions.htmlPath, "HTML report")))
    return false;
  if (mJsonFile.isOpen()) {
    const std::string text = mJson->text();
    if (text.empty()) {
      mError = "cannot print the JSON report (out of memory)";
      return false;
    }
    close(mJsonFile, text + "\n");
  }
  if (mHtmlFile.isOpen()) {
    // Built from the same collected data as the JSON document, but held to the size budget, which
    // leaves room for the script and styles that htmlReport adds.
    const std::string data = mJson->page(hostplatform::vendorTags(), kPageDataBudget);
    if (data.empty()) {
      mError = "cannot print the HTML report (out of memory)";
      return false;
    }
    close(mHtmlFile, htmlReport(data));
  }
  return ok;
}

}  // namespace tolphost
