cmake_minimum_required(VERSION 3.21)
# Checks the product library: exactly one exported symbol,
# OrvaneSettingsFileConverter_convert, and for the Windows DLL imports of
# KERNEL32.dll and msvcrt.dll alone, as the README promises (no libgcc_s,
# libstdc++ or libwinpthread, which a host machine does not have, and no
# other system DLL: advapi32.dll is loaded from the system folder when it is
# first needed); on Linux, unless built with the sanitizers, the C library
# alone (the C++ runtime is linked in).
set(expected_export OrvaneSettingsFileConverter_convert)
set(system_dlls kernel32.dll msvcrt.dll)

# The output of `objdump FLAG` on the library.
function(dump_library flag out)
    execute_process(COMMAND ${OBJDUMP} ${flag} ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "objdump ${flag} failed on ${LIBRARY}")
    endif()
    set(${out} "${dump}" PARENT_SCOPE)
endfunction()

# The names that follow `label` (a regular expression) on lines of `dump`:
# the DLLs a DLL imports and exports, the libraries an ELF file needs.
function(names_after label dump out)
    string(REGEX MATCHALL "${label}[^\n]+" lines "${dump}")
    set(names "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^${label}" "" name "${line}")
        string(STRIP "${name}" name)
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

if(WINDOWS)
    dump_library(-p dump)
    names_after("DLL Name: " "${dump}" dlls)
    foreach(dll IN LISTS dlls)
        string(TOLOWER "${dll}" dll_lower)
        message(STATUS "imports ${dll}")
        if(NOT dll_lower IN_LIST system_dlls)
            message(FATAL_ERROR "${LIBRARY} imports ${dll}, beside KERNEL32.dll and msvcrt.dll")
        endif()
    endforeach()
    string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" table "${dump}")
    names_after("\\] " "${CMAKE_MATCH_1}" exports)
else()
    if(SELF_CONTAINED)
        dump_library(-p headers)
        names_after("NEEDED +" "${headers}" needed_libraries)
        foreach(needed IN LISTS needed_libraries)
            message(STATUS "needs ${needed}")
            if(NOT needed MATCHES "^(libc|libm|libpthread|libdl|ld-linux[-a-z0-9_]*)\\.so")
                message(FATAL_ERROR "${LIBRARY} needs ${needed}, beside the C library")
            endif()
        endforeach()
    endif()
    dump_library(-T dump)
    string(REGEX MATCHALL "\n[0-9a-f]+ g [^\n]+" defined "${dump}")
    set(exports "")
    foreach(line IN LISTS defined)
        if(line MATCHES "\\*UND\\*")
            continue()
        endif()
        string(REGEX MATCH "[^ \t]+$" name "${line}")
        list(APPEND exports "${name}")
    endforeach()
endif()

message(STATUS "exports: ${exports}")
if(NOT exports STREQUAL expected_export)
    message(FATAL_ERROR "${LIBRARY} exports [${exports}], expected [${expected_export}] alone")
endif()
