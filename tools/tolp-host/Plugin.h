// SPDX-License-Identifier: Apache-2.0
// The plug-in as a camera HAL sees it: a shared library opened with dlopen,
// its exported factories, and one TolpPlatform object called through its
// virtual table.
#pragma once

#include <memory>
#include <string>

#include "TolpIntf.h"

namespace tolphost {

enum class Factory {
  C,       // createTolpPlatformObj / destroyTolpPlatformObj
  Shared,  // tolp::createIns, released by dropping the shared pointer
};

class Plugin {
 public:
  Plugin() = default;
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Opens the library and resolves the factories; false with error() set.
  bool load(const std::string& path, Factory factory);
  const std::string& error() const { return mError; }

  // Of the loaded library: the file the dynamic linker opened (made
  // absolute) and its NT_GNU_BUILD_ID note in hex ("" when it has none).
  std::string loadedPath() const;
  std::string buildId() const;

  // Creates and destroys the one platform object of the session.
  void create();
  void destroy();
  tolp::TolpPlatform& platform() { return *mPlatform; }

 private:
  using CreateC = tolp::TolpPlatform* (*)();
  using DestroyC = void (*)(tolp::TolpPlatform*);
  using CreateShared = std::shared_ptr<tolp::TolpPlatform> (*)();

  void* mHandle = nullptr;
  Factory mFactory = Factory::C;
  CreateC mCreate = nullptr;
  DestroyC mDestroy = nullptr;
  CreateShared mCreateShared = nullptr;
  tolp::TolpPlatform* mPlatform = nullptr;
  std::shared_ptr<tolp::TolpPlatform> mShared;
  std::string mError;
};

}  // namespace tolphost
