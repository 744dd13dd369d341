#include "panelhost/app/command_line.h"

#include "panelhost/facility/deck_recorder.h"

namespace panelhost::app {

namespace {

using Detail = scenario::Timeline::Detail;

// "--name VALUE" or "--name=VALUE" at args[i]; advances i past the value.
bool optionValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value) {
    const std::string& arg = args[i];
    if (arg == name) {
        if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(name + " needs a value");
        value = args[++i];
        return true;
    }
    if (arg.rfind(name + "=", 0) == 0) {
        value = arg.substr(name.size() + 1);
        if (value.empty()) throw UsageError(name + " needs a value");
        return true;
    }
    return false;
}

Detail detailOf(const std::string& text) {
    if (text == "story") return Detail::story;
    if (text == "panel") return Detail::panel;
    if (text == "everything") return Detail::everything;
    throw UsageError("--detail is story, panel or everything, not " + text);
}

// "INSTANCE=HOST[:PORT]" of --hyperdeck, added to `decks`.
void addHyperdeck(const std::string& value, std::map<std::string, std::string>& decks) {
    const std::string usage = "--hyperdeck takes INSTANCE=HOST[:PORT], such as hyperdeck_1=10.0.0.5:9993";
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
        throw UsageError(usage + ", not " + value);
    }
    const std::string instance = value.substr(0, equals);
    const std::string address = value.substr(equals + 1);
    try {
        parseDeckAddress(address);
    } catch (const std::invalid_argument& error) {
        throw UsageError("--hyperdeck " + value + ": " + error.what());
    }
    if (!decks.emplace(instance, address).second) {
        throw UsageError("--hyperdeck names the instance " + instance + " twice");
    }
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty()) throw UsageError("say which mode: demo, scenario or run");
    const std::string& mode = args[0];
    if (mode == "help" || mode == "--help" || mode == "-h") {
        line.mode = CommandLine::Mode::help;
        return line;
    }
    if (mode == "demo") {
        line.mode = CommandLine::Mode::demo;
    } else if (mode == "scenario") {
        line.mode = CommandLine::Mode::scenario;
    } else if (mode == "run") {
        line.mode = CommandLine::Mode::run;
    } else {
        throw UsageError("unknown mode " + mode + " (demo, scenario, run or help)");
    }
    bool filesOnly = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            if (line.mode != CommandLine::Mode::scenario) throw UsageError("panelhost " + mode + " takes no file " + arg);
            line.files.push_back(arg);
        } else if (arg == "--") {
            filesOnly = true;
        } else if (optionValue(args, i, "--plugin", line.plugin) || optionValue(args, i, "--facility", line.facility)) {
        } else if (optionValue(args, i, "--detail", value)) {
            line.detail = detailOf(value);
            line.detailGiven = true;
        } else if (arg == "--verbose" || arg == "-v") {
            line.verbose = true;
        } else if (arg == "--keep") {
            line.keep = true;
        } else if (arg == "--copy" && line.mode == CommandLine::Mode::run) {
            line.copy = true;
        } else if (line.mode == CommandLine::Mode::run && optionValue(args, i, "--hyperdeck", value)) {
            addHyperdeck(value, line.hyperdecks);
        } else if (arg == "--help" || arg == "-h") {
            line.mode = CommandLine::Mode::help;
            return line;
        } else {
            throw UsageError("unknown option " + arg + " for panelhost " + mode);
        }
    }
    if (line.mode == CommandLine::Mode::scenario && line.files.empty()) {
        throw UsageError("panelhost scenario needs at least one scenario file");
    }
    if (line.detailGiven && line.mode == CommandLine::Mode::scenario) line.verbose = true;
    return line;
}

std::string usageText() {
    return "Usage:\n"
           "  panelhost demo [--plugin PATH] [--facility DIR] [--detail story|panel|everything] [--keep]\n"
           "      One transmission cycle of the automatic in virtual time, narrated, with the final panel.\n"
           "  panelhost scenario [--plugin PATH] [--facility DIR] [--verbose] [--detail D] [--keep] FILE...\n"
           "      Runs scenario files in virtual time; exit 0 when every expectation holds, 1 when one does\n"
           "      not, 2 when a file is malformed or the plug-in or facility cannot be used.\n"
           "  panelhost run [--plugin PATH] [--facility DIR] [--copy] [--hyperdeck INSTANCE=HOST[:PORT]]...\n"
           "      Real time, interactive: type commands (\"help\" lists them), watch the panel change.\n"
           "\n"
           "  --plugin PATH    the plug-in (default: deckcue.so beside the program, in ../lib, or as built)\n"
           "  --facility DIR   the facility folder: config/instances.xml, config/object_settings.xml,\n"
           "                   panels/status.velk_ui, logs/ (default: the example facility)\n"
           "  --verbose, -v    print each scenario run's timeline\n"
           "  --detail D       how much of the timeline: story (default), panel (every panel change too),\n"
           "                   everything (every command, revertive and timer tick)\n"
           "  --keep           keep the scratch copies of the facility that virtual-time runs work in\n"
           "  --copy           run: work in a scratch copy of --facility rather than in the folder itself\n"
           "  --hyperdeck INSTANCE=HOST[:PORT]\n"
           "                   run: the recorder instance INSTANCE (such as hyperdeck_1) is the real deck\n"
           "                   at HOST (port 9993 unless given), whatever the facility folder says of it;\n"
           "                   repeatable, one per recorder instance\n";
}

}  // namespace panelhost::app
