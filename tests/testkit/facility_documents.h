// The configuration documents of a test facility, as the automatic reads
// them: instances.xml with composite instances and their members, and
// object_settings.xml with the clip-name stem. Names and values go into the
// attributes as given, without escaping: pass plain text.
//
// Threads: pure functions; the texts they return belong to the caller.
#ifndef DECKCUE_TESTS_TESTKIT_FACILITY_DOCUMENTS_H
#define DECKCUE_TESTS_TESTKIT_FACILITY_DOCUMENTS_H

#include <string>

namespace facility_documents {

// A composite instance and the instance names of its four members.
struct Composite {
    std::string name;
    std::string hyperdeck;     // group "Hyperdeck"
    std::string studioStatus;  // group "RehTxStat"
    std::string errorFlag;     // group "ErrorStat"
    std::string errorMessage;  // group "ErrorMsg"
};

// The automatic's usual composite.
inline Composite studio1Rot() {
    return {"studio1_rot", "hyperdeck_1", "studio1_txstat", "rot_error_flag", "rot_error_msg"};
}

// <instance id="NAME" composite="yes"> with one group per member, in the
// order of Composite.
inline std::string compositeElement(const Composite& composite) {
    const auto group = [](const char* id, const std::string& instance) {
        return std::string("  <group id=\"") + id + "\" instance=\"" + instance + "\"/>\n";
    };
    return "<instance id=\"" + composite.name + "\" composite=\"yes\">\n" + group("Hyperdeck", composite.hyperdeck) +
           group("RehTxStat", composite.studioStatus) + group("ErrorStat", composite.errorFlag) +
           group("ErrorMsg", composite.errorMessage) + "</instance>\n";
}

// A member that leaves its device and offset to the host's lookup.
inline std::string memberElement(const std::string& name) { return "<instance id=\"" + name + "\"/>\n"; }

// A member that names its device and offset (the panel host answers the
// lookup from them).
inline std::string memberElement(const std::string& name, int device, int offset) {
    return "<instance id=\"" + name + "\" device=\"" + std::to_string(device) + "\" offset=\"" +
           std::to_string(offset) + "\"/>\n";
}

// The same with further attributes (such as ` recorder="deck"`), placed as
// given after the offset.
inline std::string memberElement(const std::string& name, int device, int offset, const std::string& attributes) {
    return "<instance id=\"" + name + "\" device=\"" + std::to_string(device) + "\" offset=\"" +
           std::to_string(offset) + "\"" + attributes + "/>\n";
}

// A composite "rot" whose recorder instance "deck" (101, offset 0) carries
// `recorderAttributes`, with its studio status at 201/10 and its error
// outputs at 301/1 and 301/2: the facility of the recorder-kind tests.
inline std::string compositeWithRecorder(const std::string& recorderAttributes) {
    return compositeElement({"rot", "deck", "tx", "flag", "msg"}) + memberElement("deck", 101, 0, recorderAttributes) +
           memberElement("tx", 201, 10) + memberElement("flag", 301, 1) + memberElement("msg", 301, 2);
}

// The composite, then each of its members with no device or offset.
inline std::string compositeWithMembers(const Composite& composite) {
    return compositeElement(composite) + memberElement(composite.hyperdeck) + memberElement(composite.studioStatus) +
           memberElement(composite.errorFlag) + memberElement(composite.errorMessage);
}

// instances.xml around `elements`.
inline std::string instancesDocument(const std::string& elements) {
    return "<instances>\n" + elements + "</instances>\n";
}

// object_settings.xml with the setting "stemName" of the object
// "deckcue_stem", whose value starts every clip name.
inline std::string stemSettingDocument(const std::string& stem) {
    return "<object_settings><object id=\"deckcue_stem\"><setting id=\"stemName\" value=\"" + stem +
           "\"/></object></object_settings>\n";
}

}  // namespace facility_documents

#endif
