cmake_minimum_required(VERSION 3.21)
# Checks that a tool converts with the core linked into it and loads no
# converter library: no NEEDED libOrvaneSettingsFileConverter on Linux, no
# import of OrvaneSettingsFileConverter.dll on Windows.
#   cmake -DPROGRAM=<tool> -DOBJDUMP=<objdump> -P CheckToolImports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p failed on ${PROGRAM}")
endif()
string(REGEX MATCHALL "(NEEDED +|DLL Name: )[^\n]+" lines "${dump}")
if(NOT lines)
    message(FATAL_ERROR "objdump -p names no library that ${PROGRAM} loads:\n${dump}")
endif()
foreach(line IN LISTS lines)
    message(STATUS "${line}")
    string(TOLOWER "${line}" lower)
    if(lower MATCHES "orvanesettingsfileconverter")
        message(FATAL_ERROR "${PROGRAM} loads the converter library: ${line}")
    endif()
endforeach()
