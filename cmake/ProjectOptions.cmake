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
