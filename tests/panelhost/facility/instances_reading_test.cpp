// The facility reads its composites from config/instances.xml as the host
// reads its files: what is not a regular file is said so, not "missing";
// a composite whose id the commands cannot name is refused.
#include "panelhost/facility/composite_instances.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "panelhost/facility/facility_error.h"
#include "tests/testkit/scratch.h"

namespace panelhost {
namespace {

std::string readingError(const std::string& dir) {
    try {
        readCompositeInstances(dir);
    } catch (const FacilityError& error) {
        return error.what();
    }
    return "(read)";
}

TEST(CompositeInstancesReading, AnInstancesDocumentThatIsNoRegularFileIsSaidSo) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.makeFolder("config"));
    const std::string instances = dir / "config/instances.xml";
    EXPECT_EQ(readingError(dir.path()), "cannot read the facility's instances: " + instances + " is missing");
    ASSERT_EQ(::mkfifo(instances.c_str(), 0600), 0);
    EXPECT_EQ(readingError(dir.path()),
              "cannot read the facility's instances: " + instances + " is not a regular file (a FIFO)");
    ASSERT_TRUE(scratch::removeTree(instances));
    ASSERT_TRUE(dir.write("config/instances.xml", "<instances><instance id=\"s\" composite=\"yes\"/></instances>"));
    EXPECT_EQ(readingError(dir.path()), "(read)");
}

TEST(CompositeInstancesReading, ACompositeWhoseIdTheCommandsCannotNameIsRefusedAtLoad) {
    scratch::Folder dir;
    ASSERT_TRUE(dir.makeFolder("config"));
    for (const char* id : {"studio 1", "studio1;quit", "st\xc3\xbc" "dio", ""}) {
        ASSERT_TRUE(dir.write("config/instances.xml",
                              std::string("<instances><instance id=\"") + id + "\" composite=\"yes\"/></instances>"));
        EXPECT_NE(readingError(dir.path()).find("has an id the run's commands cannot name"), std::string::npos) << id;
    }
    ASSERT_TRUE(dir.write("config/instances.xml",
                          "<instances><instance id=\"studio 1\" device=\"1\" offset=\"0\"/></instances>"));
    EXPECT_EQ(readingError(dir.path()), "(read)") << "only composites are acted on by name";
}

}  // namespace
}  // namespace panelhost
