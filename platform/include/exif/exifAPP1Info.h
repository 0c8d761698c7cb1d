// SPDX-License-Identifier: Apache-2.0
// The platform's EXIF APP1 information record. Only the fields the plug-in
// touches are named; the rest are the platform's and stay opaque here.
#pragma once

#include <cstddef>
#include <cstdint>

struct exifAPP1Info_s {
  uint8_t platformFields0[52];
  uint32_t u4ExposureTime;  // 52
  uint32_t platformField1;  // 56
  uint32_t u4FNumber;       // 60
  uint8_t platformFields2[44];
  uint16_t u2FocalLength35mm;  // 108
  uint8_t platformFields3[86];
  char strDeviceName[32];  // 196
  uint8_t platformFields4[280];
  uint32_t u4GtrStatus;  // 508
  uint8_t platformFields5[4];
};
static_assert(offsetof(exifAPP1Info_s, u4ExposureTime) == 52);
static_assert(offsetof(exifAPP1Info_s, u4FNumber) == 60);
static_assert(offsetof(exifAPP1Info_s, u2FocalLength35mm) == 108);
static_assert(offsetof(exifAPP1Info_s, strDeviceName) == 196);
static_assert(offsetof(exifAPP1Info_s, u4GtrStatus) == 508);
