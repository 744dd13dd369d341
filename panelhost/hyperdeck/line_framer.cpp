#include "panelhost/hyperdeck/line_framer.h"

#include <utility>

namespace panelhost {
namespace deckwire {

LineFramer::LineFramer(std::size_t maxLineLength) : maxLineLength_(maxLineLength) {}

void LineFramer::feed(std::string_view bytes, std::vector<Line>& lines) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);

        if (!skipping_) {
            // One byte over the limit is allowed for the CR that may come
            // before the LF; anything more is an overlong line for certain.
            if (partial_.size() + piece.size() > maxLineLength_ + 1) {
                partial_.clear();
                skipping_ = true;
                lines.push_back(Line{std::string(), true});
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) break;  // the line goes on in the next feed

        if (skipping_) {
            skipping_ = false;  // the overlong line ends here
            continue;
        }
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        if (partial_.size() > maxLineLength_) {
            lines.push_back(Line{std::string(), true});
        } else {
            lines.push_back(Line{std::move(partial_), false});
        }
        partial_.clear();
    }
}

void LineFramer::reset() {
    partial_.clear();
    skipping_ = false;
}

}  // namespace deckwire
}  // namespace panelhost
