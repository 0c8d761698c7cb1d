// SPDX-License-Identifier: Apache-2.0
// The replay report as one self-contained HTML page: the JSON report embedded
// in the page, rendered by the page's own script (no outside assets).
#pragma once

#include <string>

namespace tolphost {

// The page for its data: the report as Reporter prepares it for the page
// (the JSON report, bounded in size, with the names of vendor tags).
std::string htmlReport(const std::string& jsonReport);

}  // namespace tolphost
