# libxlsxwriter, with which setconvert writes its .xlsx reports, as the target
# orvane_xlsxwriter.
#
# Linux: Debian's libxlsxwriter-dev, found with pkg-config, for its headers:
# the program loads the shared library libxlsxwriter.so.4 (Debian's
# libxlsxwriter4, which Debian's package of setconvert depends on) when it
# writes its first workbook, through src/third_party/xlsxwriter_loader.c.
#
# Windows: compiled here from Debian's source package, which
# scripts/xlsxwriter_source.sh fetches into build/deps/libxlsxwriter, as a
# static library with its own minizip and MD5, its temporary files made by
# src/third_party/xlsxwriter_temporary_file.c, and linked with the static zlib
# of libz-mingw-w64-dev: setconvert.exe imports no DLL for it.
if(NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ORVANE_XLSXWRITER REQUIRED xlsxwriter)
    add_library(orvane_xlsxwriter STATIC ${PROJECT_SOURCE_DIR}/src/third_party/xlsxwriter_loader.c)
    target_include_directories(orvane_xlsxwriter SYSTEM PUBLIC ${ORVANE_XLSXWRITER_INCLUDE_DIRS})
    target_include_directories(orvane_xlsxwriter PUBLIC ${PROJECT_SOURCE_DIR}/src/third_party)
    find_package(Threads REQUIRED)
    target_link_libraries(orvane_xlsxwriter PRIVATE ${CMAKE_DL_LIBS} Threads::Threads)
    return()
endif()

set(ORVANE_XLSXWRITER_SOURCE ${PROJECT_SOURCE_DIR}/build/deps/libxlsxwriter CACHE PATH
    "Debian's source of libxlsxwriter, unpacked (scripts/xlsxwriter_source.sh)")
set(_lxw ${ORVANE_XLSXWRITER_SOURCE})
if(NOT EXISTS ${_lxw}/include/xlsxwriter.h)
    message(FATAL_ERROR "${_lxw} holds no source of libxlsxwriter: "
                        "run scripts/xlsxwriter_source.sh")
endif()
set(_zlib /usr/i686-w64-mingw32/lib/libz.a)
if(NOT EXISTS ${_zlib})
    message(FATAL_ERROR "${_zlib} is missing: run scripts/install-deps.sh")
endif()
file(GLOB _lxw_sources ${_lxw}/src/*.c)
add_library(orvane_xlsxwriter STATIC
    ${_lxw_sources}
    ${_lxw}/third_party/minizip/ioapi.c
    ${_lxw}/third_party/minizip/zip.c
    ${_lxw}/third_party/minizip/iowin32.c
    ${PROJECT_SOURCE_DIR}/src/third_party/xlsxwriter_temporary_file.c
    ${_lxw}/third_party/md5/md5.c
)
# As its own build for MinGW: 32-bit file offsets in minizip, no encryption.
target_compile_definitions(orvane_xlsxwriter PRIVATE USE_FILE32API NOCRYPT NOUNCRYPT)
target_compile_options(orvane_xlsxwriter PRIVATE -w)
target_include_directories(orvane_xlsxwriter SYSTEM PUBLIC ${_lxw}/include)
target_include_directories(orvane_xlsxwriter PUBLIC ${PROJECT_SOURCE_DIR}/src/third_party)
target_include_directories(orvane_xlsxwriter PRIVATE ${_lxw}/include/xlsxwriter)
target_link_libraries(orvane_xlsxwriter PUBLIC ${_zlib})
