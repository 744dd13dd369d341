# Runs panelhost explore and checks that it ends as an exploration must:
# every promise held (exit 0), or one broke (exit 1) with the first
# breaking sequence said and written as a scenario, which panelhost scenario
# then runs to the same place (PASS). Either way the summary is printed.
# Anything else (a crash, exit 2) fails.
#   cmake -DPROGRAM=panelhost -DREPLAY=DIR -DARGS=a;b;c -P explore_program.cmake
file(REMOVE_RECURSE ${REPLAY})
execute_process(COMMAND ${PROGRAM} explore ${ARGS} --replay ${REPLAY}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
set(all "${out}${err}")
set(problems "")
foreach(pattern "every sequence of up to 2 letters: 343 in [0-9.]+ s of wall time" "run +[0-9]+ \\([0-9]+ us each"
                "the same run as another +[0-9]+" "breaking a promise +[0-9]+"
                "random sequences of 50 letters, seed 3: [0-9]+ in")
  if(NOT all MATCHES "${pattern}")
    string(APPEND problems "the summary lacks: ${pattern}\n")
  endif()
endforeach()
if(status STREQUAL "0")
  if(NOT out MATCHES "Every promise held")
    string(APPEND problems "exit 0 without \"Every promise held\"\n")
  endif()
elseif(status STREQUAL "1")
  if(NOT err MATCHES "a promise broke: [^\n]*broken at [^\n]*\\(seed 3\\)")
    string(APPEND problems "exit 1 without the breach, its time and seed\n")
  endif()
  if(NOT err MATCHES "the first breaking sequence \\([a-z]+, [0-9]+ letters?\\): [^\n]+\n  as a scenario: ([^\n]*\\.scenario)")
    string(APPEND problems "a breach without its sequence and its scenario\n")
  else()
    set(replay "${CMAKE_MATCH_1}")
    execute_process(COMMAND ${PROGRAM} scenario ${replay}
      RESULT_VARIABLE replayed OUTPUT_VARIABLE replay_out ERROR_VARIABLE replay_err TIMEOUT 120)
    if(NOT replayed STREQUAL "0" OR NOT replay_out MATCHES "PASS")
      string(APPEND problems "the scenario ${replay} does not come where the sequence was (exit ${replayed}):\n${replay_out}${replay_err}\n")
    endif()
  endif()
else()
  string(APPEND problems "exit status ${status}\n")
endif()
if(problems)
  message(FATAL_ERROR "${problems}--- standard output ---\n${out}--- standard error ---\n${err}")
endif()
