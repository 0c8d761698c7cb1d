// SPDX-License-Identifier: Apache-2.0
#include "TolpFoldRules.h"

#include <algorithm>

namespace tolp {

namespace {

void insertStatus(FoldDecision& d, int32_t id, int32_t status) {
  auto same = [id](const std::pair<int32_t, int32_t>& p) { return p.first == id; };
  if (std::none_of(d.status.begin(), d.status.end(), same) && d.status.count < d.status.items.size())
    d.status.items[d.status.count++] = {id, status};
}

// Status of a sensor as the platform reported it; a sensor it never reported
// counts as 0. Looked up without inserting.
int32_t reportedStatus(const std::unordered_map<uint32_t, int32_t>* active, int32_t id) {
  if (!active) return 0;
  auto it = active->find(static_cast<uint32_t>(id));
  return it == active->end() ? 0 : it->second;
}

FoldDecision configurationDecision(const FoldInput& in, size_t idCount, int32_t id) {
  const int32_t m = in.masterFront, a = in.auxMainFront;
  FoldDecision d;
  d.lastMaster = in.lastMaster;
  auto choose = [&d](int32_t p) { d.master = d.lastMaster = p; };
  if (in.deviceState == kFoldDeviceStateFolded) {
    if (idCount == 1) {
      choose(id);
      insertStatus(d, m, id == a ? 1 : 0);
      insertStatus(d, a, id != a ? 1 : 0);
    } else {
      choose(m);
      insertStatus(d, m, 0);
      insertStatus(d, a, 1);
    }
  } else if (in.deviceState == kFoldDeviceStateUnfolded) {
    if (idCount == 1) {
      choose(id);
      insertStatus(d, a, id == m ? 1 : 0);
      insertStatus(d, m, id != m ? 1 : 0);
    } else if (idCount >= 2) {
      choose(a);
      insertStatus(d, m, 1);
      insertStatus(d, a, 0);
    } else {
      choose(a);
      insertStatus(d, a, 0);
      insertStatus(d, m, 1);
    }
  } else {
    d.unknownDeviceState = true;
    choose(m);
    insertStatus(d, m, 0);
    insertStatus(d, a, 1);
  }
  return d;
}

// Request in a known state with other than one configured id: `wanted` is
// the sensor that should stream in this state, `other` the one streaming
// until `wanted` reports ready.
void requestSwitch(const FoldInput& in, FoldDecision& d, int32_t wanted, int32_t other) {
  insertStatus(d, wanted, 0);
  const bool known = in.sensorActive && !in.sensorActive->empty();
  if (known && sensorReady(reportedStatus(in.sensorActive, wanted))) {
    d.master = wanted;
    insertStatus(d, other, 1);
    d.writeSwitchState = d.master != in.lastMaster;
    d.lastMaster = d.master;
    return;
  }
  // Not ready (or nothing reported yet): keep the old master and both on.
  insertStatus(d, other, 0);
  d.master = in.lastMaster;
  d.writeSwitchState = true;
}

FoldDecision requestDecision(const FoldInput& in, size_t idCount, int32_t id) {
  const int32_t m = in.masterFront, a = in.auxMainFront;
  FoldDecision d;
  d.lastMaster = in.lastMaster;
  if (in.deviceState == kFoldDeviceStateFolded) {
    if (idCount == 1) {
      d.master = d.lastMaster = id;
      insertStatus(d, m, id == a ? 1 : 0);
      insertStatus(d, a, id != a ? 1 : 0);
    } else {
      requestSwitch(in, d, m, a);
    }
  } else if (in.deviceState == kFoldDeviceStateUnfolded) {
    if (idCount == 1) {
      d.master = d.lastMaster = id;
      insertStatus(d, m, id != m ? 1 : 0);
      insertStatus(d, a, id == m ? 1 : 0);
    } else {
      requestSwitch(in, d, a, m);
    }
  } else {
    d.unknownDeviceState = true;
    insertStatus(d, m, 0);
    insertStatus(d, a, 0);
    d.master = in.lastMaster;
  }
  return d;
}

}  // namespace

FoldDecision decideFoldMaster(const FoldInput& in) {
  const size_t idCount = in.configuredIds ? in.configuredIds->size() : 0;
  const int32_t id = idCount == 1 ? in.configuredIds->front() : -1;
  return in.configuration ? configurationDecision(in, idCount, id) : requestDecision(in, idCount, id);
}

}  // namespace tolp
