// How the configuration library reads a document's file: what it refuses
// and says on the debugger output (a file that is no regular file, one over
// the size limit, memory running out), and one reading per scope.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "tests/testkit/scratch.h"
#include "velk_config.h"
#include "velk_config_testing.h"
#include "winapi_testing.h"

namespace {

const char* const instancesXml =
    "<instances>\n"
    "  <instance id=\"studio1_rot\" composite=\"yes\"><group id=\"Hyperdeck\" instance=\"hyperdeck_1\"/></instance>\n"
    "  <instance id=\"hyperdeck_1\" device=\"12\"/>\n"
    "</instances>\n";

void collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

// A folder of documents named by VELK_CONFIG_DIR, with the debugger output
// collected; every control a test changes is put back.
class DocumentReading : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        env_.clear("CC_ROOT");
        env_.clear("CC_SYSTEM");
        env_.clear("WINDIR");
        ASSERT_TRUE(folder_.makeFolder("config"));
        env_.set("VELK_CONFIG_DIR", path("config"));
        winapi_set_debug_sink(&collect, &debugTexts_);
    }
    void TearDown() override {
        winapi_set_debug_sink(nullptr, nullptr);
        velk_config_set_size_limit(velk_config_default_size_limit);
    }

    std::string path(const std::string& relative) const { return folder_ / relative; }
    void write(const std::string& relative, const std::string& content) const {
        ASSERT_TRUE(folder_.write(relative, content)) << relative;
    }
    // What the library says of a document it did not read.
    static std::string notRead(const std::string& name, const std::string& why) {
        return "velk_config: document \"" + name + "\" not read: " + why + "\n";
    }

    scratch::Environment env_;
    scratch::Folder folder_;
    std::vector<std::string> debugTexts_;
};

// Each of these is refused before anything is read from it: a FIFO without
// a writer would stop the caller in the open, a device such as /dev/zero
// never ends.
TEST_F(DocumentReading, WhatIsNoRegularFileIsRefusedAndNamed) {
    const std::string file = path("config/instances.xml");
    struct Case {
        const char* what;
        void (*make)(const std::string& file);
    };
    const Case cases[] = {
        {"a FIFO with no writer", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
        {"a link to an endless device", [](const std::string& f) { ASSERT_EQ(::symlink("/dev/zero", f.c_str()), 0); }},
        {"a folder", [](const std::string& f) { ASSERT_EQ(::mkdir(f.c_str(), 0700), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch::removeTree(file);
        c.make(file);
        debugTexts_.clear();
        EXPECT_FALSE(velk_config("instances.studio1_rot").isValid());
        EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead("instances.studio1_rot", file + " is not a regular file")});
    }

    // A FIFO that a writer holds open, with a document waiting in it, is refused all the same.
    scratch::removeTree(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const int writer = ::open(file.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_GT(::write(writer, instancesXml, 20), 0);
    debugTexts_.clear();
    EXPECT_FALSE(velk_config("instances").isValid());
    EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead("instances", file + " is not a regular file")});
    ::close(writer);
}

TEST_F(DocumentReading, AFileOverTheSizeLimitIsRefusedWithItsSize) {
    const std::string document = instancesXml;
    velk_config_set_size_limit(document.size());
    write("config/instances.xml", document);
    EXPECT_TRUE(velk_config("instances.hyperdeck_1").isValid()) << "exactly at the limit";
    EXPECT_EQ(debugTexts_, std::vector<std::string>{});

    write("config/instances.xml", document + " ");
    EXPECT_FALSE(velk_config("instances.hyperdeck_1").isValid()) << "one byte over it";
    const std::string size = std::to_string(document.size());
    EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead(
                               "instances.hyperdeck_1", path("config/instances.xml") + " is too large (" +
                                                            std::to_string(document.size() + 1) +
                                                            " bytes; the limit is " + size + ")")});
}

// Where a 32-bit process runs out of memory on a large document: the parse
// cannot have the memory for its nodes.
void* noMemory(std::size_t) { return nullptr; }

class ParserMemory {
public:
    ParserMemory()
        : allocate_(pugi::get_memory_allocation_function()), deallocate_(pugi::get_memory_deallocation_function()) {}
    ~ParserMemory() { pugi::set_memory_management_functions(allocate_, deallocate_); }
    void runOut() { pugi::set_memory_management_functions(&noMemory, deallocate_); }

private:
    pugi::allocation_function allocate_;
    pugi::deallocation_function deallocate_;
};

TEST_F(DocumentReading, MemoryRunningOutInTheParseIsSaidNotHidden) {
    write("config/instances.xml", instancesXml);
    {
        ParserMemory memory;
        memory.runOut();
        EXPECT_FALSE(velk_config("instances.studio1_rot").isValid());
    }
    EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead(
                               "instances.studio1_rot", "out of memory parsing " + path("config/instances.xml") +
                                                            " (" + std::to_string(std::string(instancesXml).size()) +
                                                            " bytes)")});
    debugTexts_.clear();
    EXPECT_TRUE(velk_config("instances.studio1_rot").isValid()) << "with memory again";
    EXPECT_EQ(debugTexts_, std::vector<std::string>{});
}

TEST_F(DocumentReading, AMissingOrBrokenFileSaysNothingButAnUnreadableOneIsNamed) {
    EXPECT_FALSE(velk_config("instances.studio1_rot").isValid()) << "missing";
    write("config/broken.xml", "<instances><instance id=\"k\">");
    EXPECT_FALSE(velk_config("broken.k").isValid()) << "does not parse";
    EXPECT_EQ(debugTexts_, std::vector<std::string>{}) << "both as they always were";

    // Root reads any file, whatever its mode: a loop of links stands for a
    // file that is there but cannot be read.
    const std::string loop = path("config/loop.xml");
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    EXPECT_FALSE(velk_config("loop").isValid());
    EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead("loop", loop + " cannot be read: " + std::strerror(ELOOP))});
}

TEST_F(DocumentReading, AScopeReadsEachFileOnceAndTheNextReadsAfresh) {
    write("config/instances.xml", instancesXml);
    const std::string changed = "<instances><instance id=\"hyperdeck_1\" device=\"99\"/></instances>";
    {
        const velk_config_scope scope;
        velk_config composite("instances.studio1_rot");
        ASSERT_TRUE(composite.isValid());
        write("config/instances.xml", changed);
        env_.set("VELK_CONFIG_DIR", path("elsewhere"));
        EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "12")
            << "the folder and the file as the scope first found them";
        {
            const velk_config_scope inner;
            EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "12") << "an inner scope reads nothing anew";
        }
        EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "12") << "nor does its end";
        std::string otherThreadSaw;
        std::thread other([&] { otherThreadSaw = velk_config("instances.hyperdeck_1").attr("device").c_str(); });
        other.join();
        EXPECT_EQ(otherThreadSaw, "") << "the scope is its thread's own: another thread reads afresh (another folder)";
        env_.set("VELK_CONFIG_DIR", path("config"));
        EXPECT_EQ(composite.childAttr("instance"), "hyperdeck_1");
    }
    EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "99") << "after the scope, read afresh";
    {
        const velk_config_scope next;
        EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "99");
        EXPECT_FALSE(velk_config("instances.studio1_rot").isValid()) << "one reading, the new one";
    }
}

long long farAhead() { return 4102444800LL * 1000000000LL; }  // 2100
long long longAgo() { return 0; }

struct ClockInUse {
    explicit ClockInUse(long long (*clock)()) : before(velk_config_set_file_clock(clock)) {}
    ~ClockInUse() { velk_config_set_file_clock(before); }
    long long (*before)();
};

// A facility's automatics open thousands of documents of one file: it is
// parsed once, and again only for a change, whether the stamp is trusted
// (the clock far past the file's last change) or the bytes are compared
// (a change within a tick of the clock, here every change).
TEST_F(DocumentReading, AFileIsParsedOnceAndAgainOnlyWhenItChanges) {
    for (long long (*clock)() : {&farAhead, &longAgo}) {
        const ClockInUse using_(clock);
        const std::string trusted = clock == &farAhead ? "stamp trusted" : "bytes compared";
        write("config/instances.xml", instancesXml);
        const std::size_t before = velk_config_files_parsed();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "12") << trusted;
            EXPECT_TRUE(velk_config("instances.studio1_rot").isValid()) << trusted;
            EXPECT_TRUE(velk_config("instances").isValid()) << trusted;
        }
        EXPECT_EQ(velk_config_files_parsed() - before, 1u) << trusted;

        write("config/instances.xml", "<instances><instance id=\"hyperdeck_1\" device=\"7\"/></instances>");
        EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "7") << trusted;
        EXPECT_FALSE(velk_config("instances.studio1_rot").isValid()) << trusted;
        EXPECT_EQ(velk_config_files_parsed() - before, 2u) << trusted;

        ASSERT_EQ(::unlink(path("config/instances.xml").c_str()), 0);
        EXPECT_FALSE(velk_config("instances.hyperdeck_1").isValid()) << trusted << ": gone is gone";
        write("config/instances.xml", "<instances><instance id=\"hyperdeck_1\" device=\"7\"/></instances>");
        EXPECT_EQ(velk_config("instances.hyperdeck_1").attr("device"), "7") << trusted << ": and back";
        write("config/instances.xml", "");
        EXPECT_FALSE(velk_config("instances.hyperdeck_1").isValid()) << trusted << ": emptied";
    }
}

// Changes too close together for the file system's times to tell apart:
// rewritten in place at once, the same size each time, and back again.
TEST_F(DocumentReading, RewritesInPlaceOfTheSameSizeAtOnceAreEachSeen) {
    const std::string file = path("config/instances.xml");
    for (int round = 0; round < 20; ++round) {
        const std::string device = std::to_string(10 + round % 3);
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(out, 0);
        const std::string text = "<instances><instance id=\"a\" device=\"" + device + "\"/></instances>";
        ASSERT_EQ(::pwrite(out, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
        ::close(out);
        EXPECT_EQ(velk_config("instances.a").attr("device"), device.c_str()) << "round " << round;
    }
}

TEST_F(DocumentReading, AFileAScopeCannotUseIsSaidOnceAndStaysUnused) {
    const std::string file = path("config/instances.xml");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    {
        const velk_config_scope scope;
        EXPECT_FALSE(velk_config("instances.studio1_rot").isValid());
        scratch::removeTree(file);
        write("config/instances.xml", instancesXml);
        EXPECT_FALSE(velk_config("instances.hyperdeck_1").isValid()) << "what the scope found first";
        EXPECT_FALSE(velk_config("other").isValid()) << "another file, missing";
    }
    EXPECT_EQ(debugTexts_, std::vector<std::string>{notRead("instances.studio1_rot", file + " is not a regular file")});
    EXPECT_TRUE(velk_config("instances.hyperdeck_1").isValid()) << "the next reading sees the file";
}

}  // namespace
