// SPDX-License-Identifier: Apache-2.0
// Calls the plug-in as the host does: through the raw slots of its virtual
// table, by index, never through the class declaration. A change of the slot
// order then shows as a wrong operation answering.
#pragma once

#include <cstddef>

#include "TolpIntf.h"
#include "TolpStageTable.h"

namespace tolp {
namespace test {
namespace host {

// The host's slot order.
enum Slot : size_t {
  kCompleteDtor = 0,
  kDeletingDtor = 1,
  kRegisterCB = 2,
  kNotify = 3,
  kInit = 4,
  kOpen = 5,
  kConfig = 6,
  kRequest = 7,
  kResult = 8,
  kFlush = 9,
  kClose = 10,
};

inline void* slotOf(TolpPlatform& p, Slot slot) {
  void** vtable = *reinterpret_cast<void***>(&p);
  return vtable[slot];
}

template <class Record>
void call(TolpPlatform& p, Slot slot, Record& record) {
  using Fn = void (*)(void*, Record&);
  reinterpret_cast<Fn>(slotOf(p, slot))(&p, record);
}
inline void callNoArgs(TolpPlatform& p, Slot slot) {
  using Fn = void (*)(void*);
  reinterpret_cast<Fn>(slotOf(p, slot))(&p);
}

// The slot of the operation the stage table names for a stage.
inline Slot slotOfStage(int32_t stage) {
  const StageEntry* e = stageEntry(stage);
  switch (e ? e->op : StageOp::init) {
    case StageOp::init: return kInit;
    case StageOp::open: return kOpen;
    case StageOp::config: return kConfig;
    case StageOp::request: return kRequest;
    case StageOp::result: return kResult;
    case StageOp::flush: return kFlush;
    case StageOp::close: return kClose;
  }
  return kInit;
}
// A record sent to the operation that receives its stage.
template <class Record>
void callStage(TolpPlatform& p, Record& record) {
  call(p, slotOfStage(record.stage), record);
}

inline void registerCB(TolpPlatform& p, RegisterInfo& r) { call(p, kRegisterCB, r); }
inline void notify(TolpPlatform& p) { callNoArgs(p, kNotify); }
inline void init(TolpPlatform& p, InitParam& r) { call(p, kInit, r); }
inline void open(TolpPlatform& p, OpenParam& r) { call(p, kOpen, r); }
inline void config(TolpPlatform& p, ConfigParam& r) { call(p, kConfig, r); }
inline void request(TolpPlatform& p, RequestParam& r) { call(p, kRequest, r); }
inline void result(TolpPlatform& p, ResultParam& r) { call(p, kResult, r); }
inline void flush(TolpPlatform& p, FlushParam& r) { call(p, kFlush, r); }
inline void close(TolpPlatform& p, CloseParam& r) { call(p, kClose, r); }
// Destroys an object made by createTolpPlatformObj (deleting destructor).
inline void destroy(TolpPlatform* p) { callNoArgs(*p, kDeletingDtor); }
// Ends the life of an object without freeing its storage (complete destructor).
inline void destruct(TolpPlatform& p) { callNoArgs(p, kCompleteDtor); }

}  // namespace host
}  // namespace test
}  // namespace tolp
