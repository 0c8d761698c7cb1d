// SPDX-License-Identifier: Apache-2.0
// Sample of the device maker's tuning-policy library, so that the plug-in's
// loading and calling of "applyTuningPolicy" runs for real on the host.
//
// The one visible change it makes: it writes a single int32 item to tag
// 0x90030172 (hostplatform::kSampleTuningPolicyTag) in the request settings,
//     mode * 10000 + camIdNotOne * 1000 + providerValue,
// replacing any earlier entry. Everything else in the record is left alone.
//
// Built a second time with NQF_SAMPLE_THROWS defined, it throws
// std::runtime_error instead (the tests load that variant from the build folder),
// so that the caller's handling of a failing maker library can be tried.
//
// The library links against nothing of ours: the metadata container's symbols
// come from the process that loads it, as a device's vendor library gets them
// from the platform.
#include <hostplatform/TuningPolicy.h>
#include <mcam/CaptureRequest.h>

#include <stdexcept>

extern "C" __attribute__((visibility("default"))) int32_t applyTuningPolicy(mcam::CaptureRequest* request, int32_t mode,
                                                                            int32_t camIdNotOne,
                                                                            int32_t providerValue) {
  if (request == nullptr) return -1;
#ifdef NQF_SAMPLE_THROWS
  (void)mode;
  (void)camIdNotOne;
  (void)providerValue;
  throw std::runtime_error("sample tuning policy failure");
#else
  NSCam::IMetadata::IEntry entry(hostplatform::kSampleTuningPolicyTag);
  entry.push_back(hostplatform::sampleTuningPolicyValue(mode, camIdNotOne, providerValue), NSCam::Type2Type<int32_t>());
  return request->settings.update(hostplatform::kSampleTuningPolicyTag, entry);
#endif
}
