// SPDX-License-Identifier: Apache-2.0
// Whether a file holds a whole shared object this process could load, and
// if not, why. Header-only: the plug-in checks the libraries it loads from
// the device, and the replay tool checks the plug-in it is given, before
// either is handed to the dynamic linker.
#pragma once

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace tolp {
namespace loadable {

#if defined(__LP64__)
using ElfHeader = Elf64_Ehdr;
using ElfProgramHeader = Elf64_Phdr;
using ElfDynamic = Elf64_Dyn;
constexpr unsigned char kElfClass = ELFCLASS64;
#else
using ElfHeader = Elf32_Ehdr;
using ElfProgramHeader = Elf32_Phdr;
using ElfDynamic = Elf32_Dyn;
constexpr unsigned char kElfClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kElfData = ELFDATA2LSB;
#else
constexpr unsigned char kElfData = ELFDATA2MSB;
#endif
#if defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#elif defined(__x86_64__)
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__arm__)
constexpr uint16_t kElfMachine = EM_ARM;
#elif defined(__i386__)
constexpr uint16_t kElfMachine = EM_386;
#elif defined(__riscv)
constexpr uint16_t kElfMachine = EM_RISCV;
#else
#error "no ELF machine for this architecture"
#endif
// More program headers than any real library has.
constexpr size_t kMaxProgramHeaders = 256;

inline const char* machineName(uint16_t machine) {
  switch (machine) {
    case EM_AARCH64: return "aarch64";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "arm";
    case EM_386: return "i386";
    case EM_RISCV: return "riscv";
    default: return nullptr;
  }
}

inline std::string machineText(uint16_t machine) {
  const char* name = machineName(machine);
  return name ? name : "ELF machine " + std::to_string(machine);
}

inline bool readAt(int fd, void* out, size_t n, uint64_t offset) {
  auto* p = static_cast<char*>(out);
  while (n > 0) {
    const ssize_t got = ::pread(fd, p, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Whether [offset, offset + size) lies within a file of fileSize bytes.
inline bool withinFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

// Whether the dynamic section marks the file a position-independent
// executable, which the dynamic linker refuses to open as a library.
inline bool markedExecutable(int fd, const ElfProgramHeader& dynamic) {
  const uint64_t count = dynamic.p_filesz / sizeof(ElfDynamic);
  for (uint64_t k = 0; k < count; ++k) {
    ElfDynamic entry{};
    if (!readAt(fd, &entry, sizeof(entry), dynamic.p_offset + k * sizeof(entry)) || entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE)) return true;
  }
  return false;
}

inline std::string problemOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::string("cannot stat: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "a folder, not a shared object";
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return "not a regular file";
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  ElfHeader header{};
  const bool whole = readAt(fd, &header, sizeof(header), 0);
  if (!whole || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not an ELF file";
  if (header.e_ident[EI_CLASS] != kElfClass)
    return kElfClass == ELFCLASS64 ? "a 32-bit ELF file, this tool is 64-bit"
                                   : "a 64-bit ELF file, this tool is 32-bit";
  if (header.e_ident[EI_DATA] != kElfData) return "an ELF file of the other byte order";
  if (header.e_machine != kElfMachine)
    return "built for " + machineText(header.e_machine) + ", this machine is " + machineText(kElfMachine);
  if (header.e_type != ET_DYN)
    return header.e_type == ET_EXEC ? "an executable, not a shared object" : "not a shared object";
  if (header.e_phentsize != sizeof(ElfProgramHeader) || header.e_phnum == 0 || header.e_phnum > kMaxProgramHeaders ||
      !withinFile(header.e_phoff, uint64_t{header.e_phnum} * sizeof(ElfProgramHeader), fileSize))
    return "malformed program headers";
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ElfProgramHeader segment{};
    if (!readAt(fd, &segment, sizeof(segment), header.e_phoff + uint64_t{i} * sizeof(segment)))
      return "malformed program headers";
    // The loader maps each loadable segment from the file: one that runs
    // past the end (a cut-off copy) would fault on first touch.
    if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
        !withinFile(segment.p_offset, segment.p_filesz, fileSize))
      return "truncated (a loadable segment runs past the end of the file)";
    if (segment.p_type == PT_DYNAMIC && markedExecutable(fd, segment)) return "an executable, not a shared object";
  }
  return std::string();
}

}  // namespace loadable

// "" when path is a regular file holding a whole shared object of this
// build's class, byte order and machine; else why it is not ("No such file
// or directory", "not an ELF file", "built for aarch64, this machine is
// x86-64", ...). Opens the file without blocking and never loads it.
inline std::string loadableLibraryProblem(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string problem = loadable::problemOf(fd);
  ::close(fd);
  return problem;
}

}  // namespace tolp
