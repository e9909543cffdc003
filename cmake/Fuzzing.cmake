# ORVANE_BUILD_FUZZERS: the fuzz targets under tests/fuzz, on by default when
# the compiler links libFuzzer (clang with its runtime, on Linux). Everything
# of the build is then compiled with libFuzzer's coverage instrumentation, the
# shared library included, so that the targets see the paths their inputs
# take through it.
include(CheckCXXSourceCompiles)
set(orvane_libfuzzer_probe [=[
#include <cstddef>
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
]=])
if(NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
    check_cxx_source_compiles("${orvane_libfuzzer_probe}" ORVANE_HAVE_LIBFUZZER)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
else()
    set(ORVANE_HAVE_LIBFUZZER OFF)
endif()

option(ORVANE_BUILD_FUZZERS "Build the fuzz targets (clang with libFuzzer)" ${ORVANE_HAVE_LIBFUZZER})
if(ORVANE_BUILD_FUZZERS)
    if(NOT ORVANE_HAVE_LIBFUZZER)
        message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs a compiler that links libFuzzer (clang)")
    endif()
    if(NOT ORVANE_BUILD_TESTS)
        message(FATAL_ERROR "ORVANE_BUILD_FUZZERS needs ORVANE_BUILD_TESTS")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
