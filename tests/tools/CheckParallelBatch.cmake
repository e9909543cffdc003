cmake_minimum_required(VERSION 3.21)
# Converts the folder FILES twice with the real setconvert (under Wine for the
# Windows build): one file after another (-j 1) and four at a time (-j 4),
# each run into a folder of its own (WORK-j1, WORK-j4) with a CSV report. The
# two runs must end with the same exit status, print the same lines and
# messages, write the same report and the same outputs byte for byte, and
# append the same log records: line by line, as sets, since the records of
# files converted side by side interleave, and without the records' times and
# the names of the runs' own folders, which differ from run to run anyway.
#   EMULATOR (may be empty) PROGRAM FILES WORK
foreach(jobs 1 4)
    set(out "${WORK}-j${jobs}")
    file(REMOVE_RECURSE "${out}" "${out}.csv")
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} -j ${jobs} --out-dir ${out}
                            --report ${out}.csv ${FILES}
                    RESULT_VARIABLE status_${jobs} OUTPUT_VARIABLE stdout_${jobs}
                    ERROR_VARIABLE stderr_${jobs})
    file(READ "${out}.csv" report_${jobs})
    file(READ "${out}/convert_log.log" log)
    # A list element keeps ;, a \ before a ; and a [ without its ] (records
    # hold paths and a file's bytes) as they are only written otherwise.
    string(REPLACE "\\" "<backslash>" log "${log}")
    string(REPLACE ";" "<semicolon>" log "${log}")
    string(REPLACE "[" "<open>" log "${log}")
    string(REPLACE "]" "<close>" log "${log}")
    string(REGEX REPLACE "\r?\n" ";" lines "${log}")
    list(TRANSFORM lines REPLACE "^<open>[^<]*<close> " "")
    list(TRANSFORM lines REPLACE "run\\.[A-Za-z0-9.]+" "run.*")
    list(TRANSFORM lines REPLACE "${WORK}-j${jobs}" "${WORK}-jN")
    list(SORT lines)
    set(log_${jobs} "${lines}")
    foreach(what stdout stderr report)
        string(REPLACE "${WORK}-j${jobs}" "${WORK}-jN" ${what}_${jobs} "${${what}_${jobs}}")
    endforeach()
    file(REAL_PATH "${out}" folder)
    file(GLOB outputs_${jobs} RELATIVE "${folder}" "${folder}/*.set")
    list(SORT outputs_${jobs})
endforeach()

if(NOT status_1 STREQUAL status_4)
    message(FATAL_ERROR "exit status ${status_4} side by side, ${status_1} one after another")
endif()
foreach(what stdout stderr report)
    if(NOT ${what}_1 STREQUAL ${what}_4)
        message(FATAL_ERROR "the ${what} differs:\n-j 1:\n${${what}_1}\n-j 4:\n${${what}_4}")
    endif()
endforeach()
if(NOT outputs_1 STREQUAL outputs_4)
    message(FATAL_ERROR "other outputs: ${outputs_1} against ${outputs_4}")
endif()
list(LENGTH outputs_1 count)
if(count LESS 4)
    message(FATAL_ERROR "only ${count} outputs: too few files to convert side by side")
endif()
foreach(name IN LISTS outputs_1)
    file(SHA256 "${WORK}-j1/${name}" one)
    file(SHA256 "${WORK}-j4/${name}" four)
    if(NOT one STREQUAL four)
        message(FATAL_ERROR "${name} differs")
    endif()
endforeach()
if(NOT log_1 STREQUAL log_4)
    # Name the records that one run wrote and the other did not.
    list(LENGTH log_1 lines_1)
    list(LENGTH log_4 lines_4)
    set(only_1 ${log_1})
    list(REMOVE_ITEM only_1 ${log_4})
    set(only_4 ${log_4})
    list(REMOVE_ITEM only_4 ${log_1})
    list(JOIN only_1 "\n" only_1)
    list(JOIN only_4 "\n" only_4)
    message(FATAL_ERROR "the log records differ (${lines_1} lines against ${lines_4})\n"
                        "only -j 1:\n${only_1}\nonly -j 4:\n${only_4}")
endif()
list(LENGTH log_1 records)
message(STATUS "exit status ${status_1}; ${count} outputs and ${records} log lines alike\n"
               "${stdout_1}")
