# SPDX-License-Identifier: Apache-2.0
# The plug-in compiled and linked as the vendor tree (Android 14, Soong)
# compiles and links a device C/C++ vendor module: the tree's global flags,
# then the module's own from Android.bp, then the tree's that no module
# overrides, the order of Soong's command lines, so that a flag in Android.bp
# overrides the tree's as it does there (-fexceptions after -fno-exceptions).
#
# Deviations from the tree, kept on purpose:
# - TOLP_HOST_BUILD=1 stays: the device paths are placed under
#   $TOLP_DEVICE_ROOT, which the tests and the replay tool need.
# - --build-id=sha1 instead of md5: the host build's, by which tolp-host and
#   its reports name the plug-in they load.
# - The flags that only a bionic target takes are left out: -nostdlibinc,
#   the -android target triple (this leg targets glibc, aarch64-linux-gnu),
#   -D__ANDROID_UNAVAILABLE_SYMBOLS_ARE_WEAK__ and packed relocations.
# - clang 14 stands in for the tree's newer clang, so its spelling of the
#   zero auto-init flag needs clang 14's acknowledgement flag.
include(AndroidBp)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "TOLP_VENDOR_FLAGS needs clang, as the vendor tree has; use the vendor preset")
endif()

set(TOLP_VENDOR_COMMON_CFLAGS
    -DANDROID -fmessage-length=0 -W -Wall -Wno-unused -Winit-self -Wpointer-arith
    -Wunreachable-code-loop-increment -no-canonical-prefixes -DNDEBUG -UDEBUG -fno-exceptions
    -Wno-multichar -O2 -g -fno-strict-aliasing -Werror=date-time -Werror=pragma-pack
    -Werror=pragma-pack-suspicious-include -Werror=string-plus-int -Werror=unreachable-code-loop-increment
    -Wno-error=deprecated-declarations -D__compiler_offsetof=__builtin_offsetof -faddrsig -fcommon
    -Werror=int-conversion -Wno-reserved-id-macro -Wno-sign-compare -Wno-inconsistent-missing-override
    -Wno-c99-designator -Wno-gnu-designator -Wno-gnu-folding-constant -Wunguarded-availability
    -ffp-contract=off -ftrivial-auto-var-init=zero
    -enable-trivial-auto-var-init-zero-knowing-it-will-be-removed-from-clang)
set(TOLP_VENDOR_DEVICE_CFLAGS
    -ffunction-sections -fdata-sections -fno-short-enums -funwind-tables -fstack-protector-strong
    -Wa,--noexecstack -D_FORTIFY_SOURCE=2 -Wstrict-aliasing=2 -Werror=return-type -Werror=non-virtual-dtor
    -Werror=address -Werror=sequence-point -Werror=format-security
    # The arm64 target's architecture (the generic arm64 variant) and what
    # every vendor module gets.
    -march=armv8-a -D__ANDROID_VENDOR__ -D__ANDROID_VNDK__)
set(TOLP_VENDOR_CPPFLAGS
    -Wsign-promo -Wimplicit-fallthrough -D_LIBCPP_ENABLE_THREAD_SAFETY_ANNOTATIONS -Wno-gnu-include-next
    -fvisibility-inlines-hidden)
# After everything else, the module's flags included.
set(TOLP_VENDOR_NO_OVERRIDE_CFLAGS
    -Werror=bool-operation -Werror=implicit-int-float-conversion -Werror=int-in-bool-context
    -Werror=int-to-pointer-cast -Werror=pointer-to-int-cast -Werror=xor-used-as-pow -Werror=fortify-source
    -Werror=address-of-temporary -Wno-tautological-constant-compare -Wno-tautological-type-limit-compare
    -Wno-reorder-init-list -Wno-implicit-int-float-conversion -Wno-tautological-overlap-compare
    -Wno-deprecated-copy -Wno-range-loop-construct -Wno-zero-as-null-pointer-constant -Wno-pessimizing-move
    -Wno-error=unused-but-set-variable -Wno-error=unused-but-set-parameter -Wno-error=deprecated)
# A shared library's link; the version script is the module's. lld itself
# comes from the toolchain file, for every target of the build.
set(TOLP_VENDOR_LDFLAGS
    -Wl,--icf=safe -Wl,-z,noexecstack -Wl,-z,relro -Wl,-z,now -Wl,--fatal-warnings
    -Wl,--no-undefined-version -Wl,--no-undefined)

# Reads the module `module` of Android.bp into <prefix>_<property> (see
# AndroidBp.cmake); a change to the file configures the build again.
function(tolp_vendor_read_module module prefix)
  set(bp ${PROJECT_SOURCE_DIR}/Android.bp)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${bp})
  tolp_android_bp_module(${bp} ${module} bp)
  foreach(name IN LISTS bp_PROPERTIES)
    set(${prefix}_${name} "${bp_${name}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The module's compile: `objects` (the sources' target) gets the tree's
# flags around the module's cflags, cppflags, rtti, cpp_std and
# local_include_dirs; `prefix` holds what tolp_vendor_read_module read.
function(tolp_vendor_compile objects prefix)
  set(rtti -fno-rtti)
  if(${prefix}_rtti STREQUAL "true")
    set(rtti "")
  endif()
  set(flags ${TOLP_VENDOR_COMMON_CFLAGS} ${TOLP_VENDOR_DEVICE_CFLAGS} ${TOLP_VENDOR_CPPFLAGS}
            ${${prefix}_cflags} ${rtti} ${${prefix}_cppflags} ${TOLP_VENDOR_NO_OVERRIDE_CFLAGS})
  # One SHELL: group, which CMake neither de-duplicates nor reorders: the
  # order decides which of two opposite flags wins. Its words are split as a
  # shell would, as Soong's command lines are.
  list(JOIN flags " " flags)
  target_compile_options(${objects} PRIVATE "SHELL:${flags}")
  # The tree's default is gnu++17.
  set(std "gnu++17")
  if(DEFINED ${prefix}_cpp_std)
    set(std "${${prefix}_cpp_std}")
  endif()
  if(NOT std MATCHES "^(c|gnu)\\+\\+([0-9]+)$")
    message(FATAL_ERROR "Android.bp: cpp_std \"${std}\" is not c++NN or gnu++NN")
  endif()
  set(extensions OFF)
  if(CMAKE_MATCH_1 STREQUAL "gnu")
    set(extensions ON)
  endif()
  set_target_properties(${objects} PROPERTIES CXX_STANDARD ${CMAKE_MATCH_2} CXX_EXTENSIONS ${extensions})
  list(TRANSFORM ${prefix}_local_include_dirs PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE dirs)
  target_include_directories(${objects} PRIVATE ${dirs})
endfunction()
