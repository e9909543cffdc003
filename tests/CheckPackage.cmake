cmake_minimum_required(VERSION 3.21)
# Installs the build into a fresh folder and checks what a host project gets:
# exactly the expected files, a C host that compiles and links against the
# installed header and (import) library alone, and the installed setconvert
# running from there.
#   BUILD_DIR PREFIX EXPECTED (;-list) C_COMPILER HOST_SOURCE INCLUDE_DIR LIB_DIR
#   TOOL (may be empty) EMULATOR (may be empty)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed")
endif()

file(GLOB_RECURSE installed RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT installed)
set(expected ${EXPECTED})
list(SORT expected)
message(STATUS "installed: ${installed}")
if(NOT installed STREQUAL expected)
    message(FATAL_ERROR "installed [${installed}], expected [${expected}]")
endif()

execute_process(
    COMMAND ${C_COMPILER} -std=c99 -DHOST_LINKED -I${PREFIX}/${INCLUDE_DIR} ${HOST_SOURCE}
            -L${PREFIX}/${LIB_DIR} -lOrvaneSettingsFileConverter -o ${PREFIX}/../package-host
    RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a host does not build against the installed files:\n${errors}")
endif()

if(TOOL)
    execute_process(COMMAND ${EMULATOR} ${PREFIX}/${TOOL} --version
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^v1\\.0\\.13\r?\n$")
        message(FATAL_ERROR "the installed ${TOOL} does not run: ${rc}\n${out}${errors}")
    endif()
endif()
