cmake_minimum_required(VERSION 3.21)
# Runs one command line of the real setconvert program (under Wine for the
# Windows build) and checks its exit status and, when given, that its standard
# output and standard error match the expected regular expressions.
#   EMULATOR (may be empty) PROGRAM ARGS (;-list) STATUS [STDOUT] [STDERR]
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL STATUS)
    message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout: ${out}\nstderr: ${err}")
endif()
if(DEFINED STDOUT AND NOT out MATCHES "${STDOUT}")
    message(FATAL_ERROR "stdout does not match ${STDOUT}:\n${out}")
endif()
if(DEFINED STDERR AND NOT err MATCHES "${STDERR}")
    message(FATAL_ERROR "stderr does not match ${STDERR}:\n${err}")
endif()
message(STATUS "exit status ${status}\n${out}${err}")
