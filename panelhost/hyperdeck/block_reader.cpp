#include "panelhost/hyperdeck/block_reader.h"

#include <algorithm>
#include <utility>

namespace panelhost {
namespace deckwire {
namespace {

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// "record:" and "208 transport info:" open a block; "record: name:" is a
// one-line command with an empty value; ":" alone names nothing.
bool opensBlock(std::string_view head) {
    return head.size() > 1 && head.back() == ':' && head.find(':') == head.size() - 1;
}

}  // namespace

BlockReader::BlockReader(std::size_t maxLineLength, std::size_t maxParameters)
    : framer_(maxLineLength), maxParameters_(maxParameters) {}

void BlockReader::feed(std::string_view bytes, std::vector<ReadItem>& items) {
    lines_.clear();
    framer_.feed(bytes, lines_);
    for (LineFramer::Line& line : lines_) takeLine(line, items);
    lines_.clear();
}

void BlockReader::takeLine(LineFramer::Line& line, std::vector<ReadItem>& items) {
    if (line.overlong) {
        items.emplace_back(ReadError::overlongLine);
        if (state_ != State::idle) {
            block_ = Block();
            state_ = State::skippingBlock;
        }
        return;
    }
    if (state_ != State::idle) {
        if (isBlankLine(line.text)) {
            if (state_ == State::inBlock) items.emplace_back(std::move(block_));
            block_ = Block();
            state_ = State::idle;
            return;
        }
        std::optional<Parameter> parameter = parseParameterLine(line.text);
        if (parameter) {
            if (state_ == State::skippingBlock) return;
            if (block_.parameters.size() >= maxParameters_) {
                items.emplace_back(ReadError::tooManyParameters);
                block_ = Block();
                state_ = State::skippingBlock;
                return;
            }
            block_.parameters.push_back(std::move(*parameter));
            return;
        }
        // No blank line ended the block: it is lost, and this line starts anew.
        if (state_ == State::inBlock) items.emplace_back(ReadError::unterminatedBlock);
        block_ = Block();
        state_ = State::idle;
    }

    if (isBlankLine(line.text)) return;
    std::string_view head = trim(line.text);
    if (opensBlock(head)) {
        block_.head = std::string(head);
        block_.multiLine = true;
        state_ = State::inBlock;
        return;
    }
    Block block;
    block.head = std::string(head);
    items.emplace_back(std::move(block));
}

bool BlockReader::midMessage() const { return state_ != State::idle || framer_.midLine(); }

void BlockReader::reset() {
    framer_.reset();
    state_ = State::idle;
    block_ = Block();
}

}  // namespace deckwire
}  // namespace panelhost
