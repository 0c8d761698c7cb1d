// SPDX-License-Identifier: Apache-2.0
// The built plug-in, loaded with dlopen and driven through its virtual table
// as a camera HAL drives it: each input is decoded (StageInput.h) into a
// sequence of stage calls with host records and metadata, played on a fresh
// plug-in object that is destroyed at the end of the input.
//
// Checked on every input, besides what the sanitizers catch (crashes, memory
// errors, leaks):
//  - every host record, metadata object and buffer sits between guard bytes,
//    and the fields the host keeps for itself inside the records hold their
//    fill pattern: the plug-in writes nothing outside what it is handed;
//  - the plug-in releases every product file reference it took;
//  - the device tree it was built from is left as it was: the plug-in plays
//    on a private copy of it (the fuzzer's temporary device root).
//
// With TOLP_STAGE_WHOLE_INPUTS=1 in the environment, an input must also be
// decoded as written, to its end: not stopped by the operation bound, not
// ending inside an operation, not cut by the item or memory budget. The seed
// tests set it, so that a whole session given as a seed is played whole.
#include <dlfcn.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/LogControl.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SFRRules.h"
#include "StageInput.h"
#include "TolpIntf.h"
#include "TolpTags.h"

#ifndef TOLP_FUZZ_PLUGIN
#error "TOLP_FUZZ_PLUGIN must name the built libtolp_platform.so"
#endif

namespace {

namespace fs = std::filesystem;
namespace stage = tolpfuzz::stage;
using NSCam::IMetadata;
using NSCam::MRect;
using NSCam::MSize;
using NSCam::Type2Type;
using tolpfuzz::ByteReader;

// One value marks both the guard areas and the host's own record fields, so the fill and check
// helpers agree as long as they share this constant.
constexpr unsigned char kGuardByte = 0xA5;
// Equal to the 64-byte alignment of Guarded's block, so the object behind the front area starts on
// a 64-byte boundary as well. A size that is not a multiple of 64 would lose that.
constexpr size_t kGuardSize = 64;
// 131072 items over all metadata of one input. Without it a single explicit count could ask for up
// to 4294967295 items.
constexpr size_t kMaxItemsPerInput = 1u << 17;
// 8 MiB for the bytes of all Memory items of one input together.
constexpr size_t kMaxMemoryBytesPerInput = 8u << 20;
// The blob sizes a host allocates when it has not asked (the documented ones).
constexpr size_t kDefault3ADebugSize = 0x5FD00;
// 3 MiB, used until a size query in the same session puts the plug-in's own answer in its place.
constexpr size_t kDefaultTuningSize = 0x300000;
// Upper bound on what is allocated for a size the plug-in reports: an answer of 32 MiB still gets
// a buffer of 16 MiB.
constexpr size_t kMaxBlobSize = 16u << 20;

// A T constructed between two guard areas of its own allocation.
template <class T>
class Guarded {
 public:
  // The whole block is filled before T is constructed in its middle; the other order would
  // overwrite the new object. Without arguments the object is made as T(), so an int32_t starts at
  // 0 and not as guard bytes.
  template <class... Args>
  explicit Guarded(Args&&... args) : mBlock(new (std::align_val_t(64)) unsigned char[kTotal]) {
    std::memset(mBlock, kGuardByte, kTotal);
    mObject = new (mBlock + kGuardSize) T(std::forward<Args>(args)...);
  }
  // Placement new leaves the destructor call to this class, and the block must go back through the
  // aligned form of delete[] with the same 64 it was allocated with.
  ~Guarded() {
    mObject->~T();
    operator delete[](mBlock, std::align_val_t(64));
  }
  // The block has one owner; a copy would destroy the object and free the block a second time.
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T* get() { return mObject; }
  T& operator*() { return *mObject; }
  T* operator->() { return mObject; }
  // Compares both areas in one pass. With sizeof(T) = 40 the front area is bytes 0 to 63, the
  // object 64 to 103 and the back area 104 to 167. Callers run it after the plug-in call, while
  // the object is still alive.
  void check(const char* what) const {
    for (size_t i = 0; i < kGuardSize; ++i)
      if (mBlock[i] != kGuardByte || mBlock[kGuardSize + sizeof(T) + i] != kGuardByte) tolpfuzz::fail(what);
  }

 private:
  static constexpr size_t kTotal = kGuardSize + sizeof(T) + kGuardSize;
  unsigned char* mBlock;
  T* mObject;
};

// A host byte buffer between guard areas.
class GuardedBuffer {
 public:
  // The vector starts out as guard bytes from end to end, then only the middle is cleared, so the
  // plug-in gets a zeroed buffer. With size 0 the two areas touch and the first byte written
  // already breaks the back one.
  explicit GuardedBuffer(size_t size) : mSize(size), mBlock(kGuardSize + size + kGuardSize, kGuardByte) {
    std::memset(data(), 0, size);
  }
  uint8_t* data() { return mBlock.data() + kGuardSize; }
  size_t size() const { return mSize; }
  void check(const char* what) const {
    for (size_t i = 0; i < kGuardSize; ++i)
      if (mBlock[i] != kGuardByte || mBlock[kGuardSize + mSize + i] != kGuardByte) tolpfuzz::fail(what);
  }

 private:
  size_t mSize;
  std::vector<uint8_t> mBlock;
};

// Host-owned bytes inside a record: filled before the call, unchanged after.
template <size_t N>
void fillHostBytes(uint8_t (&bytes)[N]) {
  // Taking the array by reference deduces N from the field itself, so the fill covers exactly that
  // field and a plain pointer does not compile.
  std::memset(bytes, kGuardByte, N);
}
// Counterpart of fillHostBytes: it must run on the same fields after the call, and a field that
// was never filled would fail here.
template <size_t N>
void checkHostBytes(const uint8_t (&bytes)[N], const char* what) {
  for (size_t i = 0; i < N; ++i)
    if (bytes[i] != kGuardByte) tolpfuzz::fail(what);
}

// Gives the metadata type that a catalogue tag is declared with. Key shares the 32-bit integer
// type with I32.
int typeOfCatalogue(tolp::TagType t) {
  switch (t) {
    case tolp::TagType::U8: return IMetadata::TYPE_MUINT8;
    case tolp::TagType::I32:
    case tolp::TagType::Key: return IMetadata::TYPE_MINT32;
    case tolp::TagType::I64: return IMetadata::TYPE_MINT64;
    case tolp::TagType::Float: return IMetadata::TYPE_MFLOAT;
    case tolp::TagType::Double: return IMetadata::TYPE_MDOUBLE;
    case tolp::TagType::Rect: return IMetadata::TYPE_MRect;
    case tolp::TagType::Size: return IMetadata::TYPE_MSize;
    case tolp::TagType::Meta: return IMetadata::TYPE_IMetadata;
    case tolp::TagType::Memory: return IMetadata::TYPE_Memory;
  }
  // Reached only for a value that no case names. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point out a new TagType.
  return IMetadata::TYPE_MINT32;
}

// Decodes the input's metadata, within a budget for the whole input.
class MetaDecoder {
 public:
  // Holds the session's reader by reference: metadata is taken from the same position in the
  // stream as the operation fields around it, and both advance together.
  explicit MetaDecoder(ByteReader& in) : mIn(in) {}

  // Reads a count byte, then for each entry a tag, a type, an item count and the items; nested
  // objects recurse with depth + 1. The count byte is consumed even below the deepest level, where
  // it is multiplied by 0, so the position matches writeMeta in the seed converter, which writes a
  // 0 byte there.
  IMetadata meta(size_t depth = 0) {
    IMetadata m;
    // Below the deepest level an object is read as empty.
    const size_t entries = mIn.byte() % (stage::kMaxEntries + 1) * (depth <= stage::kMaxDepth);
    for (size_t e = 0; e < entries; ++e) {
      const uint16_t tagSel = mIn.value<uint16_t>();
      // The modulo keeps the index inside the catalogue for every selector, including the raw
      // ones. Even then the entry is needed, because the type below may still be taken from it.
      const tolp::TagInfo& info = tolp::kTagCatalogue[tagSel % tolp::kTagCount];
      const uint32_t tag = tagSel < stage::kRawTag ? info.value : mIn.value<uint32_t>();
      const uint8_t typeSel = mIn.byte();
      // A low selector keeps the tag's declared type; a high one forces one of nine, so a tag can
      // also arrive with a type the catalogue does not give it. kRawType + 4 yields type 4, which
      // is how seeds store a type.
      const int type = typeSel < stage::kRawType ? typeOfCatalogue(info.type) : (typeSel - stage::kRawType) % 9;
      const size_t count = itemCount();
      IMetadata::IEntry entry(tag);
      switch (type) {
        case IMetadata::TYPE_MUINT8: push<NSCam::MUINT8>(entry, count); break;
        case IMetadata::TYPE_MINT32: push<NSCam::MINT32>(entry, count); break;
        case IMetadata::TYPE_MINT64: push<NSCam::MINT64>(entry, count); break;
        case IMetadata::TYPE_MFLOAT: push<NSCam::MFLOAT>(entry, count); break;
        case IMetadata::TYPE_MDOUBLE: push<NSCam::MDOUBLE>(entry, count); break;
        case IMetadata::TYPE_MRect:
          for (size_t i = 0; i < count; ++i) {
            // The reads are separate declarators so that they happen in stream order x, y, w, h.
            // As arguments of the MRect constructor their order would be unspecified.
            const int32_t x = mIn.value<int32_t>(), y = mIn.value<int32_t>();
            const int32_t w = mIn.value<int32_t>(), h = mIn.value<int32_t>();
            entry.push_back(MRect(x, y, w, h), Type2Type<MRect>());
          }
          break;
        case IMetadata::TYPE_MSize:
          for (size_t i = 0; i < count; ++i) {
            const int32_t w = mIn.value<int32_t>(), h = mIn.value<int32_t>();
            entry.push_back(MSize(w, h), Type2Type<MSize>());
          }
          break;
        case IMetadata::TYPE_IMetadata:
          // A count above kMaxEntries is charged to the item budget in full, but only the first
          // kMaxEntries objects are read. This limits the width of each level, as kMaxDepth limits
          // the number of levels.
          for (size_t i = 0; i < count && i < stage::kMaxEntries; ++i)
            entry.push_back(meta(depth + 1), Type2Type<IMetadata>());
          break;
        default:
          for (size_t i = 0; i < count && i < stage::kMaxEntries; ++i) {
            size_t len = mIn.value<uint16_t>();
            // The flag has to be set before the length is shortened. With 8 bytes of budget left,
            // a length of 20 becomes 8, and the other 12 bytes of the item are then read as
            // whatever comes next, so the input is no longer decoded as written.
            if (len > kMaxMemoryBytesPerInput - mMemoryBytes) mCut = true;
            len = std::min(len, kMaxMemoryBytesPerInput - mMemoryBytes);
            mMemoryBytes += len;
            IMetadata::Memory mem;
            mem.resize(len);
            uint8_t* bytes = mem.editArray();
            // Stops at the end of the input, while the item keeps its full length.
            for (size_t b = 0; b < len && !mIn.empty(); ++b) bytes[b] = mIn.byte();
            entry.push_back(mem, Type2Type<IMetadata::Memory>());
          }
          break;
      }
      m.update(tag, entry);
    }
    return m;
  }

  // True once the budget has cut an item count or a memory item.
  bool cut() const { return mCut; }

 private:
  // A count byte has three meanings: below kHugeCount it is the count, kExplicitCount announces a
  // 32-bit count, and the others select 1024 to 32768 by shifting. The selector 3 past kHugeCount
  // gives 1024 << 3 = 8192. Large arrays are thus within reach of a single byte.
  size_t itemCount() {
    const uint8_t c = mIn.byte();
    size_t n = c < stage::kHugeCount        ? c
               : c == stage::kExplicitCount ? mIn.value<uint32_t>()
                                            : size_t{1024} << ((c - stage::kHugeCount) % 6);
    // mItems never exceeds the budget, so the subtraction cannot wrap. With 131000 items used, a
    // request for 100 is cut to 72 and marked; later requests get 0.
    if (n > kMaxItemsPerInput - mItems) mCut = true;
    n = std::min(n, kMaxItemsPerInput - mItems);
    mItems += n;
    return n;
  }
  template <class T>
  void push(IMetadata::IEntry& entry, size_t count) {
    // Only the count ends this loop, not the end of the input, so the item budget is what bounds
    // it for a short input with a large count.
    for (size_t i = 0; i < count; ++i) entry.push_back(mIn.value<T>(), Type2Type<T>());
  }

  ByteReader& mIn;
  // Both totals run on through nested objects and through all operations of the session; they are
  // never reset between two calls of meta().
  size_t mItems = 0;
  size_t mMemoryBytes = 0;
  bool mCut = false;
};

template <size_t N>
int32_t stageOf(ByteReader& in, const int32_t (&stages)[N]) {
  // A low selector picks one of the listed stages, by modulo so that none is out of range: with 3
  // stages, 7 picks stages[1]. A high one takes any 32-bit code from the input, so the plug-in
  // also meets stages outside the list.
  const uint8_t s = in.byte();
  return s < stage::kRawStage ? stages[s % N] : in.value<int32_t>();
}

// Regular files below root by relative path, with size and time.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const fs::path& root) {
  // Errors end the walk instead of throwing, so an unreadable root gives an empty map. File
  // contents are not read: a change shows through path, size or modification time.
  std::map<std::string, std::pair<uintmax_t, int64_t>> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // symlink_status does not follow links, so a link is skipped and its target is not recorded
    // under the link's name.
    if (!fs::is_regular_file(it->symlink_status(ec))) continue;
    out[it->path().lexically_relative(root).string()] = {
        it->file_size(ec), static_cast<int64_t>(fs::last_write_time(it->path(), ec).time_since_epoch().count())};
  }
  return out;
}

// State that setUp fills once and all inputs of the process share; inputs only read it.
struct Process {
  std::string root;          // the private device root
  bool wholeInputs = false;  // TOLP_STAGE_WHOLE_INPUTS
  // Taken from the source tree TOLP_FUZZ_DEVICE, not from the private copy under root.
  std::map<std::string, std::pair<uintmax_t, int64_t>> original;
  // Both stay valid for the life of the process because the library is never closed.
  tolp::TolpPlatform* (*create)() = nullptr;
  void (*destroy)(tolp::TolpPlatform*) = nullptr;
};

Process& process() {
  // First constructed inside setUp, before removeRoot is registered with atexit. Exit work runs in
  // reverse order, so the handler still finds this object alive.
  static Process p;
  return p;
}

void removeRoot() {
  std::error_code ec;
  // Removes the directory made by mkdtemp, one level above root: for
  // /tmp/tolp-stage-fuzz-ab12cd/device it deletes /tmp/tolp-stage-fuzz-ab12cd. The error code
  // keeps a failed removal from throwing during exit.
  if (!process().root.empty()) fs::remove_all(fs::path(process().root).parent_path(), ec);
}

// Runs once, before the first input. The device root and the log settings are in place before
// dlopen, so they already hold for code that runs while the library loads.
void setUp() {
  Process& p = process();
  // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
  // temporary's c_str().
  std::string pattern = (fs::temp_directory_path() / "tolp-stage-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) tolpfuzz::fail("cannot create the temporary device root");
  p.root = pattern + "/device";
  std::error_code ec;
  // Links are copied as links, which keeps the shape of the tree.
  fs::copy(TOLP_FUZZ_DEVICE, p.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) tolpfuzz::fail("cannot copy the device tree");
  std::atexit(removeRoot);
  p.original = snapshot(TOLP_FUZZ_DEVICE);
  const char* whole = std::getenv("TOLP_STAGE_WHOLE_INPUTS");
  p.wholeInputs = whole != nullptr && std::strcmp(whole, "1") == 0;
  hostplatform::setDeviceRoot(p.root);
  hostplatform::setAndroidLogOutput("none");
  hostplatform::setLogCapture(false);

  // RTLD_NOW resolves the library's functions here, so a missing symbol fails at start and not in
  // the middle of an input. RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded
  // later.
  void* lib = dlopen(TOLP_FUZZ_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    tolpfuzz::fail("cannot load the plug-in");
  }
  p.create = reinterpret_cast<tolp::TolpPlatform* (*)()>(dlsym(lib, "createTolpPlatformObj"));
  p.destroy = reinterpret_cast<void (*)(tolp::TolpPlatform*)>(dlsym(lib, "destroyTolpPlatformObj"));
  if (p.create == nullptr || p.destroy == nullptr) tolpfuzz::fail("the plug-in lacks its factories");
}

// One host session: the plug-in object and what the host keeps alive for it.
class Session {
 public:
  explicit Session(const uint8_t* data, size_t size) : mIn(data, size), mMeta(mIn) {}

  // Creates the plug-in object, plays operations until the input or the operation bound is used
  // up, and destroys the object before anything the host lent it goes away.
  void run() {
    mPlatform = process().create();
    TOLP_FUZZ_CHECK(mPlatform != nullptr);
    size_t ops = 0;
    // Each step takes at least its operation byte, so the loop also moves forward on operations
    // without fields.
    for (; ops < stage::kMaxOps && !mIn.empty(); ++ops) step();
    process().destroy(mPlatform);
    // Checked only after the plug-in is destroyed, so that writes through a kept pointer are seen
    // from any later stage and from its destructor too.
    for (auto& m : mStaticMetas) m->check("static metadata guard");
    // Bytes are left over when kMaxOps stopped the loop; an overrun means the last operation was
    // incomplete; a cut means a budget shortened an item. Ordinary fuzzing accepts all three.
    if (process().wholeInputs && (!mIn.empty() || mIn.overran() || mMeta.cut())) {
      std::fprintf(stderr, "after %zu operations: %zu bytes left%s%s\n", ops, mIn.remaining(),
                   mIn.overran() ? ", the input ends inside an operation" : "",
                   mMeta.cut() ? ", items cut by the budget" : "");
      tolpfuzz::fail("the input was not decoded as written");
    }
  }

 private:
  // The modulo makes every byte a valid operation, and nothing enforces an order: a result may
  // come before open, or a request after close. The default case is the platform operation.
  void step() {
    switch (mIn.byte() % stage::kOpCount) {
      case stage::kInit: init(); break;
      case stage::kOpen: stageOnly<tolp::OpenParam>(tolp::STAGE_OPEN, &tolp::TolpPlatform::open); break;
      case stage::kConfig: config(); break;
      case stage::kRequest: request(); break;
      case stage::kResult: result(); break;
      case stage::kFlush: stageOnly<tolp::FlushParam>(tolp::STAGE_FLUSH, &tolp::TolpPlatform::flush); break;
      case stage::kClose: stageOnly<tolp::CloseParam>(tolp::STAGE_CLOSE, &tolp::TolpPlatform::close); break;
      case stage::kNotify: mPlatform->notify(); break;
      case stage::kRegister: registerHost(); break;
      default: platform(); break;
    }
  }

  void init() {
    Guarded<tolp::InitParam> p;
    p->logicalId = mIn.byte();
    // The flag only decides which pointer is handed over. The metadata is decoded in either case,
    // so the layout of the input does not depend on it; the other stages treat their null flags
    // the same way.
    const bool null = mIn.byte() & stage::kNullStatic;
    // The plug-in keeps the static metadata pointer for the whole session.
    mStaticMetas.push_back(std::make_unique<Guarded<IMetadata>>(mMeta.meta()));
    fillHostBytes(p->hostFields0);
    fillHostBytes(p->hostFields1);
    p->stage = tolp::STAGE_INIT_STATIC_METADATA;
    p->pStaticMeta = null ? nullptr : mStaticMetas.back()->get();
    // Remembered so that the check after the call can tell whether the plug-in replaced the
    // pointer in the host's record.
    NSCam::IMetadata* const given = p->pStaticMeta;
    mPlatform->init(*p);
    p.check("init record guard");
    checkHostBytes(p->hostFields0, "init host fields");
    checkHostBytes(p->hostFields1, "init host fields");
    TOLP_FUZZ_CHECK(p->pStaticMeta == given);
  }

  // Shared by open, flush and close, whose records carry nothing from the input: such an operation
  // is its single byte. The call goes through a member pointer, which still dispatches to the
  // plug-in's override.
  template <class Param>
  void stageOnly(int32_t code, void (tolp::TolpPlatform::*call)(Param&)) {
    Guarded<Param> p;
    fillHostBytes(p->hostFields0);
    fillHostBytes(p->hostFields1);
    p->stage = code;
    (mPlatform->*call)(*p);
    p.check("stage record guard");
    checkHostBytes(p->hostFields0, "stage record host fields");
    checkHostBytes(p->hostFields1, "stage record host fields");
  }

  // The reads follow the order in which the seed converter writes a configuration. A field added
  // or moved here has to change there too, or the seeds decode as something else.
  void config() {
    Guarded<tolp::ConfigParam> p;
    Guarded<mcam::StreamConfiguration> streams;
    Guarded<IMetadata> p1;
    Guarded<int32_t> userW, userH;
    p->stage = stageOf(mIn, stage::kConfigStages);
    const uint8_t flags = mIn.byte();
    p->logicalId = mIn.byte();
    p->fastAecCameraId = mIn.value<int32_t>();
    p->sensorWidth = mIn.value<int32_t>();
    p->sensorHeight = mIn.value<int32_t>();
    *userW = mIn.value<int32_t>();
    *userH = mIn.value<int32_t>();
    streams->operationMode = mIn.value<uint64_t>();
    const size_t n = mIn.byte() % (stage::kMaxStreams + 1);
    for (size_t i = 0; i < n; ++i) {
      mcam::Stream s;
      s.id = mIn.value<int32_t>();
      s.direction = mIn.byte() % 2;
      s.width = mIn.value<uint32_t>();
      s.height = mIn.value<uint32_t>();
      s.format = mIn.value<int32_t>();
      s.dataSpace = mIn.value<int32_t>();
      s.usage = mIn.value<uint64_t>();
      s.usecase = mIn.value<int64_t>();
      s.physicalCameraId = mIn.value<int32_t>();
      streams->streams.push_back(s);
    }
    streams->sessionParams = mMeta.meta();
    *p1 = mMeta.meta();
    fillHostBytes(p->hostFields0);
    fillHostBytes(p->hostFields1);
    fillHostBytes(p->hostFields2);
    fillHostBytes(p->hostFields3);
    // The host hands the same configuration for the LOG stream.
    p->configPtr = flags & stage::kNullConfig ? nullptr : streams.get();
    // Both pointers lead to one object, so a change made through one is visible through the other.
    // Each can be null independently.
    p->pLogStreamConfig = flags & stage::kNullLogStream ? nullptr : streams.get();
    p->pP1Meta = flags & stage::kNullP1Meta ? nullptr : p1.get();
    p->pUserWidth = flags & stage::kNullUserWidth ? nullptr : userW.get();
    p->pUserHeight = flags & stage::kNullUserHeight ? nullptr : userH.get();
    // Copied after the last field is set and right before the call. The plug-in may write through
    // the pointers, but the pointers and the stage must come back equal.
    const tolp::ConfigParam before = *p;
    mPlatform->config(*p);
    p.check("config record guard");
    streams.check("stream configuration guard");
    p1.check("P1 metadata guard");
    userW.check("user width guard");
    userH.check("user height guard");
    checkHostBytes(p->hostFields0, "config host fields");
    checkHostBytes(p->hostFields1, "config host fields");
    checkHostBytes(p->hostFields2, "config host fields");
    checkHostBytes(p->hostFields3, "config host fields");
    TOLP_FUZZ_CHECK(p->configPtr == before.configPtr && p->pLogStreamConfig == before.pLogStreamConfig &&
                    p->pP1Meta == before.pP1Meta && p->pUserWidth == before.pUserWidth &&
                    p->pUserHeight == before.pUserHeight && p->stage == before.stage);
  }

  void request() {
    Guarded<tolp::RequestParam> p;
    Guarded<exifAPP1Info_s> exif;
    Guarded<IMetadata> app, hal;
    p->stage = stageOf(mIn, stage::kRequestStages);
    const uint8_t flags = mIn.byte();
    p->camId = mIn.value<int8_t>();
    p->frameNo = mIn.value<uint32_t>();
    p->cameraId = mIn.value<int32_t>();
    *app = mMeta.meta();
    *hal = mMeta.meta();
    p->instantResult.metadata = mMeta.meta();
    // Copied from the record and not read from the input, so the partial result always names the
    // frame of its request.
    p->instantResult.frameNumber = p->frameNo;
    p->instantResult.sensorId = mIn.value<int32_t>();
    const size_t n = mIn.byte() % (stage::kMaxStreams + 1);
    for (size_t i = 0; i < n; ++i) {
      const int32_t id = mIn.value<int32_t>();
      const int32_t w = mIn.value<int32_t>(), h = mIn.value<int32_t>();
      // A repeated id overwrites the earlier size, so there can be fewer entries than n.
      p->vseInfo.streamSizes[id] = MSize(w, h);
    }
    // A host allocates the blob it asked the size of (the documented size
    // when it did not ask) and hands the buffer's size with it.
    std::unique_ptr<GuardedBuffer> blob;
    // A blob exists only for the two stages that fill one, and a call has one stage, so a single
    // owner is enough. In other stages the buffer pointers stay as the record's construction left
    // them.
    if (p->stage == tolp::STAGE_REQUEST_3A_DEBUG_INFO && !(flags & stage::kNullDebugBuf)) {
      blob = std::make_unique<GuardedBuffer>(std::min(mDebugSize, kMaxBlobSize));
      p->p3ADebugBuf = blob->data();
      // The size comes from the buffer and not from mDebugSize, so the two still agree when the
      // cap made the buffer smaller.
      p->debugInfoSize = blob->size();
    }
    if (p->stage == tolp::STAGE_REQUEST_TUNING_DATA && !(flags & stage::kNullTuningBuf)) {
      blob = std::make_unique<GuardedBuffer>(std::min(mTuningSize, kMaxBlobSize));
      p->pTuningBuf = blob->data();
      p->tuningDataSize = blob->size();
    }
    fillHostBytes(exif->platformFields0);
    fillHostBytes(exif->platformFields2);
    fillHostBytes(exif->platformFields3);
    fillHostBytes(exif->platformFields4);
    fillHostBytes(exif->platformFields5);
    fillHostBytes(p->hostFields0);
    fillHostBytes(p->hostFields1);
    fillHostBytes(p->hostFields2);
    fillHostBytes(p->hostFields3);
    fillHostBytes(p->hostFields4);
    // The EXIF record is filled and checked even when null is passed; its checks then simply hold.
    p->pExifInfo = flags & stage::kNullExif ? nullptr : exif.get();
    p->pAppMeta = flags & stage::kNullAppMeta ? nullptr : app.get();
    p->pHalMeta = flags & stage::kNullHalMeta ? nullptr : hal.get();
    // Only the pointers are compared afterwards. The two size fields are left out because the
    // query stages answer through them.
    exifAPP1Info_s* const givenExif = p->pExifInfo;
    IMetadata* const givenApp = p->pAppMeta;
    IMetadata* const givenHal = p->pHalMeta;
    uint8_t* const givenDebug = p->p3ADebugBuf;
    uint8_t* const givenTuning = p->pTuningBuf;
    mPlatform->request(*p);
    p.check("request record guard");
    exif.check("EXIF record guard");
    app.check("app metadata guard");
    hal.check("hal metadata guard");
    if (blob) blob->check("blob buffer guard");
    checkHostBytes(exif->platformFields0, "EXIF platform fields");
    checkHostBytes(exif->platformFields2, "EXIF platform fields");
    checkHostBytes(exif->platformFields3, "EXIF platform fields");
    checkHostBytes(exif->platformFields4, "EXIF platform fields");
    checkHostBytes(exif->platformFields5, "EXIF platform fields");
    checkHostBytes(p->hostFields0, "request host fields");
    checkHostBytes(p->hostFields1, "request host fields");
    checkHostBytes(p->hostFields2, "request host fields");
    checkHostBytes(p->hostFields3, "request host fields");
    checkHostBytes(p->hostFields4, "request host fields");
    TOLP_FUZZ_CHECK(p->pExifInfo == givenExif && p->pAppMeta == givenApp && p->pHalMeta == givenHal &&
                    p->p3ADebugBuf == givenDebug && p->pTuningBuf == givenTuning);
    // The answer is kept for the rest of the session and sizes the buffer of a later blob request,
    // as in a host that asks first and allocates second.
    if (p->stage == tolp::STAGE_QUERY_3A_DEBUG_SIZE) mDebugSize = p->debugInfoSize;
    if (p->stage == tolp::STAGE_QUERY_TUNING_DATA_SIZE) mTuningSize = p->tuningDataSize;
    if (p->stage == tolp::STAGE_REQUEST_SFR_DATA && p->pSFRData != nullptr) readSfrData(p->pSFRData);
  }

  // The host reads the record it was handed at stage 8 by layout.
  static void readSfrData(const void* address) {
    // Reads the sizes of the containers and walks the rules map, so a record that is freed or laid
    // out differently is touched here, under the sanitizers.
    const auto* sfr = static_cast<const tolp::SFRData*>(address);
    size_t sum = sfr->ghostSfrData.size() + sfr->teleSfrData.size() + sfr->wholeSFRCalculation.size();
    for (const auto& [type, rules] : sfr->actionRules) sum += type.size() + rules.zoomRanges.size();
    // A size computed from stray pointers tends to be enormous, which this bound catches. It also
    // uses the sum, so the reads above have a purpose.
    TOLP_FUZZ_CHECK(sum < (size_t{1} << 40));
  }

  void result() {
    Guarded<tolp::ResultParam> p;
    Guarded<tolp::ResultMetaInfo> appInfo, halInfo;
    Guarded<IMetadata> app, hal;
    p->stage = stageOf(mIn, stage::kResultStages);
    const uint8_t flags = mIn.byte();
    p->camId = mIn.value<int8_t>();
    p->frameNo = mIn.value<uint32_t>();
    *app = mMeta.meta();
    *hal = mMeta.meta();
    fillHostBytes(p->hostFields0);
    fillHostBytes(p->hostFields1);
    fillHostBytes(p->hostFields2);
    fillHostBytes(appInfo->hostFields0);
    fillHostBytes(appInfo->hostFields1);
    fillHostBytes(halInfo->hostFields0);
    fillHostBytes(halInfo->hostFields1);
    // Null can occur on two levels: the info record is passed but its metadata pointer is null, or
    // the info record itself is null.
    appInfo->pMetadata = flags & stage::kNullAppResult ? nullptr : app.get();
    appInfo->isLast = flags & stage::kAppIsLast;
    halInfo->pMetadata = flags & stage::kNullHalResult ? nullptr : hal.get();
    halInfo->isLast = flags & stage::kHalIsLast;
    // At the HAL-result stage the first slot carries the HAL metadata itself.
    if (p->stage == tolp::STAGE_RESULT_HAL_META)
      p->appMetaInfo = halInfo->pMetadata;
    else
      p->appMetaInfo = flags & stage::kNullAppInfo ? nullptr : appInfo.get();
    // At the HAL-result stage the same metadata is therefore reachable twice, directly through the
    // first slot and through this record. kNullAppInfo has no effect there, while kNullHalResult
    // empties both paths.
    p->halMetaInfo = flags & stage::kNullHalInfo ? nullptr : halInfo.get();
    void* const givenApp = p->appMetaInfo;
    tolp::ResultMetaInfo* const givenHal = p->halMetaInfo;
    mPlatform->result(*p);
    p.check("result record guard");
    appInfo.check("app meta-info guard");
    halInfo.check("hal meta-info guard");
    app.check("app result metadata guard");
    hal.check("hal result metadata guard");
    checkHostBytes(p->hostFields0, "result host fields");
    checkHostBytes(p->hostFields1, "result host fields");
    checkHostBytes(p->hostFields2, "result host fields");
    checkHostBytes(appInfo->hostFields0, "meta-info host fields");
    checkHostBytes(appInfo->hostFields1, "meta-info host fields");
    checkHostBytes(halInfo->hostFields0, "meta-info host fields");
    checkHostBytes(halInfo->hostFields1, "meta-info host fields");
    TOLP_FUZZ_CHECK(p->appMetaInfo == givenApp && p->halMetaInfo == givenHal);
  }

  void registerHost() {
    Guarded<tolp::RegisterInfo> info;
    info->type = mIn.value<int32_t>();
    // An address inside the session, which outlives the plug-in object because run() destroys that
    // one first.
    info->hostHandle = &mHostObject;
    fillHostBytes(info->hostFields0);
    fillHostBytes(info->hostFields1);
    fillHostBytes(info->hostFields2);
    mPlatform->registerCB(*info);
    info.check("register record guard");
    checkHostBytes(info->hostFields0, "register host fields");
    checkHostBytes(info->hostFields1, "register host fields");
    checkHostBytes(info->hostFields2, "register host fields");
  }

  // Changes what the host platform answers, without calling the plug-in; a later stage sees the
  // new value. The selectors 0 to 3 are the ones writePlatform writes.
  void platform() {
    switch (mIn.byte() % 4) {
      case 0: hostplatform::seedEvent("APP_TYPE", mIn.text(63)); break;
      case 1: hostplatform::seedEvent("APP_NAME", mIn.text(63)); break;
      case 2: {
        const char* key = stage::kProperties[mIn.byte() % (sizeof(stage::kProperties) / sizeof(*stage::kProperties))];
        hostplatform::setProperty(key, mIn.text(63));
        break;
      }
      default: hostplatform::setSensorSample(19, {mIn.value<float>()}); break;
    }
  }

  ByteReader mIn;
  MetaDecoder mMeta;
  tolp::TolpPlatform* mPlatform = nullptr;
  // Each init adds an object and none is dropped before the session ends, because the plug-in may
  // hold any of them. The unique_ptr keeps their addresses fixed while the container grows.
  std::deque<std::unique_ptr<Guarded<IMetadata>>> mStaticMetas;
  int mHostObject = 0;
  size_t mDebugSize = kDefault3ADebugSize;
  size_t mTuningSize = kDefaultTuningSize;
};

}  // namespace

// libFuzzer calls this once before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Clears what earlier inputs left in the host platform, so that a result depends on the input
  // alone and can be reproduced from it.
  hostplatform::resetProperties();
  hostplatform::clearEvents();
  hostplatform::resetJsonResources();
  hostplatform::resetSensors();
  hostplatform::resetServices();

  // The session is a temporary and ends with this statement, so the plug-in object and its
  // metadata are gone before the checks below.
  Session(data, size).run();

  // With the plug-in object destroyed, any reference still counted is one it took and did not
  // release.
  TOLP_FUZZ_CHECK(hostplatform::jsonReferenceCounts().empty());
  TOLP_FUZZ_CHECK(snapshot(TOLP_FUZZ_DEVICE) == process().original);
  return 0;
}
