#include "panelhost/core/instance_table.h"

#include <pugixml.hpp>

#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "panelhost/core/bounded_file.h"
#include "panelhost/core/host_command.h"

namespace panelhost {

namespace {

// An optional "-" and digits, fitting 32 bits.
bool toNumber(const char* text, long& out) {
    const char* at = text;
    if (*at == '-') ++at;
    if (*at == '\0') return false;
    for (const char* c = at; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    if (std::char_traits<char>::length(at) > 10) return false;
    const long long value = std::strtoll(text, nullptr, 10);
    if (value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<long>(value);
    return true;
}

}  // namespace

struct InstanceTable::Read {
    FileStamp stamp;
    bool settled = false;  // trusted on its stamp
    std::string text;      // while not settled, for the comparison
    std::string problem;  // the whole document's, when it is not well-formed
    // The answer for each id, the first element with it counting.
    std::unordered_map<std::string, InstanceAnswer> byId;
};

namespace {

InstanceAnswer answerOf(const pugi::xml_node& element, const std::string& name, const std::string& path) {
    InstanceAnswer answer;
    const pugi::xml_attribute device = element.attribute("device");
    if (!device) return answer;  // a composite instance, or one without a device
    const pugi::xml_attribute offset = element.attribute("offset");
    long deviceNumber = 0;
    long offsetNumber = 0;
    if (!toNumber(device.value(), deviceNumber) || (offset && !toNumber(offset.value(), offsetNumber))) {
        answer.problem = "instance " + quotedForMessage(name) + " in " + path +
                         " has a device or offset that is no whole number";
        return answer;
    }
    answer.reply = std::to_string(deviceNumber) + " " + std::to_string(offsetNumber);
    return answer;
}

}  // namespace

std::shared_ptr<const InstanceTable::Read> InstanceTable::fresh(std::string text, const FileStamp& stamp,
                                                                bool settled) const {
    auto made = std::make_shared<Read>();
    made->stamp = stamp;
    made->settled = settled;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
    if (!parsed) {
        made->problem = "the instance table " + path_ + " is not well-formed XML (" + parsed.description() +
                        " at byte " + std::to_string(parsed.offset) + ")";
    } else {
        const pugi::xml_node root = document.document_element();
        for (pugi::xml_node element = root.first_child(); element; element = element.next_sibling()) {
            if (element.type() != pugi::node_element) continue;
            const pugi::xml_attribute id = element.attribute("id");
            if (!id) continue;
            const std::string key = id.value();
            if (made->byId.count(key) == 0) made->byId.emplace(key, answerOf(element, key, path_));
        }
    }
    if (!settled) made->text = std::move(text);
    return made;
}

InstanceAnswer InstanceTable::lookup(const std::string& name) const {
    InstanceAnswer answer;
    // The clock before the stamp: a change after this moment shows in the
    // stamp unless the file changed within a tick of it.
    const std::int64_t start = clock_();
    const FileStamp stamp = stampOf(path_);
    if (!last_ || !stamp.present || last_->stamp != stamp || !last_->settled) {
        FileText read = readBoundedFile(path_, kConfigurationFileLimit, "instance table");
        if (!read) {
            last_.reset();
            answer.problem = "cannot read the instance table " + path_ + ": it " + read.reason;
            return answer;
        }
        const bool settled = stamp.present && stampSettled(stamp, start);
        if (last_ && last_->stamp == stamp && last_->text == read.text) {
            if (settled) {
                // The same reading, now to be trusted on its stamp alone.
                auto trusted = std::make_shared<Read>(*last_);
                trusted->settled = true;
                std::string().swap(trusted->text);
                last_ = std::move(trusted);
            }
        } else {
            last_ = fresh(std::move(read.text), stamp, settled);
        }
    }
    if (!last_->problem.empty()) {
        answer.problem = last_->problem;
        return answer;
    }
    const auto found = last_->byId.find(name);
    return found == last_->byId.end() ? answer : found->second;
}

}  // namespace panelhost
