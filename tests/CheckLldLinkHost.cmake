cmake_minimum_required(VERSION 3.21)
# Builds a host as Microsoft's toolchain does (clang for i686-pc-windows-msvc,
# lld-link at its x86 defaults, /SAFESEH among them, no C runtime) against
# the installed OrvaneSettingsFileConverter.lib alone, and runs it under Wine
# beside a copy of the installed DLL on a generated file. kernel32.lib for
# the three system functions it calls is made here with llvm-dlltool.
#   PREFIX CLANG LLD_LINK DLLTOOL OBJDUMP SOURCE EMULATOR INPUT
set(folder ${PREFIX}/../lld-link-host)
file(REMOVE_RECURSE ${folder})
file(MAKE_DIRECTORY ${folder})
file(COPY ${PREFIX}/OrvaneSettingsFileConverter.dll DESTINATION ${folder})
configure_file(${INPUT} ${folder}/tank.set COPYONLY)
file(WRITE ${folder}/kernel32.def
     "LIBRARY kernel32.dll\nEXPORTS\n    ExitProcess@4\n    GetStdHandle@4\n    WriteFile@20\n")

function(run what)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${folder}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
    endif()
    set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("making kernel32.lib" ${DLLTOOL} -m i386 -k -d kernel32.def -l kernel32.lib)
run("compiling the host" ${CLANG} --target=i686-pc-windows-msvc -O2 -ffreestanding
    -fno-stack-protector -I${PREFIX} -c ${SOURCE} -o host.obj)
run("linking the host with lld-link" ${LLD_LINK} /nologo /entry:start /subsystem:console
    /nodefaultlib /out:host.exe host.obj ${PREFIX}/OrvaneSettingsFileConverter.lib kernel32.lib)
run("reading the host's imports" ${OBJDUMP} -p host.exe)
if(NOT run_output MATCHES "DLL Name: OrvaneSettingsFileConverter\\.dll")
    message(FATAL_ERROR "the host does not import OrvaneSettingsFileConverter.dll")
endif()
run("the host linked by lld-link" ${EMULATOR} host.exe)
if(NOT run_output MATCHES "Succesfully converted to v2\\.17")
    message(FATAL_ERROR "the host linked by lld-link does not convert:\n${run_output}")
endif()
message(STATUS "${run_output}")
