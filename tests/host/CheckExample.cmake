cmake_minimum_required(VERSION 3.21)
# Runs an example host (the words after --) and checks its exit status
# (EXPECT_STATUS) and that its standard error ends with EXPECT_ERROR, a
# regular expression.
#   cmake -DEXPECT_STATUS=N -DEXPECT_ERROR=RE -P CheckExample.cmake -- COMMAND...
set(command "")
set(after OFF)
foreach(i RANGE ${CMAKE_ARGC})
    if(after AND DEFINED CMAKE_ARGV${i})
        list(APPEND command "${CMAKE_ARGV${i}}")
    elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
        set(after ON)
    endif()
endforeach()
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status STREQUAL "${EXPECT_STATUS}")
    message(FATAL_ERROR "${command}: exit status ${status}, not ${EXPECT_STATUS}\n${out}${err}")
endif()
if(NOT err MATCHES "${EXPECT_ERROR}$")
    message(FATAL_ERROR "${command}: standard error does not end as expected:\n${err}")
endif()
