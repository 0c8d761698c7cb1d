// SPDX-License-Identifier: Apache-2.0
// A platform stream record built in one line, for the LOG crop tests.
#pragma once

#include <mcam/StreamConfiguration.h>

namespace tolp::test {

inline mcam::Stream stream(int32_t id, int32_t direction, uint32_t w, uint32_t h, int64_t usecase,
                           int32_t format = 0x22) {
  mcam::Stream s;
  s.id = id;
  s.direction = direction;
  s.width = w;
  s.height = h;
  s.usecase = usecase;
  s.format = format;
  return s;
}

}  // namespace tolp::test
