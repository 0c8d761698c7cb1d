// SPDX-License-Identifier: Apache-2.0
// The plug-in's one stateful object: everything one stage leaves for a later
// one. Created and destroyed with TolpPlatform; the host calls its operations
// through the stage dispatch, and a few of them directly.
//
// One object serves every camera of the plug-in: the configured camera is the
// last one configured (m_logicalId), and the host opens cameras one after
// another.
//
// Threads: configuration (stages 3 to 6), requests (7, 8, 10, 11, 13 to 17),
// results (9, 12) and open/flush/close (2, 18, 19) arrive on different host
// threads. Every member that one of them writes and another reads is guarded:
// - single values are atomics (each declaration names writer and readers);
// - mConfigMutex (reader/writer) guards what configuration and stage 1 write
//   and every request or result reads: mStaticMetaMap, mCamTypeSensorIdMap,
//   mConfigPhysicalId, m_sensorActiveMap, mEisMarginRatio and
//   mSensorActiveSizeMap. It is never held across a call into a binder
//   service, the event manager or the package policies;
// - mSensorMutex guards mSensorProvider (exclusive in open and close, shared
//   in every reader, which copies the pointer);
// - mFrameStatesMutex guards m_FrameStates;
// - mResultStateMutex guards the zoom and view-angle state that every result
//   thread updates (mLastTargetRatio, mTargetRatioCount, the view angles,
//   mLastZoomRatio, mIsZoomState). The display-power node is read and
//   written after it is released, under mIdpaNodeMutex alone, which also
//   guards the saved node value (mZoomIdpaOrigValue, mZoomIdpaSaved).
#pragma once

#include <aidl/vendor/zelu/hardware/camera/provider/IZeluCameraProvider.h>
#include <aidl/vendor/zelu/hardware/qcode/IQcode.h>
#include <mtkcam/utils/metadata/IMetadata.h>
#include <mtkcam/utils/sensor/SensorProvider.h>
#include <zelu/ZeluTuningFileSelector.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "HALConfigParser.h"
#include "SFRRules.h"
#include "TolpIntf.h"
#include "TolpThreadSafety.h"

namespace tolp {

// The maker's tuning-policy entry "applyTuningPolicy": the capture-request
// record carrying the settings, then mode, camIdNotOne and providerValue.
using ApplyTuningPolicyFn = int32_t (*)(void* request, int32_t mode, int32_t camIdNotOne, int32_t providerValue);

// Per-frame result bookkeeping of stage 9 (results threads, under
// mFrameStatesMutex): of every part a camera delivered for a frame, the
// entries the frame tracking reads (the active physical id and the sensor id
// of the HAL parts, the sensor scenario pairs of the app parts), each as the
// latest part that carried it left it. Both pointers are set at creation and
// never null.
struct FrameMetadata {
  std::shared_ptr<NSCam::IMetadata> appMeta = std::make_shared<NSCam::IMetadata>();
  std::shared_ptr<NSCam::IMetadata> halMeta = std::make_shared<NSCam::IMetadata>();
};
// One frame: its cameras' accumulations and the last flags of the most recent
// app and HAL parts (of whichever camera; 1 means last).
struct ReqInfo {
  std::map<int32_t, FrameMetadata> frames;
  uint8_t isLastApp = 0;
  uint8_t isLastHal = 0;
  // When the frame's first partial came, in partials seen by the store: the
  // bound drops the earliest, whatever its number (a host may start its
  // frame numbers again at each open).
  uint64_t arrival = 0;
};
// Frames kept in m_FrameStates at most: a frame whose last parts never come
// (flush, an error, a dropped partial) would otherwise stay forever.
constexpr size_t kMaxTrackedFrames = 64;
// Finished frames' records kept for the next frames (a frame record, and
// camera records up to this many), so that a steady stream of frames
// allocates nothing for its tracking.
constexpr size_t kSpareCameraRecords = 8;
using FrameStates = std::map<uint32_t, ReqInfo>;
using CameraRecords = std::map<int32_t, FrameMetadata>;

using StaticMetaMap = std::unordered_map<int32_t, const NSCam::IMetadata*>;

class TolpRtParams {
 public:
  TolpRtParams();
  ~TolpRtParams();
  TolpRtParams(const TolpRtParams&) = delete;
  TolpRtParams& operator=(const TolpRtParams&) = delete;

  // Host-callable (exported). Nothing in the plug-in calls setSensorSwitchstate.
  TOLP_EXPORT void setSensorSwitchstate(bool on);
  // Hands the host the address of mSFRData (stage 8).
  TOLP_EXPORT void getSFRData(RequestParam& p);
  // Current lux reading; -1.0 without a sensor provider.
  TOLP_EXPORT float getCCTlux();
  // Keeps the lux reading for the next fast-AEC decision when fast AEC is on.
  TOLP_EXPORT void zeluCameraFlush();

  // Lifecycle (stages 2 and 19).
  void zeluCameraOpen();
  void zeluCameraClose();
  // --- lifecycle and fast AEC ---

  // Configuration (stages 3 to 5).
  void configSessionParamsOverride(ConfigParam& param);
  bool enableFastAEC(int32_t camId);
  void updateP1Size(const void* p1Meta, int32_t sensorWidth, int32_t sensorHeight, int32_t* userWidth,
                    int32_t* userHeight);
  // --- stream configuration and fold multi-camera ---
  // Stage 3 steps, in the order configSessionParamsOverride runs them (the
  // configuration thread). They write the session parameters and streams of
  // the configuration they are handed and the configuration-time members.
  // Member sensors of the configured camera to camera type codes (rebuilds
  // mCamTypeSensorIdMap).
  void getSensorIds(std::vector<uint32_t> sensorIds, uint8_t logicalId);
  // The result call-back rule for the apps the package policy names.
  void updateCaptureSessionInfo(NSCam::IMetadata* sessionParams);
  // Capture-size hints per stream, and the square high-frame-rate hint.
  void updateCaptureConfigInfo(mcam::StreamConfiguration& config, std::vector<uint32_t> sensorIds);
  // Scene mode, bokeh session, secure camera, face detection, AI shutter.
  void updateSessionParams(NSCam::IMetadata* sessionParams);
  // Platform EIS off for apps the package policy does not exempt.
  void updateEisEnable(NSCam::IMetadata* sessionParams);
  // Picture-in-picture reserve mode for the apps that need it.
  void set3rdAppPipReserveMode(NSCam::IMetadata* sessionParams, int32_t unused);
  // High-frame-rate usecase rule on the configured streams.
  void updateStreamUsecase(mcam::StreamConfiguration* config);
  // EIS margins and member sensors' active sizes, read by every request's
  // region translation (through eisRegionGeometry).
  void updateConfigInfoForAEAFRegion(mcam::StreamConfiguration* config, std::vector<uint32_t>& sensorIds);
  // First sensor id, in ascending order, of a camera type code; -1 (logged)
  // when none. Takes mConfigMutex shared.
  int32_t getsensorIdFromCamType(uint32_t camType);

  // One consistent view of what region translation needs for a sensor: the
  // EIS margins and that sensor's active size, read together under
  // mConfigMutex (a reconfiguration never shows half of each). Any thread.
  struct EisRegionGeometry {
    float marginH = 0;
    float marginV = 0;
    bool hasActiveSize = false;
    NSCam::MSize activeSize;
  };
  EisRegionGeometry eisRegionGeometry(int32_t sensorId) const;

  // Requests (stages 7, 10, 11, 13).
  // Stage 7, on a request thread: the request pass over the app metadata
  // (scene mode, app policies, tuning policy, event-manager values, frame-rate
  // caps and their report, SFR level, regions). Changes `meta` in place.
  void updateRequestMetaNQF(NSCam::IMetadata* meta, uint32_t frameNo, int camId);
  // Part of stage 7: frame-rate limit, face detection, EIS and OIS policies
  // of the foreground app. Reads no member.
  void update3rdpartyAppControlMeta(NSCam::IMetadata* meta, uint32_t frameNo);
  // Stages 7 and 11: hands the settings to the maker's tuning policy and
  // takes its version back. Exceptions of the policy are caught here.
  void updateTuningKeyWithJson(NSCam::IMetadata* meta, uint32_t frameNo, int cameraId, int camId);
  // Part of stage 7: AF then AE regions mapped into the EIS-cropped area of
  // the sensor. Reads the EIS margins and active sizes under mConfigMutex.
  void translateRegionOnRequestMeta(NSCam::IMetadata* meta, int sensorId);
  // Stage 10 (request thread) and every partial result (results threads):
  // the 35 mm focal length of the shot from the master sensor's static
  // metadata and the UI zoom-ratio map. Changes nothing.
  uint32_t getZeluFocalLength(const NSCam::IMetadata* app, const NSCam::IMetadata* hal);
  // Stage 11, on a request thread: per-stream zoom crops for other apps on
  // the front multi-camera, written to the app metadata's crop list.
  void updateFrontMutliCamVseCrop(vseParam* vse, NSCam::IMetadata* app, NSCam::IMetadata* hal, uint32_t frameNo,
                                  int cameraId);
  void updateSensorResult(NSCam::IMetadata* meta, mcam::InstantResult& result);
  // One entry of the instant result's burst read; answers the read's status.
  NSCam::MERROR onSensorResultEntry(uint32_t tag, const NSCam::IMetadata::IEntry& entry);
  void updateFoldMultiCamTag(NSCam::IMetadata* meta, bool stage);
  // --- request path: policies, tuning, regions, front multi-camera crop ---

  // Results (stage 9), on the host's results threads, several at once.
  // Merges the partial into its frame's accumulation and sets the
  // ROI-remosaic feedback under mFrameStatesMutex, forgets the frame after
  // its last parts, then runs updatePartialMeta unlocked.
  void resultZRCOverride(ResultParam& param);
  // Under mFrameStatesMutex: the ROI-remosaic preview feedback of the
  // current app part from the frame's accumulation for camId.
  void updateLastPartialMeta(uint32_t frameNo, const ReqInfo& info, NSCam::IMetadata* app, const NSCam::IMetadata* hal,
                             int32_t camId) REQUIRES(mFrameStatesMutex);
  // The scenario listed for sensorId in TAG_SENSOR_SCENARIO_PAIRS; 0 when
  // none is (or the list is absent or odd).
  static int32_t getSensorScenario(const NSCam::IMetadata* meta, int32_t sensorId);
  // The maker's values of one partial (app never null; hal may be). Takes
  // mResultStateMutex for the zoom-done counter only.
  void updatePartialMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal, int32_t camId);
  // The logical camera's part: EIS debug data, GC1 test, remosaic
  // calibration data, view angles, sensor sample, zoom display-power step.
  void updateResultMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal);
  // A physical camera's part: GC1 test and the phase-detection layout.
  void updatePhysicalResultMeta(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal, int32_t camId);
  // Face feedback tags from the standard face tags and the latest
  // face-detection record. Holds no lock of the store.
  void updateResultRegion(uint32_t frameNo, NSCam::IMetadata* app);
  // Sensor calibration data through the sensor driver; 0 (or the store's
  // status) on success, -1 on failure. Hold no lock of the store.
  int32_t updateRemosaicEeprom(int32_t cameraId, NSCam::IMetadata* app, int32_t size);
  int32_t updateSensorPdafInfo(int32_t sensorId, int32_t compensation, int32_t bufferType, NSCam::IMetadata* app);
  // --- result path: frame tracking, result update, faces, calibration data ---

  // Zoom display-power step of a logical result (results thread). Decides
  // the transition under mResultStateMutex; reads and writes the node after
  // releasing it (see runIdpaStep).
  void updateZoomIdpa(const NSCam::IMetadata* app);
  // --- zoom display-power node ---

  // Focal length and ISO of every partial result (results thread).
  void updateExifInfo(uint32_t frameNo, NSCam::IMetadata* app, const NSCam::IMetadata* hal);
  // --- focal length and EXIF ---

  // Configuration copied from the process-wide parser at construction.
  void loadUiZoomRatioMap();
  void loadSFRDataConfigMap();

 private:
  friend class TolpPlatform;
  friend struct TolpRtParamsAccess;  // lets tests look inside

  void readStaticProjectConfig();
  // Open and close: the sensor provider (created outside mSensorMutex,
  // installed under it exclusively; sensors started and stopped on a copy,
  // outside the lock) and the SFR data of camera 3.
  void startSensors();
  void stopSensors();
  void refreshSfrData();
  // Display-power node steps. A step's ticket is taken where it is decided
  // (under mResultStateMutex for the zoom step, by close for its reset);
  // runIdpaStep waits for that ticket's turn under mIdpaNodeMutex alone,
  // then reads or writes the node, so the node sees the steps in decision
  // order and no other lock is held across its file I/O.
  enum class IdpaStep { Enter, Leave, Reset };
  uint64_t takeIdpaTicket();
  void runIdpaStep(uint64_t ticket, IdpaStep step) EXCLUDES(mResultStateMutex, mIdpaNodeMutex);
  void runIdpaStepLocked(IdpaStep step) REQUIRES(mIdpaNodeMutex);
  void passIdpaTurn() REQUIRES(mIdpaNodeMutex);
  // Close's write of 0, in turn after every step decided before it.
  void resetIdpaNode();
  // Under mFrameStatesMutex: drops the frames that arrived earliest beyond
  // kMaxTrackedFrames.
  void dropUnfinishedFramesLocked() REQUIRES(mFrameStatesMutex);
  // Adds a part's entries that the frame tracking reads into a camera's
  // accumulation, replacing the same tags as the container's += does (an
  // entry the part holds empty replaces too, an absent one does not).
  static void accumulateTracked(NSCam::IMetadata& into, const NSCam::IMetadata& part, bool halPart);
  // Under mFrameStatesMutex: the record of frameNo (a new one, from the
  // spare when there is one, starts empty), and the camera's record in it.
  std::pair<FrameStates::iterator, bool> frameRecordLocked(uint32_t frameNo) REQUIRES(mFrameStatesMutex);
  FrameMetadata& cameraRecordLocked(ReqInfo& info, int32_t camId) REQUIRES(mFrameStatesMutex);
  // Under mFrameStatesMutex: erases a finished frame, its accumulated
  // metadata released, keeping its records as spares.
  void forgetFrameLocked(FrameStates::iterator it) REQUIRES(mFrameStatesMutex);

  // ZELU_SENSOR_WORK_TYPE of a camera's static metadata: whether stage 1
  // stored the camera at all (a null pointer from the host counts as not
  // stored, and is logged under `fn`), and the work type when it has one.
  struct WorkTypeLookup {
    bool stored = false;
    std::optional<uint8_t> workType;
  };
  WorkTypeLookup workTypeOf(int32_t cameraId, const char* fn) const;
  // The front multi-camera steps' reading of a lookup: the work type, 0 when
  // the camera is not stored; false, after "[FrontMC]:sensor_worktype_entry
  // is null" (error, under `fn`), when it is stored without one.
  static bool frontCameraType(const WorkTypeLookup& camera, const char* fn, int32_t& camType);

  // One region tag of translateRegionOnRequestMeta.
  void translateRegionTag(NSCam::IMetadata* meta, uint32_t tag, const EisRegionGeometry& g);
  // Maximum-frame-rate bookkeeping and report of stage 7.
  void reportMaxFps(int32_t maxFps);

 public:
  // Static metadata of a camera as stage 1 stored it (null when absent or
  // when the host gave null). Takes mConfigMutex shared.
  const NSCam::IMetadata* staticMetaOf(int32_t cameraId) const;
  // The same, telling a camera stage 1 never saw (false) from one stored
  // with a null pointer (true, meta null).
  bool findStaticMeta(int32_t cameraId, const NSCam::IMetadata*& meta) const;
  // Stage 1: remembers (or replaces) a camera's static metadata pointer.
  void storeStaticMeta(int32_t cameraId, const NSCam::IMetadata* meta);
  // A copy of mSensorProvider taken under the shared lock (null when closed).
  std::shared_ptr<NSCam::Utils::SensorProvider> sensorProvider() const;

  // Stage 18 (host lifecycle thread): keeps the lux reading for the next
  // fast-AEC decision when fast AEC is on, as zeluCameraFlush does, without
  // being the host-callable operation.
  void sampleLightAtFlush();

 private:
  // Members, in the store's fixed declaration order (it decides construction
  // and destruction order: the selectors go after the JSON roots are given
  // back, the sensor provider last of the lifecycle state), each tagged with
  // its group:
  // [fixed] Fixed at construction, then only read, by every host thread.
  // [config] Written by configuration (stages 3 to 6, the configuration
  //   thread; stage 1 for mStaticMetaMap, stage 13 for m_sensorActiveMap),
  //   read by requests and results: under mConfigMutex (exclusive to write,
  //   shared to read), or atomics where a value stands alone.
  // [frames] Frame tracking: written and read by the results threads
  //   (stage 9), several at once, under mFrameStatesMutex.
  // [result] Result and zoom state: written and read by the results threads
  //   under mResultStateMutex; the display-power node's saved value under
  //   mIdpaNodeMutex (results threads and close, in ticket order); single
  //   values as atomics.
  // [life] Lifecycle and sensors: open, flush and close (host lifecycle
  //   thread) and fast AEC (configuration) write them; requests and results
  //   read them. The provider under mSensorMutex (exclusive in open and
  //   close, shared to copy it), single values as atomics.
  // No lock is held across file I/O, a binder call or another platform call,
  // except mIdpaNodeMutex across the node's own read and write.

  // [config] Bokeh session id (session parameters).
  std::atomic<int32_t> mBokehSessionId{-1};
  // [config] Written by the host (setSensorSwitchstate) and configuration.
  std::atomic<bool> mSensorSwitchState{false};
  // [config] Sensor id to camera type code; read by stage 13's fold rule.
  std::map<uint32_t, uint32_t> mCamTypeSensorIdMap GUARDED_BY(mConfigMutex);
  // [config]
  std::atomic<bool> mIsSecureCamera{false};
  // [config] Physical ids of the configured front multi-camera session.
  std::vector<int32_t> mConfigPhysicalId GUARDED_BY(mConfigMutex);
  // [fixed] The tuning-policy library, its entry and the selectors.
  void* mTuningSelectLib = nullptr;
  ApplyTuningPolicyFn mApplyTuningPolicy = nullptr;
  std::shared_ptr<ZeluTuningFileSelector> mTuningSelector;
  std::shared_ptr<ZeluTuningFileSelector> mAETuningSelector;
  int32_t mTuningSelectorEnable = 1;
  // [result] Last view angles of the logical camera.
  float mHorizontalViewAngle GUARDED_BY(mResultStateMutex) = 0;
  float mVerticalViewAngle GUARDED_BY(mResultStateMutex) = 0;
  // [result] Written and read by every results thread (updateExifInfo);
  // stage 10 never touches it.
  std::atomic<float> mLastFocalLength{0};
  // [config] The configured logical camera; read by every stage after it.
  std::atomic<int32_t> m_logicalId{-1};
  // [config] Written by configuration and requests (the fold multi-camera
  // tag, stage 13).
  std::atomic<int32_t> mLastPhysicalMasterId{-1};
  // [life] Written by flush (stage 18) and close; read by fast AEC.
  std::atomic<float> mPreCCTlux{0};
  // [life] Written by fast AEC with the reading it decided on.
  std::atomic<float> mCurCCTlux{0};
  // [fixed] Fast-AEC thresholds and switch.
  float mFaecCctLuxRange[4] = {0, 0, 0, 0};
  int32_t mDarkEnvironmentLux = 0;
  int32_t mFaecEnable = 0;
  // [result] Zoom-done and display-power zoom state.
  float mLastTargetRatio GUARDED_BY(mResultStateMutex) = 0;
  int32_t mTargetRatioCount GUARDED_BY(mResultStateMutex) = 0;
  float mLastZoomRatio GUARDED_BY(mResultStateMutex) = 0;
  // [result] The node value the zoom's entering step saved and its leaving
  // step restores; true in mZoomIdpaSaved when there is one (0 included).
  int32_t mZoomIdpaOrigValue GUARDED_BY(mIdpaNodeMutex) = 0;
  bool mZoomIdpaSaved GUARDED_BY(mIdpaNodeMutex) = false;
  int32_t mIsZoomState GUARDED_BY(mResultStateMutex) = 0;
  // [life] Open creates it, close drops it; readers copy it (sensorProvider).
  std::shared_ptr<NSCam::Utils::SensorProvider> mSensorProvider GUARDED_BY(mSensorMutex);
  // [life] Written by fast AEC and close.
  std::atomic<int32_t> mLastFastAecCamId{-1};
  // [config] Written by stage 1; read everywhere (staticMetaOf). Values may
  // be null.
  StaticMetaMap mStaticMetaMap GUARDED_BY(mConfigMutex);
  // [fixed]
  UiZoomRatioMap mUiZoomRatioMap;
  // Written and read by every request (compare-exchange).
  std::atomic<int32_t> mLastMaxFps{0};
  // [config] Bits of the unusable EIS margins last warned about (requests),
  // so that the warning comes once per configuration and not on every
  // request; configuration clears it when it records new margins.
  static constexpr uint64_t kNoMarginWarning = ~uint64_t{0};
  std::atomic<uint64_t> mWarnedEisMargins{kNoMarginWarning};
  mutable SharedMutex mSensorMutex;
  Mutex mFrameStatesMutex;
  // [frames] At most kMaxTrackedFrames frames.
  FrameStates m_FrameStates GUARDED_BY(mFrameStatesMutex);
  // [frames] Records of finished frames, emptied, for reuse.
  FrameStates::node_type mSpareFrame GUARDED_BY(mFrameStatesMutex);
  std::vector<CameraRecords::node_type> mSpareCameras GUARDED_BY(mFrameStatesMutex);
  // [frames] Frames dropped at the bound (for the rate-limited warning) and
  // frames started so far (for ReqInfo::arrival).
  uint64_t mDroppedFrames GUARDED_BY(mFrameStatesMutex) = 0;
  uint64_t mFrameArrivals GUARDED_BY(mFrameStatesMutex) = 0;
  // [config] Written by configuration and stage 13; read by requests.
  std::unordered_map<uint32_t, int32_t> m_sensorActiveMap GUARDED_BY(mConfigMutex);
  // [config] Written together by configuration and read together by every
  // request (eisRegionGeometry).
  float mEisMarginRatio[2] GUARDED_BY(mConfigMutex) = {0, 0};
  std::unordered_map<int32_t, NSCam::MSize> mSensorActiveSizeMap GUARDED_BY(mConfigMutex);
  // [fixed] Filled at construction and open (before any request); the host
  // reads it by layout through the address stage 8 hands out.
  SFRData mSFRData;

  mutable SharedMutex mConfigMutex;
  Mutex mResultStateMutex;
  // [result] The display-power node's turn order (results threads and
  // close): the next ticket handed out, and the ticket whose step runs now.
  std::atomic<uint64_t> mIdpaNextTicket{0};
  Mutex mIdpaNodeMutex;
  std::condition_variable mIdpaTurn;
  uint64_t mIdpaServing GUARDED_BY(mIdpaNodeMutex) = 0;
};

// Process-wide data of this component. `service` is replaced by open and read
// by requests on other threads: use eventService() / setEventService(), which
// load and store it atomically; readers keep their copy for the call.
extern std::shared_ptr<aidl::vendor::zelu::hardware::qcode::IQcode> service;
std::shared_ptr<aidl::vendor::zelu::hardware::qcode::IQcode> eventService();
void setEventService(std::shared_ptr<aidl::vendor::zelu::hardware::qcode::IQcode> s);

// The maker's camera provider, looked up on the first call and cached once
// found (a null answer is retried on the next call). Any thread; the caller
// keeps its copy for the call.
std::shared_ptr<aidl::vendor::zelu::hardware::camera::provider::IZeluCameraProvider> GetIZeluCameraProvider();
// One parameter of the camera provider: `preset` when the provider is absent
// or does not answer (its status is discarded, as on the device). Any
// thread; hold no lock across it.
int32_t queryProviderParam(int32_t id, int32_t preset);
// The camera provider's parameter ids the plug-in asks for or sets.
constexpr int32_t kProviderAppType = 1;        // the app type (requests, session parameters)
constexpr int32_t kProviderFpsLimit = 20;      // frame-rate limit of third-party apps
constexpr int32_t kProviderCaptureState = 27;  // capture state, reset at close
constexpr int32_t kProviderDeviceState = 30;   // fold device state (front multi-camera)
constexpr int32_t kProviderDeblur = 37;        // deblur switch for the event manager
constexpr int32_t kProviderCameraActive = 47;  // camera active, cleared at close
constexpr int32_t kProviderFullSensorP1 = 62;  // 1 asks for the full sensor size as P1 size

// Fast AEC. Whether the light changed enough since the earlier reading `pre`
// for a fresh decision: `cur` negative or NaN is no reading; `pre` 0 always
// counts as a change; at or below `dark` the thresholds are range[0] (rise)
// and range[1] (drop), above it range[2] (drop) and range[3] (rise), all
// relative to `pre` and compared strictly.
bool fastAecLightChanged(float pre, float cur, float dark, const float (&range)[4]);
// Whether the event manager's "PATTERN_MODE" text reads as the integer 0
// (leading integer; empty or non-numeric text is 0; out of range is not 0).
bool patternModeIsZero(const std::string& text);
// The pause before the light is read (microseconds). Tests put in their own
// clock; null puts back the real sleep. Answers the pause replaced.
using FastAecPauseFn = void (*)(uint32_t micros);
FastAecPauseFn setFastAecPause(FastAecPauseFn pause);

// The display-power node "/proc/zelu_idpa/misc_dev/camera".
void writeToProcNode(int32_t value);
bool readProcNode(int32_t& value);
// Called with the value just before each node write. Tests hold a write back
// with it; null (the default) calls nothing. Answers the hook replaced.
using ProcNodeWriteHook = void (*)(int32_t value);
ProcNodeWriteHook setProcNodeWriteHook(ProcNodeWriteHook hook);
// Sensor-and-project name to the size of its software-remosaic OTP data.
extern const std::map<std::string, int> SWREMOSAIC_OTP_BUFFER_SIZE;

}  // namespace tolp
