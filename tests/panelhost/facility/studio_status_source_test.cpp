#include "panelhost/facility/studio_status_source.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/panelhost/facility/facility_test_support.h"

namespace panelhost_test {
namespace {

using panelhost::StudioStatus;
using panelhost::StudioStatusSource;
using ::testing::ElementsAre;

TEST_F(FacilityHostTest, StudioSourcePublishesTheNumberEveryTime) {
    StudioStatusSource studio(makeHost(), 201, 10);
    EXPECT_EQ(studio.summary(), "studio 201:10 not published yet");
    studio.set(StudioStatus::rehearse);
    studio.set(StudioStatus::transmit);
    studio.set(StudioStatus::transmit);  // a source repeating its state
    EXPECT_THAT(changes.of(201, 10), ElementsAre("1", "2", "2"));
    EXPECT_EQ(studio.status(), StudioStatus::transmit);
    EXPECT_EQ(studio.summary(), "studio 201:10 transmit (2)");
}

TEST_F(FacilityHostTest, StudioSourcePublishesAnyTextForAFaultySource) {
    StudioStatusSource studio(makeHost(), 201, 10);
    const struct {
        const char* text;
        bool isStatus;
    } rows[] = {{"4", false}, {"-1", false}, {"", false}, {"02", false}, {"3", true}};
    for (const auto& row : rows) {
        studio.setText(row.text);
        EXPECT_EQ(host->slotValue(201, 10), row.text);
        EXPECT_EQ(studio.status().has_value(), row.isStatus) << "\"" << row.text << "\"";
    }
    EXPECT_EQ(studio.status(), StudioStatus::transmitNewClip);
}

TEST_F(FacilityHostTest, StudioSourceRefusesSlotsTheHostDoesNotHave) {
    panelhost::Host& h = makeHost();
    EXPECT_THROW(StudioStatusSource(h, 201, 0), std::invalid_argument);
    EXPECT_THROW(StudioStatusSource(h, 201, panelhost::kLastSlot + 1), std::invalid_argument);
    EXPECT_THROW(StudioStatusSource(h, 0, 10), std::invalid_argument);
}

}  // namespace
}  // namespace panelhost_test
