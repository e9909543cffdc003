cmake_minimum_required(VERSION 3.21)
# Formats the installed man page with every warning of groff on: it must
# format, and say nothing.
#   GROFF PAGE
execute_process(COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "" OR NOT out MATCHES "SETCONVERT\\(1\\)")
    message(FATAL_ERROR "groff on ${PAGE}: ${rc}\n${err}")
endif()
