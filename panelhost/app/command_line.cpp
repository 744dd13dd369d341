#include "panelhost/app/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <memory>
#include <optional>

#include "panelhost/app/nearest_name.h"
#include "panelhost/app/usage_line.h"
#include "panelhost/facility/network_deck.h"

#ifndef PANELHOST_VERSION
#define PANELHOST_VERSION "unknown"
#endif

namespace panelhost::app {

namespace {

using Detail = scenario::Timeline::Detail;
using Mode = CommandLine::Mode;

const char* const exitStatuses =
    "Exit status: 0 done (every expectation held), 1 an expectation did not hold or a step could not be\n"
    "carried out, 2 bad usage or unusable input (a malformed scenario, a plug-in or facility that cannot\n"
    "be used); 130 after Ctrl-C (SIGINT), 143 after SIGTERM, each after the automatic is destroyed and\n"
    "the scratch copies are removed. A reader of the output that leaves (panelhost demo | head) ends the\n"
    "run the same way, with the status of what ran until then.";

const char* const exploreExitStatuses =
    "Exit status: 0 every promise held in every sequence, 1 a sequence broke one (the first breaking sequence\n"
    "of each promise is printed, with the path of the scenario that replays it) or a step could not be carried\n"
    "out, 2 bad usage or a plug-in or facility that cannot be used; 130 after Ctrl-C (SIGINT), 143 after\n"
    "SIGTERM, each after the runs under way are ended and the scratch copies removed.";

const char* const soakExitStatuses =
    "Exit status: 0 every promise held, 1 a promise broke (the breach is printed, with the path of the\n"
    "scenario that replays the run up to it) or a step could not be carried out, 2 bad usage or a plug-in or\n"
    "facility that cannot be used; 130 after Ctrl-C (SIGINT), 143 after SIGTERM, each after the automatics\n"
    "are destroyed and the scratch copies removed.";

// ", did you mean NAME?" when one of `names` is near `typed`, else "".
std::string suggestion(const std::string& typed, const std::vector<std::string>& names) {
    const std::optional<std::string> near = nearestName(typed, names);
    return near ? ", did you mean " + *near + "?" : "";
}

Detail detailOf(const std::string& text) {
    if (text == "story") return Detail::story;
    if (text == "panel") return Detail::panel;
    if (text == "everything") return Detail::everything;
    throw UsageError("--detail is story, panel or everything, not " + text +
                     suggestion(text, {"story", "panel", "everything"}));
}

// "INSTANCE=HOST[:PORT][,enable-remote]" of --hyperdeck, added to the line.
void addHyperdeck(const std::string& value, CommandLine& line) {
    const std::string usage =
        "--hyperdeck takes INSTANCE=HOST[:PORT][,enable-remote], such as hyperdeck_1=10.0.0.5:9993";
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == value.size()) {
        throw UsageError(usage + ", not " + value);
    }
    const std::string instance = value.substr(0, equals);
    std::string address = value.substr(equals + 1);
    bool enableRemote = false;
    if (const std::size_t comma = address.find(','); comma != std::string::npos) {
        if (address.substr(comma + 1) != "enable-remote") throw UsageError(usage + ", not " + value);
        enableRemote = true;
        address.resize(comma);
    }
    try {
        parseDeckAddress(address);
    } catch (const std::invalid_argument& error) {
        throw UsageError("--hyperdeck " + value + ": " + error.what());
    }
    if (!line.hyperdecks.emplace(instance, address).second) {
        throw UsageError("--hyperdeck names the instance " + instance + " twice");
    }
    if (enableRemote) line.decksEnablingRemote.insert(instance);
}

}  // namespace

CommandLine::WebAddress parseWebAddress(const std::string& text) {
    const std::string usage = "--web takes [ADDR:]PORT, such as 8080 or 0.0.0.0:8080, not " + text;
    CommandLine::WebAddress address;
    address.host = "127.0.0.1";
    std::string port = text;
    const std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        std::string host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        } else if (host.find(':') != std::string::npos) {
            throw UsageError(usage + " (an IPv6 address goes in brackets)");
        }
        if (host.empty()) throw UsageError(usage);
        address.host = host;
    }
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(port) > 65535) {
        throw UsageError(usage + " (the port is 0 to 65535; 0 takes a free one)");
    }
    address.port = std::stoi(port);
    return address;
}

namespace {

// What the options say, before it is checked and turned into a CommandLine.
// An option that may stand before the mode and after it has one CLI11
// option at each place, bound to the same value here.
struct Given {
    std::string plugin;
    std::string facility;
    std::string detail;
    std::vector<std::string> hyperdecks;
    std::vector<std::string> files;
    std::string helpTopic;
    std::string timeline;
    std::string web;
    std::string replay;
    double hours = 24;
    std::string seed = "1";
    int automatics = 1;
    int length = 5;
    double seconds = 0;
    int randomLength = 50;
    int workers = 2;
    bool verbose = false;
    bool keep = false;
    bool copy = false;
    bool stay = false;
};

class Parser {
public:
    Parser() : app_("Runs the Deckcue plug-in against a simulated facility.", "panelhost") {
        app_.set_version_flag("--version", std::string("panelhost ") + PANELHOST_VERSION, "Print the version and exit");
        app_.require_subcommand(0, 1);
        app_.allow_extras();
        // Options are always "--name", on Windows too: there "/x" would
        // otherwise read as an option, and a path given as "/tmp/a.scenario"
        // (as under wine) as an unknown one. Inherited by the modes below.
        app_.allow_windows_style_options(false);
        app_.footer(std::string("A mode's own options (panelhost help MODE lists them) may stand before the mode too.\n\n") +
                    exitStatuses);
        app_.get_formatter()->label("SUBCOMMAND", "MODE");
        addShared(app_, "(before or after the mode) ");

        demo_ = app_.add_subcommand("demo", "One transmission cycle of the automatic in virtual time, narrated, "
                                            "with the final panel");
        addShared(*demo_, "");
        addDetail(*demo_);
        addTimeline(*demo_, "");

        scenario_ = app_.add_subcommand("scenario", "Runs scenario files in virtual time and checks their "
                                                    "expectations");
        addShared(*scenario_, "");
        addDetail(*scenario_);
        addVerbose(*scenario_, "Print each scenario run's timeline, with ok or FAILED beside each expectation");
        addTimeline(*scenario_, "; several files make one picture, a section per run titled by its file");
        scenario_->add_option("FILE", given_.files,
                              "Scenario files, or folders of them (every .scenario file directly in one), each read "
                              "before any runs ('--' before a name that starts with '-')");

        run_ = app_.add_subcommand("run", "Real time, interactive: type commands (\"help\" lists them), watch the "
                                          "panel change");
        addShared(*run_, "");
        addDetail(*run_);
        addVerbose(*run_, "Show every panel write, not only the changes");
        run_->add_flag("--copy", given_.copy, "Work in a scratch copy of --facility rather than in the folder itself");
        run_->add_flag("--stay", given_.stay, "Keep running after the end of the input, until quit or a signal");
        run_->add_option("--hyperdeck", given_.hyperdecks,
                         "The recorder instance INSTANCE (such as hyperdeck_1) is the real deck at HOST (port "
                         "9993 unless given), whatever the facility folder says of it; once per recorder instance. "
                         "With ,enable-remote the deck's remote control is switched on at every connect (off by "
                         "default: whoever switched it off at the deck decides, and the automatic reports it)")
            ->type_name("INSTANCE=HOST[:PORT][,enable-remote]")
            ->allow_extra_args(false);
        run_->add_option("--web", given_.web,
                         "Serve the status panels as a web page at ADDR:PORT (ADDR 127.0.0.1 unless given; PORT 0 "
                         "takes a free one); the address and the run's token are printed")
            ->type_name("[ADDR:]PORT");

        soak_ = app_.add_subcommand("soak", "Hours of facility time in virtual time, random studio changes and "
                                            "recorder faults, the automatics' promises checked throughout");
        addShared(*soak_, "");
        soak_->add_option("--hours", given_.hours, "Facility hours to run (default 24)")->type_name("H");
        soak_->add_option("--seed", given_.seed, "The random sequence's seed (default 1)")->type_name("N");
        soak_->add_option("--automatics", given_.automatics, "Automatics run at once (default 1)")->type_name("K");
        soak_->add_option("--replay", given_.replay,
                          "Where a breach's replay scenario goes (made when missing; default: a new folder in the "
                          "temporary folder); its path is printed")
            ->type_name("DIR");
        addVerbose(*soak_, "Print a line at each facility hour");

        explore_ = app_.add_subcommand("explore", "Every short sequence of studio changes, deck states, link and "
                                                  "watchdog faults, waits and new instances, then random long "
                                                  "ones, each run with the automatic's promises checked");
        addShared(*explore_, "");
        explore_->add_option("--length", given_.length,
                             "Every sequence of 0 to N letters, shortest first (default 5; at most 8)")
            ->type_name("N");
        explore_->add_option("--seconds", given_.seconds,
                             "Then random sequences for S seconds of wall time (default 0: none)")
            ->type_name("S");
        explore_->add_option("--random-length", given_.randomLength,
                             "Letters in each random sequence (default 50)")
            ->type_name("N");
        explore_->add_option("--seed", given_.seed, "The random sequences' seed (default 1)")->type_name("N");
        explore_->add_option("--workers", given_.workers, "Worker processes that share the runs (default 2)")
            ->type_name("K");
        explore_->add_option("--replay", given_.replay,
                             "Where the breaking sequences' scenarios go (made when missing; default: a new "
                             "folder in the temporary folder); their paths are printed")
            ->type_name("DIR");
        addVerbose(*explore_, "Print a line after each length and after the random sequences");

        help_ = app_.add_subcommand("help", "This help, or a mode's (panelhost help run)");
        help_->add_option("MODE", given_.helpTopic, "demo, scenario, run, soak or explore");

        for (CLI::App* mode : {demo_, scenario_, run_, soak_, explore_, help_}) {
            mode->allow_extras();
            mode->group("Modes");
            mode->footer(exitStatuses);
        }
        soak_->footer(soakExitStatuses);
        explore_->footer(exploreExitStatuses);
    }

    CommandLine parse(const std::vector<std::string>& given) {
        const std::vector<std::string> args = modeOptionsAfterTheMode(given);
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        try {
            app_.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            return helpLine(app_.help());
        } catch (const CLI::CallForAllHelp&) {
            return helpLine(app_.help());
        } catch (const CLI::CallForVersion& version) {
            CommandLine line;
            line.mode = Mode::version;
            line.text = std::string(version.what()) + "\n";
            return line;
        } catch (const CLI::ArgumentMismatch& error) {
            throw usage(plainArgumentCount(error.what()));
        } catch (const CLI::ParseError& error) {
            throw usage(error.what());
        }
        return check(args);
    }

    std::string programHelp() const { return app_.help(); }

private:
    std::vector<CLI::App*> modes() const { return {demo_, scenario_, run_, soak_, explore_}; }

    // The option `name` ("--timeline", "-v") of a mode, the first that has it.
    const CLI::Option* modeOption(const std::string& name) const {
        for (const CLI::App* mode : modes()) {
            if (const CLI::Option* option = mode->get_option_no_throw(name); option != nullptr) return option;
        }
        return nullptr;
    }

    // A mode's own options written before the mode ("panelhost --timeline
    // x.svg demo") are taken as though written after it: the mode is on the
    // line, so what they mean is known, and an order that the shared options
    // allow is not refused for the others. Anything else before the mode (an
    // unknown option, a word that is no mode) leaves the line as it is,
    // for the error that it gets.
    std::vector<std::string> modeOptionsAfterTheMode(const std::vector<std::string>& args) const {
        std::vector<std::string> before;
        std::vector<std::string> moved;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            if (arg.size() < 2 || arg[0] != '-' || arg == "--") {
                const std::vector<CLI::App*> all = modes();
                const bool isMode =
                    std::any_of(all.begin(), all.end(), [&](const CLI::App* mode) { return mode->get_name() == arg; });
                if (!isMode || moved.empty()) return args;
                std::vector<std::string> line = before;
                line.push_back(arg);
                line.insert(line.end(), moved.begin(), moved.end());
                line.insert(line.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
                return line;
            }
            const std::size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const CLI::Option* option = app_.get_option_no_throw(name);
            std::vector<std::string>& into = option != nullptr ? before : moved;
            if (option == nullptr) option = modeOption(name);
            if (option == nullptr) return args;
            into.push_back(arg);
            if (equals == std::string::npos && option->get_items_expected_min() > 0 && i + 1 < args.size()) {
                into.push_back(args[++i]);
            }
        }
        return args;
    }

    // Every option name of `app` ("--plugin", "-v"), for suggestions.
    static void addOptionNames(const CLI::App& app, std::vector<std::string>& names) {
        for (const CLI::Option* option : app.get_options()) {
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        }
    }

    // "unknown option --timline, did you mean --timeline?" among the mode's
    // options (the program's with no mode); for an option of another mode,
    // whose it is.
    std::string unknownOption(const std::string& typed, const CLI::App* mode) const {
        const std::string name = typed.substr(0, typed.find('='));
        std::string text = "unknown option " + typed;
        std::vector<std::string> owners;
        for (const CLI::App* one : modes()) {
            if (one->get_option_no_throw(name) != nullptr) owners.push_back(one->get_name());
        }
        if (!owners.empty()) {
            if (mode == nullptr || mode == help_) {
                return name + " is an option of a mode: say which (demo, scenario, run, soak or explore)";
            }
            std::string takers;
            for (std::size_t i = 0; i < owners.size(); ++i) {
                takers += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
            }
            return text + " for " + mode->get_name() + ": " + takers + (owners.size() == 1 ? " takes it" : " take it");
        }
        std::vector<std::string> names;
        if (mode != nullptr && mode != help_) {
            addOptionNames(*mode, names);
        } else {
            addOptionNames(app_, names);
            for (const CLI::App* one : modes()) addOptionNames(*one, names);
        }
        return text + suggestion(name, names);
    }

    // --plugin, --facility and --keep, which every mode takes, before the mode or after it.
    void addShared(CLI::App& app, const std::string& where) {
        app.add_option("--plugin", given_.plugin,
                       where + "The plug-in (default: deckcue.so beside the program, in ../lib, or as built)")
            ->type_name("PATH");
        app.add_option("--facility", given_.facility,
                       where + "The facility folder: config/instances.xml, config/object_settings.xml, "
                               "panels/status.velk_ui, logs/ (default: the example facility)")
            ->type_name("DIR");
        app.add_flag("--keep", given_.keep, where + "Keep the scratch copies of the facility that runs work in");
        if (&app == &app_) addDetail(app);
    }
    void addDetail(CLI::App& app) {
        app.add_option("--detail", given_.detail,
                       "How much of the timeline: story (default), panel (every panel change too), everything "
                       "(every command, revertive and timer tick)")
            ->type_name("D");
    }
    void addVerbose(CLI::App& app, const std::string& what) { app.add_flag("-v,--verbose", given_.verbose, what); }
    void addTimeline(CLI::App& app, const std::string& more) {
        app.add_option("--timeline", given_.timeline,
                       "Draw the run on a time axis into FILE, an SVG picture: studio status, the recorder's "
                       "transport, the status codes, each record and stop command, retries and time-outs" + more)
            ->type_name("FILE")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }

    // The one line of a usage error, with where to find the help.
    UsageError usage(const std::string& problem) const { return UsageError(usageLine(problem, modeName())); }
    std::string modeName() const {
        for (const CLI::App* mode : {demo_, scenario_, run_, soak_, explore_}) {
            if (mode->parsed()) return "panelhost " + mode->get_name();
        }
        return "panelhost";
    }

    CommandLine helpLine(const std::string& text) const {
        CommandLine line;
        line.mode = Mode::help;
        line.text = text;
        return line;
    }

    // Counts of an option over every place it may stand.
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (const CLI::App* app : {&app_, static_cast<const CLI::App*>(demo_), static_cast<const CLI::App*>(scenario_),
                                    static_cast<const CLI::App*>(run_), static_cast<const CLI::App*>(soak_),
                                    static_cast<const CLI::App*>(explore_)}) {
            if (app->get_option_no_throw(name) != nullptr) n += app->count(name);
        }
        return n;
    }

    CommandLine check(const std::vector<std::string>& args) {
        CommandLine line;
        const CLI::App* mode = nullptr;
        for (const CLI::App* one : {demo_, scenario_, run_, soak_, explore_, help_}) {
            if (one->parsed()) mode = one;
        }
        // The first argument nobody took says what went wrong.
        for (const std::string& extra : app_.remaining(true)) {
            if (extra == "--") continue;  // CLI11 keeps the mark before files among the extras
            if (extra.size() > 1 && extra[0] == '-') throw usage(unknownOption(extra, mode));
            if (mode == nullptr || mode == help_) {
                const std::string near = suggestion(extra, {"demo", "scenario", "run", "soak", "explore", "help"});
                throw usage("unknown mode " + extra + (near.empty() ? ": demo, scenario, run, soak, explore or help" : near));
            }
            for (const CLI::App* other : {demo_, scenario_, run_, soak_, explore_, help_}) {
                if (other->get_name() == extra) throw usage("one mode at a time, not " + mode->get_name() + " and " + extra);
            }
            throw usage(mode->get_name() + " takes no file " + extra);
        }
        if (mode == nullptr) {
            throw UsageError(args.empty() ? "say which mode: demo, scenario, run, soak or explore (try panelhost --help)"
                                          : "say which mode: demo, scenario, run, soak or explore, after the options "
                                            "(try panelhost --help)");
        }
        if (mode == help_) {
            // The program's own help: app_.help() would give the help mode's.
            if (given_.helpTopic.empty()) return helpLine(Parser().programHelp());
            for (const CLI::App* topic : {demo_, scenario_, run_, soak_, explore_}) {
                if (topic->get_name() == given_.helpTopic) return helpLine(topic->help("panelhost"));
            }
            const std::string near = suggestion(given_.helpTopic, {"demo", "scenario", "run", "soak", "explore"});
            throw usage("no mode " + given_.helpTopic + " to help with" +
                        (near.empty() ? " (demo, scenario, run, soak or explore)" : near));
        }
        line.mode = mode == demo_       ? Mode::demo
                    : mode == scenario_ ? Mode::scenario
                    : mode == soak_     ? Mode::soak
                    : mode == explore_  ? Mode::explore
                                        : Mode::run;
        for (const char* name : {"--plugin", "--facility", "--detail", "--timeline", "--web", "--hours", "--seed",
                                 "--automatics", "--replay", "--length", "--seconds", "--random-length", "--workers"}) {
            if (count(name) > 1) throw usage(std::string(name) + " is given twice");
        }
        auto value = [&](const char* name, const std::string& text) {
            if (count(name) != 0 && text.empty()) throw usage(std::string(name) + " needs a value");
            return text;
        };
        line.plugin = value("--plugin", given_.plugin);
        line.facility = value("--facility", given_.facility);
        if (count("--detail") != 0) {
            try {
                line.detail = detailOf(value("--detail", given_.detail));
            } catch (const UsageError& error) {
                throw usage(error.what());
            }
            line.detailGiven = true;
        }
        line.verbose = given_.verbose;
        line.keep = given_.keep;
        line.copy = given_.copy;
        line.stay = given_.stay;
        for (const std::string& deck : given_.hyperdecks) {
            try {
                addHyperdeck(deck, line);
            } catch (const UsageError& error) {
                throw usage(error.what());
            }
        }
        line.timeline = value("--timeline", given_.timeline);
        if (count("--web") != 0) {
            try {
                line.web = parseWebAddress(value("--web", given_.web));
            } catch (const UsageError& error) {
                throw usage(error.what());
            }
            line.webGiven = true;
        }
        if (line.mode == Mode::soak || line.mode == Mode::explore) {
            if (given_.seed.empty() || given_.seed.size() > 19 ||
                given_.seed.find_first_not_of("0123456789") != std::string::npos) {
                throw usage("--seed is a number of 0 or more, not " + given_.seed);
            }
            line.seed = std::stoull(given_.seed);
            line.replayDir = value("--replay", given_.replay);
        }
        if (line.mode == Mode::soak) {
            if (!(given_.hours > 0) || given_.hours > 24 * 366) throw usage("--hours is above 0 and at most a year");
            if (given_.automatics < 1 || given_.automatics > 1000) throw usage("--automatics is 1 to 1000");
            line.soakHours = given_.hours;
            line.automatics = given_.automatics;
        }
        if (line.mode == Mode::explore) {
            if (given_.length < 0 || given_.length > 8) throw usage("--length is 0 to 8");
            if (!(given_.seconds >= 0) || given_.seconds > 7 * 24 * 3600) throw usage("--seconds is 0 to a week");
            if (given_.randomLength < 1 || given_.randomLength > 10000) throw usage("--random-length is 1 to 10000");
            if (given_.workers < 1 || given_.workers > 64) throw usage("--workers is 1 to 64");
            line.exploreLength = given_.length;
            line.exploreSeconds = given_.seconds;
            line.randomLength = given_.randomLength;
            line.workers = given_.workers;
        }
        line.files = given_.files;
        if (line.mode == Mode::scenario) {
            if (line.files.empty()) throw usage("scenario needs at least one scenario file");
            // Asking for detail asks for the timeline.
            if (line.detailGiven) line.verbose = true;
        }
        return line;
    }

    Given given_;
    CLI::App app_;
    CLI::App* demo_ = nullptr;
    CLI::App* scenario_ = nullptr;
    CLI::App* run_ = nullptr;
    CLI::App* soak_ = nullptr;
    CLI::App* explore_ = nullptr;
    CLI::App* help_ = nullptr;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) { return Parser().parse(args); }

std::string usageText() { return Parser().programHelp(); }

std::string programVersion() { return PANELHOST_VERSION; }

}  // namespace panelhost::app
