// Construction, the start-up test, unexpected timers and teardown.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/automatic/deckcue_fixture.h"
#include "tests/testkit/plugin_loader.h"

using Commands = std::vector<std::string>;

namespace {

const char* const defaultStemMessage =
    "Object entry for \"deckcue_stem\" not found. Using default stem name \"ZiD_RoT_\"";

}  // namespace

TEST_F(DeckcueTest, ConstructionOpensLogShowsPanelAndStartsStartupTimer) {
    create();
    EXPECT_EQ(commands(), (Commands{"PS '1' 'status.velk_ui'", "ET 1 2000"}));
    EXPECT_EQ(logLines(), (Commands{std::string(fixedStamp) + "Log opened", std::string(fixedStamp) + defaultStemMessage}));
}

TEST_F(DeckcueTest, StemSettingIsReadOnceAndUsedAsGiven) {
    struct Case {
        const char* setting;
        const char* clipPrefix;
        bool defaultMessage;
        const char* reason;
    } cases[] = {
        {"Studio2_", "Studio2_", false, "a setting replaces the default"},
        {"", "ZiD_Rot_", true, "an empty value counts as missing"},
        {" ", " ", false, "a single blank is used unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeStemSetting(c.setting);
        const std::size_t linesBefore = logLines().size();
        bringUp();
        studio(2);
        const std::string record = "IW 12 '" + std::string(c.clipPrefix) + "2024-03-05T14-07-09' 5 0";
        const Commands sent = commands();
        EXPECT_NE(std::find(sent.begin(), sent.end(), record), sent.end()) << record;
        const Commands log = logMessages();
        EXPECT_EQ(std::count(log.begin() + static_cast<long>(linesBefore), log.end(), std::string(defaultStemMessage)),
                  c.defaultMessage ? 1 : 0);
        destroy();
        host.expectAllRepliesHandedBack();
        clearCommands();
    }
}

TEST_F(DeckcueTest, StartupPassesWithInstanceAndBothRevertives) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    message("instance=studio1_rot");
    hyperdeck(3, "stopped");
    studio(0);
    const std::size_t linesBefore = logLines().size();
    clearCommands();
    tick(1);
    EXPECT_EQ(commands(),
              (Commands{"ET 1", "TP 'text=" + std::string(fixedStamp) + "Startup initialisation complete.' '1' 'logger'"}));
    EXPECT_EQ(logLines().size(), linesBefore) << "a successful start-up is shown, not logged";

    // Processing is on: a connection change is now shown.
    clearCommands();
    hyperdeck(1, "disconnected");
    EXPECT_EQ(commands().front(), "TP 'text=FAIL' '1' 'HD_Comms'");
}

TEST_F(DeckcueTest, StartupFailsUnlessInstanceAndBothRevertivesArrivedFirst) {
    struct Case {
        bool instance;
        bool hyperdeckRevertive;
        bool studioRevertive;
        const char* reason;
    } cases[] = {
        {false, false, false, "no instance message within the first tick"},
        {true, true, false, "no revertive yet from the studio status slot"},
        {true, false, true, "no revertive yet from the HyperDeck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        writeStandardInstances();
        answerLookups(setup_);
        create();
        if (c.instance) message("instance=studio1_rot");
        if (c.hyperdeckRevertive) hyperdeck(3, "stopped");
        if (c.studioRevertive) studio(0);
        clearCommands();
        tick(1);
        EXPECT_EQ(commands(), (Commands{"ET 1", "TP 'text=Startup initialisation failure' '1' 'logger'"}));
        EXPECT_EQ(logMessages().back(), "Failed to enable processing after startup tests");


        destroy();
        host.expectAllRepliesHandedBack();
    }
}

TEST_F(DeckcueTest, AFailedStartupIsFinishedOnceInstanceAndBothRevertivesCome) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    tick(1);  // fails: nothing resolved yet
    // The test is not run again, but it is finished once the instance and
    // both revertives have come: an automatic that never processes would
    // leave a transmission unrecorded. Until then changes are absorbed.
    message("instance=studio1_rot");
    hyperdeck(1, "connected");
    clearCommands();
    hyperdeck(1, "disconnected");
    EXPECT_EQ(commands(), Commands{}) << "the studio not heard yet: still absorbed";
    hyperdeck(1, "connected");
    clearCommands();
    studio(0);
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().front(), std::string("TP 'text=") + fixedStamp + "Startup initialisation complete.' '1' 'logger'");
    clearCommands();
    hyperdeck(1, "disconnected");
    ASSERT_FALSE(commands().empty());
    EXPECT_EQ(commands().front(), "TP 'text=FAIL' '1' 'HD_Comms'") << "processing: the change is reported";
}

TEST_F(DeckcueTest, HyperdeckRevertiveBeforeInstanceIsIgnored) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    clearCommands();
    revertive(12, 3, "stopped");
    EXPECT_EQ(commands(), Commands{});
    message("instance=studio1_rot");
    studio(0);
    clearCommands();
    tick(1);
    EXPECT_EQ(commands().back(), "TP 'text=Startup initialisation failure' '1' 'logger'")
        << "the early revertive must not count as seen";
}

TEST_F(DeckcueTest, UnexpectedTimersAreStoppedAndLogged) {
    create();
    for (int id : {0, 7, 4097, -1}) {
        SCOPED_TRACE(id);
        clearCommands();
        tick(id);
        EXPECT_EQ(commands(), Commands{"ET " + std::to_string(id)});
        EXPECT_EQ(logMessages().back(), "Deckcue: Unexpected timer triggered. Timer ID = " + std::to_string(id));
    }
}

TEST_F(DeckcueTest, DestructionUnregistersThenClosesLogThenSendsAS) {
    bringUp();
    destroy();
    EXPECT_EQ(commands(), (Commands{"IU 12", "IU 20", "AS"}));
    EXPECT_EQ(logMessages().back(), "Log closed");
}

TEST_F(DeckcueTest, DestructionBeforeAnyInstanceSendsOnlyAS) {
    create();
    clearCommands();
    destroy();
    EXPECT_EQ(commands(), Commands{"AS"});
}

TEST_F(DeckcueTest, WithoutAHostEveryLookupFailsAtTheHyperdeck) {
    writeStandardInstances();
    velk_client_callback* orphan = pluginEntryPoint()(nullptr, "");
    ASSERT_NE(orphan, nullptr);
    orphan->notify(const_cast<char*>("instance=studio1_rot"), VELK_NOTIFY_PARENT_MESSAGE);
    delete orphan;
    const Commands log = logMessages();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Commands(log.end() - 4, log.end()),
              (Commands{"Composite instance name is studio1_rot", "Failed to find Hyperdeck device or offset from instance",
                        "Hyperdeck interface infodriver may not be device 0", "Log closed"}));
}

TEST_F(DeckcueTest, WorksWithoutHostOrLog) {
    // No host: every command is dropped; a log folder that cannot be made
    // leaves the log closed. Neither may stop the automatic.
    env.set("CC_SYSTEM", "missing");
    velk_client_callback* orphan = pluginEntryPoint()(nullptr, nullptr);
    ASSERT_NE(orphan, nullptr);
    orphan->notify(const_cast<char*>("instance=studio1_rot"), VELK_NOTIFY_PARENT_MESSAGE);
    orphan->notify(reinterpret_cast<void*>(static_cast<intptr_t>(1)), VELK_NOTIFY_TIMER);
    orphan->notify(reinterpret_cast<void*>(static_cast<intptr_t>(5)), VELK_NOTIFY_TIMER);
    delete orphan;
    EXPECT_EQ(commands(), Commands{});
}

TEST_F(DeckcueTest, StudioStatusInTheHyperdeckInfodriverIsAnAddedRange) {
    InstanceSetup setup;
    setup.studioDevice = 12;
    setup.studioOffset = 60;
    writeStandardInstances(setup);
    answerLookups(setup);
    create();
    clearCommands();
    message("instance=studio1_rot");
    const Commands sent = commands();
    const auto timerStart = std::find(sent.begin(), sent.end(), "ET 5 30000");
    ASSERT_NE(timerStart, sent.end());
    ASSERT_NE(timerStart + 1, sent.end());
    EXPECT_EQ(*(timerStart + 1), "IR 12 60 60 'ADD'") << "a second range of the same device keeps the first";

    // One revertive then serves both: the HyperDeck ignores slot 60, the
    // studio status takes it.
    clearCommands();
    revertive(12, 60, "1");
    EXPECT_EQ(commands(), Commands{"TP 'statesheet=alarm_ok' '1' 'St_Stat_02'"});
}

TEST_F(DeckcueTest, EveryNotificationKindThroughTheExport) {
    bringUp();

    // A button event laid out by the host, as a host builds one.
    static const char empty[] = "";
    velk_message_record buttonMessage{};
    buttonMessage.command = "alarm";
    for (const char*& part : buttonMessage.parts) part = empty;
    buttonMessage.value = "3";
    buttonMessage.hasValue = true;
    velk_button_record button{{0, 0, 0}, "ActionAll", &buttonMessage};
    EXPECT_EQ(script->notify(&button, VELK_NOTIFY_BUTTON), nullptr);
    EXPECT_EQ(commands(), Commands{}) << "the automatic leaves the alarm actions off and ignores buttons";

    int hostData = 0;
    for (int32_t kind : {int32_t{VELK_NOTIFY_KIND6}, int32_t{VELK_NOTIFY_KIND7}, int32_t{0}, int32_t{8}, int32_t{-1}}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(script->notify(&hostData, kind), nullptr);
    }
    EXPECT_EQ(script->notify(nullptr, VELK_NOTIFY_RELEASE), nullptr);
    EXPECT_EQ(script->notify(nullptr, VELK_NOTIFY_REVERTIVE), nullptr);
    EXPECT_EQ(commands(), Commands{});

    // A reply travels back and is released by the same pointer.
    EXPECT_EQ(message("_events"), "notify=*");
}

TEST_F(DeckcueTest, ALateStartupTickDecidesNothingAgain) {
    writeStandardInstances();
    answerLookups(setup_);
    create();
    tick(1);  // fails: nothing resolved yet
    message("instance=studio1_rot");
    hyperdeck(3, "stopped");  // the studio not yet heard: not finished late either
    const std::size_t linesBefore = logLines().size();
    clearCommands();
    tick(1);  // a tick the host still delivers after "ET 1"
    EXPECT_EQ(commands(), Commands{"ET 1"});
    EXPECT_EQ(logLines().size(), linesBefore);
    clearCommands();
    hyperdeck(1, "disconnected");
    EXPECT_EQ(commands(), Commands{}) << "processing stays off";
}
