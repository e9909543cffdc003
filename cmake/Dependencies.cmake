# spdlog, fmt and nlohmann-json (the command-line tool's JSON output) come from
# Debian's packages. On Linux the packaged libraries are linked; the Windows
# build uses the same headers, header-only. The cross compiler must not see
# /usr/include (it would pick up glibc headers), so it gets a folder that holds
# only links to these libraries' headers.
if(WIN32)
    set(_orvane_third_party ${CMAKE_BINARY_DIR}/third_party/include)
    file(MAKE_DIRECTORY ${_orvane_third_party})
    foreach(_lib spdlog fmt nlohmann)
        if(NOT EXISTS /usr/include/${_lib})
            message(FATAL_ERROR "/usr/include/${_lib} is missing: run scripts/install-deps.sh")
        endif()
        file(CREATE_LINK /usr/include/${_lib} ${_orvane_third_party}/${_lib} SYMBOLIC)
    endforeach()
    add_library(orvane_spdlog INTERFACE)
    target_include_directories(orvane_spdlog SYSTEM INTERFACE ${_orvane_third_party})
    target_compile_definitions(orvane_spdlog INTERFACE FMT_HEADER_ONLY)
    add_library(orvane_json INTERFACE)
    target_include_directories(orvane_json SYSTEM INTERFACE ${_orvane_third_party})
else()
    find_package(spdlog 1.10 REQUIRED)
    add_library(orvane_spdlog INTERFACE)
    target_link_libraries(orvane_spdlog INTERFACE spdlog::spdlog)
    find_package(nlohmann_json 3 REQUIRED)
    add_library(orvane_json INTERFACE)
    target_link_libraries(orvane_json INTERFACE nlohmann_json::nlohmann_json)
endif()
