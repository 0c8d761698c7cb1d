// SPDX-License-Identifier: Apache-2.0
// System properties: one process-wide table, seeded lazily from the device's
// build.prop and guarded by one mutex.
#include <cutils/properties.h>
#include <hostplatform/PlatformCosts.h>
#include <hostplatform/Properties.h>

#include "../camera/BoundedLog.h"
#include "../common/DeviceFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Answers property reads and writes from a map that is filled from key=value lines on first use.
// Reads go through lookup(), which locks, seeds and returns a copy, and the integer getters parse
// what property_get() hands them. property_set() applies the length and read-only rules and logs
// its outcome, while the hostplatform functions change or inspect the same store directly. The
// mutex is not recursive, so code already holding it must not call these entry points.
constexpr const char* kPropertiesFile = "/vendor/build.prop";

struct PropertyStore {
  std::mutex mutex;
  bool seeded = false;
  std::map<std::string, std::string> values;
  hostplatform::detail::BoundedLog<hostplatform::PropertySetCall> setCalls{4096};
};

PropertyStore& store() {
  static PropertyStore* s = new PropertyStore;  // outlives every static user
  return *s;
}

// Caller holds the store's mutex.
void seedLocked(PropertyStore& s) {
  if (s.seeded) return;
  // Set before the file is read, so a file that yields no lines is not tried again until
  // resetProperties().
  s.seeded = true;
  for (const std::string& line : hostplatform::detail::readConfigLines(kPropertiesFile)) {
    // Only the first '=' splits: "a=b=c" gives key a and value b=c. A repeated key keeps its last
    // value.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = hostplatform::detail::trim(line.substr(0, eq));
    if (!key.empty()) s.values[key] = hostplatform::detail::trim(line.substr(eq + 1));
  }
}

std::string lookup(const char* key) {
  if (key == nullptr) return {};
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  seedLocked(s);
  auto it = s.values.find(key);
  return it == s.values.end() ? std::string() : it->second;
}

template <class T>
T getInt(const char* key, T defaultValue) {
  char buf[PROPERTY_VALUE_MAX];
  // A missing key, a null key and an empty value all come back as length 0 and give the default.
  if (property_get(key, buf, "") == 0) return defaultValue;
  errno = 0;
  char* end = nullptr;
  // Base 0 honours prefixes: "0x10" is 16 and "010" is 8. Trailing text, as in "12ms", rejects the
  // whole value.
  const long long v = std::strtoll(buf, &end, 0);
  if (end == buf || *end != '\0' || errno == ERANGE) return defaultValue;
  // For int32_t, "3000000000" fits long long but fails here, so the caller gets the default and
  // not a wrapped number.
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return defaultValue;
  return static_cast<T>(v);
}

}  // namespace

extern "C" {

int property_get(const char* key, char* value, const char* default_value) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::PropertyRead);
  if (value == nullptr) return 0;
  std::string found = lookup(key);
  if (found.empty() && default_value != nullptr) found = default_value;
  const size_t len = std::min(found.size(), static_cast<size_t>(PROPERTY_VALUE_MAX - 1));
  std::memcpy(value, found.data(), len);
  value[len] = '\0';
  return static_cast<int>(len);
}

int32_t property_get_int32(const char* key, int32_t default_value) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::PropertyRead);
  return getInt<int32_t>(key, default_value);
}

int64_t property_get_int64(const char* key, int64_t default_value) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::PropertyRead);
  return getInt<int64_t>(key, default_value);
}

int property_set(const char* key, const char* value) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::PropertyWrite);
  const std::string k = key ? key : "";
  const std::string v = value ? value : "";
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  seedLocked(s);
  int result = 0;
  if (k.empty() || v.size() >= PROPERTY_VALUE_MAX) {
    result = -1;
  } else if (k.compare(0, 3, "ro.") == 0 && s.values.count(k) != 0) {
    result = -1;  // read-only properties are set once
  } else {
    s.values[k] = v;
  }
  s.setCalls.add({k, v, result});
  return result;
}

}  // extern "C"

namespace hostplatform {

// Skips the length and ro. checks of property_set() and leaves no entry in the call log.
void setProperty(const std::string& key, const std::string& value) {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  seedLocked(s);
  s.values[key] = value;
}

void clearProperty(const std::string& key) {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Without this, a later first read would seed the erased key back from the file.
  seedLocked(s);
  s.values.erase(key);
}

void resetProperties() {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.seeded = false;
  s.values.clear();
  s.setCalls.clear();
}

std::map<std::string, std::string> properties() {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  seedLocked(s);
  return s.values;
}

std::vector<PropertySetCall> propertySetCalls() {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.setCalls.snapshot();
}

LogSince<PropertySetCall> propertySetCallsSince(uint64_t cursor) {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.setCalls.since(cursor);
}

size_t propertySetCallCount() {
  PropertyStore& s = store();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.setCalls.total();
}

}  // namespace hostplatform
