# The example output of the README's front page is what the sample command
# prints today: scripts/show_sample.sh, run with the built programs in a
# folder of the test's own, gives exactly the block under "What command (1)
# shows", and scripts/show_explain.sh the block under "What a conversion
# changes".
#
#   cmake -DROOT=<source tree> -DWRITE_SAMPLE=<program> -DSETCONVERT=<program>
#         -DWORK=<folder> -P DocsTest.cmake
cmake_minimum_required(VERSION 3.21)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND bash ${ROOT}/scripts/show_sample.sh ${WRITE_SAMPLE} ${SETCONVERT}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE printed
                ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scripts/show_sample.sh failed (${rc}):\n${errors}")
endif()

file(READ ${ROOT}/README.md readme)
string(FIND "${readme}" "## What command (1) shows" heading)
if(heading EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"What command (1) shows\"")
endif()
string(SUBSTRING "${readme}" ${heading} -1 section)
string(FIND "${section}" "```\n" open)
math(EXPR start "${open} + 4")
string(SUBSTRING "${section}" ${start} -1 rest)
string(FIND "${rest}" "```" close)
string(SUBSTRING "${rest}" 0 ${close} shown)

if(NOT shown STREQUAL printed)
    file(WRITE ${WORK}/printed.txt "${printed}")
    file(WRITE ${WORK}/shown.txt "${shown}")
    message(FATAL_ERROR "README.md shows another output than the sample command prints; "
                        "compare ${WORK}/shown.txt with ${WORK}/printed.txt:\n${printed}")
endif()

# The same for the section "What a conversion changes" and
# scripts/show_explain.sh.
execute_process(COMMAND bash ${ROOT}/scripts/show_explain.sh ${WRITE_SAMPLE} ${SETCONVERT}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE explained
                ERROR_VARIABLE errors)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scripts/show_explain.sh failed (${rc}):\n${errors}")
endif()
string(FIND "${readme}" "## What a conversion changes" heading)
if(heading EQUAL -1)
    message(FATAL_ERROR "README.md has no section \"What a conversion changes\"")
endif()
string(SUBSTRING "${readme}" ${heading} -1 section)
string(FIND "${section}" "```\n" open)
math(EXPR start "${open} + 4")
string(SUBSTRING "${section}" ${start} -1 rest)
string(FIND "${rest}" "```" close)
string(SUBSTRING "${rest}" 0 ${close} shown)
if(NOT shown STREQUAL explained)
    file(WRITE ${WORK}/explained.txt "${explained}")
    file(WRITE ${WORK}/shown.txt "${shown}")
    message(FATAL_ERROR "README.md shows another explanation than setconvert --explain prints; "
                        "compare ${WORK}/shown.txt with ${WORK}/explained.txt")
endif()
file(REMOVE_RECURSE ${WORK})
