cmake_minimum_required(VERSION 3.21)
# Links a C host against the installed OrvaneSettingsFileConverter.lib (the
# import library for Microsoft's linker, which MinGW's linker reads as well)
# and nothing else of the library, and runs it under Wine beside a copy of
# the installed DLL.
#   PREFIX C_COMPILER OBJDUMP SOURCE EMULATOR WORK INPUT OUTPUT
set(folder ${PREFIX}/../msvc-lib-host)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
file(COPY ${PREFIX}/OrvaneSettingsFileConverter.dll DESTINATION ${folder})
set(program ${folder}/msvc-lib-host.exe)
execute_process(COMMAND ${C_COMPILER} -std=c99 -static -I${PREFIX} ${SOURCE}
                        ${PREFIX}/OrvaneSettingsFileConverter.lib -o ${program}
                RESULT_VARIABLE rc ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "a host does not link against OrvaneSettingsFileConverter.lib:\n${errors}")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${program} OUTPUT_VARIABLE dump)
if(NOT dump MATCHES "DLL Name: OrvaneSettingsFileConverter\\.dll")
    message(FATAL_ERROR "the host does not import OrvaneSettingsFileConverter.dll")
endif()
execute_process(COMMAND ${EMULATOR} ${program} ${INPUT} ${OUTPUT}
                WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Succesfully converted to v")
    message(FATAL_ERROR "the host linked with the .lib does not convert: ${rc}\n${out}${err}")
endif()
message(STATUS "${out}")
