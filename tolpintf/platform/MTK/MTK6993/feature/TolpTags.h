// SPDX-License-Identifier: Apache-2.0
// The metadata tag catalogue: every tag the plug-in names, with its value
// and the type of its items. Values are shared with the host and the other
// camera components, so they must not change.
//
// One list (TOLP_TAG_CATALOGUE) generates the constants and the name table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tolp {

// Item type of a tag as the plug-in reads or writes it. `Key` marks a tag the
// plug-in only lists in a key list and never reads or writes itself.
enum class TagType : uint8_t { U8, I32, I64, Float, Double, Rect, Size, Meta, Memory, Key };

// clang-format off
#define TOLP_TAG_CATALOGUE(X) \
  X(ANDROID_CONTROL_AE_REGIONS                 , 0x00010004, I32) \
  X(MTK_CONTROL_AE_TARGET_FPS_RANGE            , 0x00010005, I32) \
  X(ANDROID_CONTROL_AF_REGIONS                 , 0x00010008, I32) \
  X(ANDROID_CONTROL_VIDEO_STABILIZATION_MODE   , 0x00010011, U8) \
  X(MTK_CONTROL_EXTENDED_SCENE_MODE            , 0x0001002D, U8) \
  X(ANDROID_CONTROL_ZOOM_RATIO                 , 0x0001002F, Float) \
  X(TAG_JPEG_MAX_SIZE                          , 0x00070008, I32) \
  X(ANDROID_LENS_OPTICAL_STABILIZATION_MODE    , 0x00080004, U8) \
  X(ANDROID_LENS_INFO_AVAILABLE_FOCAL_LENGTHS  , 0x00090002, Float) \
  X(MTK_REQUEST_AVAILABLE_REQUEST_KEYS         , 0x000C000D, I32) \
  X(MTK_REQUEST_AVAILABLE_RESULT_KEYS          , 0x000C000E, I32) \
  X(MTK_REQUEST_AVAILABLE_CHARACTERISTICS_KEYS , 0x000C000F, I32) \
  X(MTK_REQUEST_AVAILABLE_SESSION_KEYS         , 0x000C0010, I32) \
  X(TAG_SCALER_AVAILABLE_STREAM_CONFIGURATIONS , 0x000D000A, I32) \
  X(MTK_SENSOR_SENSITIVITY                     , 0x000E0002, I32) \
  X(TAG_SENSOR_ACTIVE_ARRAY_REGION             , 0x000F0000, Rect) \
  X(ANDROID_SENSOR_INFO_PHYSICAL_SIZE          , 0x000F0005, Float) \
  X(ANDROID_STATISTICS_FACE_DETECT_MODE        , 0x00110000, U8) \
  X(ANDROID_STATISTICS_FACE_LANDMARKS          , 0x00110005, I32) \
  X(ANDROID_STATISTICS_FACE_RECTANGLES         , 0x00110006, Rect) \
  X(MTK_LOGICAL_MULTI_CAMERA_ACTIVE_PHYSICAL_ID, 0x001A0002, U8) \
  X(MTK_FACE_FEATURE_DETECT_STRATEGY           , 0x80000016, U8) \
  X(TAG_AI_SHUTTER_ENABLE                      , 0x80060034, U8) \
  X(MTK_STREAMING_FEATURE_PIP_RESERVE_MODE     , 0x8008000F, I32) \
  X(MTK_MULTI_CAM_FEATURE_MODE                 , 0x800A0000, I32) \
  X(TAG_MTKSAT_ENABLE                          , 0x800A000F, I32) \
  X(TAG_MULTI_CAM_REQUEST_RESULT_KEY           , 0x800A0013, Key) \
  X(MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO    , 0x800A0014, Float) \
  X(TAG_PLATFORM_RESULT_KEY                    , 0x800B000E, Key) \
  X(TAG_SFR_LEVEL                              , 0x801C0000, I32) \
  X(TAG_SENSOR_SCENARIO_PAIRS                  , 0x801E0002, I32) \
  X(TAG_ZSAT_ZOOM_RATIO                        , 0x9003001A, Float) \
  X(TAG_EIS_MODE                               , 0x90030039, I32) \
  X(TAG_REMOSAIC_MODE                          , 0x9003003F, I32) \
  X(TAG_CAPTURE_TIME_MS                        , 0x90030065, I64) \
  X(TAG_AWB_FEEDBACK_ENABLE                    , 0x90030085, I32) \
  X(TAG_LOG_CUSTOM_FLAGS                       , 0x9003008E, I32) \
  X(TAG_IC_RATIO_ENABLE                        , 0x90030096, I32) \
  X(TAG_IC_RATIO_INFO                          , 0x90030099, I32) \
  X(TAG_CAPTURE_CONFIG_SELECTOR                , 0x900300B6, I32) \
  X(TAG_SECURE_CAMERA                          , 0x900300D5, I32) \
  X(TAG_SFR_LEVEL_SOURCE                       , 0x900300F1, Float) \
  X(TAG_APP_FPS_LIMIT_HINT                     , 0x9003014F, I32) \
  X(TAG_MULTI_CAM_TYPE                         , 0x90030150, I32) \
  X(TAG_TUNING_POLICY_SKIP                     , 0x90030171, I32) \
  X(TAG_EIS_RATIO_H                            , 0x90030179, Float) \
  X(TAG_EIS_RATIO_V                            , 0x9003017A, Float) \
  X(TAG_BOKEH_DOF_LEVEL                        , 0x90040007, I32) \
  X(TAG_SENSOR_35MM_FOCAL_LENGTH               , 0x90050009, Float) \
  X(TAG_CURRENT_UI_MODE                        , 0x90080001, I32) \
  X(TAG_CURRENT_MODE_VERSION                   , 0x90080002, I32) \
  X(TAG_VIDEO_MODE_VERSION                     , 0x90080003, I32) \
  X(TAG_SUPPORT_APP_EQUIVALENT_FOCAL_LENGTH    , 0x90080004, I32) \
  X(TAG_SAT_MASTER_SELECT_RANGE                , 0x90080007, U8) \
  X(TAG_CUSTOM_CHARACTERISTIC_KEY              , 0x90080008, Key) \
  X(TAG_LOGICAL_MULTI_SENSOR_FLAG              , 0x90080009, I32) \
  X(TAG_REMOSAIC_TYPE                          , 0x9008000C, I32) \
  X(TAG_PHYSICAL_CAMERA_IDS                    , 0x9008000D, U8) \
  X(TAG_HAL_CAPACITY                           , 0x9008000F, I64) \
  X(TAG_BOKEH_SESSION_ID_ALT                   , 0x90080011, I32) \
  X(TAG_SUPPORT_MICRO_CAMERA                   , 0x90080015, I32) \
  X(TAG_SUPPORT_SAT_PIP                        , 0x90080016, I32) \
  X(TAG_SUPPORT_FILM_FORMAT                    , 0x90080017, I32) \
  X(TAG_SUPPORT_VSYNC_RENDER                   , 0x90080018, I32) \
  X(TAG_SUPPORT_WEATHER_TUNING                 , 0x90080019, I32) \
  X(TAG_SUPPORT_NQF                            , 0x9008001A, I32) \
  X(TAG_SUPPORT_REFOCUS_HAL_ROTATE             , 0x9008001B, I32) \
  X(TAG_APP_DISTORTION_CORRECTION              , 0x9008001C, U8) \
  X(TAG_EIS_CONFIG                             , 0x9008001D, I32) \
  X(TAG_SUPPORT_SET_HIDL_ZOOM_TAG              , 0x9008001E, I32) \
  X(TAG_BOKEH_SESSION_ID                       , 0x90080029, I32) \
  X(TAG_SUPPORT_AE_CTRL_MOON_ANIMATION         , 0x9008002D, I32) \
  X(COM_ZELU_GhostSfrData                      , 0x90080032, U8) \
  X(TAG_SUPPORT_FRONT_BACK_SENSOR_SWITCH       , 0x90080036, I32) \
  X(TAG_SUPPORT_FRONT_VIDEO_2PASS_MCNR         , 0x90080037, I32) \
  X(TAG_CUSTOM_SESSION_KEY                     , 0x90080038, Key) \
  X(TAG_SUPPORT_GIMBAL                         , 0x9008003B, I32) \
  X(ZELU_SENSOR_WORK_TYPE                      , 0x9008003F, U8) \
  X(TAG_AI_LUT_LIST                            , 0x90080042, I32) \
  X(TAG_CAPTURE_HDR_TYPES                      , 0x90080043, I32) \
  X(TAG_SUPPORT_DYNAMIC_AFBC                   , 0x90080045, I32) \
  X(TAG_VIDEO_FEATURE_MODE_VERSION             , 0x90080048, I32) \
  X(COM_ZELU_ISPDCOMPENSATION                  , 0x90080049, I32) \
  X(COM_ZELU_PDBUFFERTYPE                      , 0x9008004A, I32) \
  X(TAG_SNAP_DOF                               , 0x9008004B, Float) \
  X(COM_ZELU_TeleSfrData                       , 0x9008004C, Double) \
  X(TAG_XDR_GAIN_MAP_FRAME                     , 0x900C0054, I32) \
  X(ZELU_PARAMETER_REMOSAICOTPDATA             , 0x900C0072, Memory) \
  X(TAG_HORIZONTAL_VIEW_ANGLE                  , 0x900C007C, Float) \
  X(TAG_VERTICAL_VIEW_ANGLE                    , 0x900C007D, Float) \
  X(TAG_FOCAL_LENGTH_35MM                      , 0x900D0021, Float) \
  X(TAG_RESULT_ISO                             , 0x900D0022, I32) \
  X(TAG_SENSOR_SAMPLE_SUM                      , 0x900D002F, Float) \
  X(TAG_SENSOR_NAME                            , 0x900D0030, U8) \
  X(TAG_PDAF_INFO                              , 0x900D003C, U8) \
  X(TAG_FEEDBACK_FACE_RECTANGLES               , 0x900D0041, I32) \
  X(TAG_FEEDBACK_FACE_LANDMARKS                , 0x900D0042, I32) \
  X(TAG_EIS_FRAME_DEBUG_DATA                   , 0x900D0060, Memory) \
  X(TAG_EIS_VIDEO_DEBUG_DATA                   , 0x900D0061, Memory) \
  X(ZELU_FEEDBACK_ISROIREMOSAIC_PREVIEW        , 0x900D006E, I32) \
  X(ZELU_FEEDBACK_GC1CRCTOOLINGTEST            , 0x900D00BB, I32) \
  X(TAG_FEEDBACK_FACE_INFO                     , 0x900D00C8, I32) \
  X(TAG_ZOOM_DONE                              , 0x900D00E2, I32) \
  X(ZELU_FEEDBACK_AWBDEBUGEXIF                 , 0x900D00E5, U8) \
  X(ZELU_FEEDBACK_AISAINFO                     , 0x900D00E6, U8) \
  X(TAG_GTR_STATUS                             , 0x900D010E, I32) \
  X(TAG_CAMERA_WORK_TYPE_NAME                  , 0x900F0001, U8) \
  X(TAG_HAL_SENSOR_SIZE                        , 0xC0000003, Size) \
  X(TAG_HAL_SENSOR_ID                          , 0xC0000004, I32) \
  X(TAG_P1_SENSOR_MODE                         , 0xC0010014, I32) \
  X(TAG_P1_CROP                                , 0xC0010022, I64) \
  X(MTK_3A_EXIF_METADATA                       , 0xC0040000, Meta) \
  X(TAG_HAL_MASTER_ID                          , 0xC00E0002, I32) \
  X(MTK_POSTPROC_APP_RESULT                    , 0xC0130009, Meta) \
  X(TAG_3A_EXIF_ISO                            , 0xC014000C, I32) \
  X(TAG_SENSOR_ACTIVE_STATUS                   , 0xF0000009, I32) \
  X(TAG_PHYSICAL_MASTER_ID                     , 0xF000000A, I32) \
  X(TAG_SENSOR_ACTIVE_RESULT                   , 0xF000000F, I32) \
  X(TAG_MASTER_SWITCH_STATE                    , 0xF000001E, U8) \
  X(TAG_CALLBACK_RULE                          , 0xF0000021, I64) \
  X(TAG_APP_FORCE_DBG_TEST                     , 0xF0000036, I32) \
  X(MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO         , 0xF0000037, U8) \
  X(TAG_CAPTURE_CONFIG_INFO                    , 0xF0000038, I32) \
  X(TAG_STREAM_CROP_REGIONS                    , 0xF0020003, Float) \
  X(TAG_WARP_RATIO                             , 0xF002000A, Float)
// clang-format on

#define TOLP_X_TAG_CONSTANT(name, value, type) constexpr uint32_t name = value;
// Turns the tag list into compile-time data. The list is expanded twice: here each row becomes a
// uint32_t constant, with its item type dropped, and below each row becomes a TagInfo entry that
// keeps name, value and type together. A static_assert then rejects the build if two rows share a
// value, and the findTag overloads search the table by name or by value. A new tag therefore needs
// one new row in the list and no other edit here.
TOLP_TAG_CATALOGUE(TOLP_X_TAG_CONSTANT)
#undef TOLP_X_TAG_CONSTANT

struct TagInfo {
  // Made by the preprocessor from the constant's own identifier, so it matches the spelling used
  // in code. Stringizing drops the blanks that pad the list's columns, which is why a lookup by
  // the bare name succeeds. It points to a string literal and is never freed.
  const char* name;
  // Must stay unsigned: many tags have the top bit set, and 0x80000016 is 2147483670, beyond the
  // int32_t maximum of 2147483647.
  uint32_t value;
  // The type of one item, not the number of items: MTK_CONTROL_AE_TARGET_FPS_RANGE is I32 although
  // the stream rules read its item at index 1. Change it together with the accessors that use the
  // tag; TAG_BOKEH_DOF_LEVEL, for example, is I32 here and read with meta::get<int32_t>.
  TagType type;
};

// Entries stand in list order. The list happens to run by ascending value, but neither the
// uniqueness check nor the lookups rely on that. The array has internal linkage, so each source
// file including this header has its own copy; compare entries by value or name rather than by
// address.
constexpr TagInfo kTagCatalogue[] = {
#define TOLP_X_TAG_INFO(name, value, type) {#name, value, TagType::type},
    TOLP_TAG_CATALOGUE(TOLP_X_TAG_INFO)
#undef TOLP_X_TAG_INFO
};
// Bytes of the whole array divided by bytes of one entry, so the count follows the list by itself.
// This works because kTagCatalogue is a true array here, not a pointer.
constexpr size_t kTagCount = sizeof(kTagCatalogue) / sizeof(kTagCatalogue[0]);

namespace detail {
// Compares every entry with the ones after it and stops at the first equal pair. With three
// entries the pairs are (0,1), (0,2) and (1,2). The work grows with the square of the list, but
// the static_assert below has the compiler do it, so that check costs nothing at run time.
constexpr bool tagValuesUnique() {
  // The inner loop starts at i + 1 so that an entry is never compared with itself, which would
  // always report a clash. For the last entry it does not run at all.
  for (size_t i = 0; i < kTagCount; ++i)
    for (size_t j = i + 1; j < kTagCount; ++j)
      if (kTagCatalogue[i].value == kTagCatalogue[j].value) return false;
  return true;
}
}  // namespace detail
// Only values need this check: a repeated name would already fail to compile as a second
// definition of the same constant. Without it, two tags could silently read and write the same
// metadata entry, and the lookup by value would only ever find the first.
static_assert(detail::tagValuesUnique(), "two tag names share a value");

// Catalogue lookups for tools and diagnostics (linear; not for the hot path).
constexpr const TagInfo* findTag(std::string_view name) {
  // The match is exact and case-sensitive: "TAG_ZOOM_DONE" finds the entry with 0x900D00E2,
  // "tag_zoom_done" finds none. The loop variable must stay a reference, because its address is
  // returned; a copy would leave the caller with a dangling pointer.
  for (const TagInfo& t : kTagCatalogue)
    if (name == t.name) return &t;
  // An unknown or empty name ends here, so callers must test the result before using it.
  return nullptr;
}
// The argument type picks the overload: an integer comes here, a string literal goes to the one
// above. 0x90040007 gives the entry named TAG_BOKEH_DOF_LEVEL with type I32.
constexpr const TagInfo* findTag(uint32_t value) {
  // The first match is the only one, since the static_assert guarantees distinct values.
  for (const TagInfo& t : kTagCatalogue)
    if (t.value == value) return &t;
  // Null means only that the list has no such row, as with 0x00010006; the platform may still
  // define a tag with that value.
  return nullptr;
}

}  // namespace tolp
