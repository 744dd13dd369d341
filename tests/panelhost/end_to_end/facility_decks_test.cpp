// Which recorder the facility builds for a recorder instance: the folder's
// kind and address, the run's addresses over them, and the refusals, each
// said as the facility's note. Nothing here connects: the decks are built
// and, where a test starts them, left to try on an io_context nobody runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <map>
#include <set>
#include <utility>
#include <memory>
#include <string>

#include "panelhost/core/clock.h"
#include "panelhost/core/host.h"
#include "panelhost/facility/network_deck.h"
#include "panelhost/facility/facility.h"
#include "tests/testkit/facility_documents.h"
#include "tests/testkit/scratch.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class FacilityDecks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.makeFolder("config"));
        ASSERT_TRUE(folder.makeFolder("panels"));
    }
    panelhost::Host& hostWith(const std::string& attributes) {
        const std::string instances =
            facility_documents::instancesDocument(facility_documents::compositeWithRecorder(attributes));
        EXPECT_TRUE(folder.write("config/instances.xml", instances));
        host.reset();
        panelhost::HostSettings settings;
        settings.facilityDir = folder.path();
        host = std::make_unique<panelhost::Host>(clock, settings);
        return *host;
    }

    scratch::Folder folder;
    panelhost::RealClock clock;
    asio::io_context io;
    std::unique_ptr<panelhost::Host> host;
};

TEST_F(FacilityDecks, BuildsTheDeckTheFolderOrTheRunNamesAndSaysWhyWhenItCannot) {
    const struct {
        const char* attributes;
        bool withLoop;                                   // the run's event loop given
        std::map<std::string, std::string> addresses;    // the run's --hyperdeck
        const char* deck;        // the address of the deck built; "" for none
        const char* note;        // the facility's one note; "" for none
        const char* why;
        bool enablesRemote = false;          // the deck built is to send remote: enable: true
        std::pair<int, int> shown = {1, 2};  // and shows these slots as its disks
        std::set<std::string> runEnables{};  // the run's --hyperdeck ...,enable-remote
    } rows[] = {
        {" recorder=\"deck\" address=\"10.0.0.5\"", true, {}, "10.0.0.5:9993", "",
         "the folder's deck, on the default port"},
        {" recorder=\"deck\" address=\"[fe80::1]:9000\"", true, {}, "[fe80::1]:9000", "",
         "an IPv6 address with its port"},
        {"", true, {{"deck", "127.0.0.1:9100"}}, "127.0.0.1:9100", "",
         "the run makes a simulated recorder instance a deck"},
        {" recorder=\"deck\" address=\"10.0.0.5\"", true, {{"deck", "127.0.0.1:9100"}}, "127.0.0.1:9100", "",
         "the run's address over the folder's"},
        {" recorder=\"deck\" address=\"10.0.0.5\"", false, {}, "",
         "a real deck runs only in panelhost run: the recorder of instance \"deck\" is the deck at 10.0.0.5:9993",
         "virtual time: no event loop to wait on"},
        {" recorder=\"deck\"", true, {}, "", "is a deck but names no address", "a deck must say where it is"},
        {" recorder=\"deck\" address=\"10.0.0.5:0\"", true, {}, "", "the recorder of instance \"deck\": deck address",
         "an address that reaches no deck"},
        {" address=\"10.0.0.5\"", true, {}, "", "is simulated but names the address \"10.0.0.5\"",
         "an address without the deck kind is a mistake, not a simulation"},
        {"", true, {{"tx", "127.0.0.1:9100"}}, "",
         "the deck at 127.0.0.1:9100 is given for \"tx\", which no composite instance names as its recorder",
         "an address for an instance that is no recorder (the run refuses it before; the facility still says it)"},
        {" recorder=\"deck\" address=\"10.0.0.5\" enable-remote=\"Yes\" disk-slots=\"3,1\"", true, {},
         "10.0.0.5:9993", "", "the deck's own attributes", true, {3, 1}},
        {" recorder=\"deck\" address=\"10.0.0.5\" enable-remote=\"no\"", true, {}, "10.0.0.5:9993", "",
         "remote control left to the deck, as by default"},
        {"", true, {{"deck", "127.0.0.1:9100"}}, "127.0.0.1:9100", "", "the run asks for remote control", true,
         {1, 2}, {"deck"}},
        {" recorder=\"deck\" address=\"10.0.0.5\" enable-remote=\"always\"", true, {}, "",
         "enable-remote=\"always\"; it is \"yes\" or \"no\"", "an enable-remote of no meaning"},
        {" recorder=\"deck\" address=\"10.0.0.5\" disk-slots=\"2,2\"", true, {}, "",
         "disk-slots=\"2,2\"; it names the deck slots shown as disk 1 and disk 2", "one slot twice"},
        {" recorder=\"deck\" address=\"10.0.0.5\" disk-slots=\"1,17\"", true, {}, "", "disk-slots=\"1,17\"",
         "past any deck's slots"},
        {" recorder=\"deck\" address=\"10.0.0.5\" disk-slots=\"1\"", true, {}, "", "disk-slots=\"1\"",
         "only one"},
        {" disk-slots=\"1,3\"", true, {}, "", "is simulated but has disk-slots=\"1,3\", which only a deck takes",
         "a deck's attribute on a simulated recorder"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        panelhost::FacilitySettings settings;
        if (row.withLoop) settings.io = &io;
        settings.deckAddresses = row.addresses;
        settings.decksEnablingRemote = row.runEnables;
        panelhost::Facility facility(hostWith(row.attributes), settings);
        const panelhost::FacilityAutomatic& automatic = facility.automatic(0);
        const auto* deck = dynamic_cast<const panelhost::NetworkDeck*>(automatic.recorder);
        if (*row.deck != '\0') {
            ASSERT_NE(deck, nullptr) << automatic.recorderProblem;
            EXPECT_EQ(panelhost::formatDeckAddress(deck->address()), row.deck);
            EXPECT_EQ(deck->device(), 101);
            EXPECT_EQ(deck->options().enableRemote, row.enablesRemote);
            EXPECT_EQ(std::make_pair(deck->options().shownSlots[0], deck->options().shownSlots[1]), row.shown);
        } else if (std::string(row.note).find("no composite") != std::string::npos) {
            EXPECT_NE(automatic.recorder, nullptr) << "the recorder itself stays simulated";
            EXPECT_EQ(deck, nullptr);
        } else {
            EXPECT_EQ(automatic.recorder, nullptr);
        }
        if (*row.note == '\0') {
            EXPECT_THAT(facility.notes(), IsEmpty());
        } else {
            EXPECT_THAT(facility.notes(), ElementsAre(HasSubstr(row.note)));
        }
    }
}

TEST_F(FacilityDecks, BuiltAnewWithTheLoopADeckStartsFromEmptySlots) {
    panelhost::Facility facility(hostWith(""));
    facility.start();
    ASSERT_EQ(host->slotValue(101, 1), "connected") << "the simulated recorder, as a run session first builds it";
    ASSERT_FALSE(host->slotValue(101, 3).empty());

    panelhost::FacilitySettings settings;
    settings.io = &io;
    settings.deckAddresses = {{"deck", "127.0.0.1:9"}};
    facility.reset(settings);
    for (int32_t slot : {1, 2, 3, 8, 9, 12, 14, 15, 17, 50}) {
        EXPECT_EQ(host->slotValue(101, slot), "") << "slot " << slot << " keeps what the simulation published";
    }
    EXPECT_FALSE(host->hasDriver(101)) << "nothing attached before start";
    facility.start();
    EXPECT_TRUE(host->hasDriver(101));
    EXPECT_EQ(host->slotValue(101, 1), "disconnected") << "the deck, before its link is up";
    ASSERT_NE(facility.automatic(0).recorder, nullptr);
    EXPECT_STREQ(facility.automatic(0).recorder->kind(), panelhost::kDeckRecorder);
}

}  // namespace
