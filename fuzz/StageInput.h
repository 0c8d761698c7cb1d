// SPDX-License-Identifier: Apache-2.0
// The byte format of the stage fuzzer's input: a sequence of host calls.
// The fuzzer decodes it (stage_fuzzer.cpp); the seed converter writes it
// from replay scenarios (stage_seeds.cpp) through StageWriter below, so both
// sides follow this one description.
//
// Input: operations until the input ends (at most kMaxOps). Each starts with
// one byte, taken modulo kOpCount:
//   Init      u8 logicalId, u8 flags (kNullStatic), META static
//   Open
//   Config    STAGE, u8 flags (kNull*), u8 logicalId, i32 fastAecCameraId,
//             i32 sensorWidth, i32 sensorHeight, i32 userWidth, i32 userHeight,
//             u64 operationMode, u8 streams (mod kMaxStreams + 1), each:
//               i32 id, u8 direction, u32 width, u32 height, i32 format,
//               i32 dataSpace, u64 usage, i64 usecase, i32 physicalCameraId;
//             META sessionParams, META p1
//   Request   STAGE, u8 flags, i8 camId, u32 frameNo, i32 cameraId, META app,
//             META hal, META instant, i32 instantSensorId, u8 vse sizes
//             (mod kMaxStreams + 1), each: i32 id, i32 width, i32 height
//   Result    STAGE, u8 flags (kNull*, kAppIsLast, kHalIsLast), i8 camId,
//             u32 frameNo, META app, META hal
//   Flush, Close, Notify
//   Register  i32 type
//   Platform  u8 what (mod 4): 0 event APP_TYPE = TEXT, 1 event APP_NAME =
//             TEXT, 2 property kProperties[u8 mod count] = TEXT, 3 light
//             sensor sample f32
// STAGE: u8; below kRawStage it picks one of the operation's stages (modulo
// their count), from kRawStage on an i32 stage code follows (any value).
// META: u8 entries (mod kMaxEntries + 1), each:
//   u16 tag: below kRawTag the catalogue entry (modulo its size), otherwise
//            a u32 tag value follows;
//   u8 type: below kRawType the catalogue's type for the tag, otherwise the
//            item type (byte - kRawType) mod 9 (IMetadata::Type order);
//   u8 count: below kHugeCount the count itself; kExplicitCount: a u32 count
//            follows; otherwise 1024 << ((byte - kHugeCount) mod 6) items;
//   the items: numbers and rect/size fields as raw little-endian bytes, a
//   Memory item as u16 length and its bytes, a nested META (below kMaxDepth
//   levels of nesting its entry count is read and taken as 0).
// TEXT: u8 length (mod 64), then that many bytes.
// Reads past the end of the input give zeros, so a huge count costs no input
// bytes; the decoder caps the total of items per input.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace tolpfuzz::stage {

enum Op : uint8_t { kInit, kOpen, kConfig, kRequest, kResult, kFlush, kClose, kNotify, kRegister, kPlatform, kOpCount };

// Far above a whole camera session (the full-session seed has about 875);
// still a bound on the work one input can ask for.
constexpr size_t kMaxOps = 4096;
constexpr size_t kMaxStreams = 8;
constexpr size_t kMaxEntries = 64;
constexpr size_t kMaxDepth = 3;
constexpr uint8_t kRawStage = 0xF0;
constexpr uint16_t kRawTag = 0xF000;
constexpr uint8_t kRawType = 0xC0;
constexpr uint8_t kHugeCount = 0xE0;
constexpr uint8_t kExplicitCount = 0xFF;

// Init flags.
constexpr uint8_t kNullStatic = 1u << 0;
// Config flags.
constexpr uint8_t kNullConfig = 1u << 0;
constexpr uint8_t kNullLogStream = 1u << 1;
constexpr uint8_t kNullP1Meta = 1u << 2;
constexpr uint8_t kNullUserWidth = 1u << 3;
constexpr uint8_t kNullUserHeight = 1u << 4;
// Request flags.
constexpr uint8_t kNullExif = 1u << 0;
constexpr uint8_t kNullAppMeta = 1u << 1;
constexpr uint8_t kNullHalMeta = 1u << 2;
constexpr uint8_t kNullDebugBuf = 1u << 3;
constexpr uint8_t kNullTuningBuf = 1u << 4;
// Result flags.
constexpr uint8_t kNullAppInfo = 1u << 0;
constexpr uint8_t kNullHalInfo = 1u << 1;
constexpr uint8_t kNullAppResult = 1u << 2;
constexpr uint8_t kNullHalResult = 1u << 3;
constexpr uint8_t kAppIsLast = 1u << 4;
constexpr uint8_t kHalIsLast = 1u << 5;

// Stages per operation, in the order STAGE selects them.
constexpr int32_t kConfigStages[] = {3, 4, 5, 6};
constexpr int32_t kRequestStages[] = {7, 8, 10, 11, 13, 14, 15, 16, 17};
constexpr int32_t kResultStages[] = {9, 12};

// Properties the plug-in reads, for the Platform operation.
constexpr const char* kProperties[] = {"vendor.debug.fastaec.enable",
                                       "vendor.debug.camera.usemtkfd",
                                       "vendor.debug.callbackRule",
                                       "ro.zelu.os.version",
                                       "vendor.debug.nqf.tuningselector",
                                       "ro.boot.zelu.hardware.pcb.detect",
                                       "vendor.debug.camera.Jpeg.YUV420.support",
                                       "ro.zelu.internet.name",
                                       "ro.zelu.market.name",
                                       "ro.zelu.camera.watermark"};

// Appends values in the input format.
class StageWriter {
 public:
  template <class T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "raw values only");
    mOut.append(reinterpret_cast<const char*>(&v), sizeof(T));
  }
  void byte(uint8_t b) { mOut.push_back(static_cast<char>(b)); }
  void text(const std::string& s) {
    const size_t n = s.size() < 63 ? s.size() : 63;
    byte(static_cast<uint8_t>(n));
    mOut.append(s, 0, n);
  }
  // STAGE: the index of code in stages, or the raw form.
  template <size_t N>
  void stage(const int32_t (&stages)[N], int32_t code) {
    for (size_t i = 0; i < N; ++i)
      if (stages[i] == code) return byte(static_cast<uint8_t>(i));
    byte(kRawStage);
    value(code);
  }
  const std::string& bytes() const { return mOut; }

 private:
  std::string mOut;
};

}  // namespace tolpfuzz::stage
