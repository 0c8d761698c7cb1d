// SPDX-License-Identifier: Apache-2.0
// The result-side stand-in answers of a scenario's "platform" object: the EIS
// debug cache, the pre-ISP GC1 verdict, the face-detection records, the
// sensor driver's calibration answers.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "JsonNode.h"
#include "Scenario.h"

namespace tolphost {

// An eisDebug of false counts as not given. gc1 is judged by its flag, since a null value also
// counts as an answer, and an empty faces list counts because the optional is set.
bool ResultPlatformAnswers::empty() const {
  return !eisDebug && !gc1Given && !faces && sensorOtp.empty() && sensorPd.empty();
}

namespace {

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();

// The whole name must be a decimal number: "12" gives 12, while "12a" leaves text behind and is
// refused. The empty name needs its own test because strtol would stop at the terminator and
// return 0.
int32_t memberIndex(const std::string& key, const JsonNode& value) {
  char* end = nullptr;
  const long v = std::strtol(key.c_str(), &end, 10);
  if (key.empty() || *end != '\0' || v < 0 || v > 255)
    value.error("the member name \"" + key + "\" must be a camera or sensor id in [0, 255]");
  return static_cast<int32_t>(v);
}

// The length comes from the destination array, so a list that is too short or too long is refused
// and no element is left unset. The range must fit T, because each value is cast to it.
template <class T, size_t N>
void fixedInts(const JsonNode& n, T (&out)[N], int64_t min, int64_t max) {
  const auto items = n.items();
  if (items.size() != N) n.expected("an array of " + std::to_string(N) + " integers");
  for (size_t i = 0; i < N; ++i) out[i] = static_cast<T>(items[i].asInteger(min, max));
}

Face parseFace(const JsonNode& n) {
  n.allowOnly({"rect", "score", "id", "box", "angles"});
  Face f;
  if (auto m = n.member("rect")) fixedInts(*m, f.rect, INT16_MIN, INT16_MAX);
  f.score = static_cast<int16_t>(n.integerOr("score", 0, INT16_MIN, INT16_MAX));
  f.id = static_cast<int16_t>(n.integerOr("id", 0, INT16_MIN, INT16_MAX));
  if (auto m = n.member("box")) fixedInts(*m, f.box, kI32Min, kI32Max);
  if (auto m = n.member("angles")) fixedInts(*m, f.angles, kI32Min, kI32Max);
  return f;
}

// null stands for a missing record and clears present; {} is a record without faces.
FaceRecord parseFaceRecord(const JsonNode& n) {
  FaceRecord r;
  if (n.isNull()) {
    r.present = false;
    return r;
  }
  if (!n.isObject()) n.expected("a face-detection record {\"faces\": [...], \"count\": n} or null");
  n.allowOnly({"faces", "count"});
  if (auto f = n.member("faces"))
    for (const JsonNode& item : f->items()) r.faces.push_back(parseFace(item));
  if (r.faces.size() > 15) n.error("a face-detection record holds at most 15 faces");
  // The count is separate from the number of faces listed, so a record can claim more or fewer
  // than it holds.
  if (auto c = n.member("count")) r.count = static_cast<int32_t>(c->asInteger(0, 255));
  return r;
}

OtpAnswer parseOtp(int32_t index, const JsonNode& n) {
  n.allowOnly({"prefix", "bytes", "returnedSize", "sensorType", "buffer"});
  OtpAnswer o;
  o.index = index;
  o.prefix = static_cast<uint16_t>(n.integerOr("prefix", 0, 0, 0xffff));
  // Each default builds on the value before it, so the order matters: "prefix": 100 alone gives
  // 100 bytes and a returned size of 102.
  o.bytes = static_cast<size_t>(n.integerOr("bytes", o.prefix, 0, 1 << 20));
  o.returnedSize = static_cast<size_t>(n.integerOr("returnedSize", 2 + static_cast<int64_t>(o.bytes), 0, 1 << 20));
  o.sensorType = static_cast<int32_t>(n.integerOr("sensorType", 0, kI32Min, kI32Max));
  o.buffer = n.stringOr("buffer", "caller");
  // The default passes the test above, so the member exists here; required fetches its node to
  // place the error on it.
  if (o.buffer != "caller" && o.buffer != "driver" && o.buffer != "null")
    n.required("buffer", "").expected("\"caller\", \"driver\" or \"null\"");
  return o;
}

PdAnswer parsePd(int32_t index, const JsonNode& n) {
  n.allowOnly({"supported", "info", "pairs", "pairCount"});
  PdAnswer p;
  p.index = index;
  p.supported = n.boolOr("supported", true);
  if (auto m = n.member("info")) fixedInts(*m, p.info, kI32Min, kI32Max);
  if (auto m = n.member("pairs")) {
    for (const JsonNode& item : m->items()) {
      int32_t v[4];
      fixedInts(item, v, kI32Min, kI32Max);
      p.pairs.push_back({v[0], v[1], v[2], v[3]});
    }
    if (p.pairs.size() > 16) m->error("the driver's tables hold at most 16 pairs");
  }
  // Like the face count, this may differ from the number of pairs given, and it may be negative.
  if (auto c = n.member("pairCount")) p.pairCount = static_cast<int32_t>(c->asInteger(kI32Min, kI32Max));
  return p;
}

}  // namespace

// parsePlatform calls this with the same object it reads itself. Absent members leave their fields
// in out unchanged.
void parseResultPlatform(const JsonNode& n, ResultPlatformAnswers& out) {
  if (auto e = n.member("eisDebug")) {
    if (!e->isBool()) e->expected("true (a patterned 2208-byte record) or false (no record)");
    out.eisDebug = e->asBool();
  }
  if (auto g = n.member("gc1")) {
    // Set before the null test, so that "gc1": null is recorded as given while the value keeps its
    // default.
    out.gc1Given = true;
    if (!g->isNull()) out.gc1 = static_cast<int32_t>(g->asInteger(kI32Min, kI32Max));
  }
  if (auto f = n.member("faces")) {
    // Creating the list first makes "faces": [] an empty list, distinct from no faces member.
    out.faces.emplace();
    for (const JsonNode& item : f->items()) out.faces->push_back(parseFaceRecord(item));
  }
  if (auto o = n.member("sensorOtp"))
    for (const auto& [k, v] : o->members()) out.sensorOtp.push_back(parseOtp(memberIndex(k, v), v));
  if (auto p = n.member("sensorPd"))
    for (const auto& [k, v] : p->members()) out.sensorPd.push_back(parsePd(memberIndex(k, v), v));
}

}  // namespace tolphost
