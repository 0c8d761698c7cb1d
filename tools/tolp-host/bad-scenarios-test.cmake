# SPDX-License-Identifier: Apache-2.0
# Every <name>.expected in BAD_DIR names a malformed scenario <name>.json
# (which may be missing on purpose). tolp-host must refuse it with exit code
# 2, run nothing (no output on stdout), and print every line of the
# .expected file somewhere in its message.
#
# Then files that are not what they seem, made here because they cannot be
# kept in the tree (a FIFO nobody writes, a link to /dev/zero, a folder), a
# second scenario argument, report files that cannot be created (each named,
# with the reason) and bad --frames / --stage values: each is refused the
# same way within seconds.
#
# -DTOOL=tolp-host -DBAD_DIR=<sessions>/bad -DDEVICE=<device root> -DWORK=<scratch folder>
# [-DEMULATOR=<a cross build's emulator and its arguments, as words, put in front of the tool>]

separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")
file(GLOB cases ${BAD_DIR}/*.expected)
if(NOT cases)
  message(FATAL_ERROR "no cases in ${BAD_DIR}")
endif()
set(failures "")

# Runs the tool on ARGN in dir; it must exit with 2 within seconds, print
# nothing on stdout and every one of the expected lines on stderr.
function(expect_refusal name dir expected)
  execute_process(
    COMMAND ${EMULATOR} ${TOOL} --no-progress --device ${DEVICE} ${ARGN}
    WORKING_DIRECTORY ${dir}
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    RESULT_VARIABLE rc
    TIMEOUT 5)
  if(NOT rc EQUAL 2)
    string(APPEND failures "${name}: exit code ${rc}, expected 2\n${err}\n")
  endif()
  if(NOT out STREQUAL "")
    string(APPEND failures "${name}: something ran (stdout not empty)\n")
  endif()
  foreach(line ${expected})
    string(FIND "${err}" "${line}" at)
    if(at EQUAL -1)
      string(APPEND failures "${name}: message lacks \"${line}\"\n  got: ${err}\n")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

foreach(expectedFile ${cases})
  get_filename_component(name ${expectedFile} NAME_WE)
  file(STRINGS ${expectedFile} lines)
  expect_refusal(${name} ${BAD_DIR} "${lines}" ${name}.json)
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/folder.json)
execute_process(COMMAND mkfifo ${WORK}/fifo.json RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot make a FIFO in ${WORK}")
endif()
file(CREATE_LINK /dev/zero ${WORK}/zero.json SYMBOLIC)
expect_refusal(fifo ${WORK} "fifo.json: cannot read the scenario file (not a regular file (a FIFO))" fifo.json)
expect_refusal(zero ${WORK} "zero.json: cannot read the scenario file (not a regular file (a character device))"
               zero.json)
expect_refusal(folder ${WORK} "folder.json: cannot read the scenario file (not a regular file (a folder))" folder.json)
expect_refusal(second-scenario ${BAD_DIR} "one scenario only: got \"a.json\" and \"b.json\"" a.json --scenario b.json)
set(good ${BAD_DIR}/../basic.json)
expect_refusal(json-folder-missing ${WORK}
               "missing/r.json: cannot write the JSON report: No such file or directory" ${good} --json missing/r.json)
expect_refusal(html-folder-missing ${WORK}
               "missing/r.html: cannot write the HTML report: No such file or directory"
               ${good} --json r.json --html missing/r.html)
expect_refusal(html-is-a-folder ${WORK} "folder.json: cannot write the HTML report: Is a directory" ${good}
               --html folder.json)
expect_refusal(logcat-folder-missing ${WORK}
               "missing/l.txt: cannot write the logcat file: No such file or directory" ${good} --logcat missing/l.txt)
foreach(range 5-2 x 1- -3 4294967296)
  expect_refusal(frames-${range} ${WORK} "--frames: expects FIRST-LAST or one frame number (FIRST <= LAST), got \"${range}\""
                 ${good} --frames ${range})
endforeach()
expect_refusal(unknown-stage-option ${WORK} "--stage: unknown stage \"REQUEST_FOO\"" ${good} --stage 7,REQUEST_FOO)
expect_refusal(unknown-stage-number ${WORK} "--stage: unknown stage \"99\"" ${good} --stage 99)
file(REMOVE_RECURSE ${WORK})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
