cmake_minimum_required(VERSION 3.21)
# Builds a C host against the installed tree with nothing but what pkg-config
# says of orvane-settings-file-converter, and runs it on a settings file.
#   PREFIX LIBDIR PKG_CONFIG C_COMPILER SOURCE WORK INPUT OUTPUT
set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
execute_process(COMMAND ${PKG_CONFIG} --modversion orvane-settings-file-converter
                OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT version STREQUAL "1.0.13")
    message(FATAL_ERROR "pkg-config --modversion gives ${rc} [${version}]")
endif()
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs orvane-settings-file-converter
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs failed")
endif()
message(STATUS "pkg-config --cflags --libs: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${C_COMPILER} -std=c99 ${SOURCE} ${flags} -o ${WORK}/pkg-config-host
                RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a host does not build with pkg-config's flags:\n${errors}")
endif()
file(MAKE_DIRECTORY ${WORK}/tmp)
execute_process(COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${WORK}/tmp
                        LD_LIBRARY_PATH=${PREFIX}/${LIBDIR} ${WORK}/pkg-config-host ${INPUT} ${OUTPUT}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Succesfully converted to v")
    message(FATAL_ERROR "the pkg-config host does not convert: ${rc}\n${out}${err}")
endif()
