# The example output of the README's front page is what the sample command
# prints today: scripts/show_sample.sh, run with the built programs in a
# folder of the test's own, gives exactly the block under "What command (1)
# shows", and scripts/show_explain.sh the block under "What a conversion
# changes".
#
#   cmake -DROOT=<source tree> -DWRITE_SAMPLE=<program> -DSETCONVERT=<program>
#         -DWORK=<folder> -P DocsTest.cmake
cmake_minimum_required(VERSION 3.21)

# The block of the README's section `heading`, into `variable`.
function(shown_block heading variable)
    file(READ ${ROOT}/README.md readme)
    string(FIND "${readme}" "## ${heading}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "README.md has no section \"${heading}\"")
    endif()
    string(SUBSTRING "${readme}" ${at} -1 section)
    string(FIND "${section}" "```\n" open)
    math(EXPR start "${open} + 4")
    string(SUBSTRING "${section}" ${start} -1 rest)
    string(FIND "${rest}" "```" close)
    string(SUBSTRING "${rest}" 0 ${close} shown)
    set(${variable} "${shown}" PARENT_SCOPE)
endfunction()

# `script`'s output, run in WORK with the built programs, against the block
# of the section `heading`.
function(check_block script heading)
    execute_process(COMMAND bash ${ROOT}/scripts/${script} ${WRITE_SAMPLE} ${SETCONVERT}
                    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE printed
                    ERROR_VARIABLE errors)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "scripts/${script} failed (${rc}):\n${errors}")
    endif()
    shown_block("${heading}" shown)
    if(NOT shown STREQUAL printed)
        file(WRITE ${WORK}/printed.txt "${printed}")
        file(WRITE ${WORK}/shown.txt "${shown}")
        message(FATAL_ERROR "README.md shows under \"${heading}\" another output than "
                            "scripts/${script} prints; compare ${WORK}/shown.txt with "
                            "${WORK}/printed.txt:\n${printed}")
    endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
check_block(show_sample.sh "What command (1) shows")
check_block(show_explain.sh "What a conversion changes")
file(REMOVE_RECURSE ${WORK})
