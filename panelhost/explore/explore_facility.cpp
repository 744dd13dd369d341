#include "panelhost/explore/explore_facility.h"

namespace panelhost::explore {

const soak::SoakComposite& exploredComposite() {
    static const soak::SoakComposite composite = soak::soakComposites(1).front();
    return composite;
}

const std::string& twinComposite() {
    static const std::string name = "studio1_twin_rot";
    return name;
}

const std::string& otherComposite(const std::string& current) {
    return current == twinComposite() ? exploredComposite().name : twinComposite();
}

std::string exploreInstancesDocument() {
    const soak::SoakComposite& c = exploredComposite();
    std::string document = soak::soakInstancesDocument({c});
    const std::string twin = "  <instance id=\"" + twinComposite() + "\" composite=\"yes\">\n"
                             "    <group id=\"Hyperdeck\" instance=\"" + c.recorder + "\"/>\n"
                             "    <group id=\"RehTxStat\" instance=\"" + c.studio + "\"/>\n"
                             "    <group id=\"ErrorStat\" instance=\"" + c.errorFlag + "\"/>\n"
                             "    <group id=\"ErrorMsg\" instance=\"" + c.errorMessage + "\"/>\n"
                             "  </instance>\n";
    // After the first composite, before the ordinary instances.
    const std::string firstEnd = "  </instance>\n";
    document.insert(document.find(firstEnd) + firstEnd.size(), twin);
    return document;
}

}  // namespace panelhost::explore
