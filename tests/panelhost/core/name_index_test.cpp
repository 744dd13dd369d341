// The index of a panel's controls by name: every name found at its
// position through the table's growth, and names never added not found.
#include "panelhost/core/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace panelhost {
namespace {

TEST(NameIndex, FindsEveryNameAddedAndNoOther) {
    std::vector<std::string> names;
    NameIndex index;
    const auto nameOf = [&](uint32_t i) -> std::string_view { return names[i]; };
    EXPECT_EQ(index.find("anything", nameOf), NameIndex::kAbsent) << "an empty index";
    for (int i = 0; i < 1000; ++i) {
        names.push_back("control_" + std::to_string(i * 7919 % 1000));
        index.add(static_cast<uint32_t>(names.size() - 1), nameOf);
    }
    for (uint32_t i = 0; i < names.size(); ++i) EXPECT_EQ(index.find(names[i], nameOf), i) << names[i];
    for (const char* missing : {"", "control_", "control_1000", "Control_1", "control_1 "}) {
        EXPECT_EQ(index.find(missing, nameOf), NameIndex::kAbsent) << '"' << missing << '"';
    }
    index.clear();
    EXPECT_EQ(index.find(names[0], nameOf), NameIndex::kAbsent) << "cleared";
}

}  // namespace
}  // namespace panelhost
