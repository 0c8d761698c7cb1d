/*
 * Loads the plug-in library, looks up the factory functions of the chosen kind and holds the one
 * platform object they make. load() must succeed before create(), and create() must run before the
 * object is used; destroy() releases it the way it was made.
 */
#include "Plugin.h"

#include <dlfcn.h>

namespace tolphost {

namespace {
constexpr const char* kCreateInsSymbol = "_ZN4tolp9createInsEv";  // tolp::createIns()

template <class F>
F resolve(void* handle, const char* name, std::string& error) {
  // Clears an older error, so the message read after a failed lookup belongs to this symbol.
  dlerror();
  void* sym = dlsym(handle, name);
  if (!sym) {
    const char* why = dlerror();
    error = std::string("cannot resolve ") + name + ": " + (why ? why : "not found");
    return nullptr;
  }
  return reinterpret_cast<F>(sym);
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
    const char* why = dlerror();
    mError = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  if (factory == Factory::Shared) {
    mCreateShared = resolve<CreateShared>(mHandle, kCreateInsSymbol, mError);
    return mCreateShared != nullptr;
  }
  mCreate = resolve<CreateC>(mHandle, "createTolpPlatformObj", mError);
  mDestroy = resolve<DestroyC>(mHandle, "destroyTolpPlatformObj", mError);
  return mCreate && mDestroy;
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
