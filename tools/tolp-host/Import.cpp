// SPDX-License-Identifier: Apache-2.0
#include "Import.h"

#include <cjson/cJSON.h>

#include <hostplatform/HostFiles.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "Scenario.h"
#include "TolpTags.h"

namespace tolphost {
namespace {

using JsonPtr = std::unique_ptr<cJSON, void (*)(cJSON*)>;

// Turns a parsed camera dump into scenario JSON, or into a tab-separated listing, and writes the
// text out. runImport reads the file, has it parsed and hands the Dump to importedScenario or
// importedList. Each tag of the scenario goes through addTag, which gets the key from naming and
// the value from valuesJson. The vendor tags met on the way gather in one shared `used` set, so
// their definitions can be written only after the cameras and the requests are converted.
constexpr size_t kDumpCap = 256u << 20;          // a whole bug report
constexpr uint32_t kMaxImportedFrames = 100000;  // one request each

// How the scenario writes a tag.
struct Naming {
  // Only two forms change the value addTag writes: Rects regroups the integers into rectangles,
  // and ById wraps the array in an object that names its type. The others write a plain array
  // under the name.
  enum Form { Catalogue, Rects, Standard, Vendor, ById } form = ById;
  std::string name;
  // Set for the Vendor form alone. It points into the Dump, which must therefore outlive this and
  // the set of used tags.
  const DumpVendorTag* vendor = nullptr;
};

// A catalogue name where the catalogue types the tag alike (or converts it),
// else Android's dotted name, else the dumped vendor tag's name, else by id
// with the dumped type.
Naming naming(const Dump& dump, uint32_t id, AndroidType type) {
  Naming n;
  // An id the catalogue knows never gets an Android or vendor name: when its dumped type neither
  // matches nor converts, both later steps pass it over and it is written by id, which keeps the
  // dumped type.
  if (const tolp::TagInfo* info = tolp::findTag(id)) {
    if (sameItemType(info->type, type)) return {Naming::Catalogue, info->name, nullptr};
    if (convertsToRects(id) && type == AndroidType::Int32) return {Naming::Rects, info->name, nullptr};
  } else if (const AndroidTag* standard = androidTag(id); standard && standard->type == type) {
    return {Naming::Standard, standard->name, nullptr};
  }
  // Id and type must both match, and the first such entry wins. A vendor tag whose value was
  // dumped with another type falls through to the id.
  for (const DumpVendorTag& v : dump.vendorTags)
    if (v.id == id && v.type == type && !tolp::findTag(id))
      return {Naming::Vendor, "vendor:" + v.section + "." + v.name, &v};
  n.name = hexId(id);
  return n;
}

// The key inside a ById object, from which a reader learns the type that the bare id cannot tell.
const char* typedKey(AndroidType type) {
  switch (type) {
    case AndroidType::Byte: return "u8";
    case AndroidType::Int32: return "i32";
    case AndroidType::Int64: return "i64";
    case AndroidType::Float: return "float";
    case AndroidType::Double: return "double";
    case AndroidType::Rational: return "rational";
  }
  return "?";
}

// The values as the scenario writes them; null, with the reason, where it
// cannot (JSON holds no NaN or infinity; rectangles come in fours).
cJSON* valuesJson(const DumpValues& v, bool rects, uint32_t id, std::string& why) {
  // Owned here until release, so the early returns below free a half-filled array.
  JsonPtr out(cJSON_CreateArray(), cJSON_Delete);
  if (rects) {
    std::vector<NSCam::MRect> converted;
    if (!androidRects(id, v.integers, converted, why)) return nullptr;
    for (const NSCam::MRect& r : converted) {
      // Each rectangle becomes an array of its own: the corner's x and y, then width and height.
      const int values[] = {r.p.x, r.p.y, r.s.w, r.s.h};
      cJSON_AddItemToArray(out.get(), cJSON_CreateIntArray(values, 4));
    }
    return out.release();
  }
  constexpr double kExact = 9007199254740992.0;  // 2^53: larger integers are written as text
  for (size_t i = 0; i < v.size(); ++i) {
    cJSON* item = nullptr;
    if (v.type == AndroidType::Float || v.type == AndroidType::Double) {
      // One such element gives up the whole tag, since dropping it alone would shift the values
      // after it.
      if (!std::isfinite(v.reals[i])) {
        why = "a NaN or an infinity, which JSON cannot hold";
        return nullptr;
      }
      item = cJSON_CreateNumber(v.reals[i]);
    } else if (v.type == AndroidType::Rational) {
      // A single JSON number would lose the two parts, so numerator 1 and denominator 3 go out as
      // the text "1/3".
      item = cJSON_CreateString(
          (std::to_string(v.rationals[i].numerator) + "/" + std::to_string(v.rationals[i].denominator)).c_str());
    } else if (std::fabs(static_cast<double>(v.integers[i])) > kExact) {
      item = cJSON_CreateString(std::to_string(v.integers[i]).c_str());
    } else {
      item = cJSON_CreateNumber(static_cast<double>(v.integers[i]));
    }
    cJSON_AddItemToArray(out.get(), item);
  }
  return out.release();
}

// Adds one tag to a scenario metadata object; why it cannot, or an empty text.
std::string addTag(cJSON* meta, const Dump& dump, uint32_t id, const DumpValues& values,
                   std::set<const DumpVendorTag*>& used) {
  const Naming n = naming(dump, id, values.type);
  std::string why;
  cJSON* json = valuesJson(values, n.form == Naming::Rects, id, why);
  // Nothing has been touched yet, so a tag that cannot be written leaves both the metadata object
  // and the set of used tags as they were.
  if (!json) return why;
  // Int32 values 3 and 4 become {"i32": [3, 4]} here.
  if (n.form == Naming::ById) {
    cJSON* typed = cJSON_CreateObject();
    cJSON_AddItemToObject(typed, typedKey(values.type), json);
    json = typed;
  }
  // Marked only once the values are converted, so that no definition is written for a vendor tag
  // that failed each time.
  if (n.vendor) used.insert(n.vendor);
  // cJSON appends without looking for an equal key, so the earlier item has to go first; of two
  // entries with one name the later wins. Deleting a key that is absent does nothing.
  cJSON_DeleteItemFromObjectCaseSensitive(meta, n.name.c_str());
  cJSON_AddItemToObject(meta, n.name.c_str(), json);
  return "";
}

std::string what(const DumpEntry& e) { return e.printedName + " (" + hexId(e.id) + ")"; }

// The tag monitor's log as requests: every frame from the first to the last,
// each with the monitored values as they stand then (changes carried
// forward, removals applied) and one last partial result per camera that
// has results in the log.
void addRequests(cJSON* root, const Dump& dump, int32_t cameraId, std::set<const DumpVendorTag*>& used,
                 std::vector<std::string>& warnings) {
  if (dump.events.empty()) return;
  // The events need not be in frame order, so both ends are searched for.
  uint32_t first = UINT32_MAX, last = 0;
  for (const MonitorEvent& e : dump.events) {
    first = std::min(first, e.frame);
    last = std::max(last, e.frame);
  }
  // The difference is compared without adding 1, because frames 0 to UINT32_MAX would wrap to a
  // count of 0. A difference of 99999 is 100000 frames and passes; 100000 is one too many.
  if (last - first >= kMaxImportedFrames)
    throw DumpError(dump.events.front().line, dump.events.front().name,
                    "the log spans " + std::to_string(uint64_t{last} - first + 1) + " frames; at most " +
                        std::to_string(kMaxImportedFrames) + " are imported, one request each");
  // Camera key: -1 for the logical camera.
  using State = std::map<uint32_t, DumpValues>;
  // Both maps live across the whole frame loop, which is what carries a value forward until an
  // event changes or removes it.
  std::map<int32_t, State> requestState, resultState;
  std::set<int32_t> resultCameras;
  // Gathered before the loop, since a camera with any result in the log appears in every request's
  // results, with an empty "app" until its first value arrives.
  for (const MonitorEvent& e : dump.events)
    if (!e.request) resultCameras.insert(e.physicalId.value_or(-1));
  cJSON* requests = cJSON_AddArrayToObject(root, "requests");
  size_t next = 0;
  std::vector<const MonitorEvent*> ordered;
  for (const MonitorEvent& e : dump.events) ordered.push_back(&e);
  // The sort must be stable: when one frame sets the same tag twice, the later log entry has to be
  // applied last. Sorting pointers leaves the dump itself alone.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MonitorEvent* a, const MonitorEvent* b) { return a->frame < b->frame; });
  std::set<std::string> unwritable;  // one warning per tag, not per frame
  const auto metaOf = [&](const State& state) {
    cJSON* meta = cJSON_CreateObject();
    for (const auto& [id, values] : state)
      if (const std::string why = addTag(meta, dump, id, values, used); !why.empty())
        unwritable.insert("monitored tag " + hexId(id) + ": " + why + ": left out");
    return meta;
  };
  // The counter is 64 bits wide because a 32-bit one would wrap after a last frame of UINT32_MAX
  // and never end the loop.
  for (uint64_t frame = first; frame <= last; ++frame) {
    // `next` only moves forward, over each event once. With a value set in frame 5 and changed in
    // frame 8, requests 6 and 7 find no events and repeat the value of frame 5.
    for (; next < ordered.size() && ordered[next]->frame == frame; ++next) {
      const MonitorEvent& e = *ordered[next];
      State& state = (e.request ? requestState : resultState)[e.physicalId.value_or(-1)];
      if (e.removed)
        state.erase(e.id);
      else
        state[e.id] = e.values;
    }
    cJSON* r = cJSON_CreateObject();
    cJSON_AddNumberToObject(r, "frame", static_cast<double>(frame));
    cJSON_AddNumberToObject(r, "cameraId", cameraId);
    // The lookup creates an empty state when only physical cameras were logged, so "app" is
    // present in each request.
    cJSON_AddItemToObject(r, "app", metaOf(requestState[-1]));
    cJSON* physical = nullptr;
    for (const auto& [camera, state] : requestState) {
      // The logical camera was written above as "app". A physical camera whose values were all
      // removed again is left out, and "physical" is created only when a camera needs it.
      if (camera < 0 || state.empty()) continue;
      if (!physical) physical = cJSON_AddObjectToObject(r, "physical");
      cJSON_AddItemToObject(physical, std::to_string(camera).c_str(), metaOf(state));
    }
    std::string note;
    // Stream ids are kept as readable text, not as settings. Records of one frame are joined, for
    // example "output stream ids: 0 1; input stream id: 2".
    for (const MonitorStreams& s : dump.streamIds) {
      if (s.frame != frame) continue;
      if (!s.outputIds.empty()) {
        note += (note.empty() ? "" : "; ") + std::string("output stream ids:");
        for (const int32_t id : s.outputIds) note += " " + std::to_string(id);
      }
      if (s.inputId) note += (note.empty() ? "" : "; ") + std::string("input stream id: ") + std::to_string(*s.inputId);
    }
    if (!note.empty()) cJSON_AddStringToObject(r, "note", note.c_str());
    if (!resultCameras.empty()) {
      cJSON* results = cJSON_AddArrayToObject(r, "results");
      for (const int32_t camera : resultCameras) {
        cJSON* part = cJSON_CreateObject();
        cJSON_AddNumberToObject(part, "camId", camera);
        cJSON_AddItemToObject(part, "app", metaOf(resultState[camera]));
        cJSON_AddTrueToObject(part, "isLast");
        cJSON_AddItemToArray(results, part);
      }
    }
    cJSON_AddItemToArray(requests, r);
  }
  warnings.insert(warnings.end(), unwritable.begin(), unwritable.end());
}

// Hands back `rc`, so that a caller can print the help and return the exit code in one statement.
int usage(FILE* out, int rc) {
  std::fprintf(out,
               "usage: tolp-host import DUMP [--out SCENARIO] [--list]\n"
               "  DUMP            a text file of `adb shell dumpsys media.camera` (or a bug report) or of\n"
               "                  `adb shell cmd media.camera watch dump`\n"
               "  --out SCENARIO  write the scenario there (default: stdout)\n"
               "  --list          print what was read instead, one tab-separated line each\n");
  return rc;
}

}  // namespace

std::string importedScenario(const Dump& dump, const std::string& source, std::vector<std::string>& warnings) {
  // Owns the tree and all that is attached to it, so a DumpError from addRequests frees the lot.
  JsonPtr root(cJSON_CreateObject(), cJSON_Delete);
  cJSON_AddStringToObject(root.get(), "description", ("imported from " + source).c_str());
  cJSON* platform = cJSON_AddObjectToObject(root.get(), "platform");
  std::set<const DumpVendorTag*> used;

  cJSON* cameras = cJSON_AddArrayToObject(root.get(), "cameras");
  std::set<int32_t> seen;
  for (const DumpCamera& c : dump.cameras) {
    if (!seen.insert(c.id).second) {
      warnings.push_back("line " + std::to_string(c.line) + ": camera " + std::to_string(c.id) +
                         " is dumped twice: the second is left out");
      continue;
    }
    cJSON* camera = cJSON_CreateObject();
    cJSON_AddNumberToObject(camera, "logicalId", c.id);
    cJSON* meta = cJSON_AddObjectToObject(camera, "static");
    for (const DumpEntry& e : c.entries)
      if (const std::string why = addTag(meta, dump, e.id, e.values, used); !why.empty())
        warnings.push_back("line " + std::to_string(e.line) + ": " + what(e) + ": " + why + ": skipped");
    cJSON_AddItemToArray(cameras, camera);
  }

  // The first device with streams or a client package supplies the identity, the configuration and
  // the camera id below; a device with neither is passed over.
  const DumpDevice* device = nullptr;
  for (const DumpDevice& d : dump.devices)
    if (!device && (!d.streams.empty() || !d.clientPackage.empty())) device = &d;
  if (device && !device->clientPackage.empty()) {
    // The identity texts the package policies compare.
    cJSON* events = cJSON_AddObjectToObject(platform, "events");
    cJSON_AddStringToObject(events, "APP_TYPE", device->clientPackage.c_str());
    cJSON_AddStringToObject(events, "APP_NAME", device->clientPackage.c_str());
  }
  if (device && !device->streams.empty()) {
    cJSON* config = cJSON_AddObjectToObject(root.get(), "config");
    cJSON_AddNumberToObject(config, "logicalId", device->id);
    cJSON_AddNumberToObject(config, "operationMode", device->operationMode);
    cJSON* streams = cJSON_AddArrayToObject(config, "streams");
    for (const DumpStream& s : device->streams) {
      cJSON* stream = cJSON_CreateObject();
      cJSON_AddNumberToObject(stream, "id", s.index);
      cJSON_AddStringToObject(stream, "direction", s.input ? "input" : "output");
      const int size[] = {s.width, s.height};
      cJSON_AddItemToObject(stream, "size", cJSON_CreateIntArray(size, 2));
      char format[16];
      // Format 35 is written as "0x23". Eight digits, the prefix and the final NUL take 11 of the
      // 16 bytes.
      std::snprintf(format, sizeof(format), "0x%x", s.format);
      cJSON_AddStringToObject(stream, "format", format);
      cJSON_AddNumberToObject(stream, "dataSpace", static_cast<int32_t>(s.dataSpace));
      if (s.physicalId) cJSON_AddNumberToObject(stream, "physicalCameraId", *s.physicalId);
      cJSON_AddItemToArray(streams, stream);
    }
  }
  // Without a usable device the requests go to the first dumped camera, or to camera 0 when there
  // is none.
  const int32_t cameraId = device ? device->id : dump.cameras.empty() ? 0 : dump.cameras.front().id;
  addRequests(root.get(), dump, cameraId, used, warnings);

  // Has to follow the cameras and addRequests, as both add to the set.
  if (!used.empty()) {
    cJSON* tags = cJSON_CreateObject();
    for (const DumpVendorTag* v : used) {
      cJSON* tag = cJSON_AddObjectToObject(tags, (v->section + "." + v->name).c_str());
      cJSON_AddStringToObject(tag, "id", hexId(v->id).c_str());
      cJSON_AddStringToObject(tag, "type", androidTypeName(v->type));
    }
    cJSON_AddItemToObject(platform, "vendorTags", tags);
  }
  // The object was created before it was known whether anything would go in; an empty one is
  // dropped.
  if (!platform->child) cJSON_DeleteItemFromObjectCaseSensitive(root.get(), "platform");
  // cJSON allocates the text, so it is copied and then released with cJSON_free. A failed print
  // gives an empty string.
  char* text = cJSON_Print(root.get());
  std::string out = text ? std::string(text) + "\n" : "";
  cJSON_free(text);
  return out;
}

// Names come from naming, as in the scenario, but nothing is filtered: a camera dumped twice is
// listed twice, and tags the scenario has to skip still get their line.
std::string importedList(const Dump& dump) {
  std::string out;
  for (const DumpCamera& c : dump.cameras)
    for (const DumpEntry& e : c.entries)
      out += "entry\t" + std::to_string(c.id) + "\t" + naming(dump, e.id, e.values.type).name + "\t" + hexId(e.id) +
             "\t" + androidTypeName(e.values.type) + "[" + std::to_string(e.count) + "]\t" + e.values.text() + "\n";
  for (const DumpDevice& d : dump.devices)
    for (const DumpStream& s : d.streams) {
      char format[16];
      std::snprintf(format, sizeof(format), "0x%x", s.format);
      out += "stream\t" + std::to_string(d.id) + "\t" + std::to_string(s.index) + "\t" +
             (s.input ? "input" : "output") + "\t" + std::to_string(s.width) + "x" + std::to_string(s.height) + "\t" +
             format + "\t" + (s.physicalId ? std::to_string(*s.physicalId) : "-") + "\n";
    }
  for (const MonitorEvent& e : dump.events)
    out += "event\t" + std::to_string(e.frame) + "\t" + (e.request ? "REQ" : "RES") + "\t" +
           (e.physicalId ? std::to_string(*e.physicalId) : "-") + "\t" + naming(dump, e.id, e.values.type).name + "\t" +
           (e.removed ? "(removed)" : e.values.text()) + "\n";
  // These lines follow all the tag events and are not merged with them by frame.
  for (const MonitorStreams& s : dump.streamIds) {
    if (!s.outputIds.empty()) {
      out += "event\t" + std::to_string(s.frame) + "\tREQ\t-\toutputStreamIds\t";
      for (size_t i = 0; i < s.outputIds.size(); ++i) out += (i ? " " : "") + std::to_string(s.outputIds[i]);
      out += "\n";
    }
    if (s.inputId)
      out += "event\t" + std::to_string(s.frame) + "\tREQ\t-\tinputStreamId\t" + std::to_string(*s.inputId) + "\n";
  }
  return out;
}

// Returns 2 for a bad command line or a dump that cannot be read or imported, 1 when the output
// cannot be written, and 0 otherwise.
int runImport(int argc, char** argv) {
  std::string dumpPath, outPath;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return usage(stdout, 0);
    if (a == "--list") {
      list = true;
    } else if (a == "--out") {
      // The next argument is taken as the path whatever it looks like, even with a leading dash.
      if (++i >= argc) return usage(stderr, 2);
      outPath = argv[i];
    } else if (!a.empty() && a[0] == '-') {
      // A lone "-" ends up here too, so it does not stand for standard input.
      std::fprintf(stderr, "tolp-host import: unknown option %s\n", a.c_str());
      return usage(stderr, 2);
    } else if (dumpPath.empty()) {
      dumpPath = a;
    } else {
      std::fprintf(stderr, "tolp-host import: one dump at a time (got %s and %s)\n", dumpPath.c_str(), a.c_str());
      return 2;
    }
  }
  if (dumpPath.empty()) return usage(stderr, 2);
  std::string text, reason;
  if (hostplatform::readHostFile(dumpPath, text, reason, kDumpCap) != hostplatform::HostFileStatus::Ok) {
    std::fprintf(stderr, "tolp-host import: %s: cannot read the dump (%s)\n", dumpPath.c_str(), reason.c_str());
    return 2;
  }
  std::string out;
  std::vector<std::string> warnings;
  try {
    const Dump dump = parseDump(text);
    // Copied because importedScenario appends its own warnings to those of the parser.
    warnings = dump.warnings;
    // "/tmp/cam.txt" gives "cam.txt". With no slash, npos + 1 wraps to 0 and the whole path is
    // kept.
    const std::string source = dumpPath.substr(dumpPath.find_last_of('/') + 1);
    out = list ? importedList(dump) : importedScenario(dump, source, warnings);
  } catch (const DumpError& e) {
    std::fprintf(stderr, "tolp-host import: %s: %s\n", dumpPath.c_str(), e.what());
    return 2;
  }
  for (const std::string& w : warnings)
    std::fprintf(stderr, "tolp-host import: %s: warning: %s\n", dumpPath.c_str(), w.c_str());
  // Opened only now that the text is complete, so a failed import does not truncate an existing
  // scenario.
  FILE* f = outPath.empty() ? stdout : std::fopen(outPath.c_str(), "w");
  if (!f) {
    std::fprintf(stderr, "tolp-host import: %s: %s\n", outPath.c_str(), std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered data may fail only when it is flushed, so the result of closing counts as well. This
  // is worked out apart from `written` so that the file is closed even after a short write; stdout
  // is flushed and left open.
  const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
  if (!written || !closed) {
    std::fprintf(stderr, "tolp-host import: %s: cannot write the scenario\n",
                 outPath.empty() ? "stdout" : outPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tolphost
