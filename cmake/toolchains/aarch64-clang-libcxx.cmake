# SPDX-License-Identifier: Apache-2.0
# The device's toolchain: clang 14 for arm64 with libc++, libc++abi and lld.
# clang (--target=aarch64-linux-gnu) takes the start files, libgcc and glibc
# from Debian's cross GCC, and the other arm64 libraries from the multiarch
# packages, as the GCC cross build does (included below); tests run under
# qemu-user the same way.
#
# Debian's arm64 libc++ cannot be installed beside the host's (both ship
# /usr/lib/llvm-14/lib/libc++.so.1.0), so its packages are downloaded and
# unpacked into a sysroot in the build folder on the first configure, and
# clang and the emulator are pointed at it.
set(TOLP_AARCH64_CLANG_PACKAGES libc++1-14 libc++abi1-14 libc++-14-dev libc++abi-14-dev libunwind-14
                                libunwind-14-dev)

# try_compile projects read this file again in folders of their own: they
# get the main build's sysroot passed in.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLP_LIBCXX_SYSROOT)
if(NOT TOLP_LIBCXX_SYSROOT)
  set(TOLP_LIBCXX_SYSROOT ${CMAKE_BINARY_DIR}/arm64-libcxx)
endif()
set(_tolp_libcxx_lib ${TOLP_LIBCXX_SYSROOT}/usr/lib/aarch64-linux-gnu)

if(NOT EXISTS ${TOLP_LIBCXX_SYSROOT}/unpacked.stamp)
  set(_tolp_debs ${TOLP_LIBCXX_SYSROOT}/debs)
  file(REMOVE_RECURSE ${TOLP_LIBCXX_SYSROOT})
  file(MAKE_DIRECTORY ${_tolp_debs})
  list(TRANSFORM TOLP_AARCH64_CLANG_PACKAGES APPEND :arm64 OUTPUT_VARIABLE _tolp_arm64_packages)
  message(STATUS "Fetching ${_tolp_arm64_packages} into ${TOLP_LIBCXX_SYSROOT}")
  execute_process(COMMAND apt-get download ${_tolp_arm64_packages}
                  WORKING_DIRECTORY ${_tolp_debs} RESULT_VARIABLE _tolp_rc ERROR_VARIABLE _tolp_err)
  if(NOT _tolp_rc EQUAL 0)
    message(FATAL_ERROR "apt-get download of the arm64 libc++ failed (scripts/deps.sh --cross adds "
                        "the arm64 architecture):\n${_tolp_err}")
  endif()
  file(GLOB _tolp_deb_files ${_tolp_debs}/*.deb)
  foreach(_tolp_deb IN LISTS _tolp_deb_files)
    execute_process(COMMAND dpkg-deb -x ${_tolp_deb} ${TOLP_LIBCXX_SYSROOT} RESULT_VARIABLE _tolp_rc)
    if(NOT _tolp_rc EQUAL 0)
      message(FATAL_ERROR "dpkg-deb -x ${_tolp_deb} failed")
    endif()
  endforeach()
  file(TOUCH ${TOLP_LIBCXX_SYSROOT}/unpacked.stamp)
endif()

set(TOLP_AARCH64_LIBRARY_PATH ${_tolp_libcxx_lib})
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
# The arm64 libc++ headers instead of the host's (the project adds them to
# its compiles with TOLP_LIBCXX, which the vendor preset turns on:
# CMAKE_CXX_FLAGS would reach the links too),
# its libraries before the host's llvm folder that clang also searches; lld
# for every link.
set(TOLP_LIBCXX_COMPILE_FLAGS -nostdinc++ -isystem ${TOLP_LIBCXX_SYSROOT}/usr/lib/llvm-14/include/c++/v1)
set(TOLP_LIBCXX_LINK_FLAGS -stdlib=libc++ -fuse-ld=lld -L${_tolp_libcxx_lib})
list(JOIN TOLP_LIBCXX_LINK_FLAGS " " _tolp_link)
foreach(_tolp_kind EXE SHARED MODULE)
  set(CMAKE_${_tolp_kind}_LINKER_FLAGS_INIT "${_tolp_link}")
endforeach()
# What a direct call of the compiler (not through a target) needs.
set(TOLP_TOOLCHAIN_CXX_FLAGS --target=aarch64-linux-gnu ${TOLP_LIBCXX_COMPILE_FLAGS} ${TOLP_LIBCXX_LINK_FLAGS})
