# Cross build for 32-bit Windows with Debian's mingw-w64, posix-threads
# variant (the win32-threads one has no std::thread). Everything links
# statically, so each file imports only the system's own DLLs, and the
# executables run under wine, which CTest and test discovery use through
# CMAKE_CROSSCOMPILING_EMULATOR.
#
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/i686-w64-mingw32.cmake \
#         -DDECKCUE_PUGIXML_SOURCE_DIR=build-win/pugixml-1.13
#
# scripts/test-windows.sh does all of it, installing what is missing.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DECKCUE_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${DECKCUE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DECKCUE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DECKCUE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${DECKCUE_MINGW_TRIPLET}-ar CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${DECKCUE_MINGW_TRIPLET}-ranlib CACHE FILEPATH "archive indexer")
set(CMAKE_OBJCOPY ${DECKCUE_MINGW_TRIPLET}-objcopy CACHE FILEPATH "object copier")
set(CMAKE_OBJDUMP ${DECKCUE_MINGW_TRIPLET}-objdump CACHE FILEPATH "object dumper")

# Libraries and headers come from the cross sysroot only, programs from the
# build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DECKCUE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No libstdc++, libgcc or libwinpthread DLLs to ship beside the files.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs, and test discovery at build time, run under wine. The
# caller sets WINEPREFIX (scripts/test-windows.sh puts it in the build folder).
find_program(DECKCUE_WINE NAMES wine)
if(DECKCUE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DECKCUE_WINE})
endif()
