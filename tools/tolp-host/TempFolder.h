// SPDX-License-Identifier: Apache-2.0
// A private folder of the run's own in the temporary folder.
#pragma once

#include <string>

namespace tolphost {

// Makes PREFIX-XXXXXX (a fresh name) in $TMPDIR, else /tmp, and returns its
// path. Throws std::runtime_error "PATH: cannot create a temporary folder for
// WHAT: REASON" naming the folder it tried.
std::string makeTempFolder(const std::string& prefix, const std::string& what);

}  // namespace tolphost
