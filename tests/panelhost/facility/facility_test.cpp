// The facility builder: which recorders and studios it sets up from a
// facility folder, what it passes over, and several automatics in one host.
#include "panelhost/facility/facility.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "panelhost/core/panel_file.h"

#include "panelhost/facility/composite_instances.h"
#include "panelhost/facility/facility_folder.h"
#include "tests/testkit/facility_documents.h"
#include "tests/panelhost/facility/facility_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::Facility;
using panelhost::FacilityError;
using panelhost::Recorder;
using panelhost::StudioStatus;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A composite of the four usual roles, with member instances of the given names.
std::string composite(const std::string& name, const std::string& hyperdeck, const std::string& studio,
                      const std::string& flag = "flag", const std::string& message = "msg") {
    return "<instance id=\"" + name + "\" composite=\"yes\">\n"
           "  <group id=\"Hyperdeck\" instance=\"" + hyperdeck + "\"/>\n"
           "  <group id=\"RehTxStat\" instance=\"" + studio + "\"/>\n"
           "  <group id=\"ErrorStat\" instance=\"" + flag + "\"/>\n"
           "  <group id=\"ErrorMsg\" instance=\"" + message + "\"/>\n"
           "</instance>\n";
}

std::string member(const std::string& name, int device, int offset) {
    return "<instance id=\"" + name + "\" device=\"" + std::to_string(device) + "\" offset=\"" +
           std::to_string(offset) + "\"/>\n";
}

const std::string kOutputs = member("flag", 301, 1) + member("msg", 301, 2);

TEST_F(FacilityHostTest, ExampleFacilityHasOneAutomaticWithItsRecorderAndStudio) {
    panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), facilityDir());
    Facility facility(makeHost());
    EXPECT_THAT(facility.notes(), IsEmpty());
    ASSERT_EQ(facility.size(), 1u);
    EXPECT_EQ(facility.automatic(0).composite, "studio1_rot");
    EXPECT_EQ(facility.recorder(0).device(), 101);
    EXPECT_EQ(facility.recorder(0).offset(), 0);
    EXPECT_EQ(facility.studio(0).device(), 201);
    EXPECT_EQ(facility.studio(0).slot(), 10);
    EXPECT_EQ(facility.find("studio1_rot"), &facility.automatic(0));
    EXPECT_EQ(facility.find("studio2_rot"), nullptr);
    EXPECT_THROW(facility.automatic(1), std::out_of_range);

    EXPECT_FALSE(host->hasDriver(101)) << "nothing attached before start";
    facility.start();
    EXPECT_TRUE(host->hasDriver(101));
    EXPECT_EQ(host->slotValue(101, 1), "connected");
    EXPECT_EQ(host->slotValue(101, 3), "stopped");
    EXPECT_EQ(host->slotValue(101, 12), "mounted");
    EXPECT_EQ(host->slotValue(201, 10), "0");
    EXPECT_FALSE(host->hasDriver(301)) << "the error outputs stay internal";
}

TEST(ExampleFacility, PanelListsEveryControlAndPropertyTheAutomaticWritesEmpty) {
    std::ifstream in(panelhost::exampleFacilityDir() + "/panels/status.velk_ui", std::ios::binary);
    ASSERT_TRUE(in) << "the example panel file is missing";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const panelhost::PanelFileContent panel = panelhost::parsePanelFile(text);
    EXPECT_THAT(panel.problems, IsEmpty());

    std::map<std::string, std::map<std::string, std::string>> listed;
    for (const panelhost::PanelControlSpec& control : panel.controls) {
        for (const auto& property : control.properties) listed[control.name][property.first] = property.second;
    }
    // What the automatic writes; a control missing here would reach the host
    // as an unlisted-control warning on the first write.
    const std::map<std::string, std::set<std::string>> written = {
        {"logger", {"text"}},
        {"HD_Comms", {"text", "statesheet"}},
        {"HD_Speed", {"text"}},
        {"HD_Transport", {"text"}},
        {"FileFormat", {"text"}},
        {"HD_ClipCount", {"text"}},
        {"HD_Vid_In", {"statesheet"}},
        {"Disk1_01", {"text"}}, {"Disk1_02", {"text"}}, {"Disk1_03", {"pixmap"}},
        {"Disk2_01", {"text"}}, {"Disk2_02", {"text"}}, {"Disk2_03", {"pixmap"}},
        {"St_Stat_01", {"statesheet"}}, {"St_Stat_02", {"statesheet"}},
        {"St_Stat_03", {"statesheet"}}, {"St_Stat_04", {"statesheet"}},
        {"Hdk_InstanceName", {"text"}}, {"Hdk_InfoID", {"text"}}, {"Hdk_InfoOffset", {"text"}},
        {"RehTx_InstanceName", {"text"}}, {"RehTx_InfoID", {"text"}}, {"RehTx_InfoOffset", {"text"}},
        {"ErrFlg_InstanceName", {"text"}}, {"ErrFlg_InfoID", {"text"}}, {"ErrFlg_InfoOffset", {"text"}},
        {"ErrMsg_InstanceName", {"text"}}, {"ErrMsg_InfoID", {"text"}}, {"ErrMsg_InfoOffset", {"text"}},
    };
    for (const auto& control : written) {
        for (const std::string& property : control.second) {
            ASSERT_EQ(listed[control.first].count(property), 1u) << control.first << " " << property;
            EXPECT_EQ(listed[control.first][property], "") << control.first << " " << property;
        }
    }
    EXPECT_EQ(panel.controls.size(), written.size()) << "nothing the automatic does not write";
}

TEST_F(FacilityHostTest, WhatCannotBeSetUpIsPassedOverWithAReason) {
    // Each composite is wrong in one way; "good" is right, to show the others
    // do not spoil it.
    writeInstances(composite("good", "deck", "tx") + member("deck", 101, 0) + member("tx", 201, 10) +
                   "<instance id=\"no_hyperdeck\" composite=\"YES\">\n"
                   "  <group id=\"hyperdeck\" instance=\"deck\"/>\n"  // wrong case: no role
                   "  <group id=\"RehTxStat\" instance=\"tx\"/>\n"
                   "</instance>\n" +
                   composite("unknown_member", "nowhere", "tx") +
                   composite("device_zero", "deck0", "tx0") + member("deck0", 0, 0) + member("tx0", 0, 5) +
                   composite("same_device_other_offset", "deck_b", "tx") + member("deck_b", 101, 100) +
                   composite("studio_in_recorder", "deck", "tx_bad") + member("tx_bad", 101, 3) +
                   composite("studio_slot_zero", "deck", "tx_zero") + member("tx_zero", 202, 0) +
                   "<instance id=\"not_composite\" composite=\"no\"/>\n" + kOutputs);
    Facility facility(makeHost());

    const struct {
        const char* composite;
        const char* recorderProblem;  // "" when it has one
        const char* studioProblem;
    } rows[] = {
        {"good", "", ""},
        {"no_hyperdeck", "no \"Hyperdeck\" element", ""},
        {"unknown_member", "instance \"nowhere\" is unknown or has no device", ""},
        {"device_zero", "instance \"deck0\" is on device 0", "instance \"tx0\" is on device 0"},
        {"same_device_other_offset", "device 101 is already driven by the recorder at offset 0", ""},
        {"studio_in_recorder", "", "slot 3 of device 101 belongs to the recorder at offset 0"},
        {"studio_slot_zero", "", "slot 0 is outside"},
    };
    ASSERT_EQ(facility.size(), std::size(rows)) << "\"not_composite\" is no automatic";
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const panelhost::FacilityAutomatic& automatic = facility.automatic(i);
        SCOPED_TRACE(automatic.composite);
        EXPECT_EQ(automatic.composite, rows[i].composite);
        EXPECT_EQ(automatic.recorder == nullptr, *rows[i].recorderProblem != '\0');
        EXPECT_THAT(automatic.recorderProblem, HasSubstr(rows[i].recorderProblem));
        EXPECT_EQ(automatic.studio == nullptr, *rows[i].studioProblem != '\0');
        EXPECT_THAT(automatic.studioProblem, HasSubstr(rows[i].studioProblem));
    }
    EXPECT_EQ(facility.notes().size(), 7u);
    EXPECT_THAT(facility.notes()[0], HasSubstr("no_hyperdeck: no recorder: "));
    try {
        facility.recorder(1);
        ADD_FAILURE() << "no recorder expected";
    } catch (const FacilityError& error) {
        EXPECT_THAT(error.what(), HasSubstr("no_hyperdeck has no recorder: no \"Hyperdeck\" element"));
    }
    // One driver for device 101, one source for 201:10, shared where the
    // composites agree.
    EXPECT_EQ(facility.recorders().size(), 1u);
    EXPECT_EQ(facility.studios().size(), 1u);
    EXPECT_EQ(facility.automatic(5).recorder, facility.automatic(0).recorder);
}

TEST_F(FacilityHostTest, ErrorOutputOnARecordersDeviceIsNoted) {
    writeInstances(composite("rot", "deck", "tx", "flag_on_deck") + member("deck", 101, 0) +
                   member("tx", 201, 10) + member("flag_on_deck", 101, 60) + kOutputs);
    Facility facility(makeHost());
    EXPECT_NE(facility.automatic(0).recorder, nullptr) << "still set up";
    ASSERT_EQ(facility.notes().size(), 1u);
    EXPECT_THAT(facility.notes()[0], HasSubstr("ErrorStat output \"flag_on_deck\" is on device 101"));
}

TEST_F(FacilityHostTest, RepeatedCompositeCountsOnceAsTheConfigurationLibraryReadsIt) {
    writeInstances(composite("rot", "deck", "tx") + composite("rot", "other", "tx") + member("deck", 101, 0) +
                   member("other", 102, 0) + member("tx", 201, 10) + kOutputs);
    Facility facility(makeHost());
    ASSERT_EQ(facility.size(), 1u);
    EXPECT_EQ(facility.recorder(0).device(), 101);
    EXPECT_THAT(facility.notes(), ElementsAre(HasSubstr("\"rot\" is given twice")));
}

TEST_F(FacilityHostTest, MissingOrMalformedInstancesAreClearErrors) {
    EXPECT_THROW(
        {
            try {
                Facility facility(makeHost());
            } catch (const FacilityError& error) {
                EXPECT_THAT(error.what(), HasSubstr("config/instances.xml is missing"));
                throw;
            }
        },
        FacilityError);
    ASSERT_TRUE(root.write("facility/config/instances.xml", "<instances><instance id=\"a\"></instances>"));
    EXPECT_THROW(Facility facility(*host), FacilityError);
}

// Decks take "record: name: X" with 200 ok and record nothing when X holds a
// character their file names cannot: a stem that makes every name so is
// said when the facility loads, not found on air.
TEST_F(FacilityHostTest, AClipNameStemNoDeckCouldRecordUnderIsNotedAtLoad) {
    const struct {
        std::string settings;  // "" for no object_settings.xml
        const char* note;      // "" for none
        const char* why;
    } rows[] = {
        {facility_documents::stemSettingDocument("ZiD_Rot_"), "", "the usual stem"},
        {"", "", "no settings: the automatic's default stem"},
        {facility_documents::stemSettingDocument(""), "", "an empty stem is the default too"},
        {facility_documents::stemSettingDocument("Studio/2_"),
         "the clip-name stem \"Studio/2_\" of config/object_settings.xml: every clip name made from it would be "
         "refused: it holds \"/\"",
         "a folder separator"},
        {facility_documents::stemSettingDocument(std::string(190, 's')), "(190 bytes) of config/object_settings.xml: "
         "every clip name made from it would be refused: it is 209 bytes long", "too long for a deck"},
        {facility_documents::stemSettingDocument("Rot&#10;_"), "the clip-name stem \"Rot\\x0a_\"",
         "a line end, shown so that the note stays one line"},
        {"<object_settings><object id=\"deckcue_stem\">", "", "unreadable: the automatic falls back, so does the check"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        writeInstances(composite("rot", "deck", "tx") + member("deck", 101, 0) + member("tx", 201, 10) + kOutputs);
        std::remove((facilityDir() + "/config/object_settings.xml").c_str());
        if (!row.settings.empty()) {
            ASSERT_TRUE(root.write("facility/config/object_settings.xml", row.settings));
        }
        Facility facility(makeHost());
        if (*row.note == '\0') {
            EXPECT_THAT(facility.notes(), IsEmpty());
        } else {
            EXPECT_THAT(facility.notes(), ElementsAre(HasSubstr(row.note)));
        }
    }
}

TEST_F(FacilityHostTest, NoCompositeMeansNothingToRunAndSaysSo) {
    writeInstances(member("deck", 101, 0));
    Facility facility(makeHost());
    EXPECT_EQ(facility.size(), 0u);
    EXPECT_THAT(facility.notes(), ElementsAre(HasSubstr("nothing to run")));
}

TEST_F(FacilityHostTest, GeneratedFacilityRunsIndependentAutomaticsInOneHost) {
    panelhost::GeneratedFacility layout;
    layout.count = 100;
    layout.recorderOffset = 100;
    panelhost::writeGeneratedFacility(facilityDir(), layout);
    EXPECT_TRUE(root.exists("facility/panels/status.velk_ui"));
    EXPECT_TRUE(root.isFolder("facility/logs"));

    Facility facility(makeHost());
    EXPECT_THAT(facility.notes(), IsEmpty());
    ASSERT_EQ(facility.size(), 100u);
    std::set<int32_t> devices;
    for (std::size_t i = 0; i < facility.size(); ++i) {
        const int k = static_cast<int>(i) + 1;
        EXPECT_EQ(facility.automatic(i).composite, panelhost::generatedCompositeName(k));
        EXPECT_EQ(facility.recorder(i).device(), panelhost::generatedRecorderDevice(k));
        EXPECT_EQ(facility.recorder(i).offset(), 100);
        EXPECT_EQ(facility.studio(i).device(), panelhost::generatedStudioDevice(k));
        devices.insert(facility.recorder(i).device());
        devices.insert(facility.studio(i).device());
    }
    EXPECT_EQ(devices.size(), 200u);
    facility.start();

    // A record command to automatic 42's recorder moves only that recorder.
    Recorder& recorder = facility.recorder(41);
    changes.all.clear();
    recorder.onWrite(*host, recorder.device(), recorder.slot(5), "clip42", false);
    host->runFor(3000);
    EXPECT_EQ(recorder.transport(), panelhost::hyperdeck::Transport::record);
    for (const SlotChange& change : changes.all) EXPECT_EQ(change.device, recorder.device()) << change;
    EXPECT_EQ(facility.recorder(40).clipCount(), 0);
    EXPECT_EQ(facility.recorder(42).clipCount(), 0);
}

TEST_F(FacilityHostTest, GeneratedFacilityRefusesWhatItCannotLayOut) {
    panelhost::GeneratedFacility layout;
    layout.count = 0;
    EXPECT_THROW(panelhost::writeGeneratedFacility(facilityDir(), layout), FacilityError);
    layout.count = 1;
    layout.recorderOffset = 4046;
    EXPECT_THROW(panelhost::writeGeneratedFacility(facilityDir(), layout), FacilityError);
    layout.recorderOffset = 0;
    layout.stem = "a\"<&b";  // written escaped, read back as given
    panelhost::writeGeneratedFacility(facilityDir(), layout);
    EXPECT_THAT(root.read("facility/config/object_settings.xml"), HasSubstr("a&quot;&lt;&amp;b"));
}

TEST_F(FacilityHostTest, StartPublishesTheChosenStudioStatusOrNothing) {
    panelhost::copyFacilityFolder(panelhost::exampleFacilityDir(), facilityDir());
    panelhost::FacilitySettings settings;
    settings.initialStudio = std::nullopt;
    settings.recorder.disk1Seconds = 600;
    {
        Facility facility(makeHost(), settings);
        facility.start();
        EXPECT_THAT(changes.of(201, 10), IsEmpty());
        EXPECT_EQ(host->slotValue(101, 14), "600");
    }
    EXPECT_FALSE(host->hasDriver(101)) << "a facility gone lets go of its devices";
    settings.initialStudio = StudioStatus::rehearse;
    Facility facility(*host, settings);
    facility.start();
    EXPECT_THAT(changes.of(201, 10), ElementsAre("1"));
}

TEST(InstanceAnswers, AreTwoDecimalsWithOneBlank) {
    const struct {
        const char* answer;
        bool valid;
        int32_t device;
        int32_t offset;
    } rows[] = {
        {"101 0", true, 101, 0},
        {"-5 -7", true, -5, -7},
        {"2147483647 1", true, 2147483647, 1},
        {"2147483648 1", false, 0, 0},  // past 32 bits
        {"101", false, 0, 0},
        {"101  0", false, 0, 0},
        {"101 0 ", false, 0, 0},
        {"x 0", false, 0, 0},
        {"- 0", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& row : rows) {
        const auto place = panelhost::parseInstanceAnswer(row.answer);
        ASSERT_EQ(place.has_value(), row.valid) << "\"" << row.answer << "\"";
        if (place) {
            EXPECT_EQ(place->device, row.device);
            EXPECT_EQ(place->offset, row.offset);
        }
    }
}

}  // namespace
}  // namespace panelhost_test
