// One call at a time, the command channel, infodrivers and registrations,
// reply ownership, and the life of a script.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/panelhost/core/host_fixture.h"

using panelhost::Host;
using panelhost::HostError;
using panelhost::ScriptId;

namespace {

// Matches by substring, so a caller passes just the telling part of a message, such as "1 AS". An
// empty list gives false.
bool holds(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// A driver that records the writes it gets and whether a script was in a call then.
class RecordingDriver : public panelhost::SlotDriver {
public:
    // An entry reads device:slot=value and then the flag, so `IW 7 'clip' 5 1` becomes "7:5=clip
    // 1". The write is recorded before `react` runs, so it is on the list even when `react`
    // detaches this driver. The depth check covers each script alive, not just the one that wrote.
    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool flag) override {
        writes.push_back(std::to_string(device) + ":" + std::to_string(slot) + "=" + value + (flag ? " 1" : " 0"));
        for (FakeScript* script : fake::alive) {
            if (script->depth != 0) writtenDuringACall = true;
        }
        if (react) react(host, slot, value);
    }
    std::vector<std::string> writes;
    // Stays true once set, so a test can check it once at its end for the writes of the whole
    // test.
    bool writtenDuringACall = false;
    // Optional: without it the driver only records and publishes nothing, so the script gets no
    // revertive for its write.
    std::function<void(Host&, int32_t, const std::string&)> react;
};

TEST_F(HostTest, WhatACallCausesArrivesInOrderAfterItReturns) {
    load([](FakeScript& s) { s.send("IR 5 1 3"); });
    FakeScript& script = fake::last();
    // A start value that no count here can reach: reading 0 later proves that the lambda ran and
    // counted.
    size_t seenInsideTheCall = 99;
    inCall(script, [&](FakeScript& s) {
        s.send("IW 5 'a' 1 0");
        s.send("IW 5 'b' 2 0");
        s.send("IP 5 3 3");
        // Counted while the call is still running, after two writes and a poll were sent. Zero
        // means that their answers wait in a queue until the script has returned.
        seenInsideTheCall = s.ofKind(VELK_NOTIFY_REVERTIVE).size();
    });
    EXPECT_EQ(seenInsideTheCall, 0u);
    // Slot 3 was never written, so the poll answers it with an empty value, behind the echoes of
    // the two writes sent before it.
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"5:1=a", "5:2=b", "5:3="}));
    EXPECT_EQ(script.deepest, 1);
    // The streamed text is evaluated only when the expectation fails, so `front()` is not reached
    // on an empty list.
    EXPECT_TRUE(observer.errors.empty()) << observer.errors.front();
}

TEST_F(HostTest, AScriptReactingToItsOwnEchoesIsNeverReEntered) {
    load([](FakeScript& s) { s.send("IR 5 1 10"); });
    FakeScript& script = fake::last();
    // Each echo makes the next write, up to slot 10.
    script.onNotice = [](FakeScript& s, const FakeScript::Notice& n) {
        // The slot limit ends the chain. The publish gives slot 1, and the reactions write slots 2
        // to 10, which makes the ten revertives counted below.
        if (n.kind == VELK_NOTIFY_REVERTIVE && n.slot < 10) {
            s.send("IW 5 'x' " + std::to_string(n.slot + 1) + " 0");
        }
    };
    host->publish(5, 1, "start");
    EXPECT_EQ(script.ofKind(VELK_NOTIFY_REVERTIVE).size(), 10u);
    EXPECT_EQ(script.deepest, 1);
}

TEST_F(HostTest, ACommandOutsideACallIsReportedAndIgnored) {
    load();
    FakeScript& script = fake::last();
    // Sent straight from the test instead of through `inCall`, so the host has no call open that
    // the command could belong to.
    script.send("IR 5 1 1");
    EXPECT_FALSE(host->isRegistered(1, 5, 1));
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("script 1 (fake)"), std::string::npos) << observer.errors[0];
    EXPECT_NE(observer.errors[0].find("\"IR 5 1 1\" arrived while the host was not in a call"), std::string::npos)
        << observer.errors[0];
}

TEST_F(HostTest, MalformedOrUnknownCommandsAreReportedAndChangeNothing) {
    struct Row {
        const char* text;
        const char* says;
        const char* reason;
    };
    const Row rows[] = {
        {"IR 5 1", "malformed host command \"IR 5 1\"", "too few numbers"},
        {"XX 1", "unknown host command \"XX 1\"", "no such verb"},
        {"IW 5 'x' 0 0", "slots are 1 to 65535", "slot 0 does not exist"},
        {"IW 5 'x' 65536 0", "slots are 1 to 65535", "beyond the last slot"},
        {"IR 0 1 1", "device 0 is no infodriver", "devices start at 1"},
        {"IP -3 1 1", "device -3 is no infodriver", "a negative device"},
        {"IR 5 9 1", "the first slot is after the last", "a backwards range"},
        {"IU 0", "device 0 is no infodriver", "unregistering no device"},
    };
    // This registration is the witness for the rows below. An IR without 'ADD' replaces the ranges
    // of its device, so a refused "IR 5 9 1" that had already cleared the old range would show up
    // in the check after the loop.
    load([](FakeScript& s) { s.send("IR 5 1 1"); });
    FakeScript& script = fake::last();
    for (const Row& row : rows) {
        // The same script and observer serve all rows; clearing here makes the count of one error
        // apply to this row's command alone.
        observer.errors.clear();
        inCall(script, [&](FakeScript& s) { s.send(row.text); });
        ASSERT_EQ(observer.errors.size(), 1u) << row.reason;
        EXPECT_NE(observer.errors[0].find(row.says), std::string::npos) << row.reason << ": " << observer.errors[0];
        // `rfind` with position 0 can match only at the start, so this tests that the message
        // begins with the script's id and name.
        EXPECT_EQ(observer.errors[0].rfind("script 1 (fake): ", 0), 0u) << observer.errors[0];
    }
    EXPECT_TRUE(host->isRegistered(1, 5, 1)) << "the registration made first still stands";
    EXPECT_EQ(host->slotValue(5, 1), "");
    EXPECT_TRUE(script.ofKind(VELK_NOTIFY_REVERTIVE).empty());
}

TEST_F(HostTest, RegistrationsAreReplacedExtendedAndDropped) {
    load([](FakeScript& s) {
        s.send("IR 5 1 2");
        // 'ADD' keeps the earlier range, so the script now follows slots 1, 2 and 10 of device 5.
        // Slot 3 is published below as the one that must not arrive.
        s.send("IR 5 10 10 'ADD'");
    });
    FakeScript& script = fake::last();
    for (int slot : {1, 2, 3, 10}) host->publish(5, slot, "v" + std::to_string(slot));
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"5:1=v1", "5:2=v2", "5:10=v10"}));

    inCall(script, [](FakeScript& s) { s.send("IR 5 3 3"); });
    EXPECT_FALSE(host->isRegistered(1, 5, 1)) << "without 'ADD' the ranges are replaced";
    EXPECT_TRUE(host->isRegistered(1, 5, 3));
    inCall(script, [](FakeScript& s) { s.send("IU 5"); });
    EXPECT_FALSE(host->isRegistered(1, 5, 3));
    // The notices still hold v1, v2 and v10 from above; they must go before the emptiness check
    // can say anything about the late publish.
    script.notices.clear();
    host->publish(5, 3, "late");
    EXPECT_TRUE(script.notices.empty());
}

TEST_F(HostTest, EveryRegisteredScriptGetsEachChangeInLoadOrderEvenWhenUnchanged) {
    load([](FakeScript& s) { s.send("IR 5 1 1"); });
    FakeScript& first = fake::last();
    // Takes id 2 and registers nothing, so the observer's entries for the scripts around it start
    // with 1 and 3.
    load();
    FakeScript& unregistered = fake::last();
    load([](FakeScript& s) { s.send("IR 5 1 1"); });
    FakeScript& third = fake::last();
    host->publish(5, 1, "same");
    // The value does not change, yet it must be delivered again: a registered script hears of each
    // publish, not only of differences.
    host->publish(5, 1, "same");
    EXPECT_EQ(revertivesOf(first), (std::vector<std::string>{"5:1=same", "5:1=same"}));
    EXPECT_EQ(revertivesOf(third), revertivesOf(first));
    EXPECT_TRUE(unregistered.ofKind(VELK_NOTIFY_REVERTIVE).empty());
    // The first publish reaches scripts 1 and 3 before the second reaches either, so deliveries
    // are grouped by change and not by script.
    EXPECT_EQ(observer.revertives,
              (std::vector<std::string>{"1 5:1=same", "3 5:1=same", "1 5:1=same", "3 5:1=same"}));
}

TEST_F(HostTest, APollAnswersEverySlotOfTheRangeWithItsCurrentValue) {
    // Published before the script exists, so "set" can reach it only through the poll.
    host->publish(6, 2, "set");
    load([](FakeScript& s) { s.send("IP 6 1 3"); });
    FakeScript& script = fake::last();
    // Never-set slots answer "", and a poll needs no registration.
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"6:1=", "6:2=set", "6:3="}));
    inCall(script, [](FakeScript& s) { s.send("IP 6 2 2"); });
    EXPECT_EQ(revertivesOf(script).back(), "6:2=set") << "unchanged values are delivered again";
}

TEST_F(HostTest, AnUnregisterSilencesWhatIsStillWaiting) {
    load();
    FakeScript& script = fake::last();
    // All four commands go out in one call, so the echo and the poll's answer are still waiting
    // when the unregister is handled. It must drop both, the poll's answer too, although a poll by
    // itself needs no registration.
    inCall(script, [](FakeScript& s) {
        s.send("IR 5 1 1");
        s.send("IW 5 'echo' 1 0");
        s.send("IP 5 1 1");
        s.send("IU 5");
    });
    EXPECT_TRUE(script.ofKind(VELK_NOTIFY_REVERTIVE).empty());
    EXPECT_EQ(host->slotValue(5, 1), "echo") << "the write itself was carried out";
}

TEST_F(HostTest, AnInternalDeviceEchoesWritesAndADriverOwnedOneHandsThemToItsDriver) {
    RecordingDriver driver;
    driver.react = [](Host& h, int32_t slot, const std::string& value) {
        // Answers a write to slot 5 by publishing slot 3. `publish` may thus be called from inside
        // `onWrite`, and a driver may report on a slot other than the one written.
        if (slot == 5) h.publish(7, 3, "record " + value);
    };
    host->attachDriver(7, driver);
    load([](FakeScript& s) {
        s.send("IR 7 1 5");
        s.send("IR 7 4096 4096 'ADD'");
    });
    FakeScript& script = fake::last();
    inCall(script, [](FakeScript& s) {
        s.send("IW 7 'clip' 5 1");
        s.send("IW 7 'pong' 4096 0");
    });
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"7:5=clip 1", "7:4096=pong 0"}));
    EXPECT_FALSE(driver.writtenDuringACall);
    EXPECT_EQ(host->slotValue(7, 5), "") << "the driver decides what its slots hold";
    // Slots 5 and 4096 are registered as well, but only the driver's own publish arrives: the host
    // adds no echo for a device that has a driver.
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"7:3=record clip"}));

    // From here device 7 is internal. The same slot 4096 that stayed silent above now echoes, and
    // the driver's list stays at two writes.
    host->detachDriver(7);
    EXPECT_FALSE(host->hasDriver(7));
    inCall(script, [](FakeScript& s) { s.send("IW 7 'ping' 4096 0"); });
    EXPECT_EQ(revertivesOf(script).back(), "7:4096=ping") << "an internal device sends the word back";
    EXPECT_EQ(driver.writes.size(), 2u);
}

TEST_F(HostTest, AWriteGoesToWhoeverControlsTheDeviceWhenItsTurnComes) {
    RecordingDriver driver;
    host->attachDriver(7, driver);
    load([](FakeScript& s) { s.send("IR 7 1 1"); });
    FakeScript& script = fake::last();
    // The driver loses control on the first write; the second waits behind it.
    driver.react = [&](Host& h, int32_t, const std::string&) { h.detachDriver(7); };
    // Both writes are queued while the driver is attached. The receiver is chosen when a write is
    // taken from the queue, so 'one' goes to the driver and 'two', after the detach, to the device
    // itself.
    inCall(script, [](FakeScript& s) {
        s.send("IW 7 'one' 1 0");
        s.send("IW 7 'two' 1 0");
    });
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"7:1=one 0"}));
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"7:1=two"}))
        << "by its turn the device was internal: it stored the value and sent it back";
}

TEST_F(HostTest, AWriteToADeviceTurnedInternalWaitsBehindTheWritesQueuedBeforeIt) {
    RecordingDriver driver;
    host->attachDriver(7, driver);
    load([](FakeScript& s) { s.send("IR 7 1 1"); });
    FakeScript& script = fake::last();
    // Detaching while 'one' is handled leaves 'two' in the queue for a device that has become
    // internal, which is the state this test needs.
    driver.react = [&](Host& h, int32_t, const std::string&) { h.detachDriver(7); };
    // The poll's answer comes between the two writes, after the device turned
    // internal; the script's reaction to it is its newest word.
    script.onNotice = [](FakeScript& s, const FakeScript::Notice& n) {
        if (n.kind == VELK_NOTIFY_PARENT_MESSAGE) {
            s.send("IW 7 'one' 1 0");
            s.send("IP 5 1 1");
            s.send("IW 7 'two' 1 0");
        } else if (n.kind == VELK_NOTIFY_REVERTIVE && n.device == 5) {
            // Limited to device 5, so the echoes of device 7 cause no further writes.
            s.send("IW 7 'three' 1 0");
        }
    };
    // The queue starts as 'one', the poll, 'two'. The driver takes 'one' and detaches; the poll's
    // answer "5:1=" then makes the script write 'three' while 'two' still waits. If 'three' were
    // carried out at once because the device is now internal, 'two' would overwrite it. Queued
    // behind, it is stored last.
    host->sendParentMessage(1, "go");
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"7:1=one 0"}));
    EXPECT_EQ(host->slotValue(7, 1), "three") << "the last word written is the one the device holds";
    EXPECT_EQ(revertivesOf(script), (std::vector<std::string>{"5:1=", "7:1=two", "7:1=three"}));
}

TEST_F(HostTest, HostCallsNamingNoSlotThrow) {
    // A bad slot or device in a direct host call throws to the caller, whereas the same mistake in
    // a script's command is reported to the observers and ignored.
    EXPECT_THROW(host->publish(5, 0, "x"), HostError);
    EXPECT_THROW(host->publish(0, 1, "x"), HostError);
    EXPECT_THROW(host->slotValue(5, 65536), HostError);
    // 65535 is the last valid slot; 65536, refused just above, is the first beyond it.
    EXPECT_NO_THROW(host->publish(5, 65535, "last"));
    EXPECT_EQ(host->slotValue(5, 65535), "last");
}

TEST_F(HostTest, RepliesMustComeBackOnceWithinTheCallThatAskedForThem) {
    struct Row {
        std::function<void(FakeScript&)> during;
        const char* says;
        const char* reason;
    };
    const Row rows[] = {
        {[](FakeScript& s) { s.send("SD 'hyperdeck_1'"); }, "the reply to \"SD 'hyperdeck_1'\" was not handed back",
         "kept past the end of the call"},
        {[](FakeScript& s) {
             const char* reply = s.send("SD 'hyperdeck_1'");
             s.handBack(reply);
             s.handBack(reply);
         },
         "the reply to \"SD 'hyperdeck_1'\" was handed back twice", "handed back twice"},
        {[](FakeScript& s) {
             // Static, so the pointer stays valid after the lambda returns and until the host has
             // finished with the call.
             static const char mine[] = "101 0";
             s.handBack(mine);
         },
         "handed back a pointer the host never gave out", "a pointer of its own"},
        {[](FakeScript& s) { s.handBack(nullptr); }, "handed back a null pointer", "null"},
        {[](FakeScript& s) { s.handBack(s.send("PS '1' 'status.velk_ui'")); },
         "handed back the reply to a PS command", "the PS reply is no query reply"},
    };
    load();
    FakeScript& script = fake::last();
    for (const Row& row : rows) {
        observer.errors.clear();
        // The check for replies that were kept belongs to the end of the call, so the errors can
        // be read only after `inCall` has returned.
        inCall(script, row.during);
        ASSERT_EQ(observer.errors.size(), 1u) << row.reason;
        EXPECT_NE(observer.errors[0].find(row.says), std::string::npos) << row.reason << ": " << observer.errors[0];
    }
    observer.errors.clear();
    inCall(script, [](FakeScript& s) { EXPECT_EQ(s.ask("SD 'hyperdeck_1'"), std::optional<std::string>("101 0")); });
    EXPECT_TRUE(observer.errors.empty()) << "a reply handed back once, in time, is fine";
}

TEST_F(HostTest, AReplyHandedBackByAnotherScriptIsReported) {
    load();
    FakeScript& first = fake::last();
    load();
    FakeScript& second = fake::last();
    const char* reply = nullptr;
    // The pointer is carried out of the call that asked for it. That alone is reported as a reply
    // not handed back, so the errors are cleared before the part this test is about.
    inCall(first, [&](FakeScript& s) { reply = s.send("SD 'hyperdeck_1'"); });
    observer.errors.clear();
    // The host must still know whose reply this was after the first script's call has ended,
    // because the message names script 1 and not the script that hands it back.
    inCall(second, [&](FakeScript& s) { s.handBack(reply); }, 2);
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("which was given to script 1 (fake)"), std::string::npos) << observer.errors[0];
}

TEST_F(HostTest, AParentMessageReplyIsCopiedAndItsBufferHandedBack) {
    load();
    FakeScript& script = fake::last();
    // `FakeScript` turns an empty string into a null reply, so "return=all" gets a buffer and any
    // other message gets null.
    script.reply = [](const std::string& message) { return message == "return=all" ? std::string("\n") : ""; };
    EXPECT_EQ(host->sendParentMessage(1, "return=all"), "\n");
    ASSERT_EQ(script.repliesGiven.size(), 1u);
    // Compares pointers, not texts: the host must hand back the very buffer it was given, once.
    EXPECT_EQ(script.repliesReleased, script.repliesGiven);
    // A null reply reaches the caller as an empty string, so the caller cannot tell it from an
    // empty answer.
    EXPECT_EQ(host->sendParentMessage(1, "return=x"), "");
    EXPECT_EQ(script.repliesReleased.size(), 1u) << "no reply, nothing handed back";
    EXPECT_EQ(script.ofKind(VELK_NOTIFY_PARENT_MESSAGE).back().text, "return=x");
}

TEST_F(HostTest, AButtonArrivesWithItsTextSplit) {
    load();
    // The value starts after the first '=', so its own '=' survives: "alarm.level=ack=1" gives the
    // command "alarm" and the value "ack=1". The ".level" part appears in neither.
    host->pressButton(1, "AckAll", "alarm.level=ack=1");
    ASSERT_EQ(fake::last().ofKind(VELK_NOTIFY_BUTTON).size(), 1u);
    EXPECT_EQ(fake::last().ofKind(VELK_NOTIFY_BUTTON)[0].text, "AckAll|alarm|ack=1");
}

TEST_F(HostTest, LoadingSetsTheFacilityEnvironmentFirst) {
    scratch::Environment env;
    // It would take the documents away from the facility.
    env.set("VELK_CONFIG_DIR", facility / "elsewhere");
    std::string root;
    std::string system;
    // Starts as true, so the test also fails if the lambda below never runs.
    bool overridden = true;
    // The lambda runs while the script is being constructed. Reading the variables there, and not
    // after `load`, shows that they were set before any code of the script could look at them.
    load([&](FakeScript&) {
        root = std::getenv("CC_ROOT") != nullptr ? std::getenv("CC_ROOT") : "";
        system = std::getenv("CC_SYSTEM") != nullptr ? std::getenv("CC_SYSTEM") : "";
        overridden = std::getenv("VELK_CONFIG_DIR") != nullptr;
    });
    // CC_ROOT holds the parent folder and CC_SYSTEM the facility's own folder name; joined by a
    // slash they give the facility path again.
    EXPECT_EQ(root + "/" + system, facility.path());
    EXPECT_FALSE(overridden);
    EXPECT_EQ(fake::last().panelPath, "panels");
    EXPECT_EQ(host->settings().facilityDir, facility.path());
}

TEST_F(HostTest, LoadFailuresSayWhatWentWrong) {
    try {
        host->loadScript(facility / "missing.so", "");
        ADD_FAILURE() << "a missing plug-in loaded";
    } catch (const HostError& e) {
        // Only the start of the message is compared; the reason after the last colon is left open.
        EXPECT_EQ(std::string(e.what()).rfind("cannot load plug-in " + (facility / "missing.so") + ": ", 0), 0u)
            << e.what();
    }
    try {
        host->loadScript(NO_EXPORT_LIBRARY, "");
        ADD_FAILURE() << "a library without the export loaded";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(NO_EXPORT_LIBRARY) + " has no load_velk_client_script export");
    }
    try {
        host->loadScript(NULL_EXPORT_PLUGIN, "");
        ADD_FAILURE() << "a plug-in whose export returns null loaded";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(NULL_EXPORT_PLUGIN) + ": load_velk_client_script returned null");
    }
    EXPECT_TRUE(host->scripts().empty());
    // Three loads failed, yet the next id is 2 and not 4: only one of the failures used up an id.
    EXPECT_EQ(load(), 2) << "the failed script's id is used up, never reused";
}

TEST_F(HostTest, DestroyingRunsTheTeardownAndForgetsTheScriptsRegistrationsAndTimers) {
    RecordingDriver driver;
    host->attachDriver(7, driver);
    load([](FakeScript& s) {
        // The three devices end differently: 5 is unregistered by the teardown, 6 was dropped once
        // and registered again, and 8 is never unregistered. Destroying the script must clear the
        // last two without its help.
        s.send("IR 5 1 1");
        s.send("IR 6 2 3");
        s.send("IU 6");
        s.send("IR 6 2 3");
        s.send("IR 8 4 4");
        s.send("ET 1 1000");
        s.send("PS '1' 'status.velk_ui'");
        s.send("TP 'text=bye' '1' 'logger'");
    });
    // Runs from the script's destructor. The write sent here must outlive the script, since the
    // driver gets it only after that last call has ended.
    fake::last().onDestroy = [](FakeScript& s) {
        s.send("IW 7 'stop' 3 1");
        s.send("IU 5");
    };
    // Shares slot 5:1 with script 1, so it shows that the "IU 5" in the teardown drops only the
    // sender's registration.
    const ScriptId other = load([](FakeScript& s) { s.send("IR 5 1 1"); });
    host->destroyScript(1);
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"7:3=stop 1"})) << "the teardown's write reached the driver";
    EXPECT_FALSE(driver.writtenDuringACall);
    EXPECT_TRUE(holds(observer.commands, "1 AS"));
    EXPECT_FALSE(host->timerRunning(1, 1));
    EXPECT_FALSE(host->isAlive(1));
    EXPECT_EQ(host->scripts(), (std::vector<ScriptId>{other}));
    EXPECT_FALSE(host->isRegistered(1, 6, 2)) << "registered again after its unregister, never dropped by it";
    EXPECT_FALSE(host->isRegistered(1, 8, 4));
    EXPECT_TRUE(host->isRegistered(other, 5, 1)) << "the other script's stays";
    EXPECT_EQ(host->panels(1).property("1", "logger", "text"), std::optional<std::string>("bye"))
        << "the panel of a destroyed script stays readable";
    EXPECT_TRUE(observer.errors.empty()) << observer.errors.front();
    // An id whose script is gone is refused like id 9, which was never given out.
    EXPECT_THROW(host->destroyScript(1), HostError);
    EXPECT_THROW(host->sendParentMessage(1, "x"), HostError);
    EXPECT_THROW(host->sendParentMessage(9, "x"), HostError);
    // Runs well past the timer's interval of 1000, so a timer left behind by the script would tick
    // here.
    host->runFor(5000);
    EXPECT_TRUE(observer.ticks.empty());

    // The observer hears of destructions made by the host's own destructor, so it has to outlive
    // the host.
    host.reset();  // the host destroys what is left
    EXPECT_TRUE(holds(observer.events, std::to_string(other) + " destroyed"));
}

// Calls back into the host from an observer hook: must be refused, not re-enter.
class MeddlingObserver : public panelhost::HostObserver {
public:
    explicit MeddlingObserver(Host& host) : host_(host) {}
    void onCommand(ScriptId id, const std::string&, int32_t) override {
        if (!meddled) {
            // Set before calling the host, so that a further command heard during that call cannot
            // start another attempt.
            meddled = true;
            host_.sendParentMessage(id, "again");
        }
    }
    bool meddled = false;

private:
    Host& host_;
};

TEST_F(HostTest, AHostCallThatWouldReEnterAScriptIsRefused) {
    load();
    MeddlingObserver meddler(*host);
    host->addObserver(meddler);
    FakeScript& script = fake::last();
    inCall(script, [](FakeScript& s) { s.send("IR 5 1 1"); });
    // The host holds a reference to this local object and outlives it, so it has to be removed
    // before the test ends.
    host->removeObserver(meddler);
    EXPECT_TRUE(meddler.meddled);
    EXPECT_EQ(script.deepest, 1);
    EXPECT_TRUE(holds(observer.errors, "scripts are never re-entered")) << ::testing::PrintToString(observer.errors);
    // The one message is the call that `inCall` made; "again" never got to the script.
    EXPECT_EQ(script.ofKind(VELK_NOTIFY_PARENT_MESSAGE).size(), 1u);
}

// Stops following the host at the first slot change it hears of.
class LeavingObserver : public panelhost::HostObserver {
public:
    explicit LeavingObserver(Host& host) : host_(host) {}
    void onSlotChanged(int32_t, int32_t, const std::string&) override {
        ++heard;
        // The host is going through its observers at this moment, so the list shrinks under its
        // own walk.
        host_.removeObserver(*this);
    }
    int heard = 0;

private:
    Host& host_;
};

TEST_F(HostTest, AnObserverLeavingInACallbackCostsTheOthersNothing) {
    // Taken out and added again last, so that it stands behind two observers that leave one after
    // the other. A walk that moved on by position after a removal would skip the neighbour of the
    // one that left.
    host->removeObserver(observer);
    LeavingObserver first(*host);
    LeavingObserver second(*host);
    host->addObserver(first);
    host->addObserver(second);
    host->addObserver(observer);
    host->publish(5, 1, "a");
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(second.heard, 1) << "the observer after one that left still hears of the change";
    EXPECT_EQ(observer.slots, (std::vector<std::string>{"5:1=a"}));
    host->publish(5, 1, "b");
    EXPECT_EQ(first.heard + second.heard, 2) << "an observer that left hears no more";
    EXPECT_EQ(observer.slots, (std::vector<std::string>{"5:1=a", "5:1=b"}));
}

// Destroys the script it is told is about to get a revertive or a tick,
// as a front end's "stop that automatic" might.
class DestroyingObserver : public panelhost::HostObserver {
public:
    explicit DestroyingObserver(Host& host) : host_(host) {}
    void onRevertive(ScriptId id, int32_t, int32_t, const std::string&) override {
        if (onRevertiveToo) host_.destroyScript(id);
    }
    // The host tells its observers of a tick before it delivers it, so the script is gone by the
    // time the delivery is due.
    void onTimerTick(ScriptId id, int32_t) override { host_.destroyScript(id); }
    bool onRevertiveToo = false;

private:
    Host& host_;
};

TEST_F(HostTest, AScriptDestroyedJustBeforeADeliveryGetsNothingMore) {
    DestroyingObserver destroyer(*host);
    host->addObserver(destroyer);
    load([](FakeScript& s) { s.send("ET 1 1000"); });
    int timerNotices = -1;
    // The count must be taken in the teardown, because the `FakeScript` no longer exists when the
    // test checks it. The start value of -1 would show that no teardown ran.
    fake::last().onDestroy = [&](FakeScript& s) { timerNotices = static_cast<int>(s.ofKind(VELK_NOTIFY_TIMER).size()); };
    // Advances exactly to the moment the timer is due, so one tick is announced and then finds no
    // script.
    host->runFor(1000);
    EXPECT_FALSE(host->isAlive(1));
    EXPECT_EQ(timerNotices, 0) << "the tick due went to no one";

    destroyer.onRevertiveToo = true;
    load([](FakeScript& s) { s.send("IR 5 1 2"); });
    int revertiveNotices = -1;
    fake::last().onDestroy = [&](FakeScript& s) {
        revertiveNotices = static_cast<int>(s.ofKind(VELK_NOTIFY_REVERTIVE).size());
    };
    host->publish(5, 1, "a");
    // The first publish already ended script 2 through the observer; this one must find no
    // registration left and do nothing to it.
    host->publish(5, 2, "b");
    EXPECT_FALSE(host->isAlive(2));
    EXPECT_EQ(revertiveNotices, 0);
    host->removeObserver(destroyer);
}

TEST_F(HostTest, AMissingFacilityFolderIsAClearError) {
    panelhost::HostSettings settings;
    settings.facilityDir = facility / "nowhere";
    try {
        // The constructor itself throws, so no host without a facility ever exists.
        Host other(clock, settings);
        ADD_FAILURE() << "a host without a facility folder";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), "the facility folder " + (facility / "nowhere") + " does not exist");
    }
}

}  // namespace

namespace {

// Publishes a value for every write: with a script writing on every
// revertive, the two would answer each other for ever.
class EchoingDriver : public panelhost::SlotDriver {
public:
    void onWrite(Host& host, int32_t device, int32_t slot, const std::string& value, bool) override {
        // Publishes from inside the write, so the next revertive is already waiting when the
        // driver returns.
        host.publish(device, slot, value);
    }
};

TEST_F(HostTest, AScriptAndADriverAnsweringEachOtherForEverAreStopped) {
    EchoingDriver driver;
    host->attachDriver(7, driver);
    load([](FakeScript& s) { s.send("IR 7 1 1"); });
    fake::last().onNotice = [](FakeScript& s, const FakeScript::Notice& n) {
        if (n.kind == VELK_NOTIFY_REVERTIVE) s.send("IW 7 'again' 1 0");
    };
    // "start" reaches the script, which writes 'again'; the driver publishes that, and the script
    // gets it and writes once more. The clock does not move in this loop, so the host has to stop
    // it by itself for this call to return.
    host->publish(7, 1, "start");
    ASSERT_EQ(observer.errors.size(), 1u);
    EXPECT_NE(observer.errors[0].find("in a row without time passing"), std::string::npos) << observer.errors[0];
    // Without the reaction the next publish ends after one delivery, so "calm" can be the last
    // notice. It also shows that nothing of the stopped exchange arrives after it.
    fake::last().onNotice = nullptr;
    host->publish(7, 1, "calm");  // the host works on
    EXPECT_EQ(fake::last().notices.back().text, "calm");
}

}  // namespace
