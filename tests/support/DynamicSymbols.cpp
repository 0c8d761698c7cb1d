// SPDX-License-Identifier: Apache-2.0
#include "DynamicSymbols.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tolp {
namespace test {

std::set<std::string> dynamicSymbols(const std::string& library, SymbolKind kind) {
  std::set<std::string> out;
  const char* which = kind == SymbolKind::Defined ? "--defined-only" : "--undefined-only";
  const std::string cmd = std::string("nm -D ") + which + " '" + library + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char line[8192];
  while (std::fgets(line, sizeof(line), p)) {
    // "[<address>] <kind letter> <name>[@version]"; mangled names hold no blanks.
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    // For "1139 T foo@@V1" the last blank leaves "foo@@V1" and the first '@' cuts it to "foo".
    // With no '@', find gives npos and substr keeps the whole name.
    const size_t blank = s.find_last_of(' ');
    std::string name = blank == std::string::npos ? s : s.substr(blank + 1);
    name = name.substr(0, name.find('@'));
    if (!name.empty()) out.insert(name);
  }
  pclose(p);
  return out;
}

std::string demangle(const std::string& name) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so free has to release it.
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

}  // namespace test
}  // namespace tolp
