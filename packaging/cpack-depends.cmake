# SPDX-License-Identifier: Apache-2.0
# Read by cpack before it packages (CPACK_PROJECT_CONFIG_FILE): the Debian
# package's Depends, worked out by dpkg-shlibdeps from what the built programs
# and libraries link, as CPack's own scan would without its ldconfig scripts.
if(NOT CPACK_GENERATOR STREQUAL "DEB" OR CPACK_DEBIAN_PACKAGE_DEPENDS)
  return()
endif()
find_program(TOLP_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT TOLP_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to work out the package's dependencies")
endif()
file(STRINGS ${CPACK_TOLP_ELF_FILES} elf_files)
set(private_dirs)
foreach(dir IN LISTS CPACK_TOLP_PRIVATE_DIRS)
  list(APPEND private_dirs -l${dir})
endforeach()
# dpkg-shlibdeps wants a source package's control file in its working folder.
get_filename_component(work ${CPACK_TOLP_ELF_FILES} DIRECTORY)
set(work ${work}/shlibdeps)
file(REMOVE_RECURSE ${work})
file(WRITE ${work}/debian/control "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${TOLP_DPKG_SHLIBDEPS} ${private_dirs} -O ${elf_files}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE out
                ERROR_VARIABLE err
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${rc}): ${err}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
