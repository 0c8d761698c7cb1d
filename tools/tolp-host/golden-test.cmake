# SPDX-License-Identifier: Apache-2.0
# Replays one scenario in the deterministic mode and compares the output
# with its golden file. With TOLP_UPDATE_GOLDENS=1 in the environment the
# golden file is rewritten instead (see update-goldens.sh).
#
cmake_policy(SET CMP0057 NEW)

# -DTOOL=tolp-host -DSCENARIO=<sessions>/<name>.json -DGOLDEN=<sessions>/golden/<name>.txt -DDEVICE=<device root>
# [-DEMULATOR=<a cross build's emulator and its arguments, as words, put in front of the tool>]
# Extra options for the run, one a line, may be given in golden/<name>.args
# (relative paths there are taken from the sessions folder).

separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")
get_filename_component(name ${GOLDEN} NAME_WE)
get_filename_component(goldenDir ${GOLDEN} DIRECTORY)
get_filename_component(sessions ${goldenDir} DIRECTORY)

set(extra)
if(EXISTS ${goldenDir}/${name}.args)
  file(STRINGS ${goldenDir}/${name}.args extra)
endif()
# A variant names its scenario in its .args; tolp-host takes one scenario only.
set(scenarioArg ${SCENARIO})
if("--scenario" IN_LIST extra)
  set(scenarioArg)
endif()

# tolp-host plays on its own private copy of the device, so the device
# folder (the build folder's sample device) stays as it is.
set(work ${CMAKE_CURRENT_BINARY_DIR}/tolp-host-golden-${name})
file(REMOVE_RECURSE ${work})

# Local times (dump file names) do not depend on the machine.
set(ENV{TZ} UTC)
execute_process(
  COMMAND ${EMULATOR} ${TOOL} --no-timing --no-progress --log-level debug --device ${DEVICE} ${scenarioArg} ${extra}
  WORKING_DIRECTORY ${sessions}
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "tolp-host exited with ${rc}:\n${errors}")
endif()

if("$ENV{TOLP_UPDATE_GOLDENS}" STREQUAL "1")
  file(WRITE ${GOLDEN} "${actual}")
  message(STATUS "rewrote ${GOLDEN}")
  return()
endif()

file(READ ${GOLDEN} expected)
if(NOT actual STREQUAL expected)
  file(MAKE_DIRECTORY ${work})
  file(WRITE ${work}/actual.txt "${actual}")
  execute_process(COMMAND diff -u ${GOLDEN} ${work}/actual.txt OUTPUT_VARIABLE delta)
  message("${delta}")
  message(FATAL_ERROR "output differs from ${GOLDEN} (diff above). If the change is intended, "
                      "rewrite the goldens: tools/tolp-host/update-goldens.sh <build dir>")
endif()
file(REMOVE_RECURSE ${work})
