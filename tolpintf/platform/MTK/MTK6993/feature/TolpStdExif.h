// Standard EXIF customiser: fills the platform's EXIF APP1 record of a
// capture. Stateless.
#pragma once

#include <exif/exifAPP1Info.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>

namespace tolp {

class TolpStdExif {
 public:
  // Stage 10, on the request thread; `unused` is the request's HAL metadata.
  void updateCustomStdExif(exifAPP1Info_s* exif, NSCam::IMetadata* app, NSCam::IMetadata* unused, int32_t focalLength);
};

}  // namespace tolp
