// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/CallTag.h>

namespace hostplatform {
namespace {
thread_local uint64_t tCallTag = 0;
}  // namespace

uint64_t callTag() { return tCallTag; }
void setCallTag(uint64_t tag) { tCallTag = tag; }

}  // namespace hostplatform
