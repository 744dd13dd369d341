// Where the program finds the plug-in and its default facility.
//
// The plug-in: the --plugin path as given; else the plug-in beside the
// program, in ../lib (build/bin/panelhost finds build/lib/deckcue.so) or in
// the installed layout's plug-in folder (bin/panelhost finds
// lib/<multiarch>/deckcue/deckcue.so); else the path it was built at.
// The facility: the installed layout's share/deckcue/example_facility beside
// the program, else the source tree's example facility it was built with.
// Both are found relative to the running program, so a copied or installed
// tree runs without the build tree. Reads the file system only to see which
// files exist.
#ifndef PANELHOST_APP_PLUGIN_LOCATION_H
#define PANELHOST_APP_PLUGIN_LOCATION_H

#include <stdexcept>
#include <string>
#include <vector>

namespace panelhost::app {

// No plug-in to be found; what() names every place looked at.
class PluginNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No default facility to be found; what() names every place looked at and
// says to give --facility.
class FacilityNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The installed layout, relative to the folder of the installed program:
// the plug-in's folder (with the libraries it needs) and the folder of the
// shared data (the example facility, the scenarios).
const char* installedPluginFolder();
const char* installedDataFolder();

// The file name of the plug-in on this platform: "deckcue.so" or "deckcue.dll".
const char* pluginFileName();

// The places looked at, in order, for a program at `programPath` ("" when
// unknown) built with the plug-in at `builtPath`.
std::vector<std::string> pluginCandidates(const std::string& programPath, const std::string& builtPath);

// `given` when not empty (PluginNotFound when no such file), else the first
// candidate that exists. Throws PluginNotFound.
std::string locatePlugin(const std::string& given, const std::string& programPath, const std::string& builtPath);

// The places looked at for the default facility, in order, for a program at
// `programPath` ("" when unknown) built beside the facility `builtDir`.
std::vector<std::string> facilityCandidates(const std::string& programPath, const std::string& builtDir);

// The first candidate that holds config/instances.xml. Throws FacilityNotFound.
std::string locateDefaultFacility(const std::string& programPath, const std::string& builtDir);

// The running program's own path: /proc/self/exe where there is one (the
// module's file name on Windows), else `argv0` when it holds a folder, else "".
std::string runningProgramPath(const char* argv0);

}  // namespace panelhost::app

#endif
