# Runs a command and checks its exit status and what it printed.
#   cmake -DCOMMAND=a;b;c -DEXIT=N [-DINPUT=FILE] [-DMATCH=re1;re2] [-DNO_MATCH=re] -P check_output.cmake
# Every MATCH must be found in standard output and error together; NO_MATCH
# must not.
if(NOT INPUT)
  set(INPUT /dev/null)
endif()
execute_process(COMMAND ${COMMAND}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  INPUT_FILE ${INPUT}
  TIMEOUT 60)
set(all "${out}${err}")
set(problems "")
if(NOT "${status}" STREQUAL "${EXIT}")
  string(APPEND problems "exit status ${status}, expected ${EXIT}\n")
endif()
foreach(pattern IN LISTS MATCH)
  if(NOT all MATCHES "${pattern}")
    string(APPEND problems "no match for: ${pattern}\n")
  endif()
endforeach()
foreach(pattern IN LISTS NO_MATCH)
  if(all MATCHES "${pattern}")
    string(APPEND problems "unexpected match for: ${pattern}\n")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${problems}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
