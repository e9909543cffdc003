cmake_minimum_required(VERSION 3.21)
# Formats the installed man page with every warning of groff on: it must
# format, and say nothing.
#   GROFF PAGE
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "SETCONVERT\\(1\\)")
    message(FATAL_ERROR "groff on ${PAGE}: ${rc}\n${err}")
endif()
# The Windows zip's setconvert.txt is the page formatted with register W set:
# it names the folders as Windows users know them, never Linux's.
execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
                        ${GROFF} -man -Tutf8 -ww -P-cbu -rW1 ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE windows ERROR_VARIABLE err)
execute_process(COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
                        ${GROFF} -man -Tutf8 -ww -P-cbu ${PAGE}
                OUTPUT_VARIABLE linux)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff -rW1 on ${PAGE}: ${rc}\n${err}")
endif()
foreach(text "%TEMP%\\setconvert" "WORK\\OrvaneSettingsFileConverter")
    string(FIND "${windows}" "${text}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the Windows text of ${PAGE} does not name ${text}")
    endif()
endforeach()
foreach(text "TMPDIR" "setconvert-uid" "OrvaneSettingsFileConverter-uid" "/tmp")
    string(FIND "${windows}" "${text}" at)
    if(NOT at LESS 0)
        message(FATAL_ERROR "the Windows text of ${PAGE} names ${text}")
    endif()
    string(FIND "${linux}" "${text}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the Linux text of ${PAGE} does not name ${text}")
    endif()
endforeach()
