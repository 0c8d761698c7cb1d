// SPDX-License-Identifier: Apache-2.0
// Control API: system properties.
//
// Properties are seeded lazily, on first use, from "<device root>/vendor/build.prop"
// ("key=value" lines, '#' comments, surrounding blanks trimmed). Everything
// here is thread-safe.
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace hostplatform {

// Sets a property directly (bypasses the "ro." rule, not logged as a
// property_set call).
void setProperty(const std::string& key, const std::string& value);

// Makes a property unset.
void clearProperty(const std::string& key);

// Forgets every value and the call log; the next access reseeds from the
// properties file of the current device root.
void resetProperties();

// All properties currently set.
std::map<std::string, std::string> properties();

struct PropertySetCall {
  std::string key;
  std::string value;
  int result;  // what property_set returned
  uint64_t call = callTag();
};

// The property_set calls since the last reset, in order (the latest 4096),
// and how many there were in all.
std::vector<PropertySetCall> propertySetCalls();
LogSince<PropertySetCall> propertySetCallsSince(uint64_t cursor);
size_t propertySetCallCount();

}  // namespace hostplatform
