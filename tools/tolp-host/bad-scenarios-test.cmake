# Every <name>.expected in BAD_DIR names a malformed scenario <name>.json
# (which may be missing on purpose). tolp-host must refuse it with exit code
# 2, run nothing (no output on stdout), and print every line of the
# .expected file somewhere in its message.
#
# -DTOOL=tolp-host -DBAD_DIR=<sessions>/bad -DDEVICE=<device root>

file(GLOB cases ${BAD_DIR}/*.expected)
if(NOT cases)
  message(FATAL_ERROR "no cases in ${BAD_DIR}")
endif()
set(failures "")
foreach(expectedFile ${cases})
  get_filename_component(name ${expectedFile} NAME_WE)
  execute_process(
    COMMAND ${TOOL} --no-progress --device ${DEVICE} ${name}.json
    WORKING_DIRECTORY ${BAD_DIR}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 2)
    string(APPEND failures "${name}: exit code ${rc}, expected 2\n${err}\n")
  endif()
  if(NOT out STREQUAL "")
    string(APPEND failures "${name}: something ran (stdout not empty)\n")
  endif()
  file(STRINGS ${expectedFile} lines)
  foreach(line ${lines})
    string(FIND "${err}" "${line}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: message lacks \"${line}\"\n  got: ${err}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
