cmake_minimum_required(VERSION 3.21)
# Configures and builds a consumer project in a fresh folder, then runs its
# program on a settings file: it must convert, and print the header's version.
#   SOURCE BINARY GENERATOR TOOLCHAIN (may be empty) ARGS (;-list, configure)
#   EXPECT_WARNING (ON: the build must show the consumer's own warning)
#   EMULATOR (may be empty) WORK INPUT OUTPUT (relative to WORK)
file(REMOVE_RECURSE ${BINARY})
set(configure ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} ${ARGS})
if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the consumer does not configure:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the consumer does not build:\n${out}${err}")
endif()
if(EXPECT_WARNING AND NOT "${out}${err}" MATCHES "main\\.c[:0-9]*: warning: unused variable")
    message(FATAL_ERROR "the consumer's own warning is missing from its build:\n${out}${err}")
endif()

file(MAKE_DIRECTORY ${WORK}/tmp)
file(GLOB program ${BINARY}/consumer ${BINARY}/consumer.exe)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp ${EMULATOR} ${program}
                        ${INPUT} ${OUTPUT}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "library 1\\.0\\.13 \\(1000013\\)"
   OR NOT out MATCHES "Succesfully converted to v")
    message(FATAL_ERROR "the consumer does not convert: ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
