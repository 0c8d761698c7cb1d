// SPDX-License-Identifier: Apache-2.0
// Reads what Android prints about its cameras (`dumpsys media.camera`, also
// inside a bug report, or `cmd media.camera watch dump`): each camera's
// static characteristics, the vendor tag descriptors, an open device's stream
// configuration and the tag monitor's per-frame event log.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

#include "AndroidTags.h"

namespace tolphost {

// A line of the dump that cannot be read: its number and (clipped) text.
class DumpError : public std::runtime_error {
 public:
  DumpError(size_t line, const std::string& text, const std::string& why);
  size_t line() const { return mLine; }

 private:
  size_t mLine;
};

// Values as the dump prints them, by type: integers (enum names already
// turned into their numbers), floating values, or rationals.
struct DumpValues {
  AndroidType type = AndroidType::Int32;
  std::vector<int64_t> integers;
  std::vector<double> reals;
  std::vector<NSCam::MRational> rationals;
  size_t size() const;
  // "1 2 3", "0.5 1.25", "1/2 3/4": numbers only, for --list.
  std::string text() const;
};

struct DumpEntry {
  size_t line = 0;
  uint32_t id = 0;
  std::string printedName;  // "android.control.aeMode", or "unknownSection.unknownTag"
  size_t count = 0;
  DumpValues values;
};

struct DumpCamera {
  size_t line = 0;
  int32_t id = 0;
  std::vector<DumpEntry> entries;
};

struct DumpVendorTag {
  uint32_t id = 0;
  std::string section;
  std::string name;
  AndroidType type = AndroidType::Int32;
};

struct DumpStream {
  int32_t index = 0;
  bool input = false;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t format = 0;
  uint32_t dataSpace = 0;
  std::optional<int32_t> physicalId;
};

struct DumpDevice {
  int32_t id = 0;
  std::string clientPackage;
  uint32_t operationMode = 0;
  std::vector<DumpStream> streams;
};

// One tag-monitor event: a tag of a request or result that changed (or was
// removed) at a frame, of the logical camera or a physical one.
struct MonitorEvent {
  size_t line = 0;
  uint32_t frame = 0;
  std::optional<int32_t> physicalId;
  bool request = true;
  uint32_t id = 0;
  std::string name;
  bool removed = false;
  DumpValues values;
};

// The stream ids a request named, where the monitor printed them.
struct MonitorStreams {
  uint32_t frame = 0;
  std::vector<int32_t> outputIds;
  std::optional<int32_t> inputId;
};

struct Dump {
  std::vector<DumpVendorTag> vendorTags;
  std::vector<DumpCamera> cameras;
  std::vector<DumpDevice> devices;
  std::vector<MonitorEvent> events;
  std::vector<MonitorStreams> streamIds;
  std::vector<std::string> warnings;  // "line N: ..."
};

// Throws DumpError.
Dump parseDump(const std::string& text);

}  // namespace tolphost
