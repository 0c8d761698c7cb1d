# SPDX-License-Identifier: Apache-2.0
# The Debian package (`cpack -G DEB` in the build folder) and the files Debian
# puts beside the programs: the machine-readable copyright file, the changelog
# in Debian's form (generated from CHANGELOG.md) and lintian's overrides; the
# man page comes with tools/tolp-host. `cmake --install` lays them out too.
set(TOLP_PACKAGE_MAINTAINER "The tolp-platform authors <tolp-platform@example.org>" CACHE STRING
    "Maintainer of the Debian package, as NAME <ADDRESS>; also signs its changelog")
set(TOLP_PACKAGE_HOMEPAGE "https://example.org/tolp-platform" CACHE STRING
    "Homepage of the Debian package, and the copyright file's Source")

set(TOLP_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TOLP_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${TOLP_PACKAGING_OUT})

configure_file(${TOLP_PACKAGING_DIR}/copyright.in ${TOLP_PACKAGING_OUT}/copyright @ONLY)
install(FILES ${TOLP_PACKAGING_OUT}/copyright DESTINATION ${TOLP_INSTALL_DOCDIR})

# A native package's changelog.gz, compressed as Debian wants it (best, no
# name or time stamp in the gzip header).
add_custom_command(
  OUTPUT ${TOLP_PACKAGING_OUT}/changelog.gz
  COMMAND sh ${TOLP_PACKAGING_DIR}/debian-changelog.sh ${PROJECT_SOURCE_DIR}/CHANGELOG.md tolp-platform
          ${PROJECT_VERSION} ${TOLP_PACKAGE_MAINTAINER} ${TOLP_PACKAGING_OUT}/changelog
  COMMAND gzip -9nf ${TOLP_PACKAGING_OUT}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${TOLP_PACKAGING_DIR}/debian-changelog.sh
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
add_custom_target(tolp_debian_changelog ALL DEPENDS ${TOLP_PACKAGING_OUT}/changelog.gz)
install(FILES ${TOLP_PACKAGING_OUT}/changelog.gz DESTINATION ${TOLP_INSTALL_DOCDIR})
install(FILES ${TOLP_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tolp-platform)

set(CPACK_PACKAGE_NAME tolp-platform)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "host build of a camera HAL plug-in: replay tool, stand-ins, sample device")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${TOLP_PACKAGING_DIR}/description.txt)
set(CPACK_PACKAGE_CONTACT ${TOLP_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TOLP_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TOLP_PACKAGE_HOMEPAGE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Symbols go, build ids stay (tolp-host --version prints the plug-in's).
set(CPACK_STRIP_FILES ON)
# CPack's own dependency scan also writes ldconfig maintainer scripts for any
# library below usr/lib, although ours sit in a private folder found through
# the run path; the dependencies are worked out in cpack-depends.cmake instead.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${TOLP_PACKAGING_DIR}/cpack-depends.cmake)
# The programs and libraries the package holds, as built (the tool only where
# the tools are built).
set(elf_files "$<TARGET_FILE:tolp_platform>" "$<TARGET_FILE:tolp_hostplatform>" "${TOLP_TUNING_LIB_BUILT}")
if(TARGET tolp-host)
  list(PREPEND elf_files "$<TARGET_FILE:tolp-host>")
endif()
list(JOIN elf_files "\n" elf_lines)
file(GENERATE OUTPUT ${TOLP_PACKAGING_OUT}/elf-files.txt CONTENT "${elf_lines}\n")
set(CPACK_TOLP_ELF_FILES ${TOLP_PACKAGING_OUT}/elf-files.txt)
# Where dpkg-shlibdeps finds the package's own stand-ins.
set(CPACK_TOLP_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/platform)
include(CPack)
