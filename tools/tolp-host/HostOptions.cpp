// SPDX-License-Identifier: Apache-2.0
#include "HostOptions.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Stages.h"

namespace tolphost {

namespace {

// Long-only options get values above every character.
enum OptionId : int {
  // The short letters double as the ids of their long forms, so -h and --help come back from
  // getopt_long as the same value and share one case.
  kHelp = 'h',
  kVersion = 'V',
  // 256 lies just above the largest unsigned char, and the ids after it count up from there. They
  // cannot collide with a short option letter, nor with the 1, ':' and '?' that getopt_long
  // returns for its own purposes.
  kScenario = 256,
  kPlugin,
  kBaseline,
  kFactory,
  kDevice,
  kDeviceWrite,
  kLogLevel,
  kLogTo,
  kResultThreads,
  kRepeat,
  kJson,
  kHtml,
  kLogcat,
  kFrames,
  kStage,
  kQuiet,
  kNoTiming,
  kNoProgress,
  kCosts,
};

// With a null flag in each row, getopt_long returns the row's last field, which is the OptionId
// the switch in parseHostOptions tests. The all-null row must stay last: getopt_long and the loops
// in this file stop there.
const option kOptions[] = {
    {"scenario", required_argument, nullptr, kScenario},
    {"plugin", required_argument, nullptr, kPlugin},
    {"baseline", required_argument, nullptr, kBaseline},
    {"factory", required_argument, nullptr, kFactory},
    {"device", required_argument, nullptr, kDevice},
    {"device-write", no_argument, nullptr, kDeviceWrite},
    {"log-level", required_argument, nullptr, kLogLevel},
    {"log-to", required_argument, nullptr, kLogTo},
    {"result-threads", required_argument, nullptr, kResultThreads},
    {"repeat", required_argument, nullptr, kRepeat},
    {"json", required_argument, nullptr, kJson},
    {"html", required_argument, nullptr, kHtml},
    {"logcat", required_argument, nullptr, kLogcat},
    {"frames", required_argument, nullptr, kFrames},
    {"stage", required_argument, nullptr, kStage},
    {"quiet", no_argument, nullptr, kQuiet},
    {"no-timing", no_argument, nullptr, kNoTiming},
    {"no-progress", no_argument, nullptr, kNoProgress},
    {"costs", no_argument, nullptr, kCosts},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The text in each row is what --log-level is compared with. logLevel hands out pointers to these
// rows, which stay valid because the array lives as long as the program.
const LogLevel kLevels[] = {{"verbose", 6, true, 2},
                            {"debug", 5, true, 3},
                            {"info", 3, false, 4},
                            {"warn", 2, false, 5},
                            {"error", 1, false, 6}};

// Null means that no long option has this id, as for 0 or for a letter that is no option. refusal
// relies on that to tell a misused option from an unknown one.
const option* optionById(int id) {
  for (const option* o = kOptions; o->name; ++o)
    if (o->val == id) return o;
  return nullptr;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// What getopt_long refused, said in the tool's words. `arg` is the argument
// it was reading.
std::string refusal(int result, int optopt, const std::string& arg) {
  // getopt_long leaves in optopt the id of a long option it recognised but could not accept, the
  // letter of an unknown short option, or 0 for a long name that is unknown or ambiguous.
  const option* known = optionById(optopt);
  // ':' is returned for a missing value because the option string in parseHostOptions has a colon
  // after its leading '-'. Without that colon this case would arrive as '?' and be reported as
  // something else.
  if (result == ':' && known) return "option '--" + std::string(known->name) + "' needs a value";
  // A recognised option refused for another reason was given a value it does not take: --quiet=1
  // yields "option '--quiet' takes no value, got '--quiet=1'".
  if (known && arg.compare(0, 2, "--") == 0)
    return "option '--" + std::string(known->name) + "' takes no value, got " + quoted(arg);
  // Without a leading "--" the refusal concerns a single letter, which is in optopt; '?' is
  // printed if optopt is 0.
  if (arg.compare(0, 2, "--") != 0)
    return "unknown option " + quoted(std::string("-") + static_cast<char>(optopt ? optopt : '?'));
  // Cuts out the name between the dashes and any '='. For "--re=3" the '=' is at 4, so two
  // characters, "re", remain. Without '=' find gives npos, and the count is still so large that
  // substr runs to the end.
  const std::string name = arg.substr(2, arg.find('=') - 2);
  std::vector<std::string> candidates;
  // getopt_long does not say which names clashed, so its prefix match is repeated here. "--log"
  // collects --log-level, --log-to and --logcat, in table order.
  for (const option* o = kOptions; o->name; ++o)
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) candidates.push_back(std::string("--") + o->name);
  if (candidates.size() < 2) return "unknown option " + quoted("--" + name);
  std::string list;
  for (const std::string& c : candidates) list += (list.empty() ? "" : ", ") + c;
  return "ambiguous option " + quoted("--" + name) + ": could be " + list;
}

// Accepts decimal numbers from 1 to max and throws UsageError for the rest. An overflowing number
// needs no errno test, since strtol then returns its largest or smallest long, which the range
// check refuses.
int positiveInt(const char* opt, const std::string& text, int max) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1 || v > max)
    throw UsageError(std::string(opt) + ": expects a number from 1 to " + std::to_string(max) + ", got \"" + text +
                     "\"");
  // The cast loses nothing, because v is at most max, which is itself an int.
  return static_cast<int>(v);
}

// "A-B" or "A": frame numbers from A to B.
std::pair<uint32_t, uint32_t> frameRange(const std::string& text) {
  const auto number = [&](const std::string& part, uint32_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(part.c_str(), &end, 10);
    // The first character must be a digit because strtoull would skip spaces and accept a sign,
    // turning "-1" into a huge value. Numbers too large for it come back as the largest unsigned
    // long long and fail the UINT32_MAX test.
    if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) || *end != '\0' || v > UINT32_MAX)
      return false;
    out = static_cast<uint32_t>(v);
    return true;
  };
  // The first dash splits the text: "10-20" gives 10 and 20, while "7" has no dash and is read
  // into both ends. "5-" leaves an empty second part and "5--3" leaves "-3"; both are refused.
  const size_t dash = text.find('-');
  std::pair<uint32_t, uint32_t> range;
  const bool ok = dash == std::string::npos
                      ? number(text, range.first) && number(text, range.second)
                      : number(text.substr(0, dash), range.first) && number(text.substr(dash + 1), range.second);
  // The ends are compared only when both were read, since number leaves its output untouched on
  // failure. Frame 0 is allowed, and equal ends select one frame.
  if (!ok || range.first > range.second)
    throw UsageError("--frames: expects FIRST-LAST or one frame number (FIRST <= LAST), got \"" + text + "\"");
  return range;
}

// The items of a comma-separated list, each handed to `each`.
template <class F>
void forEachItem(const std::string& list, F&& each) {
  size_t begin = 0;
  // The test is <= so that empty items are passed on and the callbacks can refuse them. "a,b"
  // gives "a" and "b", then begin is 4, past the size of 3. "a," gives "a" and an empty item, and
  // an empty list gives one empty item.
  while (begin <= list.size()) {
    const size_t comma = std::min(list.find(',', begin), list.size());
    each(list.substr(begin, comma - begin));
    begin = comma + 1;
  }
}

// Stage names (with or without STAGE_, any case) or numbers.
void addStages(const std::string& list, std::vector<int32_t>& codes) {
  forEachItem(list, [&](const std::string& name) {
    char* end = nullptr;
    const long code = std::strtol(name.c_str(), &end, 10);
    // An item counts as a number only if strtol consumed all of it; otherwise it is looked up as a
    // name. The empty test matters because strtol also stops at the terminator of an empty item,
    // which would then pass for code 0.
    const StageInfo* stage =
        !name.empty() && *end == '\0' ? stageByCode(static_cast<int32_t>(code)) : stageByName(name);
    if (!stage)
      throw UsageError("--stage: unknown stage \"" + name + "\" (a stage name such as REQUEST_META, or its number)");
    // Codes are appended, so a repeated --stage adds to the earlier ones, and a stage named twice
    // is stored twice.
    codes.push_back(stage->code);
  });
}

// The unified logger's mode bits for a list of destinations.
uint32_t logMode(const std::string& list) {
  struct Destination {
    const char* name;
    uint32_t bit;
  };
  // Each name sets just its own bit: ulog-location gives 0x40 without 0x2.
  static const Destination kDestinations[] = {{"android", 0x1}, {"ulog", 0x2}, {"ulog-location", 0x40}};
  uint32_t mode = 0;
  forEachItem(list, [&](const std::string& name) {
    const auto d = std::find_if(std::begin(kDestinations), std::end(kDestinations),
                                [&](const Destination& x) { return name == x.name; });
    // An empty item, as after a trailing comma, matches no name and is refused too. The message
    // quotes the whole list rather than the item.
    if (d == std::end(kDestinations))
      throw UsageError("--log-to: expects android, ulog or ulog-location (comma-separated), got \"" + list + "\"");
    // Bits are combined, so "android,ulog" gives 0x3 and naming a destination twice changes
    // nothing. As each accepted item sets a bit, the result is never 0.
    mode |= d->bit;
  });
  return mode;
}

// The match is exact, including case. An unknown name throws, so callers need no null check.
const LogLevel* logLevel(const std::string& name) {
  for (const LogLevel& l : kLevels)
    if (name == l.name) return &l;
  throw UsageError("--log-level: expects verbose, debug, info, warn or error, got \"" + name + "\"");
}

void setScenario(HostOptions& o, const std::string& file) {
  // One scenario per run: a second one is a mistake, not a replacement.
  if (o.scenarioGiven) throw UsageError("one scenario only: got \"" + o.scenario + "\" and \"" + file + "\"");
  // The flag, not the text, records that a scenario was given: a path already in o from the caller
  // is replaced, and even an empty argument counts as the one scenario.
  o.scenario = file;
  o.scenarioGiven = true;
}

// What --baseline cannot be combined with: each run plays on a private view
// and only the comparison is reported.
void checkBaseline(const HostOptions& o) {
  // Without --baseline the other options are free to combine. With it, the first conflict found
  // below is the one reported.
  if (o.baseline.empty()) return;
  const auto refuse = [](const char* other, const char* why) {
    throw UsageError(std::string("--baseline: not with ") + other + " (" + why + ")");
  };
  if (o.deviceWrite) refuse("--device-write", "each run plays on a private view of the device");
  if (!o.report.htmlPath.empty()) refuse("--html", "the comparison has no page");
  if (!o.report.logcatPath.empty()) refuse("--logcat", "the runs' log lines are compared, not written");
  if (o.report.costs) refuse("--costs", "the runs are compared in the form without timing");
}

}  // namespace

// The caller passes its defaults in o, and the options overwrite them in this copy. When a
// UsageError is thrown, the caller's own object is therefore unchanged.
HostOptions parseHostOptions(int argc, char** argv, HostOptions o) {
  if (!o.logLevel) o.logLevel = logLevel("info");
  // The messages are the tool's own (opterr); '-' hands over the scenario
  // arguments in their place, so that "a second scenario" names them in
  // order; ':' tells a missing value from an unknown option; optind 0
  // starts afresh.
  opterr = 0;
  optind = 0;
  while (true) {
    const int c = getopt_long(argc, argv, "-:hV", kOptions, nullptr);
    if (c == -1) break;
    // optarg is null for options that take no value, and a std::string must not be built from a
    // null pointer.
    const std::string value = optarg ? optarg : "";
    switch (c) {
      // getopt_long returns 1 for an argument that is no option, with its text in optarg, because
      // the option string starts with '-'.
      case 1: setScenario(o, value); break;
      // Parsing goes on after --help, so a bad option later on the command line still throws.
      case kHelp: o.help = true; break;
      case kVersion: o.version = true; break;  // after the other options: --plugin may name the library
      case kScenario: setScenario(o, value); break;
      case kPlugin: o.run.pluginPath = value; break;
      case kBaseline:
        if (value.empty()) throw UsageError("--baseline: expects the path of another build of the plug-in");
        o.baseline = value;
        break;
      case kFactory:
        if (value != "c" && value != "shared")
          throw UsageError("--factory: expects c or shared, got \"" + value + "\"");
        o.run.factory = value == "c" ? Factory::C : Factory::Shared;
        break;
      case kDevice: o.run.deviceRoot = value; break;
      case kDeviceWrite: o.deviceWrite = true; break;
      case kLogLevel: o.logLevel = logLevel(value); break;
      case kLogTo: o.logMode = logMode(value); break;
      case kResultThreads: o.run.resultThreads = positiveInt("--result-threads", value, 256); break;
      case kRepeat: o.run.repeat = positiveInt("--repeat", value, 10000000); break;
      case kJson: o.report.jsonPath = value; break;
      case kHtml: o.report.htmlPath = value; break;
      case kLogcat: o.report.logcatPath = value; break;
      // A second --frames replaces the first, unlike --stage, whose lists add up.
      case kFrames: o.report.frames = frameRange(value); break;
      case kStage: addStages(value, o.report.stages); break;
      case kQuiet: o.report.quiet = true; break;
      case kNoTiming: o.report.noTiming = true; break;
      case kNoProgress: o.progress = false; break;
      case kCosts: o.report.costs = true; break;
      // Refused options arrive here as '?' or ':'. For a long option optind has already moved past
      // it, so the argument in question is at optind - 1. When the last argument lacks its value
      // optind equals argc, which is why the bound is <=.
      default: throw UsageError(refusal(c, optopt, optind > 0 && optind <= argc ? argv[optind - 1] : ""));
    }
  }
  // After "--" every argument is a scenario, whatever it looks like.
  for (int i = optind; i < argc; ++i) setScenario(o, argv[i]);
  // Checked only once all arguments are read, so a conflict is found whichever of the two options
  // came first.
  checkBaseline(o);
  return o;
}

// The adjacent literals form one fprintf format, so a percent sign added to the text must be
// written twice. The option list is kept by hand and has to follow kOptions and the limits and
// names checked above.
void printUsage(FILE* out) {
  std::fprintf(out,
               "Usage: tolp-host [OPTION]... [SCENARIO.json]\n"
               "  or:  tolp-host import DUMP [--out SCENARIO] [--list]\n"
               "Play a camera session against libtolp_platform.so and show what the plug-in did at\n"
               "each call: the tags it changed, what it answered, the platform's side effects and its log.\n"
               "The import subcommand turns a phone's 'dumpsys media.camera' or 'cmd media.camera watch\n"
               "dump' text into a scenario (see 'tolp-host import --help').\n"
               "\n"
               "A long option may be shortened to any prefix that names only it; its value follows\n"
               "it as --repeat=3 or --repeat 3. An argument after -- is a scenario, whatever it looks like.\n"
               "\n"
               "      --scenario=FILE      scenario to play (default: the example scenario basic.json)\n"
               "      --plugin=PATH        plug-in library (default: the one built or installed with this tool)\n"
               "      --baseline=OTHER.so  play the scenario through PATH and through OTHER.so, each in a process\n"
               "                           of its own on a private view of the device, and print the calls that\n"
               "                           differ (changes, answers, side effects, log lines); exit status 0\n"
               "                           when none does, 5 when some do\n"
               "      --factory=c|shared   createTolpPlatformObj (c, default) or tolp::createIns\n"
               "      --device=DIR         device folder, played through a private overlay that takes every\n"
               "                           write (a whole copy where no overlay can be made; default: the\n"
               "                           sample device built or installed with this tool)\n"
               "      --device-write       play on the device folder itself, not on a private view\n"
               "      --log-level=LEVEL    verbose, debug, info (default), warn or error\n"
               "      --log-to=DEST[,DEST] where the plug-in logs: android (default), ulog (the unified\n"
               "                           logger), ulog-location (the same with file and line)\n"
               "      --result-threads=N   deliver partial results from N threads (default 1)\n"
               "      --repeat=N           play the requests N times (default: the scenario's)\n"
               "      --json=FILE|-        also write the report as one JSON document\n"
               "      --html=FILE          also write the report as one self-contained HTML page\n"
               "      --logcat=FILE        also write the log lines of the calls the report prints to FILE as\n"
               "                           logcat threadtime lines (with --quiet: every line)\n"
               "      --frames=A-B         print only the calls of frames A to B (or of frame A); the table\n"
               "                           and the summary still count every call\n"
               "      --stage=NAME[,NAME]  print only the calls of these stages (names, with or without\n"
               "                           STAGE_, or numbers; may be repeated)\n"
               "      --quiet              print only the summary line\n"
               "      --no-timing          leave out latencies, timestamps, PIDs, addresses, and the build\n"
               "                           paths and line numbers of error lines (for golden files)\n"
               "      --no-progress        no progress line on stderr\n"
               "      --costs              platform calls by kind per stage, and the time in the\n"
               "                           plug-in's own code beside that in platform calls\n"
               "  -h, --help               print this text and exit\n"
               "  -V, --version            print the tool's version, and the plug-in's path and build id\n"
               "\n"
               "Exit status: 0 played (--baseline: no call differs), 1 the plug-in, the device copy or a\n"
               "report file failed, 2 bad options or scenario (nothing was run), 3 the plug-in wrote outside\n"
               "a blob buffer, 5 --baseline: the two builds' runs differ. TOLP_LOGCAT=FILE|stderr writes\n"
               "every log line of the run there; TOLP_HOST_SCENARIO=FILE is played when no scenario is given.\n");
}

}  // namespace tolphost
