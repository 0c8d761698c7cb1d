// SPDX-License-Identifier: Apache-2.0
// Standard EXIF customiser: fills the platform's EXIF APP1 record of a
// capture. Stateless.
#pragma once

#include <exif/exifAPP1Info.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>

namespace tolp {

namespace stdexif {

// Exposure time cut to whole microseconds (the record holds nanoseconds).
constexpr uint32_t cutExposureTime(uint32_t ns) { return ns - ns % 1000; }

// The device name for the record: the first of the three property values
// that is not exactly "0"; null when all three are "0".
const char* deviceNameOf(const char* internetName, const char* marketName, const char* watermark);

// Zero-fills the field and copies at most 31 characters of name into it.
void writeDeviceName(char (&field)[32], const char* name);

}  // namespace stdexif

class TolpStdExif {
 public:
  // Stage 10, on the request thread: F-number, 35 mm focal length, status,
  // exposure time and (for the maker's own apps) device name of the record.
  // Touches no other byte of it. `unused` is the request's HAL metadata.
  uint32_t getu4FNumber(const NSCam::IMetadata* app);
  void updateCustomStdExif(exifAPP1Info_s* exif, NSCam::IMetadata* app, NSCam::IMetadata* unused, int32_t focalLength);
};

}  // namespace tolp
