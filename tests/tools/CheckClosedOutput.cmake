cmake_minimum_required(VERSION 3.21)
# A batch whose standard output is closed after its first line (a pipe into
# head) stops as a stop does, with the real program (under Wine for the
# Windows build): exit status 141, said once, the report of the files done,
# and every output there among them, fewer than all.
#   EMULATOR (may be empty) PROGRAM FILE (a settings file to copy) WORK (relative)
set(count 300)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/field)
foreach(i RANGE 1 ${count})
    file(COPY_FILE ${FILE} ${WORK}/field/f${i}.set)
endforeach()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --report ${WORK}/report.csv --out-dir ${WORK}/out
                        ${WORK}/field
                COMMAND head -n 1
                RESULTS_VARIABLE statuses OUTPUT_QUIET ERROR_VARIABLE err)
list(GET statuses 0 status)
if(NOT status EQUAL 141)
    message(FATAL_ERROR "exit status ${status}, expected 141\n${err}")
endif()
set(closed "the standard output cannot be written \\(Broken pipe\\): stopped, [0-9]+ not started")
string(REGEX MATCHALL "${closed}" told "${err}")
list(LENGTH told times)
if(NOT times EQUAL 1)
    message(FATAL_ERROR "said ${times} times that the standard output was closed:\n${err}")
endif()
file(STRINGS ${WORK}/report.csv rows)
list(LENGTH rows reported)
math(EXPR reported "${reported} - 1")
file(GLOB outputs ${WORK}/out/*.set)
list(LENGTH outputs there)
if(NOT reported EQUAL there OR NOT there LESS count)
    message(FATAL_ERROR "${reported} files reported, ${there} outputs there, of ${count}")
endif()
file(REMOVE_RECURSE ${WORK})
