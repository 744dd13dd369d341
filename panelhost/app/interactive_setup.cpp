#include "panelhost/app/interactive_setup.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "panelhost/app/wall_clock_text.h"
#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility.h"
#ifdef DECKCUE_HAVE_WEB_PANEL
#include "panelhost/web/request_guard.h"
#endif

namespace panelhost::app {

namespace {

// "" when every --hyperdeck instance is a recorder instance of the facility
// in `dir`; otherwise the problem, one line.
std::string hyperdeckProblem(const CommandLine& line, const std::string& dir) {
    if (line.hyperdecks.empty()) return "";
    std::vector<std::string> recorders;
    std::set<std::string> isRecorder;  // the same names, found in a facility of thousands
    try {
        for (const CompositeInstance& composite : readCompositeInstances(dir).composites) {
            if (!composite.hyperdeck.empty() && isRecorder.insert(composite.hyperdeck).second) {
                recorders.push_back(composite.hyperdeck);
            }
        }
    } catch (const FacilityError& error) {
        return error.what();
    }
    for (const auto& deck : line.hyperdecks) {
        if (isRecorder.count(deck.first) != 0) continue;
        std::string known;
        for (const std::string& name : recorders) known += (known.empty() ? "" : ", ") + name;
        return "--hyperdeck " + deck.first + "=" + deck.second + ": " + deck.first +
               " is no recorder instance of the facility " + dir + " (" +
               (known.empty() ? std::string("it has none") : "its recorder instances: " + known) + ")";
    }
    return "";
}

// --web as this build and the page can take it; "" when it can.
std::string webProblem(const CommandLine& line) {
#ifndef DECKCUE_HAVE_WEB_PANEL
    if (line.webGiven) return "--web: this panelhost was built without the web panel";
#else
    // Said before anything starts: the page checks every request's host
    // against an address, which a name to be looked up is not.
    if (line.webGiven && line.web.host != "localhost" && !web::isAddressLiteral(line.web.host)) {
        return "--web takes an address such as 127.0.0.1 or 0.0.0.0, not the name " + line.web.host;
    }
#endif
    return "";
}

void printStart(const std::string& plugin, const session::RunSetup& setup, std::ostream& out) {
    const session::RunSession& session = setup.session();
    out << "panelhost run: the automatic of " << plugin << "\n  facility " << setup.facilityText()
        << ", in real time\n";
    for (const std::string& note : session.facilityNotes()) out << "  note: " << note << '\n';
    if (!session.logProblem().empty()) {
        out << "  note: the automatic's log cannot be written: " << session.logProblem() << '\n';
    }
    for (size_t i = 0; i < session.facility().size(); ++i) {
        const FacilityAutomatic& automatic = session.facility().automatic(i);
        const Recorder* recorder = automatic.recorder;
        if (const std::optional<std::string> address = recorder ? recorder->networkAddress() : std::nullopt) {
            out << "  " << automatic.composite << ": the real deck at " << *address << " (device "
                << recorder->device() << ", offset " << recorder->offset() << ")\n";
        }
    }
}

}  // namespace

std::unique_ptr<session::RunSetup> setUpInteractiveRun(const CommandLine& line, const ProgramContext& context,
                                                       asio::io_context& io, LoopClock& clock) {
    if (const std::string problem = webProblem(line); !problem.empty()) {
        context.err << "panelhost: " << problem << '\n';
        return nullptr;
    }
    const std::string plugin = pluginFor(line, context);
    const std::string facility = facilityFor(line, context);
    if (plugin.empty() || facility.empty()) return nullptr;
    if (const std::string problem = hyperdeckProblem(line, facility); !problem.empty()) {
        context.err << "panelhost: " << problem << '\n';
        return nullptr;
    }
    session::SetupOptions options;
    options.pluginPath = plugin;
    options.facilityDir = facility;
    // The example facility is worked on in a scratch copy, so that the
    // source tree gathers no logs; a facility of one's own is used in place,
    // as a real host would, unless --copy asks otherwise.
    options.scratch = line.facility.empty() || line.copy;
    options.keep = line.keep;
    // On the run loop, a recorder instance that is a deck gets its driver.
    // The facility starts once the console narrates it, so that the first
    // connection attempt is shown too.
    FacilitySettings settings;
    settings.io = &io;
    settings.deckAddresses = line.hyperdecks;
    settings.decksEnablingRemote = line.decksEnablingRemote;
    settings.clockText = wallClockText;
    options.facility = settings;
    std::unique_ptr<session::RunSetup> setup;
    try {
        setup = std::make_unique<session::RunSetup>(clock, options);
    } catch (const std::exception& error) {  // SetupError
        context.err << "panelhost: " << error.what() << '\n';
        return nullptr;
    }
    printStart(plugin, *setup, context.out);
    return setup;
}

}  // namespace panelhost::app
