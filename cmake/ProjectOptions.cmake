# Warnings are errors on the project's own targets (not on GoogleTest).
function(orvane_target_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Werror)
endfunction()

# The Windows binaries carry their C++ runtime inside, so that they need no
# DLLs beside them: the product DLL imports only Windows system DLLs.
function(orvane_target_static_runtime target)
    if(WIN32)
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
endfunction()

# The shipped Linux binaries (the library and setconvert) carry the C++
# runtime inside too, its symbols local, so that loading them loads and
# relocates no libstdc++: most of what starting a small program that
# converts one file cost. ORVANE_STATIC_CXX_RUNTIME tells the code. The
# sanitizer build keeps the shared runtime that its own runtime needs.
function(orvane_target_own_cxx_runtime target)
    if(NOT WIN32 AND NOT ORVANE_SANITIZE)
        target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--as-needed -Wl,-O1)
        target_compile_definitions(${target} PRIVATE ORVANE_STATIC_CXX_RUNTIME)
    endif()
endfunction()

# Keeps the debug information and the symbol table of `target` in a file of
# its own beside it, <file>.debug, named in the binary by a debug link (gdb
# finds it there, or in a .debug folder beside the binary), so that the binary
# that is shipped carries neither; its exports stay. The debug file is
# installed into `destination`.
function(orvane_target_split_debug_info target destination)
    if(NOT CMAKE_OBJCOPY OR NOT CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Debug)$")
        return()
    endif()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
                $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_OBJCOPY} --strip-all
                --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
                $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Keeping the debug information of ${target} apart"
        VERBATIM)
    if(ORVANE_INSTALL)
        install(FILES $<TARGET_FILE:${target}>.debug DESTINATION ${destination})
    endif()
endfunction()
