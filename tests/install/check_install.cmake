# cmake --install into PREFIX, then the installed tree must run on its own:
# panelhost demo and every shipped scenario from it, with the plug-in, the
# facility and every library taken from the tree and none from the build or
# source tree; hyperdeck-emulator --help; and the same once the tree is
# moved to another folder.
# DOCS names the documentation files (the manual pages, the README, ...)
# that must be installed, relative to the prefix and separated by '|'.
#   cmake -DBUILD_DIR= -DPREFIX= -DBIN= -DPLUGINDIR= -DDATADIR= -DDOCS= -P check_install.cmake
set(problems "")

# Runs a command in a folder outside both trees; appends what went wrong.
function(run_checked what)
  cmake_parse_arguments(R "" "EXIT" "COMMAND;MATCH" ${ARGN})
  execute_process(COMMAND ${R_COMMAND} WORKING_DIRECTORY ${work}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  set(all "${out}${err}")
  if(NOT "${status}" STREQUAL "${R_EXIT}")
    string(APPEND problems "${what}: exit status ${status}, expected ${R_EXIT}\n${all}\n")
  endif()
  foreach(pattern IN LISTS R_MATCH)
    if(NOT all MATCHES "${pattern}")
      string(APPEND problems "${what}: no match for ${pattern}\n${all}\n")
    endif()
  endforeach()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

# The installed tree at `root`, run and checked.
function(check_tree root)
  set(plugin ${root}/${PLUGINDIR}/deckcue.so)
  foreach(file ${root}/${BIN}/panelhost ${root}/${BIN}/hyperdeck-emulator ${plugin})
    if(NOT EXISTS ${file})
      string(APPEND problems "not installed: ${file}\n")
      continue()
    endif()
    # Every library found, and each of our own in the tree itself (not in
    # the build tree it was installed from).
    execute_process(COMMAND ldd ${file} OUTPUT_VARIABLE libraries ERROR_VARIABLE libraries)
    if(libraries MATCHES "not found")
      string(APPEND problems "${file}: a library not found:\n${libraries}\n")
    endif()
    string(REGEX MATCHALL "libvelk_[a-z]+\\.so => [^ \n]+" ours "${libraries}")
    foreach(line IN LISTS ours)
      string(REGEX REPLACE "^.* => " "" resolved "${line}")
      get_filename_component(resolved ${resolved} REALPATH)
      string(FIND "${resolved}" "${root}/" at)
      if(NOT at EQUAL 0)
        string(APPEND problems "${file}: ${line}, outside ${root}\n")
      endif()
    endforeach()
    if(file STREQUAL plugin AND NOT ours)
      string(APPEND problems "${file}: ldd shows none of our libraries:\n${libraries}\n")
    endif()
  endforeach()
  if(problems)
    set(problems "${problems}" PARENT_SCOPE)
    return()
  endif()
  run_checked("panelhost demo from ${root}" EXIT 0
    COMMAND ${root}/${BIN}/panelhost demo
    MATCH "the automatic of ${plugin}\n" "the facility ${root}/${DATADIR}/example_facility,"
          "The automatic did all the demo expects")
  file(GLOB scenarios ${root}/${DATADIR}/scenarios/*.scenario)
  if(NOT scenarios)
    string(APPEND problems "no scenarios in ${root}/${DATADIR}/scenarios\n")
  endif()
  run_checked("panelhost scenario from ${root}" EXIT 0 COMMAND ${root}/${BIN}/panelhost scenario ${scenarios})
  run_checked("hyperdeck-emulator --help from ${root}" EXIT 0
    COMMAND ${root}/${BIN}/hyperdeck-emulator --help MATCH "--port")
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${PREFIX} ${PREFIX}-moved ${PREFIX}-work)
set(work ${PREFIX}-work)
file(MAKE_DIRECTORY ${work})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

check_tree(${PREFIX})
string(REPLACE "|" ";" docs "${DOCS}")
foreach(doc IN LISTS docs)
  if(NOT EXISTS ${PREFIX}/${doc})
    string(APPEND problems "not installed: ${PREFIX}/${doc}\n")
  endif()
endforeach()
if(NOT problems)
  file(RENAME ${PREFIX} ${PREFIX}-moved)
  check_tree(${PREFIX}-moved)
endif()
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
file(REMOVE_RECURSE ${PREFIX}-moved ${PREFIX}-work)
