// SPDX-License-Identifier: Apache-2.0
#include "Baseline.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "HostOptions.h"
#include "TempFolder.h"

namespace tolphost {

namespace {

// --- reading a run's records back ---

std::string stringOf(const cJSON* o, const char* key) {
  const cJSON* v = cJSON_GetObjectItemCaseSensitive(o, key);
  return cJSON_IsString(v) ? v->valuestring : "";
}

std::vector<std::pair<std::string, std::string>> pairsOf(const cJSON* o, const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  const cJSON* obj = cJSON_GetObjectItemCaseSensitive(o, key);
  for (const cJSON* v = obj ? obj->child : nullptr; v; v = v->next)
    if (cJSON_IsString(v)) out.emplace_back(v->string, v->valuestring);
  return out;
}

int priorityOf(const std::string& letter) {
  for (int p = 0; p <= 8; ++p)
    if (letter.size() == 1 && priorityLetter(p) == letter[0]) return p;
  return 0;
}

CallRecord recordOf(const cJSON* o) {
  CallRecord r = makeRecord(stringOf(o, "where"), stringOf(o, "op"), 0, stringOf(o, "name"));
  if (const cJSON* stage = cJSON_GetObjectItemCaseSensitive(o, "stage"); cJSON_IsNumber(stage))
    r.stage = static_cast<int32_t>(stage->valuedouble);
  r.args = pairsOf(o, "args");
  for (const auto& [k, v] : r.args)
    if (k == "frame") r.frame = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
  const cJSON* changes = cJSON_GetObjectItemCaseSensitive(o, "changes");
  for (const cJSON* c = changes ? changes->child : nullptr; c; c = c->next) {
    ObjectChange change;
    change.object = stringOf(c, "object");
    const cJSON* deltas = cJSON_GetObjectItemCaseSensitive(c, "deltas");
    for (const cJSON* d = deltas ? deltas->child : nullptr; d; d = d->next)
      change.deltas.push_back({stringOf(d, "what"), stringOf(d, "before"), stringOf(d, "after")});
    r.changes.push_back(std::move(change));
  }
  r.answers = pairsOf(o, "answers");
  const cJSON* effects = cJSON_GetObjectItemCaseSensitive(o, "effects");
  for (const cJSON* e = effects ? effects->child : nullptr; e; e = e->next)
    if (cJSON_IsString(e)) r.effects.emplace_back(e->valuestring);
  const cJSON* log = cJSON_GetObjectItemCaseSensitive(o, "log");
  for (const cJSON* l = log ? log->child : nullptr; l; l = l->next) {
    LogLine line;
    line.priority = priorityOf(stringOf(l, "priority"));
    line.tag = stringOf(l, "tag");
    line.text = stringOf(l, "text");
    line.ulog = stringOf(l, "log") == "ulog";
    r.log.push_back(std::move(line));
  }
  return r;
}

// --- comparing two calls ---

// What a call left of one tag: its new value, "(removed)", or, where the
// call did not touch it, the value it had.
std::string outcome(const Delta& d) { return d.after.empty() ? "(removed)" : d.after; }
std::string untouched(const Delta& other) { return other.before.empty() ? "(not set)" : other.before + " (unchanged)"; }
std::string withBefore(const Delta& d) {
  return "(" + (d.before.empty() ? "not set" : d.before) + " -> " + outcome(d) + ")";
}

void compareChanges(const CallRecord& b, const CallRecord& t, std::vector<DifferenceItem>& out) {
  std::vector<std::string> order;
  std::map<std::string, std::pair<const Delta*, const Delta*>> byKey;
  const auto collect = [&](const CallRecord& r, bool baseline) {
    for (const ObjectChange& c : r.changes)
      for (const Delta& d : c.deltas) {
        const std::string key = c.object + ": " + d.what;
        auto [it, fresh] = byKey.try_emplace(key);
        if (fresh) order.push_back(key);
        (baseline ? it->second.first : it->second.second) = &d;
      }
  };
  collect(b, true);
  collect(t, false);
  for (const std::string& key : order) {
    const auto [db, dt] = byKey.at(key);
    if (db && dt && db->before == dt->before && db->after == dt->after) continue;
    DifferenceItem item{"change", key, {}, {}};
    if (db && dt) {
      // The value handed in differs too when an earlier call differed: show both.
      const bool sameInput = db->before == dt->before;
      item.baseline = sameInput ? outcome(*db) : withBefore(*db);
      item.tested = sameInput ? outcome(*dt) : withBefore(*dt);
    } else {
      item.baseline = db ? outcome(*db) : untouched(*dt);
      item.tested = dt ? outcome(*dt) : untouched(*db);
    }
    out.push_back(std::move(item));
  }
}

void compareAnswers(const CallRecord& b, const CallRecord& t, std::vector<DifferenceItem>& out) {
  std::vector<std::string> order;
  std::map<std::string, std::pair<std::optional<std::string>, std::optional<std::string>>> byName;
  const auto collect = [&](const CallRecord& r, bool baseline) {
    for (const auto& [name, value] : r.answers) {
      auto [it, fresh] = byName.try_emplace(name);
      if (fresh) order.push_back(name);
      (baseline ? it->second.first : it->second.second) = value;
    }
  };
  collect(b, true);
  collect(t, false);
  for (const std::string& name : order) {
    const auto& [vb, vt] = byName.at(name);
    if (vb != vt) out.push_back({"answer", "answer " + name, vb, vt});
  }
}

// The lines only one side has, in order (a longest common subsequence);
// within each stretch between common lines, the i-th line the baseline lost
// is paired with the i-th one the new run gained.
void compareLines(const char* kind, const std::vector<std::string>& b, const std::vector<std::string>& t,
                  std::vector<DifferenceItem>& out) {
  if (b == t) return;
  const size_t n = b.size(), m = t.size();
  std::vector<std::vector<uint32_t>> common(n + 1, std::vector<uint32_t>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      common[i][j] = b[i] == t[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
  std::vector<std::string> lost, gained;
  const auto flush = [&] {
    for (size_t k = 0; k < std::max(lost.size(), gained.size()); ++k) {
      DifferenceItem item{kind, kind, {}, {}};
      if (k < lost.size()) item.baseline = lost[k];
      if (k < gained.size()) item.tested = gained[k];
      out.push_back(std::move(item));
    }
    lost.clear();
    gained.clear();
  };
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && b[i] == t[j]) {
      flush();
      ++i, ++j;
    } else if (j == m || (i < n && common[i + 1][j] >= common[i][j + 1])) {
      lost.push_back(b[i++]);
    } else {
      gained.push_back(t[j++]);
    }
  }
  flush();
}

std::vector<std::string> logTexts(const CallRecord& r) {
  std::vector<std::string> out;
  for (const LogLine& l : r.log) out.push_back((l.ulog ? "ulog " : "") + logcatLine(l, true));
  return out;
}

bool sameCall(const CallRecord& a, const CallRecord& b) {
  return a.op == b.op && a.title == b.title && a.stage == b.stage && a.where == b.where && a.frame == b.frame;
}

std::string callHead(const CallRecord& r) {
  std::string head = r.op + " " + r.title;
  if (r.stage) head += " (" + std::to_string(r.stage) + ")";
  if (!r.where.empty()) head += "  " + r.where;
  if (r.frame) head += "  frame=" + std::to_string(*r.frame);
  return head;
}

// --- running the two builds ---

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct RunOutcome {
  int status = 0;    // the exit status to hand on: 0, the run's own, or 1 for a signal
  std::string said;  // "" when it exited 0
  std::vector<CallRecord> calls;
  std::string errors;  // what it printed on stderr
};

std::string statusText(int wstatus) {
  if (WIFEXITED(wstatus)) return "exit status " + std::to_string(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus))
    return "killed by signal " + std::to_string(WTERMSIG(wstatus)) + " (" + strsignal(WTERMSIG(wstatus)) + ")";
  return "ended (status " + std::to_string(wstatus) + ")";
}

const char* runName(Run run) { return run == Run::Baseline ? "baseline" : "new"; }

class Runs {
 public:
  explicit Runs(std::string folder) : mFolder(std::move(folder)) {}
  ~Runs() {
    for (pid_t pid : mPids)
      if (pid > 0) waitFor(pid);
    std::error_code ec;
    std::filesystem::remove_all(mFolder, ec);
  }
  Runs(const Runs&) = delete;
  Runs& operator=(const Runs&) = delete;

  // Starts the run in a forked process; false, with why, when it cannot be.
  bool start(Run run, const std::function<int(Run, int)>& play, std::string& why) {
    const std::string records = file(run, "records"), errors = file(run, "stderr");
    const int recordFd = ::open(records.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errorFd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    if (recordFd >= 0 && errorFd >= 0 && nullFd >= 0) {
      std::fflush(nullptr);  // nothing buffered is written twice
      pid = ::fork();
    }
    if (pid == 0) {
      // The report proper goes nowhere: only the records are compared.
      ::dup2(nullFd, STDOUT_FILENO);
      ::dup2(errorFd, STDERR_FILENO);
      const int rc = play(run, recordFd);
      std::fflush(nullptr);
      std::exit(rc);
    }
    why = std::strerror(errno);
    for (int fd : {recordFd, errorFd, nullFd})
      if (fd >= 0) ::close(fd);
    if (pid < 0) return false;
    mPids[static_cast<int>(run)] = pid;
    return true;
  }

  RunOutcome finish(Run run) {
    RunOutcome o;
    const int wstatus = waitFor(mPids[static_cast<int>(run)]);
    mPids[static_cast<int>(run)] = -1;
    if (!(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)) {
      o.said = statusText(wstatus);
      o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1;
    }
    o.calls = readRecords(readFile(file(run, "records")));
    o.errors = readFile(file(run, "stderr"));
    return o;
  }

 private:
  static int waitFor(pid_t pid) {
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0)
      if (errno != EINTR) return 0;
    return wstatus;
  }
  std::string file(Run run, const char* what) const { return mFolder + "/" + runName(run) + "." + what; }
  std::string mFolder;
  pid_t mPids[2] = {-1, -1};
};

void printDifferences(FILE* out, const Comparison& c, const ReportOptions& options) {
  for (const CallDifference& d : c.differences) {
    if (!passesFilters(options, d.stage, d.frame)) continue;
    CallRecord head = makeRecord(d.where, d.op, d.stage, d.title);
    head.frame = d.frame;
    std::fprintf(out, "== %s\n", callHead(head).c_str());
    for (const DifferenceItem& item : d.items)
      std::fprintf(out, "   %s: %s -> %s\n", item.what.c_str(), item.baseline.value_or("(none)").c_str(),
                   item.tested.value_or("(none)").c_str());
  }
}

cJSON* comparisonJson(const BaselineSetup& s, const Comparison& c, const RunOutcome& base, const RunOutcome& tested,
                      const std::string& summary) {
  cJSON* root = cJSON_CreateObject();
  cJSON_AddStringToObject(root, "tool", "tolp-host");
  cJSON_AddStringToObject(root, "scenario", s.scenario.c_str());
  cJSON_AddStringToObject(root, "plugin", s.plugin.c_str());
  cJSON_AddStringToObject(root, "baseline", s.baseline.c_str());
  cJSON_AddStringToObject(root, "device", s.device.c_str());
  cJSON_AddNumberToObject(root, "callsCompared", static_cast<double>(c.compared));
  cJSON_AddNumberToObject(root, "callsDiffering", static_cast<double>(c.differences.size()));
  cJSON* list = cJSON_AddArrayToObject(root, "differences");
  for (const CallDifference& d : c.differences) {
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, "index", static_cast<double>(d.index));
    cJSON_AddStringToObject(o, "where", d.where.c_str());
    cJSON_AddStringToObject(o, "op", d.op.c_str());
    if (d.stage) cJSON_AddNumberToObject(o, "stage", d.stage);
    cJSON_AddStringToObject(o, "name", d.title.c_str());
    if (d.frame) cJSON_AddNumberToObject(o, "frame", *d.frame);
    cJSON* items = cJSON_AddArrayToObject(o, "items");
    for (const DifferenceItem& item : d.items) {
      cJSON* x = cJSON_CreateObject();
      cJSON_AddStringToObject(x, "kind", item.kind.c_str());
      cJSON_AddStringToObject(x, "what", item.what.c_str());
      const auto side = [&](const char* key, const std::optional<std::string>& v) {
        cJSON_AddItemToObject(x, key, v ? cJSON_CreateString(v->c_str()) : cJSON_CreateNull());
      };
      side("baseline", item.baseline);
      side("new", item.tested);
      cJSON_AddItemToArray(items, x);
    }
    cJSON_AddItemToArray(list, o);
  }
  if (!c.parting.empty()) cJSON_AddStringToObject(root, "parting", c.parting.c_str());
  cJSON* runs = cJSON_AddObjectToObject(root, "runs");
  for (const auto& [name, run] : {std::pair<const char*, const RunOutcome*>{"baseline", &base}, {"new", &tested}}) {
    cJSON* r = cJSON_AddObjectToObject(runs, name);
    cJSON_AddStringToObject(r, "status", run->said.empty() ? "exit status 0" : run->said.c_str());
    cJSON_AddNumberToObject(r, "calls", static_cast<double>(run->calls.size()));
  }
  cJSON_AddStringToObject(root, "summary", summary.c_str());
  return root;
}

}  // namespace

std::vector<DifferenceItem> differencesOf(const CallRecord& baseline, const CallRecord& tested) {
  std::vector<DifferenceItem> out;
  compareChanges(baseline, tested, out);
  compareAnswers(baseline, tested, out);
  compareLines("effect", baseline.effects, tested.effects, out);
  compareLines("log", logTexts(baseline), logTexts(tested), out);
  return out;
}

Comparison compareRuns(const std::vector<CallRecord>& baseline, const std::vector<CallRecord>& tested) {
  Comparison c;
  const size_t common = std::min(baseline.size(), tested.size());
  for (size_t k = 0; k < common; ++k) {
    if (!sameCall(baseline[k], tested[k])) {
      c.parting = "the runs part at call " + std::to_string(k + 1) + ": the baseline run played " +
                  callHead(baseline[k]) + ", the new run " + callHead(tested[k]);
      return c;
    }
    ++c.compared;
    std::vector<DifferenceItem> items = differencesOf(baseline[k], tested[k]);
    if (items.empty()) continue;
    const CallRecord& r = tested[k];
    c.differences.push_back({k, r.where, r.op, r.title, r.stage, r.frame, std::move(items)});
  }
  if (baseline.size() == tested.size()) return c;
  const bool baselineShort = baseline.size() < tested.size();
  const std::vector<CallRecord>& longer = baselineShort ? tested : baseline;
  c.parting = "the runs part after call " + std::to_string(common) +
              (common ? " (" + callHead(longer[common - 1]) + ")" : std::string()) + ": the " +
              (baselineShort ? "baseline" : "new") + " run ended there, the " + (baselineShort ? "new" : "baseline") +
              " run played " + std::to_string(longer.size() - common) + " more, from " + callHead(longer[common]);
  return c;
}

std::vector<CallRecord> readRecords(const std::string& text) {
  std::vector<CallRecord> out;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.find('\n', begin);
    if (end == std::string::npos) break;  // cut short
    cJSON* o = cJSON_ParseWithLength(text.data() + begin, end - begin);
    if (!o) break;
    out.push_back(recordOf(o));
    cJSON_Delete(o);
    begin = end + 1;
  }
  return out;
}

int runBaseline(const BaselineSetup& s, const std::function<int(Run, int)>& play) {
  OutputFile json;
  if (!s.report.jsonPath.empty() && !json.open(s.report.jsonPath, "JSON report")) {
    std::fprintf(stderr, "tolp-host: %s\n", json.error().c_str());
    return kExitUsage;
  }
  // With the JSON document on stdout, the text goes to stderr.
  FILE* out = s.report.jsonPath == "-" ? stderr : stdout;
  const bool quiet = s.report.quiet || s.report.jsonPath == "-";
  std::unique_ptr<Runs> runs;
  try {
    runs = std::make_unique<Runs>(makeTempFolder(temporaryFolder(), "tolp-host-baseline", "the runs' records"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolp-host: %s\n", e.what());
    return 1;
  }
  for (Run run : {Run::Baseline, Run::Tested}) {
    std::string why;
    if (!runs->start(run, play, why)) {
      std::fprintf(stderr, "tolp-host: cannot start the %s run: %s\n", runName(run), why.c_str());
      return 1;
    }
  }
  const RunOutcome base = runs->finish(Run::Baseline);
  const RunOutcome tested = runs->finish(Run::Tested);
  const Comparison c = compareRuns(base.calls, tested.calls);
  if (!quiet) {
    std::fprintf(out, "tolp-host: scenario %s, plug-in %s against the baseline %s, device %s\n", s.scenario.c_str(),
                 s.plugin.c_str(), s.baseline.c_str(), s.device.c_str());
    printDifferences(out, c, s.report);
  }
  if (!c.parting.empty()) std::fprintf(out, "%s\n", c.parting.c_str());
  const std::string summary =
      "calls that differ: " + std::to_string(c.differences.size()) + " of " + std::to_string(c.compared);
  std::fprintf(out, "%s\n", summary.c_str());
  std::fflush(out);
  int rc = c.differences.empty() && c.parting.empty() ? 0 : kExitDiffer;
  for (const auto& [run, path] :
       {std::pair<const RunOutcome*, const std::string*>{&base, &s.baseline}, {&tested, &s.plugin}}) {
    std::fputs(run->errors.c_str(), stderr);
    if (run->said.empty()) continue;
    std::fprintf(stderr, "tolp-host: %s: the %s run failed (%s)\n", path->c_str(), run == &base ? "baseline" : "new",
                 run->said.c_str());
    if (rc == 0 || rc == kExitDiffer) rc = run->status;
  }
  if (json.isOpen()) {
    cJSON* doc = comparisonJson(s, c, base, tested, summary);
    char* text = cJSON_Print(doc);
    cJSON_Delete(doc);
    const bool printed = text != nullptr;
    const bool written = printed && json.writeAndClose(std::string(text) + "\n");
    cJSON_free(text);
    if (!written) {
      std::fprintf(stderr, "tolp-host: %s\n", printed ? json.error().c_str() : "cannot print the JSON report");
      if (rc == 0 || rc == kExitDiffer) rc = 1;
    }
  }
  return rc;
}

}  // namespace tolphost
