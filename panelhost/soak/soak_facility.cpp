#include "panelhost/soak/soak_facility.h"

#include <stdexcept>

namespace panelhost::soak {

namespace {

constexpr int32_t studioDevice = 201;
constexpr int32_t firstRecorderDevice = 1000;
constexpr int32_t firstErrorDevice = 3000;

std::string ordinary(const std::string& id, int32_t device, int32_t offset) {
    return "  <instance id=\"" + id + "\" device=\"" + std::to_string(device) + "\" offset=\"" +
           std::to_string(offset) + "\"/>\n";
}

}  // namespace

std::vector<SoakComposite> soakComposites(int count) {
    if (count < 1 || count > mostSoakComposites) {
        throw std::invalid_argument("a soak facility has 1 to " + std::to_string(mostSoakComposites) +
                                    " composites, not " + std::to_string(count));
    }
    std::vector<SoakComposite> composites;
    for (int n = 1; n <= count; ++n) {
        const std::string number = std::to_string(n);
        SoakComposite composite;
        composite.name = "studio" + number + "_rot";
        composite.recorder = "hyperdeck_" + number;
        composite.studio = "studio" + number + "_txstat";
        composite.errorFlag = "rot" + number + "_error_flag";
        composite.errorMessage = "rot" + number + "_error_msg";
        composite.recorderDevice = firstRecorderDevice + n;
        composite.recorderOffset = 0;
        composite.studioSlot = SlotPlace{studioDevice, 10 * n};
        composite.errorFlagSlot = SlotPlace{firstErrorDevice + n, 1};
        composite.errorMessageSlot = SlotPlace{firstErrorDevice + n, 2};
        composites.push_back(composite);
    }
    return composites;
}

std::string soakInstancesDocument(const std::vector<SoakComposite>& composites) {
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<!-- A soak's facility: one composite per automatic, each on devices of its own\n"
        "     (panelhost/soak/soak_facility.h). -->\n"
        "<instances>\n";
    for (const SoakComposite& c : composites) {
        text += "  <instance id=\"" + c.name + "\" composite=\"yes\">\n"
                "    <group id=\"Hyperdeck\" instance=\"" + c.recorder + "\"/>\n"
                "    <group id=\"RehTxStat\" instance=\"" + c.studio + "\"/>\n"
                "    <group id=\"ErrorStat\" instance=\"" + c.errorFlag + "\"/>\n"
                "    <group id=\"ErrorMsg\" instance=\"" + c.errorMessage + "\"/>\n"
                "  </instance>\n";
    }
    for (const SoakComposite& c : composites) {
        text += ordinary(c.recorder, c.recorderDevice, c.recorderOffset);
        text += ordinary(c.studio, c.studioSlot.device, c.studioSlot.slot);
        text += ordinary(c.errorFlag, c.errorFlagSlot.device, c.errorFlagSlot.slot);
        text += ordinary(c.errorMessage, c.errorMessageSlot.device, c.errorMessageSlot.slot);
    }
    return text + "</instances>\n";
}

WatchedAutomatic watchedAutomaticOf(const SoakComposite& composite) {
    WatchedAutomatic watched;
    watched.name = composite.name;
    watched.recorderDevice = composite.recorderDevice;
    watched.recorderOffset = composite.recorderOffset;
    watched.studio = composite.studioSlot;
    watched.errorFlag = composite.errorFlagSlot;
    watched.errorMessage = composite.errorMessageSlot;
    return watched;
}

}  // namespace panelhost::soak
