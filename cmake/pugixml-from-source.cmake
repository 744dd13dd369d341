# pugixml compiled here from the source that scripts/pugixml-source.sh
# unpacks into the build folder, as the target pugixml::pugixml that
# find_package gives on Linux: for the Windows cross build (Debian packages
# the library for Linux only) and the fuzz build (instrumented like our own
# code, so that coverage goes on inside the parser).
# DECKCUE_PUGIXML_LIBRARY_TYPE: STATIC (the default) or SHARED.
if(NOT DECKCUE_PUGIXML_SOURCE_DIR)
  file(GLOB deckcue_pugixml_found LIST_DIRECTORIES true ${CMAKE_BINARY_DIR}/pugixml-*)
  foreach(candidate ${deckcue_pugixml_found})
    if(EXISTS ${candidate}/src/pugixml.cpp)
      set(DECKCUE_PUGIXML_SOURCE_DIR ${candidate})
      break()
    endif()
  endforeach()
endif()
set(DECKCUE_PUGIXML_SOURCE_DIR "${DECKCUE_PUGIXML_SOURCE_DIR}" CACHE PATH
    "pugixml's unpacked source (scripts/pugixml-source.sh puts it in the build folder)")
if(NOT EXISTS "${DECKCUE_PUGIXML_SOURCE_DIR}/src/pugixml.cpp")
  message(FATAL_ERROR "No pugixml source at '${DECKCUE_PUGIXML_SOURCE_DIR}': run "
                      "scripts/pugixml-source.sh ${CMAKE_BINARY_DIR}, or set DECKCUE_PUGIXML_SOURCE_DIR")
endif()
if(NOT DECKCUE_PUGIXML_LIBRARY_TYPE)
  set(DECKCUE_PUGIXML_LIBRARY_TYPE STATIC)
endif()
add_library(deckcue_pugixml ${DECKCUE_PUGIXML_LIBRARY_TYPE} ${DECKCUE_PUGIXML_SOURCE_DIR}/src/pugixml.cpp)
target_include_directories(deckcue_pugixml SYSTEM PUBLIC ${DECKCUE_PUGIXML_SOURCE_DIR}/src)
add_library(pugixml::pugixml ALIAS deckcue_pugixml)
