// A host over a scratch facility folder with a virtual clock, an observer
// that records everything, and fake scripts loaded in-process.
#ifndef TESTS_PANELHOST_CORE_HOST_FIXTURE_H
#define TESTS_PANELHOST_CORE_HOST_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panelhost/core/host.h"
#include "tests/panelhost/core/fake_script.h"
#include "tests/testkit/scratch.h"

// Turns each callback into one short line and appends it to the list for its kind, so that tests
// can compare whole lists of strings. Order is kept within a list but not between lists. The
// script id leads the lines, except those for slot changes and errors.
class RecordingObserver : public panelhost::HostObserver {
public:
    void onCommand(panelhost::ScriptId id, const std::string& text, int32_t mode) override {
        // From script 1, mode 5 gives "1 hands back" and the text; other modes give "1" and the
        // text.
        commands.push_back(std::to_string(id) + (mode == 5 ? " hands back " : " ") + text);
    }
    void onRevertive(panelhost::ScriptId id, int32_t device, int32_t slot, const std::string& value) override {
        revertives.push_back(std::to_string(id) + " " + std::to_string(device) + ":" + std::to_string(slot) + "=" +
                             value);
    }
    void onTimerTick(panelhost::ScriptId id, int32_t timerId) override {
        // Timer 2 of script 1 ticking at 1500 ms gives 1/2@1500. The time is -1 while no clock is
        // set.
        ticks.push_back(std::to_string(id) + "/" + std::to_string(timerId) + "@" +
                        std::to_string(clock != nullptr ? clock->nowMs() : -1));
    }
    void onSlotChanged(int32_t device, int32_t slot, const std::string& value) override {
        slots.push_back(std::to_string(device) + ":" + std::to_string(slot) + "=" + value);
    }
    void onPanelChanged(panelhost::ScriptId id, const std::string& panel, const std::string& control,
                        const std::string& property, const std::string& value) override {
        panelChanges.push_back(std::to_string(id) + " " + panel + "/" + control + "." + property + "=" + value);
    }
    void onStateReported(panelhost::ScriptId id, const std::string& panel, const std::string& state) override {
        states.push_back(std::to_string(id) + " " + panel + "=" + state);
    }
    void onHostError(panelhost::ScriptId, const std::string& message) override { errors.push_back(message); }
    void onScriptEvent(panelhost::ScriptId id, const std::string& what) override {
        events.push_back(std::to_string(id) + " " + what);
    }

    // Not owned; makeHost points it at the fixture's clock before it adds the observer.
    const panelhost::Clock* clock = nullptr;
    std::vector<std::string> commands, revertives, ticks, slots, panelChanges, states, errors, events;
};

class HostTest : public ::testing::Test {
protected:
    // A failed ASSERT ends SetUp, and gtest then skips the test body, so no test runs on a
    // half-built folder.
    void SetUp() override {
        fake::reset();
        ASSERT_TRUE(facility.makeFolder("config"));
        ASSERT_TRUE(facility.makeFolder("panels"));
        // The entries cover the ways a lookup can go. hyperdeck_1 is listed twice, with 101 and
        // later 999, so a test can tell which one counts. studio1_rot has no device, no_offset
        // lacks its offset, and bad_number has a letter O between the ones.
        ASSERT_TRUE(facility.write("config/instances.xml",
                                   "<instances>\n"
                                   "<instance id=\"studio1_rot\" composite=\"yes\">\n"
                                   "  <group id=\"Hyperdeck\" instance=\"hyperdeck_1\"/>\n"
                                   "</instance>\n"
                                   "<instance id=\"hyperdeck_1\" device=\"101\" offset=\"0\"/>\n"
                                   "<instance id=\"studio1_txstat\" device=\"201\" offset=\"10\"/>\n"
                                   "<instance id=\"no_offset\" device=\"7\"/>\n"
                                   "<instance id=\"bad_number\" device=\"1O1\" offset=\"0\"/>\n"
                                   "<instance id=\"hyperdeck_1\" device=\"999\" offset=\"9\"/>\n"
                                   "</instances>\n"));
        // Tests rely on the order of these lines: asking for all properties of HD_Transport
        // expects text before statesheet, and the pattern alm_ expects alm_a before alm_b.
        ASSERT_TRUE(facility.write("panels/status.velk_ui",
                                   "control HD_Transport\n  text =\n  statesheet = hd_idle\n"
                                   "control logger\n  text =\n"
                                   "control alm_a\n  value = 1\ncontrol alm_b\n  value = 2\n"));
        makeHost();
    }

    void TearDown() override {
        // The host goes first, while the shared state of the fake scripts is still in place.
        host.reset();
        fake::reset();
    }

    void makeHost(panelhost::HostSettings settings = panelhost::HostSettings()) {
        // Ends the old host before the next is built; the reset below alone would construct the
        // new one while the old is still alive. It also leaves host null when the constructor
        // throws.
        host.reset();
        // Replaces whatever folder the caller set. The clock is not reset, so a second host starts
        // at the virtual time the first one reached.
        settings.facilityDir = facility.path();
        host.reset(new panelhost::Host(clock, settings));
        observer.clock = &clock;
        host->addObserver(observer);
    }

    // Loads a fake script that runs `onCreate` inside the export call.
    panelhost::ScriptId load(std::function<void(FakeScript&)> onCreate = nullptr) {
        // Set around this one load and cleared below, so a hook does not outlast the test
        // variables it may refer to.
        fake::onCreate = std::move(onCreate);
        const panelhost::ScriptId id = host->loadScriptFrom(fakeScriptEntry, "fake", "panels");
        fake::onCreate = nullptr;
        return id;
    }

    // Sends a parent message whose handling runs `during` inside the call.
    void inCall(FakeScript& script, const std::function<void(FakeScript&)>& during, panelhost::ScriptId id = 1) {
        // Takes the place of a handler the test set itself, and leaves none behind. The lambda
        // holds during by reference, so it has to be removed before this method returns.
        script.onNotice = [&](FakeScript& s, const FakeScript::Notice& n) {
            if (n.kind == VELK_NOTIFY_PARENT_MESSAGE) during(s);
        };
        // The message goes to id while the handler sits on script, so the two must name the same
        // script. The default of 1 fits the first script loaded.
        host->sendParentMessage(id, "go");
        script.onNotice = nullptr;
    }

    std::vector<std::string> revertivesOf(const FakeScript& script) const {
        std::vector<std::string> seen;
        // Collects what the script itself was told, without the id that leads the observer's
        // lines: 5:1=before here is 1 5:1=before there.
        for (const auto& n : script.ofKind(VELK_NOTIFY_REVERTIVE)) {
            seen.push_back(std::to_string(n.device) + ":" + std::to_string(n.slot) + "=" + n.text);
        }
        return seen;
    }

    // Members are destroyed in reverse order, so host stays last: it refers to the clock and the
    // observer above it.
    scratch::Folder facility;
    panelhost::VirtualClock clock;
    RecordingObserver observer;
    std::unique_ptr<panelhost::Host> host;
};

#endif
