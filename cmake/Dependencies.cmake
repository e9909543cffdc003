# spdlog, fmt and nlohmann-json (the command-line tool's JSON output) come from
# Debian's packages, from their headers alone on both targets: compiled into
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
# spdlog's implementation is compiled once, in src/third_party/spdlog.cpp
# (SPDLOG_COMPILED_LIB), rather than in every file that logs, which would
# double the build's time; Debian's spdlog is configured for an external fmt,
# which FMT_HEADER_ONLY makes header-only.
add_library(orvane_spdlog STATIC ${PROJECT_SOURCE_DIR}/src/third_party/spdlog.cpp)
target_compile_definitions(orvane_spdlog PUBLIC SPDLOG_COMPILED_LIB FMT_HEADER_ONLY)
set_target_properties(orvane_spdlog PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
)
find_package(Threads REQUIRED)
target_link_libraries(orvane_spdlog PUBLIC Threads::Threads)
add_library(orvane_json INTERFACE)
if(WIN32)
    set(_orvane_third_party ${CMAKE_BINARY_DIR}/third_party/include)
    file(MAKE_DIRECTORY ${_orvane_third_party})
    foreach(_lib spdlog fmt nlohmann)
        file(CREATE_LINK /usr/include/${_lib} ${_orvane_third_party}/${_lib} SYMBOLIC)
    endforeach()
    target_include_directories(orvane_spdlog SYSTEM PUBLIC ${_orvane_third_party})
    target_include_directories(orvane_json SYSTEM INTERFACE ${_orvane_third_party})
endif()
