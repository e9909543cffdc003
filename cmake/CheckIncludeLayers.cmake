# Fails when a source file includes a header of a folder above its own.
#
#   cmake -DROOT=<source tree> -P CheckIncludeLayers.cmake
#
# The folders of src/ from the bottom up; each may include its own headers and
# those of the folders before it in the list. The tools (tools/) stand on the
# platform layer as the library does (headers of src/platform by that folder,
# and of src/platform/tools, what the platform does for the tools alone, which
# nothing of the library includes) and take the rest of the core through
# CoreForTools.h, found on their include path: no other folder of src/.
cmake_minimum_required(VERSION 3.25)

set(layers platform log settingsfile conversion rulesets driver toolkit)

if(NOT ROOT)
    message(FATAL_ERROR "CheckIncludeLayers: ROOT is not set")
endif()

set(violations "")
set(allowed "")
foreach(layer IN LISTS layers)
    list(APPEND allowed ${layer})
    file(GLOB_RECURSE sources ${ROOT}/src/${layer}/*.h ${ROOT}/src/${layer}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${include}")
            file(RELATIVE_PATH name ${ROOT} ${source})
            if(header MATCHES "^platform/tools/" AND NOT name MATCHES "^src/platform/tools/")
                list(APPEND violations "${name} includes \"${header}\" (what the platform does for the tools alone)")
            elseif(header MATCHES "^([^/]+)/")
                set(folder ${CMAKE_MATCH_1})
                if(NOT folder IN_LIST allowed)
                    list(JOIN allowed ", " may)
                    list(APPEND violations "${name} includes \"${header}\" (${layer} may include ${may})")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

file(GLOB_RECURSE tool_sources ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
foreach(source IN LISTS tool_sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" header "${include}")
        if(header MATCHES "/" AND NOT header MATCHES "^platform/(tools/)?[^/]+$")
            file(RELATIVE_PATH name ${ROOT} ${source})
            list(APPEND violations "${name} includes \"${header}\" (a tool includes the platform layer and CoreForTools.h of the core)")
        endif()
    endforeach()
endforeach()

if(violations)
    list(JOIN violations "\n  " text)
    message(FATAL_ERROR "A folder includes a folder above it:\n  ${text}")
endif()
