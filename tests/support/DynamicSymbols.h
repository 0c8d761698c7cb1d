// SPDX-License-Identifier: Apache-2.0
// The dynamic symbol table of a built library, as `nm -D` lists it.
#pragma once

#include <set>
#include <string>

namespace tolp {
namespace test {

enum class SymbolKind { Defined, Undefined };

// Raw (mangled) names without version suffixes; empty when nm fails.
std::set<std::string> dynamicSymbols(const std::string& library, SymbolKind kind);

// The C++ spelling of a mangled name ("vtable for ...", "f(int)"); other
// names come back unchanged.
std::string demangle(const std::string& name);

}  // namespace test
}  // namespace tolp
