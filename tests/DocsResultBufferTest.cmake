# Every result buffer that the front page, doc/api.md and the examples show a
# host is the header's ORVANE_SFC_RESULT_TEXT_SIZE, by name or as its number:
# a host that copies any of them passes the size the contract names.
#
#   cmake -DROOT=<source tree> -P DocsResultBufferTest.cmake
cmake_minimum_required(VERSION 3.21)

file(READ ${ROOT}/include/OrvaneSettingsFileConverter.h.in header)
if(NOT header MATCHES "#define ORVANE_SFC_RESULT_TEXT_SIZE ([0-9]+)")
    message(FATAL_ERROR "the header defines no ORVANE_SFC_RESULT_TEXT_SIZE")
endif()
set(size ${CMAKE_MATCH_1})

set(wrong "")
set(found 0)
foreach(file README.md doc/api.md doc/README-WIN32.txt examples/c/convert.c
             examples/csharp/Convert.cs examples/python/convert.py)
    file(READ ${ROOT}/${file} text)
    foreach(pattern "result\\[([A-Z_0-9]+)\\]" "StringBuilder\\(([A-Za-z_0-9]+)\\)"
                    "create_string_buffer\\(([A-Za-z_0-9]+)\\)" "ResultSize = ([0-9]+)"
                    "RESULT_SIZE = ([0-9]+)")
        string(REGEX MATCHALL "${pattern}" uses "${text}")
        foreach(use IN LISTS uses)
            string(REGEX REPLACE "${pattern}" "\\1" value "${use}")
            math(EXPR found "${found} + 1")
            if(NOT value STREQUAL size AND NOT value STREQUAL "ORVANE_SFC_RESULT_TEXT_SIZE"
               AND NOT value STREQUAL "ResultSize" AND NOT value STREQUAL "RESULT_SIZE")
                string(APPEND wrong "\n  ${file}: ${use}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(found LESS 6)
    message(FATAL_ERROR "found only ${found} result buffers in the docs and examples")
endif()
if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "result buffers of another size than ${size}:${wrong}")
endif()
