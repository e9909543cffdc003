# Every target of the build, GoogleTest and the test programs included, with
# AddressSanitizer (leak detection included) and UndefinedBehaviorSanitizer.
# Any report ends the program with a failure, so that a test that provokes one
# fails. For the tests only: the shipped binaries are built without.
if(WIN32)
    message(FATAL_ERROR "ORVANE_SANITIZE: the sanitizers are for the Linux build")
endif()

set(orvane_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
                           -fno-omit-frame-pointer)
add_compile_options(${orvane_sanitizer_flags})
add_link_options(${orvane_sanitizer_flags})
# The shared library is linked with -Wl,--no-undefined: the sanitizer runtime
# must be a library it links against, not symbols left for the program. GCC
# links its runtimes shared by default; clang needs to be told.
# The runtime's folder is not on the loader's path: the programs carry it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} --print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE orvane_asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(orvane_asan_runtime_dir ${orvane_asan_runtime} DIRECTORY)
    set(ORVANE_ASAN_RUNTIME ${orvane_asan_runtime})  # for the fuzz targets
    add_link_options(-shared-libasan -Wl,-rpath,${orvane_asan_runtime_dir})
endif()
# Bounds and precondition checks in the C++ library's containers.
add_compile_definitions(_GLIBCXX_ASSERTIONS)

