# The include check passes on the source tree and fails, naming the file and
# the header, on copies of it into which an upward include is planted.
#
#   cmake -DSOURCE=<source tree> -DCHECK=<cmake/CheckIncludeLayers.cmake> -DWORK=<folder> -P IncludeLayersTest.cmake
function(run_check root expect_failure expected_text)
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(expect_failure)
        if(rc EQUAL 0)
            message(FATAL_ERROR "the check passed a tree in which ${expected_text}")
        endif()
        string(FIND "${err}" "${expected_text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "the check failed without naming ${expected_text}:\n${err}")
        endif()
    elseif(NOT rc EQUAL 0)
        message(FATAL_ERROR "the check fails on the source tree:\n${err}")
    endif()
endfunction()

run_check(${SOURCE} FALSE "")

# Each case: a file to plant (relative to the tree) and the line it gets.
set(cases
    "src/settingsfile/Planted.cpp|#include \"driver/WorkingFiles.h\"|src/settingsfile/Planted.cpp includes \"driver/WorkingFiles.h\""
    "src/log/Planted.h|  #  include \"settingsfile/SettingsFile.h\"|src/log/Planted.h includes \"settingsfile/SettingsFile.h\""
    "src/conversion/Planted.cpp|#include \"rulesets/ConverterMap.h\"|src/conversion/Planted.cpp includes \"rulesets/ConverterMap.h\""
    "src/driver/Planted.cpp|#include \"toolkit/CoreForTools.h\"|src/driver/Planted.cpp includes \"toolkit/CoreForTools.h\""
    "tools/setconvert/Planted.cpp|#include \"settingsfile/SettingsFile.h\"|tools/setconvert/Planted.cpp includes \"settingsfile/SettingsFile.h\""
    "tools/setconvert/Planted.h|#include \"driver/ConversionCall.h\"|tools/setconvert/Planted.h includes \"driver/ConversionCall.h\""
    "src/platform/Planted.cpp|#include \"platform/tools/PipedProcess.h\"|src/platform/Planted.cpp includes \"platform/tools/PipedProcess.h\""
    "src/driver/Planted.cpp|#include \"platform/tools/DurableFiles.h\"|src/driver/Planted.cpp includes \"platform/tools/DurableFiles.h\"")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 file)
    list(GET parts 1 line)
    list(GET parts 2 expected)
    # Only the folders the check reads, with one file each is enough: the
    # rules come from the folder names.
    set(tree ${WORK}/tree)
    file(REMOVE_RECURSE ${tree})
    foreach(folder platform log settingsfile conversion rulesets driver toolkit)
        file(WRITE ${tree}/src/${folder}/Own.h "#include \"${folder}/Other.h\"\n")
    endforeach()
    file(WRITE ${tree}/src/platform/tools/Own.h "#include \"platform/PathText.h\"\n")
    file(WRITE ${tree}/tools/setconvert/Own.cpp
         "#include \"CoreForTools.h\"\n#include \"platform/PathText.h\"\n"
         "#include \"platform/tools/Own.h\"\n")
    run_check(${tree} FALSE "")
    file(WRITE ${tree}/${file} "${line}\n")
    run_check(${tree} TRUE "${expected}")
endforeach()
file(REMOVE_RECURSE ${WORK}/tree)
