// SPDX-License-Identifier: Apache-2.0
// The display-power node and the zoom step of the logical camera's results.
//
// While a zoom is in progress the node is set to a fixed colour-correction
// power; the value it held before is saved on entering the zoom and written
// back when the ratio stops changing. Camera close writes 0.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "TolpDevicePath.h"
#include "TolpLog.h"
#include "TolpMeta.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {

namespace {

constexpr const char* kIdpaNode = "/proc/zelu_idpa/misc_dev/camera";
constexpr int32_t kZoomCcmPower = 4944;
// The node holds one decimal integer; anything longer is not a node value.
constexpr size_t kNodeReadCap = 64;
// The zoom step was a lambda of the result update: its lines carry that name.
constexpr const char* kZoomStepName = "operator()";

// Without following a link at the node's place, without waiting (a FIFO
// there would block the open until someone opened its other end), and
// without leaking the descriptor into a child process; never created: a
// missing node is a failure, as on the device.
int openNode(int mode) {
  DevicePathBuffer buffer;
  const char* path = devicePath(kIdpaNode, buffer);
  return path ? ::open(path, mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
}

// The leading decimal integer of text, white space skipped first. Fails on
// no digits and on a value outside int32; a number cut off by the read cap
// is not taken as a shorter one.
bool parseNodeValue(const char* text, size_t length, bool truncated, int32_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  if (truncated && static_cast<size_t>(end - text) == length) return false;
  out = static_cast<int32_t>(v);
  return true;
}

std::atomic<ProcNodeWriteHook> gWriteHook{nullptr};
std::atomic<IdpaDecisionHook> gDecisionHook{nullptr};

}  // namespace

ProcNodeWriteHook setProcNodeWriteHook(ProcNodeWriteHook hook) { return gWriteHook.exchange(hook); }
IdpaDecisionHook setIdpaDecisionHook(IdpaDecisionHook hook) { return gDecisionHook.exchange(hook); }

void writeToProcNode(int32_t value) {
  if (const ProcNodeWriteHook hook = gWriteHook.load()) hook(value);
  const int fd = openNode(O_WRONLY | O_TRUNC);
  if (fd < 0) {
    TOLP_LOGE("zoomIdpa Failed to open the idpa node");
    return;
  }
  const std::string text = std::to_string(value);
  ssize_t written;
  do {
    written = ::write(fd, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(text.size())) {
    TOLP_LOGE("zoomIdpa Failed to write to the idpa node");
    ::close(fd);
    return;
  }
  TOLP_LOGD("zoomIdpa Write %d to the idpa node", value);
  ::close(fd);
}

bool readProcNode(int32_t& value) {
  const int fd = openNode(O_RDONLY);
  if (fd < 0) {
    TOLP_LOGE("zoomIdpa Failed to open the idpa node");
    return false;
  }
  char text[kNodeReadCap + 1];
  size_t length = 0;
  bool failed = false;
  while (length < kNodeReadCap) {
    const ssize_t n = ::read(fd, text + length, kNodeReadCap - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    length += static_cast<size_t>(n);
  }
  text[length] = '\0';
  const bool truncated = length == kNodeReadCap;
  if (failed || !parseNodeValue(text, length, truncated, value)) {
    value = 0;
    TOLP_LOGE("zoomIdpa Failed to read the idpa node");
    ::close(fd);
    return false;
  }
  TOLP_LOGD("zoomIdpa read from the idpa node:%d", value);
  ::close(fd);
  return true;
}

// The node steps run outside every lock of the store, one at a time under
// the node's own mutex and in the order they were decided (tickets), so
// that a restore never overtakes its save and close's 0 lands after every
// step decided before it.
uint64_t TolpRtParams::takeIdpaTicket() { return mIdpaNextTicket.fetch_add(1, std::memory_order_relaxed); }

void TolpRtParams::runIdpaStep(uint64_t ticket, IdpaStep step) {
  MutexLock lock(mIdpaNodeMutex);
  while (mIdpaServing != ticket) waitHolding(mIdpaTurn, mIdpaNodeMutex);
  // The next ticket's turn comes on every path out, a throw included.
  try {
    runIdpaStepLocked(step);
  } catch (...) {
    passIdpaTurn();
    throw;
  }
  passIdpaTurn();
}

void TolpRtParams::passIdpaTurn() {
  ++mIdpaServing;
  mIdpaTurn.notify_all();
}

void TolpRtParams::runIdpaStepLocked(IdpaStep step) {
  switch (step) {
    case IdpaStep::Enter: {
      int32_t saved = 0;
      mZoomIdpaSaved = readProcNode(saved);
      mZoomIdpaOrigValue = saved;
      if (mZoomIdpaSaved) {
        writeToProcNode(kZoomCcmPower);
        TOLP_LOGD_FN(kZoomStepName, "zoomIdpa: Applied zoom CCM power");
      }
      break;
    }
    case IdpaStep::Leave:
      // A saved 0 is restored too: 0 is a node value like any other.
      if (mZoomIdpaSaved) {
        writeToProcNode(mZoomIdpaOrigValue);
        mZoomIdpaOrigValue = 0;
        mZoomIdpaSaved = false;
        TOLP_LOGD_FN(kZoomStepName, "zoomIdpa: Restored original CCM power");
      }
      break;
    case IdpaStep::Reset: writeToProcNode(0); break;
  }
}

void TolpRtParams::resetIdpaNode() {
  uint64_t ticket = 0;
  {
    MutexLock lock(mResultStateMutex);
    ticket = takeIdpaTicket();
  }
  runIdpaStep(ticket, IdpaStep::Reset);
}

void TolpRtParams::updateZoomIdpa(const NSCam::IMetadata* app) {
  if (!app) return;
  uint32_t ratioTag = TAG_ZSAT_ZOOM_RATIO;
  const char* label = "ZSAT";
  int32_t satEnable = 0;
  if (!meta::tryGet<int32_t>(app, TAG_MTKSAT_ENABLE, satEnable)) {
    TOLP_LOGI_FN(kZoomStepName, "zoomIdpa: MTKSAT vendor tag missing, default: %d", 0);
  } else if (satEnable > 0) {
    ratioTag = MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO;
    label = "MSAT";
  }
  float ratio = 0;
  if (!meta::tryGet<float>(app, ratioTag, ratio)) return;
  TOLP_LOGD_FN(kZoomStepName, "zoomIdpa: Got %s zoom ratio: %.2f", label, ratio);

  // Results of the logical camera may come from several host threads: the
  // transition is decided under the result lock, the node touched after it.
  std::optional<IdpaStep> step;
  uint64_t ticket = 0;
  {
    MutexLock lock(mResultStateMutex);
    if (mLastZoomRatio != 0) {
      const float difference = std::fabs(ratio - mLastZoomRatio);
      const bool changed = !(static_cast<double>(difference) < 1e-6);
      if (changed && mIsZoomState == 0) {
        mIsZoomState = 1;
        TOLP_LOGD_FN(kZoomStepName, "zoomIdpa: Entering zoom state (ratio: %.2f)", ratio);
        step = IdpaStep::Enter;
      } else if (!changed && mIsZoomState == 1) {
        mIsZoomState = 0;
        TOLP_LOGD_FN(kZoomStepName, "zoomIdpa: Exiting zoom state (ratio: %.2f)", ratio);
        step = IdpaStep::Leave;
      }
      if (step) {
        if (const IdpaDecisionHook hook = gDecisionHook.load()) hook();
        ticket = takeIdpaTicket();
      }
    }
    mLastZoomRatio = ratio;
  }
  if (step) runIdpaStep(ticket, *step);
}

}  // namespace tolp
