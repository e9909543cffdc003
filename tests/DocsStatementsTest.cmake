# Statements of the documents that the tree itself can hold:
# - each path of the tree that the front page names (in backticks, or as a
#   link) exists
#   (the header is in the tree as its template, include/*.h.in);
# - doc/architecture.md counts the layers that the include check knows;
# - the refusals of a settings file are listed in the order the reader checks
#   them (an unknown version, a wrong checksum, a file short of its block) in
#   every document that lists them;
# - the Windows README names every DLL that setconvert.exe and the DLL import
#   (IMPORTS, in lower case, separated by commas).
#
#   cmake -DROOT=<source tree> -DIMPORTS=... -P DocsStatementsTest.cmake
cmake_minimum_required(VERSION 3.21)
set(wrong "")

# The front page's paths.
file(READ ${ROOT}/README.md readme)
string(REGEX MATCHALL "`(include|src|doc|scripts|tools|examples|tests|cmake)/[^` ]+`" paths
       "${readme}")
string(REGEX MATCHALL "\\((doc|examples|tools|scripts)/[^)]+\\)" links "${readme}")
foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\((.*)\\)$" "`\\1`" link "${link}")
    list(APPEND paths "${link}")
endforeach()
list(LENGTH paths named)
if(named LESS 5)
    string(APPEND wrong "\n  README.md names only ${named} paths of the tree")
endif()
foreach(quoted IN LISTS paths)
    string(REPLACE "`" "" path "${quoted}")
    string(REGEX REPLACE "[.,:;)]+$" "" path "${path}")
    # The installed header, which the build makes from its template.
    if(path STREQUAL "include/OrvaneSettingsFileConverter.h")
        if(NOT readme MATCHES "`include/OrvaneSettingsFileConverter.h.in`")
            string(APPEND wrong "\n  README.md names the installed header without its template")
        endif()
        set(path "${path}.in")
    endif()
    if(path MATCHES "[*<]")
        continue()
    endif()
    if(NOT EXISTS ${ROOT}/${path})
        string(APPEND wrong "\n  README.md names ${path}, which the tree does not hold")
    endif()
endforeach()

# The layers.
file(READ ${ROOT}/cmake/CheckIncludeLayers.cmake check)
if(NOT check MATCHES "set\\(layers ([a-z ]+)\\)")
    message(FATAL_ERROR "cmake/CheckIncludeLayers.cmake lists no layers")
endif()
string(REPLACE " " ";" layers "${CMAKE_MATCH_1}")
list(LENGTH layers count)
set(words one two three four five six seven eight nine ten)
math(EXPR index "${count} - 1")
list(GET words ${index} word)
file(READ ${ROOT}/doc/architecture.md architecture)
if(NOT architecture MATCHES "The library is ${word} layers")
    string(APPEND wrong "\n  doc/architecture.md does not say \"The library is ${word} layers\"")
endif()
foreach(layer IN LISTS layers)
    if(NOT architecture MATCHES "`src/${layer}`")
        string(APPEND wrong "\n  doc/architecture.md has no row for src/${layer}")
    endif()
endforeach()

# The order of the refusals: where each document lists them (from its
# marker on), the three in the reader's order.
foreach(entry
        "doc/file-format.md|What the reader refuses|Version not supported|Wrong CRC|settings data incomplete"
        "doc/building-and-testing.md|in the order the|for an unknown version|for a wrong|shorter than its block"
        "tools/setconvert/setconvert.1|in the order in which the library checks|an unknown version|wrong\nchecksum|shorter than its settings")
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 marker)
    file(READ ${ROOT}/${file} text)
    string(FIND "${text}" "${marker}" start)
    if(start LESS 0)
        string(APPEND wrong "\n  ${file} no longer says \"${marker}\"")
        continue()
    endif()
    string(SUBSTRING "${text}" ${start} 1200 listed)
    set(last -1)
    foreach(i 2 3 4)
        list(GET parts ${i} refusal)
        string(FIND "${listed}" "${refusal}" at)
        if(at LESS 0 OR at LESS last)
            string(APPEND wrong "\n  ${file}: \"${refusal}\" is not where the reader checks it")
        endif()
        set(last ${at})
    endforeach()
endforeach()

# The Windows README's DLLs.
file(READ ${ROOT}/doc/README-WIN32.txt win32)
string(TOLOWER "${win32}" win32)
string(REPLACE "," ";" imports "${IMPORTS}")
foreach(dll IN LISTS imports)
    string(FIND "${win32}" "${dll}" at)
    if(at LESS 0)
        string(APPEND wrong "\n  doc/README-WIN32.txt does not name ${dll}")
    endif()
endforeach()

if(NOT wrong STREQUAL "")
    message(FATAL_ERROR "statements that do not hold:${wrong}")
endif()
