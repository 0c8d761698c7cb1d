#include "TolpStdExif.h"

namespace tolp {

void TolpStdExif::updateCustomStdExif(exifAPP1Info_s* /*exif*/, NSCam::IMetadata* /*app*/, NSCam::IMetadata* /*unused*/,
                                      int32_t /*focalLength*/) {}

}  // namespace tolp
