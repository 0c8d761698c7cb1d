// SPDX-License-Identifier: Apache-2.0
// Control API: the JSON resource manager.
//
// Defaults: JSON files come from "<device root>/odm/etc/camera/json/<name>";
// the package policy from "<device root>/odm/etc/camera/json/package_policy.json",
// an object mapping each query name (e.g. "isnon3rdCameraPkg") to an array
// of package texts. A query missing from the file answers false.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace hostplatform {

// Reads JSON files from this host folder instead of the device root's.
void setJsonFolder(std::string hostFolder);

// Serves text (parsed on the next get) for name instead of the file; invalid
// JSON then makes the get answer null.
void setJsonContent(const std::string& name, std::string text);

// Makes name absent, whatever the folder holds.
void hideJson(const std::string& name);

// Replaces the package list of one query (the file is then not consulted for it).
void setPackagePolicy(const std::string& query, std::vector<std::string> packages);

// Outstanding references per name (names with none are left out).
std::map<std::string, int> jsonReferenceCounts();

struct PackageQuery {
  std::string query;
  std::string app;
  bool answer;
  uint64_t call = callTag();
};

// The package-policy queries asked since the last reset (the latest 4096).
std::vector<PackageQuery> packageQueries();
LogSince<PackageQuery> packageQueriesSince(uint64_t cursor);

struct JsonCall {
  enum Kind { Get, Release } kind;
  std::string name;
  // Get: a root was answered. Release: a reference was dropped (false for a
  // release without one, which does nothing).
  bool held;
};

// getJsonByName and releaseJson calls since the last reset (the latest 4096),
// and how many there were in all.
std::vector<JsonCall> jsonCalls();
size_t jsonCallCount();

// Frees every root (outstanding ones included), drops every override and the
// query log, and forgets the policy file so it is read anew.
void resetJsonResources();

}  // namespace hostplatform
