# spdlog, fmt and nlohmann-json (the command-line tool's JSON output) come from
# Debian's packages and are used header-only on both targets: compiled into
# the library with hidden symbols, so that the shared library carries its own
# logger registry, and a host's own spdlog (its loggers, its level) neither
# breaks nor silences a call. The cross compiler must not see /usr/include (it
# would pick up glibc headers), so it gets a folder that holds only links to
# these libraries' headers.
foreach(_lib spdlog fmt nlohmann)
    if(NOT EXISTS /usr/include/${_lib})
        message(FATAL_ERROR "/usr/include/${_lib} is missing: run scripts/install-deps.sh")
    endif()
endforeach()
add_library(orvane_spdlog INTERFACE)
# spdlog is header-only when SPDLOG_COMPILED_LIB is not defined; Debian's
# spdlog is configured for an external fmt, which FMT_HEADER_ONLY makes
# header-only as well.
target_compile_definitions(orvane_spdlog INTERFACE FMT_HEADER_ONLY)
add_library(orvane_json INTERFACE)
if(WIN32)
    set(_orvane_third_party ${CMAKE_BINARY_DIR}/third_party/include)
    file(MAKE_DIRECTORY ${_orvane_third_party})
    foreach(_lib spdlog fmt nlohmann)
        file(CREATE_LINK /usr/include/${_lib} ${_orvane_third_party}/${_lib} SYMBOLIC)
    endforeach()
    target_include_directories(orvane_spdlog SYSTEM INTERFACE ${_orvane_third_party})
    target_include_directories(orvane_json SYSTEM INTERFACE ${_orvane_third_party})
endif()
