# Makes the POD source of tarvio-cli's manual page: the hand-written frame
# with the program's own --help-all text as one verbatim block, so the page
# never disagrees with the program.
#   cmake -DCLI=path/to/tarvio-cli -DIN=tarvio-cli.1.pod.in -DOUT=tarvio-cli.1.pod -P CliPod.cmake
execute_process(COMMAND ${CLI} --help-all OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${CLI} --help-all failed: ${result}")
endif()
# A verbatim paragraph in POD is a run of indented lines; empty lines stay
# empty and separate verbatim paragraphs.
string(REGEX REPLACE "\n([^\n])" "\n    \\1" help "${help}")
file(READ ${IN} frame)
string(REPLACE "@COMMANDS@" "    ${help}" page "${frame}")
file(WRITE ${OUT} "${page}")
