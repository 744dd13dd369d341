// The run console's commands: what one typed line (or one line of the web
// panel) does to the run. The console's own commands (quit, help, stay,
// sleep) are a table here; every other line is a step of the scenario
// language (its actions and expectations), with the short forms panel, log,
// recorder and slot for "show ...". What the commands and the run say is
// gathered and handed out by pump().
//
// Threads and ownership: the run loop's thread. The session is the
// caller's and must outlive the console.
#ifndef PANELHOST_APP_CONSOLE_COMMANDS_H
#define PANELHOST_APP_CONSOLE_COMMANDS_H

#include <cstdint>
#include <sstream>
#include <string>

#include "panelhost/app/quiet_panel.h"
#include "panelhost/scenario/timeline.h"
#include "panelhost/session/run_session.h"

namespace panelhost::app {

struct ConsoleSettings {
    scenario::Timeline::Detail detail = scenario::Timeline::Detail::panel;
    bool everyPanelWrite = false;  // --verbose: unchanged panel values too
    // 0: lines are not wrapped (a pipe's reader takes an event a line).
    int width = 0;
};

// The help text: every command, one a line.
std::string consoleHelpText();

class Console {
public:
    // What a line asks of the run.
    struct Reply {
        bool going = true;    // false: leave
        int64_t sleepMs = 0;  // go on for this long before the next line
        bool stay = false;    // keep running after the end of the input
    };

    Console(session::RunSession& session, const ConsoleSettings& settings);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    Reply handle(const std::string& raw);

    // A line from the web panel for the automatic of `composite`, through
    // handle() as if "use COMPOSITE", the line and "use" back to the
    // console's own automatic had been typed, so that typed lines go on
    // acting where they did. Returns what the console printed for the line.
    std::string handleFor(const std::string& composite, const std::string& line);

    // Fires what fell due; returns what happened since the last call ("" for
    // nothing).
    std::string pump();

    int expectations() const { return expectations_; }
    int failed() const { return failed_; }

    // The prompt: with several composites it names the one the commands
    // act on ("panelhost studio2_rot> ").
    std::string prompt() const;

private:
    // The console's own commands, each given the rest of its line.
    Reply quit(const std::string& argument);
    Reply help(const std::string& argument);
    Reply stay(const std::string& argument);
    Reply sleep(const std::string& argument);
    Reply use(const std::string& argument);
    struct OwnCommand {
        const char* name;
        Reply (Console::*run)(const std::string& argument);
        bool takesArgument;
    };
    static const OwnCommand ownCommands[];
    // A step of the scenario language; false when it could not be carried out.
    bool step(const std::string& line);
    // Whose automatic the commands act on, in a sentence.
    std::string actingOn() const;

    session::RunSession& session_;
    std::ostringstream events_;
    scenario::Timeline timeline_;
    QuietPanel quiet_;
    int expectations_ = 0;
    int failed_ = 0;
};

}  // namespace panelhost::app

#endif
