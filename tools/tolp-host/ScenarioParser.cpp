// SPDX-License-Identifier: Apache-2.0
// Reads a scenario file into a Scenario, checking every member on the way.
#include <cjson/cJSON.h>

#include <hostplatform/HostFiles.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "JsonNode.h"
#include "JsonScan.h"
#include "MetaJson.h"
#include "Scenario.h"
#include "Stages.h"
#include "TolpIntf.h"

namespace tolphost {

// Member names and values are quoted clipped: a scenario with a 1 MiB name
// must not print megabytes.
ScenarioError::ScenarioError(const std::string& file, const std::string& path, const std::string& what)
    : std::runtime_error(file + ": " + (path.empty() ? "" : clipPath(path) + ": ") + clipQuotedSpans(what)),
      mFile(file),
      mPath(clipPath(path)) {}

// A new answer field must be added to this test, or a scenario that sets nothing else would count
// as giving no answers. The optional pack counts as soon as it is given, whatever its members say.
bool PlatformAnswers::empty() const {
  return properties.empty() && events.empty() && providerParams.empty() && sensorSamples.empty() &&
         packagePolicy.empty() && jsonFiles.empty() && services.empty() && sensorReads.empty() && nodes.empty() &&
         cameraDevices.empty() && !pack && results.empty();
}

// The digits are zero-padded to eight, so 0x1f becomes "0x0000001f"; ten characters and the
// terminator fit in the buffer.
std::string hexId(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%08x", id);
  return buf;
}

namespace {

// Held in 64 bits so that a value is checked against the 32-bit range before it is cast down.
constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// A property or event value: a string, or a number / bool written as text.
std::string scalarText(const JsonNode& n) {
  if (n.isString()) return n.asString();
  // A bool becomes "1" or "0", not "true" or "false".
  if (n.isBool()) return n.asBool() ? "1" : "0";
  if (n.isNumber()) {
    const double d = n.asNumber();
    // Beyond 64 bits a number has no integer text the platform would read back.
    constexpr double kTwo63 = 9223372036854775808.0;
    // The range is tested in negated form so that a NaN fails as well. This has to come before the
    // cast to long long below, which is undefined for a double outside that type. -2^63 passes and
    // 2^63 does not.
    if (!(d >= -kTwo63 && d < kTwo63)) n.expected("a string, or a number within the 64-bit integer range");
    char buf[64];
    // A whole number prints without fraction or exponent, so 5.0 gives "5". Others get 17
    // significant digits, enough to read the same double back: 0.5 gives "0.5", 0.1 gives
    // "0.10000000000000001".
    std::snprintf(buf, sizeof(buf), d == static_cast<double>(static_cast<long long>(d)) ? "%.0f" : "%.17g", d);
    return buf;
  }
  n.expected("a string or a number");
}

// A bare number counts as a list of one, so 1.5 and [1.5] give the same result; an empty array
// gives an empty list.
std::vector<float> floats(const JsonNode& n) {
  std::vector<float> out;
  if (n.isArray()) {
    for (const JsonNode& item : n.items()) out.push_back(static_cast<float>(item.asNumber()));
  } else {
    out.push_back(static_cast<float>(n.asNumber()));
  }
  return out;
}

// JSON member names are strings, so numeric ids arrive as text and are converted here. Both bounds
// are inclusive, and callers rely on them when they cast the result to a narrower type. The error
// is raised on the member's value, because a name has no node of its own.
int64_t keyAsInteger(const std::string& key, const JsonNode& value, int64_t min, int64_t max) {
  const std::optional<long long> v = integerText(key);
  if (!v || *v < min || *v > max)
    value.error("the member name \"" + key + "\" must be an integer in [" + std::to_string(min) + ", " +
                std::to_string(max) + "]");
  return *v;
}

// The list for the message grows while the names are tried, so it is complete exactly when none
// matched, which is when it is needed. A value that is not a string matches nothing and gets the
// same message.
std::string oneOf(const JsonNode& n, std::initializer_list<const char*> names) {
  std::string list;
  for (const char* name : names) {
    if (n.isString() && n.asString() == name) return name;
    list += (list.empty() ? "" : ", ") + std::string("\"") + name + "\"";
  }
  n.expected("one of " + list);
}

// Each array item becomes one scripted read, in file order. A nested array is one read with
// several values, so [1, [2, 3]] is two reads, not three.
std::vector<hostplatform::ScriptedRead> parseSensorReads(const JsonNode& n) {
  std::vector<hostplatform::ScriptedRead> reads;
  for (const JsonNode& item : n.items()) {
    // JSON has no literal for NaN or for a failed read, so both are written as strings. "failed"
    // is a read without success and without values; "NaN" is a successful read whose single value
    // is NaN.
    if (item.isString()) {
      if (oneOf(item, {"failed", "NaN"}) == "failed")
        reads.push_back({false, {}});
      else
        reads.push_back({true, {std::numeric_limits<float>::quiet_NaN()}});
    } else if (item.isNumber() || item.isArray()) {
      reads.push_back({true, floats(item)});
    } else {
      item.expected("a sample (a number or an array of numbers), \"NaN\" or \"failed\"");
    }
  }
  return reads;
}

PackAnswers parsePack(const JsonNode& n) {
  n.allowOnly({"available", "size", "first", "reports", "heapShortfall", "heapFails", "bufferFails", "lockFails"});
  PackAnswers p;
  p.available = n.boolOr("available", true);
  // An absent size keeps the default that PackAnswers sets, as does an absent "reports" below; the
  // other members get their defaults here. The upper bound is 67108864 bytes.
  if (auto m = n.member("size")) p.size = static_cast<size_t>(m->asInteger(0, 64 << 20));
  p.first = static_cast<uint8_t>(n.integerOr("first", 0, 0, 255));
  if (auto m = n.member("reports")) p.reports = static_cast<int32_t>(m->asInteger(kI32Min, kI32Max));
  p.heapShortfall = static_cast<size_t>(n.integerOr("heapShortfall", 0, 0, 64 << 20));
  p.heapFails = n.boolOr("heapFails", false);
  p.bufferFails = n.boolOr("bufferFails", false);
  p.lockFails = n.boolOr("lockFails", false);
  return p;
}

// platform.vendorTags: {"org.x.section.name": {"id": "0x80000000", "type": "int64"}}.
std::vector<VendorTagDecl> parseVendorTags(const JsonNode& n) {
  std::vector<VendorTagDecl> out;
  for (const auto& [fullName, v] : n.members()) {
    v.allowOnly({"id", "type"});
    // The split is at the last dot, so the section may hold dots itself: "org.x.section.name"
    // gives section "org.x.section" and name "name". "name", ".name" and "org." are refused
    // because one side would be missing.
    const size_t dot = fullName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == fullName.size())
      v.error("a vendor tag is named SECTION.NAME (\"org.x.section.name\"), got \"" + fullName + "\"");
    VendorTagDecl d;
    d.section = fullName.substr(0, dot);
    d.name = fullName.substr(dot + 1);
    d.id = static_cast<uint32_t>(v.required("id", "the tag id, \"0x80000000\"").asInteger(0, UINT32_MAX));
    const JsonNode type = v.required("type", "byte, int32, int64, float, double or rational");
    const std::optional<AndroidType> t = androidTypeByName(type.isString() ? type.asString() : "");
    if (!t) type.expected("one of \"byte\", \"int32\", \"int64\", \"float\", \"double\", \"rational\"");
    d.type = *t;
    // Ids must be unique across sections. Each is compared with the tags accepted so far, so the
    // error falls on the later of two that clash and names the earlier one.
    for (const VendorTagDecl& other : out)
      if (other.id == d.id) v.error("the id " + hexId(d.id) + " is also " + other.section + "." + other.name);
    out.push_back(std::move(d));
  }
  return out;
}

// Serves both the scenario's own platform and the one a request may carry; topLevel tells them
// apart and decides nothing but whether vendorTags may appear.
PlatformAnswers parsePlatform(const JsonNode& n, bool topLevel = false) {
  n.allowOnly({"properties", "events", "provider", "deviceState", "sensors", "packagePolicy", "json", "services",
               "sensorReads", "nodes", "cameraDevices", "pack", "eisDebug", "gc1", "faces", "sensorOtp", "sensorPd",
               "vendorTags"});
  // The tags are refused or let through here but not read: parseScenario has parsed them before it
  // calls this with topLevel set.
  if (auto v = n.member("vendorTags"); v && !topLevel)
    v->error("vendor tags are registered before the plug-in is loaded: only the scenario's own platform has them");
  PlatformAnswers p;
  if (auto m = n.member("properties"))
    for (const auto& [k, v] : m->members()) p.properties.emplace_back(k, scalarText(v));
  if (auto m = n.member("events"))
    for (const auto& [k, v] : m->members()) p.events.emplace_back(k, scalarText(v));
  // Names and values both cover the signed 32-bit range. The entry for deviceState is appended
  // after these.
  if (auto m = n.member("provider"))
    for (const auto& [k, v] : m->members())
      p.providerParams.emplace_back(static_cast<int32_t>(keyAsInteger(k, v, kI32Min, kI32Max)),
                                    static_cast<int32_t>(v.asInteger(kI32Min, kI32Max)));
  // The fold posture is the provider's parameter 30.
  if (auto d = n.member("deviceState"))
    p.providerParams.emplace_back(30, static_cast<int32_t>(d->asInteger(kI32Min, kI32Max)));
  // This gives one sample for each sensor, while sensorReads further down gives a series of reads
  // that may also fail.
  if (auto m = n.member("sensors"))
    for (const auto& [k, v] : m->members())
      p.sensorSamples.emplace_back(static_cast<uint32_t>(keyAsInteger(k, v, 0, 255)), floats(v));
  if (auto m = n.member("packagePolicy"))
    for (const auto& [k, v] : m->members()) {
      std::vector<std::string> pkgs;
      for (const JsonNode& item : v.items()) pkgs.push_back(item.asString());
      p.packagePolicy.emplace_back(k, std::move(pkgs));
    }
  if (auto m = n.member("json"))
    for (const auto& [k, v] : m->members()) {
      // String content is passed on without being parsed, so a scenario can supply a product file
      // that is not valid JSON. An object or array is turned back into text.
      if (v.isString()) {
        p.jsonFiles.emplace_back(k, v.asString());
      } else if (v.isObject() || v.isArray()) {
        p.jsonFiles.emplace_back(k, v.toJsonText());
      } else {
        v.expected("a JSON object or array (the product file) or a string holding its text");
      }
    }
  if (auto m = n.member("services"))
    for (const auto& [k, v] : m->members()) {
      if (k != "qcode" && k != "provider" && k != "sensor")
        v.error("no service is named \"" + k + "\"; expected \"qcode\", \"provider\" or \"sensor\"");
      // The sensor service has no "late" answer, so "sensor": "late" fails in oneOf while the
      // other two services accept it.
      p.services.emplace_back(
          k, k == "sensor" ? oneOf(v, {"present", "absent"}) : oneOf(v, {"present", "absent", "late"}));
    }
  if (auto m = n.member("sensorReads"))
    for (const auto& [k, v] : m->members())
      p.sensorReads.emplace_back(static_cast<uint32_t>(keyAsInteger(k, v, 0, 255)), parseSensorReads(v));
  if (auto m = n.member("nodes"))
    for (const auto& [k, v] : m->members()) {
      // The empty name is tested first, so that k[0] is a real character when it is compared.
      if (k.empty() || k[0] != '/') v.error("the member name \"" + k + "\" must be an absolute device path");
      // An object describes a faulty node: its content stays empty and the last field names the
      // fault. A scalar is the node's content and leaves the fault empty.
      if (v.isObject()) {
        v.allowOnly({"fault"});
        p.nodes.push_back(
            {k, "",
             oneOf(v.required("fault", "the fault"), {"missing", "symlink", "directory", "fifo", "writeFails"})});
      } else {
        p.nodes.push_back({k, scalarText(v), ""});
      }
    }
  if (auto c = n.member("cameraDevices")) {
    if (!c->isArray()) c->expected("an array of cameras as the camera description file writes them");
    std::string error;
    // The description parser takes a whole document, so the array is wrapped as its "cameras"
    // member: [] becomes {"cameras": []}. Its own error text is passed on when it fails.
    auto parsed = hostplatform::parseCameraDescription("{\"cameras\": " + c->toJsonText() + "}", &error);
    if (!parsed) c->error("not a camera description: " + error);
    for (auto& [id, cam] : parsed->cameras) p.cameraDevices.push_back(std::move(cam));
  }
  if (auto m = n.member("pack")) p.pack = parsePack(*m);
  // eisDebug, gc1, faces, sensorOtp and sensorPd are read there, but their names must stand in the
  // allowOnly list above as well, or they would be refused before this call.
  parseResultPlatform(n, p.results);
  return p;
}

// An absent member gives the fallback, while an empty array gives no stages at all. Order and
// repeats are kept as written, so a scenario can run stages in another order or run one twice.
std::vector<int32_t> parseStages(const std::optional<JsonNode>& n, Op op, std::vector<int32_t> fallback) {
  if (!n) return fallback;
  std::vector<int32_t> out;
  for (const JsonNode& item : n->items()) {
    const std::string expected = "a " + std::string(opName(op)) + " stage name (one of: " + stageNamesOf(op) + ")";
    if (!item.isString()) item.expected(expected);
    const StageInfo* s = stageByName(item.asString());
    if (!s) item.error("no stage is named \"" + item.asString() + "\"; expected " + expected);
    // The name exists but belongs to another operation. This is kept apart from an unknown name so
    // that the message can say which operation handles it.
    if (s->op != op)
      item.error(std::string(s->name) + " is handled by " + opName(s->op) + ", not " + opName(op) + "; expected " +
                 expected);
    out.push_back(s->code);
  }
  return out;
}

// Three cases must stay distinct: an absent member keeps the defaults of MetaArg, null clears
// present, and an object fills the metadata. An empty object is therefore not the same as null.
MetaArg parseMetaArg(const std::optional<JsonNode>& n) {
  MetaArg a;
  if (!n) return a;
  if (n->isNull()) {
    a.present = false;
    return a;
  }
  if (!n->isObject()) n->expected("an object of tags, or null for a null pointer");
  a.meta = parseMetadata(*n);
  return a;
}

// A member that can only say "null pointer": true when it is there (and null).
bool nullPointer(const JsonNode& n, const char* key, const char* field) {
  // The field text goes into the message alone. A value other than null is an error, since these
  // records cannot be described in a scenario.
  std::optional<JsonNode> m = n.member(key);
  if (!m) return false;
  if (!m->isNull()) m->expected(std::string("null (a null ") + field + ")");
  return true;
}

// Negative sizes are refused and zero is accepted. parseStream depends on this when it casts both
// numbers to unsigned.
NSCam::MSize parseSize(const JsonNode& n) {
  const auto items = n.items();
  if (items.size() != 2) n.expected("[width, height]");
  return NSCam::MSize(static_cast<int32_t>(items[0].asInteger(0, kI32Max)),
                      static_cast<int32_t>(items[1].asInteger(0, kI32Max)));
}

struct FormatName {
  const char* name;
  int32_t code;
};
// The names are matched with exact case, and the error in parseFormat lists them from this table,
// so a row added here is both accepted and shown.
constexpr FormatName kFormats[] = {{"RAW16", 0x20},         {"BLOB", 0x21},       {"IMPLEMENTATION_DEFINED", 0x22},
                                   {"YCbCr_420_888", 0x23}, {"RAW_OPAQUE", 0x24}, {"RAW10", 0x25},
                                   {"RAW12", 0x26},         {"Y8", 0x20203859},   {"YV12", 0x32315659},
                                   {"NV21", 0x11},          {"P010", 0x36},       {"Y16", 0x20363159}};

int32_t parseFormat(const JsonNode& n) {
  if (n.isString()) {
    for (const FormatName& f : kFormats)
      if (n.asString() == f.name) return f.code;
    // A string starting with "0x" is left to asInteger below; other unknown text stops here with
    // the list of names. So "RAW10" gives 0x25 from the table, while "RAW11" is an error.
    if (n.asString().rfind("0x", 0) != 0) {
      std::string names;
      for (const FormatName& f : kFormats) names += (names.empty() ? "" : ", ") + std::string(f.name);
      n.expected("a pixel format code or one of: " + names);
    }
  }
  return static_cast<int32_t>(n.asInteger(kI32Min, kI32Max));
}

Stream parseStream(const JsonNode& n) {
  n.allowOnly({"id", "direction", "size", "format", "dataSpace", "usage", "usecase", "physicalCameraId"});
  Stream s;
  s.id = static_cast<int32_t>(n.required("id", "the stream id").asInteger(kI32Min, kI32Max));
  // The words and the numbers mean the same: "output" is 0 and "input" is 1. Without the member
  // the default of Stream stays.
  if (auto d = n.member("direction")) {
    if (!d->isString())
      s.direction = static_cast<int32_t>(d->asInteger(0, 1));
    else if (d->asString() == "output" || d->asString() == "input")
      s.direction = d->asString() == "input" ? 1 : 0;
    else
      d->expected("\"output\", \"input\", 0 or 1");
  }
  const NSCam::MSize size = parseSize(n.required("size", "[width, height]"));
  s.width = static_cast<uint32_t>(size.w);
  s.height = static_cast<uint32_t>(size.h);
  if (auto f = n.member("format")) s.format = parseFormat(*f);
  s.dataSpace = static_cast<int32_t>(n.integerOr("dataSpace", 0, kI32Min, kI32Max));
  // The value passes through a signed 64-bit integer, so the top bit of the unsigned field cannot
  // be set from a scenario.
  s.usage = static_cast<uint64_t>(n.integerOr("usage", 0, 0, std::numeric_limits<int64_t>::max()));
  s.usecase = n.integerOr("usecase", 0, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  s.physicalCameraId = static_cast<int32_t>(n.integerOr("physicalCameraId", -1, kI32Min, kI32Max));
  return s;
}

// Used for the scenario's first configuration and for the one a request may carry. present is set
// so that a configuration given as {} can be told from one that was never given.
Configuration parseConfig(const JsonNode& n) {
  n.allowOnly({"logicalId", "operationMode", "streams", "logStreamConfig", "sessionParams", "stages", "fastAecCameraId",
               "sensorSize", "userSize", "p1Meta"});
  Configuration c;
  c.present = true;
  c.logicalId = static_cast<uint8_t>(n.integerOr("logicalId", 0, 0, 255));
  c.operationMode = static_cast<uint64_t>(n.integerOr("operationMode", 0, 0, std::numeric_limits<int64_t>::max()));
  if (auto s = n.member("streams")) {
    // null and [] are different inputs: null stands for a null pointer, [] for a configuration
    // that has no streams.
    c.streamsNull = s->isNull();
    if (!c.streamsNull) {
      if (!s->isArray()) s->expected("an array of streams, or null for a null configPtr");
      for (const JsonNode& item : s->items()) c.streams.push_back(parseStream(item));
    }
  }
  if (auto l = n.member("logStreamConfig")) {
    // Leaving the member out and writing "same" have the same effect, as neither sets a flag.
    if (l->isNull())
      c.logStreamNull = true;
    else if (oneOf(*l, {"same", "copy"}) == "copy")
      c.logStreamCopy = true;
  }
  if (auto m = n.member("sessionParams")) c.sessionParams = parseMetadata(*m);
  // Without "stages" these four run in this order; a list in the scenario replaces them as a whole
  // and does not add to them.
  c.stages = parseStages(n.member("stages"), Op::Config,
                         {tolp::STAGE_CONFIG_SESSION_PARAMS, tolp::STAGE_CONFIG_FAST_AEC, tolp::STAGE_CONFIG_P1_SIZE,
                          tolp::STAGE_CONFIG_LOG_STREAM});
  c.fastAecCameraId = static_cast<int32_t>(n.integerOr("fastAecCameraId", 0, kI32Min, kI32Max));
  if (auto s = n.member("sensorSize")) {
    const NSCam::MSize sz = parseSize(*s);
    c.sensorWidth = sz.w;
    c.sensorHeight = sz.h;
  }
  if (auto s = n.member("userSize")) {
    // null for both pointers, or null for one of the two items.
    if (s->isNull()) {
      c.userWidthNull = c.userHeightNull = true;
    } else {
      // parseSize cannot be used here because it needs two integers. [null, 720] marks the width
      // pointer as null and sets the height to 720.
      const auto items = s->items();
      if (items.size() != 2) s->expected("[width, height] (an item null for a null pointer), or null");
      c.userWidthNull = items[0].isNull();
      c.userHeightNull = items[1].isNull();
      if (!c.userWidthNull) c.userWidth = static_cast<int32_t>(items[0].asInteger(0, kI32Max));
      if (!c.userHeightNull) c.userHeight = static_cast<int32_t>(items[1].asInteger(0, kI32Max));
    }
  }
  c.p1Meta = parseMetaArg(n.member("p1Meta"));
  return c;
}

// One part's flag in the object form: a bool, or the host's byte as an integer.
uint8_t lastFlag(const JsonNode& n, const char* key) {
  // A number is kept as it is and not reduced to 0 or 1, so a scenario can pass a flag byte such
  // as 2. An absent part counts as 0.
  const std::optional<JsonNode> v = n.member(key);
  if (!v) return 0;
  if (v->isBool()) return v->asBool() ? 1 : 0;
  if (!v->isNumber()) v->expected("a bool or the flag byte as an integer in [0, 255]");
  return static_cast<uint8_t>(v->asInteger(0, 255));
}

void parseIsLast(const JsonNode& n, ResultPart& r) {
  if (n.isBool()) {
    // The short form sets both parts alike. In the object form a part left out is 0, so {"app":
    // true} gives 1 for app and 0 for hal.
    r.appIsLast = r.halIsLast = n.asBool() ? 1 : 0;
    return;
  }
  if (!n.isObject()) n.expected("true, false or {\"app\": bool or 0-255, \"hal\": bool or 0-255}");
  n.allowOnly({"app", "hal"});
  r.appIsLast = lastFlag(n, "app");
  r.halIsLast = lastFlag(n, "hal");
}

ResultPart parseResult(const JsonNode& n) {
  n.allowOnly({"frame", "camId", "app", "hal", "appInfo", "halInfo", "isLast", "stages"});
  ResultPart r;
  r.path = n.path();
  // Frame and camera id are set only when given; otherwise the defaults of ResultPart stay, and
  // nothing is taken over from the enclosing request here.
  if (auto f = n.member("frame")) r.frame = static_cast<uint32_t>(f->asInteger(0, UINT32_MAX));
  if (auto c = n.member("camId")) r.camId = static_cast<int8_t>(c->asInteger(-128, 127));
  r.app = parseMetaArg(n.member("app"));
  r.hal = parseMetaArg(n.member("hal"));
  r.appInfoNull = nullPointer(n, "appInfo", "app meta-info record");
  r.halInfoNull = nullPointer(n, "halInfo", "hal meta-info record");
  if (auto l = n.member("isLast")) parseIsLast(*l, r);
  // The two default stages apply when the member is absent, in this order.
  r.stages =
      parseStages(n.member("stages"), Op::Result, {tolp::STAGE_RESULT_ZRC_OVERRIDE, tolp::STAGE_RESULT_HAL_META});
  return r;
}

// The EXIF record's named fields; "fill" sets every byte first.
exifAPP1Info_s parseExif(const JsonNode& n) {
  n.allowOnly({"fill", "u4ExposureTime", "u4FNumber", "u2FocalLength35mm", "strDeviceName", "u4GtrStatus"});
  exifAPP1Info_s e;
  // This must come before the named fields, which overwrite parts of it. It also gives the bytes
  // that no member names a defined value: with "fill": 255 and no u4FNumber, that field reads
  // 0xffffffff.
  std::memset(&e, static_cast<int>(n.integerOr("fill", 0, 0, 255)), sizeof(e));
  // An absent member leaves the field at the fill pattern, not at zero.
  const auto u32 = [&](const char* key, uint32_t& field) {
    if (auto m = n.member(key)) field = static_cast<uint32_t>(m->asInteger(0, UINT32_MAX));
  };
  u32("u4ExposureTime", e.u4ExposureTime);
  u32("u4FNumber", e.u4FNumber);
  u32("u4GtrStatus", e.u4GtrStatus);
  if (auto m = n.member("u2FocalLength35mm")) e.u2FocalLength35mm = static_cast<uint16_t>(m->asInteger(0, 65535));
  if (auto m = n.member("strDeviceName")) {
    const std::string text = m->asString();
    // The text must be shorter than the field so that a terminating zero remains.
    if (text.size() >= sizeof(e.strDeviceName)) m->expected("at most 31 characters");
    // The whole field is cleared first; otherwise the fill bytes would follow the copied name and
    // it would have no terminator.
    std::memset(e.strDeviceName, 0, sizeof(e.strDeviceName));
    std::memcpy(e.strDeviceName, text.data(), text.size());
  }
  return e;
}

// An absent size keeps the default of BlobBuffer. The guard is 64 bytes unless given and may be 0.
BlobBuffer parseBuffer(const JsonNode& n) {
  n.allowOnly({"size", "guard"});
  BlobBuffer b;
  if (auto m = n.member("size")) b.size = static_cast<size_t>(m->asInteger(0, 64 << 20));
  b.guard = static_cast<size_t>(n.integerOr("guard", 64, 0, 1 << 20));
  return b;
}

Request parseRequest(const JsonNode& n, uint32_t defaultFrame) {
  // The host records' field names are a natural guess for the blob buffers.
  for (const auto& [wrong, right] : {std::pair{"debugBuf", "debug"}, std::pair{"tuningBuf", "tuning"}})
    if (auto m = n.member(wrong))
      m->error("unknown member \"" + std::string(wrong) + "\" (the buffer is \"buffers\": {\"" + right +
               "\": ...}; null there for a null pointer)");
  // This has to follow the check for the two guessed names, or they would be refused here without
  // the hint about "buffers".
  n.allowOnly({"frame", "camId", "cameraId", "app", "hal", "stages", "instant", "vse", "platform", "results", "exif",
               "buffers", "config", "physical", "note"});
  Request r;
  r.path = n.path();
  // The caller passes the frame after the previous request's, so frames count up by themselves
  // until a request names its own.
  r.frame = static_cast<uint32_t>(n.integerOr("frame", defaultFrame, 0, UINT32_MAX));
  r.camId = static_cast<int8_t>(n.integerOr("camId", 0, -128, 127));
  // Falls back to the camId read on the line before, so the order matters: "camId": 3 alone gives
  // a cameraId of 3. The range is wider than that of camId, so the two can also be set apart.
  r.cameraId = static_cast<int32_t>(n.integerOr("cameraId", r.camId, kI32Min, kI32Max));
  r.app = parseMetaArg(n.member("app"));
  r.hal = parseMetaArg(n.member("hal"));
  r.stages = parseStages(n.member("stages"), Op::Request, {tolp::STAGE_REQUEST_META});
  if (auto i = n.member("instant")) {
    i->allowOnly({"sensorId", "meta"});
    r.instantSensorId = static_cast<int32_t>(i->integerOr("sensorId", -1, kI32Min, kI32Max));
    if (auto m = i->member("meta")) r.instantMeta = parseMetadata(*m);
  }
  if (auto v = n.member("vse"))
    for (const auto& [k, size] : v->members())
      r.vseSizes.emplace_back(static_cast<int32_t>(keyAsInteger(k, size, kI32Min, kI32Max)), parseSize(size));
  // topLevel stays false here, so a request that declares vendor tags is refused.
  if (auto p = n.member("platform")) r.platform = parsePlatform(*p);
  if (auto p = n.member("physical"))
    for (const auto& [k, meta] : p->members())
      r.physicalApp.emplace_back(static_cast<int32_t>(keyAsInteger(k, meta, 0, 255)), parseMetadata(meta));
  // A note is checked to be a string and then dropped; it is there for the reader of the scenario.
  if (auto note = n.member("note")) note->asString();
  // null for a null pointer, as for the metadata.
  if (auto e = n.member("exif")) {
    // Absent, null and an object are three cases: the default stays, the pointer is null, or the
    // record is filled. The two buffers below follow the same pattern.
    r.exifNull = e->isNull();
    if (!r.exifNull) r.exif = parseExif(*e);
  }
  if (auto b = n.member("buffers")) {
    b->allowOnly({"debug", "tuning"});
    if (auto d = b->member("debug")) {
      r.debugBufNull = d->isNull();
      if (!r.debugBufNull) r.debugBuffer = parseBuffer(*d);
    }
    if (auto t = b->member("tuning")) {
      r.tuningBufNull = t->isNull();
      if (!r.tuningBufNull) r.tuningBuffer = parseBuffer(*t);
    }
  }
  // Reads the same members as the top-level config, with the same defaults; nothing is inherited
  // from the earlier configuration here.
  if (auto c = n.member("config")) r.reconfigure = parseConfig(*c);
  if (auto res = n.member("results"))
    for (const JsonNode& item : res->items()) r.results.push_back(parseResult(item));
  return r;
}

Camera parseCamera(const JsonNode& n) {
  n.allowOnly({"logicalId", "static"});
  Camera c;
  c.path = n.path();
  c.logicalId = static_cast<uint8_t>(n.required("logicalId", "the camera's logical id").asInteger(0, 255));
  c.staticMeta = parseMetaArg(n.member("static"));
  return c;
}

std::string lineAndColumn(const std::string& text, size_t offset) {
  size_t line = 1, col = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

// What is open at offset: the depth of arrays and objects (strings skipped),
// and where the string that is still open there began.
struct OpenAt {
  size_t depth = 0;
  std::optional<size_t> stringStart;
};
// A scan that tracks strings and nesting without judging whether the JSON is valid. At the end of
// {"a": ["b the depth is 2 and the open string began at offset 7. It does not check that a closing
// bracket matches the kind that was opened.
OpenAt openAt(const std::string& text, size_t offset) {
  OpenAt open;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    const char c = text[i];
    if (open.stringStart) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        open.stringStart.reset();
    } else if (c == '"') {
      open.stringStart = i;
    } else if (c == '[' || c == '{') {
      ++open.depth;
    } else if ((c == ']' || c == '}') && open.depth > 0) {
      // Surplus closing brackets are ignored: the depth is unsigned and would wrap below zero.
      --open.depth;
    }
  }
  return open;
}

// Why the parser stopped at offset, in words.
std::string jsonErrorReason(const std::string& text, size_t offset, bool parsedAValue) {
  // The tests run from the surest cause to the vaguest. A value that parsed on its own rules out
  // the other reasons, so this one comes first.
  if (parsedAValue) return "text after the end of the JSON value";
  if (openAt(text, offset).depth >= CJSON_NESTING_LIMIT)
    return "arrays and objects nested deeper than " + std::to_string(CJSON_NESTING_LIMIT) + " levels";
  // Nothing but whitespace from the offset on means that the input ran out. The second search
  // covers the whole text and tells an empty file from one that was cut off.
  if (text.find_first_not_of(" \t\r\n", offset) == std::string::npos)
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? "the file is empty"
                                                                  : "the text ends inside a value (truncated?)";
  // The parser stops inside a string the file cuts off.
  if (const OpenAt atEnd = openAt(text, text.size()); atEnd.stringStart && offset > *atEnd.stringStart)
    return "the text ends inside a string (truncated?)";
  // An offset at or past the end has already returned through the whitespace test, so the index is
  // in range. The unsigned cast keeps a byte above 0x7f from being sign-extended in the hex
  // output.
  const unsigned char c = static_cast<unsigned char>(text[offset]);
  char buf[64];
  if (c >= 0x20 && c < 0x7f)
    std::snprintf(buf, sizeof(buf), "unexpected character '%c'", c);
  else
    std::snprintf(buf, sizeof(buf), "unexpected byte 0x%02x", c);
  return buf;
}

// cJSON keeps every member of an object, repeated names included; a
// scenario that names a member twice is a mistake (only one would count).
void rejectDuplicateMembers(const cJSON* item, const std::string& path, const std::string& file) {
  // The set belongs to one call and thus to one object, so the same name may appear again in
  // another object or at another level. Names that differ in case are different.
  std::set<std::string> names;
  size_t index = 0;
  for (const cJSON* c = item->child; c; c = c->next, ++index) {
    std::string childPath;
    if (cJSON_IsObject(item)) {
      // Paths read like requests[2].frame; a member of the top object gets no leading dot.
      childPath = path.empty() ? std::string(c->string) : path + "." + c->string;
      if (!names.insert(c->string).second)
        throw ScenarioError(file, childPath, "duplicate member \"" + std::string(c->string) + "\"");
    } else {
      childPath = path + "[" + std::to_string(index) + "]";
    }
    // The recursion goes no deeper than the tree, whose nesting cJSON has already limited.
    if (cJSON_IsObject(c) || cJSON_IsArray(c)) rejectDuplicateMembers(c, childPath, file);
  }
}

}  // namespace

// Checks the text as a whole before reading members: NUL bytes, JSON syntax, scalars, then
// duplicate names. Vendor tags come next because metadata further on may use their names. The
// first problem throws, so a caller never gets a half-filled Scenario. The file argument serves
// for messages and is stored in the result.
Scenario parseScenario(const std::string& text, const std::string& file) {
  if (const size_t nul = text.find('\0'); nul != std::string::npos)
    throw ScenarioError(file, "", "invalid JSON at " + lineAndColumn(text, nul) + ": a NUL byte (not a text file?)");
  const char* end = nullptr;
  // The last argument makes trailing text an error. The unique_ptr frees the tree on the error
  // paths too, where the checks below throw.
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithOpts(text.c_str(), &end, 1), cJSON_Delete);
  if (!root) {
    size_t at = end ? static_cast<size_t>(end - text.c_str()) : 0;
    // The parser may stop just past the offending character.
    while (at > 0 && at < text.size() && std::strchr(" \t\r\n", text[at]) != nullptr) --at;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) at = 0;
    // A value that parses with text behind it fails only on the trailing text.
    const char* valueEnd = nullptr;
    // The same text is parsed again with trailing text allowed, just to learn the cause; the tree
    // is discarded. For {} x the first parse fails and this one succeeds, which gives the message
    // about text after the end.
    std::unique_ptr<cJSON, void (*)(cJSON*)> prefix(cJSON_ParseWithOpts(text.c_str(), &valueEnd, 0), cJSON_Delete);
    throw ScenarioError(
        file, "", "invalid JSON at " + lineAndColumn(text, at) + ": " + jsonErrorReason(text, at, prefix != nullptr));
  }
  checkJsonScalars(text, file);
  // Must run before members are looked up by name, since a lookup yields one of two equal names
  // and the other would go unnoticed.
  rejectDuplicateMembers(root.get(), "", file);
  const JsonNode top(root.get(), "", file);
  // An array or a bare number is valid JSON and gets this far, so the type is checked here.
  if (!top.isObject()) top.expected("an object (the scenario)");
  top.allowOnly({"description", "platform", "cameras", "open", "config", "requests", "flush", "close", "repeat"});

  Scenario s;
  s.file = file;
  s.description = top.stringOr("description", "");
  // Declared vendor tags name tags everywhere in the scenario.
  if (auto p = top.member("platform"); p && p->isObject())
    if (auto v = p->member("vendorTags")) s.vendorTags = parseVendorTags(*v);
  // Must exist before the first metadata is parsed, which happens through parseCamera, parseConfig
  // and parseRequest. It points into the scenario being built and lasts until this function
  // returns.
  const VendorTagScope vendorNames(&s.vendorTags);
  if (auto p = top.member("platform")) s.platform = parsePlatform(*p, true);
  if (auto c = top.member("cameras"))
    for (const JsonNode& item : c->items()) s.cameras.push_back(parseCamera(item));
  // Opening, flushing and closing are on unless the scenario turns them off.
  s.open = top.boolOr("open", true);
  if (auto c = top.member("config")) s.config = parseConfig(*c);
  if (auto r = top.member("requests")) {
    uint32_t next = 0;
    for (const JsonNode& item : r->items()) {
      s.requests.push_back(parseRequest(item, next));
      // Numbering goes on from the last frame used, given or not: three requests with no frame,
      // frame 10 and no frame get 0, 10 and 11. After 4294967295 the unsigned count starts again
      // at 0.
      next = s.requests.back().frame + 1;
    }
  }
  s.flush = top.boolOr("flush", true);
  s.close = top.boolOr("close", true);
  // At least one run is required, and the upper bound fits an int.
  s.repeat = static_cast<int>(top.integerOr("repeat", 1, 1, 10000000));
  return s;
}

// A file that cannot be read is reported as a ScenarioError with an empty path, the same type a
// malformed scenario gives, so a caller can handle both alike.
Scenario loadScenario(const std::string& file) {
  std::string text, reason;
  if (hostplatform::readHostFile(file, text, reason) != hostplatform::HostFileStatus::Ok)
    throw ScenarioError(file, "", "cannot read the scenario file (" + reason + ")");
  return parseScenario(text, file);
}

}  // namespace tolphost
