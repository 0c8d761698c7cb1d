// SPDX-License-Identifier: Apache-2.0
// Differences in the host records and buffers the plug-in was handed, in the
// same Delta form as metadata changes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Report.h"
#include "TolpIntf.h"

namespace tolphost {

// Appends the metadata object's changes (with entry counts) when it changed.
void addMetaChange(std::vector<ObjectChange>& out, const std::string& object, const NSCam::IMetadata& before,
                   const NSCam::IMetadata& after);
// Appends an object's field changes when there are any.
void addChange(std::vector<ObjectChange>& out, const std::string& object, std::vector<Delta> deltas);
// Adds a delta when the two texts differ.
void addField(std::vector<Delta>& out, const std::string& what, const std::string& before, const std::string& after);

std::vector<Delta> diffStreams(const std::vector<mcam::Stream>& before, const std::vector<mcam::Stream>& after);
std::vector<Delta> diffExif(const exifAPP1Info_s& before, const exifAPP1Info_s& after);
std::vector<Delta> diffVse(const vseParam& before, const vseParam& after);

// "u8[n] 00 01 ... (fnv ..), k non-zero" for a host buffer.
std::string bufferSummary(const uint8_t* data, size_t size);
// The SFRData record behind the stage-8 address, member by member.
std::vector<std::pair<std::string, std::string>> sfrSummary(const void* sfrData);

}  // namespace tolphost
