// SPDX-License-Identifier: Apache-2.0
// Converts replay scenarios into stage fuzzer inputs (StageInput.h), so the
// fuzzer starts from real camera sessions: the platform answers it can
// express, every camera's stage 1, registration, open, the configuration
// stages, each request's stages and its partial results, flush and close.
//
//   tolp_stage_seeds OUT_DIR SCENARIO.json...   -> OUT_DIR/<scenario name>.bin
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "Scenario.h"
#include "StageInput.h"
#include "TolpIntf.h"
#include "TolpTags.h"

namespace {

namespace fs = std::filesystem;
namespace stage = tolpfuzz::stage;
using NSCam::IMetadata;
using NSCam::Type2Type;

// Limits item counts and, separately, the length of each Memory item.
constexpr size_t kMaxSeedItems = 256;

// The inverse of MetaDecoder::meta: field order and widths must match it, since the format has no
// markers to recover by. Entries beyond kMaxEntries are dropped, and below the deepest level only
// a 0 count is written.
void writeMeta(stage::StageWriter& w, const IMetadata& m, size_t depth = 0) {
  const size_t n = std::min(m.count(), depth <= stage::kMaxDepth ? stage::kMaxEntries : size_t{0});
  w.byte(static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const IMetadata::IEntry e = m.entryAt(i);
    const tolp::TagInfo* info = tolp::findTag(e.tag());
    if (info != nullptr) {
      // The entry found lies inside kTagCatalogue, so the pointer difference is its index: the
      // entry at position 12 is written as 12, and the decoder's modulo returns it unchanged. This
      // needs an index below kRawTag.
      w.value(static_cast<uint16_t>(info - tolp::kTagCatalogue));
    } else {
      w.value(stage::kRawTag);
      w.value(e.tag());
    }
    // An entry without a type is stored as 32-bit integers. The type is written in its raw form
    // throughout, so one that differs from the catalogue's survives the conversion.
    const int type = e.type() < 0 ? IMetadata::TYPE_MINT32 : e.type();
    w.byte(static_cast<uint8_t>(stage::kRawType + type));
    // Seeds stay small: long arrays (blobs) keep their first items only.
    size_t count = std::min<size_t>(e.count(), kMaxSeedItems);
    // The decoder reads at most kMaxEntries of these items. Writing more would leave bytes that it
    // takes for the next entry.
    if (type == IMetadata::TYPE_IMetadata || type == IMetadata::TYPE_Memory)
      count = std::min(count, stage::kMaxEntries);
    // From kHugeCount on, the decoder reads the count byte as a selector, so larger counts need
    // the explicit form: 256 items become kExplicitCount followed by a 32-bit 256.
    if (count < stage::kHugeCount) {
      w.byte(static_cast<uint8_t>(count));
    } else {
      w.byte(stage::kExplicitCount);
      w.value(static_cast<uint32_t>(count));
    }
    for (size_t k = 0; k < count; ++k) {
      switch (type) {
        case IMetadata::TYPE_MUINT8: w.value(e.itemAt(k, Type2Type<NSCam::MUINT8>())); break;
        case IMetadata::TYPE_MINT32: w.value(e.itemAt(k, Type2Type<NSCam::MINT32>())); break;
        case IMetadata::TYPE_MINT64: w.value(e.itemAt(k, Type2Type<NSCam::MINT64>())); break;
        case IMetadata::TYPE_MFLOAT: w.value(e.itemAt(k, Type2Type<NSCam::MFLOAT>())); break;
        case IMetadata::TYPE_MDOUBLE: w.value(e.itemAt(k, Type2Type<NSCam::MDOUBLE>())); break;
        case IMetadata::TYPE_MRect: {
          const NSCam::MRect r = e.itemAt(k, Type2Type<NSCam::MRect>());
          // The comma operator fixes the order x, y, w, h that the decoder reads.
          w.value(r.p.x), w.value(r.p.y), w.value(r.s.w), w.value(r.s.h);
          break;
        }
        case IMetadata::TYPE_MSize: {
          const NSCam::MSize s = e.itemAt(k, Type2Type<NSCam::MSize>());
          w.value(s.w), w.value(s.h);
          break;
        }
        case IMetadata::TYPE_IMetadata: writeMeta(w, e.itemAt(k, Type2Type<IMetadata>()), depth + 1); break;
        default: {
          const IMetadata::Memory mem = e.itemAt(k, Type2Type<IMetadata::Memory>());
          // At most 256, so the length fits the 16-bit field below.
          const size_t len = std::min<size_t>(mem.size(), kMaxSeedItems);
          w.value(static_cast<uint16_t>(len));
          for (size_t b = 0; b < len; ++b) w.byte(mem.array()[b]);
          break;
        }
      }
    }
  }
}

// Writes only the answers that the fuzzer's platform operation can express. The literals 0 to 3
// after kPlatform are the case numbers of its switch.
void writePlatform(stage::StageWriter& w, const tolphost::PlatformAnswers& p) {
  for (const auto& [key, value] : p.events) {
    if (key != "APP_TYPE" && key != "APP_NAME") continue;
    w.byte(stage::kPlatform);
    w.byte(key == "APP_TYPE" ? 0 : 1);
    w.text(value);
  }
  for (const auto& [key, value] : p.properties) {
    // The position in kProperties stands for the name; a property that is not in the table is left
    // out.
    for (size_t i = 0; i < sizeof(stage::kProperties) / sizeof(*stage::kProperties); ++i) {
      if (key != stage::kProperties[i]) continue;
      w.byte(stage::kPlatform);
      w.byte(2);
      w.byte(static_cast<uint8_t>(i));
      w.text(value);
    }
  }
  for (const auto& [type, values] : p.sensorSamples) {
    // The operation carries a single float, so only the first value of a sample is kept.
    if (type != 19 || values.empty()) continue;
    w.byte(stage::kPlatform);
    w.byte(3);
    w.value(values[0]);
  }
}

// Lays the scenario out in the order a session is played, one operation per stage call. Each
// operation is complete in itself, because the decoder builds a fresh record for every call.
std::string convert(const tolphost::Scenario& s) {
  stage::StageWriter w;
  writePlatform(w, s.platform);
  // The loop variable is an int32_t, so value() writes the four bytes that the register operation
  // reads.
  for (const int32_t type : {1, 2}) {
    w.byte(stage::kRegister);
    w.value(type);
  }
  for (const tolphost::Camera& cam : s.cameras) {
    w.byte(stage::kInit);
    w.byte(cam.logicalId);
    // Missing metadata sets the null flag, yet the object is still written, because the decoder
    // reads one in either case.
    w.byte(cam.staticMeta.present ? 0 : stage::kNullStatic);
    writeMeta(w, cam.staticMeta.meta);
  }
  if (s.open) w.byte(stage::kOpen);
  const tolphost::Configuration& c = s.config;
  if (c.present) {
    // The whole configuration is repeated for every stage code, streams and metadata included.
    for (const int32_t code : c.stages) {
      w.byte(stage::kConfig);
      w.stage(stage::kConfigStages, code);
      w.byte((c.streamsNull ? stage::kNullConfig : 0) | (c.logStreamNull ? stage::kNullLogStream : 0) |
             (c.p1Meta.present ? 0 : stage::kNullP1Meta) | (c.userWidthNull ? stage::kNullUserWidth : 0) |
             (c.userHeightNull ? stage::kNullUserHeight : 0));
      w.byte(c.logicalId);
      w.value(c.fastAecCameraId), w.value(c.sensorWidth), w.value(c.sensorHeight);
      w.value(c.userWidth), w.value(c.userHeight);
      w.value(c.operationMode);
      const size_t n = std::min(c.streams.size(), stage::kMaxStreams);
      w.byte(static_cast<uint8_t>(n));
      for (size_t i = 0; i < n; ++i) {
        const tolphost::Stream& st = c.streams[i];
        w.value(st.id);
        w.byte(static_cast<uint8_t>(st.direction));
        w.value(st.width), w.value(st.height), w.value(st.format), w.value(st.dataSpace);
        w.value(st.usage), w.value(st.usecase), w.value(st.physicalCameraId);
      }
      writeMeta(w, c.sessionParams);
      writeMeta(w, c.p1Meta.meta);
    }
  }
  for (const tolphost::Request& rq : s.requests) {
    writePlatform(w, rq.platform);
    for (const int32_t code : rq.stages) {
      w.byte(stage::kRequest);
      w.stage(stage::kRequestStages, code);
      w.byte((rq.exifNull ? stage::kNullExif : 0) | (rq.app.present ? 0 : stage::kNullAppMeta) |
             (rq.hal.present ? 0 : stage::kNullHalMeta) | (rq.debugBufNull ? stage::kNullDebugBuf : 0) |
             (rq.tuningBufNull ? stage::kNullTuningBuf : 0));
      w.value(rq.camId), w.value(rq.frame), w.value(rq.cameraId);
      writeMeta(w, rq.app.meta);
      writeMeta(w, rq.hal.meta);
      writeMeta(w, rq.instantMeta);
      // No frame number is written for the instant result: the decoder copies it from the request.
      w.value(rq.instantSensorId);
      const size_t n = std::min(rq.vseSizes.size(), stage::kMaxStreams);
      w.byte(static_cast<uint8_t>(n));
      for (size_t i = 0; i < n; ++i)
        w.value(rq.vseSizes[i].first), w.value(rq.vseSizes[i].second.w), w.value(rq.vseSizes[i].second.h);
    }
    for (const tolphost::ResultPart& rs : rq.results) {
      for (const int32_t code : rs.stages) {
        w.byte(stage::kResult);
        w.stage(stage::kResultStages, code);
        w.byte((rs.appInfoNull ? stage::kNullAppInfo : 0) | (rs.halInfoNull ? stage::kNullHalInfo : 0) |
               (rs.app.present ? 0 : stage::kNullAppResult) | (rs.hal.present ? 0 : stage::kNullHalResult) |
               (rs.appIsLast ? stage::kAppIsLast : 0) | (rs.halIsLast ? stage::kHalIsLast : 0));
        // A partial result without its own camera or frame takes those of its request: in a
        // request for frame 12 it is written with frame 12.
        w.value(rs.camId.value_or(rq.camId));
        w.value(rs.frame.value_or(rq.frame));
        writeMeta(w, rs.app.meta);
        writeMeta(w, rs.hal.meta);
      }
    }
  }
  if (s.flush) w.byte(stage::kFlush);
  if (s.close) w.byte(stage::kClose);
  return w.bytes();
}

}  // namespace

// Returns 2 for missing arguments and 1 at the first scenario that fails to load or convert; files
// written before that stay.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR SCENARIO.json...\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out, ec);
  for (int i = 2; i < argc; ++i) {
    try {
      const std::string bytes = convert(tolphost::loadScenario(argv[i]));
      // Only the base name is kept: a/night.json becomes OUT_DIR/night.bin. Scenarios with the
      // same base name in different directories share one file, and the last one wins.
      const fs::path file = out / (fs::path(argv[i]).stem().string() + ".bin");
      std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      std::printf("%s: %zu bytes\n", file.c_str(), bytes.size());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
  }
  return 0;
}
