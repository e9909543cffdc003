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
