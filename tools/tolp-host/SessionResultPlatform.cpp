// SPDX-License-Identifier: Apache-2.0
// Applies the result-side answers of a scenario to the stand-ins.
#include <hostplatform/EisDebug.h>
#include <hostplatform/FaceDetection.h>
#include <hostplatform/SensorList.h>

#include <cstring>

#include "Session.h"

namespace tolphost {

namespace {

// Byte i holds i mod 251, so the run 0 to 250 starts again at byte 251 and byte 256 holds 5. As
// 251 does not divide the powers of two, a copy shifted by such an amount does not match the
// original.
NSCam::Feature::DebugInfo patternedEisRecord() {
  NSCam::Feature::DebugInfo info;
  auto* bytes = reinterpret_cast<uint8_t*>(&info);
  for (size_t i = 0; i < sizeof info; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return info;
}

// The stored count is the scenario's own when given, else the number of faces, so a record can
// claim more or fewer faces than are filled in. The loop follows the faces listed, not that count.
NSCam::FDRecord faceRecord(const FaceRecord& given) {
  NSCam::FDRecord r =
      hostplatform::makeFDRecord(static_cast<uint8_t>(given.count.value_or(static_cast<int32_t>(given.faces.size()))));
  for (size_t i = 0; i < given.faces.size(); ++i) {
    const Face& f = given.faces[i];
    std::memcpy(r.faces[i].rect, f.rect, sizeof f.rect);
    r.faces[i].score = f.score;
    r.faces[i].faceId = f.id;
    std::memcpy(r.headBox[i], f.box, sizeof f.box);
    r.rollAngle[i] = f.angles[0];
    r.yawAngle[i] = f.angles[1];
    r.pitchAngle[i] = f.angles[2];
  }
  return r;
}

// A name other than "driver" or "null" gives the caller's buffer.
hostplatform::OtpBuffer otpBuffer(const std::string& name) {
  if (name == "driver") return hostplatform::OtpBuffer::Driver;
  if (name == "null") return hostplatform::OtpBuffer::Null;
  return hostplatform::OtpBuffer::Caller;
}

}  // namespace

// An answer the scenario leaves out keeps what an earlier call set, so a request's platform
// section needs to name just what changes.
void applyResultPlatform(const ResultPlatformAnswers& p, std::vector<std::pair<std::string, std::string>>& shown) {
  if (p.eisDebug) {
    if (*p.eisDebug)
      hostplatform::setEisDebugInfo(patternedEisRecord());
    else
      hostplatform::clearEisDebugInfo();
    shown.emplace_back("eisDebug", *p.eisDebug ? "patterned 2208-byte record" : "no record");
  }
  // An empty gc1 is itself an answer, "no verdict", so a separate flag says whether one was given.
  if (p.gc1Given) {
    hostplatform::setGc1TestResult(p.gc1);
    shown.emplace_back("gc1", p.gc1 ? std::to_string(*p.gc1) : "no verdict");
  }
  if (p.faces) {
    // Cleared first, so the list replaces records still waiting from before instead of adding to
    // them. An empty list leaves none.
    hostplatform::clearFDRecords();
    for (const FaceRecord& r : *p.faces) {
      if (r.present)
        hostplatform::pushFDRecord(faceRecord(r));
      else
        hostplatform::pushMissingFDRecord();
    }
    shown.emplace_back("faces", std::to_string(p.faces->size()) + " records");
  }
  for (const OtpAnswer& o : p.sensorOtp) {
    std::vector<uint8_t> raw(2 + o.bytes);
    std::memcpy(raw.data(), &o.prefix, sizeof o.prefix);
    // The payload starts behind the two prefix bytes and runs 7, 38, 69 and so on, wrapping at
    // 256. The returned size is passed on separately and may differ from the bytes held.
    for (size_t i = 0; i < o.bytes; ++i) raw[2 + i] = static_cast<uint8_t>(i * 31 + 7);
    hostplatform::setSensorOtpReply(o.index, raw, o.returnedSize, o.sensorType, otpBuffer(o.buffer));
    shown.emplace_back("sensorOtp " + std::to_string(o.index),
                       "prefix " + std::to_string(o.prefix) + ", " + std::to_string(o.bytes) +
                           " bytes, returned size " + std::to_string(o.returnedSize) + ", " + o.buffer + " buffer");
  }
  for (const PdAnswer& pd : p.sensorPd) {
    NSCam::SensorPDInfo info = hostplatform::makeSensorPdInfo(pd.info, pd.pairs);
    // Overrides the count after the record is built, so it can disagree with the pairs given.
    if (pd.pairCount) info.pairCount = *pd.pairCount;
    hostplatform::setSensorPdInfo(pd.index, info, pd.supported);
    shown.emplace_back(
        "sensorPd " + std::to_string(pd.index),
        std::string(pd.supported ? "supported" : "not supported") + ", pair count " + std::to_string(info.pairCount));
  }
}

}  // namespace tolphost
