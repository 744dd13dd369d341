// Where the program finds the plug-in: the --plugin path as given; else the
// plug-in beside the program (build/bin/panelhost finds build/lib/deckcue.so,
// an installed panelhost the deckcue.so in its own folder); else the path it
// was built at. Reads the file system only to see which files exist.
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

// The file name of the plug-in on this platform: "deckcue.so" or "deckcue.dll".
const char* pluginFileName();

// The places looked at, in order, for a program at `programPath` ("" when
// unknown) built with the plug-in at `builtPath`.
std::vector<std::string> pluginCandidates(const std::string& programPath, const std::string& builtPath);

// `given` when not empty (PluginNotFound when no such file), else the first
// candidate that exists. Throws PluginNotFound.
std::string locatePlugin(const std::string& given, const std::string& programPath, const std::string& builtPath);

// The running program's own path: /proc/self/exe where there is one (the
// module's file name on Windows), else `argv0` when it holds a folder, else "".
std::string runningProgramPath(const char* argv0);

}  // namespace panelhost::app

#endif
