// The replay report as one self-contained HTML page: the JSON report embedded
// in the page, rendered by the page's own script (no outside assets).
#pragma once

#include <string>

namespace tolphost {

// The page for a JSON report document (as written by --json).
std::string htmlReport(const std::string& jsonReport);

}  // namespace tolphost
