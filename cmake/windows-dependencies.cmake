# What the Windows cross build takes from outside the tree, built here with
# the cross compiler: pugixml from the source that scripts/install-windows-deps.sh
# unpacks into the build folder (cmake/pugixml-from-source.cmake),
# GoogleTest from the source Debian ships with libgtest-dev, and standalone
# Asio's headers (libasio-dev), which that script links into the build folder.

# pugixml, as the target pugixml::pugixml that find_package gives on Linux.
include(${CMAKE_CURRENT_LIST_DIR}/pugixml-from-source.cmake)

# Asio, for the deck driver in panelhost.exe: ASIO_INCLUDE_DIR is what the
# targets that use it look for (a find_path that, with the cross sysroot
# only, would find nothing).
set(ASIO_INCLUDE_DIR ${CMAKE_BINARY_DIR}/asio-include CACHE PATH
    "Standalone Asio's headers (scripts/install-windows-deps.sh links them into the build folder)")
if(NOT EXISTS "${ASIO_INCLUDE_DIR}/asio.hpp")
  message(FATAL_ERROR "No asio.hpp in '${ASIO_INCLUDE_DIR}': run scripts/install-windows-deps.sh ${CMAKE_BINARY_DIR}, "
                      "or set ASIO_INCLUDE_DIR")
endif()

# GoogleTest, as the targets GTest::gtest and GTest::gtest_main.
if(DECKCUE_BUILD_TESTS)
  set(DECKCUE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source (libgtest-dev)")
  if(NOT EXISTS "${DECKCUE_GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt")
    message(FATAL_ERROR "No GoogleTest source at '${DECKCUE_GOOGLETEST_SOURCE_DIR}': install libgtest-dev")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DECKCUE_GOOGLETEST_SOURCE_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(part gtest gtest_main)
    if(NOT TARGET GTest::${part})
      add_library(GTest::${part} ALIAS ${part})
    endif()
  endforeach()
endif()
