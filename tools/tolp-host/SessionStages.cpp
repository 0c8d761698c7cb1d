// SPDX-License-Identifier: Apache-2.0
// One call per stage: the host record filled as a camera HAL fills it, the
// call, and what the plug-in changed or answered in it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "RecordDiff.h"
#include "Session.h"
#include "Stages.h"

namespace tolphost {

namespace {

// What the host gives the blobs when it has not asked for their sizes.
constexpr size_t kDefault3ADebugSize = 0x5FD00;
constexpr size_t kDefaultTuningSize = 0x300000;

std::string num(long long v) { return std::to_string(v); }
std::string yesNo(bool v) { return v ? "true" : "false"; }
// The host's last-part byte: only 1 means last.
std::string lastText(uint8_t v) { return v <= 1 ? yesNo(v == 1) : num(v); }
std::string sizeText(int32_t w, int32_t h) { return num(w) + "x" + num(h); }
// Shows a size both ways: 0x5FD00 becomes "392448 (0x5fd00)". The longest 64-bit value needs 42
// characters with the terminator, so 48 are enough.
std::string hexSize(size_t v) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "%zu (0x%zx)", v, v);
  return buf;
}

// The code has to be one that stageByCode knows, as its entry is read without a check. A stage
// added to a scenario therefore needs its table entry too.
CallRecord stageRecord(const std::string& where, int32_t stage) {
  const StageInfo* s = stageByCode(stage);
  return makeRecord(where, opName(s->op), stage, s->name);
}

// The stream-size map of the vse record, by stream id ("1:1920x1080 2:4000x3000").
std::string vseText(const vseParam& vse) {
  // Sorted in a copy, so the text depends on the ids and not on the order in which the map hands
  // them out.
  std::vector<std::pair<int32_t, NSCam::MSize>> sizes(vse.streamSizes.begin(), vse.streamSizes.end());
  std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [id, size] : sizes) out += (out.empty() ? "" : " ") + num(id) + ":" + sizeText(size.w, size.h);
  return out.empty() ? "empty" : out;
}

// The tags the HTML report plots by default: the zoom ratios, zoom done, the
// per-stream crops and the frame-rate range, wherever a call's metadata has them.
constexpr uint32_t kPlottedTags[] = {tolp::ANDROID_CONTROL_ZOOM_RATIO, tolp::MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO,
                                     tolp::TAG_ZSAT_ZOOM_RATIO,        tolp::TAG_ZOOM_DONE,
                                     tolp::TAG_STREAM_CROP_REGIONS,    tolp::MTK_CONTROL_AE_TARGET_FPS_RANGE};

// Both callers pass the app metadata after the call, so the values are those the plug-in left
// behind. A tag without an entry adds nothing, which leaves a gap in its plot and not a zero.
void notePlotted(CallRecord& r, const NSCam::IMetadata& meta) {
  for (uint32_t tag : kPlottedTags) {
    const NSCam::IMetadata::IEntry e = meta.entryFor(tag);
    if (!e.isEmpty()) r.values.emplace_back(tagName(tag), formatEntry(e));
  }
}

// A null pointer the scenario asked for is shown with the call's arguments.
void showNull(CallRecord& r, const void* pointer, const char* field) {
  if (pointer == nullptr) r.args.emplace_back(field, "null");
}

}  // namespace

// A host blob with guard bytes before and after it.
struct GuardedBuffer {
  // Differs from the zeros the buffer itself is filled with, so zeros written past either end are
  // noticed as well.
  static constexpr uint8_t kGuardByte = 0xA5;
  std::vector<uint8_t> storage;
  // The storage is laid out as guard, size and after, in that order: the bytes in front, the
  // buffer the plug-in is told of, and the bytes behind.
  size_t guard = 0, size = 0, after = 0;
  // Means that allocate has not run yet. A buffer of size 0 does not count as empty here, because
  // the guard behind it still covers the whole usual blob.
  bool empty() const { return storage.empty(); }
  // The guard after the buffer reaches at least to `blobSize`, so that a
  // plug-in filling its usual blob into a smaller buffer is caught, not let
  // loose on the heap.
  void allocate(size_t bytes, size_t guardBytes, size_t blobSize) {
    guard = guardBytes;
    size = bytes;
    // With a 64-byte guard, a 4096-byte buffer and a usual blob of 392448 bytes, the guard behind
    // is 64 + 388352 = 388416 bytes. For a buffer at least as large as the usual blob it is just
    // the 64.
    after = guardBytes + (blobSize > bytes ? blobSize - bytes : 0);
    storage.assign(guard + bytes + after, kGuardByte);
    std::fill(storage.begin() + static_cast<std::ptrdiff_t>(guard),
              storage.begin() + static_cast<std::ptrdiff_t>(guard + size), 0);
  }
  // The pointer holds until storage is assigned again. requestStage allocates each buffer at most
  // once per request, so the address it puts in the request record stays good for the later
  // stages.
  uint8_t* data() { return storage.data() + guard; }
  // Guard bytes changed before and after the buffer.
  std::pair<size_t, size_t> overrun() const {
    // Each comparison adds 1 for a changed byte. The result counts changed bytes and does not tell
    // how far away from the buffer they lie.
    size_t changedBefore = 0, changedAfter = 0;
    for (size_t i = 0; i < guard; ++i) changedBefore += storage[i] != kGuardByte;
    for (size_t i = 0; i < after; ++i) changedAfter += storage[guard + size + i] != kGuardByte;
    return {changedBefore, changedAfter};
  }
  std::string text() const { return size ? bufferSummary(storage.data() + guard, size) : ""; }
};

// What the stages of one request share. The plug-in works on these copies, so the scenario stays
// as loaded for the next iteration, while a change made by one stage is seen by the next. The
// request record points into this object, so it must stay where it is once requestStages has
// filled that record.
struct Session::RequestState {
  explicit RequestState(const Request& s) : request(s), app(s.app.meta), hal(s.hal.meta), exif(s.exif) {}
  const Request& request;
  NSCam::IMetadata app;
  NSCam::IMetadata hal;
  exifAPP1Info_s exif;
  GuardedBuffer debugBuf;
  GuardedBuffer tuningBuf;
  // Empty until the first stage that watches the blob. After that it carries the text from one
  // such stage to the next, which saves summarizing the buffer again before the call.
  std::string debugText;  // bufferText of debugBuf as last seen
  std::string tuningText;
  tolp::RequestParam p{};
};

// Has to run after the plug-in is loaded and before the other calls here, which reach the object
// through mPlugin.platform().
void Session::createPlatform() {
  const bool shared = mOptions.factory == Factory::Shared;
  emit(timed(makeRecord("", "create", 0, shared ? "tolp::createIns" : "createTolpPlatformObj"),
             [&] { mPlugin.create(); }));
}

void Session::registerHost() {
  // The record itself lasts just for this function, but the handle in it points to a member and so
  // stays valid as long as the session does.
  tolp::RegisterInfo handle{};
  handle.type = 1;
  handle.hostHandle = &mHostObject;
  emit(timed(makeRecord("", "registerCB", 0, "type 1"), [&] { mPlugin.platform().registerCB(handle); }));

  mCallbacks.type = 2;
  CallRecord r = timed(makeRecord("", "registerCB", 0, "type 2"), [&] { mPlugin.platform().registerCB(mCallbacks); });
  // Read after the call, because type 2 works the other way round: the host hands over an empty
  // record and the plug-in fills in its functions.
  r.answers = {{"getTagFunc", mCallbacks.getTagFunc ? "filled" : "empty"},
               {"setTagIntFunc", mCallbacks.setTagIntFunc ? "filled" : "empty"},
               {"setTagFloatFunc", mCallbacks.setTagFloatFunc ? "filled" : "empty"}};
  emit(std::move(r));
}

void Session::initCameras() {
  for (const Camera& cam : mScenario.cameras) {
    // Appending to a deque leaves the earlier elements in place. In a vector, a second camera
    // could move the first one's metadata and leave the plug-in with a dangling pointer.
    mStaticMetas.push_back(cam.staticMeta.meta);
    NSCam::IMetadata& meta = mStaticMetas.back();
    tolp::InitParam p{};
    p.logicalId = cam.logicalId;
    p.stage = tolp::STAGE_INIT_STATIC_METADATA;
    // A camera without static metadata is still announced, with a null pointer. Its unused copy
    // stays in the deque, so the comparison below needs no special case.
    p.pStaticMeta = cam.staticMeta.present ? &meta : nullptr;
    const NSCam::IMetadata before = keptForDiff(meta);
    CallRecord r = stageRecord(cam.path, p.stage);
    r.args = {{"logicalId", num(cam.logicalId)}};
    showNull(r, p.pStaticMeta, "pStaticMeta");
    // The record is moved into timed and comes back with time, log and side effects added, so the
    // arguments have to be complete before this line. The changes are worked out afterwards and do
    // not count towards the call's time.
    r = timed(std::move(r), [&] { mPlugin.platform().init(p); });
    if (mDetail) addMetaChange(r.changes, "static metadata", before, meta);
    emit(std::move(r));
  }
}

// For the stages that carry nothing but their code. The parameter type follows from op, so op and
// stage must belong together; an op other than Open or Flush is sent as a close.
void Session::stageOnly(Op op, int32_t stage, const char* where) {
  CallRecord r = stageRecord(where, stage);
  tolp::TolpPlatform& platform = mPlugin.platform();
  r = timed(std::move(r), [&] {
    switch (op) {
      case Op::Open: {
        tolp::OpenParam p{};
        p.stage = stage;
        platform.open(p);
        break;
      }
      case Op::Flush: {
        tolp::FlushParam p{};
        p.stage = stage;
        platform.flush(p);
        break;
      }
      default: {
        tolp::CloseParam p{};
        p.stage = stage;
        platform.close(p);
        break;
      }
    }
  });
  emit(std::move(r));
}

// The first configuration, or a later one between requests: the host's
// stream configuration is rebuilt from the scenario.
void Session::configure(const Configuration& c, const std::string& where) {
  // Assigned in place, so the address handed to the plug-in is the same after a reconfiguration.
  // mConfig is not reset either: a field not set below, such as fastAecEnabled, keeps what the
  // plug-in last left in it.
  mStreams = mcam::StreamConfiguration();
  for (const Stream& s : c.streams) {
    mcam::Stream st;
    st.id = s.id;
    st.direction = s.direction;
    st.width = s.width;
    st.height = s.height;
    st.format = s.format;
    st.dataSpace = s.dataSpace;
    st.usage = s.usage;
    st.usecase = s.usecase;
    st.physicalCameraId = s.physicalCameraId;
    mStreams.streams.push_back(st);
  }
  mStreams.operationMode = c.operationMode;
  mStreams.sessionParams = c.sessionParams;
  mP1Meta = c.p1Meta.meta;
  mUserWidth = c.userWidth;
  mUserHeight = c.userHeight;
  mConfig.logicalId = c.logicalId;
  mConfig.configPtr = c.streamsNull ? nullptr : &mStreams;
  // The host hands the same configuration for the LOG stream, or a copy of
  // it made before the first stage (then the two are shown apart).
  if (c.logStreamCopy) mLogStreams = mStreams;
  // Null wins over the copy when the scenario asks for both.
  mConfig.pLogStreamConfig = c.logStreamNull ? nullptr : c.logStreamCopy ? &mLogStreams : &mStreams;
  mConfig.fastAecCameraId = c.fastAecCameraId;
  mConfig.sensorWidth = c.sensorWidth;
  mConfig.sensorHeight = c.sensorHeight;
  mConfig.pP1Meta = c.p1Meta.present ? &mP1Meta : nullptr;
  mConfig.pUserWidth = c.userWidthNull ? nullptr : &mUserWidth;
  mConfig.pUserHeight = c.userHeightNull ? nullptr : &mUserHeight;
  // The stages run in the scenario's order on the same mConfig and streams, so each one starts
  // from what the one before it changed. Repeating a stage does not restore the values set above.
  for (int32_t stage : c.stages) emit(configStage(stage, where));
}

// Lists the arguments, keeps copies of what the plug-in may change, makes the call and then
// compares. The copies must be taken before timed runs, or the comparison would find no
// difference.
CallRecord Session::configStage(int32_t stage, const std::string& where) {
  CallRecord r = stageRecord(where, stage);
  r.args = {{"logicalId", num(mConfig.logicalId)}};
  if (stage == tolp::STAGE_CONFIG_FAST_AEC) r.args.emplace_back("fastAecCameraId", num(mConfig.fastAecCameraId));
  if (stage == tolp::STAGE_CONFIG_P1_SIZE) {
    r.args.emplace_back("sensor", sizeText(mConfig.sensorWidth, mConfig.sensorHeight));
    // Taken from the members and not through the pointers, so the size is shown even when the
    // scenario passes null for them.
    r.args.emplace_back("user", sizeText(mUserWidth, mUserHeight));
  }
  showNull(r, mConfig.configPtr, "configPtr");
  showNull(r, mConfig.pLogStreamConfig, "pLogStreamConfig");
  showNull(r, mConfig.pP1Meta, "pP1Meta");
  showNull(r, mConfig.pUserWidth, "pUserWidth");
  showNull(r, mConfig.pUserHeight, "pUserHeight");
  const NSCam::IMetadata sessionBefore = keptForDiff(mStreams.sessionParams), p1Before = keptForDiff(mP1Meta);
  const std::vector<mcam::Stream> streamsBefore = keptForDiff(mStreams.streams);
  const std::vector<mcam::Stream> logStreamsBefore = keptForDiff(mLogStreams.streams);
  const bool aecBefore = mConfig.fastAecEnabled;
  const int32_t userW = mUserWidth, userH = mUserHeight;
  mConfig.stage = stage;
  r = timed(std::move(r), [&] { mPlugin.platform().config(mConfig); });
  if (mDetail) {
    addMetaChange(r.changes, "sessionParams", sessionBefore, mStreams.sessionParams);
    addChange(r.changes, "stream configuration", diffStreams(streamsBefore, mStreams.streams));
    // Without a copy of its own, the LOG stream shares mStreams, and its changes are already
    // listed as the stream configuration.
    if (mConfig.pLogStreamConfig == &mLogStreams)
      addChange(r.changes, "LOG stream configuration", diffStreams(logStreamsBefore, mLogStreams.streams));
    addMetaChange(r.changes, "P1 metadata", p1Before, mP1Meta);
    std::vector<Delta> fields;
    addField(fields, "fastAecEnabled", yesNo(aecBefore), yesNo(mConfig.fastAecEnabled));
    addField(fields, "user size", sizeText(userW, userH), sizeText(mUserWidth, mUserHeight));
    addChange(r.changes, "config record", std::move(fields));
  }
  // Answers are added without details too, unlike the changes above.
  if (stage == tolp::STAGE_CONFIG_FAST_AEC) r.answers.emplace_back("fastAecEnabled", yesNo(mConfig.fastAecEnabled));
  if (stage == tolp::STAGE_CONFIG_P1_SIZE) r.answers.emplace_back("P1 user size", sizeText(mUserWidth, mUserHeight));
  return r;
}

// Builds the state one request's stages share and runs them in order. The state ends with this
// function, so the pointers in the record are good for these calls alone. The call records
// returned are emitted by the caller, which may hold them back until the results are in.
std::vector<CallRecord> Session::requestStages(const Request& rq, uint32_t frameOffset) {
  RequestState st(rq);
  tolp::RequestParam& p = st.p;
  p.pExifInfo = rq.exifNull ? nullptr : &st.exif;
  p.pAppMeta = rq.app.present ? &st.app : nullptr;
  p.pHalMeta = rq.hal.present ? &st.hal : nullptr;
  p.camId = rq.camId;
  // The offset keeps frame numbers apart between iterations. If the scenario covers frames 10 to
  // 12, its span is 3, and frame 10 goes out as 13 in the second pass and as 16 in the third.
  p.frameNo = rq.frame + frameOffset;
  p.cameraId = rq.cameraId;
  p.instantResult.metadata = rq.instantMeta;
  p.instantResult.frameNumber = p.frameNo;
  p.instantResult.sensorId = rq.instantSensorId;
  for (const auto& [id, size] : rq.vseSizes) p.vseInfo.streamSizes[id] = size;
  std::vector<CallRecord> out;
  for (int32_t stage : rq.stages) out.push_back(requestStage(st, stage));
  return out;
}

// Runs one stage on the shared state: hand out the blob if this stage needs one, copy what may
// change, call, compare, then check the guard bytes and collect the answers.
CallRecord Session::requestStage(RequestState& st, int32_t stage) {
  tolp::RequestParam& p = st.p;
  CallRecord r = stageRecord(st.request.path, stage);
  r.args = {{"frame", num(p.frameNo)}, {"camId", num(p.camId)}, {"cameraId", num(p.cameraId)}};
  r.frame = p.frameNo;
  if (stage == tolp::STAGE_REQUEST_CAPTURE_META) r.args.emplace_back("vse", vseText(p.vseInfo));
  // Blobs are sized by the plug-in's own answer when the host asked for it.
  // A scenario may give the host's size itself, or a null pointer.
  if (stage == tolp::STAGE_REQUEST_3A_DEBUG_INFO && st.debugBuf.empty() && !st.request.debugBufNull) {
    // The scenario's size comes first, even if it is 0, then the size the plug-in answered at an
    // earlier stage, then the default. An answer of 0 counts as not asked. The guard behind is
    // measured by the default whichever size is taken.
    const BlobBuffer& b = st.request.debugBuffer;
    st.debugBuf.allocate(b.size.value_or(p.debugInfoSize ? p.debugInfoSize : kDefault3ADebugSize), b.guard,
                         kDefault3ADebugSize);
    // The pointer stays in the record for the request's later stages. If this stage is repeated,
    // it gets the same buffer with what the first call wrote.
    p.p3ADebugBuf = st.debugBuf.data();
  }
  if (stage == tolp::STAGE_REQUEST_TUNING_DATA && st.tuningBuf.empty() && !st.request.tuningBufNull) {
    const BlobBuffer& b = st.request.tuningBuffer;
    // Same order as for the debug blob: if the plug-in answered 0x1000 and the scenario gives no
    // size, 4096 bytes are handed out.
    st.tuningBuf.allocate(b.size.value_or(p.tuningDataSize ? p.tuningDataSize : kDefaultTuningSize), b.guard,
                          kDefaultTuningSize);
    p.pTuningBuf = st.tuningBuf.data();
  }
  showNull(r, p.pExifInfo, "pExifInfo");
  showNull(r, p.pAppMeta, "pAppMeta");
  showNull(r, p.pHalMeta, "pHalMeta");
  // The blob pointers are null at each stage before the one that allocates them, so null is worth
  // showing just at the stage that uses them.
  if (stage == tolp::STAGE_REQUEST_3A_DEBUG_INFO) showNull(r, p.p3ADebugBuf, "p3ADebugBuf");
  if (stage == tolp::STAGE_REQUEST_TUNING_DATA) showNull(r, p.pTuningBuf, "pTuningBuf");
  const NSCam::IMetadata appBefore = keptForDiff(st.app), halBefore = keptForDiff(st.hal),
                         instantBefore = keptForDiff(p.instantResult.metadata);
  const vseParam vseBefore = keptForDiff(p.vseInfo);
  // Copied in quiet runs too. This happens before timed starts its clock, so it does not count
  // towards the call.
  const exifAPP1Info_s exifBefore = st.exif;
  // Only the stage that is handed a blob fills it; hashing megabytes for the
  // other stages would only slow long runs down.
  const bool watchDebug = mDetail && stage == tolp::STAGE_REQUEST_3A_DEBUG_INFO;
  const bool watchTuning = mDetail && stage == tolp::STAGE_REQUEST_TUNING_DATA;
  // Summarized before the call the first time, when the buffer is still all zeros. Later the text
  // of the last watched call is used, so a write by a stage in between shows up in the next
  // comparison.
  if (watchDebug && st.debugText.empty()) st.debugText = st.debugBuf.text();
  if (watchTuning && st.tuningText.empty()) st.tuningText = st.tuningBuf.text();
  const size_t debugSizeBefore = p.debugInfoSize, tuningSizeBefore = p.tuningDataSize;
  // Kept so that the stages which are not meant to answer the pointer can show whether they set or
  // cleared it.
  void* const sfrBefore = p.pSFRData;
  p.stage = stage;
  r = timed(std::move(r), [&] { mPlugin.platform().request(p); });
  if (mDetail) {
    addMetaChange(r.changes, "app metadata", appBefore, st.app);
    addMetaChange(r.changes, "hal metadata", halBefore, st.hal);
    notePlotted(r, st.app);
    addMetaChange(r.changes, "instant result metadata", instantBefore, p.instantResult.metadata);
    addChange(r.changes, "vseInfo", diffVse(vseBefore, p.vseInfo));
    addChange(r.changes, "exif record", diffExif(exifBefore, st.exif));
    std::vector<Delta> fields;
    if (watchDebug) {
      // The new text serves twice: as the right-hand side of this comparison, and as the starting
      // point for the next watched call.
      std::string now = st.debugBuf.text();
      addField(fields, "p3ADebugBuf", st.debugText, now);
      st.debugText = std::move(now);
    }
    if (watchTuning) {
      std::string now = st.tuningBuf.text();
      addField(fields, "pTuningBuf", st.tuningText, now);
      st.tuningText = std::move(now);
    }
    // Out fields of the stage that answers them are shown as answers below.
    if (stage != tolp::STAGE_QUERY_3A_DEBUG_SIZE)
      addField(fields, "debugInfoSize", hexSize(debugSizeBefore), hexSize(p.debugInfoSize));
    if (stage != tolp::STAGE_QUERY_TUNING_DATA_SIZE)
      addField(fields, "tuningDataSize", hexSize(tuningSizeBefore), hexSize(p.tuningDataSize));
    if (stage != tolp::STAGE_REQUEST_SFR_DATA)
      addField(fields, "pSFRData", sfrBefore ? "set" : "null", p.pSFRData ? "set" : "null");
    addChange(r.changes, "request record", std::move(fields));
  }
  // Writes outside the host's buffer are checked on every run, quiet or not.
  for (GuardedBuffer* b : {stage == tolp::STAGE_REQUEST_3A_DEBUG_INFO ? &st.debugBuf : nullptr,
                           stage == tolp::STAGE_REQUEST_TUNING_DATA ? &st.tuningBuf : nullptr}) {
    // Skips the stages that use no blob, and a blob that was not allocated because the scenario
    // asked for a null pointer.
    if (!b || b->empty()) continue;
    const auto [before, after] = b->overrun();
    if (before || after) {
      // Counts stages, not bytes, and makes run() return 3 in the end. The guard is not refilled,
      // so a repeated stage on the same buffer is reported again even if it stays inside. The
      // counter is a plain number, which works because requests are played on one thread.
      ++mBufferOverruns;
      r.answers.emplace_back("FAILURE", "wrote outside the " + num(static_cast<long long>(b->size)) +
                                            "-byte buffer: " + num(static_cast<long long>(before)) +
                                            " guard bytes before, " + num(static_cast<long long>(after)) + " after");
    } else if (mDetail) {
      // The figure is the guard the scenario asked for. The checked region behind the buffer is
      // longer when the buffer is smaller than the usual blob.
      r.answers.emplace_back("guard bytes", num(static_cast<long long>(b->guard)) + " before and after, untouched");
    }
  }
  if (stage == tolp::STAGE_REQUEST_STD_EXIF && mDetail) {
    const exifAPP1Info_s& e = st.exif;
    r.answers.emplace_back("exif u4ExposureTime", num(e.u4ExposureTime));
    r.answers.emplace_back("exif u4FNumber", num(e.u4FNumber));
    r.answers.emplace_back("exif u2FocalLength35mm", num(e.u2FocalLength35mm));
    // The length is bounded by the field's size, so a name that fills it without a terminator is
    // read no further than its end.
    r.answers.emplace_back(
        "exif strDeviceName",
        "\"" + std::string(e.strDeviceName, strnlen(e.strDeviceName, sizeof(e.strDeviceName))) + "\"");
    r.answers.emplace_back("exif u4GtrStatus", num(e.u4GtrStatus));
  }
  if (stage == tolp::STAGE_QUERY_3A_DEBUG_SIZE) r.answers.emplace_back("debugInfoSize", hexSize(p.debugInfoSize));
  if (stage == tolp::STAGE_QUERY_TUNING_DATA_SIZE) r.answers.emplace_back("tuningDataSize", hexSize(p.tuningDataSize));
  if (stage == tolp::STAGE_REQUEST_SFR_DATA) {
    // Compared with the last address seen in the whole session, across requests and iterations. A
    // null answer does not clear that address: for the answers A, null, A the texts are "set",
    // "null" and "set (same address as before)".
    std::string where = !p.pSFRData                 ? "null"
                        : !mSfrAddress              ? "set"
                        : p.pSFRData == mSfrAddress ? "set (same address as before)"
                                                    : "set (address changed)";
    r.answers.emplace_back("pSFRData", where);
    if (p.pSFRData) {
      mSfrAddress = p.pSFRData;
      if (mDetail)
        for (auto& a : sfrSummary(p.pSFRData)) r.answers.push_back(std::move(a));
    }
  }
  return r;
}

// With several result threads this runs on more than one at once. It works on its own locals,
// reads the scenario, and leaves shared state to timed, which with global false does not touch the
// log. Anything added here that writes to a session member needs a lock or an atomic.
std::vector<CallRecord> Session::resultStages(const Request& rq, const ResultPart& rs, uint32_t frameOffset,
                                              bool global) {
  // Copied once per partial result and not per stage, so a later stage of the same part sees what
  // an earlier one changed.
  NSCam::IMetadata app = rs.app.meta, hal = rs.hal.meta;
  tolp::ResultMetaInfo appInfo{}, halInfo{};
  appInfo.pMetadata = rs.app.present ? &app : nullptr;
  appInfo.isLast = rs.appIsLast;
  halInfo.pMetadata = rs.hal.present ? &hal : nullptr;
  halInfo.isLast = rs.halIsLast;
  tolp::ResultParam p{};
  p.camId = rs.camId.value_or(rq.camId);
  // A part may name a frame other than its request's, and the iteration's offset is added either
  // way. With an offset of 3, a part for frame 11 in request 10 goes out as 14.
  p.frameNo = rs.frame.value_or(rq.frame) + frameOffset;
  std::vector<CallRecord> out;
  for (int32_t stage : rs.stages) {
    CallRecord r = stageRecord(rs.path, stage);
    r.args = {{"frame", num(p.frameNo)},
              {"camId", num(p.camId)},
              {"isLast", "app " + lastText(appInfo.isLast) + ", hal " + lastText(halInfo.isLast)}};
    r.frame = p.frameNo;
    // Stage and both slots are set anew in each round, since what the first slot points to depends
    // on the stage: metadata at the HAL-result stage, a meta-info record otherwise.
    p.stage = stage;
    // At the HAL-result stage the first slot carries the HAL metadata itself.
    p.appMetaInfo = stage == tolp::STAGE_RESULT_HAL_META ? static_cast<void*>(halInfo.pMetadata)
                    : rs.appInfoNull                     ? nullptr
                                                         : static_cast<void*>(&appInfo);
    p.halMetaInfo = rs.halInfoNull ? nullptr : &halInfo;
    showNull(r, p.appMetaInfo, stage == tolp::STAGE_RESULT_HAL_META ? "HAL metadata" : "appMetaInfo");
    showNull(r, p.halMetaInfo, "halMetaInfo");
    // The inner pointers are shown when their record is really handed over. At the HAL-result
    // stage the first slot is the metadata itself, and a null there is already shown above.
    if (stage != tolp::STAGE_RESULT_HAL_META && !rs.appInfoNull) showNull(r, appInfo.pMetadata, "app pMetadata");
    if (stage != tolp::STAGE_RESULT_HAL_META && !rs.halInfoNull) showNull(r, halInfo.pMetadata, "hal pMetadata");
    const NSCam::IMetadata appBefore = keptForDiff(app), halBefore = keptForDiff(hal);
    // The last-part flags are compared as well, because the plug-in gets the records by pointer
    // and can change them.
    const uint8_t appLastBefore = appInfo.isLast, halLastBefore = halInfo.isLast;
    r = timed(
        std::move(r), [&] { mPlugin.platform().result(p); }, global);
    if (mDetail) {
      addMetaChange(r.changes, "app result metadata", appBefore, app);
      addMetaChange(r.changes, "hal result metadata", halBefore, hal);
      // The HAL-result stage is not handed the app metadata, so plotting it there would repeat the
      // values of an earlier stage.
      if (stage != tolp::STAGE_RESULT_HAL_META) notePlotted(r, app);
      std::vector<Delta> fields;
      addField(fields, "app isLast", lastText(appLastBefore), lastText(appInfo.isLast));
      addField(fields, "hal isLast", lastText(halLastBefore), lastText(halInfo.isLast));
      addChange(r.changes, "meta-info records", std::move(fields));
    }
    // Read from the shared parameter record, which is not cleared between stages.
    if (stage == tolp::STAGE_RESULT_HAL_META) r.answers.emplace_back("halmetaIndex", num(p.halmetaIndex));
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tolphost
