# Runs panelhost soak and checks that it ends as a soak must: every
# promise held (exit 0), or one broke (exit 1) with the breach said and,
# for a breach a scenario can replay, the replay written, which
# panelhost scenario then runs to the same place (PASS). Either way the
# summary is printed. Anything else (a crash, exit 2) fails.
#   cmake -DPROGRAM=panelhost -DREPLAY=DIR -DARGS=a;b;c -P soak_program.cmake
file(REMOVE_RECURSE ${REPLAY})
execute_process(COMMAND ${PROGRAM} soak ${ARGS} --replay ${REPLAY}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(all "${out}${err}")
set(problems "")
foreach(pattern "^panelhost soak: [0-9]+ facility hours? in virtual time of the facility [^\n]*example_facility,\n"
                "facility hours per wall second +[0-9]+\\.[0-9]+" "record commands +[0-9]+"
                "recordings confirmed +[0-9]+" "faults injected +[0-9]+"
                "promises checked +P1 to P5 for every automatic"
                "coverage +[0-9]+ s recordable on air, [0-9]+ s recorded" "heap in use ")
  if(NOT all MATCHES "${pattern}")
    string(APPEND problems "the summary lacks: ${pattern}\n")
  endif()
endforeach()
# Each fault undone is one injected before.
if(all MATCHES "faults injected +([0-9]+) \\(([0-9]+) of them undone")
  if(CMAKE_MATCH_2 GREATER CMAKE_MATCH_1)
    string(APPEND problems "more faults undone (${CMAKE_MATCH_2}) than injected (${CMAKE_MATCH_1})\n")
  endif()
else()
  string(APPEND problems "the summary lacks how many faults were undone\n")
endif()
if(status STREQUAL "0")
  if(NOT out MATCHES "Every promise held")
    string(APPEND problems "exit 0 without \"Every promise held\"\n")
  endif()
elseif(status STREQUAL "1")
  if(NOT err MATCHES "(promise|invariant) broken: [^\n]*broken at [^\n]*\\(seed [0-9]+\\)")
    string(APPEND problems "exit 1 without the breach, its time and seed\n")
  endif()
  if(NOT err MATCHES "memory stays flat")
    if(NOT err MATCHES "the run up to it, as a scenario: ([^\n]*\\.scenario)")
      string(APPEND problems "a breach without its replay\n")
    else()
      set(replay "${CMAKE_MATCH_1}")
      execute_process(COMMAND ${PROGRAM} scenario ${replay}
        RESULT_VARIABLE replayed OUTPUT_VARIABLE replay_out ERROR_VARIABLE replay_err TIMEOUT 120)
      if(NOT replayed STREQUAL "0" OR NOT replay_out MATCHES "PASS")
        string(APPEND problems "the replay ${replay} does not come where the soak was (exit ${replayed}):\n${replay_out}${replay_err}\n")
      endif()
    endif()
  endif()
else()
  string(APPEND problems "exit status ${status}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
