# SPDX-License-Identifier: Apache-2.0
# Cross build for the phone's architecture with Debian's aarch64-linux-gnu
# compilers and the arm64 multiarch libraries (scripts/deps.sh installs both).
# Programs built here run under qemu-user, which ctest puts in front of every
# test whose command is a target; the scripted tests get the same emulator
# passed in.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The cross compiler's own runtime (the loader, libc, libstdc++) lives there;
# the multiarch packages' libraries are found through the normal paths.
set(TOLP_AARCH64_SYSROOT /usr/aarch64-linux-gnu)
find_program(TOLP_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
# -L gives the cross runtime's loader; the library path makes that loader take
# the libc of the same release. Without it the loader finds the multiarch
# libc6:arm64 (another Debian update) first, and the mismatched pair
# deadlocks in the first pthread_create.
# A toolchain file that includes this one may put its own runtime's folders
# in TOLP_AARCH64_LIBRARY_PATH first.
set(_tolp_library_path ${TOLP_AARCH64_LIBRARY_PATH} ${TOLP_AARCH64_SYSROOT}/lib)
list(JOIN _tolp_library_path ":" _tolp_library_path)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TOLP_QEMU_AARCH64} -L ${TOLP_AARCH64_SYSROOT} -E
                                  LD_LIBRARY_PATH=${_tolp_library_path})

# Libraries and headers for the target only; host programs (sh, cmake) as usual.
set(CMAKE_FIND_ROOT_PATH ${TOLP_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
