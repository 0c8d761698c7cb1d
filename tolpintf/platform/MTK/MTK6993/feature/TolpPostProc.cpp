// SPDX-License-Identifier: Apache-2.0
#include "TolpPostProc.h"

#include <fcntl.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "TolpDevicePath.h"
#include "TolpGuard.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {

namespace {

std::unordered_map<uint32_t, NSCam::IMetadata> makeHalmetaMap() {
  std::unordered_map<uint32_t, NSCam::IMetadata> m;
  m.max_load_factor(1.0f);
  return m;
}
}  // namespace

// Constant-initialised, so it is usable before and after every other static.
Mutex TolpPostProc::sHalmetaMutex;
std::unordered_map<uint32_t, NSCam::IMetadata> TolpPostProc::halmetaMap = makeHalmetaMap();
uint32_t TolpPostProc::halmetaIdx = 0;

uint32_t TolpPostProc::InsertToHalmetaMap(NSCam::IMetadata meta) try {
  MutexLock lock(sHalmetaMutex);
  const uint32_t index = halmetaIdx;
  halmetaMap[index] = std::move(meta);
  // Moved on only once the slot holds the metadata, so a failed insertion
  // uses up no slot.
  halmetaIdx = (index + 1) & (kHalmetaSlots - 1);
  return index;
}
TOLP_ENTRY_CATCH(kNoHalmetaSlot)

NSCam::IMetadata TolpPostProc::GetHalmetaByIndex(uint32_t index) try {
  MutexLock lock(sHalmetaMutex);
  auto it = halmetaMap.find(index);
  if (it != halmetaMap.end()) return it->second;
  TOLP_LOGE("no available halmeta for idx %d", static_cast<int>(index));
  return NSCam::IMetadata();
}
TOLP_ENTRY_CATCH(NSCam::IMetadata())

// --- AWB capture, AISA dumps and custom EXIF enable ---

namespace postproc {

// A block of 100 items takes 99 of 150 feedback bytes, or all of 40. The test for less than 2 also
// keeps blockSize - 1 from wrapping around at 0.
size_t awbFeedbackBytes(size_t n, size_t blockSize) { return blockSize < 2 ? 0 : std::min(n, blockSize - 1); }

void splitAisaMaps(const uint8_t* items, size_t c, uint8_t* semantic, uint8_t* person) {
  // With c = 13001, half is 6500 and taken is 6144: person starts at item 6500, not at 6144, and
  // item 13000 is ignored. Null items give 0, so both maps become all zeros.
  const size_t half = items ? c / 2 : 0;
  const size_t taken = std::min(half, kAisaMapSize);
  if (taken) {
    std::memcpy(semantic, items, taken);
    std::memcpy(person, items + half, taken);
  }
  std::memset(semantic + taken, 0, kAisaMapSize - taken);
  std::memset(person + taken, 0, kAisaMapSize - taken);
}

std::string aisaTimeText(int64_t ms) {
  const time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm local {};
  char text[64] = {};
  // localtime_r fills the caller's struct, so threads do not share a result. Either call failing
  // gives an empty text.
  if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof(text), "%Y%m%d_%H%M%S", &local) == 0) return "";
  return text;
}

namespace {
// The formatted path, or "" when it does not fit the path buffer.
template <class... Args>
std::string dumpPath(const char* format, Args... args) {
  char path[kAisaPathSize];
  const int n = std::snprintf(path, sizeof(path), format, args...);
  // snprintf answers the length it needed, even when it cut the text. Only a path of at most 199
  // characters passes, so a file is never opened under a shortened name.
  return n >= 0 && static_cast<size_t>(n) < sizeof(path) ? std::string(path, static_cast<size_t>(n)) : std::string();
}
}  // namespace

AisaDumpNames aisaDumpNames(bool hasTime, const std::string& timeText, uint32_t frameNo) {
  if (hasTime)
    return {dumpPath("%s/IMG_SEMANTIC_%s.raw", kAisaDumpDir, timeText.c_str()),
            dumpPath("%s/IMG_PERSON_%s.raw", kAisaDumpDir, timeText.c_str())};
  return {dumpPath("%s/aicap_semantic_%d.raw", kAisaDumpDir, static_cast<int>(frameNo)),
          dumpPath("%s/aicap_person_%d.raw", kAisaDumpDir, static_cast<int>(frameNo))};
}

}  // namespace postproc

namespace {

// Opens a dump file for writing without following a planted symbolic link,
// and without waiting for a reader when a FIFO stands in the file's place.
int openDump(const std::string& path) {
  // An empty path is reported like a failed open, so dumpAisaMap needs one check for both.
  if (path.empty()) return -1;
  return ::open(devicePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
}

size_t writeAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    // An interrupted write is tried again, and a short one continues from where it stopped. An
    // answer of 0 ends the loop, which could otherwise spin forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// One AISA map file; `which` is "semantic" or "person".
void dumpAisaMap(const std::string& path, const uint8_t* map, const char* which) {
  int fd = openDump(path);
  // The directory is created only after an open has failed. The mkdir result is not needed,
  // because the second open shows whether it helped. An empty path skips the retry, as no
  // directory could mend it.
  if (fd < 0 && !path.empty()) {
    ::mkdir(devicePath(postproc::kAisaDumpDir).c_str(), 0777);
    fd = openDump(path);
  }
  if (fd < 0) {
    TOLP_LOGW_FN("updateZeluAWBCapture", "open aisa %s map failed", which);
    return;
  }
  if (writeAll(fd, map, postproc::kAisaMapSize) == 0)
    TOLP_LOGW_FN("updateZeluAWBCapture", "write aisa %s map failed", which);
  else
    TOLP_LOGW_FN("updateZeluAWBCapture", "write aisa %s map success", which);
  ::close(fd);
}

void mergeAwbDebugExif(NSCam::IMetadata* app, NSCam::IMetadata* hal) {
  const meta::Bytes feedback = meta::bytes(app, ZELU_FEEDBACK_AWBDEBUGEXIF);
  if (feedback.empty()) {
    TOLP_LOGE_FN("updateZeluAWBCapture", "ZELU_FEEDBACK_AWBDEBUGEXIF is null!");
    return;
  }
  NSCam::IMetadata appResult;
  if (!meta::tryGet(app, MTK_POSTPROC_APP_RESULT, appResult)) {
    TOLP_LOGD_FN("updateZeluAWBCapture", "no Pl App result found in pHalResult");
    return;
  }
  TOLP_LOGD_FN("updateZeluAWBCapture", "find app result from hal meta");
  NSCam::IMetadata::IEntry block = appResult.entryFor(MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO);
  TOLP_LOGD_FN("updateZeluAWBCapture", "ZELU_FEEDBACK_AWBDEBUGEXIF: entry count(%d), get framecnt(%d).",
               static_cast<int>(feedback.size()), feedback.at(postproc::kAwbFrameCounterIndex));
  if (block.isEmpty() || block.type() != NSCam::IMetadata::TYPE_MUINT8) {
    TOLP_LOGE_FN("updateZeluAWBCapture", "MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO is null!");
  } else {
    // Counted here rather than left to the container: what replaceItemAt
    // does with items past the entry's end is the platform's.
    const size_t n = postproc::awbFeedbackBytes(feedback.size(), block.count());
    // Feedback byte i lands in block byte i + 1, which is why the frame counter is read at
    // kAwbFrameCounterIndex before the merge and one further on after it.
    if (n) block.replaceItemAt(1, feedback.data(), n, NSCam::Type2Type<NSCam::MUINT8>());
    appResult.update(MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO, block);
    // The HAL metadata may be null, since updateZeluAWBCapture checks only app. The app side sees
    // the merged block once appResult is written back at the end.
    if (hal) hal->update(MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO, block);
    const meta::Bytes merged(block);
    TOLP_LOGD_FN("updateZeluAWBCapture", "MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO: entry count(%d), update framecnt(%d).",
                 static_cast<int>(merged.size()), merged.at(postproc::kAwbFrameCounterIndex + 1));
  }
  TOLP_LOGD_FN("updateZeluAWBCapture", "push MTK_POSTPROC_APP_RESULT");
  meta::set(app, MTK_POSTPROC_APP_RESULT, appResult);
}

void dumpAisaMaps(uint32_t frameNo, const NSCam::IMetadata* app) {
  const meta::Bytes items = meta::bytes(app, ZELU_FEEDBACK_AISAINFO);
  if (items.empty()) {
    TOLP_LOGW_FN("updateZeluAWBCapture", "ZELU_FEEDBACK_AISAINFO null");
    return;
  }
  std::vector<uint8_t> maps(2 * postproc::kAisaMapSize);
  uint8_t* semantic = maps.data();
  uint8_t* person = semantic + postproc::kAisaMapSize;
  postproc::splitAisaMaps(items.data(), items.size(), semantic, person);
  TOLP_LOGW_FN("updateZeluAWBCapture", "ZELU_FEEDBACK_AISAINFO tagcount %d", static_cast<int>(items.size()));

  int64_t ms = 0;
  // Without a capture time the file names use the frame number, and timeText serves only the log
  // line.
  const bool hasTime = meta::tryGet(app, TAG_CAPTURE_TIME_MS, ms);
  const std::string timeText = postproc::aisaTimeText(ms);
  TOLP_LOGW_FN("updateZeluAWBCapture", "debugAISA fileNameTme %s, %lld, %lld", timeText.c_str(),
               static_cast<long long>(ms), static_cast<long long>(ms / 1000));
  const postproc::AisaDumpNames names = postproc::aisaDumpNames(hasTime, timeText, frameNo);
  dumpAisaMap(names.semantic, semantic, "semantic");
  dumpAisaMap(names.person, person, "person");
}

}  // namespace

void TolpPostProc::updateZeluAWBCapture(uint32_t frameNo, NSCam::IMetadata* app, NSCam::IMetadata* hal, int cameraId) {
  if (cameraId != 2 || !app) return;
  // The enable tag controls the EXIF merge alone; the maps are dumped for camera 2 whatever its
  // value.
  if (meta::get<int32_t>(app, TAG_AWB_FEEDBACK_ENABLE, 0) != 0) mergeAwbDebugExif(app, hal);
  dumpAisaMaps(frameNo, app);
}

void TolpPostProc::updateCustomExifEnable(NSCam::IMetadata* meta, NSCam::IMetadata* /*unused*/) {
  std::string app;
  NSCam::ATMsEventMgr::getInstance().read("APP_TYPE", app);
  if (!meta) return;
  int32_t gainMapFrame = 0;
  const bool present = meta::tryGet(meta, TAG_XDR_GAIN_MAP_FRAME, gainMapFrame);
  TOLP_LOGW("ret %d isXdrGainMapFrame %d.", present ? 1 : 0, gainMapFrame);
  // Gain-map frames stop here, before the package policy is asked. A missing tag leaves the value
  // at 0 and goes on.
  if (gainMapFrame != 0) return;
  const auto policy = android::ZeluJsonResourceManager::getInstance(nullptr);
  if (!policy || !policy->isDbgInfoEnablePkg(app)) return;
  meta::set<int32_t>(meta, TAG_APP_FORCE_DBG_TEST, 1);
  TOLP_LOGW("Enable custom 3A Exif appForceDbgTest %d.", meta::get<int32_t>(meta, TAG_APP_FORCE_DBG_TEST, 0));
}

// The LOG crop cache is the only state of the object; the ring above is static and shared by all
// instances.
TolpPostProc::TolpPostProc() { mLogCropMap.max_load_factor(1.0f); }
}  // namespace tolp
