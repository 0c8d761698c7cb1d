// SPDX-License-Identifier: Apache-2.0
#include "RecordDiff.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "SFRRules.h"

namespace tolphost {

// Compares before and after copies of what the plug-in was handed and turns each difference into a
// Delta of two texts, where an empty side stands for something that was absent. The diff functions
// build lists of such deltas; addMetaChange and addChange wrap a list into an ObjectChange and
// drop it when it is empty, so an object without differences leaves no entry in the report. The
// two summary functions at the end compare nothing: they condense one buffer or one SFRData record
// into short text.
void addMetaChange(std::vector<ObjectChange>& out, const std::string& object, const NSCam::IMetadata& before,
                   const NSCam::IMetadata& after) {
  std::vector<Delta> deltas = diffMetadata(before, after);
  if (deltas.empty()) return;
  out.push_back({object, before.count(), after.count(), std::move(deltas)});
}

void addChange(std::vector<ObjectChange>& out, const std::string& object, std::vector<Delta> deltas) {
  // The two nullopt entry counts mark a host record; the report prints a "before -> after entries"
  // figure only when both counts are present.
  if (!deltas.empty()) out.push_back({object, std::nullopt, std::nullopt, std::move(deltas)});
}

// Equality is judged on the printed text, so a difference that the formatting hides yields no
// delta. Two empty texts count as equal, which keeps an absent value on both sides out of the
// list.
void addField(std::vector<Delta>& out, const std::string& what, const std::string& before, const std::string& after) {
  if (before != after) out.push_back({what, before, after});
}

namespace {

// One-line form of a whole stream, used by diffStreams when a stream exists on one side only and
// there is no counterpart to compare field by field.
std::string streamText(const mcam::Stream& s) {
  return "id " + std::to_string(s.id) + (s.direction ? " input " : " output ") + std::to_string(s.width) + "x" +
         std::to_string(s.height) + " format " + std::to_string(s.format) + " usecase " + std::to_string(s.usecase) +
         " physical " + std::to_string(s.physicalCameraId);
}

template <class T>
std::string num(T v) {
  return std::to_string(v);
}

std::string sizeText(const NSCam::MSize& s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

template <class T>
std::string joinNumbers(const std::vector<T>& v) {
  // An empty vector gets its own word, so it can't be mistaken for a list whose values were cut.
  if (v.empty()) return "(empty)";
  std::string out = "[" + std::to_string(v.size()) + "]";
  // At most 16 values are printed, while the bracketed count stays the true size: 20 values give
  // "[20]", the first 16 and then "...".
  const size_t shown = std::min<size_t>(v.size(), 16);
  for (size_t i = 0; i < shown; ++i) out += " " + num(v[i]);
  if (shown < v.size()) out += " ...";
  return out;
}

}  // namespace

// Streams are paired by position, not by id. Removing the first of three therefore shows as field
// changes at indexes 0 and 1 and a removal at index 2. Past the shorter list, a stream is reported
// whole, with the missing side left empty.
std::vector<Delta> diffStreams(const std::vector<mcam::Stream>& before, const std::vector<mcam::Stream>& after) {
  std::vector<Delta> out;
  for (size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
    const std::string at = "streams[" + std::to_string(i) + "]";
    if (i >= before.size()) {
      out.push_back({at, "", streamText(after[i])});
    } else if (i >= after.size()) {
      out.push_back({at, streamText(before[i]), ""});
    } else {
      const mcam::Stream& b = before[i];
      const mcam::Stream& a = after[i];
      addField(out, at + ".id", num(b.id), num(a.id));
      addField(out, at + ".direction", num(b.direction), num(a.direction));
      addField(out, at + ".size", num(b.width) + "x" + num(b.height), num(a.width) + "x" + num(a.height));
      addField(out, at + ".format", num(b.format), num(a.format));
      addField(out, at + ".dataSpace", num(b.dataSpace), num(a.dataSpace));
      addField(out, at + ".usage", num(b.usage), num(a.usage));
      addField(out, at + ".usecase", num(b.usecase), num(a.usecase));
      addField(out, at + ".physicalCameraId", num(b.physicalCameraId), num(a.physicalCameraId));
    }
  }
  return out;
}

// Names the five fields compared one by one, then checks the remainder of the struct as raw bytes,
// so a write to any other field is still noticed, though without saying which.
std::vector<Delta> diffExif(const exifAPP1Info_s& b, const exifAPP1Info_s& a) {
  std::vector<Delta> out;
  addField(out, "u4ExposureTime", num(b.u4ExposureTime), num(a.u4ExposureTime));
  addField(out, "u4FNumber", num(b.u4FNumber), num(a.u4FNumber));
  addField(out, "u2FocalLength35mm", num(b.u2FocalLength35mm), num(a.u2FocalLength35mm));
  const auto text = [](const char* s) {
    // strnlen stops at the array's size, so a name that fills the array without a terminating zero
    // is not read past its end.
    return "\"" + std::string(s, strnlen(s, sizeof(exifAPP1Info_s::strDeviceName))) + "\"";
  };
  addField(out, "strDeviceName", text(b.strDeviceName), text(a.strDeviceName));
  addField(out, "u4GtrStatus", num(b.u4GtrStatus), num(a.u4GtrStatus));
  // The platform's own fields must stay as the host wrote them.
  exifAPP1Info_s bb = b, aa = a;
  // The fields already reported are made equal in both copies. Without this, a legitimate change
  // to one of them would also trip the memcmp below. A field added to the list above needs the
  // same treatment here.
  bb.u4ExposureTime = aa.u4ExposureTime = 0;
  bb.u4FNumber = aa.u4FNumber = 0;
  bb.u2FocalLength35mm = aa.u2FocalLength35mm = 0;
  std::memset(bb.strDeviceName, 0, sizeof(bb.strDeviceName));
  std::memset(aa.strDeviceName, 0, sizeof(aa.strDeviceName));
  bb.u4GtrStatus = aa.u4GtrStatus = 0;
  if (std::memcmp(&bb, &aa, sizeof(bb)) != 0) out.push_back({"(platform fields)", "as written", "overwritten"});
  return out;
}

// Sizes are matched by stream id through two maps, so the order of the entries in streamSizes does
// not matter and the deltas come out in rising id order, first the added and changed ids, then the
// removed ones.
std::vector<Delta> diffVse(const vseParam& before, const vseParam& after) {
  const std::map<int32_t, NSCam::MSize> b(before.streamSizes.begin(), before.streamSizes.end());
  const std::map<int32_t, NSCam::MSize> a(after.streamSizes.begin(), after.streamSizes.end());
  std::vector<Delta> out;
  for (const auto& [id, size] : a) {
    auto it = b.find(id);
    // An id new in the after map gets an empty before text, which makes it an addition.
    addField(out, "streamSizes[" + num(id) + "]", it == b.end() ? "" : sizeText(it->second), sizeText(size));
  }
  for (const auto& [id, size] : b)
    if (!a.count(id)) out.push_back({"streamSizes[" + num(id) + "]", sizeText(size), ""});
  return out;
}

namespace {
// Compares block by block against a static zero array and stops at the first block that differs.
// For 10000 bytes the blocks are 4096, 4096 and 1808 long; the min keeps the last one inside the
// buffer. A size of 0 returns true.
bool allZero(const uint8_t* data, size_t size) {
  static const uint8_t kZeros[4096] = {};
  for (size_t at = 0; at < size; at += sizeof(kZeros))
    if (std::memcmp(data + at, kZeros, std::min(sizeof(kZeros), size - at)) != 0) return false;
  return true;
}
}  // namespace

std::string bufferSummary(const uint8_t* data, size_t size) {
  // Most blobs stay zero; hashing megabytes of zeros tells nothing.
  if (allZero(data, size)) return "u8[" + std::to_string(size) + "] all zero";
  const size_t nonZero = size - static_cast<size_t>(std::count(data, data + size, uint8_t{0}));
  return summariseBytes("u8", data, size) + ", " + std::to_string(nonZero) + " non-zero";
}

// The pointer is cast without a check, so it must be non-null and point to a live tolp::SFRData.
std::vector<std::pair<std::string, std::string>> sfrSummary(const void* sfrData) {
  const auto& sfr = *static_cast<const tolp::SFRData*>(sfrData);
  std::vector<std::string> types;
  for (const auto& [type, rules] : sfr.actionRules) types.push_back(type);
  std::sort(types.begin(), types.end());  // the map's order is not stable across runs
  std::string actions = "[" + std::to_string(types.size()) + "]";
  for (const std::string& t : types) actions += " " + t;
  return {{"SFRData.ghostSfrData", joinNumbers(sfr.ghostSfrData)},
          {"SFRData.teleSfrData", joinNumbers(sfr.teleSfrData)},
          {"SFRData.mSFRDataEnable", sfr.mSFRDataEnable ? "true" : "false"},
          {"SFRData.wholeSFRCalculation", joinNumbers(sfr.wholeSFRCalculation)},
          {"SFRData.actionRules", actions}};
}

}  // namespace tolphost
