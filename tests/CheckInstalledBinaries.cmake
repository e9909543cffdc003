cmake_minimum_required(VERSION 3.21)
# Checks the installed binaries (BINARIES, a ;-list relative to PREFIX): each
# is smaller than LIMIT bytes, carries no debug section, and has its debug
# file in DEBUG_DIR (relative to the binary's folder). With READELF and
# SONAME, the shared library FILE names SONAME, which the development link
# leads to.
#   PREFIX BINARIES LIMIT OBJDUMP DEBUG_DIR [READELF SONAME LIBRARY LINK]
foreach(binary IN LISTS BINARIES)
    set(path ${PREFIX}/${binary})
    file(SIZE ${path} size)
    message(STATUS "${binary}: ${size} bytes")
    if(NOT size LESS LIMIT)
        message(FATAL_ERROR "${binary} has ${size} bytes, the bound is ${LIMIT}")
    endif()
    execute_process(COMMAND ${OBJDUMP} -h ${path} OUTPUT_VARIABLE sections RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "objdump failed on ${binary}")
    endif()
    # .gnu_debuglink only names the debug file.
    if(sections MATCHES "[ \t]\\.(z)?debug_[a-z_]+")
        message(FATAL_ERROR "${binary} carries debug sections:\n${sections}")
    endif()
    if(NOT sections MATCHES "\\.gnu_debuglink")
        message(FATAL_ERROR "${binary} has no debug link")
    endif()
    get_filename_component(folder ${path} DIRECTORY)
    get_filename_component(name ${path} NAME)
    if(NOT EXISTS ${folder}/${DEBUG_DIR}/${name}.debug)
        message(FATAL_ERROR "the debug file ${DEBUG_DIR}/${name}.debug of ${binary} is missing")
    endif()
endforeach()

if(READELF)
    execute_process(COMMAND ${READELF} -d ${PREFIX}/${LIBRARY} OUTPUT_VARIABLE dynamic)
    string(REGEX MATCH "Library soname: \\[[^]]*\\]" soname_line "${dynamic}")
    message(STATUS "${LIBRARY}: ${soname_line}")
    if(NOT soname_line STREQUAL "Library soname: [${SONAME}]")
        message(FATAL_ERROR "${LIBRARY} has [${soname_line}], expected ${SONAME}")
    endif()
    get_filename_component(folder ${PREFIX}/${LIBRARY} DIRECTORY)
    file(REAL_PATH ${folder}/${LINK} linked)
    file(REAL_PATH ${PREFIX}/${LIBRARY} real)
    if(NOT IS_SYMLINK ${folder}/${LINK} OR NOT IS_SYMLINK ${folder}/${SONAME}
       OR NOT linked STREQUAL real)
        message(FATAL_ERROR "${LINK} does not lead through ${SONAME} to ${LIBRARY}")
    endif()
endif()
