// SPDX-License-Identifier: Apache-2.0
// The device maker's tuning-file selector over one tuning JSON file.
//
// The root belongs to the JSON resource manager and may be released before
// the selector goes, so the selector copies what it answers from at
// construction and never touches the root afterwards.
//
// Expected shape of the file: an object whose "TuningFiles" member maps a
// selection key (e.g. a scene or work type name) to a tuning file name. A
// root without it gives a selector that answers nothing.
#pragma once

#include <cjson/cJSON.h>

#include <cstdint>
#include <map>
#include <string>

class ZeluTuningFileSelector {
 public:
  ZeluTuningFileSelector(const cJSON* root, int32_t mode);

  int32_t mode() const { return mMode; }

  // Tuning file name selected for key; empty when the file names none.
  std::string selectTuningFile(const std::string& key) const;

  // Number of selection keys known.
  size_t size() const { return mFiles.size(); }

 private:
  int32_t mMode;
  std::map<std::string, std::string> mFiles;
};
