// SPDX-License-Identifier: Apache-2.0
// Rules that two stages apply alike. Each is written once here and called
// from both places, with the calling operation's own name in its log lines.
#pragma once

#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>

namespace tolp {

// High-frame-rate usecase rule of stream configuration (stages 3 and 6): in a
// session of UI mode 51 whose maximum frame rate is at least 61, format-17
// streams of usecase 1 drop to usecase 0; every stream is then logged as
// "stream format %d size %d/%d usecase %d" under `fn`. Otherwise nothing.
void applyHfrUsecaseRule(mcam::StreamConfiguration& config, const char* fn);

// Platform-EIS rule for other apps (stage 3 on the session parameters,
// stage 7 on the request): unless the package policy exempts `app`, and only
// on builds whose "ro.zelu.os.version" is not "default", the video
// stabilisation mode is forced to 0 and `message` is logged (debug) under
// `fn`. Answers whether it wrote.
bool applyPlatformEisRule(NSCam::IMetadata* meta, const std::string& app, const char* fn, const char* message);

}  // namespace tolp
