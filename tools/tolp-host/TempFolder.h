// SPDX-License-Identifier: Apache-2.0
// A private folder of the run's own, in the temporary folder or another.
#pragma once

#include <string>

namespace tolphost {

// The temporary folder: $TMPDIR, else /tmp.
std::string temporaryFolder();

// Makes FOLDER/PREFIX-XXXXXX (a fresh name) and returns its path. Throws
// std::runtime_error "FOLDER/PREFIX-XXXXXX: cannot create a temporary folder
// for WHAT: REASON", naming the folder it tried.
std::string makeTempFolder(const std::string& folder, const std::string& prefix, const std::string& what);

}  // namespace tolphost
