// SPDX-License-Identifier: Apache-2.0
#include <zelu/ZeluTuningFileSelector.h>

ZeluTuningFileSelector::ZeluTuningFileSelector(const cJSON* root, int32_t mode) : mMode(mode) {
  const cJSON* files = cJSON_GetObjectItemCaseSensitive(root, "TuningFiles");
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, files) {
    if (entry->string != nullptr && cJSON_IsString(entry)) mFiles[entry->string] = entry->valuestring;
  }
}

std::string ZeluTuningFileSelector::selectTuningFile(const std::string& key) const {
  auto it = mFiles.find(key);
  return it == mFiles.end() ? std::string() : it->second;
}
