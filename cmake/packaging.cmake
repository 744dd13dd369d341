# Install layout, run paths and the Debian package (included by the top-level
# CMakeLists.txt after GNUInstallDirs).
#
#   bin/                        panelhost, hyperdeck-emulator
#   <libdir>/deckcue/           deckcue.so and the shared libraries it needs
#   share/deckcue/              example_facility/, scenarios/
#   share/man/man1, man5        the manual pages (docs/CMakeLists.txt)
#   share/doc/deckcue/          README.md, docs/, copyright, changelog.gz
#
# <libdir> is lib/<multiarch> for the /usr prefix on Debian, else lib. The
# plug-in goes in a folder of its own so that its stand-in libraries never
# sit among the system's. Everything finds everything else relative to
# itself, so the tree runs wherever it is installed, copied or unpacked.

set(DECKCUE_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/deckcue")
set(DECKCUE_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/deckcue")

# The plug-in's folder and the data folder as seen from bin/ (the programs
# compile these in to find their defaults, panelhost/app/CMakeLists.txt).
file(RELATIVE_PATH DECKCUE_BIN_TO_PLUGINDIR
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${DECKCUE_INSTALL_PLUGINDIR}")
file(RELATIVE_PATH DECKCUE_BIN_TO_DATADIR
  "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_PREFIX}/${DECKCUE_INSTALL_DATADIR}")

if(NOT WIN32)
  # Installed programs look in the plug-in's folder for the stand-in
  # libraries; the plug-in and the libraries beside it set $ORIGIN alone
  # (deckcue_origin_rpath). The build tree keeps its absolute run paths.
  set(CMAKE_INSTALL_RPATH "$ORIGIN/${DECKCUE_BIN_TO_PLUGINDIR}")
endif()

# For the plug-in and the libraries installed beside it.
function(deckcue_origin_rpath target)
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endfunction()

# cpack -G DEB in the build folder makes deckcue_VERSION_ARCH.deb.
macro(deckcue_package)
  if(NOT WIN32)
    set(CPACK_GENERATOR "DEB")
    set(CPACK_PACKAGE_NAME "deckcue")
    set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
    set(CPACK_PACKAGE_VENDOR "Deckcue developers")
    set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "Record-off-transmission automatic: the plug-in, its panel host and a deck emulator")
    set(CPACK_PACKAGE_DESCRIPTION
      "The Deckcue plug-in, the panelhost program that loads it and runs a simulated\n\
facility or a real deck (demo, scenario, run, soak, explore), the\n\
hyperdeck-emulator program, the example facility, the shipped scenarios and\n\
the manual pages.")
    set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
    set(CPACK_STRIP_FILES ON)
    set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Deckcue developers <deckcue@localhost>")
    set(CPACK_DEBIAN_PACKAGE_SECTION "video")
    # Run-time dependencies from what the binaries link (dpkg-shlibdeps, from
    # dpkg-dev); the plug-in's folder holds our own libraries, which the
    # package itself provides.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      "${CMAKE_BINARY_DIR}/_CPack_Packages/Linux/DEB/deckcue-${PROJECT_VERSION}-Linux${CPACK_PACKAGING_INSTALL_PREFIX}/${DECKCUE_INSTALL_PLUGINDIR}")
    # A package without its manual pages is refused, not made quietly.
    if(NOT DECKCUE_MANPAGES_BUILT)
      set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/refuse-package-without-manpages.cmake")
    endif()
    include(CPack)
  endif()
endmacro()
