#include "panelhost/facility/fault_capability.h"

#include <stdexcept>

namespace panelhost {

namespace {

std::size_t rowOf(const FaultSpec& spec) { return static_cast<std::size_t>(&spec - faultTable().data()); }

}  // namespace

FaultCapability::FaultCapability(std::string kind, std::vector<std::pair<std::string, Handler>> handlers)
    : kind_(std::move(kind)), byRow_(faultTable().size()) {
    for (auto& [name, handler] : handlers) {
        const FaultSpec* spec = findFault(name);
        if (spec == nullptr || !spec->takenByKind(kind_) || !handler) {
            throw std::logic_error("the " + kind_ + " kind has a handler for fault \"" + name +
                                   "\", which the fault table does not give it");
        }
        byRow_[rowOf(*spec)] = std::move(handler);
    }
    for (const FaultSpec& spec : faultTable()) {
        if (spec.takenByKind(kind_) && !byRow_[rowOf(spec)]) {
            throw std::logic_error("the fault table gives the " + kind_ + " kind fault \"" + spec.name +
                                   "\", which it has no handler for");
        }
    }
}

bool FaultCapability::takes(const FaultSpec& fault) const { return static_cast<bool>(byRow_.at(rowOf(fault))); }

std::vector<const FaultSpec*> FaultCapability::taken() const {
    std::vector<const FaultSpec*> faults;
    for (const FaultSpec& spec : faultTable()) {
        if (takes(spec)) faults.push_back(&spec);
    }
    return faults;
}

FaultAnswer FaultCapability::apply(const FaultCall& call) const {
    checkFaultCall(call);
    if (!takes(*call.spec)) {
        std::string names;
        for (const FaultSpec* spec : taken()) names += (names.empty() ? "" : ", ") + spec->name;
        return FaultAnswer::refused("a recorder of kind \"" + kind_ + "\" takes no fault " + call.spec->name + " (it takes " +
                                    (names.empty() ? std::string("none") : names) + ")");
    }
    return byRow_[rowOf(*call.spec)](call);
}

}  // namespace panelhost
