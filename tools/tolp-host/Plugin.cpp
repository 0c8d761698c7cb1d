// SPDX-License-Identifier: Apache-2.0
#include "Plugin.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tolphost {

namespace {
constexpr const char* kCreateInsSymbol = "_ZN4tolp9createInsEv";  // tolp::createIns()

// "PATH: WHAT: REASON", where the dynamic linker's reason may name the path
// itself.
std::string loaderError(const std::string& path, const std::string& what, const char* why) {
  std::string reason = why ? why : "unknown error";
  // The linker names the file as it opened it (made absolute, say).
  const size_t colon = reason.find(": ");
  const auto base = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
  if (colon != std::string::npos && base(reason.substr(0, colon)) == base(path)) reason.erase(0, colon + 2);
  return path + ": " + (what.empty() ? reason : what + ": " + reason);
}

template <class F>
F resolve(void* handle, const std::string& path, const char* name, std::string& error) {
  dlerror();
  void* sym = dlsym(handle, name);
  if (!sym) {
    error = loaderError(path, std::string("cannot resolve ") + name, dlerror());
    return nullptr;
  }
  return reinterpret_cast<F>(sym);
}
// The loaded object whose load address is `base`, and its build id.
struct BuildIdSearch {
  ElfW(Addr) base;
  std::string id;
};

int findBuildId(struct dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<BuildIdSearch*>(data);
  if (info->dlpi_addr != search->base) return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    // Notes are padded to the segment's alignment (4, or 8 on some linkers).
    const size_t align = ph.p_align == 8 ? 8 : 4;
    const auto pad = [align](size_t n) { return (n + align - 1) & ~(align - 1); };
    const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
    const unsigned char* end = p + ph.p_memsz;
    while (static_cast<size_t>(end - p) >= sizeof(ElfW(Nhdr))) {
      ElfW(Nhdr) note;
      std::memcpy(&note, p, sizeof(note));
      const unsigned char* name = p + sizeof(note);
      const unsigned char* desc = name + pad(note.n_namesz);
      if (desc > end || note.n_descsz > static_cast<size_t>(end - desc)) break;
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
        for (ElfW(Word) k = 0; k < note.n_descsz; ++k) {
          char hex[3];
          std::snprintf(hex, sizeof(hex), "%02x", desc[k]);
          search->id += hex;
        }
        return 1;
      }
      p = desc + pad(note.n_descsz);
    }
  }
  return 1;
}

}  // namespace

Plugin::~Plugin() {
  destroy();
  // The library stays loaded: the stand-ins' process-wide registries may
  // still hold objects whose code lives in it until the process ends.
}

bool Plugin::load(const std::string& path, Factory factory) {
  mFactory = factory;
  mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!mHandle) {
    mError = loaderError(path, "cannot load", dlerror());
    return false;
  }
  if (factory == Factory::Shared) {
    mCreateShared = resolve<CreateShared>(mHandle, path, kCreateInsSymbol, mError);
    return mCreateShared != nullptr;
  }
  // The first missing one is named.
  mCreate = resolve<CreateC>(mHandle, path, "createTolpPlatformObj", mError);
  mDestroy = mCreate ? resolve<DestroyC>(mHandle, path, "destroyTolpPlatformObj", mError) : nullptr;
  return mCreate && mDestroy;
}

std::string Plugin::loadedPath() const {
  struct link_map* map = nullptr;
  if (!mHandle || dlinfo(mHandle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
  std::error_code ec;
  const std::filesystem::path path = std::filesystem::canonical(map->l_name, ec);
  return ec ? std::string(map->l_name) : path.string();
}

std::string Plugin::buildId() const {
  struct link_map* map = nullptr;
  if (!mHandle || dlinfo(mHandle, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::string();
  BuildIdSearch search{map->l_addr, {}};
  dl_iterate_phdr(findBuildId, &search);
  return search.id;
}

void Plugin::create() {
  if (mFactory == Factory::Shared) {
    mShared = mCreateShared();
    // A borrowed pointer; mShared keeps the object alive.
    mPlatform = mShared.get();
  } else {
    mPlatform = mCreate();
  }
}

void Plugin::destroy() {
  // Makes a repeated call harmless, which the destructor relies on after an explicit destroy().
  if (!mPlatform) return;
  if (mFactory == Factory::Shared)
    mShared.reset();
  else
    mDestroy(mPlatform);
  mPlatform = nullptr;
}

}  // namespace tolphost
