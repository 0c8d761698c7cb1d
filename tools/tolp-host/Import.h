// SPDX-License-Identifier: Apache-2.0
// `tolp-host import DUMP [--out SCENARIO] [--list]`: turns what Android prints
// about a phone's cameras into a scenario that plays on the sample device,
// or lists what was read.
#pragma once

#include <string>

#include "DumpParser.h"

namespace tolphost {

// argv[0] is "import". Returns the exit code.
int runImport(int argc, char** argv);

// The scenario for a dump, as JSON text; `source` names the dump in its
// description. Throws DumpError for what cannot be imported.
std::string importedScenario(const Dump& dump, const std::string& source, std::vector<std::string>& warnings);

// What was read, one tab-separated line each: "entry CAMERA NAME ID
// TYPE[COUNT] VALUES", "stream CAMERA INDEX output|input WxH FORMAT
// PHYSICAL_ID" and "event FRAME REQ|RES CAMERA NAME VALUES".
std::string importedList(const Dump& dump);

}  // namespace tolphost
