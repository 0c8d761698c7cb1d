// SPDX-License-Identifier: Apache-2.0
// tolp-host's command line, taken as a GNU tool takes it (getopt_long):
// "--x=v" and "--x v", unambiguous prefixes of long options, "--" ending
// the options, the scenario as an argument anywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Report.h"
#include "Session.h"

namespace tolphost {

// A command line tolp-host cannot take; what() is the first of the two
// lines printed ("unknown option '--bogus'").
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What --log-level sets: the unified logger's details level, whether the
// plug-in's debug modules are on, and the lowest logcat priority shown.
struct LogLevel {
  const char* name;
  uint32_t detailsLevel;
  bool debugModules;
  int minPriority;
};

struct HostOptions {
  std::string scenario;  // the default one until a scenario is given
  bool scenarioGiven = false;
  bool help = false;
  bool version = false;
  bool deviceWrite = false;
  const LogLevel* logLevel = nullptr;  // info unless --log-level
  uint32_t logMode = 0x1;              // the unified logger's mode bits (--log-to)
  std::string baseline;                // --baseline: the other build to compare with
  RunOptions run;
  ReportOptions report;
  bool progress = true;
};

// Parses argv (argv[0] the program); the defaults are those of `defaults`.
// Throws UsageError. Not reentrant: getopt_long's state is process-wide.
HostOptions parseHostOptions(int argc, char** argv, HostOptions defaults);

// The --help text: a usage line and the options with what they do.
void printUsage(FILE* out);

// Exit status of a bad command line or scenario (nothing was run).
constexpr int kExitUsage = 2;
// Exit status of --baseline when the two builds' runs differ.
constexpr int kExitDiffer = 5;

}  // namespace tolphost
