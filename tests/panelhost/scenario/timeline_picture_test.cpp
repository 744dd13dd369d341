// The timeline picture: that it is a well-formed, self-contained SVG
// document holding what a run did, where on its axis it did it; the
// retries and time-outs of a recorder that never starts; a window that
// keeps memory bounded; escaping of hostile texts; the file written whole.
#include "panelhost/scenario/timeline_picture.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/core/clock.h"
#include "panelhost/facility/facility_folder.h"
#include "panelhost/scenario/scenario_parser.h"
#include "panelhost/scenario/svg_text.h"
#include "panelhost/scenario/timeline_picture_axis.h"
#include "panelhost/scenario/timeline_picture_drawing.h"
#include "panelhost/scenario/timeline_picture_events.h"
#include "panelhost/scenario/timeline_picture_file.h"
#include "panelhost/session/run_session.h"
#include "panelhost/session/scenario_runner.h"
#include "panelhost/session/scratch_facility.h"

namespace panelhost::scenario {

using namespace session;
namespace {

const char* const kReplacement = "\xEF\xBF\xBD";

// Runs a scenario text through the runner with a picture of each run, as
// panelhost scenario --timeline does; the SVG of the last run.
struct Drawn {
    std::string svg;
    ScenarioResult result;
    int started = 0;
    int ended = 0;
};

// Draws each run it is told of, keeping the last run's picture.
class Drawing final : public RunObserver {
public:
    Drawing(Drawn& drawn, std::string title) : drawn_(drawn), title_(std::move(title)) {}
    void runStarted(RunSession& session, const RunInHand&) override {
        ++drawn_.started;
        picture_ = std::make_unique<TimelinePicture>(session, TimelinePicture::Options{0, title_});
    }
    void runEnded(RunSession&, const ScenarioResult&) override {
        ++drawn_.ended;
        drawn_.svg = picture_->svg();
        picture_.reset();
    }

private:
    Drawn& drawn_;
    std::string title_;
    std::unique_ptr<TimelinePicture> picture_;
};

Drawn drawScenario(const std::string& text, const std::string& title = "t.scenario") {
    RunnerOptions options;
    options.pluginPath = DECKCUE_PLUGIN_PATH;
    options.defaultFacility = exampleFacilityDir();
    options.quiet = true;
    Drawn drawn;
    Drawing drawing(drawn, title);
    std::ostringstream out;
    std::ostringstream err;
    ScenarioRunner runner(options, out, err);
    runner.addObserver(drawing);
    drawn.result = runner.run(parseScenario(text, "t.scenario", ""));
    return drawn;
}

// A mark or a span as the picture placed it.
struct Shape {
    double x = 0;      // a mark's centre, a span's left edge
    double width = 0;  // spans only
    std::string title;
};

// The picture read back: the shapes of one class, and where the axis puts
// a moment of the run.
class Picture {
public:
    explicit Picture(const std::string& svg) {
        const pugi::xml_parse_result parsed = document_.load_string(svg.c_str());
        wellFormed_ = static_cast<bool>(parsed);
        problem_ = parsed.description();
    }
    bool wellFormed() const { return wellFormed_; }
    const std::string& problem() const { return problem_; }
    const pugi::xml_document& document() const { return document_; }

    std::vector<Shape> shapes(const std::string& kind) const {
        std::vector<Shape> found;
        for (const pugi::xpath_node& node : document_.select_nodes(("//g[@class='" + kind + "']").c_str())) {
            const pugi::xml_node group = node.node();
            const pugi::xml_node shape = group.first_child();
            Shape one;
            one.title = group.child("title").text().get();
            const std::string name = shape.name();
            if (name == "circle") {
                one.x = shape.attribute("cx").as_double();
            } else if (name == "polygon") {
                one.x = std::stod(shape.attribute("points").value());
            } else {
                one.x = shape.attribute("x").as_double();
                one.width = shape.attribute("width").as_double();
                if (kind == "tl-stop") one.x += one.width / 2;
            }
            found.push_back(one);
        }
        return found;
    }

    // x of a moment from the ticks labelled with the run's time ("0:05").
    double xAt(int64_t ms) const {
        double firstX = 0, lastX = 0;
        int64_t firstMs = -1, lastMs = -1;
        for (const pugi::xpath_node& node : document_.select_nodes("//text[@class='tl-run-time']")) {
            const std::string label = node.node().text().get();
            const int64_t at = (std::stoll(label.substr(0, label.find(':'))) * 60 +
                                std::stoll(label.substr(label.find(':') + 1))) * 1000;
            const double x = node.node().attribute("x").as_double();
            if (firstMs < 0) {
                firstMs = at;
                firstX = x;
            }
            lastMs = at;
            lastX = x;
        }
        EXPECT_LT(firstMs, lastMs) << "the axis needs two ticks";
        return firstX + (lastX - firstX) * static_cast<double>(ms - firstMs) / static_cast<double>(lastMs - firstMs);
    }

private:
    pugi::xml_document document_;
    bool wellFormed_ = false;
    std::string problem_;
};

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

TEST(TimelinePicture, ShowsTheRunsStudioRecorderStatusAndCommandsWhereTheyHappened) {
    const Drawn drawn = drawScenario(
        "load\n"
        "instance studio1_rot\n"
        "at 5s\nstudio 1\n"
        "at 10s\nstudio 2\n"
        "at 30s\nstudio 3\n"   // stop, and 2 s later a new clip
        "at 40s\nstudio 1\n"   // stop
        "at 45s\n");
    ASSERT_EQ(drawn.result.status, allHeld);
    const Picture picture(drawn.svg);
    ASSERT_TRUE(picture.wellFormed()) << picture.problem() << "\n" << drawn.svg;

    // Self-contained: no script, no style sheet, no ids, no references.
    const pugi::xml_node root = picture.document().child("svg");
    EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.w3.org/2000/svg");
    EXPECT_TRUE(startsWith(root.attribute("viewBox").value(), "0 0 1000 "));
    EXPECT_TRUE(picture.document().select_nodes("//script | //style | //*[@id] | //*[@href] | //*[@xlink:href]").empty());

    const std::vector<Shape> records = picture.shapes("tl-record");
    ASSERT_EQ(records.size(), 2u) << drawn.svg;
    EXPECT_NEAR(records[0].x, picture.xAt(10000), 0.2);
    EXPECT_NE(records[0].title.find("clip ZiD_Rot_2024-03-05T09-00-10"), std::string::npos) << records[0].title;
    EXPECT_NEAR(records[1].x, picture.xAt(32000), 0.2);
    EXPECT_NE(records[1].title.find("clip ZiD_Rot_2024-03-05T09-00-32"), std::string::npos) << records[1].title;
    const std::vector<Shape> stops = picture.shapes("tl-stop");
    ASSERT_EQ(stops.size(), 2u) << drawn.svg;
    EXPECT_NEAR(stops[0].x, picture.xAt(30000), 0.2);
    EXPECT_NEAR(stops[1].x, picture.xAt(40000), 0.2);
    EXPECT_TRUE(picture.shapes("tl-retry").empty());
    EXPECT_TRUE(picture.shapes("tl-timeout").empty());

    // The studio's spans, each from its change to the next.
    struct Span {
        const char* title;
        int64_t fromMs;
        int64_t toMs;
    };
    const Span studio[] = {{"studio: 0 off", 0, 5000},
                           {"studio: 1 rehearse", 5000, 10000},
                           {"studio: 2 transmit", 10000, 30000},
                           {"studio: 3 transmit, new clip", 30000, 40000},
                           {"studio: 1 rehearse", 40000, 45000}};
    const std::vector<Shape> spans = picture.shapes("tl-studio");
    ASSERT_EQ(spans.size(), std::size(studio)) << drawn.svg;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_TRUE(startsWith(spans[i].title, studio[i].title)) << spans[i].title;
        EXPECT_NEAR(spans[i].x, picture.xAt(studio[i].fromMs), 0.2) << studio[i].title;
        EXPECT_NEAR(spans[i].x + spans[i].width, picture.xAt(studio[i].toMs), 0.3) << studio[i].title;
    }
    // The recorder went into record 200 ms after each record command.
    const std::vector<Shape> transport = picture.shapes("tl-transport");
    ASSERT_GE(transport.size(), 2u);
    EXPECT_TRUE(startsWith(transport[1].title, "recorder: record\nfrom 09:00:10.200")) << transport[1].title;
    // The status codes, each titled "code: message".
    const std::vector<Shape> status = picture.shapes("tl-status");
    ASSERT_EQ(status.size(), 2u) << drawn.svg;
    EXPECT_TRUE(startsWith(status[0].title, "0: (no message)")) << status[0].title;
    EXPECT_TRUE(startsWith(status[1].title, "0: Recording\nfrom 09:00:10.200")) << status[1].title;
}

TEST(TimelinePicture, MarksEachRetryAndTheTimeOutsOfARecorderThatNeverStarts) {
    const Drawn drawn = drawScenario(
        "fault stuck-in-preview\n"
        "load\n"
        "instance studio1_rot\n"
        "at 4s\nstudio 1\n"
        "at 5s\nstudio 2\n"
        "at 16s\n");
    const Picture picture(drawn.svg);
    ASSERT_TRUE(picture.wellFormed()) << picture.problem();
    const std::vector<Shape> records = picture.shapes("tl-record");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0].x, picture.xAt(5000), 0.2);
    // Every 500 ms after the first, the 21st at 15.5 s, where it gives up,
    // and on after that while on air.
    const std::vector<Shape> retries = picture.shapes("tl-retry");
    ASSERT_EQ(retries.size(), 22u) << drawn.svg;
    for (std::size_t i = 0; i < retries.size(); ++i) {
        EXPECT_TRUE(startsWith(retries[i].title, "retry " + std::to_string(i + 1) + ": record command"))
            << retries[i].title;
        EXPECT_NEAR(retries[i].x, picture.xAt(5500 + 500 * static_cast<int64_t>(i)), 0.2);
    }
    const std::vector<Shape> timeouts = picture.shapes("tl-timeout");
    ASSERT_EQ(timeouts.size(), 2u) << drawn.svg;
    EXPECT_NEAR(timeouts[0].x, picture.xAt(8000), 0.2);
    EXPECT_NE(timeouts[0].title.find(": 5: 05/03/2024 09:00:08.000 Hyperdeck transport not responding"),
              std::string::npos)
        << timeouts[0].title;
    EXPECT_NEAR(timeouts[1].x, picture.xAt(15500), 0.2);
    EXPECT_NE(timeouts[1].title.find(": 4: "), std::string::npos) << timeouts[1].title;
}

TEST(TimelinePicture, HostileTextsStayTextAndTheDocumentWellFormed) {
    // A transport text and a studio value go into the picture as they
    // stand, and so does the title: markup, entities, quotes, a control
    // character and a byte that is not UTF-8.
    const std::string hostile = "</title><script>alert(1)</script>&amp; \"q\" 'a' \x01\xff end";
    const std::string title = "a <picture> & \"more\" \x02";
    const Drawn drawn = drawScenario("load\n"
                                     "instance studio1_rot\n"
                                     "at 1s\n"
                                     "fault transport " + hostile + "\n"
                                     "studio <b>&lt;\n"
                                     "at 3s\n",
                                     title);
    const Picture picture(drawn.svg);
    ASSERT_TRUE(picture.wellFormed()) << picture.problem() << "\n" << drawn.svg;
    EXPECT_TRUE(picture.document().select_nodes("//script | //b | //picture").empty()) << drawn.svg;
    const std::string shown = "</title><script>alert(1)</script>&amp; \"q\" 'a' " + std::string(kReplacement) +
                              kReplacement + " end";
    const std::vector<Shape> transport = picture.shapes("tl-transport");
    ASSERT_EQ(transport.size(), 2u) << drawn.svg;
    EXPECT_TRUE(startsWith(transport[1].title, "recorder: " + shown + "\n")) << transport[1].title;
    const std::vector<Shape> studio = picture.shapes("tl-studio");
    ASSERT_EQ(studio.size(), 2u);
    EXPECT_TRUE(startsWith(studio[1].title, "studio: <b>&lt;\n")) << studio[1].title;
    EXPECT_EQ(std::string(picture.document().child("svg").child("title").text().get()),
              "a <picture> & \"more\" " + std::string(kReplacement));
}

TEST(SvgText, EscapesWhatXmlCannotCarryAsItStands) {
    struct Case {
        const char* why;
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"markup characters become entities", "<a href='x'>&\"", "&lt;a href=&apos;x&apos;&gt;&amp;&quot;"},
        {"an entity is not taken for one", "&amp;", "&amp;amp;"},
        {"tab, line end and carriage return survive in an attribute", "a\tb\nc\r", "a&#9;b&#10;c&#13;"},
        {"other control characters cannot be in XML at all", std::string("a\x01\x1f", 3) + std::string(1, '\0'),
         std::string("a") + kReplacement + kReplacement + kReplacement},
        {"well-formed UTF-8 stays", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xA5"},
        {"a byte that starts nothing", "a\xFF" "b", std::string("a") + kReplacement + "b"},
        {"an overlong form of '/' is no character", "\xC0\xAF", std::string(kReplacement) + kReplacement},
        {"a sequence cut short by the end", "ab\xE2\x82", std::string("ab") + kReplacement + kReplacement},
        {"an encoded surrogate", "\xED\xA0\x80", std::string(kReplacement) + kReplacement + kReplacement},
        {"U+FFFE is not an XML character", "\xEF\xBF\xBE", kReplacement},
    };
    for (const Case& c : cases) EXPECT_EQ(xmlEscaped(c.text), c.escaped) << c.why;
}

TEST(SvgText, CutsBetweenCharacters) {
    EXPECT_EQ(cutToCharacters("abcdef", 6), "abcdef");
    EXPECT_EQ(cutToCharacters("abcdef", 4), "abc\xE2\x80\xA6");
    EXPECT_EQ(cutToCharacters("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xE2\x80\xA6");  // not inside a character
    EXPECT_EQ(cutToCharacters("abc", 0), "");
    EXPECT_EQ(characterCount("a\xC3\xA9\xFF"), 3u);
}

// A session in virtual time over the example facility, every automatic
// loaded, stepped by scenario commands.
class PictureSession : public ::testing::Test {
protected:
    PictureSession()
        : scratch_(exampleFacilityDir()),
          session_(clock_, SessionSettings{DECKCUE_PLUGIN_PATH, scratch_.dir(), CalendarStart{}}) {
        session_.loadEveryAutomatic();
    }
    void at(int64_t ms, const std::string& command) {
        session_.runUntil(ms);
        std::ostringstream out;
        session_.perform(std::get<Action>(parseCommand(command).what), out);
    }

    VirtualClock clock_;
    ScratchFacility scratch_;
    RunSession session_;
};

TEST_F(PictureSession, AWindowKeepsNothingOlderThanItself) {
    TimelineCollector windowed(session_, 60000);
    TimelineCollector whole(session_, 0);
    // Transmission cycles of 30 s: record, stop, each with its reports.
    auto cycles = [&](int from, int to) {
        for (int cycle = from; cycle < to; ++cycle) {
            at(cycle * 30000 + 1000, "studio 2");
            at(cycle * 30000 + 20000, "studio 1");
        }
        session_.runUntil(to * 30000);
    };
    cycles(0, 10);
    const std::size_t afterFiveMinutes = windowed.keptEntries();
    cycles(10, 40);
    EXPECT_LE(windowed.keptEntries(), afterFiveMinutes) << "a window must not grow with the run";
    EXPECT_GT(whole.keptEntries(), 3 * afterFiveMinutes) << "the whole run keeps every change";

    const TimelineSection section = windowed.section("window");
    EXPECT_EQ(section.toMs, 40 * 30000);
    EXPECT_EQ(section.fromMs, section.toMs - 60000);
    ASSERT_EQ(section.bands.size(), 1u);
    const TimelineBand& band = section.bands.front();
    ASSERT_FALSE(band.commands.empty());
    for (const TimelineCommand& sent : band.commands) EXPECT_GE(sent.ms, section.fromMs);
    // The studio's value when the window began, then its changes in it.
    ASSERT_GE(band.studio.size(), 2u);
    EXPECT_LE(band.studio[0].ms, section.fromMs);
    EXPECT_GT(band.studio[1].ms, section.fromMs);
}

TEST_F(PictureSession, WithoutAWindowOnlyChangesAreKept) {
    TimelineCollector whole(session_, 0);
    // The source repeats its status; a report equal to the last is no new one.
    for (int i = 1; i <= 50; ++i) at(i * 1000, "studio 1");
    session_.runUntil(60000);
    const TimelineSection section = whole.section("whole");
    ASSERT_EQ(section.bands.size(), 1u);
    const TimelineBand& band = section.bands.front();
    ASSERT_EQ(band.studio.size(), 2u);
    EXPECT_EQ(band.studio[0].value, "0");
    EXPECT_EQ(band.studio[1].value, "1");
    EXPECT_EQ(section.fromMs, 0);
}

TEST(TimelinePicture, ARealClockIsToldInLocalTimeWithoutRunTime) {
    ScratchFacility scratch(exampleFacilityDir());
    RealClock clock;
    RunSession session(clock, SessionSettings{DECKCUE_PLUGIN_PATH, scratch.dir(), CalendarStart{}});
    TimelinePicture picture(session, TimelinePicture::Options{5 * 60000, "live"});
    const TimelineSection section = picture.section();
    EXPECT_FALSE(section.clock.virtualTime);
    const Picture drawn(picture.svg());
    ASSERT_TRUE(drawn.wellFormed());
    EXPECT_TRUE(drawn.document().select_nodes("//text[@class='tl-run-time']").empty());
    const pugi::xpath_node_set ticks = drawn.document().select_nodes("//text[@class='tl-tick']");
    ASSERT_FALSE(ticks.empty());
    // hh:mm:ss, and .zzz on an axis as short as a run just begun
    const std::string first = ticks.first().node().text().get();
    ASSERT_GE(first.size(), 8u) << first;
    EXPECT_EQ(first[2], ':') << first;
    EXPECT_EQ(first[5], ':') << first;
}

TEST(TimelinePicture, TheRunnerGivesEverySessionBackAlsoWhenARunEndsEarly) {
    // The first run's step cannot be carried out, which ends that run there.
    const Drawn drawn = drawScenario("run first\n"
                                     "at 1s\n"
                                     "destroy\n"
                                     "run second\n"
                                     "load\n"
                                     "at 2s\n");
    EXPECT_EQ(drawn.result.status, failed);
    EXPECT_EQ(drawn.started, 2);
    EXPECT_EQ(drawn.ended, 2);
    EXPECT_TRUE(Picture(drawn.svg).wellFormed());
}

TEST(TimelineAxis, TicksFallOnRoundStepsAndRunTimesReadAsTheScenarioWritesThem) {
    struct Case {
        const char* why;
        int64_t fromMs;
        int64_t toMs;
        int64_t stepMs;
        int64_t firstMs;
    };
    const Case cases[] = {
        {"the demo's 2 min", 0, 121000, 15000, 0},
        {"45 s", 0, 45000, 5000, 0},
        {"a window that starts between ticks", 61500, 121500, 10000, 70000},
        {"the shortest axis", 0, 1000, 100, 0},
        {"ten hours", 0, 10 * 3600000LL, 3600000, 0},
        {"a hundred days", 0, 100 * 86400000LL, 14 * 86400000LL, 0},
    };
    for (const Case& c : cases) {
        const AxisTicks ticks = axisTicks(TimelineClock{}, c.fromMs, c.toMs);
        EXPECT_EQ(ticks.stepMs, c.stepMs) << c.why;
        ASSERT_FALSE(ticks.at.empty()) << c.why;
        EXPECT_EQ(ticks.at.front(), c.firstMs) << c.why;
        EXPECT_LE(ticks.at.size(), 11u) << c.why;
    }
    EXPECT_EQ(runTimeText(61000, false), "1:01");
    EXPECT_EQ(runTimeText(3723000, false), "1:02:03");
    EXPECT_EQ(runTimeText(90061000, false), "1:01:01:01");
    EXPECT_EQ(runTimeText(10200, true), "0:10.200");
    EXPECT_EQ(localTimeText(TimelineClock{}, 10200, false, true), "09:00:10.200");
    EXPECT_EQ(localTimeText(TimelineClock{}, 86400000, true, false), "06/03 09:00:00");
}

// A scratch folder of its own for each test.
class PictureFileTest : public ::testing::Test {
protected:
    PictureFileTest() {
        dir_ = std::filesystem::temp_directory_path() /
               ("timeline-picture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~PictureFileTest() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }

    std::filesystem::path dir_;
};

TEST_F(PictureFileTest, ReplacesTheFileWholeAndLeavesNoTemporary) {
    {
        std::ofstream(path("t.svg")) << "the old picture";
    }
    PictureFile file(path("t.svg"));
    EXPECT_EQ(read(path("t.svg")), "the old picture") << "nothing changes before the picture is complete";
    file.commit("<svg/>");
    EXPECT_EQ(read(path("t.svg")), "<svg/>");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.svg"});
}

TEST_F(PictureFileTest, APictureNeverCommittedLeavesTheOldFileAndNoTemporary) {
    {
        std::ofstream(path("t.svg")) << "the old picture";
    }
    { PictureFile file(path("t.svg")); }
    EXPECT_EQ(read(path("t.svg")), "the old picture");
    EXPECT_EQ(entries(), std::vector<std::string>{"t.svg"});
}

TEST_F(PictureFileTest, AFileThatCannotBeWrittenIsSaidAtOnceNamingIt) {
    struct Case {
        const char* why;
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {"a folder that does not exist", path("missing/t.svg"), "No such file or directory"},
        {"a folder in the file's place", dir_.string(), "it is a folder"},
    };
    for (const Case& c : cases) {
        try {
            PictureFile file(c.path);
            ADD_FAILURE() << c.why << ": no error";
        } catch (const PictureFileError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot write the timeline " + c.path + ": " + c.reason) << c.why;
        }
    }
}

}  // namespace
}  // namespace panelhost::scenario
