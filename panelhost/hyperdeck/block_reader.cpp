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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool looksLikeResponseHead(std::string_view line) {
    const std::string_view head = trim(line);
    if (head.size() < 3 || !isDigit(head[0]) || !isDigit(head[1]) || !isDigit(head[2])) return false;
    return head.size() == 3 || head[3] == ' ' || head[3] == '\t';
}

BlockReader::BlockReader(std::size_t maxLineLength, std::size_t maxParameters, Framing framing)
    : framer_(maxLineLength), maxParameters_(maxParameters), framing_(framing) {}

bool BlockReader::opensBlock(std::string_view head) const {
    if (framing_ == Framing::responses) {
        if (!looksLikeResponseHead(head)) return false;
        const int code = (head[0] - '0') * 100 + (head[1] - '0') * 10 + (head[2] - '0');
        return (code >= 201 && code <= 299) || (code >= 500 && code <= 599);
    }
    // "record:" opens a block; "record: name:" is a one-line command with an
    // empty value; ":" alone names nothing.
    return head.size() > 1 && head.back() == ':' && head.find(':') == head.size() - 1;
}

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
        if (framing_ == Framing::responses && looksLikeResponseHead(line.text)) {
            // The next response has begun: this one is whole but for its blank line.
            if (state_ == State::inBlock) items.emplace_back(std::move(block_));
            block_ = Block();
            state_ = State::idle;
            takeLine(line, items);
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
